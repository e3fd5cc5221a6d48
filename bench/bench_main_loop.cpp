// The game's main loop in process, without a window: one pass on the sample world with its
// interface and 1,000 walkers at a fixed 250 ms step (on the null device, and on the offscreen
// OpenGL device where one can be made), and the requests the loop carries out at the end of a
// pass: a change of world (sample world and main menu in turn) and the load of a save of the
// running sample world. Every benchmark checks that the pass did what it was asked and stops
// with an error when it did not. The program folder is a copy of the build's game folder (the
// target game_folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "KOB/fs.h"
#include "SampleGame.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"

namespace {

namespace fsys = std::filesystem;
namespace Run = ZUN::GameRun;
using ZUNBench::Device;
using ZUNBench::RunningGame;
using ZUNBench::Walking;

constexpr int kTimeStep = 250;
constexpr char kSampleWorld[] = "Missions/Sample/";
constexpr char kMainMenuWorld[] = "Missions/MainMenu/";
// Through the "write/" alias: the program folder's copy.
constexpr char kSavePath[] = "AppData/bench-loop.sav";

// The running world: its folder starts with the world's (file names ignore letter case), and the
// game runs in it.
bool Runs(const std::string& world) {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  if (!session || !session->GetRealm()) return false;
  const std::string& folder = session->GetRealm()->GetFolder();
  const auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  return folder.size() >= world.size() &&
         std::equal(world.begin(), world.end(), folder.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); }) &&
         ZUN::GameState::GetState() == ZUN::GameState::kGameRunning;
}

void BM_MainLoopPass(benchmark::State& state, Device device) {
  RunningGame run;
  if (!run.Start(state, device, ZUNBench::kWalkers - ZUNBench::kSampleWalkers, kTimeStep)) return;
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  const KOB::s32 startTime = KOB::s32(session->GetGameTime());
  std::int64_t passes = 0;
  for (auto _ : state) {
    if (!run.Pass()) {
      state.SkipWithError("the loop ended");
      break;
    }
    ++passes;
  }
  // Each pass moved the game on by one fixed step at the game's speed, on the same session.
  const std::int64_t moved = std::int64_t(session->GetGameTime()) - startTime;
  const std::int64_t expected = passes * kTimeStep * session->GetTimeFactor() / 1000;
  if (TAZ::GetCurrentSession() != session || moved < expected - 1 || moved > expected + 1)
    state.SkipWithError("the passes did not move the game on by their steps");
  if (Walking() != ZUNBench::kWalkers) state.SkipWithError("walkers stopped during the passes");
  state.SetItemsProcessed(passes);
  state.counters["objects"] = double(session->GetRealm()->GetObjectCount());
  state.counters["walking"] = Walking();
}
BENCHMARK_CAPTURE(BM_MainLoopPass, null, Device::kNull)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(100);
BENCHMARK_CAPTURE(BM_MainLoopPass, opengl, Device::kOpenGL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

// Sample world and main menu in turn, each by one request and the pass that carries it out. A
// failed change would land in the main menu with the main-menu mark set.
void BM_ChangeWorldRequest(benchmark::State& state) {
  RunningGame run;
  if (!run.Start(state, Device::kNull, 0, kTimeStep)) return;
  bool toMenu = true;
  for (auto _ : state) {
    const char* world = toMenu ? kMainMenuWorld : kSampleWorld;
    Run::RequestChangeWorld(world);
    if (!run.Pass() || Run::IsMainMenu() || !Runs(world)) {
      state.SkipWithError("the change of world failed");
      break;
    }
    toMenu = !toMenu;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChangeWorldRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A save of the running sample world with its 1,000 walkers, made once by a save request; then
// each iteration loads it by a request. A failed load falls back to the main menu, and a missing
// file loads nothing: both show in the running world and its objects.
void BM_LoadRequest(benchmark::State& state) {
  RunningGame run;
  if (!run.Start(state, Device::kNull, ZUNBench::kWalkers - ZUNBench::kSampleWalkers, kTimeStep))
    return;
  Run::RequestSaveGame(kSavePath, false);
  if (!run.Pass() || !KOB::FS::Exists(kSavePath))
    return state.SkipWithError("the save request wrote no file");
  const std::size_t saved = TAZ::GetCurrentSession()->GetRealm()->GetObjectCount();
  const KOB::s32 savedTime = KOB::s32(TAZ::GetCurrentSession()->GetGameTime());
  // A pass moves the world on: each load must bring it back.
  if (!run.Pass()) return state.SkipWithError("the loop ended");
  for (auto _ : state) {
    Run::RequestLoadGame(kSavePath);
    if (!run.Pass() || Run::IsMainMenu() || !Runs(kSampleWorld) ||
        TAZ::GetCurrentSession()->GetRealm()->GetObjectCount() != saved ||
        KOB::s32(TAZ::GetCurrentSession()->GetGameTime()) != savedTime ||
        Walking() != ZUNBench::kWalkers) {
      state.SkipWithError("the load request did not bring back the saved world");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["objects"] = double(saved);
  state.counters["bytes"] = double(fsys::file_size(run.root / "bench-loop.sav"));
}
BENCHMARK(BM_LoadRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
