// Memory held across loads: the sample world's game saved once, then loaded again and again from
// within the running game, as the load list asks for it (the running game kept first, the save
// loaded in its place), drawn on the null device. Reports the process's peak resident size after
// the first load and after the twentieth, and the heap added per load between them; with nothing
// growing per load the two peaks are about the same. Runs in a copy of the build's game folder
// (the target game_folder).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include "SampleGame.h"
#include "ZUN/shell/GameRequests.h"

namespace {

constexpr char kSlot[] = "AppData/CurrentUser/bench-load.sav";
constexpr int kLoads = 20;

// The peak resident size of the process so far, in MB.
double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The bytes of the heap in use, in MB.
double HeapMB() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// One pass of the loop; the null device's call log, a test record that grows with every call, is
// emptied after it so that only the game's own memory is measured.
bool Pass(ZUNBench::RunningGame& run) {
  const bool more = run.Pass();
  if (auto* null = dynamic_cast<Platform::Gfx::NullDevice*>(
          run.game->GetEngine()->GetDevice()->GetGfx()))
    null->ClearLog();
  return more;
}

// One load of the slot carried out by the main loop; false when the game did not go on.
bool LoadOnce(ZUNBench::RunningGame& run) {
  ZUN::GameRun::RequestLoadGame(kSlot);
  if (!Pass(run) || ZUN::GameRun::GetRequests().load) return false;
  return ZUN::GameState::GetState() == ZUN::GameState::kGameRunning;
}

void BM_PeakMemoryAfterLoads(benchmark::State& state) {
  for (auto _ : state) {
    ZUNBench::RunningGame run;
    if (!run.Start(state, ZUNBench::Device::kNull, 0, 1000)) return;
    ZUN::GameRun::RequestSaveGame(kSlot, false);
    if (!Pass(run) || !KOB::FS::Exists(kSlot)) return state.SkipWithError("no save");
    if (!LoadOnce(run)) return state.SkipWithError("the save did not load");
    state.counters["peak_MB_1_load"] = PeakMB();
    const double heap = HeapMB();
    for (int i = 1; i < kLoads; ++i)
      if (!LoadOnce(run)) return state.SkipWithError("the save did not load");
    state.counters["peak_MB_20_loads"] = PeakMB();
    state.counters["heap_MB_per_load"] = (HeapMB() - heap) / (kLoads - 1);
  }
}
BENCHMARK(BM_PeakMemoryAfterLoads)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
