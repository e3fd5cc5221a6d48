// Escape with one game dialog over another, replayed on the main window as a player presses it
// (so the interface's own key handling and the dialog key listener both see it): every pair of
// dialogs that can stand one over the other, over the main menu and in the game, with and
// without the keyboard focus left in a control of the dialog beneath (a combo box or list used
// before the upper one opened). Escape acts on the upper dialog only. Also the display-mode
// countdown against the interface clock when the frames come late.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiCombo.h"
#include "DOKA/uiTextW.h"
#include "KOB/crTerminal.h"
#include "KOB/sndSystem.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjCamera.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/ChangePlayerDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/OptionsDlg.h"
#include "ZUN/screens/RolloverTextDlg.h"
#include "ZUN/screens/SetupKeysDlg.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/screens/SaveList.h"
#include "FrontEndFolder.h"
#include "ScrollBarPictures.h"
#include "platform/plEventInject.h"

namespace {

namespace fsys = std::filesystem;
namespace Term = KOB::Terminal;
namespace Inject = Platform::Inject;
using DOKA::CInGameInterfaceDlg;
using DOKA::CMainMenuDlg;
using DOKA::COptionsDlg;
using DOKA::CResolutionConfirmDlg;
using DOKA::CWindow;

class StackedDialogKeys : public ZUNTest::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    const fsys::path data = ZUN_SAMPLE_DATA;
    for (const char* file :
         {"Data/doka/SetupKeys.ini", "Data/doka/QuitConfirm.ini", "Data/doka/loadgame.ini",
          "Data/doka/SavegameDeleteConfirm.ini", "Data/doka/GameOver.ini",
          "Data/doka/MessageStyles.ini", "Data/doka/EndMissionWin.ini",
          "Data/doka/EndMissionLose.ini", "Data/doka/EndMissionWin2.ini",
          "Data/doka/EndMissionLose2.ini", "Data/doka/EndCampaign.ini", "Data/doka/MessageOk.ini",
          "Data/doka/OkMsgBox.ini"})
      fsys::copy_file(data / file, program / file, fsys::copy_options::overwrite_existing);
    for (const auto& [path, bytes] : ZUNTest::ScrollBarPictures()) {
      fsys::create_directories((program / path).parent_path());
      std::ofstream(program / path, std::ios::binary) << bytes;
    }
    COptionsDlg::SetModeSwitcher([this](const COptionsDlg::ModeChange& c) {
      switches.push_back(c);
      return true;
    });
    COptionsDlg::SetKeySetupOpener(COptionsDlg::DefaultKeySetupOpener);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(KOB::RenderWindow::Init("test", 1024, 768, 0, 0));
    Term::PumpMessages();
    Term::SetActive(true);
    StartInterface();
    Term::AddTarget(ZUN::GetTerminal()->GetXJOSWindow());
    ZUN::InGameUI::RegisterTerminalTarget();
    // A player with one free-build save, for the load list.
    fsys::create_directories(program / "Users/1");
    std::ofstream(program / "Users/1/user.ini") << "[user]\nuid=1\nname=Aurelia\n";
    std::ofstream(program / "Users/current.ini") << "[current]\nplayer=AppData/Users/1\n";
    ZUN::UserProfiles::Instance().Load();
    ZUN::GameState::SaveInfo info;
    info.Clear();
    info.type = KOB::Atom("normal");
    info.world = "Missions/Sample/";
    ZUN::GameState::WriteSlotFile((std::string(ZUN::kSaveFolder) + "save0000.sav").c_str(),
                                  [&] { ZUN::GameState::WriteSaveInfo(info); }, "test save");
    TAZ::SetCurrentSession(&session);
    ZUN::CKeybindings::Create();
    ZUN::GameRun::ResetRequests();
    ZUN::InGameUI::Show(true);
  }
  void TearDown() override {
    Term::RemoveTarget(&under);
    CMainMenuDlg::CloseMenu();
    ZUN::InGameUI::ShowInGameMainMenu(false);
    ZUN::CKeybindings::Destroy();
    TAZ::SetCurrentSession(nullptr);
    ZUN::GameRun::ResetRequests();
    COptionsDlg::SetModeSwitcher({});
    if (ZUN::GetTerminal()) Term::RemoveTarget(ZUN::GetTerminal()->GetXJOSWindow());
    if (KOB::Sound::IsInitialized()) KOB::Sound::Shutdown();
    ui.reset();
    Term::Done();
    FrontEndTest::TearDown();
  }

  // A key pressed and let go on the main window, delivered as the game delivers it.
  void Tap(const char* name) {
    for (const bool down : {true, false}) {
      ASSERT_TRUE(Inject::Key(name, down));
      Term::PumpMessages();
      Deliver();
    }
  }

  static CInGameInterfaceDlg* Game() { return ZUN::InGameUI::GetInGameInterface(); }
  static CWindow* Panel(CInGameInterfaceDlg::Panel panel) {
    return Game() ? Game()->GetPanel(panel) : nullptr;
  }
  template <class T>
  static T* ChildOf(CWindow* parent) {
    for (CWindow* c = parent ? parent->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
      if (T* d = DOKA::QueryClass<T>(c)) return d;
    return nullptr;
  }
  static CWindow* MenuOptions() {
    return CMainMenuDlg::Get() ? CMainMenuDlg::Get()->GetOptions() : nullptr;
  }
  static CWindow* MenuConfirm() {
    return CMainMenuDlg::Get() ? CMainMenuDlg::Get()->GetResolutionConfirm() : nullptr;
  }
  // A new mode applied in the options, which asks to confirm it.
  void ApplyNewMode(CWindow* options) {
    auto* d = DOKA::QueryClass<COptionsDlg>(options);
    ASSERT_NE(d, nullptr);
    KOB::s32 entry = -1;
    for (size_t i = 0; i < ZUN::Settings::VideoModes.size(); ++i)
      if (ZUN::Settings::VideoModes[i].width == 1600) entry = KOB::s32(i);
    ASSERT_GE(entry, 0);
    d->GetControl<DOKA::CUIComboBox>(COptionsDlg::kIdResolution)->SetCurSel(entry, true);
    Deliver();
    Command(d, COptionsDlg::kIdApply);
  }

  // A click of the mouse button (0 left, 1 right) at a point of the main window.
  void Click(int button, int x, int y) {
    for (const bool down : {true, false}) {
      ASSERT_TRUE(Inject::Button(button, down, x, y));
      Term::PumpMessages();
      Deliver();
    }
  }

  // The listeners after the game dialogs (the cameras, the pie menu, the key bindings): what
  // reaches them reaches the game. The game-menu keys (Escape, or another key the player gave
  // the function) toggle the game menu as the key binding does.
  struct GameUnder : Term::Target {
    int presses = 0, clicks = 0;
    int OnKey(const Term::KeyEvent& e) override {
      if (e.kind != Term::KEY_DOWN) return 1;
      ++presses;
      if (e.vk == 27 || e.vk == Term::GetKeyCode("F10"))
        ZUN::InGameUI::ShowInGameMainMenu(!ZUN::InGameUI::IsInGameMainMenuOpen());
      return 0;
    }
    int OnMouse(const Term::MouseEvent& e) override {
      if (e.kind == Term::MOUSE_LDOWN || e.kind == Term::MOUSE_RDOWN) ++clicks;
      return 1;
    }
  } under;

  std::vector<COptionsDlg::ModeChange> switches;
  ZUN::ZUNGameSession session;
};

TEST_F(StackedDialogKeys, EscapeActsOnTheUpperDialogOnly) {
  struct Pair {
    const char* name;
    std::function<CWindow*()> openLower;        // answers the lower dialog
    std::function<void(CWindow*)> openUpper;    // over it
    std::function<CWindow*()> lower, upper;     // the open ones, null when closed
    bool lowerStays;                            // false: the upper one's Escape closes both
    std::function<void()> check;                // what the upper one's Escape did
  };
  const auto menuOptions = [] {
    CMainMenuDlg::Open();
    Command(CMainMenuDlg::Get(), CMainMenuDlg::kOptions);
    return MenuOptions();
  };
  const auto gameOptions = [] {
    ZUN::InGameUI::ShowInGameMainMenu(true);
    Command(Panel(CInGameInterfaceDlg::kMainMenu), DOKA::CInGameMainMenuDlg::kIdOptions);
    return Panel(CInGameInterfaceDlg::kOptions);
  };
  const auto reverted = [this] {
    ASSERT_EQ(switches.size(), 2u) << "the old mode comes back";
    EXPECT_EQ(switches[1].width, 1024);
  };
  const Pair pairs[] = {
      {"main menu: the options and the display-mode question", menuOptions,
       [this](CWindow* o) { ApplyNewMode(o); }, MenuOptions, MenuConfirm, false, reverted},
      {"main menu: the options and the key setup", menuOptions,
       [](CWindow* o) { Command(o, COptionsDlg::kIdKeySetup); }, MenuOptions,
       [] { return ChildOf<DOKA::CSetupKeysDlg>(CMainMenuDlg::Get()); }, true, nullptr},
      {"main menu: a load list and its delete question",
       [] {
         CMainMenuDlg::Open();
         Command(CMainMenuDlg::Get(), CMainMenuDlg::kLoadFreeBuild);
         return static_cast<CWindow*>(ChildOf<DOKA::CLoadGameDlg>(CMainMenuDlg::Get()));
       },
       [](CWindow* l) { Command(l, DOKA::CLoadGameDlg::kIdDelete); },
       [] { return static_cast<CWindow*>(ChildOf<DOKA::CLoadGameDlg>(CMainMenuDlg::Get())); },
       [] { return static_cast<CWindow*>(ChildOf<DOKA::CDeleteConfirmDlg>(CMainMenuDlg::Get())); },
       true,
       [] {
         EXPECT_TRUE(KOB::FS::Exists((std::string(ZUN::kSaveFolder) + "save0000.sav").c_str()))
             << "nothing deleted";
       }},
      {"game: the game menu and its quit question",
       [] {
         ZUN::InGameUI::ShowInGameMainMenu(true);
         return Panel(CInGameInterfaceDlg::kMainMenu);
       },
       [](CWindow* m) { Command(m, DOKA::CInGameMainMenuDlg::kIdQuit); },
       [] { return Panel(CInGameInterfaceDlg::kMainMenu); },
       [] { return ChildOf<DOKA::CQuitConfirmDlg>(Game()); }, true,
       [] { EXPECT_FALSE(ZUN::GameRun::GetRequests().changeWorld) << "nobody quit"; }},
      {"game: the game menu and the options",
       [] {
         ZUN::InGameUI::ShowInGameMainMenu(true);
         return Panel(CInGameInterfaceDlg::kMainMenu);
       },
       [](CWindow* m) { Command(m, DOKA::CInGameMainMenuDlg::kIdOptions); },
       [] { return Panel(CInGameInterfaceDlg::kMainMenu); },
       [] { return Panel(CInGameInterfaceDlg::kOptions); }, true, nullptr},
      {"game: the options and the display-mode question", gameOptions,
       [this](CWindow* o) { ApplyNewMode(o); },
       [] { return Panel(CInGameInterfaceDlg::kOptions); },
       [] { return Panel(CInGameInterfaceDlg::kResolutionConfirm); }, false, reverted},
      {"game: the options and the key setup", gameOptions,
       [](CWindow* o) { Command(o, COptionsDlg::kIdKeySetup); },
       [] { return Panel(CInGameInterfaceDlg::kOptions); },
       [] { return ChildOf<DOKA::CSetupKeysDlg>(Game()); }, true, nullptr},
  };
  for (const Pair& p : pairs) {
    for (const bool focusBeneath : {false, true}) {
      SCOPED_TRACE(std::string(p.name) + (focusBeneath ? ", focus left beneath" : ""));
      switches.clear();
      ZUN::GameRun::ResetRequests();
      CWindow* lower = p.openLower();
      ASSERT_NE(lower, nullptr);
      if (focusBeneath) {
        // The first control of the lower dialog's layout keeps the focus, as a combo box or
        // list keeps it after the player chose in it.
        CWindow* control = lower->GetLastChild();
        ASSERT_NE(control, nullptr);
        lower->GetDesktop()->SetFocus(control);
      }
      p.openUpper(lower);
      Deliver();
      ASSERT_NE(p.upper(), nullptr);
      ASSERT_EQ(p.lower(), lower);
      Tap("Escape");
      EXPECT_EQ(p.upper(), nullptr) << "Escape reached the upper dialog";
      if (p.lowerStays) {
        EXPECT_EQ(p.lower(), lower) << "and the lower one stayed";
      }
      if (p.check) p.check();
      // The lower one answers the next Escape itself.
      if (p.lower()) {
        Tap("Escape");
        EXPECT_EQ(p.lower(), nullptr);
      }
      CMainMenuDlg::CloseMenu();
      ZUN::InGameUI::ShowOptions(false);
      ZUN::InGameUI::ShowInGameMainMenu(false);
      Deliver();
    }
  }
}

// A window that ends or decides the game (the game-over window, the boxes of a mission's end and
// of the campaign's end) takes every key and click while it stands: Escape and a right click do
// what its Esc button does, Return what its Enter button does, or nothing; neither they nor the
// game-menu key reach the game menu or the game under it, and the camera keys, Page Up and Page
// Down and the wheel move no view. A box standing over it (the report of a save it refused) takes
// its own Escape and Return first.
TEST_F(StackedDialogKeys, NothingReachesTheGameUnderAWindowThatEndsIt) {
  // The strategy camera with the game's host, after the game dialogs as in the game, over a flat
  // map, the pointer at the middle of the window.
  TAZ::Terrain terrain;
  terrain.Allocate(17);
  XJ::Frame frame;
  XJ::CameraRig cameras(120);
  ZUN::GameCameraHost host(cameras);
  XJ::SetCameraHost(&host);
  // The camera leaves the listeners and the host goes however the test ends.
  const std::unique_ptr<XJ::CameraRig, void (*)(XJ::CameraRig*)> leave(
      &cameras, [](XJ::CameraRig* c) {
        Term::RemoveTarget(&c->rts);
        XJ::SetCameraHost(nullptr);
      });
  cameras.SetTerrain(&terrain);
  cameras.SetFrame(&frame);
  cameras.SetCameraType(0);
  cameras.rts.SetCamera({3200, 2000, 4000}, {3200, 3200, 0}, 0);
  ASSERT_TRUE(Inject::MouseMove(512, 384));
  Term::PumpMessages();
  Term::AddTarget(&cameras.rts);
  Term::AddTarget(&under);
  const auto view = [&] {
    cameras.rts.Update(0.5f);
    return std::vector<float>{frame.position.x, frame.position.y, frame.position.z};
  };
  struct Window {
    const char* name;
    std::function<void()> open;
    std::function<CWindow*()> find;
    bool escCloses, enterCloses;  // its Esc and Enter buttons close it at once
  };
  const auto box = [](KOB::s32 kind) {
    return [kind] {
      ZUN::MessageBoxRequest request;
      request.kind = kind;
      request.text = "The end";
      ZUN::InGameUI::ShowMessageBox(request);
    };
  };
  const auto boxWindow = [] { return Game()->GetMessageBoxWindow(); };
  const Window windows[] = {
      {"game over", [] { ZUN::InGameUI::ShowGameOver(true); },
       [] { return Panel(CInGameInterfaceDlg::kGameOver); }, false, false},
      // Its OK closes it a second later.
      {"mission won", box(2), boxWindow, false, false},
      {"mission lost", box(3), boxWindow, true, true},
      {"mission won, second layout", box(4), boxWindow, true, true},
      {"mission lost, second layout", box(5), boxWindow, true, true},
      // Its button waits five seconds.
      {"campaign end", box(6), boxWindow, false, false},
  };
  // The report of a refused save over the window: the game's box over game over, a notice of its
  // own over a box that waits for its answer.
  const auto report = []() -> CWindow* {
    if (auto* b = dynamic_cast<DOKA::MessageDlg*>(Game()->GetMessageBoxWindow());
        b && b->GetRequest().kind == 1)
      return b;
    return ChildOf<DOKA::COKMsgBoxDlg>(Game());
  };
  enum Input {
    kEscape,
    kReturn,
    kRightClick,
    kGameMenuKey,
    kCameraKey,
    kPageUp,
    kPageDown,
    kWheel
  };
  const char* inputNames[] = {
      "Escape",  "Return",    "a right click", "the game-menu key", "a camera key held",
      "Page Up", "Page Down", "the wheel"};
  // The camera keys: the arrows, and the keys of the camera functions when the key setup has them.
  std::vector<std::string> cameraKeys = {"Up", "Down", "Left", "Right"};
  int bound[4];
  host.GetCameraKeys(bound);
  for (const int vk : bound)
    if (vk >= 'A' && vk <= 'Z') cameraKeys.push_back(std::string(1, char(vk)));
  const auto apply = [&](Input input, const std::string& key) {
    switch (input) {
      case kEscape:
        Tap("Escape");
        break;
      case kReturn:
        Tap("Return");
        break;
      case kRightClick:
        Click(1, 20, 200);
        break;
      case kGameMenuKey:
        Tap("F10");
        break;
      case kCameraKey:
        ASSERT_TRUE(Inject::Key(key.c_str(), true));
        Term::PumpMessages();
        Deliver();
        view();
        ASSERT_TRUE(Inject::Key(key.c_str(), false));
        Term::PumpMessages();
        Deliver();
        break;
      case kPageUp:
        Tap("PageUp");
        break;
      case kPageDown:
        Tap("PageDown");
        break;
      case kWheel:
        for (const int notches : {3, -1}) {
          ASSERT_TRUE(Inject::Wheel(notches, 512, 384));
          Term::PumpMessages();
          Deliver();
          view();
        }
        break;
    }
  };
  for (const Window& w : windows) {
    for (const bool reportOver : {false, true}) {
      for (const Input input :
           {kEscape, kReturn, kRightClick, kGameMenuKey, kCameraKey, kPageUp, kPageDown, kWheel}) {
        // The report lies where a right click need not fall.
        if (reportOver && input == kRightClick) continue;
        for (const std::string& key :
             input == kCameraKey ? cameraKeys : std::vector<std::string>{""}) {
          SCOPED_TRACE(std::string(w.name) + (reportOver ? ", a save's report over it, " : ", ") +
                       inputNames[input] + " " + key);
          under.presses = under.clicks = 0;
          w.open();
          Deliver();
          CWindow* window = w.find();
          ASSERT_NE(window, nullptr);
          if (reportOver) {
            ZUN::GameRun::ShowSaveFailure("AppData/CurrentUser/save0001.sav",
                                          "the save file is not made: the game is over", false);
            Deliver();
            ASSERT_NE(report(), nullptr);
            ASSERT_TRUE(ZUN::InGameUI::IsDecidingWindowOpen())
                << "the report took the window's place";
            ASSERT_EQ(w.find(), window);
          }
          const std::vector<float> before = view();
          apply(input, key);
          EXPECT_EQ(view(), before) << "the view moved";
          EXPECT_FALSE(ZUN::InGameUI::IsInGameMainMenuOpen()) << "the game menu opened";
          EXPECT_EQ(under.presses, 0) << "a key reached the game";
          EXPECT_EQ(under.clicks, 0) << "a click reached the game";
          if (reportOver) {
            // Escape and Return answer the report's OK; the window stays for its own answer.
            EXPECT_EQ(report() == nullptr, input == kEscape || input == kReturn);
            EXPECT_TRUE(ZUN::InGameUI::IsDecidingWindowOpen());
            EXPECT_EQ(w.find(), window);
          } else {
            const bool closes = (input == kEscape || input == kRightClick) ? w.escCloses
                                : input == kReturn                         ? w.enterCloses
                                                                           : false;
            EXPECT_EQ(w.find() == nullptr, closes);
          }
          // The bar's game-menu button lies under the window too.
          if (w.find()) {
            Command(Game(), CInGameInterfaceDlg::kIdMainMenu);
            EXPECT_FALSE(ZUN::InGameUI::IsInGameMainMenuOpen())
                << "the menu button opened the menu";
            EXPECT_EQ(w.find(), window) << "the menu button closed the window";
          }
          ZUN::InGameUI::ShowInGameMainMenu(false);
          ZUN::InGameUI::ShowGameOver(false);
          ZUN::InGameUI::CloseMessageBox();
          delete ChildOf<DOKA::COKMsgBoxDlg>(Game());
          Deliver();
        }
      }
    }
  }
  // With none of them the game-menu key reaches the game, which opens the menu, and each camera
  // input moves the view.
  for (const Input input : {kCameraKey, kPageUp, kPageDown, kWheel}) {
    for (const std::string& key : input == kCameraKey ? cameraKeys : std::vector<std::string>{""}) {
      SCOPED_TRACE(std::string("no window, ") + inputNames[input] + " " + key);
      const std::vector<float> before = view();
      apply(input, key);
      EXPECT_NE(view(), before) << "the view stood still";
    }
  }
  under.presses = 0;
  Tap("F10");
  EXPECT_EQ(under.presses, 1);
  EXPECT_TRUE(ZUN::InGameUI::IsInGameMainMenuOpen());
}

// A combo box keeps the focus after the player chose in it; Escape then still presses the
// dialog's Esc button.
TEST_F(StackedDialogKeys, EscapeAfterAChoiceInAComboBoxClosesTheDialog) {
  const struct {
    const char* name;
    std::function<CWindow*()> open, find;
    KOB::s32 combo;
  } cases[] = {
      {"the options over the main menu",
       [] {
         CMainMenuDlg::Open();
         Command(CMainMenuDlg::Get(), CMainMenuDlg::kOptions);
         return MenuOptions();
       },
       MenuOptions, COptionsDlg::kIdAntialiasing},
      {"the options in the game",
       [] {
         ZUN::InGameUI::ShowOptions(true);
         return Panel(CInGameInterfaceDlg::kOptions);
       },
       [] { return Panel(CInGameInterfaceDlg::kOptions); }, COptionsDlg::kIdAntialiasing},
      {"the player choice",
       [] {
         CMainMenuDlg::Open();
         return static_cast<CWindow*>(DOKA::CChangePlayerDlg::Open(CMainMenuDlg::Get()));
       },
       [] { return static_cast<CWindow*>(ChildOf<DOKA::CChangePlayerDlg>(CMainMenuDlg::Get())); },
       DOKA::CChangePlayerDlg::kIdCountry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CWindow* dialog = c.open();
    ASSERT_NE(dialog, nullptr);
    auto* combo = DOKA::QueryClass<DOKA::CUIComboBox>(dialog->FindChild(c.combo));
    ASSERT_NE(combo, nullptr);
    // Where a click on the combo box puts the focus; it stays there after the choice.
    dialog->GetDesktop()->SetFocus(combo->GetTextField());
    combo->SetCurSel(1, true);
    Deliver();
    Tap("Escape");
    EXPECT_EQ(c.find(), nullptr) << "Escape pressed the dialog's Esc button";
    EXPECT_TRUE(switches.empty());
    CMainMenuDlg::CloseMenu();
    ZUN::InGameUI::ShowOptions(false);
    Deliver();
  }
}

// The player's name being typed keeps the focus under a tip, and loses it to a dialog opened
// over it.
TEST_F(StackedDialogKeys, OnlyADialogThatTakesInputTakesTheFocusFromBeneath) {
  const struct {
    const char* name;
    std::function<void()> open;
    bool focusStays;
  } cases[] = {
      {"a tip", [] { DOKA::CRolloverTextDlg::Show("A tip", KOB::Point(10, 10), KOB::Box(), 0, true, nullptr); },
       true},
      {"the options", [] { Command(CMainMenuDlg::Get(), CMainMenuDlg::kOptions); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMainMenuDlg::Open();
    DOKA::CChangePlayerDlg* players = DOKA::CChangePlayerDlg::Open(CMainMenuDlg::Get());
    ASSERT_NE(players, nullptr);
    CWindow* name = players->FindChild(DOKA::CChangePlayerDlg::kIdName);
    ASSERT_NE(name, nullptr);
    DOKA::CDesktop* desktop = players->GetDesktop();
    desktop->SetFocus(name);
    c.open();
    Deliver();
    if (c.focusStays) {
      EXPECT_EQ(desktop->GetFocus(), name);
    } else {
      EXPECT_EQ(desktop->GetFocus(), nullptr);
    }
    DOKA::CRolloverTextDlg::Hide();
    CMainMenuDlg::CloseMenu();
    Deliver();
  }
}

// The question counts seconds of the interface clock, however late the frames that show it come.
TEST_F(StackedDialogKeys, TheDisplayModeCountdownKeepsToTheClock) {
  for (const KOB::u32 frame : {250u, 1000u, 1400u, 2600u}) {
    SCOPED_TRACE("a frame every " + std::to_string(frame) + " ms");
    switches.clear();
    CMainMenuDlg::Open();
    Command(CMainMenuDlg::Get(), CMainMenuDlg::kOptions);
    ApplyNewMode(MenuOptions());
    ASSERT_NE(MenuConfirm(), nullptr);
    const KOB::u32 start = ZUNTest::g_FrontEndNow;
    while (MenuConfirm()) {
      ZUNTest::g_FrontEndNow += frame;
      ZUN::InGameUI::ProcessMessages();
      const KOB::u32 elapsed = ZUNTest::g_FrontEndNow - start;
      if (elapsed < 15000) {
        ASSERT_NE(MenuConfirm(), nullptr) << elapsed;
        auto* text = DOKA::QueryClass<CResolutionConfirmDlg>(MenuConfirm())
                         ->GetControl<DOKA::CUITextW>(CResolutionConfirmDlg::kIdText);
        char shown[128] = {};
        text->GetText(shown, sizeof shown);
        EXPECT_EQ(std::string(shown),
                  "Reverting in " + std::to_string(15 - elapsed / 1000) + " seconds")
            << elapsed;
      } else {
        EXPECT_EQ(MenuConfirm(), nullptr) << "reverted at " << elapsed;
        break;
      }
    }
    EXPECT_EQ(switches.size(), 2u);
    CMainMenuDlg::CloseMenu();
  }
}

}  // namespace
