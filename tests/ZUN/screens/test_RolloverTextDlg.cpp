// The tooltip window's module: a request that repeats the shown one keeps the window and its
// owner, any other replaces it, an empty text only closes it, and nothing is made without the
// interface.
#include <gtest/gtest.h>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "ZUN/screens/RolloverTextDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "../NullInterface.h"

namespace {

using DOKA::CRolloverTextDlg;
using KOB::Box;
using KOB::Point;

struct RolloverWindow : ::testing::Test {
  RolloverWindow() {
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_SAMPLE_DATA);
    KOB::FS::SetRoot(fs);
  }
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
    if (c.kept) EXPECT_EQ(CRolloverTextDlg::Get(), first) << c.what;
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

}  // namespace
