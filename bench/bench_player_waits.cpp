// What a player waits for, phase by phase, in a copy of the build's game folder (the target
// game_folder), drawn off screen on OpenGL (llvmpipe without a GPU).
//
// StartToMainMenu: the program's start-up in process, from the game object's start to the
// main menu over its world, each phase a counter in ms: init (scripts, classes, renderer,
// interface), precache (the loaders behind the loading screen), world (the main-menu world
// loaded and started), first_frames (the passes until the loading screen closes). No splash.
//
// BriefingToPlayable: a mission of the mission collection started from its briefing, from the
// click on the briefing to the game running under its interface: click_to_loading (the click's
// pass, which draws "Loading..."), loading_wait (the briefing's fixed wait), switch (the pass
// that loads the mission's realm and starts it), first_frames (the three passes after it, which
// make the visuals), slide (the briefing sliding away), fade (the intro picture's fade) and
// total. MissionSwitch times the switch alone: the request and its processing, no frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "DOKA/uiMessage.h"
#include "SampleGame.h"
#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geGameSession.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/LoadingDlg.h"
#include "ZUN/screens/MissionBriefingDlg.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/MissionIntro.h"
#include "platform/plGfx.h"
#include "support/GameFolderPath.h"

namespace {

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A copy of the build's game folder, removed at exit; empty when there is none.
struct Folder {
  Folder() {
    if (!fsys::exists(ZUNTest::BuiltGameFolder() / "Missions/Collection/Crossroads/realm.terrain"))
      return;
    path = fsys::temp_directory_path() / ("zun-bench-waits-" + std::to_string(::getpid()));
    std::error_code ec;
    fsys::remove_all(path, ec);
    if (!ZUNTest::CopyBuiltGameFolder(path)) {
      fsys::remove_all(path, ec);
      path.clear();
      return;
    }
    // The splash is not what is measured.
    fsys::remove(path / "Data/splash.ini", ec);
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) fsys::remove_all(path, ec);
  }
  fsys::path path;
};

// The game as the program starts it, off screen, up to the first world's start.
struct Game {
  Folder folder;
  std::unique_ptr<ZUN::Game> game;
  bool mounted = false, running = false;
  std::map<std::string, double> phases;

  bool Fail(benchmark::State& state, const char* why) {
    state.SkipWithError(why);
    return false;
  }

  // Starts the program on the world (empty: the main menu), timing each phase.
  bool Start(benchmark::State& state, const char* world) {
    if (folder.path.empty()) return Fail(state, "no game folder (build game_folder)");
    ZUNBench::SetRunEnvironment(folder.path);
    std::string why;
    if (!ZUNBench::MountProgramFolder(folder.path, mounted, why)) return Fail(state, why.c_str());
    XJ::Engine::SetOpenWindow(false);
    XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
      return Platform::Gfx::CreateOffscreenDevice(w, h, error);
    });
    KOB::SetCommandLine(world && *world ? (std::string("-world ") + world).c_str() : "");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    auto t = Clock::now();
    if (!game->Init()) return Fail(state, "the game did not start (no OpenGL 3.3?)");
    phases["init"] = Ms(Clock::now() - t);
    t = Clock::now();
    DOKA::CLoadingDlg::Open();
    if (!game->PrecacheMainMenu()) return Fail(state, "the main-menu precache stopped");
    game->InitSound();
    phases["precache"] = Ms(Clock::now() - t);
    t = Clock::now();
    if (!game->StartRun()) return Fail(state, "the first world did not start");
    running = true;
    phases["world"] = Ms(Clock::now() - t);
    t = Clock::now();
    for (int i = 0; DOKA::CLoadingDlg::IsOpen(); ++i)
      if (i == 100 || !Pass()) return Fail(state, "the loading screen stayed");
    phases["first_frames"] = Ms(Clock::now() - t);
    return true;
  }

  // One pass of the loop, its frame waited for.
  bool Pass() {
    const bool more = game->RunPass();
    if (XJ::Engine* engine = game->GetEngine(); engine && engine->GetDevice())
      engine->GetDevice()->GetGfx()->Finish();
    return more;
  }

  ~Game() {
    ZUNBench::EndGame(game, running, mounted);
  }
};

void Report(benchmark::State& state, const std::map<std::string, double>& sums, int runs) {
  for (const auto& [name, ms] : sums)
    if (name != "fade_frames") state.counters[name + "_ms"] = ms / runs;
}

void StartToMainMenu(benchmark::State& state) {
  std::map<std::string, double> sums;
  int runs = 0;
  for (auto _ : state) {
    Game run;
    if (!run.Start(state, nullptr)) return;
    double total = 0;
    for (const auto& [name, ms] : run.phases) sums[name] += ms, total += ms;
    sums["total"] += total;
    state.SetIterationTime(total / 1000);
    ++runs;
  }
  Report(state, sums, runs);
}
BENCHMARK(StartToMainMenu)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The mission collection's Crossroads, its briefing up over the running collection.
bool OpenBriefing(benchmark::State& state, Game& run, DOKA::CMissionBriefingDlg*& briefing) {
  ZUN::GameRun::RequestChangeMission(KOB::Atom("Crossroads"));
  for (int i = 0; i < 3; ++i)
    if (!run.Pass()) return run.Fail(state, "the loop ended");
  const DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
  briefing = screen ? dynamic_cast<DOKA::CMissionBriefingDlg*>(screen->GetHostedText()) : nullptr;
  if (!briefing || briefing->GetMode() != DOKA::CMissionBriefingDlg::kModeSwitch)
    return run.Fail(state, "no briefing of Crossroads to click");
  return true;
}

// Ends a benchmark whose run went wrong.
void Stop(benchmark::State& state, Game& run, const char* why) { run.Fail(state, why); }

bool Playable() {
  ZUN::ZUNGameSession* session = ZUN::GameState::GetSession();
  return session && !session->IsPaused() && !ZUN::MissionIntro::GetPictureFade() &&
         ZUN::InGameUI::IsVisible();
}

bool OnCrossroads() {
  const ZUN::Mission* mission = ZUN::GameState::Data().currentMission;
  return mission && mission->id == KOB::Atom("Crossroads");
}

void BriefingToPlayable(benchmark::State& state) {
  std::map<std::string, double> sums;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Game run;
      DOKA::CMissionBriefingDlg* briefing = nullptr;
      if (!run.Start(state, "Collection") || !OpenBriefing(state, run, briefing)) return;
      state.ResumeTiming();
      std::map<std::string, double> phase;
      const auto click = Clock::now();
      briefing->OnMouse(DOKA::kMsgLeftDown, {10, 10});
      if (!briefing->IsDue<DOKA::ShowLoadingThread>())
        return Stop(state, run, "the click did not end the briefing");
      if (!run.Pass()) return Stop(state, run, "the loop ended");
      auto t = Clock::now();
      phase["click_to_loading"] = Ms(t - click);
      // The fixed wait, then the pass that switches; passes until the mission runs.
      Clock::time_point before = t;
      for (int i = 0; !OnCrossroads(); ++i) {
        before = Clock::now();
        if (i == 10000 || !run.Pass()) return Stop(state, run, "the mission did not start");
      }
      auto after = Clock::now();
      phase["loading_wait"] = Ms(before - t);
      phase["switch"] = Ms(after - before);
      t = after;
      for (int i = 0; i < 3; ++i)
        if (!run.Pass()) return Stop(state, run, "the loop ended");
      phase["first_frames"] = Ms(Clock::now() - t);
      t = Clock::now();
      for (int i = 0; !ZUN::MissionIntro::GetPictureFade() && !Playable(); ++i)
        if (i == 100000 || !run.Pass()) return Stop(state, run, "the briefing did not slide away");
      phase["slide"] = Ms(Clock::now() - t);
      t = Clock::now();
      int frames = 0;
      for (; !Playable(); ++frames)
        if (frames == 100000 || !run.Pass()) return Stop(state, run, "the intro did not end");
      phase["fade"] = Ms(Clock::now() - t);
      phase["total"] = Ms(Clock::now() - click);
      state.PauseTiming();
      for (const auto& [name, ms] : phase) sums[name] += ms;
      sums["fade_frames"] += frames;
      ++runs;
    }
    // The game went down untimed.
    state.ResumeTiming();
  }
  Report(state, sums, runs);
  if (runs) state.counters["fade_frames"] = sums["fade_frames"] / runs;
}
BENCHMARK(BriefingToPlayable)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The switch alone: the request processed as the loop processes it, no frame drawn.
void MissionSwitch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      Game run;
      DOKA::CMissionBriefingDlg* briefing = nullptr;
      if (!run.Start(state, "Collection") || !OpenBriefing(state, run, briefing)) return;
      state.ResumeTiming();
      ZUN::GameRun::RequestSwitchMission(KOB::Atom("Crossroads"));
      ZUN::GameRun::ProcessRequests();
      state.PauseTiming();
      if (!OnCrossroads()) return Stop(state, run, "the mission did not start");
    }
    state.ResumeTiming();
  }
}
BENCHMARK(MissionSwitch)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
