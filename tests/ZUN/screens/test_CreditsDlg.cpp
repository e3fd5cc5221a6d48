// The credits opened from the main menu on the interface host, their roll driven by the test's
// interface clock (one tick per step): the text starts below its viewport and climbs at the
// speed, a left click pauses and resumes, the roll starts again once the text has gone, a right
// click or Escape close the credits and show the menu, and a missing text or layout.
#include <gtest/gtest.h>

#include <fstream>

#include "DOKA/uiTextW.h"
#include "KOB/crIni.h"
#include "TAZ/geConst.h"
#include "ZUN/screens/CreditsDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "FrontEndFolder.h"

namespace {

namespace fsys = std::filesystem;

using DOKA::CCreditsDlg;
using DOKA::CMainMenuDlg;

class CreditsTest : public ZUNTest::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    StartInterface();
    CMainMenuDlg::Open();
    ASSERT_TRUE(CMainMenuDlg::IsOpen());
  }
  void TearDown() override {
    CMainMenuDlg::CloseMenu();
    TAZ::ClearConstants();
    FrontEndTest::TearDown();
  }
  CCreditsDlg* Open() {
    Command(CMainMenuDlg::Get(), CMainMenuDlg::kCredits);
    return CMainMenuDlg::GetCredits();
  }
  static void SetSpeed(int speed) {
    KOB::RCPtr<KOB::IIni> ini;
    KOB::CreateIni(ini);
    ini->SetInt("Credits", CCreditsDlg::kSpeedConstant, speed);
    TAZ::ReadConstantsSection(ini.Get(), "Credits");
    TAZ::RegisterConstants();
  }
  static KOB::s32 Top(CCreditsDlg* d) { return d->GetTextControl()->Bounds().top; }
  static KOB::s32 Bottom(CCreditsDlg* d) { return d->GetTextControl()->Bounds().bottom; }
  static KOB::s32 ViewBottom(CCreditsDlg* d) { return d->GetHolder()->Bounds().bottom; }
};

TEST_F(CreditsTest, TheTextClimbsAtItsSpeedFromBelowTheViewport) {
  CCreditsDlg* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsReady());
  EXPECT_FALSE(CMainMenuDlg::Get()->HasStyle(DOKA::kStyleVisible)) << "the menu hides";
  EXPECT_EQ(d->GetParent(), ZUN::GetDesktop());
  EXPECT_EQ(d->Bounds(), ZUN::GetDesktop()->Bounds());
  EXPECT_EQ(d->GetDesktop()->GetCapture(), d);
  EXPECT_EQ(d->GetSpeed(), 100);
  ASSERT_NE(d->GetHolder(), nullptr);
  ASSERT_NE(d->GetTextControl(), nullptr);
  EXPECT_EQ(d->GetTextControl()->GetParent(), d->GetHolder());
  // Exactly as high as its lines, its top just below the viewport.
  DOKA::CUITextW* text = d->GetTextControl();
  EXPECT_GT(text->GetLineCount(), 40);
  EXPECT_EQ(Bottom(d) - Top(d) + 1, text->GetLineHeight() * text->GetLineCount());
  EXPECT_EQ(Top(d), ViewBottom(d) - 1);
  Advance(1);  // the first tick starts the roll
  Advance(1000);
  EXPECT_EQ(Top(d), ViewBottom(d) - 100 - 1);
  Advance(2500);
  EXPECT_EQ(Top(d), ViewBottom(d) - 350 - 1);
}

TEST_F(CreditsTest, ALeftClickPausesAndResumesWhereItStood) {
  CCreditsDlg* d = Open();
  ASSERT_NE(d, nullptr);
  Advance(1);
  Advance(2000);
  const KOB::s32 top = Top(d);
  d->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{500, 300});
  EXPECT_TRUE(d->IsPaused());
  Advance(10000);
  EXPECT_EQ(Top(d), top) << "paused for ten seconds";
  // A click on the viewport reaches the credits as well.
  d->GetHolder()->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{500, 300});
  EXPECT_FALSE(d->IsPaused());
  Advance(1);
  EXPECT_EQ(Top(d), top);
  Advance(1000);
  EXPECT_EQ(Top(d), top - 100);
}

TEST_F(CreditsTest, TheRollStartsAgainOnceTheTextHasGone) {
  CCreditsDlg* d = Open();
  ASSERT_NE(d, nullptr);
  Advance(1);
  // Until the bottom edge reaches the screen's top edge.
  const KOB::s32 travel = ViewBottom(d) + (Bottom(d) - Top(d));
  Advance(KOB::u32(travel) * 10);
  EXPECT_LE(Bottom(d), 0);
  Advance(1);
  EXPECT_EQ(Top(d), ViewBottom(d) - 1) << "back below the viewport";
  Advance(1000);
  EXPECT_EQ(Top(d), ViewBottom(d) - 101);
}

TEST_F(CreditsTest, ASpeedOfZeroKeepsTheTextBelow) {
  SetSpeed(0);
  CCreditsDlg* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetSpeed(), 0);
  Advance(1);
  Advance(30000);
  EXPECT_EQ(Top(d), ViewBottom(d) - 1);
}

TEST_F(CreditsTest, RightOrMiddleClickAndEscapeCloseThem) {
  const struct {
    const char* what;
    KOB::u32 mouse;  // 0: Escape
  } cases[] = {{"right click", DOKA::kMsgRightDown}, {"middle click", DOKA::kMsgMiddleDown},
               {"Escape", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCreditsDlg* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Open(), d) << "once";
    if (c.mouse)
      d->OnMouse(c.mouse, DOKA::Point{10, 10});
    else
      EXPECT_EQ(Key(d, 27), 0);
    EXPECT_EQ(CMainMenuDlg::GetCredits(), nullptr);
    EXPECT_TRUE(CMainMenuDlg::Get()->HasStyle(DOKA::kStyleVisible));
    Advance(100);
  }
  // Escape while the credits are hidden, and other keys, pass on.
  CCreditsDlg* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Key(d, 'A'), 1);
  d->ModifyStyle(0, DOKA::kStyleVisible, true);
  d->ModifyStyle(0, DOKA::kStyleShown, true);
  EXPECT_EQ(Key(d, 27), 1);
  EXPECT_EQ(CMainMenuDlg::GetCredits(), d);
}

TEST_F(CreditsTest, WithoutTheTextFileTheRollRunsEmpty) {
  fsys::remove(program / "CurrentLanguage/credits.txt");
  CCreditsDlg* d = Open();
  ASSERT_NE(d, nullptr);
  char buffer[16] = {'x'};
  d->GetTextControl()->GetText(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  Advance(1);
  Advance(1000);
  EXPECT_EQ(CMainMenuDlg::GetCredits(), d);
}

// 3000 numbered lines: the whole lines that fit end exactly at the most the control takes.
TEST_F(CreditsTest, ATextLongerThanTheControlHoldsIsCutAtALine) {
  std::ofstream out(program / "CurrentLanguage/credits.txt", std::ios::binary | std::ios::trunc);
  for (int i = 0; i < 3000; ++i) out << "Line number " << i << "\r\n";
  out.close();
  CCreditsDlg* d = Open();
  ASSERT_NE(d, nullptr);
  DOKA::CUITextW* text = d->GetTextControl();
  const std::u16string shown = text->GetTextW();
  ASSERT_FALSE(shown.empty());
  EXPECT_LE(KOB::s32(shown.size()), text->GetBufSize() - 2);
  EXPECT_EQ(shown.back(), u'\n') << "whole lines";
  EXPECT_EQ(shown.find(u'\r'), std::u16string::npos);
}

TEST_F(CreditsTest, AMissingLayoutOpensNothingAndTheMenuStays) {
  fsys::remove(program / "Data/doka/Credits.ini");
  EXPECT_EQ(Open(), nullptr);
  EXPECT_TRUE(CMainMenuDlg::Get()->HasStyle(DOKA::kStyleVisible));
}

TEST_F(CreditsTest, ARequestOpensThemWithTheNextMenu) {
  CMainMenuDlg::CloseMenu();
  CMainMenuDlg::RequestCredits();
  CMainMenuDlg::Open();
  ASSERT_NE(CMainMenuDlg::GetCredits(), nullptr);
  EXPECT_FALSE(CMainMenuDlg::Get()->HasStyle(DOKA::kStyleVisible));
  // The credits go with the menu.
  CMainMenuDlg::CloseMenu();
  EXPECT_EQ(CMainMenuDlg::GetCredits(), nullptr);
}

}  // namespace
