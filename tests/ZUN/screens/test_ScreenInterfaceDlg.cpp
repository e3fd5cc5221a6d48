// The screen interface, the screenshot notice and the editor interface in the interface host on
// the null device with the sample layouts: the hosted briefing shown, hidden, replaced and closed
// and kept on its place; the notice's thumbnail in its frame; the editor interface's global show
// flag, its minimap under "HideMinimap" and its leave button's place and help text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiResLoader.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/EditorInterfaceDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/screens/ScreenshotNotifyDlg.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/InGameUI.h"
#include "../../DOKA/MemDesktop.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace {

using DOKA::Rect;
namespace UI = ZUN::InGameUI;

// Binary mode keeps the font's bytes as they are on disk. A file that cannot be opened is reported
// with its path but does not stop the test: the function then returns an empty string. EXPECT is
// used because ASSERT does not compile in a function that returns a value.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample layouts of the overlays and the notice, with the tests' page font.
struct SampleLayouts {
  // Tests declare this ahead of the interface, so the files are in place while the interface is
  // made and the root outlasts it. The root shares the object behind mem, so a test can still
  // replace a layout with mem->Put after construction, as long as that happens before the
  // interface loads it.
  SampleLayouts() {
    mem = new KOBTest::MemFS;
    for (const char* name :
         {"InGameInterface", "EditorInterface", "ScreenInterface", "screenshotnotify", "GalleryStyles"})
      mem->Put(std::string("data/doka/") + name + ".ini",
               ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name + ".ini"));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    // The same font bytes serve all three names; the tests here look at places and states, not at
    // glyphs.
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  // The script cache is emptied together with the root because tests put different contents under
  // the same path: ScreenInterface.ini is the sample layout in one test and a bare dialog in
  // another.
  ~SampleLayouts() {
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

// [InGameInterface] "HideMinimap" for the length of a test.
struct Config {
  // Must be constructed before the interface, whose editor part takes its first minimap state from
  // this setting. Being declared first, it is also destroyed last.
  explicit Config(int hideMinimap) {
    KOB::CreateIni(ZUN::Config);
    ZUN::Config->SetInt("InGameInterface", "HideMinimap", hideMinimap);
  }
  // The global is left empty; a configuration set before the constructor ran is not put back.
  ~Config() { ZUN::Config = KOB::RCPtr<KOB::IIni>(); }
};

// The briefing opener, the minimap hooks and the close callback are plain function pointers that
// cannot capture anything, so they reach the running test through these globals. SetUp points
// g_Log at the fixture's log and TearDown nulls it. FakeBriefing writes through it unchecked, even
// in its destructor, so each fake has to be gone before TearDown; the tests see to that by keeping
// the interface local to the test body.
std::vector<std::string>* g_Log = nullptr;
int g_Closed = 0;
bool g_BriefingFails = false;
// What the fake briefing answers to a key: 0 uses it, 1 passes it on.
int g_BriefingKeyAnswer = 0;
void Closed() { ++g_Closed; }

// A briefing that writes each call the screen interface makes into the log.
class FakeBriefing : public DOKA::MissionBriefingDlg {
 public:
  using MissionBriefingDlg::MissionBriefingDlg;
  ~FakeBriefing() override { g_Log->push_back("deleted"); }
  // Only logs, without calling the base class. Null is the result that the checks on
  // GetLoadResult() in this file take as success.
  DOKA::Result SetMode(DOKA::s32 mode) override {
    g_Log->push_back("mode " + std::to_string(mode));
    return nullptr;
  }
  void SetMission(const ZUN::Mission* mission) override {
    g_Log->push_back(std::string("mission ") + (mission ? mission->id.GetText() : "none"));
  }
  // The pointer is kept as well as logged, so that a test can call it the way a closing briefing
  // would.
  void SetCloseCallback(CloseCallback callback) override {
    callback_ = callback;
    g_Log->push_back(callback ? "callback" : "no callback");
  }
  void StartHide() override { g_Log->push_back("hide"); }
  // The base class does the real move, because the tests compare Bounds() with the place control.
  // Logging waits for logRects, so the log holds just the moves made after OpenFake has finished
  // its own setup.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override {
    MissionBriefingDlg::SetRect(rect, redraw, moveChildren);
    if (logRects) g_Log->push_back("rect");
  }
  bool logRects = false;
  DOKA::s32 OnTerminalKey(const KOB::Terminal::KeyEvent&) override {
    g_Log->push_back("key");
    return g_BriefingKeyAnswer;
  }
  CloseCallback callback_ = nullptr;
};

// Logs "open" before the failure check, so a failed attempt still leaves one line and can be told
// from no attempt at all. On success the log reads "open", "mode N"; a "rect" after these comes
// from the screen interface.
DOKA::MissionBriefingDlg* OpenFake(DOKA::CWindow* parent, DOKA::s32 mode) {
  g_Log->push_back("open");
  if (g_BriefingFails) return nullptr;
  auto* dlg = new FakeBriefing(parent);
  // Edges are inclusive, so this is 100 x 50 pixels at the origin. It differs from the place in
  // the sample layout, which makes a missing move visible, and it is the rect that remains when
  // the layout has no place.
  dlg->SetRect(Rect{0, 0, 99, 49}, false, false);
  dlg->logRects = true;
  dlg->SetMode(mode);
  return dlg;
}

// The editor's minimap: a plain window whose showing the hooks record.
std::vector<bool>* g_MinimapShown = nullptr;
// Made visible on purpose of the checks: when a test finds the minimap hidden right after the
// interface is made, the interface must have hidden it. Its 50 x 50 rect at the origin is what it
// keeps in a layout without a minimap place.
DOKA::CWindow* MakeMinimap(DOKA::CWindow* parent) {
  const Rect r{0, 0, 49, 49};
  return new DOKA::CWindow(parent, &r, DOKA::kStyleVisible);
}
// ModifyStyle takes the style bits to set first and the bits to clear second, so exactly one of
// the two arguments carries the visible bit.
void ShowMinimap(DOKA::CWindow* minimap, bool show) {
  g_MinimapShown->push_back(show);
  minimap->ModifyStyle(show ? DOKA::kStyleVisible : 0, show ? 0 : DOKA::kStyleVisible, true);
}

struct Screens : ::testing::Test {
  std::vector<std::string> log;
  std::vector<bool> minimapShown;
  ZUN::Mission founding, harvest;
  // gtest runs this before the test body, so the opener and the hooks are installed before any
  // test makes its interface.
  void SetUp() override {
    g_Log = &log;
    g_MinimapShown = &minimapShown;
    g_Closed = 0;
    g_BriefingFails = false;
    founding.id = KOB::Atom("Founding");
    harvest.id = KOB::Atom("Harvest");
    DOKA::CScreenInterfaceDlg::SetBriefingOpener(OpenFake);
    DOKA::CEditorInterfaceDlg::SetMinimapHooks({MakeMinimap, ShowMinimap});
  }
  // The opener and the hooks are static and would leak into later tests. This also undoes the
  // empty hooks that one test installs for its last case.
  void TearDown() override {
    DOKA::CScreenInterfaceDlg::SetBriefingOpener(nullptr);
    DOKA::CEditorInterfaceDlg::SetMinimapHooks(DOKA::CEditorInterfaceDlg::kGameMinimap);
    g_Log = nullptr;
    g_MinimapShown = nullptr;
  }
  // Swapping leaves the log empty, so each call returns just the lines written since the previous
  // one and a step is compared with its own calls alone.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST_F(Screens, TheScreenInterfaceShowsHidesReplacesAndClosesItsBriefing) {
  SampleLayouts layouts;
  ZUNTest::NullInterface ui(1024, 768);
  DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetLoadResult(), nullptr);
  // With inclusive edges the expected band is 811 - 212 + 1 = 600 pixels wide and 180 high. On a
  // 1024 x 768 screen that leaves 212 pixels on either side and 16 below.
  const Rect place = screen->GetControl<DOKA::CUIControl>(DOKA::CScreenInterfaceDlg::kIdPlaceText)->Bounds();
  // Its band at the bottom centre of the larger screen.
  EXPECT_EQ(place, (Rect{212, 572, 811, 751}));

  // The steps depend on their order: each one starts from the briefing the previous one left. The
  // lambdas capture nothing, which lets them convert to function pointers, so the two missions
  // come in as arguments. The calls are compared as an exact sequence; in the replacing step
  // "deleted" stands before "open", so the old briefing is gone before the new one is made.
  const struct {
    const char* what;
    void (*step)(const ZUN::Mission*, const ZUN::Mission*);
    Lines calls;
    bool hosted;
  } steps[] = {
      {"show the first", [](auto* a, auto*) { ZUN::ScreenInterface::ShowMissionText(a, 0, Closed); },
       {"open", "mode 0", "rect", "mission Founding", "callback"}, true},
      {"slide it away", [](auto*, auto*) { ZUN::ScreenInterface::Refresh(); }, {"hide"}, true},
      {"a second replaces it", [](auto*, auto* b) { ZUN::ScreenInterface::ShowMissionText(b, 2, nullptr); },
       {"deleted", "open", "mode 2", "rect", "mission Harvest", "no callback"}, true},
      {"close it", [](auto*, auto*) { ZUN::ScreenInterface::ClearText(); }, {"deleted"}, false},
      {"close without one", [](auto*, auto*) { ZUN::ScreenInterface::ClearText(); }, {}, false},
      {"hide without one", [](auto*, auto*) { ZUN::ScreenInterface::Refresh(); }, {}, false},
      {"a briefing whose layout failed", [](auto* a, auto*) {
         // Raised just for this one call, because the test opens a working briefing again after
         // the table.
         g_BriefingFails = true;
         ZUN::ScreenInterface::ShowMissionText(a, 0, Closed);
         g_BriefingFails = false;
       }, {"open"}, false},
  };
  // The check on the hosted briefing is an ASSERT because the lines after it dereference the
  // pointer. A briefing told to hide still counts as hosted: the fake logs "hide" and never
  // finishes sliding away.
  for (const auto& s : steps) {
    s.step(&founding, &harvest);
    EXPECT_EQ(Take(), s.calls) << s.what;
    ASSERT_EQ(screen->GetHostedText() != nullptr, s.hosted) << s.what;
    if (s.hosted) {
      EXPECT_EQ(screen->GetHostedText()->Bounds(), place) << s.what;
      EXPECT_EQ(screen->GetHostedText()->GetParent(), screen) << s.what;
    }
  }
  // Being hidden, replaced or cleared does not run the close callback, and neither does a failed
  // opening.
  EXPECT_EQ(g_Closed, 0);

  // The hosted briefing hears the main window's keys; it is deleted with the screen interface.
  ZUN::ScreenInterface::ShowMissionText(&founding, 0, Closed);
  // Drops the lines of the opening, so that the next comparison sees the key alone.
  Take();
  EXPECT_EQ(screen->OnTerminalKey(KOB::Terminal::KeyEvent{}), 0);
  EXPECT_EQ(Take(), Lines{"key"});
  DOKA::CScreenInterfaceDlg::Destroy();
  EXPECT_EQ(Take(), Lines{"deleted"});
  // Without a screen interface the forwarders do nothing.
  ZUN::ScreenInterface::ShowMissionText(&founding, 0, Closed);
  ZUN::ScreenInterface::Refresh();
  ZUN::ScreenInterface::ClearText();
  EXPECT_TRUE(Take().empty());
}

// While a briefing is on screen the keys it passes on reach neither the cameras nor the game
// keys (the game menu among them); once it is gone or hidden they do.
TEST_F(Screens, KeysTheBriefingPassesOnGoNowhereWhileItIsOnScreen) {
  SampleLayouts layouts;
  ZUNTest::NullInterface ui(1024, 768);
  DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
  ASSERT_NE(screen, nullptr);
  DOKA::DOKATerminalTarget target;
  // Sends through the terminal target rather than to the screen interface, so the whole key path
  // is covered. A result of 0 means the key was used up, 1 that it was passed on.
  const auto send = [&](int kind, int vk) { return target.OnKey(KOB::Terminal::KeyEvent{kind, vk, 0}); };
  g_BriefingKeyAnswer = 1;
  ZUN::ScreenInterface::ShowMissionText(&founding, 0, Closed);
  // Hosting a briefing is not enough to hold keys back; the screen interface must be shown too.
  // The checks after the loop take away one condition at a time: first the interface is hidden
  // with the briefing still hosted, then it is shown with no briefing.
  screen->Show(true);
  EXPECT_FALSE(ZUN::InGameUI::IsInGameMainMenuOpen());
  for (const int vk : {27, 13, int('P'), 0x79}) {
    // The fake answers 1 here, yet the target returns 0 for a press: it is swallowed after the
    // briefing declined it. A release keeps its 1.
    EXPECT_EQ(send(KOB::Terminal::KEY_DOWN, vk), 0) << vk;
    EXPECT_EQ(send(KOB::Terminal::KEY_UP, vk), 1) << vk << ": a release goes on";
  }
  screen->Show(false);
  EXPECT_EQ(send(KOB::Terminal::KEY_DOWN, 'P'), 1);
  screen->Show(true);
  ZUN::ScreenInterface::ClearText();
  EXPECT_EQ(send(KOB::Terminal::KEY_DOWN, 'P'), 1);
  // SetUp does not reset this global, so the test puts the default back itself for the tests that
  // follow.
  g_BriefingKeyAnswer = 0;
  Take();
}

TEST_F(Screens, TheBriefingAndTheEditorsMinimapFollowTheirPlacesWhenTheScreenSizeChanges) {
  SampleLayouts layouts;
  ZUNTest::NullInterface ui(800, 600);
  DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
  DOKA::CEditorInterfaceDlg* editor = UI::GetEditorInterface();
  ASSERT_TRUE(screen && editor);
  ASSERT_TRUE(editor->IsReady());
  ASSERT_NE(editor->GetMinimap(), nullptr);
  ZUN::ScreenInterface::ShowMissionText(&founding, 0, Closed);
  // Looks the control up anew on each call and returns a copy of its rect, since the place
  // controls move with every change of size.
  const auto place = [](DOKA::CUIDialog* dlg, DOKA::s32 id) { return dlg->GetControl<DOKA::CUIControl>(id)->Bounds(); };
  for (const Rect& size : {Rect{0, 0, 799, 599}, Rect{0, 0, 1279, 719}, Rect{0, 0, 1023, 767}}) {
    // Rects here have inclusive edges while the terminal takes a width and height, hence the + 1:
    // right 1279 becomes 1280. The size must be set before the notice below, which carries only
    // its kind. The first size equals the starting one and covers a notice without a change.
    KOB::Terminal::SetSize(size.right + 1, size.bottom + 1, false);
    DOKA::DOKATerminalTarget().OnNotify(KOB::Terminal::NOTIFY_SIZE);
    EXPECT_EQ(screen->Bounds(), size);
    EXPECT_EQ(screen->GetHostedText()->Bounds(), place(screen, DOKA::CScreenInterfaceDlg::kIdPlaceText));
    EXPECT_EQ(editor->GetMinimap()->Bounds(), place(editor, DOKA::CEditorInterfaceDlg::kIdPlaceMinimap));
  }
  // The bottom-left corner of the last size.
  EXPECT_EQ(editor->GetMinimap()->Bounds(), (Rect{8, 560, 207, 759}));
}

TEST_F(Screens, WithoutItsPlaceTheBriefingStaysWhereItIsButStillGetsTheMissionAndTheCallback) {
  SampleLayouts layouts;
  // Replaces both samples with dialogs that have no controls, so the lookups of the place controls
  // find nothing. This has to come before the interface is made.
  layouts.mem->Put("data/doka/ScreenInterface.ini", "[ScreenInterface]\nType=Dialog\nRectWH=0,0,800,600\n");
  layouts.mem->Put("data/doka/EditorInterface.ini", "[EditorInterface]\nType=Dialog\nRectWH=0,0,800,600\n");
  ZUNTest::NullInterface ui(800, 600);
  ZUN::ScreenInterface::ShowMissionText(&founding, 0, Closed);
  // The same sequence as with the sample layout except for "rect": without a place the briefing is
  // not moved, but the later calls still follow.
  EXPECT_EQ(Take(), (Lines{"open", "mode 0", "mission Founding", "callback"}));
  auto* hosted = static_cast<FakeBriefing*>(DOKA::CScreenInterfaceDlg::Get()->GetHostedText());
  ASSERT_NE(hosted, nullptr);
  EXPECT_EQ(hosted->Bounds(), (Rect{0, 0, 99, 49}));
  ASSERT_NE(hosted->callback_, nullptr);
  // Calls the stored pointer as the briefing would, which shows that the callback handed over is
  // the very function given to ShowMissionText.
  hosted->callback_();
  EXPECT_EQ(g_Closed, 1);
  // The editor's minimap keeps the place it was made with.
  ASSERT_NE(UI::GetEditorInterface()->GetMinimap(), nullptr);
  EXPECT_EQ(UI::GetEditorInterface()->GetMinimap()->Bounds(), (Rect{0, 0, 49, 49}));
}

TEST_F(Screens, TheEditorInterfacesGlobalFlagAndItsMinimapUnderHideMinimap) {
  const struct {
    int hideMinimap;
    bool hooks;
  } cases[] = {{0, true}, {1, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "HideMinimap " << c.hideMinimap << " hooks " << c.hooks);
    // The interface makes its minimap through the hooks, so they are emptied before it is
    // constructed. This case comes last because nothing in the loop puts them back; TearDown does.
    if (!c.hooks) DOKA::CEditorInterfaceDlg::SetMinimapHooks({});
    Config config(c.hideMinimap);
    SampleLayouts layouts;
    ZUNTest::NullInterface ui(800, 600);
    DOKA::CEditorInterfaceDlg* editor = UI::GetEditorInterface();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsReady());
    EXPECT_EQ(editor->IsMinimapWanted(), c.hideMinimap == 0);
    DOKA::CWindow* minimap = editor->GetMinimap();
    ASSERT_EQ(minimap != nullptr, c.hooks);
    const auto minimapShown = [&] { return minimap && minimap->HasStyle(DOKA::kStyleVisible); };
    // The host made it hidden.
    EXPECT_FALSE(DOKA::CEditorInterfaceDlg::IsShownGlobal());
    EXPECT_FALSE(minimapShown());
    // The minimap's state for "HideMinimap" 0 and 1.
    const struct {
      const char* what;
      void (*step)(DOKA::CEditorInterfaceDlg*);
      bool shown, minimap[2];
    } steps[] = {
        {"shown", [](auto*) { DOKA::CEditorInterfaceDlg::ShowGlobal(true); }, true, {true, false}},
        {"minimap off", [](auto* e) { e->SetMinimapShown(false); }, true, {false, false}},
        {"the layout's Show reads the setting again", [](auto* e) { e->Show(); }, true, {true, false}},
        {"hidden", [](auto*) { DOKA::CEditorInterfaceDlg::ShowGlobal(false); }, false, {false, false}},
        {"shown again", [](auto*) { DOKA::CEditorInterfaceDlg::ShowGlobal(true); }, true, {true, false}},
        {"the editor asks for it", [](auto* e) { e->SetMinimapShown(true); }, true, {true, true}},
        {"hidden again", [](auto*) { DOKA::CEditorInterfaceDlg::ShowGlobal(false); }, false, {false, false}},
        {"shown, still wanted", [](auto*) { DOKA::CEditorInterfaceDlg::ShowGlobal(true); }, true, {true, true}},
        {"off while shown, hidden and shown", [](auto* e) {
           // The choice made while shown survives hiding and showing. ShowGlobal does not read the
           // setting again, otherwise "HideMinimap" 0 would bring the minimap back here; the
           // editor's own Show does read it.
           e->SetMinimapShown(false);
           DOKA::CEditorInterfaceDlg::ShowGlobal(false);
           DOKA::CEditorInterfaceDlg::ShowGlobal(true);
         }, true, {false, false}},
    };
    for (const auto& s : steps) {
      s.step(editor);
      EXPECT_EQ(DOKA::CEditorInterfaceDlg::IsShownGlobal(), s.shown) << s.what;
      if (c.hooks) {
        // The setting itself picks the column. With "HideMinimap" 1 the minimap stays away until
        // SetMinimapShown(true) overrides the setting, and it then returns after a hide and show.
        EXPECT_EQ(minimapShown(), s.minimap[c.hideMinimap]) << s.what;
      }
    }
    // Clicks reach the editor interface only where its minimap lies.
    if (c.hooks) {
      editor->SetMinimapShown(true);
      const Rect m = minimap->Bounds();
      EXPECT_TRUE(editor->HitTest(DOKA::Point{DOKA::s16(m.left + 5), DOKA::s16(m.top + 5)}));
    }
    EXPECT_FALSE(editor->HitTest(DOKA::Point{700, 100}));
  }
  // Without an interface the global functions do nothing.
  DOKA::CEditorInterfaceDlg::ShowGlobal(true);
  EXPECT_FALSE(DOKA::CEditorInterfaceDlg::IsShownGlobal());
}

// The way out of the editor: its leave button stands where the in-game interface has its main
// menu button, takes the clicks there, and its help text names the key the editor is left with
// at the time the interface shows.
TEST_F(Screens, TheEditorInterfacesLeaveButtonNamesTheKeyOfTheWayBack) {
  Config config(0);
  SampleLayouts layouts;
  ZUNTest::NullInterface ui(800, 600);
  DOKA::CEditorInterfaceDlg* editor = UI::GetEditorInterface();
  ASSERT_NE(editor, nullptr);
  auto* leave = editor->GetControl<DOKA::CUIControl>(DOKA::CEditorInterfaceDlg::kIdLeave);
  ASSERT_NE(leave, nullptr);
  auto* menu = UI::GetInGameInterface()->GetControl<DOKA::CUIControl>(DOKA::CInGameInterfaceDlg::kIdMainMenu);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(leave->Bounds(), menu->Bounds());
  const Rect r = leave->Bounds();
  EXPECT_TRUE(editor->HitTest(DOKA::Point{DOKA::s16(r.left + 5), DOKA::s16(r.top + 5)}));
  // The key table is shared by the whole program, so it is copied here and put back at the end. No
  // ASSERT may stand in between: it would leave the test early and later tests would find the
  // one-entry table.
  std::vector<DOKA::KeyFunction> saved;
  DOKA::GetSetupKeys().CopyTable(saved);
  const struct {
    int modifiers, key;
    const char* help;
  } cases[] = {
      {DOKA::kBindCtrl, 69, "Back to the game (Ctrl+E)"},
      {0, 116, "Back to the game (F5)"},
      {0, -1, "Back to the game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.help);
    DOKA::KeyFunction toggle;
    toggle.id = DOKA::CEditorInterfaceDlg::kLeaveFunction;
    toggle.modifiers = c.modifiers;
    toggle.key = c.key;
    DOKA::GetSetupKeys().SetTable({toggle});
    // The help text is made on showing, so the table must be set first. Hiding again at the end of
    // the round makes the next call a fresh showing that picks up the next key. Key 69 with Ctrl
    // gives "(Ctrl+E)", while -1, no key bound, drops the brackets altogether.
    DOKA::CEditorInterfaceDlg::ShowGlobal(true);
    EXPECT_EQ(std::string(leave->GetHelpText(DOKA::Point{r.left, r.top})), c.help);
    DOKA::CEditorInterfaceDlg::ShowGlobal(false);
  }
  DOKA::GetSetupKeys().SetTable(saved);
}

TEST_F(Screens, TheScreenshotNoticeHasAThumbnailOfItsFramesSizeUnderItsOtherControls) {
  SampleLayouts layouts;
  ZUNTest::NullInterface ui(1024, 768);
  DOKA::CInGameInterfaceDlg* ingame = UI::GetInGameInterface();
  ASSERT_NE(ingame, nullptr);
  // Declared after the interface so that the notice is deleted before its parent window goes.
  std::unique_ptr<DOKA::CWindow> window(DOKA::CreateScreenshotNoticePanel(ingame));
  auto* notice = dynamic_cast<DOKA::CScreenshotNotifyDlg*>(window.get());
  ASSERT_NE(notice, nullptr);
  ASSERT_EQ(notice->GetLoadResult(), nullptr);
  DOKA::CUIControl* frame = notice->GetControl<DOKA::CUIControl>(DOKA::CScreenshotNotifyDlg::kIdFrame);
  ASSERT_NE(frame, nullptr);
  DOKA::CUIButton* thumbnail = notice->GetThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->GetId(), DOKA::CScreenshotNotifyDlg::kIdThumbnail);
  EXPECT_EQ(thumbnail->Bounds(), frame->Bounds());
  ASSERT_NE(thumbnail->GetImage(), nullptr);
  // 176 x 132 has the same 4:3 proportion as the 1024 x 768 screen. The cell width equals the
  // image width, so the button takes the whole image as one column.
  EXPECT_EQ(thumbnail->GetImage()->GetWidth(), 176);
  EXPECT_EQ(thumbnail->GetImage()->GetHeight(), 132);
  EXPECT_EQ(thumbnail->GetCellWidth(), 176);
  EXPECT_TRUE(thumbnail->HasStyle(DOKA::kStyleVisible));
  EXPECT_FALSE(thumbnail->HasStyle(DOKA::kStyleDisabled));
  // The thumbnail takes the place of the frame, which is hidden once there is a picture to show;
  // without a picture it stays visible.
  EXPECT_FALSE(frame->HasStyle(DOKA::kStyleVisible));
  // The bottom of the notice's children.
  EXPECT_EQ(notice->GetLastChild(), thumbnail);
  EXPECT_TRUE(notice->HasStyle(DOKA::kStyleVisible));
}

TEST_F(Screens, AScreenshotNoticeWithoutItsLayoutOrWithoutARenderedScreenStaysEmpty) {
  {
    // No layout: an empty notice all the same, for its time on screen.
    SampleLayouts layouts;
    layouts.mem->Put("data/doka/screenshotnotify.ini", "");
    ZUNTest::NullInterface ui(800, 600);
    std::unique_ptr<DOKA::CWindow> window(DOKA::CreateScreenshotNoticePanel(UI::GetInGameInterface()));
    auto* notice = dynamic_cast<DOKA::CScreenshotNotifyDlg*>(window.get());
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice->GetLoadResult(), nullptr);
    EXPECT_EQ(notice->GetThumbnail(), nullptr);
    EXPECT_EQ(notice->GetFirstChild(), nullptr);
  }
  // No rendered screen: the frame stays, black, without a thumbnail.
  SampleLayouts layouts;
  // A bare desktop in memory stands in for the full interface, so nothing has been rendered to
  // take a picture from. The resource loader has to be installed by hand here. The layouts of the
  // block above are already gone, which matters because their destructor would otherwise clear the
  // new root.
  DokaTest::MemDesktop screen{1024, 768};
  DOKA::CDefRL resources;
  DOKA::SetResourceLoader(&resources);
  {
    // The inner block ends the lives of the notice and its parent, in that order, before the
    // resource loader is taken away below.
    DOKA::CInGameInterfaceDlg ingame(screen.desktop);
    std::unique_ptr<DOKA::CWindow> window(DOKA::CreateScreenshotNoticePanel(&ingame));
    auto* notice = dynamic_cast<DOKA::CScreenshotNotifyDlg*>(window.get());
    ASSERT_NE(notice, nullptr);
    // A missing picture is not a load error: the layout loaded, and only the thumbnail is absent.
    EXPECT_EQ(notice->GetLoadResult(), nullptr);
    EXPECT_EQ(notice->GetThumbnail(), nullptr);
    DOKA::CUIControl* frame = notice->GetControl<DOKA::CUIControl>(DOKA::CScreenshotNotifyDlg::kIdFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->HasStyle(DOKA::kStyleVisible));
  }
  DOKA::SetResourceLoader(nullptr);
}

}  // namespace
