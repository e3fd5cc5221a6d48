// The game's main loop in process, without a window: one pass on the sample world with its
// interface and 1,000 walkers at a fixed 250 ms step (on the null device, and on the offscreen
// OpenGL device where one can be made), and the requests the loop carries out at the end of a
// pass: a change of world (sample world and main menu in turn) and the load of a save of the
// running sample world. Every benchmark checks that the pass did what it was asked and stops
// with an error when it did not. The program folder is a copy of the one ZUN_BENCH_GAME names
// (scripts/run.sh makes build/game), else of the source sample data with its realms made by
// realmgen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crException.h"
#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "SampleWalkers.h"
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geScriptable.h"
#include "TAZSC/scCache.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plGfx.h"

namespace {

namespace fsys = std::filesystem;
namespace Gfx = Platform::Gfx;
namespace Run = ZUN::GameRun;

enum class Device { kNull, kOpenGL };

constexpr int kTimeStep = 250;
constexpr char kSampleWorld[] = "Missions/Sample/";
constexpr char kMainMenuWorld[] = "Missions/MainMenu/";
// Through the "write/" alias: the program folder's copy.
constexpr char kSavePath[] = "AppData/bench-loop.sav";

// The program folder: a copy of the prepared one, else the source sample data with the grid
// files of every world's realms; empty, with the reason, when neither can be made.
fsys::path MakeProgramFolder(std::string& why, std::string& kind) {
  const fsys::path root = fsys::temp_directory_path() / ("zun-bench-loop-" + std::to_string(::getpid()));
  std::error_code ec;
  fsys::remove_all(root, ec);
  const std::string prepared = ZUNBench::PreparedGameFolder();
  if (!prepared.empty()) {
    kind = "prepared folder";
    fsys::copy(prepared, root, fsys::copy_options::recursive, ec);
    if (ec) why = "the folder of ZUN_BENCH_GAME cannot be copied: " + ec.message();
    return ec ? fsys::path() : root;
  }
  kind = "source sample data";
  const fsys::path data = ZUN_DATA_DIR;
  if (!fsys::exists(data / "config.ini")) {
    why = "no sample data in " + data.string();
    return {};
  }
  fsys::copy(data, root, fsys::copy_options::recursive, ec);
  if (ec) {
    why = "the sample data cannot be copied: " + ec.message();
    return {};
  }
  for (const auto& world : fsys::directory_iterator(data / "Missions"))
    for (const auto& realm : fsys::directory_iterator(world.path())) {
      const fsys::path gen = realm.path() / "realm.gen";
      if (!fsys::exists(gen)) continue;
      const std::string command = std::string(ZUN_REALMGEN) + " " + gen.string() + " " +
                                  (root / fsys::relative(realm.path(), data)).string() + " >/dev/null";
      if (std::system(command.c_str()) != 0) {
        why = "realmgen failed on " + gen.string();
        fsys::remove_all(root, ec);
        return {};
      }
    }
  return root;
}

// The environment of a run without a window or a sound device, with none of the run variables
// that would end the loop, load, save, replay input or change the step; the timed span of an
// off-screen run made longer than any benchmark.
void SetRunEnvironment(const fsys::path& root) {
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    fsys::create_directories(root / "run");
    fsys::permissions(root / "run", fsys::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  for (const char* name : {"ZUN_LOAD", "ZUN_SAVE", "ZUN_GAME_MS", "ZUN_RELOAD_MS", "ZUN_INPUT",
                           "ZUN_SCREENSHOT", "ZUN_TIME_STEP"})
    unsetenv(name);
  setenv("ZUN_HEADLESS_MS", "2000000000", 1);
  setenv("ZUN_SEED", "1234", 1);
}

// The units of the running realm whose walk script still runs: one that stopped on an error is
// no longer counted.
int Walking() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  TAZ::IClass* unit = TAZ::FindClass(KOB::Atom("Unit"));
  if (!session || !session->GetRealm() || !unit) return 0;
  const KOB::Atom walk("walk");
  int count = 0;
  for (TAZ::GameObject* object : session->GetRealm()->GetClassList(unit))
    if (object->GetScriptable() && object->GetScriptable()->HasThread(walk)) ++count;
  return count;
}

// The game started as the program starts it, on the sample world, through the loop's own start.
struct RunningGame {
  fsys::path root;
  std::unique_ptr<ZUN::Game> game;
  bool mounted = false, running = false;
  Device device = Device::kNull;

  bool Start(benchmark::State& state, Device kind, int walkers) {
    device = kind;
    std::string why, folder;
    root = MakeProgramFolder(why, folder);
    if (root.empty()) return Fail(state, why);
    SetRunEnvironment(root);
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, (root.string() + "/").c_str());
    ZUN::MountFileSystems(native);
    mounted = true;
    ZUN::LoadConfig();
    if (!ZUN::Config) return Fail(state, "no config.ini in the program folder");
    if (!ZUN::MountFolderAlias("write/", "AppData") ||
        !ZUN::MountFolderAlias("write/Pictures/", "MyDocuments"))
      return Fail(state, "the user folders cannot be mounted");
    ZUN::LoadConfig();
    XJ::Engine::SetOpenWindow(false);
    if (kind == Device::kOpenGL)
      XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
        return Gfx::CreateOffscreenDevice(w, h, error);
      });
    else
      XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
        return std::unique_ptr<Gfx::IDevice>(std::make_unique<Gfx::NullDevice>(w, h));
      });
    KOB::SetCommandLine("-world Sample");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    try {
      if (!game->Init()) return Fail(state, "the game did not start (no renderer?)");
    } catch (const KOB::Exception&) {
      return Fail(state, kind == Device::kOpenGL ? "no OpenGL 3.3 context" : "the game did not start");
    }
    if (!game->PrecacheMainMenu()) return Fail(state, "the main-menu precache stopped");
    game->InitSound();
    if (!game->StartRun()) return Fail(state, "the sample world did not start");
    running = true;
    TAZ::GameSession* session = TAZ::GetCurrentSession();
    if (!session || !session->GetRealm()) return Fail(state, "no realm runs");
    session->SetOverrideTimeStep(kTimeStep);
    if (walkers > 0) {
      const std::size_t before = session->GetRealm()->GetObjectCount();
      if (!TAZSC::RunScriptFile(ZUNBench::PlaceWalkersScript(walkers).c_str()) ||
          session->GetRealm()->GetObjectCount() != before + std::size_t(walkers))
        return Fail(state, "the walkers were not placed");
    }
    const int walking = walkers + ZUNBench::kSampleWalkers;
    if (!ZUN::InGameUI::IsVisible()) return Fail(state, "the interface is not up");
    // The first frames make the visuals of what comes into view.
    for (int i = 0; i < 3; ++i)
      if (!Pass()) return Fail(state, "the loop ended");
    if (Walking() != walking) return Fail(state, "not every walker walks");
    state.SetLabel((kind == Device::kOpenGL ? "OpenGL, " : "null device, ") + folder);
    return true;
  }

  // One pass of the loop; on OpenGL the frame is waited for.
  bool Pass() {
    const bool more = game->RunPass();
    if (device == Device::kOpenGL && game->GetEngine() && game->GetEngine()->GetDevice()) {
      std::vector<std::uint8_t> pixels;
      int w = 0, h = 0;
      game->GetEngine()->GetDevice()->GetGfx()->ReadPixels(0, pixels, w, h);
    }
    return more;
  }

  bool Fail(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    return false;
  }

  ~RunningGame() {
    if (game) {
      if (running) game->EndRun();
      game->Done();
      ZUN::TheGame = nullptr;
      game.reset();
    }
    Run::ResetRequests();
    // The game state lives for the process; the next benchmark starts afresh.
    ZUN::GameState::Data() = ZUN::GameState::Shared{};
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    XJ::Engine::SetOpenWindow(true);
    KOB::SetCommandLine("");
    if (mounted) {
      ZUN::UnmountUserFolders();
      ZUN::Config = nullptr;
      KOB::FS::ClearRoot();
    }
    std::error_code ec;
    if (!root.empty()) fsys::remove_all(root, ec);
  }
};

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
  if (!run.Start(state, device, ZUNBench::kWalkers - ZUNBench::kSampleWalkers)) return;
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
  if (!run.Start(state, Device::kNull, 0)) return;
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
  if (!run.Start(state, Device::kNull, ZUNBench::kWalkers - ZUNBench::kSampleWalkers)) return;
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
