// The interface host on the null graphics device: the stack made and taken down, input on the
// main layer, keys for the game dialogs topmost first, resizing, the in-game windows closed
// around message boxes and the game-over window, the keyboard claim, and the tooltip hook.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/kqHelpDlg.h"
#include "DOKA/uiDragDrop.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiXJDesktop.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZSC/scCache.h"
#include "ZUN/screens/EditorInterfaceDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/screens/RolloverTextDlg.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Settings.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace {

namespace UI = ZUN::InGameUI;
namespace Term = KOB::Terminal;
using DOKA::Rect;

// The file system over a folder for the length of a test.
struct Root {
  explicit Root(const char* folder) {
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, folder);
    KOB::FS::SetRoot(fs);
  }
  ~Root() { KOB::FS::ClearRoot(); }
};

// A memory file system with the overlays' layouts of the sample data and nothing else (no
// scripts: closing the in-game windows finds no selection-change script).
struct SampleLayouts {
  SampleLayouts() {
    mem = new KOBTest::MemFS;
    for (const char* name : {"InGameInterface", "EditorInterface", "ScreenInterface", "RollOverTextDlg",
                             "minimap", "TradeRoutes", "GameNotifications", "NotificationMessage",
                             "GalleryStyles", "mainmenu_zv", "InfoPanel", "MessageStyles", "MessageOk",
                             "EndMissionWin", "EndMissionLose", "EndMissionWin2", "EndMissionLose2",
                             "EndCampaign"}) {
      std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name + ".ini", std::ios::binary);
      EXPECT_TRUE(in) << name;
      mem->Put(std::string("data/doka/") + name + ".ini",
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The in-game interface's page font, as the data build makes it.
    std::ifstream font(std::string(ZUN_TEST_DATA) + "/apf-good.apf", std::ios::binary);
    const std::string fontBytes(std::istreambuf_iterator<char>(font), {});
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", fontBytes);
    // The economy window's layouts and its bold font.
    for (const char* name : {"Economy", "EconomyMin"}) {
      std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name + ".ini", std::ios::binary);
      mem->Put(std::string("data/doka/") + name + ".ini",
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    mem->Put("ui/doka/Fonts/Sans14b.apf", fontBytes);
    // The options window's layout and pictures (tools/uiart), and the configuration the settings
    // store reads as the window opens.
    std::ifstream options(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/Options.ini", std::ios::binary);
    mem->Put("data/doka/Options.ini", std::string(std::istreambuf_iterator<char>(options), {}));
    const std::filesystem::path images =
        std::filesystem::temp_directory_path() / ("zun-hosttest-" + std::to_string(::getpid()));
    for (const char* art : {"combo.art", "gallery.art"}) {
      const std::string command = std::string(ZUN_UIART) + " " + ZUN_SAMPLE_DATA + "/Data/doka/art/" + art +
                                  " " + images.string() + " >/dev/null";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const auto& file : std::filesystem::directory_iterator(images)) {
      std::ifstream in(file.path(), std::ios::binary);
      mem->Put("Data/doka/Images/" + file.path().filename().string(),
               std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::filesystem::remove_all(images);
    mem->Put("config.ini", "[Engine]\nWidth=160\nHeight=120\n");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  ~SampleLayouts() {
    ZUN::Settings::Done();
    ZUN::Config = nullptr;
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

struct HostTest : ::testing::Test {
  SampleLayouts layouts;
  ZUNTest::NullInterface ui;
  DOKA::CWindow* Layer() { return ZUN::GetDesktop(); }
  DOKA::CDesktop* Desktop() { return Layer()->GetDesktop(); }
};

TEST_F(HostTest, StackIsBuiltInOrderAndTakenDownWhole) {
  ASSERT_NE(ZUN::GetTerminal(), nullptr);
  ASSERT_NE(Layer(), nullptr);
  const Rect screen{0, 0, 159, 119};
  // The layer: a transparent plain window covering the desktop, on the desktop.
  EXPECT_EQ(Layer()->GetParent(), Desktop());
  EXPECT_EQ(Layer()->Bounds(), screen);
  EXPECT_TRUE(Layer()->HasStyle(DOKA::kStyleVisible | DOKA::kStyleTransparent));
  EXPECT_TRUE(Layer()->GetClass() == DOKA::CWindow::Class());
  // The overlays, loaded from their layouts, screen-sized and hidden; the screen interface on top.
  DOKA::CInGameInterfaceDlg* inGame = UI::GetInGameInterface();
  DOKA::CEditorInterfaceDlg* editor = UI::GetEditorInterface();
  DOKA::CScreenInterfaceDlg* screenUI = DOKA::CScreenInterfaceDlg::Get();
  ASSERT_TRUE(inGame && editor && screenUI);
  EXPECT_EQ(inGame->GetLoadResult(), nullptr);
  EXPECT_EQ(editor->GetLoadResult(), nullptr);
  EXPECT_EQ(screenUI->GetLoadResult(), nullptr);
  const DOKA::CWindow* expectedOrder[] = {screenUI, editor, inGame};
  const DOKA::CWindow* child = Layer()->GetFirstChild();
  for (const DOKA::CWindow* expected : expectedOrder) {
    ASSERT_EQ(child, expected);
    EXPECT_EQ(child->Bounds(), screen);
    EXPECT_FALSE(child->HasStyle(DOKA::kStyleVisible));
    child = child->GetNextSibling();
  }
  EXPECT_EQ(child, nullptr);
  // All three let the world and the mission picture show where they paint nothing: painted as
  // opaque, the area a closed window leaves (the loading screen's) kept its old pixels.
  EXPECT_TRUE(inGame->HasStyle(DOKA::kStyleTransparent));
  EXPECT_TRUE(editor->HasStyle(DOKA::kStyleTransparent));
  EXPECT_TRUE(screenUI->HasStyle(DOKA::kStyleTransparent));
  EXPECT_FALSE(UI::IsVisible());
  EXPECT_NE(DOKA::QueryClass<DOKA::CDefRL>(DOKA::GetResourceLoader()), nullptr);
  EXPECT_NE(DOKA::CDDManager::Get(), nullptr);
  EXPECT_NE(DOKA::GetGlyphCache(), nullptr);
  EXPECT_NE(ZUN::GetTerminal()->GetXJOSWindow()->GetBackBuffer(), nullptr);
  // Made once only.
  UI::CreateDesktop(&ui.device);
  EXPECT_EQ(UI::GetInGameInterface(), inGame);
  // Each frame the interface texture lies over the scene.
  UI::ProcessMessages();
  ui.null->ClearLog();
  UI::Draw();
  ASSERT_EQ(ui.null->GetDraws().size(), 1u);
  EXPECT_EQ(ui.null->GetDraws()[0].texture, ZUN::GetTerminal()->GetTexture());

  UI::RegisterTerminalTarget();
  UI::DestroyDesktop();
  EXPECT_EQ(ZUN::GetTerminal(), nullptr);
  EXPECT_EQ(ZUN::GetDesktop(), nullptr);
  EXPECT_EQ(UI::GetInGameInterface(), nullptr);
  EXPECT_EQ(UI::GetEditorInterface(), nullptr);
  EXPECT_EQ(DOKA::CScreenInterfaceDlg::Get(), nullptr);
  EXPECT_EQ(DOKA::GetResourceLoader(), nullptr);
  EXPECT_EQ(DOKA::CDDManager::Get(), nullptr);
  EXPECT_EQ(DOKA::GetGlyphCache(), nullptr);
  // The terminal target left the listeners with the rest: a size change reaches nobody.
  Term::SetSize(100, 80, false);
  UI::DestroyDesktop();  // twice is harmless
}

// Without an interface every service and forwarder does nothing and answers false or null.
TEST(InGameUIWithout, RendererNothingIsBuiltAndEveryFunctionIsANoOp) {
  SampleLayouts layouts;
  UI::CreateDesktop(nullptr);
  EXPECT_EQ(ZUN::GetTerminal(), nullptr);
  EXPECT_EQ(ZUN::GetDesktop(), nullptr);
  UI::ProcessMessages();
  UI::Draw();
  UI::RegisterTerminalTarget();
  EXPECT_EQ(Term::SendKey(Term::KEY_DOWN, 27, 0), 1);
  EXPECT_FALSE(UI::IsInputActive());
  UI::ShowGameOver(true);
  UI::ShowMessageBox(ZUN::MessageBoxRequest{2, "text", "title", {}});
  UI::ShowPaused(true);
  UI::ShowInGameMainMenu(true);
  UI::ShowRomeApproval(true);
  UI::ShowNotifications(true);
  UI::Show(true);
  UI::Refresh();
  UI::CloseForModeChange();
  UI::ShowGameSaved("save");
  UI::SetBlinking(4097, true, 0);
  EXPECT_FALSE(UI::IsMessageBoxOpen());
  EXPECT_EQ(UI::GetMessageBoxResult(), nullptr);
  EXPECT_FALSE(UI::IsPausedShown());
  EXPECT_FALSE(UI::IsInGameMainMenuOpen());
  EXPECT_FALSE(UI::IsRomeApprovalOpen());
  EXPECT_FALSE(UI::AreNotificationsShown());
  EXPECT_FALSE(UI::IsVisible());
  UI::DestroyDesktop();
}

// A missing layout leaves an overlay empty.
TEST(InGameUIWithout, LayoutsTheOverlaysAreEmpty) {
  Root root(ZUN_TEST_DATA);
  ZUNTest::NullInterface ui;
  ASSERT_NE(UI::GetInGameInterface(), nullptr);
  EXPECT_EQ(UI::GetInGameInterface()->GetLoadResult(), DOKA::NOTFOUND);
  EXPECT_EQ(UI::GetEditorInterface()->GetLoadResult(), DOKA::NOTFOUND);
  EXPECT_EQ(DOKA::CScreenInterfaceDlg::Get()->GetLoadResult(), DOKA::NOTFOUND);
  // The forwarders still work on the empty interface, which has no paused label to show.
  UI::ShowPaused(true);
  EXPECT_FALSE(UI::IsPausedShown());
}

// A plain game dialog on the main layer at a given place.
DOKA::CUIKOBDialog* PlaceDialog(DOKA::CWindow* parent, const Rect& rect) {
  auto* dialog = new DOKA::CUIKOBDialog(parent);
  dialog->SetRect(rect, true, true);
  dialog->Show();
  return dialog;
}

TEST_F(HostTest, ClicksOnTheEmptyLayerGoOnToTheGameAndDialogsTakeTheirs) {
  Term::AddTarget(ZUN::GetTerminal()->GetXJOSWindow());
  const auto click = [](int x, int y) {
    const int down = Term::SendMouse(Term::MOUSE_LDOWN, x, y, 0);
    const int up = Term::SendMouse(Term::MOUSE_LUP, x, y, 0);
    EXPECT_EQ(down, up) << x << "," << y;
    return down;
  };
  EXPECT_EQ(click(50, 50), 1);
  PlaceDialog(Layer(), Rect{20, 16, 119, 85});
  EXPECT_EQ(click(50, 50), 0);
  EXPECT_EQ(click(150, 20), 1);
  // A shown in-game interface takes no click on its bare parts either (on this small screen its
  // minimap and buttons cover all but the bottom-left corner).
  UI::Show(true);
  EXPECT_TRUE(UI::IsVisible());
  EXPECT_EQ(click(4, 116), 1);
  EXPECT_EQ(click(150, 20), 0);
}

// A game dialog that records the keys offered to it and answers as told; one that closes itself
// on the key first.
struct Probe : DOKA::CUIKOBDialog {
  Probe(DOKA::CWindow* parent, std::string n, int a, std::vector<std::string>& l, bool closes = false)
      : CUIKOBDialog(parent), name(std::move(n)), answer(a), log(l), closesItself(closes) {}
  KOB::s32 OnTerminalKey(const KOB::Terminal::KeyEvent& e) override {
    log.push_back(name + ":" + std::to_string(e.vk));
    const int r = answer;
    if (closesItself) delete this;
    return r;
  }
  std::string name;
  int answer;
  std::vector<std::string>& log;
  bool closesItself;
};

TEST_F(HostTest, KeysGoToTheGameDialogsTopmostFirst) {
  struct Case {
    int top, lower;
    bool topCloses;
    int result;
    std::vector<std::string> offered;
  } cases[] = {
      {0, 1, false, 0, {"top:27"}},
      {1, 0, false, 0, {"top:27", "lower:27"}},
      {1, 1, false, 1, {"top:27", "lower:27"}},
      // Any answer but 1 ends the search; only 0 keeps the key from the later listeners.
      {5, 1, false, 1, {"top:27"}},
      // The lower dialog still hears a key on which the top one closed.
      {1, 1, true, 1, {"top:27", "lower:27"}},
  };
  UI::RegisterTerminalTarget();
  UI::RegisterTerminalTarget();  // once only
  for (const Case& c : cases) {
    std::vector<std::string> log;
    auto* lower = new Probe(Layer(), "lower", c.lower, log);
    new DOKA::CWindow(Layer(), nullptr, DOKA::kStyleVisible);  // no game dialog: skipped
    auto* top = new Probe(Layer(), "top", c.top, log, c.topCloses);
    EXPECT_EQ(Term::SendKey(Term::KEY_DOWN, 27, 0), c.result);
    EXPECT_EQ(log, c.offered) << c.top << " " << c.lower;
    if (!c.topCloses) delete top;
    delete Layer()->GetFirstChild();
    delete lower;
  }
}

TEST_F(HostTest, ResizeSetsTheLayerAndTheOverlaysToTheScreen) {
  UI::RegisterTerminalTarget();
  const Rect before{0, 0, 159, 119};
  DOKA::CWindow* windows[] = {Layer(), UI::GetInGameInterface(), UI::GetEditorInterface(),
                              DOKA::CScreenInterfaceDlg::Get()};
  // Activation changes nothing.
  Term::SetActive(true);
  Term::SetActive(false);
  for (DOKA::CWindow* w : windows) EXPECT_EQ(w->Bounds(), before);
  Term::SetSize(200, 150, false);
  const Rect after{0, 0, 199, 149};
  for (DOKA::CWindow* w : windows) EXPECT_EQ(w->Bounds(), after);
}

// The in-game windows that closing all of them closes, and those it leaves.
void OpenWindows() {
  // The game menu first: it does not open over the game-over window.
  UI::ShowInGameMainMenu(true);
  UI::ShowGameOver(true);
  UI::ShowOptions(true);
  UI::ShowTradeRoutes(7);
  UI::OpenNotificationMessage(9);
  UI::ShowEconomy(true);
  UI::ShowNotifications(true);
  UI::ShowInfoText("title", "text", "", true);
}

TEST_F(HostTest, MessageBoxesOfMissionsAndCampaignsCloseTheOtherWindowsFirst) {
  DOKA::CInGameInterfaceDlg* inGame = UI::GetInGameInterface();
  for (KOB::s32 kind = 1; kind <= 6; ++kind) {
    OpenWindows();
    UI::ShowMessageBox(ZUN::MessageBoxRequest{1, "first", "", {}});
    UI::ShowMessageBox(ZUN::MessageBoxRequest{kind, "second", "title", {}});
    const bool keeps = kind == 1;
    EXPECT_EQ(inGame->IsGameOverOpen(), keeps) << kind;
    EXPECT_EQ(inGame->IsOptionsOpen(), keeps) << kind;
    EXPECT_EQ(inGame->IsTradeRoutesOpen(), keeps) << kind;
    EXPECT_EQ(inGame->IsNotificationMessageOpen(), keeps) << kind;
    EXPECT_EQ(inGame->IsEconomyOpen(), keeps) << kind;
    // These stay in any case.
    EXPECT_TRUE(UI::IsInGameMainMenuOpen());
    EXPECT_TRUE(UI::AreNotificationsShown());
    EXPECT_TRUE(inGame->IsInfoPanelOpen());
    // The new box replaced the first.
    ASSERT_TRUE(UI::IsMessageBoxOpen());
    EXPECT_EQ(UI::GetMessageBoxResult()->kind, kind);
    EXPECT_EQ(UI::GetMessageBoxResult()->text, "second");
    UI::CloseMessageBox();
    EXPECT_EQ(UI::GetMessageBoxResult(), nullptr);
  }
}

TEST_F(HostTest, HidingTheGameOverWindowClosesNothingElseAndShowingItClosesAll) {
  DOKA::CInGameInterfaceDlg* inGame = UI::GetInGameInterface();
  OpenWindows();
  UI::ShowMessageBox(ZUN::MessageBoxRequest{1, "text", "", {}});
  UI::ShowGameOver(false);
  EXPECT_FALSE(inGame->IsGameOverOpen());
  EXPECT_TRUE(inGame->IsOptionsOpen());
  EXPECT_TRUE(inGame->IsTradeRoutesOpen());
  EXPECT_TRUE(UI::IsMessageBoxOpen());
  UI::ShowGameOver(true);
  EXPECT_TRUE(inGame->IsGameOverOpen());
  EXPECT_FALSE(inGame->IsOptionsOpen());
  EXPECT_FALSE(inGame->IsTradeRoutesOpen());
  EXPECT_FALSE(UI::IsMessageBoxOpen());
  // A mode change closes the game-over window with the rest.
  UI::CloseForModeChange();
  EXPECT_FALSE(inGame->IsGameOverOpen());
  EXPECT_TRUE(UI::AreNotificationsShown());
}

TEST_F(HostTest, InputIsActiveWithAFocusedWindowOrAClaimingDialog) {
  EXPECT_FALSE(UI::IsInputActive());
  // Focus on a control of a dialog.
  DOKA::CUIKOBDialog* dialog = PlaceDialog(Layer(), Rect{10, 10, 60, 40});
  auto* field = new DOKA::CWindow(dialog, nullptr, DOKA::kStyleVisible);
  Desktop()->SetFocus(field);
  EXPECT_TRUE(UI::IsInputActive());
  // The desktop's own focus is none of the interface's.
  Desktop()->SetFocus(Desktop());
  EXPECT_FALSE(UI::IsInputActive());
  Desktop()->SetFocus(nullptr);
  // A dialog that claims the keyboard, below another one.
  PlaceDialog(Layer(), Rect{70, 10, 100, 40});
  dialog->SetKeyboardClaim(true);
  EXPECT_TRUE(UI::IsInputActive());
  dialog->SetKeyboardClaim(false);
  EXPECT_FALSE(UI::IsInputActive());
  // A claim counts only on the layer's own children.
  auto* inner = new DOKA::CUIKOBDialog(dialog);
  inner->SetKeyboardClaim(true);
  EXPECT_FALSE(UI::IsInputActive());
}

// The help button stays pressed exactly while the help viewer is open, however the viewer is
// closed: by Escape, by a right click, by its own Close or by the button; the next click opens it.
TEST_F(HostTest, TheHelpButtonIsLetGoWhenTheViewerClosesItself) {
  for (const char* name : {"help.ini", "GalleryStyles.ini"}) {
    std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name, std::ios::binary);
    layouts.mem->Put(std::string("data/doka/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  layouts.mem->Put("Data/help.xml", "<help><topic id='home'><entry>Build houses.</entry></topic></help>");
  DOKA::CInGameInterfaceDlg* inGame = UI::GetInGameInterface();
  UI::Show(true);
  UI::RegisterTerminalTarget();
  auto* os = ZUN::GetTerminal()->GetXJOSWindow();
  Term::AddTarget(os);
  using Dlg = DOKA::CInGameInterfaceDlg;
  const auto click = [inGame] {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(Dlg::kIdHelp);
    inGame->HandleMessage(&m);
    UI::ProcessMessages();
  };
  const struct {
    const char* how;
    void (*close)(DOKA::CKqHelpDlg*);
  } ways[] = {
      {"Escape", [](DOKA::CKqHelpDlg*) { EXPECT_EQ(Term::SendKey(Term::KEY_DOWN, 27, 0), 0); }},
      {"right click", [](DOKA::CKqHelpDlg* help) {
         // Its top-left corner as far as the small screen shows it.
         const int x = std::max<int>(help->Bounds().left, 0) + 2, y = std::max<int>(help->Bounds().top, 0) + 2;
         Term::SendMouse(Term::MOUSE_RDOWN, x, y, 0);
         Term::SendMouse(Term::MOUSE_RUP, x, y, 0);
       }},
      {"its Close", [](DOKA::CKqHelpDlg* help) {
         DOKA::CMessage m;
         m.code = DOKA::kMsgCommand;
         m.param1 = DOKA::MessageParam(DOKA::kHelpIdClose);
         help->HandleMessage(&m);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    click();
    DOKA::CKqHelpDlg* help = DOKA::GetHelpDialog();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(inGame->GetButtonRow(Dlg::kIdHelp), 1);
    way.close(help);
    UI::ProcessMessages();
    EXPECT_EQ(DOKA::GetHelpDialog(), nullptr);
    EXPECT_EQ(inGame->GetButtonRow(Dlg::kIdHelp), 0);
    // One click opens it again, the next one closes it.
    click();
    EXPECT_NE(DOKA::GetHelpDialog(), nullptr);
    EXPECT_EQ(inGame->GetButtonRow(Dlg::kIdHelp), 1);
    click();
    EXPECT_EQ(DOKA::GetHelpDialog(), nullptr);
    EXPECT_EQ(inGame->GetButtonRow(Dlg::kIdHelp), 0);
  }
  Term::RemoveTarget(os);
}

// An image of a fixed size.
struct Strip : DOKA::CImage {
  Strip(KOB::s32 w, KOB::s32 h) : width(w), height(h) {}
  KOB::s32 GetWidth() const override { return width; }
  KOB::s32 GetHeight() const override { return height; }
  KOB::s32 width, height;
};

struct RolloverTest : HostTest {
  void SetUp() override {
    UI::InstallRolloverCallbacks();
    Term::SetActive(true);
    Term::ShowCursor();
  }
  void TearDown() override {
    Term::ShowCursor();
    Term::SetActive(false);
    UI::ClearRolloverCallbacks();
  }
};

TEST_F(RolloverTest, TheHookPlacesTheTipBesideTheControlOrBelowAnInfoButtonsImage) {
  ASSERT_EQ(DOKA::RolloverShow, &UI::OnRolloverText);
  ASSERT_EQ(DOKA::RolloverHide, &UI::HideRolloverText);
  ASSERT_EQ(DOKA::RolloverOwner, &UI::GetRolloverOwner);
  DOKA::CUIKOBDialog* dialog = PlaceDialog(Layer(), Rect{0, 0, 159, 119});
  const Rect at{20, 30, 59, 49};
  auto* control = new DOKA::CUIControl(dialog, &at, DOKA::kStyleVisible, 1, 0, nullptr);
  DOKA::RolloverShow("tip", DOKA::Point{25, 35}, control->Bounds(), control);
  DOKA::CRolloverTextDlg* tip = DOKA::CRolloverTextDlg::Get();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->GetParent(), Layer());
  EXPECT_EQ(DOKA::RolloverOwner(), control);
  EXPECT_EQ(tip->GetText(), "tip");
  EXPECT_EQ(tip->GetAnchorBox(), (DOKA::Rect32{20, 30, 59, 49}));
  EXPECT_EQ(tip->GetPlacement(), 0);
  EXPECT_FALSE(tip->HasStyle(DOKA::kStyleVisible));
  // The same request keeps the window.
  DOKA::RolloverShow("tip", DOKA::Point{40, 45}, control->Bounds(), control);
  EXPECT_EQ(DOKA::CRolloverTextDlg::Get(), tip);

  // An info button of three 32 x 32 frames: the tip opens right of and below the first cell.
  struct Case {
    KOB::s32 width, height, frames, offset, x, y;
  } cases[] = {
      {32, 96, 3, 0, 100 + 31, 60 + 31},
      {32, 96, 3, 50, 100 + 49, 60 + 31},  // the text column lies further right
      {32, 96, 0, 0, 100 - 1, 60 - 1},     // no frames: no cell
  };
  const Rect buttonRect{100, 60, 149, 99};
  Strip* images[3] = {};
  int n = 0;
  for (const Case& c : cases) {
    images[n] = new Strip(c.width, c.height);
    auto* button = new DOKA::InfoBtn(dialog, &buttonRect, DOKA::kStyleVisible, 2 + n);
    button->SetImage(images[n], c.frames);
    button->SetTextOffset(c.offset);
    DOKA::RolloverShow("info", DOKA::Point{120, 70}, button->Bounds(), button);
    tip = DOKA::CRolloverTextDlg::Get();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(DOKA::RolloverOwner(), button);
    EXPECT_EQ(tip->GetAnchorPoint().x, c.x) << n;
    EXPECT_EQ(tip->GetAnchorPoint().y, c.y) << n;
    EXPECT_EQ(tip->GetPlacement(), DOKA::CRolloverTextDlg::kRight | DOKA::CRolloverTextDlg::kBelow);
    delete button;  // hides its own tip
    EXPECT_EQ(DOKA::CRolloverTextDlg::Get(), nullptr) << n;
    ++n;
  }
  for (Strip* s : images) delete s;

  // With the cursor hidden a tip only closes.
  DOKA::RolloverShow("tip", DOKA::Point{25, 35}, control->Bounds(), control);
  ASSERT_NE(DOKA::CRolloverTextDlg::Get(), nullptr);
  Term::HideCursor();
  DOKA::RolloverShow("other", DOKA::Point{25, 35}, control->Bounds(), control);
  EXPECT_EQ(DOKA::CRolloverTextDlg::Get(), nullptr);
  EXPECT_EQ(DOKA::RolloverOwner(), nullptr);
  // The same through a control the pointer enters.
  Term::ShowCursor();
  DOKA::RolloverShow("tip", DOKA::Point{25, 35}, control->Bounds(), control);
  Term::SetActive(false);
  DOKA::RolloverShow("tip", DOKA::Point{26, 35}, control->Bounds(), control);
  EXPECT_EQ(DOKA::CRolloverTextDlg::Get(), nullptr);
}

TEST_F(RolloverTest, ClearingLeavesTheOwnerHookAndTheTipDiesWithTheLayer) {
  DOKA::RolloverShow("tip", DOKA::Point{5, 5}, Rect{0, 0, 9, 9}, nullptr);
  ASSERT_NE(DOKA::CRolloverTextDlg::Get(), nullptr);
  UI::ClearRolloverCallbacks();
  EXPECT_EQ(DOKA::RolloverShow, nullptr);
  EXPECT_EQ(DOKA::RolloverHide, nullptr);
  EXPECT_EQ(DOKA::RolloverOwner, &UI::GetRolloverOwner);
  UI::DestroyDesktop();
  EXPECT_EQ(DOKA::CRolloverTextDlg::Get(), nullptr);
}

}  // namespace
