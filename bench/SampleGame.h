// The sample world's benchmarks: a copy of the build's game folder (the target game_folder), the
// walkers they add round the world's four houses, and the game started on that world as the
// program starts it, in process and without a window.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geScriptable.h"
#include "TAZSC/scCache.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plGfx.h"
#include "support/GameFolderPath.h"

namespace ZUNBench {

namespace fsys = std::filesystem;
namespace Gfx = Platform::Gfx;

enum class Device { kNull, kOpenGL };

// The walkers a benchmark puts on the sample world, its own four among them.
inline constexpr int kWalkers = 1000;
inline constexpr int kSampleWalkers = 4;

// A script for TAZSC::RunScriptFile that places count walkers in rows of 40 south of the houses,
// each at home in the nearest house (the walk script books its goods there) and walking by the
// sample world's walk script.
inline std::string PlaceWalkersScript(int count) {
  return ":void main() { int i; object u; point at; i = 0; while (i < " + std::to_string(count) +
         ") { at = Point(44000 + (i % 40) * 200, 50800 - (i / 40) * 200);"
         " u = realm().PlaceObject(\"Unit\", esWalk, at, 0, 100);"
         " u.home = realm().FindNearest(\"House\", at, 20000);"
         " u.RunScript(\"walk\", \"Missions/Sample/Sample/walk.vqs\"); i += 1; } }";
}

// The program folder: a copy of the build's game folder; empty, with the reason, when it cannot be
// made.
inline fsys::path MakeProgramFolder(std::string& why) {
  const fsys::path root =
      fsys::temp_directory_path() / ("zun-bench-game-" + std::to_string(::getpid()));
  std::error_code ec;
  fsys::remove_all(root, ec);
  if (!fsys::exists(ZUNTest::BuiltGameFolder() / "Missions/Sample/Sample/realm.terrain")) {
    why = "no game folder in " + ZUNTest::BuiltGameFolder().string() + " (build game_folder)";
    return {};
  }
  if (!ZUNTest::CopyBuiltGameFolder(root)) {
    why = "the game folder cannot be copied";
    fsys::remove_all(root, ec);
    return {};
  }
  return root;
}

// The environment of a run without a window or a sound device, with none of the run variables
// that would end the loop, load, save, replay input or change the step; the timed span of an
// off-screen run made longer than any benchmark.
inline void SetRunEnvironment(const fsys::path& root) {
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

// Mounts the program folder as the program does, with the user folders, and reads its settings;
// false, with the reason, when it cannot. mounted tells the game's end to unmount.
inline bool MountProgramFolder(const fsys::path& root, bool& mounted, std::string& why) {
  KOB::RCPtr<KOB::IFileSystem> native;
  KOB::CreateNativeFS(native, (root.string() + "/").c_str());
  ZUN::MountFileSystems(native);
  mounted = true;
  ZUN::LoadConfig();
  if (!ZUN::Config) {
    why = "no config.ini in the program folder";
    return false;
  }
  if (!ZUN::MountFolderAlias("write/", "AppData") ||
      !ZUN::MountFolderAlias("write/Pictures/", "MyDocuments")) {
    why = "the user folders cannot be mounted";
    return false;
  }
  ZUN::LoadConfig();
  return true;
}

// The units of the running realm whose walk script still runs: one that stopped on an error is
// no longer counted.
inline int Walking() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  TAZ::IClass* unit = TAZ::FindClass(KOB::Atom("Unit"));
  if (!session || !session->GetRealm() || !unit) return 0;
  const KOB::Atom walk("walk");
  int count = 0;
  for (TAZ::GameObject* object : session->GetRealm()->GetClassList(unit))
    if (object->GetScriptable() && object->GetScriptable()->HasThread(walk)) ++count;
  return count;
}

// Ends a game the benchmark started and puts back what its start changed (the game state lives
// for the process; the next benchmark starts afresh).
inline void EndGame(std::unique_ptr<ZUN::Game>& game, bool running, bool mounted) {
  if (game) {
    if (running) game->EndRun();
    game->Done();
    ZUN::TheGame = nullptr;
    game.reset();
  }
  ZUN::GameRun::ResetRequests();
  ZUN::GameState::Data() = ZUN::GameState::Shared{};
  XJ::RenderDevice::SetDeviceFactory(nullptr);
  XJ::Engine::SetOpenWindow(true);
  KOB::SetCommandLine("");
  if (mounted) {
    ZUN::UnmountUserFolders();
    ZUN::Config = nullptr;
    KOB::FS::ClearRoot();
  }
}

// The game started as the program starts it, on the sample world, through the loop's own start.
struct RunningGame {
  fsys::path root;
  std::unique_ptr<ZUN::Game> game;
  bool mounted = false, running = false;
  Device device = Device::kNull;

  bool Start(benchmark::State& state, Device kind, int walkers, int timeStep) {
    device = kind;
    std::string why;
    root = MakeProgramFolder(why);
    if (root.empty()) return Fail(state, why);
    SetRunEnvironment(root);
    if (!MountProgramFolder(root, mounted, why)) return Fail(state, why);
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
      return Fail(state,
                  kind == Device::kOpenGL ? "no OpenGL 3.3 context" : "the game did not start");
    }
    if (!game->PrecacheMainMenu()) return Fail(state, "the main-menu precache stopped");
    game->InitSound();
    if (!game->StartRun()) return Fail(state, "the sample world did not start");
    running = true;
    TAZ::GameSession* session = TAZ::GetCurrentSession();
    if (!session || !session->GetRealm()) return Fail(state, "no realm runs");
    session->SetOverrideTimeStep(timeStep);
    if (walkers > 0) {
      const std::size_t before = session->GetRealm()->GetObjectCount();
      if (!TAZSC::RunScriptFile(PlaceWalkersScript(walkers).c_str()) ||
          session->GetRealm()->GetObjectCount() != before + std::size_t(walkers))
        return Fail(state, "the walkers were not placed");
    }
    const int walking = walkers + kSampleWalkers;
    if (!ZUN::InGameUI::IsVisible()) return Fail(state, "the interface is not up");
    // The first frames make the visuals of what comes into view.
    for (int i = 0; i < 3; ++i)
      if (!Pass()) return Fail(state, "the loop ended");
    if (Walking() != walking) return Fail(state, "not every walker walks");
    state.SetLabel(kind == Device::kOpenGL ? "OpenGL" : "null device");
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
    EndGame(game, running, mounted);
    std::error_code ec;
    if (!root.empty()) fsys::remove_all(root, ec);
  }
};

}  // namespace ZUNBench
