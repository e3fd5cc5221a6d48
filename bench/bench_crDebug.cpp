// The cost of a log call site: a disabled category, and a line formatted and written to the log.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "KOB/crDebug.h"

namespace {

KOB::Debug::Category g_CatOff("BenchOff", false, 0);
KOB::Debug::Category g_CatOn("BenchOn", true, 0);

void BM_DisabledLogCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    KOB_LOG(g_CatOff, "value %d of %s", ++i, "text");
    benchmark::ClobberMemory();  // the enabled flag is read on every call
  }
  benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_DisabledLogCall);

// A typical line into a log file (debugger output off), buffered and flushed in 64 KB writes.
void BM_LogLineWritten(benchmark::State& state) {
  char folder[] = "/tmp/zun-bench-log-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  KOB::Debug::SetOutputDebugString(false);
  KOB::Debug::Init((std::string(folder) + "/").c_str(), "crashes/", "default.dmp");
  int i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    ++i;
    KOB_LOG(g_CatOn, "Loaded %d of %u classes from %s (%x)", i, 4000, "data/classes", i);
    bytes += 60;
  }
  KOB::Debug::Done();
  KOB::Debug::SetOutputDebugString(true);
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_LogLineWritten);

void BM_FormatLine(benchmark::State& state) {
  char out[256];
  for (auto _ : state) {
    KOB::Debug::FormatLineV(out, sizeof out, "[Classes] Loaded %d of %u from %s (%x)#c", 3, 4,
                            "data/classes", 255);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FormatLine);

}  // namespace
