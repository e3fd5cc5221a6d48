// The Rome approval meter and window over a desktop in memory: the approval, rank and level
// tables (a meter of no levels included), the meter stepping on the terminal's clock, the
// window's texts and bar, and where the window reopens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/RomeApprovalDlg.h"
#include "../../DOKA/MemDesktop.h"
#include "NotificationFixture.h"

namespace {

using DOKA::CInGameInterfaceDlg;
using DOKA::CRomeApprovalDlg;
using DOKA::Rect;
using Dlg = CInGameInterfaceDlg;

std::string TextOf(DOKA::CWindow* window, int id) {
  auto* text = static_cast<DOKA::CUIDialog*>(window)->GetControl<DOKA::CUITextW>(id);
  if (!text) return "<none>";
  char buffer[128] = {};
  text->GetText(buffer, sizeof buffer);
  return buffer;
}

void SetParts(std::vector<int>* parts, std::vector<int> values) { *parts = std::move(values); }

TEST(RomeApproval, ApprovalRankAndLevelTables) {
  const struct {
    std::vector<int> parts;
    int approval;
    const char* rank;
  } cases[] = {
      {{30, 30, 30, 30}, 100, "[[657][Emperor][]]"},
      {{-10, 0, 0, 0}, 0, "[[645][Quaestor][]]"},
      {{49, 0, 0, 0}, 49, "[[645][Quaestor][]]"},
      {{25, 25, 0, 0}, 50, "[[647][Legate][]]"},
      {{64, 0, 0, 1}, 65, "[[650][Praetor][]]"},
      {{79, 1, 0, 0}, 80, "[[655][Consul][]]"},
      {{90, 4, 0, 0}, 94, "[[655][Consul][]]"},
      {{90, 5, 0, 0}, 95, "[[657][Emperor][]]"},
      {{2147483647, 2147483647, 0, 0}, 100, "[[657][Emperor][]]"},  // no overflow
      {{}, 0, "[[645][Quaestor][]]"},
  };
  for (const auto& c : cases) {
    const int approval = CRomeApprovalDlg::Approval(&c.parts, 4);
    EXPECT_EQ(approval, c.approval) << c.approval;
    EXPECT_STREQ(CRomeApprovalDlg::RankTitle(approval), c.rank) << c.approval;
  }
  // The window sums four parts, the meter all of them.
  const std::vector<int> five{10, 10, 10, 10, 10};
  EXPECT_EQ(CRomeApprovalDlg::Approval(&five, 4), 40);
  EXPECT_EQ(CRomeApprovalDlg::Approval(&five), 50);
  EXPECT_EQ(CRomeApprovalDlg::Approval(nullptr), 0);

  // trunc(approval x levels / 101.0): 10 levels reach 9 at 100, 0 at 10, 1 at 11.
  const struct {
    int approval, levels, level;
  } levels[] = {{100, 10, 9}, {10, 10, 0}, {11, 10, 1}, {0, 10, 0}, {50, 11, 5}, {100, 11, 10},
                {100, 1, 0},  {100, 0, 0}};
  for (const auto& l : levels)
    EXPECT_EQ(CRomeApprovalDlg::Level(l.approval, l.levels), l.level) << l.approval << " " << l.levels;
}

// The interface with the layouts, a meter button of the given row count and a session to run in.
struct Meter {
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
  DokaTest::MemDesktop screen{1024, 768};
  Dlg* dlg = nullptr;

  static bool Session() { return true; }

  explicit Meter(int rows) {
    mem = new KOBTest::MemFS;
    NotifyTest::PutLayouts(*mem);
    std::string layout = NotifyTest::ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/InGameInterface.ini");
    const std::size_t section = layout.find("[RomeApproval]");
    const std::size_t image = layout.find("Image=", section);
    layout.replace(image, layout.find('\n', image) - image, "Image=meter.tga,0,0");
    const std::size_t count = layout.find("Rows=", section);
    layout.replace(count, layout.find('\n', count) - count, "Rows=" + std::to_string(rows));
    mem->Put("data/doka/InGameInterface.ini", layout);
    mem->Put("meter.tga", NotifyTest::Tga(4 * 36, rows * 36, 0x80));
    mem->Put("Data/doka/Images/approval_bar.tga", NotifyTest::Tga(200, 11 * 14, 0x80));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
    CRomeApprovalDlg::SetSessionTest(Session);
    screen.terminal->SetTime(1000);
    dlg = new Dlg(screen.desktop);
    dlg->SetRect(Rect{0, 0, 1023, 767}, true, true);
  }
  ~Meter() {
    delete dlg;
    CRomeApprovalDlg::SetSessionTest(nullptr);
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  DOKA::CUIButton* Button() { return dlg->GetControl<DOKA::CUIButton>(Dlg::kIdRomeApproval); }
  void At(unsigned ms) {
    screen.terminal->SetTime(1000 + ms);
    screen.Pass();
  }
};

TEST(RomeApproval, TheMeterStepsEvery100msAndRestsBetweenScriptRuns) {
  Meter m(20);
  ASSERT_EQ(m.Button()->GetRowCount(), 20);
  SetParts(m.dlg->GetApprovalParts(), {30, 30, 30, 30});
  m.dlg->UpdateModeButtons();  // free play: the first tick, now
  // Level by time: nine steps 100 ms apart, then the rest of 4734 ms.
  m.At(0);
  EXPECT_EQ(m.Button()->GetRow(), 2);
  m.At(99);
  EXPECT_EQ(m.Button()->GetRow(), 2);
  for (unsigned at = 100; at <= 900; at += 100) {
    m.At(at);
    EXPECT_EQ(m.Button()->GetRow(), 2 * std::min<int>(int(at / 100) + 1, 9)) << at;
  }
  m.At(5633);
  EXPECT_EQ(m.Button()->GetRow(), 18);
  EXPECT_STREQ(m.Button()->GetHelpText({}), "Rome approval: 100 / 100");
  // Opening the window presses the button; the steps keep it pressed. The next script run (no
  // script here) finds the parts lowered: the meter falls.
  SetParts(m.dlg->GetApprovalParts(), {11, 0, 0, 0});
  m.dlg->ShowRomeApproval(true);
  EXPECT_EQ(m.Button()->GetRow(), 19);
  for (unsigned at = 5634; at <= 6434; at += 100) {
    m.At(at);
    EXPECT_EQ(m.Button()->GetRow(), 2 * std::max<int>(9 - int(at - 5634) / 100 - 1, 1) + 1) << at;
  }
  m.At(6534);
  EXPECT_EQ(m.Button()->GetRow() / 2, 1);
  EXPECT_STREQ(m.Button()->GetHelpText({}), "Rome approval: 11 / 100");
  // One tick pending at any time: more ticks do not speed the meter up.
  SetParts(m.dlg->GetApprovalParts(), {100, 0, 0, 0});
  m.dlg->UpdateApprovalMeter(false);
  m.dlg->UpdateApprovalMeter(false);
  EXPECT_EQ(m.Button()->GetRow() / 2, 3);
  m.At(6633);
  EXPECT_EQ(m.Button()->GetRow() / 2, 3);
  m.At(6634);
  EXPECT_EQ(m.Button()->GetRow() / 2, 4);
  m.dlg->ShowRomeApproval(false);
  EXPECT_EQ(m.Button()->GetRow(), 8);
}

TEST(RomeApproval, AMeterOfNoLevelsRestsInsteadOfSteppingForever) {
  // One row: zero levels; the target is kept at 0 rather than at level -1.
  Meter m(1);
  SetParts(m.dlg->GetApprovalParts(), {30, 30, 30, 30});
  m.dlg->UpdateModeButtons();
  for (unsigned at : {0u, 100u, 200u, 4733u}) {
    m.At(at);
    EXPECT_EQ(m.Button()->GetRow(), 0) << at;
  }
  EXPECT_STREQ(m.Button()->GetHelpText({}), "Rome approval: 100 / 100");
}

TEST(RomeApproval, WithoutASessionTheMeterDoesNothing) {
  Meter m(20);
  CRomeApprovalDlg::SetSessionTest(nullptr);
  SetParts(m.dlg->GetApprovalParts(), {30, 30, 30, 30});
  m.dlg->UpdateModeButtons();
  m.At(1000);
  EXPECT_EQ(m.Button()->GetRow(), 0);
  EXPECT_STREQ(m.Button()->GetHelpText({}), "Rome Approval");
}

TEST(RomeApproval, TheWindowShowsThePartsRankAndBarAndReopensWhereItWasLeft) {
  Meter m(20);
  SetParts(m.dlg->GetApprovalParts(), {20, 15, 10, 5});
  m.dlg->ShowRomeApproval(true);
  DOKA::CWindow* w = m.dlg->GetPanel(Dlg::kRomeApproval);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(TextOf(w, 8192), "20");
  EXPECT_EQ(TextOf(w, 8195), "5");
  EXPECT_EQ(TextOf(w, 8196), "50");
  EXPECT_EQ(TextOf(w, 8197), "Legate");
  auto* bar = static_cast<DOKA::CUIDialog*>(w)->GetControl<DOKA::CUIButton>(CRomeApprovalDlg::kLevelBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetRow(), 5);  // 50 x 11 / 101
  // The meter's step refills an open window.
  SetParts(m.dlg->GetApprovalParts(), {-5, 0, 0, 0});
  m.dlg->UpdateApprovalMeter(false);
  EXPECT_EQ(TextOf(w, 8192), "-5");
  EXPECT_EQ(TextOf(w, 8196), "0");
  EXPECT_EQ(TextOf(w, 8197), "Quaestor");
  EXPECT_EQ(bar->GetRow(), 0);
  // Centred on its place; dragged, closed by its button and opened again it is where it was
  // left; a change of screen size centres it again.
  const Rect place = m.dlg->GetControl<DOKA::CUIControl>(Dlg::kIdPlaceRomeApproval)->Bounds();
  Rect r = w->Bounds();
  Rect centred = r;
  Rect::CenterOn(centred, place);
  EXPECT_EQ(r, centred);
  const Rect dragged{DOKA::s16(r.left - 300), DOKA::s16(r.top - 200), DOKA::s16(r.right - 300),
                     DOKA::s16(r.bottom - 200)};
  w->SetRect(dragged, true, true);
  DOKA::CMessage close;
  close.code = DOKA::kMsgCommand;
  close.param1 = DOKA::MessageParam(CRomeApprovalDlg::kClose);
  w->HandleMessage(&close);
  EXPECT_FALSE(m.dlg->IsRomeApprovalOpen());
  EXPECT_EQ(m.Button()->GetRow() % 2, 0);
  m.dlg->ShowRomeApproval(true);
  EXPECT_EQ(m.dlg->GetPanel(Dlg::kRomeApproval)->Bounds(), dragged);
  m.dlg->ShowRomeApproval(false);
  m.dlg->SetRect(Rect{0, 0, 799, 599}, true, true);
  m.dlg->ShowRomeApproval(true);
  const Rect place800 = m.dlg->GetControl<DOKA::CUIControl>(Dlg::kIdPlaceRomeApproval)->Bounds();
  Rect again = m.dlg->GetPanel(Dlg::kRomeApproval)->Bounds();
  Rect expected = again;
  Rect::CenterOn(expected, place800);
  EXPECT_EQ(again, expected);
  m.dlg->ShowRomeApproval(false);
  m.dlg->SetRect(Rect{0, 0, 1023, 767}, true, true);
}

TEST(RomeApproval, WithoutItsLayoutTheWindowIsNotKept) {
  Meter m(20);
  m.mem->Put("data/doka/romeapproval.ini", "; nothing\n");
  m.dlg->ShowRomeApproval(true);
  EXPECT_FALSE(m.dlg->IsRomeApprovalOpen());
  m.dlg->ShowRomeApproval(false);
  EXPECT_EQ(m.Button()->GetRow(), 0);
}

}  // namespace
