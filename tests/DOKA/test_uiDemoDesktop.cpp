#include <gtest/gtest.h>

#include "demo.h"
#include "support/Golden.h"

namespace {

// The demo desktop after a window moved and another was hidden: the repainted dirty areas give
// the same picture as a full repaint, and that picture is the golden one.
TEST(DemoDesktop, DirtyRepaintMatchesFullRepaintAndGolden) {
  DOKADemo::CDemo demo;
  ASSERT_EQ(demo.Run(), nullptr);
  KOBTest::Picture picture;
  picture.width = DOKADemo::CDemo::kWidth;
  picture.height = DOKADemo::CDemo::kHeight;
  picture.bgra = demo.ScreenBGRA();
  demo.RepaintAll();
  EXPECT_TRUE(picture.bgra == demo.ScreenBGRA());
  EXPECT_TRUE(KOBTest::MatchesGolden("doka-demo-desktop-320x240.png", picture, 0, 0.0));
}

}  // namespace
