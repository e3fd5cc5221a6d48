// Synchronous script calls as the engine makes them: one cached inline condition script run per
// object, the way object lists and queries filter their objects.
#include <benchmark/benchmark.h>

#include "KOB/crDebug.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"

using namespace TAZSC;

namespace {

struct ScriptSystem {
  ScriptSystem() {
    KOB::Debug::SetOutputDebugString(false);
    TAZ::CreateHandleManager(1 << 14, 1 << 13);
    InitScriptSystem(nullptr, 0);
  }
  ~ScriptSystem() {
    ShutdownScriptSystem();
    TAZ::DestroyHandleManager();
  }
};

constexpr int kObjects = 10000;
const char* const kCondition = ":bool main(int id) { return id % 3 == 0 && id > 100; }";

// Each object looks the script up by its text (a cache hit after the first) and runs it.
void BM_CachedInlineCallPerObject(benchmark::State& state) {
  ScriptSystem system;
  int matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (int id = 0; id < kObjects; ++id) {
      ScriptCall call;
      if (call.Run(ScriptCache::GetByString(kCondition, false), ArgPacker().Int(id))) {
        state.SkipWithError("condition failed");
        return;
      }
      matches += call.GetIntResult() & 0xFF;
    }
  }
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The same with the block looked up once, to separate the lookup from the run.
void BM_InlineCallPerObjectBlockKept(benchmark::State& state) {
  ScriptSystem system;
  const u8* block = ScriptCache::GetByString(kCondition, false);
  int matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (int id = 0; id < kObjects; ++id) {
      ScriptCall call;
      call.Run(block, ArgPacker().Int(id));
      matches += call.GetIntResult() & 0xFF;
    }
  }
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

BENCHMARK(BM_CachedInlineCallPerObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InlineCallPerObjectBlockKept)->Unit(benchmark::kMillisecond);
