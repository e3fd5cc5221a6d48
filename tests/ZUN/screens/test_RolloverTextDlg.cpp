// The tooltip window's module: a request that repeats the shown one keeps the window and its
// owner, any other replaces it, an empty text only closes it, and nothing is made without the
// interface.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "DOKA/uiRichText.h"
#include "ZUN/screens/RolloverTextDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace {

using DOKA::CRolloverTextDlg;
using KOB::Box;
using KOB::Point;

struct RolloverWindow : ::testing::Test {
  // The sample layout with a page font of the tests in place of the one the data build makes.
  RolloverWindow() {
    mem = new KOBTest::MemFS;
    mem->Put("data/doka/RollOverTextDlg.ini",
             ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/RollOverTextDlg.ini"));
    mem->Put("ui/doka/Fonts/Sans14.apf", ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  ~RolloverWindow() override {
    CRolloverTextDlg::Hide();
    KOB::FS::ClearRoot();
  }
};

TEST_F(RolloverWindow, RepeatedRequestsKeepTheWindowAndOthersReplaceIt) {
  ZUNTest::NullInterface ui;
  const Box control(Point(10, 20), Point(50, 40));
  int firstOwner = 0, secondOwner = 0;
  struct Case {
    const char* what;
    const char* text;
    Point point;
    Box box;
    bool kept;
  } cases[] = {
      {"same text and box, another point", "tip", Point(30, 30), control, true},
      {"another box", "tip", Point(12, 22), Box(Point(10, 20), Point(51, 40)), false},
      {"another text", "tap", Point(12, 22), control, false},
      // Boxes without area are point anchors: only the point tells them apart.
      {"a point anchor at the same point", "tip", Point(12, 22), Box(), false},
      {"a point anchor at another point", "tip", Point(13, 22), Box(), false},
  };
  for (const Case& c : cases) {
    CRolloverTextDlg::Show("tip", Point(12, 22), control, 0, true, &firstOwner);
    CRolloverTextDlg* first = CRolloverTextDlg::Get();
    ASSERT_NE(first, nullptr) << c.what;
    EXPECT_TRUE(first->IsReady());
    EXPECT_EQ(first->GetParent(), ZUN::GetDesktop());
    CRolloverTextDlg::Show(c.text, c.point, c.box, 0, true, &secondOwner);
    ASSERT_NE(CRolloverTextDlg::Get(), nullptr) << c.what;
    EXPECT_EQ(CRolloverTextDlg::GetOwner(), c.kept ? &firstOwner : &secondOwner) << c.what;
    if (c.kept) {
      EXPECT_EQ(CRolloverTextDlg::Get(), first) << c.what;
    }
    CRolloverTextDlg::Hide();
  }
  // A point anchor repeated at its point stays.
  CRolloverTextDlg::Show("tip", Point(12, 22), Box(), 2, true, &firstOwner);
  CRolloverTextDlg* pointTip = CRolloverTextDlg::Get();
  EXPECT_EQ(pointTip->GetAnchorBox(), (DOKA::Rect32{12, 22, 11, 21}));
  CRolloverTextDlg::Show("tip", Point(12, 22), Box(), 2, true, &secondOwner);
  EXPECT_EQ(CRolloverTextDlg::Get(), pointTip);
  EXPECT_EQ(CRolloverTextDlg::GetOwner(), &firstOwner);
  // An empty text closes it.
  CRolloverTextDlg::Show("", Point(12, 22), Box(), 2, true, &secondOwner);
  EXPECT_EQ(CRolloverTextDlg::Get(), nullptr);
  EXPECT_EQ(CRolloverTextDlg::GetOwner(), nullptr);
  CRolloverTextDlg::Hide();  // nothing to hide
}

TEST_F(RolloverWindow, WithoutTheInterfaceNothingIsShown) {
  int owner = 0;
  CRolloverTextDlg::Show("tip", Point(1, 1), Box(), 0, true, &owner);
  EXPECT_EQ(CRolloverTextDlg::Get(), nullptr);
  EXPECT_EQ(CRolloverTextDlg::GetOwner(), nullptr);
  EXPECT_FALSE(CRolloverTextDlg::IsSame("tip", Point(1, 1), Box()));
}

TEST(RolloverPlace, FlagsPlaceBesideTheAnchorAndTheScreenKeepsTheWindow) {
  const DOKA::Rect screen{0, 0, 799, 599};
  const DOKA::Rect32 a{100, 200, 149, 219};  // 50 x 20
  const struct {
    const char* what;
    DOKA::Rect32 anchor;
    int w, h;
    KOB::u8 placement;
    DOKA::Rect expected;
  } cases[] = {
      {"right, centred vertically", a, 60, 30, 8, {150, 195, 209, 224}},
      {"left", a, 60, 30, 4, {40, 195, 99, 224}},
      {"above, centred horizontally", a, 60, 30, 1, {95, 170, 154, 199}},
      {"right and below", a, 60, 30, 10, {150, 220, 209, 249}},
      {"left wins over right, above over below", a, 60, 30, 15, {40, 170, 99, 199}},
      {"centred both ways", a, 60, 30, 0, {95, 195, 154, 224}},
      {"pushed in from the left edge", {5, 200, 20, 219}, 60, 30, 4, {0, 195, 59, 224}},
      {"pushed in from the bottom", {100, 590, 149, 599}, 60, 30, 2, {95, 570, 154, 599}},
      {"larger than the screen ends flush right and bottom", a, 900, 700, 8, {-100, -100, 799, 599}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CRolloverTextDlg::PlaceRect(c.anchor, c.w, c.h, c.placement, screen), c.expected)
        << c.what;
}

TEST_F(RolloverWindow, TheWindowFitsItsTextAndShowsOnlyWhileTheMouseIsOnTheAnchor) {
  ZUNTest::NullInterface ui(800, 600);
  int owner = 0;
  // A short text fits in two thirds of the width; the margins of the layout stay.
  const Box control(Point(700, 100), Point(790, 120));
  CRolloverTextDlg::Show("tip", Point(710, 110), control, 0, true, &owner);
  CRolloverTextDlg* tip = CRolloverTextDlg::Get();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->IsReady());
  auto* text = tip->GetControl<DOKA::CUITextEx>(CRolloverTextDlg::kTextId);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(tip->Bounds().Width(), text->GetWidestLine() + 16);
  EXPECT_LT(tip->Bounds().Width(), 316);
  // Placement 0 at the right edge: left of the control, centred on it vertically.
  const DOKA::Rect placed = tip->Bounds();
  EXPECT_EQ(placed, CRolloverTextDlg::PlaceRect(DOKA::Rect32{700, 100, 789, 119}, placed.Width(),
                                                placed.Height(), CRolloverTextDlg::kLeft,
                                                DOKA::Rect{0, 0, 799, 599}));
  EXPECT_FALSE(tip->HasStyle(DOKA::kStyleVisible));
  // A long text is capped at 400 pixels plus the margins.
  CRolloverTextDlg::Show(std::string(400, 'w').append(" ").append(400, 'w').c_str(), Point(10, 10),
                         Box(), 0, true, &owner);
  tip = CRolloverTextDlg::Get();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->Bounds().Width(), 416);
  // The show message: a point anchor always shows.
  DOKA::CMessage show;
  show.code = CRolloverTextDlg::kMsgShow;
  tip->HandleMessage(&show);
  EXPECT_TRUE(tip->HasStyle(DOKA::kStyleVisible));
  EXPECT_TRUE(tip->HasStyle(DOKA::kStyleInactive));
  // A box anchor the mouse has left stays invisible.
  CRolloverTextDlg::Show("tip", Point(710, 110), control, 0, true, &owner);
  tip = CRolloverTextDlg::Get();
  tip->HandleMessage(&show);
  EXPECT_FALSE(tip->HasStyle(DOKA::kStyleVisible));
  EXPECT_FALSE(tip->HitTest(DOKA::Point{tip->Bounds().left, tip->Bounds().top}));
}

}  // namespace
