// Frames of the sample world in the game's own main loop, with the in-game interface shown (its
// button row drawn into the interface texture and laid over the frame) against the same world with
// the interface hidden, in one run; a third case repaints the whole interface every frame, as a
// frame after a change of screen size does; a fourth opens the minimap, the information panel of a
// house and the economy window over the shown interface. On OpenGL off screen (llvmpipe) when a context can be
// made, else on the null device. Runs in the build's game folder (the target game_folder), which
// holds the buttons' pictures and the fonts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DOKA/uiWindow.h"
#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geQuery.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plGfx.h"
#include "support/GameFolderPath.h"

namespace {

namespace fsys = std::filesystem;
namespace Gfx = Platform::Gfx;

enum Mode { kHidden, kShown, kRepainted, kPanels };

// The game started on the sample world at 1024 x 768 with a fixed time step; false when the
// program folder is missing or the game does not start.
struct RunningGame {
  std::unique_ptr<ZUN::Game> game;
  bool gl = false;

  bool Start(benchmark::State& state) {
    const std::string folder = ZUNTest::BuiltGameFolder().string();
    if (!fsys::exists(folder + "/Missions/Sample/Sample/realm.terrain") ||
        !fsys::exists(folder + "/Data/doka/Images/hud_menu.tga")) {
      state.SkipWithError("no game folder (build game_folder)");
      return false;
    }
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    gl = Gfx::CreateOffscreenDevice(8, 8, error) != nullptr;
    if (gl)
      XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& e) {
        return Gfx::CreateOffscreenDevice(w, h, e);
      });
    else
      XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
        return std::unique_ptr<Gfx::IDevice>(std::make_unique<Gfx::NullDevice>(w, h));
      });
    fsys::current_path(folder);
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, (fsys::current_path().string() + "/").c_str());
    ZUN::MountFileSystems(native);
    ZUN::LoadConfig();
    // The player's folders inside the program folder, as the game's tests keep them.
    ZUN::MountFolderAlias("write/", "AppData");
    ZUN::MountFolderAlias("write/Pictures/", "MyDocuments");
    ZUN::LoadConfig();
    if (!ZUN::Config) {
      state.SkipWithError("config.ini not read");
      return false;
    }
    ZUN::Config->SetInt("Engine", "Width", 1024);
    ZUN::Config->SetInt("Engine", "Height", 768);
    XJ::Engine::SetOpenWindow(false);
    setenv("ZUN_TIME_STEP", "250", 1);
    setenv("ZUN_HEADLESS_MS", "3600000", 1);
    KOB::SetCommandLine("-world Sample");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    if (!game->Init() || !game->PrecacheMainMenu() || !game->StartRun()) {
      state.SkipWithError("the game did not start");
      return false;
    }
    // A few passes: the world loaded, the loading screen gone, the interface shown.
    for (int i = 0; i < 8; ++i) game->RunPass();
    return true;
  }
  ~RunningGame() {
    if (game) {
      game->EndRun();
      game->Done();
      ZUN::TheGame = nullptr;
      game.reset();
    }
    ZUN::GameState::Data() = ZUN::GameState::Shared{};
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    ZUN::UnmountUserFolders();
    ZUN::Config = nullptr;
    KOB::FS::ClearRoot();
    KOB::SetCommandLine("");
  }
};

void Frame(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  RunningGame run;
  if (!run.Start(state)) return;
  ZUN::InGameUI::Show(mode != kHidden);
  DOKA::CInGameInterfaceDlg* ui = ZUN::InGameUI::GetInGameInterface();
  if (mode != kHidden && (!ui || !ui->IsReady())) {
    state.SkipWithError("the in-game interface did not load");
    return;
  }
  if (mode == kPanels) {
    ZUN::ZUNGameSession* session = ZUN::GameRun::GetSession();
    TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
    const std::deque<TAZ::Handle> houses =
        realm ? TAZ::GetObjectsOfClass(realm, "House") : std::deque<TAZ::Handle>{};
    if (houses.empty()) {
      state.SkipWithError("no house in the sample world");
      return;
    }
    ui->ShowMinimap(true);
    ZUN::InGameUI::ShowObjectInfo(houses.front().value, false);
    ZUN::InGameUI::ShowEconomy(true);
    ZUN::InGameUI::ProcessMessages();
  }
  for (auto _ : state) {
    if (mode == kRepainted) ui->Invalidate(nullptr, true);
    ZUN::InGameUI::ProcessMessages();
    run.game->RenderFrame();
  }
  static const char* const kLabels[] = {"interface hidden", "interface shown", "interface repainted",
                                             "minimap, information panel and economy open"};
  state.SetLabel(std::string(kLabels[mode]) + (run.gl ? ", OpenGL" : ", null device"));
}
BENCHMARK(Frame)->Arg(kHidden)->Arg(kShown)->Arg(kRepainted)->Arg(kPanels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
