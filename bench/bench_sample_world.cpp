// The sample world with 1,000 walkers, the game started on it (null device, no window): one
// session pass (1000 game ms, so every walker takes a step along its path), and saving and loading
// the whole session. The program folder is a copy of the build's game folder (the target
// game_folder).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "SampleGame.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"

namespace {

using ZUNBench::Walking;

// Through the "write/" alias: the program folder's copy.
constexpr char kSave[] = "AppData/bench.sav";

bool Start(ZUNBench::RunningGame& run, benchmark::State& state) {
  return run.Start(state, ZUNBench::Device::kNull, ZUNBench::kWalkers - ZUNBench::kSampleWalkers,
                   1000);
}

void BM_SessionPass1000Walkers(benchmark::State& state) {
  ZUNBench::RunningGame run;
  if (!Start(run, state)) return;
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  TAZ::s32 now = 0;
  for (auto _ : state) session->Update(now += 1000);
  if (Walking() != ZUNBench::kWalkers) state.SkipWithError("walkers stopped during the passes");
  state.counters["objects"] = double(session->GetRealm()->GetObjectCount());
}
BENCHMARK(BM_SessionPass1000Walkers)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadSampleWorld(benchmark::State& state) {
  ZUNBench::RunningGame run;
  if (!Start(run, state)) return;
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  for (int i = 0; i < 5; ++i) session->Update(i * 1000);
  for (auto _ : state) {
    if (!session->Save(kSave) || !session->Load(kSave) || Walking() != ZUNBench::kWalkers) {
      state.SkipWithError("save or load failed");
      break;
    }
  }
  state.counters["bytes"] = double(std::filesystem::file_size(run.root / "bench.sav"));
}
BENCHMARK(BM_SaveAndLoadSampleWorld)->Unit(benchmark::kMillisecond);

}  // namespace
