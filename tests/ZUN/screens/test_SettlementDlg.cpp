// The settlement overview over a desktop in memory with the sample layout and stub scripts: the
// table as the fill script leaves it ("-" for rows of zeros, rows without a name hidden), the
// clickable cells and the selection script, the mark of a row and its script, the page kept
// across openings, the refresh every second, a missing script, and the interface forgetting a
// window deleted by other hands.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geQuery.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scHandleTable.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/SettlementDlg.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using DOKA::CSettlementDlg;
using DOKA::Point;
using Dlg = CSettlementDlg;

// A file that can't be opened counts as a failure naming its path, but the empty string still
// comes back and the test runs on. Binary mode keeps the font's bytes as they are on disk.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 24-bit picture of the size given, for the layout's mark buttons.
std::string Bmp(int width, int height) {
  // Rows of a bitmap are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes
  // 16, while the 64 used below gives 192 with no padding.
  const int pitch = (width * 3 + 3) & ~3;
  // The pixels start after 54 bytes of headers, 14 for the file and 40 for the picture. For 64 x
  // 32 that makes 54 + 192 * 32 = 6198 bytes.
  const KOB::u32 size = KOB::u32(54 + pitch * height);
  // Zero filling gives black pixels and also sets the header fields that are not written below,
  // such as "no compression".
  std::string b(size, '\0');
  // Writes the lowest byte first, as the format asks, whatever the byte order of the machine.
  auto put32 = [&b](std::size_t at, KOB::u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, KOB::u32(width));
  put32(22, KOB::u32(height));
  // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay zero from the
  // fill.
  b[26] = 1, b[28] = 24;
  return b;
}

// What the scripts reported, in order.
std::vector<std::string> g_Calls;
// The arguments come off the interpreter's stack last first, so c is popped before b and a, and
// the kind at the end. Popping in another order would still run but swap the numbers in the
// report.
KOB::s32 Report(TAZSC::CInterpreter& in) {
  const KOB::s32 c = in.PopInt(), b = in.PopInt(), a = in.PopInt();
  const KOB::s32 kind = in.PopInt();
  g_Calls.push_back(std::string(kind == 0 ? "fill " : kind == 1 ? "select " : "marks ") + std::to_string(a) +
                    " " + std::to_string(b) + " " + std::to_string(c));
  return TAZSC::kNativeDone;
}
// The declared parameters must agree with the four PopInt calls in Report, in number and order.
void RegisterReport() { TAZSC::RegisterNative(Report, "void Report(int kind, int a, int b, int c)"); }

// Page 1: four rows; page 3: one row with one number; other pages: nothing.
const char kFill[] = R"(void F(int page, stringarray *names, intarray *a, intarray *b, intarray *c) {
  Report(0, page, 0, 0);
  if (page == 1) {
    names[0] = "Houses"; a[0] = 4; b[0] = 0; c[0] = 12;
    names[1] = "Wells"; a[1] = 0; b[1] = 0; c[1] = 0;
    names[2] = "X"; a[2] = 0; b[2] = 5; c[2] = 0;
    names[3] = "Baths"; a[3] = 10; b[3] = 1;
  }
  if (page == 3) {
    names[0] = "Legion";
    a[0] = 7;
  }
})";
// The report lists page, row, group, so "select 1 0 3" is the fourth column of the first row on
// page 1.
const char kSelect[] = "void F(int page, int row, int group) { Report(1, page, row, group); }";
// The last number is only padding, as Report takes three numbers for each kind.
const char kMarks[] = "void F(int page, int row) { Report(2, page, row, 0); }";

// Each test gets its own memory file system as the root, its own desktop and the stub scripts
// under the paths the window asks for. The file system root, resource loader, script cache,
// remembered page and g_Calls are shared by the whole process, so SetUp and TearDown have to put
// them in a known state.
struct Settlement : TAZSC::Test::ScriptFixture {
  // Kept here as well as given to the file system, so that a test can delete files while it is the
  // root.
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
  DokaTest::MemDesktop screen{1024, 768};
  void SetUp() override {
    // Named before the base's SetUp runs, so that Report is known by the time a stub script is
    // compiled.
    registrars = {RegisterReport};
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    for (const char* name : {"Settlement.ini", "GalleryStyles.ini", "mainmenu_zv.ini", "InGameInterface.ini"})
      mem->Put(std::string("data/doka/") + name, ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name));
    // One test font stands in under all three names the layouts ask for.
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      mem->Put(std::string("ui/doka/Fonts/") + name, font);
    mem->Put("Data/doka/Images/radio.bmp", Bmp(64, 32));
    mem->Put(Dlg::kFillScript, kFill);
    mem->Put(Dlg::kSelectScript, kSelect);
    mem->Put(Dlg::kMarksScript, kMarks);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
    // The page and the mark are static in the window's class. Without this a test could open on
    // the page an earlier one left, and the expected "fill" calls would differ.
    Dlg::ResetRemembered();
    g_Calls.clear();
  }
  void TearDown() override {
    Dlg::ResetRemembered();
    // The loader is a member of this fixture, so the global pointer to it must go before the
    // fixture does.
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
    // PanelScripts below loads its scripts by the same paths. A stub left in the cache could be
    // run there in place of the sample's script.
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }
  static std::string Text(Dlg* dlg, int id) {
    DOKA::CUITextW* text = dlg->GetControl<DOKA::CUITextW>(id);
    if (!text) return "<none>";
    char buffer[128] = {};
    text->GetText(buffer, sizeof buffer);
    return buffer;
  }
  // The four columns in order: the name, then the numbers from the arrays a, b and c.
  static std::vector<std::string> Row(Dlg* dlg, int r) {
    return {Text(dlg, Dlg::CellId(0, r)), Text(dlg, Dlg::CellId(1, r)), Text(dlg, Dlg::CellId(2, r)),
            Text(dlg, Dlg::CellId(3, r))};
  }
  static Point Centre(Dlg* dlg, int id) {
    const DOKA::Rect r = dlg->GetControl<DOKA::CUIControl>(id)->Bounds();
    return Point{KOB::s16((r.left + r.right) / 2), KOB::s16((r.top + r.bottom) / 2)};
  }
  // Hands the window a command directly, without the mouse or a button in between, so a command
  // works here even if its control is hidden.
  static void Command(Dlg* dlg, int id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(id);
    dlg->HandleMessage(&m);
  }
  // The caller owns the window and must delete it. The checks don't end the test, so the pointer
  // comes back even after a failed load.
  Dlg* Open() {
    Dlg* dlg = new Dlg(screen.desktop);
    EXPECT_EQ(dlg->GetLoadResult(), nullptr);
    EXPECT_TRUE(dlg->IsReady());
    return dlg;
  }
};

TEST_F(Settlement, TheTableShowsWhatTheScriptLeftAndHidesTheMarksOfEmptyRows) {
  Dlg* dlg = Open();
  EXPECT_EQ(dlg->GetPage(), 1);
  using Cells = std::vector<std::string>;
  // A single zero is written as "0" as long as another number of the row is not zero, here 4 and
  // 12.
  EXPECT_EQ(Row(dlg, 0), (Cells{"Houses", "4", "0", "12"}));
  // Every number 0: dashes.
  EXPECT_EQ(Row(dlg, 1), (Cells{"Wells", "-", "-", "-"}));
  EXPECT_EQ(Row(dlg, 2), (Cells{"X", "0", "5", "0"}));
  // The third array is one short: its cell stays empty.
  EXPECT_EQ(Row(dlg, 3), (Cells{"Baths", "10", "1", ""}));
  for (int r = 4; r < Dlg::kRows; ++r) EXPECT_EQ(Row(dlg, r), (Cells{"", "", "", ""})) << r;
  for (int r = 0; r < Dlg::kRows; ++r) {
    DOKA::CUIButton* mark = dlg->GetControl<DOKA::CUIButton>(Dlg::kIdFirstMark + r);
    ASSERT_NE(mark, nullptr) << r;
    // The name alone decides: Wells has only zeros and Baths lacks a number, yet both keep their
    // buttons. From row 4 on there is no name, so the button is hidden and disabled as well.
    EXPECT_EQ(mark->HasStyle(DOKA::kStyleVisible), r < 4) << r;
    EXPECT_EQ(mark->HasStyle(DOKA::kStyleDisabled), r >= 4) << r;
    // Picture row 0 is the unmarked button, row 1 the marked one.
    EXPECT_EQ(mark->GetRow(), 0) << r;
  }
  // The base's Show filled page 1 before the remembered page (1) was selected.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"fill 1 0 0", "fill 1 0 0"}));
  delete dlg;
}

// The text decides, not the column: a single character must be a digit from 1 to 9, anything
// longer is active. That makes "X" inactive even though it is a name.
TEST_F(Settlement, OnlyCellsWithMoreThanOneCharacterOrADigitOneToNineLightUpAndSelect) {
  EXPECT_FALSE(Dlg::IsActiveText(""));
  EXPECT_FALSE(Dlg::IsActiveText("0"));
  EXPECT_FALSE(Dlg::IsActiveText("-"));
  EXPECT_FALSE(Dlg::IsActiveText("X"));
  EXPECT_TRUE(Dlg::IsActiveText("5"));
  EXPECT_TRUE(Dlg::IsActiveText("10"));
  Dlg* dlg = Open();
  // The expected values follow from page 1 of kFill: group 2 of row 0 reads "0", row 1 has dashes,
  // row 2 is named "X" and has "5" in group 2, the last cell of row 3 is empty, and row 5 has no
  // name.
  const struct {
    int group, row;
    bool active;
  } cells[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {3, 0, true}, {1, 1, false}, {3, 1, false},
               {0, 2, false}, {1, 2, false}, {2, 2, true}, {3, 3, false}, {0, 5, false}};
  for (const auto& c : cells) {
    // Drops the fill calls from opening and the selection of the cell before, so that the list
    // holds only what this cell causes.
    g_Calls.clear();
    const Point p = Centre(dlg, Dlg::CellId(c.group, c.row));
    dlg->OnMouse(DOKA::kMsgMouseMove + DOKA::kMsgFromChild, p);
    // The hovered cell is recorded even when its text is inactive; only the highlight and the
    // click depend on the text.
    EXPECT_EQ(dlg->GetHoverGroup(), c.group) << c.group << "," << c.row;
    EXPECT_EQ(dlg->GetHoverRow(), c.row) << c.group << "," << c.row;
    EXPECT_EQ(dlg->IsHighlighted(), c.active) << c.group << "," << c.row;
    dlg->OnMouse(DOKA::kMsgLeftDown + DOKA::kMsgFromChild, p);
    const std::vector<std::string> selected{"select 1 " + std::to_string(c.row) + " " + std::to_string(c.group)};
    // Comparing the whole list also shows that a click runs the script once and does not fill the
    // table again.
    EXPECT_EQ(g_Calls, c.active ? selected : std::vector<std::string>{}) << c.group << "," << c.row;
  }
  // Off the cells (the title), and the mouse leaving: no cell.
  dlg->OnMouse(DOKA::kMsgMouseMove, Point{230, 12});
  EXPECT_EQ(dlg->GetHoverRow(), -1);
  EXPECT_FALSE(dlg->IsHighlighted());
  // A cell is lit again first, as otherwise the leaving mouse would have nothing to clear.
  dlg->OnMouse(DOKA::kMsgMouseMove + DOKA::kMsgFromChild, Centre(dlg, Dlg::CellId(0, 0)));
  EXPECT_TRUE(dlg->IsHighlighted());
  dlg->OnMouse(DOKA::kMsgMouseLeave, Point{-5, -5});
  EXPECT_FALSE(dlg->IsHighlighted());
  delete dlg;
}

TEST_F(Settlement, MarkingARowRunsTheMarksScriptAndASecondClickUnmarksIt) {
  Dlg* dlg = Open();
  // Reads the picture rows of the four named rows' buttons, 1 for the marked one.
  auto rows = [&] {
    std::vector<int> out;
    for (int r = 0; r < 4; ++r) out.push_back(dlg->GetControl<DOKA::CUIButton>(Dlg::kIdFirstMark + r)->GetRow());
    return out;
  };
  g_Calls.clear();
  // Row 1 is Wells, whose numbers are all dashes; it can be marked all the same because it has a
  // name.
  Command(dlg, Dlg::kIdFirstMark + 1);
  EXPECT_EQ(Dlg::GetMarkedPage(), 1);
  EXPECT_EQ(Dlg::GetMarkedRow(), 1);
  EXPECT_EQ(rows(), (std::vector<int>{0, 1, 0, 0}));
  // The order matters: the marks script runs first, so the fill after it can already take the new
  // mark into account.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"marks 1 1 0", "fill 1 0 0"}));
  // Another row takes the mark.
  Command(dlg, Dlg::kIdFirstMark + 3);
  EXPECT_EQ(rows(), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(Dlg::GetMarkedRow(), 3);
  // The marked row again: no row marked, the script told page -1.
  g_Calls.clear();
  Command(dlg, Dlg::kIdFirstMark + 3);
  EXPECT_EQ(Dlg::GetMarkedPage(), -1);
  EXPECT_EQ(rows(), (std::vector<int>{0, 0, 0, 0}));
  // Only the page turns to -1. The row passed is still 3, so the script can tell which row lost
  // its mark.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"marks -1 3 0", "fill 1 0 0"}));
  // A mark on page 1 is not shown on page 3.
  Command(dlg, Dlg::kIdFirstMark + 0);
  // This command turns to page 3, whose only row has the same number as the row just marked on
  // page 1. Comparing rows without pages would show Legion as marked.
  Command(dlg, 0x30003);
  EXPECT_EQ(dlg->GetPage(), 3);
  EXPECT_EQ(dlg->GetControl<DOKA::CUIButton>(Dlg::kIdFirstMark)->GetRow(), 0);
  EXPECT_EQ(Dlg::GetMarkedPage(), 1);
  delete dlg;
}

TEST_F(Settlement, ThePageAndTheMarkOutliveTheWindowAndTheTableRefreshesEverySecond) {
  // The clock is set before the window opens because the refresh is counted from then: nothing at
  // 1999, a fill at 2000 and another at 3000.
  screen.terminal->SetTime(1000);
  Dlg* dlg = Open();
  Command(dlg, 0x30003);
  EXPECT_EQ(Dlg::GetRememberedPage(), 3);
  EXPECT_EQ(Row(dlg, 0), (std::vector<std::string>{"Legion", "7", "", ""}));
  EXPECT_EQ(Row(dlg, 1), (std::vector<std::string>{"", "", "", ""}));
  // Marks row 0 of page 3 just before the window goes, so the next window can know of it only from
  // the static state.
  Command(dlg, Dlg::kIdFirstMark);
  delete dlg;
  g_Calls.clear();
  dlg = Open();
  EXPECT_EQ(dlg->GetPage(), 3);
  EXPECT_EQ(Text(dlg, Dlg::CellId(0, 0)), "Legion");
  EXPECT_EQ(dlg->GetControl<DOKA::CUIButton>(Dlg::kIdFirstMark)->GetRow(), 1);
  // Showing the window fills page 1 before the remembered page is selected. With page 3 remembered
  // the two calls can be told apart.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"fill 1 0 0", "fill 3 0 0"}));
  // Every 1000 ms the script fills the table again.
  g_Calls.clear();
  screen.terminal->SetTime(1999);
  screen.Pass();
  EXPECT_TRUE(g_Calls.empty());
  screen.terminal->SetTime(2000);
  screen.Pass();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"fill 3 0 0"}));
  screen.terminal->SetTime(3000);
  screen.Pass();
  // The list was not cleared after the fill at 2000, so two calls mean exactly one more.
  EXPECT_EQ(g_Calls.size(), 2u);
  delete dlg;
}

TEST_F(Settlement, WithoutTheFillScriptTheTableIsEmptyAndWithoutTheLayoutNothingShows) {
  // Deleted before the window opens, while the script is not yet in the cache.
  mem->Delete(Dlg::kFillScript);
  Dlg* dlg = Open();
  for (int r = 0; r < Dlg::kRows; ++r) {
    // Open has already checked that the window is ready, so a missing script costs only the rows,
    // unlike the missing layout below.
    EXPECT_EQ(Row(dlg, r), (std::vector<std::string>{"", "", "", ""})) << r;
    EXPECT_FALSE(dlg->GetControl<DOKA::CUIButton>(Dlg::kIdFirstMark + r)->HasStyle(DOKA::kStyleVisible));
  }
  delete dlg;
  mem->Delete("data/doka/Settlement.ini");
  // Built directly, as Open expects the load to succeed. The failed window still has to be
  // deleted.
  dlg = new Dlg(screen.desktop);
  EXPECT_FALSE(dlg->IsReady());
  EXPECT_NE(dlg->GetLoadResult(), nullptr);
  delete dlg;
}

TEST_F(Settlement, TheInterfaceOpensItCentredAndForgetsItWhenItIsDeletedElsewhere) {
  auto* ui = new DOKA::CInGameInterfaceDlg(screen.desktop);
  ui->SetRect(DOKA::Rect{0, 0, 1023, 767}, true, true);
  ui->ShowSettlement(true);
  ASSERT_TRUE(ui->IsSettlementOpen());
  DOKA::Rect place = ui->GetControl<DOKA::CUIControl>(DOKA::CInGameInterfaceDlg::kIdPlaceSettlement)->Bounds();
  DOKA::Rect r = ui->GetPanel(DOKA::CInGameInterfaceDlg::kSettlement)->Bounds();
  DOKA::Rect centred = r;
  // Centring a rectangle that is already centred leaves it unchanged, so equality proves the place
  // without repeating the arithmetic.
  DOKA::Rect::CenterOn(centred, place);
  EXPECT_EQ(r, centred);
  EXPECT_EQ(ui->GetButtonRow(DOKA::CInGameInterfaceDlg::kIdSettlement), 1);
  // Deletes the window without telling the interface. Had the interface kept its pointer, it would
  // still report the window as open and later delete it a second time.
  delete ui->GetPanel(DOKA::CInGameInterfaceDlg::kSettlement);
  EXPECT_FALSE(ui->IsSettlementOpen());
  // Open again: a new window; the interface deletes it when it goes.
  ui->ShowSettlement(true);
  EXPECT_TRUE(ui->IsSettlementOpen());
  delete ui;
}

namespace ZUNSample {

// The sample data's scripts of the settlement overview and the trade-routes panel compile against
// the game's natives; outside a realm the overview's pages name their rows and count nothing.
struct PanelScripts : TAZSC::Test::ScriptFixture {
  // Here the root is the sample data folder on disk and the natives are the game's own, so the
  // real scripts are compiled instead of the stubs.
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, TAZ::RegisterObjectNatives,
                  TAZ::RegisterSessionNatives, TAZ::RegisterQueryNatives};
    ScriptFixture::SetUp();
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_SAMPLE_DATA);
    KOB::FS::SetRoot(fs);
  }
  void TearDown() override {
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
};

TEST_F(PanelScripts, TheSampleScriptsCompileAndTheOverviewNamesItsRows) {
  for (const char* script :
       {Dlg::kFillScript, Dlg::kSelectScript, Dlg::kMarksScript, "Data/Scripts/Functions/Infopanels/TradeOffers.vqs",
        "Data/Scripts/Functions/Infopanels/ComposeOfferString.vqs",
        "Data/Scripts/Functions/Infopanels/SetTradeRoute.vqs"})
    EXPECT_NE(TAZSC::ScriptCache::GetByString(script, false), nullptr) << script;
  // The rows each page must name, in order. Page 4 has none and must leave the arrays empty.
  const struct {
    KOB::s32 page;
    std::vector<std::string> names;
  } pages[] = {{1, {"Houses", "Temples", "Forums", "Monuments", "Capitol"}},
               {2, {"Pines", "Cypresses"}},
               {3, {"Legionaries", "Squads"}},
               {4, {}}};
  for (const auto& p : pages) {
    TAZSC::CKQSCArrayStr names;
    TAZSC::CKQSCArrayInt values[3];
    // The order follows the fill script's parameters after the page: the names, then the three
    // arrays of numbers.
    TAZSC::CellRef refs[4] = {names.GetRef(), values[0].GetRef(), values[1].GetRef(), values[2].GetRef()};
    TAZSC::HandleValue handles[4];
    TAZSC::ArgPacker args;
    args.Int(p.page);
    for (int i = 0; i < 4; ++i) {
      // A handle is made over the address of refs[i], so refs has to live until the handles are
      // released after the run.
      handles[i] = TAZSC::NewAsyncHandle(&refs[i], sizeof refs[i]);
      args.Pointer(TAZSC::Descriptor{handles[i], 0});
    }
    // Null means that the script ran without an error.
    EXPECT_EQ(TAZSC::RunScriptV(TAZSC::ScriptCache::GetByString(Dlg::kFillScript, false), args), nullptr);
    for (TAZSC::HandleValue& h : handles) TAZSC::ReleaseHandle(h);
    std::vector<std::string> got;
    for (KOB::s32 i = 0; i < names.Size(); ++i) got.push_back(TAZSC::ScriptString::TextOf(names.At(i).Get()));
    EXPECT_EQ(got, p.names) << p.page;
    for (const TAZSC::CKQSCArrayInt& v : values) {
      // The sample script writes a number for each name in all three arrays, unlike the stub,
      // which leaves one short for Baths. The casts are needed because the loop holds the arrays
      // as const while Size and At are not const methods.
      EXPECT_EQ(const_cast<TAZSC::CKQSCArrayInt&>(v).Size(), KOB::s32(p.names.size())) << p.page;
      for (KOB::s32 i = 0; i < const_cast<TAZSC::CKQSCArrayInt&>(v).Size(); ++i)
        EXPECT_EQ(const_cast<TAZSC::CKQSCArrayInt&>(v).At(i), 0);
    }
  }
}

}  // namespace ZUNSample

}  // namespace
