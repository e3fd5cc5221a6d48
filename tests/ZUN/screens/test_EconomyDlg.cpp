// The economy windows over a desktop in memory with the sample layouts and stub scripts: the
// table's fill (dashes for empty rows, status icons), pages and the small window, table and graph
// mode with the row choosers, hovered and clicked cells, the graph's arithmetic (sampling with a
// period shorter than the plot, plots of no width or wider than the sample store, smoothing and
// scale), the drawing of both modes, and the switch between the forms keeping page and mode.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "ZUN/rules/ResourceLog.h"
#include "ZUN/screens/EconomyDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using DOKA::CEconomyDlg;
using DOKA::CEconomyMinDlg;
using DOKA::EconomyRows;
using DOKA::GetEconomyState;
using DOKA::Point;
using DOKA::Rect;
using KOB::s16;
using KOB::s32;
using KOB::u32;
namespace G = DOKA::EconomyGraph;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the object-select script was asked for: page, row, kind.
std::vector<std::vector<s32>> g_Selected;

s32 Record(TAZSC::CInterpreter& in) {
  const s32 kind = in.PopInt();
  const s32 row = in.PopInt();
  const s32 page = in.PopInt();
  g_Selected.push_back({page, row, kind});
  return TAZSC::kNativeDone;
}

void RegisterRecord() { TAZSC::RegisterNative(Record, "void Record(int page, int row, int kind)"); }

const char kHead[] =
    "void Economy(int page, stringarray *names, intarray *c0, intarray *c1, intarray *c2, "
    "intarray *c3, intarray *c4, stringarray *icons, stringarray *tips, intarray *status) {";

// Page p: "Goods" with 12 in stock, 7 makers and p users, and a status icon; "Water" all 0 and
// steady; "Bread" all 0 but short, with an icon that does not load; "Olives" only a name.
const char kTable[] =
    "names[0] = \"Goods\"; c0[0] = 12; c1[0] = 0; c2[0] = 0; c3[0] = 7; c4[0] = page;"
    "icons[0] = \"icon.bmp\"; tips[0] = \"Rising\"; status[0] = 1;"
    "names[1] = \"Water\"; c0[1] = 0; c1[1] = 0; c2[1] = 0; c3[1] = 0; c4[1] = 0;"
    "icons[1] = \"icon.bmp\"; status[1] = 0;"
    "names[2] = \"Bread\"; c0[2] = 0; c3[2] = 0; status[2] = 3; icons[2] = \"none.bmp\";"
    "names[3] = \"Olives\";";

struct Economy : TAZSC::Test::ScriptFixture {
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;

  void SetUp() override {
    registrars.push_back(RegisterRecord);
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    for (const char* layout : {"Economy.ini", "EconomyMin.ini", "InGameInterface.ini"})
      mem->Put(std::string("data/doka/") + layout,
               ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + layout));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf", "Tahoma14b.apf"})
      mem->Put(std::string("ui/doka/Fonts/") + name, font);
    mem->Put("icon.bmp", ReadFile(std::string(ZUN_TEST_DATA) + "/bmp-24bit-2x2.bmp"));
    mem->Put(CEconomyDlg::kSelectScript,
             "void EconomyObjectSelect(int page, int row, int kind) { Record(page, row, kind); }");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
    GetEconomyState() = DOKA::EconomyState{};
    g_Selected.clear();
  }
  void TearDown() override {
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
    GetEconomyState() = DOKA::EconomyState{};
    ScriptFixture::TearDown();
  }
  void Script(const std::string& body) {
    mem->Put(EconomyRows::kScript, std::string(kHead) + body + "}");
    TAZSC::ScriptCache::Clear();
  }
  template <class Dlg>
  static std::string Text(Dlg* dlg, s32 id) {
    DOKA::CUITextW* t = dlg->template GetControl<DOKA::CUITextW>(id);
    if (!t) return "<none>";
    std::string out;
    for (const char16_t* c = t->GetTextW(); *c; ++c) out += char(*c);
    return out;
  }
  static bool Shown(DOKA::CUIDialog* dlg, s32 id) {
    DOKA::CWindow* w = dlg->GetControl<DOKA::CWindow>(id);
    return w && w->HasStyle(DOKA::kStyleVisible);
  }
  static s32 Row(DOKA::CUIDialog* dlg, s32 id) {
    DOKA::CUIButton* b = dlg->GetControl<DOKA::CUIButton>(id);
    return b ? b->GetRow() : -1;
  }
  static Point Centre(DOKA::CUIDialog* dlg, s32 id) {
    const Rect r = dlg->GetControl<DOKA::CWindow>(id)->Bounds();
    return Point{s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2)};
  }
  static DOKA::MessageResult Command(DOKA::CUIDialog* dlg, s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(u32(id));
    return dlg->HandleMessage(&m);
  }
  static s32 Value(s32 column, s32 row) { return CEconomyDlg::kIdValue + 16 * column + row; }
};

TEST_F(Economy, TheTableShowsValuesDashesForEmptyRowsAndStatusIcons) {
  Script(kTable);
  DokaTest::MemDesktop screen{1024, 768};
  CEconomyDlg* dlg = new CEconomyDlg(screen.desktop);
  ASSERT_EQ(dlg->GetLoadResult(), nullptr) << (const char*)dlg->GetLoadResult();
  ASSERT_EQ(dlg->GetShowResult(), nullptr);
  EXPECT_NE(dlg->GetGraphFont(), nullptr);
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdMinimize), 1);
  const struct {
    s32 row;
    const char* name;
    std::vector<std::string> values;  // columns 0 to 4
    bool icon;
  } rows[] = {
      {0, "Goods", {"12", "0", "0", "7", "1"}, true},
      // All five 0: dashes, and steady hides the icon.
      {1, "Water", {"-", "-", "-", "-", "-"}, false},
      // Empty but short: its picture does not load, so no icon either.
      {2, "Bread", {"-", "-", "-", "-", "-"}, false},
      // Not in column 0: no dashes.
      {3, "Olives", {"", "", "", "", ""}, false},
      {4, "", {"", "", "", "", ""}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(Text(dlg, CEconomyDlg::kIdName + r.row), r.name);
    for (s32 c = 0; c < 5; ++c) EXPECT_EQ(Text(dlg, Value(c, r.row)), r.values[std::size_t(c)]) << c;
    EXPECT_EQ(Shown(dlg, CEconomyDlg::kIdStatus + r.row), r.icon);
  }
  DOKA::CUIButton* icon = dlg->GetControl<DOKA::CUIButton>(CEconomyDlg::kIdStatus);
  ASSERT_NE(icon->GetImage(), nullptr);
  EXPECT_STREQ(icon->GetHelpText({}), "Rising");
  EXPECT_STREQ(dlg->GetControl<DOKA::CUIButton>(CEconomyDlg::kIdStatus + 2)->GetHelpText({}), "");
  // The next second reads the same picture name again: the picture stays.
  DOKA::CBitmap* before = icon->GetImage();
  DOKA::CMessage tick;
  tick.code = CEconomyDlg::kMsgTick;
  dlg->HandleMessage(&tick);
  EXPECT_EQ(icon->GetImage(), before);
  EXPECT_TRUE(Shown(dlg, CEconomyDlg::kIdStatus));
  delete dlg;
}

TEST_F(Economy, WithoutTheScriptEveryTextStaysEmptyAndNoRowGetsDashes) {
  DokaTest::MemDesktop screen{1024, 768};
  CEconomyDlg* dlg = new CEconomyDlg(screen.desktop);
  ASSERT_EQ(dlg->GetShowResult(), nullptr);
  for (s32 r = 0; r < 6; ++r) {
    EXPECT_EQ(Text(dlg, CEconomyDlg::kIdName + r), "") << r;
    for (s32 c = 0; c < 5; ++c) EXPECT_EQ(Text(dlg, Value(c, r)), "") << r << c;
    EXPECT_FALSE(Shown(dlg, CEconomyDlg::kIdStatus + r)) << r;
  }
  delete dlg;
  // A layout that does not load makes no window for the interface.
  mem->Delete("data/doka/Economy.ini");
  mem->Delete("data/doka/EconomyMin.ini");
  CEconomyDlg* none = new CEconomyDlg(screen.desktop);
  EXPECT_NE(none->GetLoadResult(), nullptr);
  delete none;
  CEconomyMinDlg* noneMin = new CEconomyMinDlg(screen.desktop);
  EXPECT_NE(noneMin->GetLoadResult(), nullptr);
  delete noneMin;
}

TEST_F(Economy, PagesReachTheScriptAndTheSmallWindowShowsNamesAndStock) {
  Script(kTable);
  DokaTest::MemDesktop screen{1024, 768};
  CEconomyDlg* dlg = new CEconomyDlg(screen.desktop);
  ASSERT_EQ(dlg->GetShowResult(), nullptr);
  EXPECT_EQ(GetEconomyState().page, 1);
  GetEconomyState().row = 4;
  Command(dlg, 0x30002);  // the second page's tab
  EXPECT_EQ(GetEconomyState().page, 2);
  EXPECT_EQ(GetEconomyState().row, 0);
  EXPECT_EQ(Text(dlg, Value(4, 0)), "2");
  // Only the page's row choosers are shown.
  EXPECT_TRUE(Shown(dlg, CEconomyDlg::kIdChooser2));
  EXPECT_FALSE(Shown(dlg, CEconomyDlg::kIdChooser1));
  delete dlg;

  // A new window comes back on the page last chosen.
  dlg = new CEconomyDlg(screen.desktop);
  EXPECT_EQ(GetEconomyState().page, 2);
  EXPECT_EQ(dlg->GetPage(), 2);
  EXPECT_EQ(Text(dlg, Value(4, 0)), "2");
  delete dlg;

  CEconomyMinDlg* small = new CEconomyMinDlg(screen.desktop);
  ASSERT_EQ(small->GetShowResult(), nullptr);
  EXPECT_EQ(small->GetPage(), 2);
  const char* names[] = {"Goods", "Water", "Bread", "Olives", "", ""};
  const char* stock[] = {"12", "0", "0", "", "", ""};
  for (s32 r = 0; r < 6; ++r) {
    EXPECT_EQ(Text(small, CEconomyMinDlg::kIdName + r), names[r]) << r;
    EXPECT_EQ(Text(small, CEconomyMinDlg::kIdValue + r), stock[r]) << r;
  }
  small->SelectPage(3);
  EXPECT_EQ(GetEconomyState().page, 3);
  delete small;
}

TEST_F(Economy, GraphModeShowsTheChosenRowAndOnlyThereChoosersAndNamesChooseIt) {
  Script(kTable);
  DokaTest::MemDesktop screen{1024, 768};
  CEconomyDlg* dlg = new CEconomyDlg(screen.desktop);
  ASSERT_EQ(dlg->GetShowResult(), nullptr);
  // Table mode: the row choosers and the names choose nothing.
  EXPECT_EQ(Command(dlg, CEconomyDlg::kIdChooser1 + 2), 0);
  dlg->OnMouse(DOKA::kMsgLeftDown + DOKA::kMsgFromChild, Centre(dlg, CEconomyDlg::kIdName + 3));
  EXPECT_EQ(GetEconomyState().row, 0);
  EXPECT_TRUE(Shown(dlg, Value(0, 0)));
  EXPECT_TRUE(Shown(dlg, CEconomyDlg::kIdTableFirst));
  EXPECT_FALSE(Shown(dlg, CEconomyDlg::kIdGraphFirst));
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdGraph), 0);
  // The column heads' commands are taken without effect.
  for (s32 id = CEconomyDlg::kIdTableFirst; id < CEconomyDlg::kIdTableFirst + 3; ++id)
    EXPECT_EQ(Command(dlg, id), 0);

  Command(dlg, CEconomyDlg::kIdGraph);
  EXPECT_TRUE(GetEconomyState().graph);
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdGraph), 1);
  EXPECT_FALSE(Shown(dlg, Value(0, 0)));
  EXPECT_FALSE(Shown(dlg, CEconomyDlg::kIdStatus));
  EXPECT_FALSE(Shown(dlg, CEconomyDlg::kIdTableFirst));
  for (s32 id = CEconomyDlg::kIdGraphFirst; id <= CEconomyDlg::kIdGraphLast; ++id)
    EXPECT_TRUE(Shown(dlg, id)) << id;
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdChooser1), 0);
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdChooser1 + 2), 1);

  EXPECT_EQ(Command(dlg, CEconomyDlg::kIdChooser1 + 2), 0);
  EXPECT_EQ(GetEconomyState().row, 2);
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdChooser1), 1);
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdChooser1 + 2), 0);
  dlg->OnMouse(DOKA::kMsgLeftDown + DOKA::kMsgFromChild, Centre(dlg, CEconomyDlg::kIdName + 3));
  EXPECT_EQ(GetEconomyState().row, 3);
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdChooser1 + 3), 0);
  // A name is never a value: no select script for it.
  EXPECT_TRUE(g_Selected.empty());

  // Back to the table: the values and icons return, the mode is kept for the next window.
  Command(dlg, CEconomyDlg::kIdGraph);
  EXPECT_FALSE(GetEconomyState().graph);
  EXPECT_TRUE(Shown(dlg, Value(0, 0)));
  EXPECT_TRUE(Shown(dlg, CEconomyDlg::kIdStatus));
  EXPECT_FALSE(Shown(dlg, CEconomyDlg::kIdStatus + 1));
  Command(dlg, CEconomyDlg::kIdGraph);
  delete dlg;
  dlg = new CEconomyDlg(screen.desktop);
  EXPECT_TRUE(GetEconomyState().graph);
  EXPECT_EQ(GetEconomyState().row, 3);
  EXPECT_EQ(Row(dlg, CEconomyDlg::kIdChooser1 + 3), 0);
  delete dlg;
}

TEST_F(Economy, OnlyCountsOfMakersAndUsersAreClickableAndClicksRunTheSelectScript) {
  Script(kTable);
  DokaTest::MemDesktop screen{1024, 768};
  CEconomyDlg* dlg = new CEconomyDlg(screen.desktop);
  ASSERT_EQ(dlg->GetShowResult(), nullptr);
  const s32 makers = CEconomyDlg::kCellMakers, users = CEconomyDlg::kCellUsers;
  const struct {
    s32 kind, row;
    bool value;
  } cells[] = {
      {makers, 0, true},   // "7"
      {users, 0, true},    // "1"
      {makers, 1, false},  // "-"
      {users, 2, false},   // "-"
      {makers, 3, false},  // ""
      {0, 0, false},       // the stock is no cell
      {CEconomyDlg::kCellName, 0, false},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.row);
    EXPECT_EQ(dlg->CellHasValue(c.kind, c.row), c.value);
    dlg->SetHoverCell(c.kind, c.row, false);
    EXPECT_EQ(dlg->IsCellClickable(), c.value);
    dlg->ClickCell(c.kind, c.row);
  }
  EXPECT_EQ(g_Selected, (std::vector<std::vector<s32>>{{1, 0, 3}, {1, 0, 4}}));
  // A "0" counts as no value either.
  Script("c3[0] = 0; c4[0] = 12;");
  dlg->Update();
  EXPECT_FALSE(dlg->CellHasValue(makers, 0));
  EXPECT_TRUE(dlg->CellHasValue(users, 0));
  Script(kTable);
  dlg->Update();

  // The mouse: cells from the point, moves and presses from the texts.
  const struct {
    s32 id, kind, row;
  } points[] = {
      {Value(3, 1), makers, 1},
      {Value(4, 0), users, 0},
      {CEconomyDlg::kIdName + 2, CEconomyDlg::kCellName, 2},
      {Value(0, 0), -1, -1},
  };
  for (const auto& p : points) {
    s32 kind = 0, row = 0;
    dlg->CellFromPoint(Centre(dlg, p.id), kind, row);
    EXPECT_EQ(kind, p.kind) << p.id;
    EXPECT_EQ(row, p.row) << p.id;
  }
  dlg->OnMouse(DOKA::kMsgMouseMove + DOKA::kMsgFromChild, Centre(dlg, Value(3, 0)));
  EXPECT_EQ(dlg->GetHoverKind(), makers);
  EXPECT_TRUE(dlg->IsCellClickable());
  dlg->OnMouse(DOKA::kMsgMouseMove, Point{2, 2});
  EXPECT_EQ(dlg->GetHoverKind(), -1);
  EXPECT_FALSE(dlg->IsCellClickable());
  g_Selected.clear();
  dlg->OnMouse(DOKA::kMsgLeftDown + DOKA::kMsgFromChild, Centre(dlg, Value(4, 0)));
  dlg->OnMouse(DOKA::kMsgLeftDown + DOKA::kMsgFromChild, Centre(dlg, Value(3, 1)));
  EXPECT_EQ(g_Selected, (std::vector<std::vector<s32>>{{1, 0, 4}}));
  // The tick keeps the hovered cell but asks again whether it holds a value.
  dlg->OnMouse(DOKA::kMsgMouseMove + DOKA::kMsgFromChild, Centre(dlg, Value(3, 0)));
  Script("c3[0] = 0;");
  DOKA::CMessage tick;
  tick.code = CEconomyDlg::kMsgTick;
  dlg->HandleMessage(&tick);
  EXPECT_EQ(dlg->GetHoverKind(), makers);
  EXPECT_FALSE(dlg->IsCellClickable());
  delete dlg;
}

// The resource log as the graph samples it.
struct FakeLog : ZUN::IResourceLog {
  std::vector<s32> asked;
  void Persist(KOB::IPersistStream*) override {}
  KOB::u32 GetClassId() override { return 0; }
  void Trim(s32) override {}
  void Add(TAZ::Handle, s32, s32, s32) override {}
  void Get(TAZ::Handle, s32, s32, s32*, s32*) override {}
  void AddGlobal(s32, s32, s32) override {}
  void GetGlobal(s32 t, s32 resource, s32* amount, s32* plus, s32* minus) override {
    asked.push_back(t);
    *amount = t / 1000;
    *plus = resource;
    *minus = 5;
  }
};

TEST(EconomyGraph, SamplesStepBackFromNowAndPlotsOfNoWidthOrShortPeriodsDivideByNothing) {
  // Sample count from the plot's width: none for no width, at most the store's 2048.
  const s32 widths[][2] = {{-40, 0}, {0, 0}, {1, 1}, {276, 276}, {2048, 2048}, {5000, 2048}};
  for (const auto& w : widths) EXPECT_EQ(G::SampleCount(w[0]), w[1]) << w[0];
  // P / n; 0 without samples, for a period shorter than the plot and for a period of 0 or less.
  const s32 steps[][3] = {{3600000, 276, 13043}, {3600000, 2048, 1757}, {3600000, 0, 0},
                          {100, 276, 0},         {0, 276, 0},            {-3600000, 276, 0}};
  for (const auto& s : steps) EXPECT_EQ(G::SampleStep(s[0], s[1]), s[2]) << s[0] << " " << s[1];
  EXPECT_EQ(G::AlignNow(100500, 1000), 100000);
  EXPECT_EQ(G::AlignNow(100500, 0), 100500);

  FakeLog log;
  G::Series s = G::Sample(&log, 4, 100000, 1000, 5);
  EXPECT_EQ(log.asked, (std::vector<s32>{100000, 99000, 98000, 97000, 96000}));
  EXPECT_EQ(s.stock, (std::vector<s32>{100, 99, 98, 97, 96}));
  EXPECT_EQ(s.income, (std::vector<s32>(5, 4)));
  EXPECT_EQ(s.expense, (std::vector<s32>(5, 5)));
  EXPECT_EQ(s.max, 100);
  // Samples from before the game began read 0 without asking the log.
  log.asked.clear();
  s = G::Sample(&log, 4, 2500, 1000, 5);
  EXPECT_EQ(log.asked, (std::vector<s32>{2500, 1500, 500}));
  EXPECT_EQ(s.stock, (std::vector<s32>{2, 1, 0, 0, 0}));
  // A step of 0 reads now for every sample; no samples, no log, no game time: all quiet.
  log.asked.clear();
  s = G::Sample(&log, 4, 7000, 0, 3);
  EXPECT_EQ(log.asked, (std::vector<s32>{7000, 7000, 7000}));
  s = G::Sample(&log, 4, 7000, 1000, 0);
  EXPECT_TRUE(s.stock.empty());
  EXPECT_EQ(s.max, 0);
  s = G::Sample(nullptr, 4, 7000, 1000, 3);
  EXPECT_EQ(s.stock, (std::vector<s32>(3, 0)));
}

TEST(EconomyGraph, SmoothingAveragesInPlaceAndTheScaleRoundsUp) {
  // Each sample the mean of those from i - 8 to i + 7, the earlier ones smoothed already.
  std::vector<s32> v(20, 0);
  v[0] = 160;
  G::Smooth(v);
  EXPECT_EQ(v[0], 20);   // (160) / 8
  EXPECT_EQ(v[1], 2);    // (20 + 0 * 8) / 9
  EXPECT_EQ(v[2], 2);    // (20 + 2) / 10
  EXPECT_EQ(v[19], 0);
  std::vector<s32> empty;
  G::Smooth(empty);
  std::vector<s32> one{7};
  G::Smooth(one);
  EXPECT_EQ(one, std::vector<s32>{7});
  // Large values do not overflow the sums.
  std::vector<s32> big(17, 2000000000);
  G::Smooth(big);
  EXPECT_EQ(big[8], 2000000000);

  const s32 scales[][2] = {{-5, 10},    {0, 10},     {9, 10},      {10, 20},     {29, 30},
                           {39, 40},    {49, 50},    {50, 100},    {99, 100},    {100, 200},
                           {499, 500},  {999, 1000}, {1999, 2000}, {4999, 5000}, {5000, 10000},
                           {999999, 10000}};
  for (const auto& s : scales) EXPECT_EQ(G::Scale(s[0]), s[1]) << s[0];
  // Heights: clamped at the scale, proportional below it, 0 on an axis of no height.
  EXPECT_EQ(G::Height(50, 100, 256), 128);
  EXPECT_EQ(G::Height(500, 100, 256), 256);
  EXPECT_EQ(G::Height(0, 100, 256), 0);
  EXPECT_EQ(G::Height(50, 100, 0), 0);
  EXPECT_EQ(G::Height(2000000000, 10000, 30000), 30000);
}

TEST_F(Economy, BothModesDrawAndAPlotOfNoWidthOrBeyondTheStoreDrawsSafely) {
  Script(kTable);
  DokaTest::MemDesktop screen{1024, 768};
  CEconomyDlg* dlg = new CEconomyDlg(screen.desktop);
  ASSERT_EQ(dlg->GetShowResult(), nullptr);
  dlg->SetRect(Rect{0, 0, 499, 399}, true, true);
  auto pixel = [&](int x, int y) { return screen.os->GetScreen()->GetPixel(x, y) & 0xFFFFFF; };
  screen.desktop->Redraw();
  // The rule above the second row, from 75 to 30 pixels before the right edge.
  const s32 ruleY = dlg->GetControl<DOKA::CWindow>(CEconomyDlg::kIdName + 1)->Bounds().top - 9;
  EXPECT_EQ(pixel(120, ruleY), 0xA6998Eu);
  EXPECT_EQ(pixel(499 - 30, ruleY), 0xA6998Eu);

  Command(dlg, CEconomyDlg::kIdGraph);
  screen.desktop->Redraw();
  // Axes at 185 from the left and 45 above the bottom; without a game every curve lies on the
  // plot's bottom, the expense drawn last.
  EXPECT_EQ(pixel(185, 300), 0xE7BE94u);
  EXPECT_EQ(pixel(300, 399 - 45), 0xE7BE94u);
  EXPECT_EQ(pixel(300, 399 - 47), 0xE5AB35u);

  // Too small for a plot, and wider than the sample store.
  for (const Rect r : {Rect{0, 0, 150, 90}, Rect{0, 0, 40, 20}, Rect{0, 0, 2999, 399}}) {
    dlg->SetRect(r, true, true);
    screen.desktop->Redraw();
  }
  delete dlg;
}

TEST_F(Economy, TheInterfaceSwitchesFormsKeepingPageAndModeAndTheirButtonsCloseAndSwitch) {
  Script(kTable);
  using UI = DOKA::CInGameInterfaceDlg;
  DokaTest::MemDesktop screen{1024, 768};
  UI* ui = new UI(screen.desktop);
  ui->SetRect(Rect{0, 0, 1023, 767}, true, true);
  ui->ShowEconomy(true);
  auto* full = dynamic_cast<CEconomyDlg*>(ui->GetPanel(UI::kEconomy));
  ASSERT_NE(full, nullptr);
  Command(full, 0x30003);
  Command(full, CEconomyDlg::kIdGraph);
  Command(full, CEconomyDlg::kIdChooser3 + 1);
  // The minimize button: the small window in its place, on the same page.
  Command(full, CEconomyDlg::kIdMinimize);
  EXPECT_EQ(ui->GetPanel(UI::kEconomy), nullptr);
  auto* small = dynamic_cast<CEconomyMinDlg*>(ui->GetPanel(UI::kEconomyMin));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetPage(), 3);
  EXPECT_EQ(Text(small, CEconomyMinDlg::kIdName), "Goods");
  // Its close button closes it and releases the interface's button; the interface opens the
  // small form again next time.
  EXPECT_EQ(ui->GetButtonRow(UI::kIdEconomy), 1);
  Command(small, CEconomyMinDlg::kIdClose);
  EXPECT_FALSE(ui->IsEconomyOpen());
  EXPECT_EQ(ui->GetButtonRow(UI::kIdEconomy), 0);
  ui->ShowEconomy(true);
  small = dynamic_cast<CEconomyMinDlg*>(ui->GetPanel(UI::kEconomyMin));
  ASSERT_NE(small, nullptr);
  // And back: page, graph mode and row as they were.
  Command(small, CEconomyMinDlg::kIdMaximize);
  full = dynamic_cast<CEconomyDlg*>(ui->GetPanel(UI::kEconomy));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetPage(), 3);
  EXPECT_TRUE(GetEconomyState().graph);
  EXPECT_EQ(GetEconomyState().row, 1);
  EXPECT_EQ(Row(full, CEconomyDlg::kIdChooser3 + 1), 0);
  EXPECT_EQ(ui->GetButtonRow(UI::kIdEconomy), 1);
  Command(full, CEconomyDlg::kIdClose);
  EXPECT_FALSE(ui->IsEconomyOpen());
  EXPECT_EQ(ui->GetButtonRow(UI::kIdEconomy), 0);
  delete ui;
}

}  // namespace
