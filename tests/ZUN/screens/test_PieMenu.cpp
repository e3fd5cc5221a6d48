// The pie menu: slot geometry and its configuration file, hit circles, placement at the desktop's
// edges, hover over items and sub-items with their rollover texts, clicks by item state, and the
// listener's opening and closing, over a fake executor.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geMenuExec.h"
#include "ZUN/screens/PieMenu.h"
#include "ZUN/screens/PieMenuWnd.h"
#include "ZUN/screens/RolloverTextDlg.h"
#include "ZUN/shell/DbgDialogs.h"
#include "ZUN/shell/InGameUI.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace {

using DOKA::CPieMenuWnd;
using KOB::s32;
using ZUN::CPieMenuConfig;
using ZUN::PieMenu;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PieMenuSlots, EightNeighboursRowByRowWithTruncatedDiagonals) {
  struct Case {
    s32 d;
    std::vector<s32> x, y;
  } cases[] = {
      {50, {-35, 0, 35, -50, 50, -35, 0, 35}, {-35, -50, -35, 0, 0, 35, 50, 35}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      // 1 / sqrt(2) truncates to 0: the diagonals fall on the centre.
      {1, {0, 0, 0, -1, 1, 0, 0, 0}, {0, -1, 0, 0, 0, 0, 1, 0}},
      {100, {-70, 0, 70, -100, 100, -70, 0, 70}, {-70, -100, -70, 0, 0, 70, 100, 70}},
      // A negative distance mirrors the slots (truncation toward zero, not down).
      {-50, {35, 0, -35, 50, -50, 35, 0, -35}, {35, 50, 35, 0, 0, -35, -50, -35}},
  };
  for (const Case& c : cases) {
    s32 x[8], y[8];
    CPieMenuConfig::Slots(c.d, x, y);
    EXPECT_EQ(std::vector<s32>(x, x + 8), c.x) << c.d;
    EXPECT_EQ(std::vector<s32>(y, y + 8), c.y) << c.d;
  }
}

struct PieMenuFiles : ::testing::Test {
  PieMenuFiles() {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  ~PieMenuFiles() override { KOB::FS::ClearRoot(); }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

TEST_F(PieMenuFiles, ConfigReadsElementsAnywhereLaterOnesWin) {
  mem->Put(CPieMenuConfig::kFile,
           "<menu><look><hintIconFgImage value=\"a.tga\"/><smallIconFgImage value=\"s.tga\"/>"
           "</look><padding valueX=\"4\" valueY=\"-6\"/><small_icons_offset value=\"10\"/>"
           "<small_icons_offset value=\"50\"/><hint_icons_offset value=\"20\"/>"
           "<tooltip_center_offset value=\"7\"/><tooltip_small_offset value=\"8\"/>"
           "<unknown value=\"1\"/></menu>");
  CPieMenuConfig c;
  c.Load();
  EXPECT_EQ(c.hintIconFgImage, "a.tga");
  EXPECT_EQ(c.smallIconFgImage, "s.tga");
  EXPECT_EQ(c.largeIconFgImage, "");
  EXPECT_EQ(c.paddingX, 4);
  EXPECT_EQ(c.paddingY, -6);
  EXPECT_EQ(c.smallIconsOffset, 50);
  EXPECT_EQ(c.hintIconsOffset, 20);
  EXPECT_EQ(c.tooltipCenterOffset, 7);
  EXPECT_EQ(c.tooltipSmallOffset, 8);
  EXPECT_EQ(c.itemX[2], 35);
  EXPECT_EQ(c.subItemY[1], -20);
}

TEST_F(PieMenuFiles, BadFilesKeepWhatWasReadAndStillComputeTheSlots) {
  // Cut off after the offset: the syntax error leaves the values read before it.
  mem->Put(CPieMenuConfig::kFile, "<menu><small_icons_offset value=\"50\"/><padding valueX=");
  CPieMenuConfig cut;
  cut.Load();
  EXPECT_EQ(cut.smallIconsOffset, 50);
  EXPECT_EQ(cut.paddingX, 0);
  EXPECT_EQ(cut.itemX[4], 50);

  CPieMenuConfig missing;
  missing.Load("data/doka/none.xml");
  EXPECT_EQ(missing.smallIconsOffset, 0);
  EXPECT_EQ(missing.itemX[4], 0);
  EXPECT_EQ(missing.hintIconFgImage, "");
}

TEST_F(PieMenuFiles, SampleConfigGivesTheSlots) {
  mem->Put(CPieMenuConfig::kFile,
           ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/menuConfig.xml"));
  CPieMenuConfig c;
  c.Load();
  EXPECT_EQ(c.itemX[0], -65);
  EXPECT_EQ(c.itemY[6], 92);
  EXPECT_EQ(c.subItemX[7], 28);
  EXPECT_EQ(c.paddingY, 4);
  EXPECT_EQ(c.tooltipSmallOffset, 20);
}

TEST(PieMenuHitCircle, RadiusFromWidthAroundTheBoxCentre) {
  struct Case {
    const char* what;
    s32 x0, y0, x1, y1, px, py;
    bool in;
  } cases[] = {
      {"centre", 0, 0, 10, 10, 5, 5, true},
      {"on the radius (5 + 3)", 0, 0, 10, 10, 13, 5, true},
      {"just outside", 0, 0, 10, 10, 14, 5, false},
      {"diagonal inside", 0, 0, 10, 10, 10, 10, true},  // 25 + 25 <= 64
      {"diagonal outside", 0, 0, 10, 10, 11, 11, false},  // 36 + 36 > 64
      {"height plays no part", 0, 0, 10, 100, 5, 59, false},
      {"empty box: radius 3", 4, 4, 4, 4, 7, 4, true},
      {"empty box: beyond 3", 4, 4, 4, 4, 8, 4, false},
      {"negative width: radius 3", 10, 0, 0, 0, 8, 0, true},
      {"negative centre rounds toward zero", -11, -11, 0, 0, -8, -5, true},
      {"far points do not overflow", -2000000000, 0, 2000000000, 0, 2000000000, 0, true},
      {"far away", 0, 0, 10, 10, 2000000000, -2000000000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CPieMenuWnd::InHitCircle(c.x0, c.y0, c.x1, c.y1, c.px, c.py), c.in) << c.what;
}

TEST(PieMenuPlacement, CentreKeptInsideTheDesktopByTheMargins) {
  struct Case {
    const char* what;
    s32 x, y;
    s32 wantX, wantY;
    bool moved;
  } cases[] = {
      {"middle", 160, 120, 160, 120, false},
      {"top left", 5, 5, 70, 60, true},
      {"right edge", 315, 120, 240, 120, true},
      {"bottom edge", 160, 239, 160, 150, true},
      {"exactly at the margins", 70, 60, 70, 60, false},
      {"exactly at the far margins", 240, 150, 240, 150, false},
  };
  for (const Case& c : cases) {
    s32 x = c.x, y = c.y;
    EXPECT_EQ(CPieMenuWnd::ClampCentre(x, y, 320, 240, 70, 60, 80, 90), c.moved) << c.what;
    EXPECT_EQ(x, c.wantX) << c.what;
    EXPECT_EQ(y, c.wantY) << c.what;
  }
}

// Items by position with their states; GetIndexByPosition builds the sub-items of an item.
struct FakeExec : TAZ::IMenuExec {
  std::map<s32, s32> items;                  // position -> state
  std::map<s32, std::map<s32, s32>> subs;    // item -> (position -> state)
  s32 built = -1;
  std::vector<s32> builds, selected, subSelected;
  s32 selectResult = 1;
  s32 openResult = 1;
  bool open = false, targetMode = false;
  int closes = 0;
  std::string text, cursor;
  std::string targetText = "Back";
  // Names for the items and sub-items in place of "item p" and "sub p.q", taken in turn.
  std::vector<std::string> names;

  const char* GetTargetItemIcon() override { return "centre.tga"; }
  const char* GetTargetItemText() override { return targetText.c_str(); }
  const char* GetItemIcon(s32 p) override { return items.count(p) ? "item.tga" : nullptr; }
  const char* GetItemText(s32 p) override {
    text = names.empty() ? "item " + std::to_string(p) : names[size_t(p) % names.size()];
    return text.c_str();
  }
  s32 GetItemState(s32 p) override { return items.count(p) ? items[p] : 0; }
  void GetIndexByPosition(s32 p) override {
    built = p;
    builds.push_back(p);
  }
  const char* GetSubItemIcon(s32 q) override {
    return built >= 0 && subs[built].count(q) ? "sub.tga" : nullptr;
  }
  const char* GetSubItemText(s32 q) override {
    text = names.empty() ? "sub " + std::to_string(built) + "." + std::to_string(q)
                         : names[size_t(built * 8 + q + 3) % names.size()];
    return text.c_str();
  }
  s32 GetSubItemState(s32 q) override { return built >= 0 && subs[built].count(q) ? subs[built][q] : 0; }
  s32 SelectItem(s32 p) override {
    selected.push_back(p);
    return selectResult;
  }
  s32 SelectSubItem(s32 q) override {
    subSelected.push_back(q);
    return 1;
  }
  void Refresh() override {}
  bool ExecuteTarget(s32, const KOB::Point&) override { return true; }
  s32 Open(s32, const KOB::Point&) override {
    open = openResult == 1;
    return openResult;
  }
  void Close() override {
    open = false;
    ++closes;
  }
  bool IsOpen() override { return open; }
  bool IsTargetMode() override { return targetMode; }
  bool VerifyTarget(s32, const KOB::Point&) override { return false; }
  s32* GetTarget() override { return nullptr; }
  std::string* GetTargetDescription() override { return &text; }
  std::string* GetTargetCursor() override { return &cursor; }
  void ClearItems() override { built = -1; }
};

// The interface on the null device at 320 x 240 with the tooltip's layout; the configuration
// gives items 50 and sub-items 20 pixels out, with no frame images (hit circles of radius 3).
struct PieMenuWindow : ::testing::Test {
  PieMenuWindow() {
    mem = new KOBTest::MemFS;
    mem->Put("data/doka/RollOverTextDlg.ini",
             ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/RollOverTextDlg.ini"));
    mem->Put("ui/doka/Fonts/Sans14.apf", ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    config.smallIconsOffset = 50;
    config.hintIconsOffset = 20;
    config.tooltipSmallOffset = 5;
    config.ComputeSlots();
    auto owned = std::make_unique<FakeExec>();
    exec = owned.get();
    PieMenu::Set(std::make_unique<PieMenu>(std::move(owned), config));
  }
  ~PieMenuWindow() override {
    PieMenu::Set(nullptr);
    DOKA::CRolloverTextDlg::Hide();
    KOB::FS::ClearRoot();
  }
  CPieMenuWnd* OpenAt(s32 x, s32 y) {
    EXPECT_EQ(PieMenu::Get()->OnMouse({KOB::Terminal::MOUSE_RDOWN, x, y, 0}), 0);
    return PieMenu::GetWindow();
  }
  static void MoveMouse(CPieMenuWnd* w, s32 x, s32 y) {
    w->OnMouse(DOKA::kMsgMouseMove, DOKA::Point{KOB::s16(x), KOB::s16(y)});
  }
  static std::string Tip() {
    DOKA::CRolloverTextDlg* tip = DOKA::CRolloverTextDlg::Get();
    return tip ? tip->GetText() : "";
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  ZUNTest::NullInterface ui{320, 240};
  CPieMenuConfig config;
  FakeExec* exec = nullptr;
};

TEST_F(PieMenuWindow, HoverFollowsItemsAndSubItems) {
  exec->items = {{1, 2}, {4, 1}};
  exec->subs[1] = {{0, 2}, {4, 2}};
  CPieMenuWnd* w = OpenAt(160, 120);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetCentreX(), 160);
  EXPECT_EQ(w->GetCentreY(), 120);
  struct Step {
    const char* what;
    s32 x, y;
    s32 hovered, sub, expanded;
    std::string tip;
  } steps[] = {
      {"onto item 1 (above the centre)", 160, 70, 1, -1, 1, "item 1"},
      {"within item 1 again: rebuilt", 161, 71, 1, -1, 1, "item 1"},
      {"onto its sub-item 4 (right of it)", 180, 70, 1, 4, 1, "sub 1.4"},
      {"onto its sub-item 0 (up left)", 146, 56, 1, 0, 1, "sub 1.0"},
      // Straight from an item to the centre: the level's text.
      {"onto the centre", 160, 120, -1, -1, -1, "Back"},
      {"onto item 4, disabled but hovered", 210, 120, 4, -1, 4, "item 4"},
      {"an empty position hovers nothing", 125, 155, -1, -1, -1, ""},
  };
  for (const Step& s : steps) {
    MoveMouse(w, s.x, s.y);
    EXPECT_EQ(w->GetHoveredItem(), s.hovered) << s.what;
    EXPECT_EQ(w->GetHoveredSubItem(), s.sub) << s.what;
    EXPECT_EQ(w->GetExpandedItem(), s.expanded) << s.what;
    EXPECT_EQ(exec->built, s.expanded) << s.what;
    EXPECT_EQ(Tip(), s.tip) << s.what;
  }
}

TEST_F(PieMenuWindow, ClicksByItemState) {
  exec->items = {{1, 2}, {4, 1}};
  exec->subs[1] = {{4, 2}, {0, 1}};
  CPieMenuWnd* w = OpenAt(160, 120);
  ASSERT_NE(w, nullptr);
  const auto click = [&](s32 x, s32 y) {
    MoveMouse(w, x, y);
    w->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{KOB::s16(x), KOB::s16(y)});
  };
  click(210, 120);  // disabled item
  click(125, 155);  // hidden position
  EXPECT_TRUE(exec->selected.empty());
  MoveMouse(w, 160, 70);  // expand item 1
  click(146, 56);         // its disabled sub-item
  EXPECT_TRUE(exec->subSelected.empty());
  click(180, 70);  // its enabled sub-item
  EXPECT_EQ(exec->subSelected, std::vector<s32>{4});
  click(160, 70);
  EXPECT_EQ(exec->selected, std::vector<s32>{1});
  EXPECT_EQ(PieMenu::GetWindow(), w);  // the next level shows in place
  click(160, 120);                     // the centre goes back a level
  EXPECT_EQ(exec->selected, (std::vector<s32>{1, -1}));
  exec->selectResult = 2;  // the selection closes the menu
  click(160, 70);
  EXPECT_EQ(PieMenu::GetWindow(), nullptr);
  EXPECT_FALSE(exec->open);
}

TEST_F(PieMenuWindow, ListenerOpensAndClosesTheMenu) {
  using KOB::Terminal::KeyEvent;
  using KOB::Terminal::MouseEvent;
  PieMenu* menu = PieMenu::Get();
  // Closed: Escape, left presses and moves pass on.
  EXPECT_EQ(menu->OnKey(KeyEvent{KOB::Terminal::KEY_DOWN, 27, 0}), 1);
  EXPECT_EQ(menu->OnMouse(MouseEvent{KOB::Terminal::MOUSE_LDOWN, 5, 5, 0}), 1);
  EXPECT_EQ(menu->OnMouse(MouseEvent{KOB::Terminal::MOUSE_MOVE, 5, 5, 0}), 1);
  // An executor that refuses leaves no window.
  exec->openResult = 0;
  EXPECT_EQ(OpenAt(100, 100), nullptr);
  exec->openResult = 1;
  ASSERT_NE(OpenAt(100, 100), nullptr);
  EXPECT_TRUE(PieMenu::IsOpen());
  EXPECT_EQ(menu->OnMouse(MouseEvent{KOB::Terminal::MOUSE_MOVE, 5, 5, 0}), 0);  // swallowed
  EXPECT_EQ(OpenAt(100, 100), nullptr);  // a right press while open closes
  EXPECT_FALSE(PieMenu::IsOpen());
  ASSERT_NE(OpenAt(100, 100), nullptr);  // and the next one opens again
  EXPECT_EQ(menu->OnKey(KeyEvent{KOB::Terminal::KEY_DOWN, 27, 0}), 0);
  EXPECT_EQ(PieMenu::GetWindow(), nullptr);
  // A left press the window rejects closes it, and is consumed.
  ASSERT_NE(OpenAt(100, 100), nullptr);
  EXPECT_EQ(menu->OnMouse(MouseEvent{KOB::Terminal::MOUSE_LDOWN, 2, 2, 0}), 0);
  EXPECT_EQ(PieMenu::GetWindow(), nullptr);
  // Close without a window still closes every level of the executor.
  const int closes = exec->closes;
  PieMenu::Close();
  EXPECT_EQ(exec->closes, closes + 1);
  // Without a pie menu nothing is open and closing does nothing.
  PieMenu::Free();
  EXPECT_EQ(PieMenu::Get(), nullptr);
  EXPECT_FALSE(PieMenu::IsOpen());
  PieMenu::Close();
}

TEST_F(PieMenuWindow, OpeningAtTheEdgeMovesTheMenuInside) {
  CPieMenuWnd* w = OpenAt(318, 238);
  ASSERT_NE(w, nullptr);
  // No frames: margins are the item and sub-item reaches, 50 + 20.
  EXPECT_EQ(w->GetMarginRight(), 70);
  EXPECT_EQ(w->GetMarginBottom(), 70);
  EXPECT_EQ(w->GetCentreX(), 250);
  EXPECT_EQ(w->GetCentreY(), 170);
  DOKA::Rect r;
  w->GetRect(r);
  EXPECT_EQ((r.left + r.right + 1) / 2, 250);
  EXPECT_EQ((r.top + r.bottom + 1) / 2, 170);
}

// A listener that notes the keys of answering (Escape, Return and their characters) it sees and
// passes everything on: it stands for the console, the tools and the editor, which the game offers
// keys before the pie menu, and for the key bindings after it.
struct AnswerKeys : KOB::Terminal::Target {
  int seen = 0;
  int OnKey(const KOB::Terminal::KeyEvent& e) override {
    if (e.vk == 13 || e.vk == 27 || e.ch == 13 || e.ch == 27 || e.ch == 10) ++seen;
    return 1;
  }
};

// The pie menu among the game's listeners, open over each window that answers Escape or Return,
// with the scripts' debug boxes' layouts.
struct PieMenuKeys : PieMenuWindow {
  PieMenuKeys() {
    const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
    for (const char* name :
         {"dbglistbox.ini", "dbgChoose.ini", "dbgTextInput.ini", "GalleryStyles.ini", "help.ini"})
      mem->Put(std::string("data/doka/") + name, ReadFile(doka + name));
    for (const char* font : {"ui/doka/Fonts/Sans14b.apf", "ui/doka/Fonts/Sans16b.apf"})
      mem->Put(font, ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    KOB::Terminal::AddTarget(&before);
    KOB::Terminal::AddTarget(ZUN::GetTerminal()->GetXJOSWindow());
    ZUN::InGameUI::RegisterTerminalTarget();
    PieMenu::Register();
    KOB::Terminal::AddTarget(&after);
  }
  ~PieMenuKeys() override {
    KOB::Terminal::RemoveTarget(ZUN::GetTerminal()->GetXJOSWindow());
    KOB::Terminal::RemoveTarget(PieMenu::Get());
  }
  // A press as the main window delivers it: down, the character, up; held, it repeats.
  static void Press(KOB::s32 vk, bool held = false) {
    KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, vk, 0);
    if (held) KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, vk, 0);
    KOB::Terminal::SendKey(KOB::Terminal::KEY_CHAR, -1, vk);
    KOB::Terminal::SendKey(KOB::Terminal::KEY_UP, vk, 0);
    ZUN::InGameUI::ProcessMessages();
  }
  AnswerKeys before, after;
};

TEST_F(PieMenuKeys, AnOpenMenuTakesEscapeAndReturnFromEverythingBeneath) {
  using DOKA::CDbgListbox;
  using DOKA::CDbgTextInput;
  DOKA::CWindow* desktop = ZUN::GetDesktop();
  struct Beneath {
    const char* what;
    std::function<void()> open;
    // What the window beneath shows of itself: it must not change while the menu is open.
    std::function<std::string()> state;
  } cases[] = {
      {"the listeners alone (the editor's brush, the game menu's key)", [] {},
       [] { return std::string(); }},
      {"a script's text input, its line focused",
       [desktop] {
         ASSERT_TRUE(DOKA::OpenDbgTextInput(desktop, "line", "Name?"));
         CDbgTextInput* box = DOKA::FindDbgTextInput(desktop, "line");
         desktop->GetDesktop()->SetFocus(box->GetEdit());
         box->GetEdit()->SetText("Aurelia", true);
       },
       [desktop] {
         CDbgTextInput* box = DOKA::FindDbgTextInput(desktop, "line");
         return !box            ? std::string("closed")
                : box->IsDone() ? "answered"
                                : "asking " + box->GetText();
       }},
      {"a script's choice with an entry chosen",
       [desktop] {
         ASSERT_TRUE(DOKA::OpenDbgChooseListbox(desktop, "choice", "Which?"));
         DOKA::AddDbgListboxItems(desktop, "choice", "a,b");
         DOKA::FindDbgListbox(desktop, "choice")->GetList()->SetSelected(1, true, true, false);
       },
       [desktop] {
         CDbgListbox* box = DOKA::FindDbgListbox(desktop, "choice");
         return !box ? std::string("closed") : "choice " + std::to_string(box->GetChoice());
       }},
      {"a script's list",
       [desktop] { ASSERT_TRUE(DOKA::OpenDbgListbox(desktop, "list", "Items")); },
       [desktop] {
         return std::string(DOKA::FindDbgListbox(desktop, "list") ? "open" : "closed");
       }},
  };
  for (const Beneath& c : cases) {
    for (const bool targetMode : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (targetMode ? ", the menu waiting for a target" : ""));
      c.open();
      ZUN::InGameUI::ProcessMessages();
      const std::string state = c.state();
      before.seen = after.seen = 0;
      exec->targetMode = targetMode;
      ASSERT_NE(OpenAt(160, 120), nullptr);
      // Return leaves the menu open; Escape, held until it repeats, closes it.
      Press(13);
      EXPECT_NE(PieMenu::GetWindow(), nullptr);
      Press(27, true);
      EXPECT_EQ(PieMenu::GetWindow(), nullptr);
      EXPECT_EQ(c.state(), state) << "a key reached the window beneath";
      EXPECT_EQ(before.seen, 0) << "a listener before the menu saw a key";
      EXPECT_EQ(after.seen, 0) << "a listener after the menu saw a key";
      // Closed, the menu takes none: the next press reaches the window beneath.
      Press(13);
      Press(27);
      EXPECT_GT(before.seen, 0);
      if (!state.empty()) {
        EXPECT_NE(c.state(), state) << "the window beneath answers the keys";
      }
      for (const char* name : {"line", "choice", "list"}) {
        delete DOKA::FindDbgTextInput(desktop, name);
        delete DOKA::FindDbgListbox(desktop, name);
      }
    }
  }
}

}  // namespace

namespace {

// An uncompressed 32-bit TGA frame of the given size.
std::string FrameTga(int size) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = char(size), t[14] = char(size);
  t[16] = 32;
  for (int i = 0; i < size * size; ++i) t += {char(120), char(90), char(40), char(255)};
  return t;
}

// A box as the window tests it (the hit circle around its middle) and as it draws its frame.
struct PieBox {
  std::string what;
  s32 x0, y0, x1, y1;  // the hit test's box
  DOKA::Rect drawn;    // the frame image
};

// True when some pixel of the rectangle lies in the box's hit circle.
bool MeetsCircle(const DOKA::Rect& r, const PieBox& b) {
  const s32 radius = (std::max(b.x1 - b.x0, 0) >> 1) + 3;
  const s32 cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  for (s32 y = std::max<s32>(cy - radius, r.top); y <= std::min<s32>(cy + radius, r.bottom); ++y)
    for (s32 x = std::max<s32>(cx - radius, r.left); x <= std::min<s32>(cx + radius, r.right); ++x)
      if (CPieMenuWnd::InHitCircle(b.x0, b.y0, b.x1, b.y1, x, y)) return true;
  return false;
}

// True when some pixel lies in both hit circles.
bool ShareAPixel(const PieBox& a, const PieBox& b) {
  const s32 r = (std::max(a.x1 - a.x0, 0) >> 1) + 3;
  const s32 cx = (a.x0 + a.x1) / 2, cy = (a.y0 + a.y1) / 2;
  // Circles whose centres lie further apart than their radii together share nothing.
  const s32 rb = (std::max(b.x1 - b.x0, 0) >> 1) + 3;
  const s32 dx = cx - (b.x0 + b.x1) / 2, dy = cy - (b.y0 + b.y1) / 2;
  if (dx * dx + dy * dy > (r + rb) * (r + rb)) return false;
  for (s32 y = cy - r; y <= cy + r; ++y)
    for (s32 x = cx - r; x <= cx + r; ++x)
      if (CPieMenuWnd::InHitCircle(a.x0, a.y0, a.x1, a.y1, x, y) &&
          CPieMenuWnd::InHitCircle(b.x0, b.y0, b.x1, b.y1, x, y))
        return true;
  return false;
}

}  // namespace

// The sample spacing with the sample frames (tools/pieart draws them 48, 36 and 18 pixels wide):
// whatever a ring holds, with all eight items and any one of them showing all eight sub-items,
// no item, sub-item or the centre lies under another, by its frame or by the circle a click
// finds it in; and wherever the menu opens on a screen of the sizes a player may have, it lies
// on the screen whole. The name of whatever lies under the pointer (the centre, an item, any of
// its sub-items) lies on the screen and over nothing the menu shows.
TEST(PieMenuSample, NoItemOfAnyRingLiesUnderAnotherAtAnySize) {
  auto mem = KOB::RCPtr<KOBTest::MemFS>(new KOBTest::MemFS);
  mem->Put(CPieMenuConfig::kFile,
           ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/menuConfig.xml"));
  mem->Put("data/doka/RollOverTextDlg.ini",
           ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/RollOverTextDlg.ini"));
  mem->Put("ui/doka/Fonts/Sans14.apf", ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
  const s32 large = 48, small = 36, hint = 18;
  mem->Put("ui/Icons/menu/frame_large.tga", FrameTga(large));
  mem->Put("ui/Icons/menu/frame_small.tga", FrameTga(small));
  mem->Put("ui/Icons/menu/frame_hint.tga", FrameTga(hint));
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  CPieMenuConfig config;
  config.Load();
  ASSERT_EQ(config.largeIconFgImage, "Icons/menu/frame_large.tga");

  const struct { s32 w, h; } sizes[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 720}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    ZUNTest::NullInterface ui(size.w, size.h);
    auto owned = std::make_unique<FakeExec>();
    FakeExec* exec = owned.get();
    for (s32 p = 0; p < 8; ++p) {
      exec->items[p] = 2;
      for (s32 q = 0; q < 8; ++q) exec->subs[p][q] = 2;
    }
    // The names of both menus' rings, the longest among them.
    exec->names = {"Trees and decorations",
                   "Build",
                   "Public buildings",
                   "Roads",
                   "Water",
                   "Select objects",
                   "Flatten ground",
                   "Place one object",
                   "Height",
                   "Lower the city level",
                   "Terrain",
                   "Remove roads"};
    exec->targetText = "Raise the city level";
    PieMenu::Set(std::make_unique<PieMenu>(std::move(owned), config));
    const s32 opens[][2] = {{size.w / 2, size.h / 2},
                            {0, 0},
                            {size.w - 1, 0},
                            {0, size.h - 1},
                            {size.w - 1, size.h - 1}};
    for (const auto& at : opens) {
      SCOPED_TRACE(std::to_string(at[0]) + "," + std::to_string(at[1]));
      ASSERT_EQ(PieMenu::Get()->OnMouse({KOB::Terminal::MOUSE_RDOWN, at[0], at[1], 0}), 0);
      CPieMenuWnd* w = PieMenu::GetWindow();
      ASSERT_NE(w, nullptr);
      const s32 cx = w->GetCentreX(), cy = w->GetCentreY();
      const auto box = [](std::string what, s32 x0, s32 y0, s32 x1, s32 y1, s32 left, s32 top,
                          s32 side) {
        return PieBox{std::move(what),
                      x0,
                      y0,
                      x1,
                      y1,
                      DOKA::Rect{KOB::s16(left), KOB::s16(top), KOB::s16(left + side - 1),
                                 KOB::s16(top + side - 1)}};
      };
      const auto hover = [w](s32 x, s32 y) {
        w->OnMouse(DOKA::kMsgMouseMove, DOKA::Point{KOB::s16(x), KOB::s16(y)});
      };
      const auto nameClear = [](const std::vector<PieBox>& boxes, const std::string& what) {
        const DOKA::CRolloverTextDlg* tip = DOKA::CRolloverTextDlg::Get();
        ASSERT_NE(tip, nullptr) << what;
        const DOKA::Rect name = tip->Bounds();
        EXPECT_TRUE(DOKA::Rect::IsInside(name, ZUN::GetDesktop()->Bounds())) << what;
        for (const PieBox& b : boxes) {
          EXPECT_FALSE(DOKA::Rect::Overlap(name, b.drawn))
              << "the name of " << what << " over " << b.what;
          EXPECT_FALSE(MeetsCircle(name, b))
              << "the name of " << what << " over where " << b.what << " is clicked";
        }
      };
      std::vector<PieBox> ring;
      ring.push_back(box("centre", cx - large / 2, cy - large / 2, cx - large / 2 + large + 1,
                         cy - large / 2 + large + 1, cx - large / 2, cy - large / 2, large));
      for (s32 p = 0; p < 8; ++p) {
        const s32 x0 = cx + config.itemX[p] - small / 2, y0 = cy + config.itemY[p] - small / 2;
        ring.push_back(box("item " + std::to_string(p), x0, y0, x0 + small + 1, y0 + small + 1, x0,
                           y0, small));
      }
      for (s32 e = 0; e < 8; ++e) {
        std::vector<PieBox> shown = ring;
        for (s32 q = 0; q < 8; ++q) {
          const s32 x = cx + config.itemX[e] + config.subItemX[q] - hint / 2;
          const s32 y = cy + config.itemY[e] + config.subItemY[q] - hint / 2;
          shown.push_back(box("sub-item " + std::to_string(e) + "." + std::to_string(q), x - 2,
                              y - 2, x - 2 + hint + 3, y - 2 + hint + 3, x, y, hint));
        }
        for (size_t i = 0; i < shown.size(); ++i) {
          EXPECT_TRUE(DOKA::Rect::IsInside(shown[i].drawn, ZUN::GetDesktop()->Bounds()))
              << shown[i].what;
          for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(DOKA::Rect::Overlap(shown[i].drawn, shown[j].drawn))
                << shown[i].what << " and " << shown[j].what << " drawn";
            EXPECT_FALSE(ShareAPixel(shown[i], shown[j]))
                << shown[i].what << " and " << shown[j].what << " clicked";
          }
        }
        const s32 ex = cx + config.itemX[e], ey = cy + config.itemY[e];
        hover(ex, ey);
        ASSERT_EQ(w->GetExpandedItem(), e);
        nameClear(shown, "item " + std::to_string(e));
        for (s32 q = 0; q < 8; ++q) {
          hover(ex + config.subItemX[q], ey + config.subItemY[q]);
          ASSERT_EQ(w->GetHoveredSubItem(), q);
          nameClear(shown, "sub-item " + std::to_string(e) + "." + std::to_string(q));
        }
      }
      hover(cx, cy);
      ASSERT_EQ(w->GetExpandedItem(), -1);
      nameClear(ring, "the centre");
      PieMenu::Get()->OnMouse({KOB::Terminal::MOUSE_RDOWN, at[0], at[1], 0});
      ASSERT_EQ(PieMenu::GetWindow(), nullptr);
    }
    PieMenu::Set(nullptr);
    DOKA::CRolloverTextDlg::Hide();
  }
  KOB::FS::ClearRoot();
}
