// The main loop in the test process on the sample world: its deferred requests, one a pass in their
// order, the developer reload cycle, the main-menu world after a failed request, loaded games
// (the interface and its approval script), and passes while the window is inactive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DOKA/uiTextW.h"
#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scValueNatives.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/RomeApprovalDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "../GameFolder.h"
#include "GameStartUp.h"

namespace {

using ZUN::GameRun::GetRequests;
namespace GameRun = ZUN::GameRun;
namespace GameState = ZUN::GameState;

constexpr int kStep = 250;

// The game started on the sample world with a fixed time step; input replayed from `input`.
struct MainLoopRun : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  void SetUp() override {
    GameStartUp::SetUp();
    ASSERT_TRUE(ZUNTest::MakeRealms(root));
    UseNullDevice();
    setenv("ZUN_TIME_STEP", std::to_string(kStep).c_str(), 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
  }
  // developer and runUnfocused: the developer mode and [System] RunUnfocused.
  void Start(const char* input = "", bool developer = false, bool runUnfocused = false) {
    setenv("ZUN_INPUT", input, 1);
    KOB::SetCommandLine("-world Sample");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    ASSERT_TRUE(game->Init());
    ASSERT_TRUE(game->PrecacheMainMenu());
    // Over the settings start-up merged into the configuration.
    ZUN::SetDeveloperMode(developer);
    ZUN::Config->SetInt("System", "RunUnfocused", runUnfocused ? 1 : 0);
    ASSERT_TRUE(game->StartRun());
  }
  void TearDown() override {
    if (game) {
      game->EndRun();
      game->Done();
      ZUN::TheGame = nullptr;
      game.reset();
    }
    EXPECT_EQ(GameRun::GetSession(), nullptr);
    ZUN::SetDeveloperMode(false);
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS", "ZUN_INPUT"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  // The in-game interface's page fonts, as the data build makes them: without them the interface
  // does not load.
  void PutInterfaceFonts() {
    std::filesystem::create_directories(root / "ui/doka/Fonts");
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      std::filesystem::copy_file(std::filesystem::path(ZUN_TEST_DATA) / "apf-good.apf", root / "ui/doka/Fonts" / font,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  int GameTime() const { return int(TAZ::GetCurrentSession()->GetGameTime()); }
  static bool Exists(const char* path) { return KOB::FS::Exists(path); }
  // The game runs the main-menu world on a live session, and the loop goes on.
  void ExpectMainMenu() {
    ASSERT_NE(GameRun::GetSession(), nullptr);
    EXPECT_EQ(TAZ::GetCurrentSession(), GameRun::GetSession());
    EXPECT_EQ(GameState::GetState(), GameState::kGameRunning);
    EXPECT_EQ(GameState::GetWorld(), "Missions/MainMenu/");
    ASSERT_NE(TAZ::GetCurrentSession()->GetRealm(), nullptr);
    EXPECT_TRUE(GameRun::IsMainMenu());
    EXPECT_FALSE(GetRequests().quit);
    EXPECT_FALSE(GetRequests().changeWorld);
    EXPECT_TRUE(game->RunPass());
  }
};

TEST_F(MainLoopRun, RequestsAreCarriedOutOneAPassInTheirOrder) {
  Start();
  GameRun::Requests& r = GetRequests();
  // A load and a save pending together: the load first, of the path given last, which does not
  // exist, so it only clears its request; the save of that path at the end of the next pass.
  GameRun::RequestLoadGame("AppData/CurrentUser/first.sav");
  GameRun::RequestSaveGame("AppData/CurrentUser/second.sav", false);
  ZUN::ZUNGameSession* session = GameRun::GetSession();
  ASSERT_TRUE(game->RunPass());
  EXPECT_FALSE(r.load);
  EXPECT_TRUE(r.save);
  EXPECT_FALSE(Exists("AppData/CurrentUser/second.sav"));
  ASSERT_TRUE(game->RunPass());
  EXPECT_FALSE(r.save);
  EXPECT_TRUE(Exists("AppData/CurrentUser/second.sav"));
  EXPECT_EQ(GameRun::GetSession(), session);

  // Every other request at once: one carried out a pass, in the order of the flags below.
  GameRun::RequestSwitchMission(KOB::Atom("NoSuchMission"));
  GameRun::RequestChangeMission(KOB::Atom("NoSuchMission"));
  GameRun::RequestSwitchRealm(KOB::Atom("Sample"));
  GameRun::RequestChangeWorld("Missions/Sample");
  GameRun::RequestLoadGame("AppData/CurrentUser/second.sav");
  EXPECT_EQ(r.worldPath, "Missions/Sample/");
  bool* const order[] = {&r.load, &r.changeWorld, &r.switchRealm, &r.changeMission, &r.switchMission};
  for (std::size_t pass = 0; pass < std::size(order); ++pass) {
    const int before = GameTime();
    ASSERT_TRUE(game->RunPass()) << "pass " << pass;
    for (std::size_t i = 0; i < std::size(order); ++i)
      EXPECT_EQ(*order[i], i > pass) << "pass " << pass << ", request " << i;
    EXPECT_EQ(GameState::GetState(), GameState::kGameRunning) << "pass " << pass;
    // The load took the game back to the save's time, before this pass's step.
    if (pass == 0) EXPECT_EQ(GameTime(), before);
  }
  EXPECT_EQ(GameRun::GetSession(), session);
  EXPECT_EQ(GameState::GetWorld(), "Missions/Sample/");
  EXPECT_FALSE(GameRun::IsMainMenu());
}

TEST_F(MainLoopRun, TheReloadCycleSavesThenLoadsOverFourPasses) {
  Start();
  GameRun::Requests& r = GetRequests();
  GameRun::RequestReloadCycle();
  ASSERT_TRUE(game->RunPass());
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.savePath, GameRun::kReloadPath);
  EXPECT_EQ(r.reloadCycle, 2);
  ASSERT_TRUE(game->RunPass());
  EXPECT_TRUE(Exists(GameRun::kReloadPath));
  const int saved = GameTime();
  ASSERT_TRUE(game->RunPass());
  EXPECT_TRUE(r.load);
  EXPECT_EQ(r.reloadCycle, 3);
  ASSERT_TRUE(game->RunPass());
  EXPECT_FALSE(r.load);
  EXPECT_EQ(r.reloadCycle, 0);
  // The two passes after the save are undone by the load.
  EXPECT_EQ(GameTime(), saved);
  ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(GameTime(), saved + kStep);
}

// Each failing request ends in the main-menu world: a failed load on its own session without a
// second change of world, the others on a new session.
TEST_F(MainLoopRun, FailedRequestsEndInTheMainMenuWorld) {
  Start();
  // "AppData" is the program folder here.
  std::ofstream(root / "broken.sav", std::ios::binary) << "not a save";
  const struct {
    const char* name;
    void (*raise)();
    bool sameSession;
  } cases[] = {
      {"change to a world that is not there", [] { GameRun::RequestChangeWorld("Missions/Nowhere"); }, false},
      {"switch to a realm the world lacks", [] { GameRun::RequestSwitchRealm(KOB::Atom("Nowhere")); }, false},
      {"load of a damaged save", [] { GameRun::RequestLoadGame("AppData/broken.sav"); }, true},
      {"start of a prepared challenge that is not there", [] { GameRun::RequestStartPrepared(nullptr); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Back on the sample world first.
    GameRun::RequestChangeWorld("Missions/Sample");
    ASSERT_TRUE(game->RunPass());
    ASSERT_EQ(GameState::GetWorld(), "Missions/Sample/");
    ASSERT_FALSE(GameRun::IsMainMenu());
    c.raise();
    ZUN::ZUNGameSession* session = GameRun::GetSession();
    ASSERT_TRUE(game->RunPass());
    if (c.sameSession) EXPECT_EQ(GameRun::GetSession(), session);
    ExpectMainMenu();
  }
}

TEST_F(MainLoopRun, WhenEvenTheMainMenuWorldFailsTheLoopEnds) {
  Start();
  fsys::remove(root / "Missions/MainMenu/realms.xml");
  GameRun::RequestChangeWorld("Missions/Nowhere");
  EXPECT_FALSE(game->RunPass());
  EXPECT_TRUE(GetRequests().quit);
}

// A render configuration marked as changed is read again from the settings at the end of the pass,
// and the next frames draw with it.
TEST_F(MainLoopRun, AChangedRenderConfigurationIsAppliedAtTheEndOfThePass) {
  Start();
  EXPECT_FALSE(XJ::RenderConfig::Get().RenderTerrainCursor);
  std::ofstream(root / "user.ini") << "[RenderConfig]\nRenderTerrainCursor=1\n";
  ASSERT_TRUE(game->RunPass());
  EXPECT_FALSE(XJ::RenderConfig::Get().RenderTerrainCursor);
  XJ::RenderConfig::Get().Changed = true;
  ASSERT_TRUE(game->RunPass());
  EXPECT_FALSE(XJ::RenderConfig::Get().Changed);
  EXPECT_TRUE(XJ::RenderConfig::Get().RenderTerrainCursor);
  ASSERT_TRUE(game->RunPass());
}

// Frames the run does not see (a movie's loop presents its own) keep their replayed input: it
// goes at the next pass, whatever the order of the entries.
TEST_F(MainLoopRun, ReplayedInputOfFramesPresentedOutsideTheLoopIsNotLost) {
  Start("6 blur;0 focus");
  ASSERT_TRUE(game->RunPass());
  const int before = GameTime();
  XJ::RenderDevice* device = game->GetEngine()->GetDevice();
  ASSERT_NE(device, nullptr);
  // The frame count jumps past the blur's frame between two passes.
  for (int i = 0; i < 10; ++i) device->Present();
  ASSERT_TRUE(game->RunPass());
  ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(GameTime(), before);
  EXPECT_EQ(game->GetActivePasses(), 1u);
}

// The fixed step of ZUN_TIME_STEP holds for a world started during the run as for the first.
TEST_F(MainLoopRun, TheFixedTimeStepOutlivesAWorldChange) {
  Start();
  GameRun::RequestChangeWorld("Missions/Sample");
  ASSERT_TRUE(game->RunPass());
  ASSERT_EQ(GameState::GetWorld(), "Missions/Sample/");
  ASSERT_TRUE(game->RunPass());
  const int before = GameTime();
  ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(GameTime(), before + kStep);
}

// A game loaded at the start (ZUN_LOAD) or in the running game shows the in-game interface, as
// a started one does.
TEST_F(MainLoopRun, ALoadedGameShowsTheInterface) {
  setenv("ZUN_SAVE", "shown-at-end.sav", 1);
  Start();
  ASSERT_TRUE(ZUN::InGameUI::IsVisible());
  GameRun::RequestSaveGame("AppData/CurrentUser/shown.sav", false);
  ASSERT_TRUE(game->RunPass());
  ASSERT_TRUE(Exists("AppData/CurrentUser/shown.sav"));
  GameRun::RequestLoadGame("AppData/CurrentUser/shown.sav");
  ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(GameState::GetState(), GameState::kGameRunning);
  EXPECT_TRUE(ZUN::InGameUI::IsVisible());
  game->EndRun();
  unsetenv("ZUN_SAVE");
  game->Done();
  ZUN::TheGame = nullptr;
  game.reset();
  GameState::Data() = GameState::Shared{};
  setenv("ZUN_LOAD", "shown-at-end.sav", 1);
  Start();
  unsetenv("ZUN_LOAD");
  EXPECT_EQ(GameState::GetState(), GameState::kGameRunning);
  EXPECT_TRUE(ZUN::InGameUI::IsVisible());
}

// After a load the approval script still writes the interface's parts: a load replaces the
// handle table, and the parts' script array is registered in the table of the running game.
TEST_F(MainLoopRun, TheApprovalScriptWritesThePartsAfterALoad) {
  static std::vector<std::string> errors;
  const auto expectPartsWritten = [](const char* when) {
    errors.clear();
    TAZSC::SetScriptErrorReporter([](const char* text) { errors.push_back(text); });
    DOKA::CInGameInterfaceDlg* ui = ZUN::InGameUI::GetInGameInterface();
    ASSERT_NE(ui, nullptr) << when;
    ASSERT_NE(ui->GetApprovalParts(), nullptr) << when;
    *ui->GetApprovalParts() = {0, 0, 0, 0};
    ui->UpdateApprovalMeter(true);
    EXPECT_EQ(*ui->GetApprovalParts(), (std::vector<int>{20, 15, 10, 5})) << when;
    EXPECT_EQ(errors, std::vector<std::string>{}) << when;
    // The window shows what the script wrote.
    ui->ShowRomeApproval(true);
    auto* window = dynamic_cast<DOKA::CRomeApprovalDlg*>(ui->GetPanel(DOKA::CInGameInterfaceDlg::kRomeApproval));
    ASSERT_NE(window, nullptr) << when;
    auto* total = window->GetControl<DOKA::CUITextW>(DOKA::CRomeApprovalDlg::kTotal);
    ASSERT_NE(total, nullptr) << when;
    char text[32] = {};
    total->GetText(text, sizeof text);
    EXPECT_STREQ(text, "50") << when;
    ui->ShowRomeApproval(false);
  };
  PutInterfaceFonts();
  setenv("ZUN_SAVE", "approval-at-end.sav", 1);
  Start();
  expectPartsWritten("started");
  GameRun::RequestSaveGame("AppData/CurrentUser/approval.sav", false);
  ASSERT_TRUE(game->RunPass());
  GameRun::RequestLoadGame("AppData/CurrentUser/approval.sav");
  ASSERT_TRUE(game->RunPass());
  ASSERT_EQ(GameState::GetState(), GameState::kGameRunning);
  expectPartsWritten("loaded in the running game");
  game->EndRun();
  unsetenv("ZUN_SAVE");
  game->Done();
  ZUN::TheGame = nullptr;
  game.reset();
  GameState::Data() = GameState::Shared{};
  setenv("ZUN_LOAD", "approval-at-end.sav", 1);
  Start();
  unsetenv("ZUN_LOAD");
  ASSERT_EQ(GameState::GetState(), GameState::kGameRunning);
  expectPartsWritten("loaded at the start");
}

// While the window is inactive a pass sleeps instead of running the game, unless the developer
// asked for runs without the focus; nothing is drawn without "RenderUnfocused" either way.
TEST_F(MainLoopRun, AnInactiveWindowHoldsTheGameUnlessRunUnfocusedInDeveloperMode) {
  const struct {
    bool developer, runUnfocused, advances;
  } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "developer " << c.developer << ", RunUnfocused " << c.runUnfocused);
    Start("0 blur", c.developer, c.runUnfocused);
    const int before = GameTime();
    const std::uint32_t frames = game->GetEngine()->GetFrameCount();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(game->RunPass());
    EXPECT_EQ(GameTime(), c.advances ? before + 3 * kStep : before);
    EXPECT_EQ(game->GetActivePasses(), c.advances ? 3u : 0u);
    EXPECT_EQ(game->GetEngine()->GetFrameCount(), frames);
    game->EndRun();
    game->Done();
    ZUN::TheGame = nullptr;
    game.reset();
    GameState::Data() = GameState::Shared{};
  }
}

}  // namespace
