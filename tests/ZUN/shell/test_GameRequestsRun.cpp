// The main loop in the test process on the sample world: its deferred requests, one a pass in their
// order, the developer reload cycle, the main-menu world after a failed request, loaded games
// (the interface and its approval script), saves that fail and damaged saves that are refused,
// and passes while the window is inactive.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/screens/RomeApprovalDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/shell/UserProfiles.h"
#include "XJ/xjCamera.h"
#include "KOB/fsUtil.h"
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
    UseNullDevice();
    setenv("ZUN_TIME_STEP", std::to_string(kStep).c_str(), 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
  }
  // developer and runUnfocused: the developer mode and [System] RunUnfocused; world: the world
  // started.
  void Start(const char* input = "", bool developer = false, bool runUnfocused = false,
             const char* world = "Sample") {
    setenv("ZUN_INPUT", input, 1);
    KOB::SetCommandLine((std::string("-world ") + world).c_str());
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
    if (game) EndGame(game);
    EXPECT_EQ(GameRun::GetSession(), nullptr);
    ZUN::SetDeveloperMode(false);
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS", "ZUN_INPUT"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  // Ends the run and takes the game down, for a test that starts it again.
  void Restart() {
    EndGame(game);
    GameState::Data() = GameState::Shared{};
  }
  int GameTime() const { return int(TAZ::GetCurrentSession()->GetGameTime()); }
  // Where the view's camera stands.
  static std::array<float, 3> ViewEye() {
    const XJ::Frame* frame = ZUN::GetGameView()->GetCameras().Current().GetFrame();
    return frame ? std::array<float, 3>{frame->position.x, frame->position.y, frame->position.z}
                 : std::array<float, 3>{};
  }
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
    if (pass == 0) {
      EXPECT_EQ(GameTime(), before);
    }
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

// Each failing request that replaces the running game ends in the main-menu world on a new
// session (a failed load keeps the running game: the damaged saves' tests).
TEST_F(MainLoopRun, FailedRequestsEndInTheMainMenuWorld) {
  Start();
  const struct {
    const char* name;
    void (*raise)();
    bool sameSession;
  } cases[] = {
      {"change to a world that is not there", [] { GameRun::RequestChangeWorld("Missions/Nowhere"); }, false},
      {"switch to a realm the world lacks", [] { GameRun::RequestSwitchRealm(KOB::Atom("Nowhere")); }, false},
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
    if (c.sameSession) {
      EXPECT_EQ(GameRun::GetSession(), session);
    }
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

// A world that the console names in any spelling the file system takes starts under its one
// folder name, so that its save loads; a name of no listed world changes nothing.
TEST_F(MainLoopRun, AWorldNamedAnyWayStartsAsItsSavesLoadIt) {
  Start();
  const struct {
    const char* name;   // as a script literal
    const char* world;  // the world started; null: none
  } cases[] = {
      {"./Missions/Sample", "Missions/Sample/"},
      {"missions/sample/", "missions/Sample/"},
      {"MISSIONS\\\\Sample\\\\", "MISSIONS/Sample/"},
      {"Missions//Sample", nullptr},
      {"Missions/Sample//", nullptr},
      {"../Missions/Sample", nullptr},
      {"Missions/../Missions/Sample", nullptr},
      {"Missions/Sample/Sample", nullptr},
  };
  const char* const slot = "AppData/CurrentUser/named.sav";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = GameState::GetWorld();
    const int time = GameTime();
    ASSERT_TRUE(
        game->ExecuteConsoleCommand((std::string("ChangeWorld(\"") + c.name + "\");").c_str()));
    ASSERT_TRUE(game->RunPass());
    ASSERT_TRUE(game->RunPass());
    EXPECT_EQ(GameState::GetWorld(), c.world ? c.world : before);
    if (!c.world) {
      // The game played on.
      EXPECT_EQ(GameTime(), time + 2 * kStep);
      continue;
    }
    GameRun::RequestSaveGame(slot, false);
    ASSERT_TRUE(game->RunPass());
    ASSERT_TRUE(Exists(slot));
    const int saved = GameTime();
    ASSERT_TRUE(game->RunPass());
    GameRun::RequestLoadGame(slot);
    ASSERT_TRUE(game->RunPass());
    // Loaded: back at the save's time, not refused with the game played on.
    EXPECT_EQ(GameTime(), saved);
    EXPECT_EQ(GameState::GetWorld(), c.world);
    EXPECT_FALSE(GameRun::IsMainMenu());
  }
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
// a started one does, a free-play game as a campaign mission: its menu button and its minimap;
// and its view is the same both ways.
TEST_F(MainLoopRun, ALoadedGameShowsTheInterface) {
  CopyTestPageFonts(root);
  const auto expectInterface = [](const char* when) {
    EXPECT_EQ(GameState::GetState(), GameState::kGameRunning) << when;
    EXPECT_TRUE(ZUN::InGameUI::IsVisible()) << when;
    DOKA::CInGameInterfaceDlg* ui = ZUN::InGameUI::GetInGameInterface();
    ASSERT_NE(ui, nullptr) << when;
    DOKA::CWindow* menu = ui->FindChild(DOKA::CInGameInterfaceDlg::kIdMainMenu);
    ASSERT_NE(menu, nullptr) << when;
    EXPECT_TRUE(menu->HasStyle(DOKA::kStyleVisible)) << when;
    EXPECT_NE(ui->GetPanel(DOKA::CInGameInterfaceDlg::kMinimap), nullptr) << when;
    EXPECT_TRUE(ui->IsMinimapShown()) << when;
  };
  for (const char* world : {"Sample", "Campaign"}) {
    SCOPED_TRACE(world);
    setenv("ZUN_SAVE", "shown-at-end.sav", 1);
    Start("", false, false, world);
    // A campaign mission starts with its intro, over which the interface shows once it ends.
    if (ZUN::MissionIntro::IsIntroPaused()) ZUN::MissionIntro::EndIntro();
    ASSERT_TRUE(game->RunPass());
    expectInterface("started");
    GameRun::RequestSaveGame("AppData/CurrentUser/shown.sav", false);
    ASSERT_TRUE(game->RunPass());
    ASSERT_TRUE(Exists("AppData/CurrentUser/shown.sav"));
    GameRun::RequestLoadGame("AppData/CurrentUser/shown.sav");
    ASSERT_TRUE(game->RunPass());
    expectInterface("loaded in the running game");
    const std::array<float, 3> eye = ViewEye();
    Restart();
    unsetenv("ZUN_SAVE");
    setenv("ZUN_LOAD", "shown-at-end.sav", 1);
    Start();
    unsetenv("ZUN_LOAD");
    EXPECT_EQ(GameState::GetWorld(), std::string("missions/") + world + "/");
    expectInterface("loaded at the start");
    EXPECT_EQ(ViewEye(), eye);
    Restart();
  }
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
  CopyTestPageFonts(root);
  setenv("ZUN_SAVE", "approval-at-end.sav", 1);
  Start();
  expectPartsWritten("started");
  GameRun::RequestSaveGame("AppData/CurrentUser/approval.sav", false);
  ASSERT_TRUE(game->RunPass());
  GameRun::RequestLoadGame("AppData/CurrentUser/approval.sav");
  ASSERT_TRUE(game->RunPass());
  ASSERT_EQ(GameState::GetState(), GameState::kGameRunning);
  expectPartsWritten("loaded in the running game");
  Restart();
  unsetenv("ZUN_SAVE");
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
    EndGame(game);
    GameState::Data() = GameState::Shared{};
  }
}

// Saves made and loaded by the main loop on the sample world.
struct SaveLoadRun : MainLoopRun {
  // The strategy camera's eye and look-at in integer world units.
  static std::pair<KOB::Point, KOB::Point> Camera() {
    KOB::Point eye, lookat;
    ZUN::GetGameView()->GetCameras().rts.GetPosLookat(eye, lookat);
    return {eye, lookat};
  }
  // Moves the camera away from where the realm starts it; returns where it went.
  static std::pair<KOB::Point, KOB::Point> MoveCamera() {
    auto [eye, lookat] = Camera();
    const KOB::Point shift(-3000, 2500, 0);
    ZUN::GetGameView()->GetCameras().rts.SetCamera(eye + shift, lookat + shift, 0);
    return Camera();
  }
  // The slot's bytes; "<no file>" when there is no file of that name.
  std::string SlotBytes(const char* path) {
    return fsys::is_regular_file(root / path) ? ZUNTest::ReadAll(root / path) : "<no file>";
  }
};

// The camera a save holds comes back when it loads, in the running game and at the start.
TEST_F(SaveLoadRun, TheCameraOfASaveComesBackWhenItLoads) {
  Start();
  ASSERT_NE(ZUN::GetGameView(), nullptr);
  const auto initial = Camera();
  const auto moved = MoveCamera();
  ASSERT_NE(moved.first, initial.first);
  GameRun::RequestSaveGame("AppData/CurrentUser/save0000.sav", true);
  ASSERT_TRUE(game->RunPass());
  ASSERT_TRUE(Exists("AppData/CurrentUser/save0000.sav"));
  // Somewhere else again, then the save loads in the running game.
  ZUN::GetGameView()->GetCameras().rts.SetCamera(initial.first, initial.second, 0);
  GameRun::RequestLoadGame("AppData/CurrentUser/save0000.sav");
  ASSERT_TRUE(game->RunPass());
  ASSERT_EQ(GameState::GetState(), GameState::kGameRunning);
  EXPECT_EQ(Camera(), moved);
  // A save loaded at the start (by the path the game logs for it) puts the camera there too,
  // and saving again keeps it.
  setenv("ZUN_SAVE", "again.sav", 1);
  Restart();
  unsetenv("ZUN_SAVE");
  setenv("ZUN_LOAD", "again.sav", 1);
  Start();
  unsetenv("ZUN_LOAD");
  ASSERT_EQ(GameState::GetState(), GameState::kGameRunning);
  EXPECT_EQ(Camera(), moved);
  Restart();
  setenv("ZUN_LOAD", "AppData/CurrentUser/save0000.sav", 1);
  Start();
  unsetenv("ZUN_LOAD");
  ASSERT_EQ(GameState::GetState(), GameState::kGameRunning);
  EXPECT_EQ(Camera(), moved);
  // A new game of the world starts where the realm says.
  GameRun::RequestChangeWorld("missions/Sample");
  ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(Camera(), initial);
}

// A save of ZUN_SAVE that cannot be written fails the run, says why, and leaves the old slot as
// it was.
TEST_F(SaveLoadRun, AFailedSaveAtTheRunEndFailsTheRunAndKeepsTheOldSlot) {
  fsys::create_directories(root / "taken.sav");
  struct Case {
    const char* what;
    const char* slot;
    rlim_t sizeLimit;  // 0: none
    const char* cause;  // what the line on stderr says after the slot's name
  } cases[] = {
      {"a missing folder", "missing/x.sav", 0,
       " (ZUN_SAVE): the save file cannot be made: No such file or directory\n"},
      {"a folder in the way", "taken.sav", 0,
       " (ZUN_SAVE): the save file cannot replace the old one: Is a directory\n"},
      {"the file-size limit", "limited.sav", 4096,
       " (ZUN_SAVE): bonuses.state cannot be written: File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An older slot made first where there is room for one.
    if (c.sizeLimit) {
      setenv("ZUN_SAVE", c.slot, 1);
      Start();
      ASSERT_TRUE(game->EndRun());
      Restart();
    }
    const std::string before = SlotBytes(c.slot);
    setenv("ZUN_SAVE", c.slot, 1);
    Start();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    if (c.sizeLimit) {
      rlimit limited = old;
      limited.rlim_cur = c.sizeLimit;
      setrlimit(RLIMIT_FSIZE, &limited);
    }
    testing::internal::CaptureStderr();
    const bool saved = game->EndRun();
    const std::string said = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    unsetenv("ZUN_SAVE");
    EXPECT_FALSE(saved);
    const std::string line = std::string("zun: the game cannot be saved to ") + c.slot + c.cause;
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(SlotBytes(c.slot), before);
    EXPECT_FALSE(fsys::exists(root / (std::string(c.slot) + ".new")));
    Restart();
  }
}

// A save asked for (the menu's, a script's) that cannot be made says so in a box, with the file and
// the reason, and says that a saved game there is kept only when there was one; the game goes on.
TEST_F(SaveLoadRun, AFailedSaveFromTheMenuSaysSoInABox) {
  CopyTestPageFonts(root);
  Start();
  ASSERT_FALSE(ZUN::InGameUI::IsMessageBoxOpen());
  KOB::FS::CreateFolder("AppData/CurrentUser/taken.sav");
  const std::string older = "AppData/CurrentUser/save0006.sav";
  GameRun::RequestSaveGame(older, false);
  ASSERT_TRUE(game->RunPass());
  ASSERT_TRUE(Exists(older.c_str()));
  const std::string over = "the save file is not made: the game is over";
  // The bytes of a saved game through the game's file system; "<no file>" when none lies there.
  const auto bytes = [](const std::string& path) {
    std::string out = "<no file>";
    if (!KOB::FS::ExistsQuietly(path.c_str()) ||
        (KOB::FS::GetAttributes(path.c_str()) & KOB::FS::ATTR_FOLDER))
      return out;
    KOB::RCPtr<KOB::IBlock> b;
    KOB::FS::OpenFile(b, path.c_str(), KOB::FS::OPEN_READ);
    out.assign(b->GetSize(), '\0');
    if (!out.empty()) b->Read(0, out.data(), KOB::u32(out.size()));
    return out;
  };
  const struct {
    const char* what;
    bool ended;
    std::string path;  // empty: the game menu's save, into the next free slot
    std::string reason;
    bool kept;
  } cases[] = {
      {"a missing folder", false, "AppData/CurrentUser/no/such/folder.sav",
       "the save file cannot be made: No such file or directory", false},
      {"a folder in the slot's place", false, "AppData/CurrentUser/taken.sav",
       "the save file cannot replace the old one: Is a directory", false},
      {"the game is over, no save there", true, "AppData/CurrentUser/save0005.sav", over, false},
      {"the game is over, a save there", true, older, over, true},
      {"the game is over, the menu's save", true, "", over, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZUN::InGameUI::CloseMessageBox();
    GameState::SetGameEnded(c.ended);
    std::string path = c.path;
    if (path.empty()) {
      path = GameState::NewSaveSlotName("AppData/CurrentUser/");
      GameState::QuickSave();
    } else {
      GameRun::RequestSaveGame(path, true);
    }
    const std::string before = bytes(path);
    ASSERT_TRUE(game->RunPass());
    GameState::SetGameEnded(false);
    EXPECT_EQ(GameState::GetState(), GameState::kGameRunning);
    const ZUN::MessageBoxRequest* box = ZUN::InGameUI::GetMessageBoxResult();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, GameRun::kSaveFailedTitle);
    EXPECT_EQ(box->text, GameRun::SaveFailedText(path, c.reason, c.kept));
    EXPECT_EQ(bytes(path), before);
    EXPECT_EQ(before != "<no file>", c.kept);
  }
  ZUN::InGameUI::CloseMessageBox();
}

// A save that can be told damaged (or of another version) before the running game ends says so
// in a box, and that game goes on as it was.
TEST_F(SaveLoadRun, ADamagedSaveChosenForLoadingKeepsTheRunningGame) {
  CopyTestPageFonts(root);
  Start();
  const struct {
    const char* fixture;
    std::string text;
  } cases[] = {
      {"truncated-pool.sav", GameRun::kLoadDamagedText},
      {"not-a-pool.sav", GameRun::kLoadDamagedText},
      {"no-description.sav", GameRun::LoadDamagedText("savegame.ini")},
      {"missing-session.sav", GameRun::LoadDamagedText("savegame.rlm")},
      {"sg-version-9.sav", GameRun::kLoadUnsupportedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string bytes = ZUNTest::ReadAll(fsys::path(ZUN_TEST_DATA) / "saves" / c.fixture);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(KOB::FS::WriteFileAtomically(
        (std::string("AppData/CurrentUser/") + c.fixture).c_str(), [&](KOB::RCPtr<KOB::IBlock> b) {
          b->SetSize(KOB::u32(bytes.size()));
          b->Write(0, bytes.data(), KOB::u32(bytes.size()));
        }));
    ZUN::InGameUI::CloseMessageBox();
    TAZ::Realm* realm = TAZ::GetCurrentSession()->GetRealm();
    GameRun::RequestLoadGame(std::string("AppData/CurrentUser/") + c.fixture);
    ASSERT_TRUE(game->RunPass());
    EXPECT_EQ(GameState::GetState(), GameState::kGameRunning);
    EXPECT_EQ(TAZ::GetCurrentSession()->GetRealm(), realm);
    EXPECT_FALSE(GameRun::IsMainMenu());
    const ZUN::MessageBoxRequest* box = ZUN::InGameUI::GetMessageBoxResult();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, c.text);
  }
}

std::vector<std::string> g_LoggedLines;
void KeepLoggedLine(const char* line) { g_LoggedLines.emplace_back(line); }

// What a crash left of replacing writes in the player's folders is tidied when the game starts:
// unfinished temporary files go, a slot moved aside comes back, and a running game kept while a
// save loaded goes; each is logged.
TEST_F(SaveLoadRun, LeftoversOfInterruptedWritesAreTidiedAtStart) {
  const auto put = [&](const fsys::path& path, const std::string& text) {
    fsys::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  };
  put(root / "options.ini.new", "[Video]\nhalf");
  put(root / "Users" / "highscore3.dat.new", "half");
  put(root / "Users" / "Somebody" / "keep.sav.old", "the old slot");
  put(root / "Users" / "Somebody" / "keep.sav.new", "the new slot, maybe whole");
  put(root / "Users" / "Somebody" / GameRun::kKeptGameName, "the game that ran when it was killed");
  put(root / "Users" / "kept.sgf", "not in a player's folder");
  g_LoggedLines.clear();
  const KOB::s32 flags = KOB::Debug::g_CatDebug.flags;
  KOB::Debug::g_CatDebug.flags |= 1;
  KOB::Debug::SetEchoFunctions(KeepLoggedLine, KeepLoggedLine);
  Start();
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  KOB::Debug::g_CatDebug.flags = flags;
  EXPECT_FALSE(fsys::exists(root / "options.ini.new"));
  EXPECT_FALSE(fsys::exists(root / "Users" / "highscore3.dat.new"));
  EXPECT_FALSE(fsys::exists(root / "Users" / "Somebody" / "keep.sav.new"));
  EXPECT_FALSE(fsys::exists(root / "Users" / "Somebody" / "keep.sav.old"));
  EXPECT_EQ(SlotBytes("Users/Somebody/keep.sav"), "the old slot");
  EXPECT_FALSE(fsys::exists(root / "Users" / "Somebody" / GameRun::kKeptGameName));
  EXPECT_TRUE(fsys::exists(root / "Users" / "kept.sgf"));
  std::string logged;
  for (const std::string& line : g_LoggedLines) logged += line;
  EXPECT_NE(logged.find("Interrupted write: removed the unfinished AppData/Users/Somebody/keep.sav.new\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("Interrupted load: removed the kept game AppData/Users/Somebody/kept.sgf\n"),
            std::string::npos)
      << logged;
}

// Saves damaged inside a member, made from the running game and changed member by member.
struct DamagedSaveRun : SaveLoadRun {
  static std::string MemberPath(const char* member) {
    return std::string(GameState::SaveSet::kMount) + "/" + member;
  }
  // A file's bytes; none when it is missing.
  static std::string Bytes(const std::string& path) {
    std::string bytes;
    if (KOB::FS::Exists(path.c_str())) {
      KOB::RCPtr<KOB::IBlock> block;
      KOB::FS::OpenFile(block, path.c_str(), KOB::FS::OPEN_READ);
      bytes.assign(block->GetSize(), '\0');
      if (!bytes.empty()) block->Read(0, bytes.data(), KOB::u32(bytes.size()));
    }
    return bytes;
  }
  // The member of the slot changed by damage; a missing member reads as no bytes.
  static void Damage(const std::string& slot, const char* member, void (*damage)(std::string&)) {
    ASSERT_TRUE(ZUN::SaveGame::OpenSlot(slot.c_str(), false, true));
    std::string bytes = Bytes(MemberPath(member));
    damage(bytes);
    EXPECT_TRUE(KOB::FS::WriteTextFile(MemberPath(member).c_str(), bytes));
    ASSERT_TRUE(ZUN::SaveGame::CloseSlot());
  }
  static std::string ReadMember(const std::string& slot, const char* member) {
    std::string bytes = "<no slot>";
    if (ZUN::SaveGame::OpenSlot(slot.c_str(), false)) {
      if (!KOB::FS::ReadTextFile(MemberPath(member).c_str(), bytes)) bytes = "<no member>";
      ZUN::SaveGame::CloseSlot();
    }
    return bytes;
  }
  void SaveTo(const std::string& slot) {
    GameRun::RequestSaveGame(slot, false);
    ASSERT_TRUE(game->RunPass());
    ASSERT_TRUE(Exists(slot.c_str()));
  }
  // A challenge on the sample world's realm, started by the main loop.
  void StartChallenge() {
    KOB::RCPtr<ZUN::ChallengeMode::ChallengeZV> challenge = new ZUN::ChallengeMode::ChallengeZV;
    challenge->world = KOB::Atom("Sample");
    challenge->realm = KOB::Atom("Sample");
    challenge->goal = KOB::Atom("goal1");
    GameRun::RequestStartPrepared(challenge);
    ASSERT_TRUE(game->RunPass());
    ASSERT_NE(GameState::GetCurrentChallenge().Get(), nullptr);
  }
  static std::string RealmName() { return TAZ::GetCurrentSession()->GetName(); }
  // The player's folder on disk that holds the slot.
  fsys::path PlayerFolder(const std::string& slot) const {
    const std::string name = slot.substr(slot.rfind('/') + 1);
    for (const auto& entry : fsys::recursive_directory_iterator(root / "Users"))
      if (entry.path().filename() == name) return entry.path().parent_path();
    ADD_FAILURE() << "no " << name << " under " << (root / "Users");
    return root / "Users";
  }
};

// What keeps the running game from being kept (GameRun::kKeptGamePath) while a save loads.
enum class KeepBlock {
  kNone,
  kFolderInTheWay,
  kFolderInTheTemporaryFilesWay,
  kReadOnlyPlayerFolder,
  kFileSizeLimit,  // as a full disk: the files grow no more
};
// The file-size limit before the block.
rlimit g_KeptSizeLimit{};

// Puts the block in the player's folder; false when it cannot hold (a read-only folder is
// writable for root).
bool BlockKeeping(KeepBlock block, const fsys::path& player) {
  switch (block) {
    case KeepBlock::kNone:
      return true;
    case KeepBlock::kFolderInTheWay:
      fsys::create_directories(player / "kept.sgf" / "x");
      return true;
    case KeepBlock::kFolderInTheTemporaryFilesWay:
      fsys::create_directories(player / "kept.sgf.new" / "x");
      return true;
    case KeepBlock::kReadOnlyPlayerFolder:
      if (::geteuid() == 0) return false;
      fsys::permissions(player, fsys::perms::owner_write | fsys::perms::group_write | fsys::perms::others_write,
                        fsys::perm_options::remove);
      return true;
    case KeepBlock::kFileSizeLimit: {
      getrlimit(RLIMIT_FSIZE, &g_KeptSizeLimit);
      rlimit limited = g_KeptSizeLimit;
      limited.rlim_cur = 4096;
      setrlimit(RLIMIT_FSIZE, &limited);
      return true;
    }
  }
  return false;
}
void UnblockKeeping(KeepBlock block, const fsys::path& player) {
  if (block == KeepBlock::kFileSizeLimit) setrlimit(RLIMIT_FSIZE, &g_KeptSizeLimit);
  fsys::permissions(player, fsys::perms::owner_write, fsys::perm_options::add);
  fsys::remove_all(player / "kept.sgf");
  fsys::remove_all(player / "kept.sgf.new");
}

void CutMemberInHalf(std::string& bytes) { bytes.resize(bytes.size() / 2); }
void EmptyMember(std::string& bytes) { bytes.clear(); }
void FlipMemberStart(std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) bytes[i] = char(~bytes[i]);
}

// A save whose damage lies inside a member, loaded from the in-game list while a game runs, is
// refused with a box that says it is damaged and names the member; the running game goes on as
// it was. When the running game cannot be kept first, the load is not begun: the box gives the
// system's reason and the running game is never taken down. A damaged description also shows in
// the load list as a damaged save.
TEST_F(DamagedSaveRun, AMemberThatDoesNotDecodeKeepsTheRunningGameAndIsNamed) {
  CopyTestPageFonts(root);
  Start();
  const struct {
    const char* member;
    const char* damage;
    void (*change)(std::string&);
    bool challenge;  // a challenge save
    KeepBlock block = KeepBlock::kNone;
    const char* reason = "";  // why the running game cannot be kept
  } cases[] = {
      {"savegame.rlm", "truncated", CutMemberInHalf, false},
      {"savegame.rlm", "emptied", EmptyMember, false},
      // At its start, where the world name's length lies: the middle of a session is raw grid
      // layers, which decode whatever their bytes.
      {"savegame.rlm", "with flipped bytes", FlipMemberStart, false},
      {"missions.state", "cut", CutMemberInHalf, false},
      {"challenge.state", "cut", CutMemberInHalf, true},
      {"challenge.state", "with flipped bytes", FlipMemberStart, true},
      {"savegame.rlm", "truncated, kept.sgf a folder", CutMemberInHalf, false, KeepBlock::kFolderInTheWay,
       "the running game's copy kept.sgf cannot replace the old one: Is a directory"},
      {"savegame.rlm", "truncated, kept.sgf.new a folder", CutMemberInHalf, false,
       KeepBlock::kFolderInTheTemporaryFilesWay, "the running game's copy kept.sgf cannot be made: Is a directory"},
      {"missions.state", "cut, the player's folder read-only", CutMemberInHalf, false,
       KeepBlock::kReadOnlyPlayerFolder, "the running game's copy kept.sgf cannot be made: Permission denied"},
      {"savegame.rlm", "cut, the file-size limit reached", CutMemberInHalf, false, KeepBlock::kFileSizeLimit,
       "the running game's copy kept.sgf: bonuses.state cannot be written: File too large"},
      {"savegame.ini", "with flipped bytes", FlipMemberStart, false},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.damage);
    const std::string slot = "AppData/CurrentUser/damaged" + std::to_string(number++) + ".sav";
    if (c.challenge) StartChallenge();
    SaveTo(slot);
    Damage(slot, c.member, c.change);
    // The game that runs when the load is asked for: the sample world in free play.
    GameRun::RequestChangeWorld("Missions/Sample");
    ASSERT_TRUE(game->RunPass());
    ASSERT_EQ(GameState::GetCurrentChallenge().Get(), nullptr);
    ASSERT_TRUE(game->RunPass());
    ZUN::InGameUI::CloseMessageBox();
    const std::string world = GameState::GetWorld();
    const std::string realm = RealmName();
    const TAZ::Realm* running = TAZ::GetCurrentSession()->GetRealm();
    const int before = GameTime();
    const fsys::path player = PlayerFolder(slot);
    if (!BlockKeeping(c.block, player)) {
      std::cout << "skipped " << c.damage << ": a read-only folder is writable for root\n";
      continue;
    }
    GameRun::RequestLoadGame(slot);
    ASSERT_TRUE(game->RunPass());
    const bool blocked = c.block != KeepBlock::kNone;
    if (blocked) {
      // The load was not begun: the very realm that ran goes on.
      EXPECT_EQ(TAZ::GetCurrentSession()->GetRealm(), running);
      EXPECT_FALSE(fsys::is_regular_file(player / "kept.sgf"));
      UnblockKeeping(c.block, player);
    }
    EXPECT_EQ(GameState::GetState(), GameState::kGameRunning);
    EXPECT_EQ(GameState::GetWorld(), world);
    EXPECT_EQ(RealmName(), realm);
    EXPECT_EQ(GameTime(), before + kStep);
    EXPECT_EQ(GameState::GetCurrentChallenge().Get(), nullptr);
    EXPECT_FALSE(GameRun::IsMainMenu());
    EXPECT_FALSE(Exists(GameRun::kKeptGamePath));
    const ZUN::MessageBoxRequest* box = ZUN::InGameUI::GetMessageBoxResult();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, GameRun::kLoadFailedTitle);
    EXPECT_EQ(box->text, blocked ? GameRun::LoadNotBegunText(c.reason) : GameRun::LoadDamagedText(c.member));
    if (!blocked) {
      EXPECT_NE(box->text.find("This saved game is damaged."), std::string::npos);
    }
    EXPECT_EQ(box->text.find("version"), std::string::npos);
    // The game goes on running.
    ASSERT_TRUE(game->RunPass());
    EXPECT_EQ(GameTime(), before + 2 * kStep);
  }
  // The load list keeps the save with the damaged description, marked damaged, so that it can
  // be deleted.
  std::vector<ZUN::SaveEntry> entries;
  DOKA::BuildSaveList(entries, ZUN::kSaveFolder, KOB::Atom(GameState::kTypeNormal), false, true);
  const std::string damagedIni = "AppData/CurrentUser/damaged" + std::to_string(number - 1) + ".sav";
  int listed = 0;
  for (const ZUN::SaveEntry& e : entries)
    if (e.path == damagedIni) {
      ++listed;
      EXPECT_TRUE(e.damaged);
    }
  EXPECT_EQ(listed, 1);
}

// A console line, and a key's command, which runs the same way, reach the render configuration
// through xj after every kind of load: each load refills the handle table under the object xj
// stood for before it, in a loaded game as in one taken back after a refused load.
TEST_F(DamagedSaveRun, ConsoleLinesReachTheRenderConfigurationAfterEachLoad) {
  Start();
  const auto line = [&](bool on) {
    ASSERT_TRUE(game->ExecuteConsoleCommand(on ? "xj.ShowDebugInfo = 1;" : "xj.ShowDebugInfo = 0;"));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(game->RunPass());
    EXPECT_EQ(XJ::RenderConfig::Get().ShowDebugInfo, on);
  };
  ASSERT_NO_FATAL_FAILURE(line(true));
  SaveTo("AppData/CurrentUser/whole.sav");
  SaveTo("AppData/CurrentUser/cut.sav");
  Damage("AppData/CurrentUser/cut.sav", "savegame.rlm", CutMemberInHalf);
  const struct {
    const char* slot;
    bool refused;
  } loads[] = {
      {"AppData/CurrentUser/whole.sav", false},
      {"AppData/CurrentUser/cut.sav", true},
      {"AppData/CurrentUser/whole.sav", false},
  };
  bool on = true;
  for (const auto& l : loads) {
    SCOPED_TRACE(l.slot);
    const int before = GameTime();
    GameRun::RequestLoadGame(l.slot);
    ASSERT_TRUE(game->RunPass());
    ASSERT_EQ(GameState::GetState(), GameState::kGameRunning);
    // A refused load goes on from the running game's time; a load from the save's.
    EXPECT_EQ(GameTime() == before + kStep, l.refused);
    ZUN::InGameUI::CloseMessageBox();
    on = !on;
    ASSERT_NO_FATAL_FAILURE(line(on));
    on = !on;
    ASSERT_NO_FATAL_FAILURE(line(on));
  }
}

// A damaged save chosen in the main menu's load list (which closes the menu) leaves the
// main-menu world running with the menu back and the box over it.
TEST_F(DamagedSaveRun, ADamagedSaveChosenInTheMainMenuBringsTheMenuBackWithTheBox) {
  CopyTestPageFonts(root);
  Start();
  SaveTo("AppData/CurrentUser/whole.sav");
  const std::string whole = Bytes("AppData/CurrentUser/whole.sav");
  ASSERT_GT(whole.size(), 8u);
  ASSERT_TRUE(KOB::FS::WriteTextFile("AppData/CurrentUser/cut.sav", whole.substr(0, whole.size() / 2)));
  SaveTo("AppData/CurrentUser/session.sav");
  Damage("AppData/CurrentUser/session.sav", "savegame.rlm", CutMemberInHalf);
  const struct {
    const char* slot;
    const char* named;  // the member the box names
  } cases[] = {
      {"AppData/CurrentUser/cut.sav", ""},
      {"AppData/CurrentUser/session.sav", "savegame.rlm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    // The main-menu world as the game starts in it: the menu open, the world unmarked.
    GameRun::RequestChangeWorld(GameRun::kMainMenuWorld);
    ASSERT_TRUE(game->RunPass());
    ASSERT_FALSE(GameRun::IsMainMenu());
    DOKA::CMainMenuDlg::Open();
    ASSERT_TRUE(DOKA::CMainMenuDlg::IsOpen());
    // As the load list does it.
    GameRun::RequestLoadGame(c.slot);
    DOKA::CMainMenuDlg::CloseMenu();
    ZUN::InGameUI::ShowInGameMainMenu(false);
    ASSERT_TRUE(game->RunPass());
    ExpectMainMenu();
    ASSERT_TRUE(DOKA::CMainMenuDlg::IsOpen());
    DOKA::COKMsgBoxDlg* shown = nullptr;
    for (DOKA::CWindow* w = DOKA::CMainMenuDlg::Get()->GetFirstChild(); w; w = w->GetNextSibling())
      if (auto* box = DOKA::QueryClass<DOKA::COKMsgBoxDlg>(w)) shown = box;
    ASSERT_NE(shown, nullptr);
    DOKA::CUITextW* text = shown->GetControl<DOKA::CUITextW>(DOKA::COKMsgBoxDlg::kIdText);
    ASSERT_NE(text, nullptr);
    char buffer[512];
    text->GetText(buffer, sizeof buffer);
    EXPECT_NE(std::string(buffer).find("This saved game is damaged."), std::string::npos) << buffer;
    EXPECT_NE(std::string(buffer).find(c.named), std::string::npos) << buffer;
    delete shown;
  }
}

// A save whose description is damaged, continued with ZUN_LOAD, is refused with the damage named.
TEST_F(DamagedSaveRun, ZunLoadNamesTheDamageOfADescription) {
  const std::string slot = "AppData/CurrentUser/flipped.sav";
  Start();
  SaveTo(slot);
  Damage(slot, "savegame.ini", FlipMemberStart);
  Restart();
  setenv("ZUN_LOAD", slot.c_str(), 1);
  KOB::SetCommandLine("-world Sample");
  game = std::make_unique<ZUN::Game>();
  ZUN::TheGame = game.get();
  ASSERT_TRUE(game->Init());
  testing::internal::CaptureStderr();
  const bool started = game->StartRun();
  const std::string said = testing::internal::GetCapturedStderr();
  unsetenv("ZUN_LOAD");
  EXPECT_FALSE(started);
  EXPECT_NE(said.find("zun: the save " + slot +
                      " (ZUN_LOAD) cannot be loaded: savegame.ini is damaged ([Control] game is missing)\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("version"), std::string::npos) << said;
}

// The description of a save holds the game time, the player's name and a running challenge's
// score as they are when it is made.
TEST_F(DamagedSaveRun, TheDescriptionHoldsTheGameTimeThePlayerAndTheScore) {
  Start();
  ASSERT_TRUE(game->RunPass());
  StartChallenge();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(game->RunPass());
  const ZUN::UserProfile* player = ZUN::UserProfiles::Instance().GetCurrent();
  ASSERT_NE(player, nullptr);
  ASSERT_FALSE(player->GetName().empty());
  GameRun::RequestSaveGame("AppData/CurrentUser/described.sav", false);
  ASSERT_TRUE(game->RunPass());
  // The pass steps the game before it carries out the save.
  const int time = GameTime();
  ASSERT_GT(time, 0);
  const int score = GameState::CurrentChallengeScore(*GameState::GetCurrentChallenge()).total;
  ASSERT_GT(score, 0);
  const std::string ini = ReadMember("AppData/CurrentUser/described.sav", "savegame.ini");
  EXPECT_NE(ini.find("gtime=" + std::to_string(time) + "\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("user=" + player->GetName() + "\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("challenge_score=" + std::to_string(score) + "\r\n"), std::string::npos) << ini;
}

}  // namespace
