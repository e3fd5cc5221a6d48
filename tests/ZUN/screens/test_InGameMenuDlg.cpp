// The in-game menu, the quit confirmation and the game-over window on the interface host over
// the null graphics device, with the sample layouts: pausing and resuming by the game's state
// before the menu, the key bindings off while it is open, the buttons of missing screens
// disabled, the confirmation's keys and the requests that leave the game.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "DOKA/uiButton.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "TAZSC/scCache.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace {

namespace UI = ZUN::InGameUI;
using DOKA::CInGameMainMenuDlg;
using DOKA::CQuitConfirmDlg;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The overlays' and the menus' layouts of the sample data with the tests' page font.
struct Layouts {
  Layouts() {
    mem = new KOBTest::MemFS;
    const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
    for (const char* name : {"InGameInterface", "EditorInterface", "ScreenInterface", "RollOverTextDlg",
                             "GalleryStyles", "ingamemainmenu", "ingamemainmenu_freebuild",
                             "QuitConfirm", "GameOver", "Console", "ConsoleLog"})
      mem->Put(std::string("data/doka/") + name + ".ini", ReadFile(doka + name + ".ini"));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  ~Layouts() {
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

struct InGameMenuTest : ::testing::Test {
  Layouts layouts;
  ZUNTest::NullInterface ui{1024, 768};
  ZUN::ZUNGameSession session;

  void SetUp() override {
    TAZ::SetCurrentSession(&session);
    ZUN::CKeybindings::Create();
    ZUN::CKeybindings::Enable(true);
    ZUN::GameRun::ResetRequests();
    UI::Show(true);
  }
  void TearDown() override {
    UI::ShowInGameMainMenu(false);
    UI::ShowGameOver(false);
    ZUN::CKeybindings::Destroy();
    TAZ::SetCurrentSession(nullptr);
    ZUN::GameRun::ResetRequests();
  }
  DOKA::CInGameInterfaceDlg* Interface() { return UI::GetInGameInterface(); }
  CInGameMainMenuDlg* Menu() {
    return DOKA::QueryClass<CInGameMainMenuDlg>(Interface()->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu));
  }
  CQuitConfirmDlg* Confirm() {
    for (DOKA::CWindow* c = Interface()->GetFirstChild(); c; c = c->GetNextSibling())
      if (CQuitConfirmDlg* d = DOKA::QueryClass<CQuitConfirmDlg>(c)) return d;
    return nullptr;
  }
  static void Command(DOKA::CWindow* window, KOB::s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(id);
    window->HandleMessage(&m);
  }
  static KOB::s32 Key(DOKA::CUIKOBDialog* dialog, KOB::s32 vk) {
    return dialog->OnTerminalKey(KOB::Terminal::KeyEvent{KOB::Terminal::KEY_DOWN, vk, 0});
  }
};

// The menu pauses a running game and resumes it when closed; a game paused before stays paused
// and gets its paused label back. The key bindings are off while it is open, on afterwards.
TEST_F(InGameMenuTest, PauseTable) {
  const struct {
    const char* name;
    bool pausedBefore;
    bool closeByResume;  // else through the interface
  } cases[] = {
      {"running, resumed", false, true},
      {"running, closed", false, false},
      {"paused, resumed", true, true},
      {"paused, closed", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.SetPaused(c.pausedBefore);
    UI::ShowPaused(c.pausedBefore);
    UI::ShowInGameMainMenu(true);
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->GetLoadResult(), nullptr);
    EXPECT_EQ(Menu()->IsPausedByMenu(), !c.pausedBefore);
    EXPECT_TRUE(session.IsPaused());
    EXPECT_FALSE(UI::IsPausedShown());
    EXPECT_FALSE(ZUN::CKeybindings::IsEnabled());
    if (c.closeByResume)
      Command(Menu(), CInGameMainMenuDlg::kIdResume);
    else
      UI::ShowInGameMainMenu(false);
    EXPECT_EQ(Menu(), nullptr);
    EXPECT_EQ(session.IsPaused(), c.pausedBefore);
    EXPECT_EQ(UI::IsPausedShown(), c.pausedBefore);
    EXPECT_TRUE(ZUN::CKeybindings::IsEnabled());
  }
}

// Free play takes its own layout; loading needs a save (there is none), the gallery an album
// (there is none); Escape presses Resume.
TEST_F(InGameMenuTest, ButtonsOfMissingScreensAreDisabledAndEscapeResumes) {
  UI::ShowInGameMainMenu(true);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(Menu()->GetLoadResult(), nullptr);
  const struct {
    KOB::s32 id;
    bool enabled;
  } buttons[] = {{CInGameMainMenuDlg::kIdSave, true},    {CInGameMainMenuDlg::kIdLoad, false},
                 {CInGameMainMenuDlg::kIdOptions, true},  {CInGameMainMenuDlg::kIdGallery, false},
                 {CInGameMainMenuDlg::kIdResume, true},   {CInGameMainMenuDlg::kIdRestart, true},
                 {CInGameMainMenuDlg::kIdQuit, true}};
  for (const auto& b : buttons) {
    DOKA::CUIButton* button = Menu()->GetControl<DOKA::CUIButton>(b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(!button->HasStyle(DOKA::kStyleDisabled), b.enabled) << b.id;
  }
  EXPECT_EQ(Key(Interface(), 27), 0);
  for (int i = 0; i < 5; ++i) ZUN::GetTerminal()->ProcessMessages();
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_FALSE(session.IsPaused());
}

// The menu hides the console and the log a console line left shown, which would lie over its
// lower buttons; developer mode keeps the log.
TEST_F(InGameMenuTest, TheMenuHidesTheConsoleAndItsLogButDeveloperModeKeepsTheLog) {
  ASSERT_TRUE(ZUN::GameConsole::Start());
  for (const bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer mode" : "");
    ZUN::SetDeveloperMode(developer);
    ZUN::GameConsole::Show(true);
    DOKA::ShowConsoleLog(true);
    UI::ShowInGameMainMenu(true);
    ASSERT_NE(Menu(), nullptr);
    EXPECT_FALSE(ZUN::GameConsole::IsShown());
    EXPECT_EQ(DOKA::GetConsoleLog()->HasStyle(DOKA::kStyleVisible), developer);
    UI::ShowInGameMainMenu(false);
  }
  ZUN::SetDeveloperMode(false);
  ZUN::GameConsole::Stop();
}

TEST_F(InGameMenuTest, RestartReloadsTheWorldAndClosesTheMenu) {
  ZUN::GameRun::GetRequests().worldPath = "missions/Sample/Sample/";
  UI::ShowInGameMainMenu(true);
  Command(Menu(), CInGameMainMenuDlg::kIdRestart);
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_TRUE(ZUN::GameRun::GetRequests().changeWorld);
  EXPECT_EQ(ZUN::GameRun::GetRequests().worldPath, "missions/Sample/Sample/");
}

// Quit asks first: Escape keeps the game, Return (or the Quit button) leaves it for the
// main-menu world; every key and click is the confirmation's while it is open. A game paused
// before the menu gets its paused label back only when it stays.
TEST_F(InGameMenuTest, QuitConfirmationKeys) {
  const struct {
    const char* name;
    KOB::s32 vk;  // 0: the Quit button
    bool quits;
  } cases[] = {{"Escape", 27, false}, {"Return", 13, true}, {"Quit button", 0, true}};
  for (const auto& c : cases)
  for (const bool pausedBefore : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (pausedBefore ? ", paused before" : ""));
    session.SetPaused(pausedBefore);
    UI::ShowPaused(pausedBefore);
    ZUN::GameRun::ResetRequests();
    UI::ShowInGameMainMenu(true);
    Command(Menu(), CInGameMainMenuDlg::kIdQuit);
    CQuitConfirmDlg* confirm = Confirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->IsReady());
    EXPECT_TRUE(confirm->HitTest(DOKA::Point{0, 0}));
    EXPECT_EQ(Key(confirm, 'X'), 0);
    EXPECT_NE(Confirm(), nullptr);
    if (c.vk)
      EXPECT_EQ(Key(confirm, c.vk), 0);
    else
      Command(confirm, CQuitConfirmDlg::kIdQuit);
    EXPECT_EQ(Confirm(), nullptr);
    EXPECT_EQ(Menu() == nullptr, c.quits);
    EXPECT_EQ(ZUN::GameRun::GetRequests().changeWorld, c.quits);
    EXPECT_EQ(ZUN::GameRun::IsMainMenu(), c.quits);
    if (c.quits) {
      EXPECT_EQ(ZUN::GameRun::GetRequests().worldPath, "Missions/MainMenu/");
      EXPECT_FALSE(session.IsPaused());
    }
    UI::ShowInGameMainMenu(false);
    EXPECT_EQ(UI::IsPausedShown(), pausedBefore && !c.quits);
  }
}

// Game over pauses the game; its button closes it and, outside a campaign, asks for the
// main-menu world.
TEST_F(InGameMenuTest, GameOverPausesAndItsButtonLeavesForTheMainMenu) {
  UI::ShowGameOver(true);
  ASSERT_TRUE(Interface()->IsGameOverOpen());
  EXPECT_TRUE(session.IsPaused());
  Command(Interface()->GetPanel(DOKA::CInGameInterfaceDlg::kGameOver), 4096);
  EXPECT_FALSE(Interface()->IsGameOverOpen());
  EXPECT_TRUE(ZUN::GameRun::GetRequests().changeWorld);
  EXPECT_EQ(ZUN::GameRun::GetRequests().worldPath, "Missions/MainMenu/");
  EXPECT_TRUE(ZUN::GameRun::IsMainMenu());
  EXPECT_TRUE(session.IsPaused());
}

}  // namespace
