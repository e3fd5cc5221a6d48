// The minimap's arithmetic: the panel's rectangle rescaled, the redraw interval, the repainted
// part of the objects target and the view's ground corners.
#include <gtest/gtest.h>

#include "XJ/xjMinimap.h"

namespace MM = XJ::Minimap;

namespace {

KOB::Box B(int x0, int y0, int x1, int y1) { return KOB::Box(KOB::Point(x0, y0, 7), KOB::Point(x1, y1, 9)); }

TEST(Minimap, RectIsRescaledToTheBackBuffer) {
  struct Case {
    unsigned bw, bh;
    int tw, th;
    KOB::Box in;
    int x0, y0, x1, y1;
  } const cases[] = {
      {800, 600, 1024, 768, B(512, 384, 1024, 768), 400, 300, 800, 600},
      {800, 600, 0, 768, B(512, 384, 1024, 768), 512, 300, 1024, 600},  // no width: x kept
      {800, 600, 1024, 0, B(512, 384, 1024, 768), 400, 384, 800, 768},
      {1024, 768, 1024, 768, B(3, 5, 3, 5), 3, 5, 3, 5},
  };
  for (const Case& c : cases) {
    const KOB::Box out = MM::ScaleRect(c.in, c.bw, c.bh, c.tw, c.th);
    EXPECT_EQ(out.min.x, c.x0) << c.tw;
    EXPECT_EQ(out.min.y, c.y0) << c.th;
    EXPECT_EQ(out.max.x, c.x1) << c.tw;
    EXPECT_EQ(out.max.y, c.y1) << c.th;
    EXPECT_EQ(out.min.z, 7);
  }
  EXPECT_TRUE(MM::IsHidden(B(3, 5, 3, 5)));
  EXPECT_FALSE(MM::IsHidden(B(3, 5, 4, 5)));
}

TEST(Minimap, RedrawIsDueEvery300MsOrWhenForced) {
  struct Case {
    int now, last;
    bool force, due;
  } const cases[] = {{1200, 1000, false, false}, {1299, 1000, false, false}, {1300, 1000, false, true},
                     {1200, 1000, true, true},   {1000, 1000, true, true}};
  for (const Case& c : cases) EXPECT_EQ(MM::RedrawDue(c.now, c.last, c.force), c.due) << c.now << c.force;
}

TEST(Minimap, RepaintedPixelsRoundOutwards) {
  constexpr int E = 102400;  // 400 world units a pixel
  struct Case {
    KOB::Box changed;
    int left, top, right, bottom;
  } const cases[] = {
      {B(10000, 10000, 10001, 10001), 15, 15, 36, 36},  // 6000..14001: 15, 35.0025 up to 36
      {B(0, 0, 100, 100), 0, 0, 11, 11},                // at the corner: clamped to 0 first
      {B(E - 10, E - 10, E, E), 245, 245, 256, 256},    // the far corner: clamped to E
      {B(6000, 6400, 6000, 6400), 5, 6, 25, 26},        // 2000..10000 and 2400..10400
  };
  for (const Case& c : cases) {
    const KOB::Box area = MM::DrawArea(c.changed, E);
    EXPECT_EQ(area.min.z, KOB::kNoHeight);
    const MM::Scissor s = MM::ScissorRect(area, E);
    EXPECT_EQ(s.left, c.left) << c.changed.min.x;
    EXPECT_EQ(s.top, c.top) << c.changed.min.x;
    EXPECT_EQ(s.right, c.right) << c.changed.min.x;
    EXPECT_EQ(s.bottom, c.bottom) << c.changed.min.x;
  }
  const MM::Scissor none = MM::ScissorRect(B(0, 0, 10, 10), 0);  // no map
  EXPECT_EQ(none.right, 0);
}

TEST(Minimap, GroundCornersInClipSpace) {
  XJ::Vec3 p;
  // x = 10 and y = 20 (renderer units) on a map of 4000 world units.
  ASSERT_TRUE(MM::GroundCorner({1, 0, 0, -10}, {0, 1, 0, -20}, 0, 4000, p));
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  // Sloping planes: x + z = 30 and y - z = 0 at z = 10 give (20, 10).
  ASSERT_TRUE(MM::GroundCorner({1, 0, 1, -30}, {0, 1, -1, 0}, 10, 4000, p));
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  EXPECT_FLOAT_EQ(p.y, -0.5f);
  EXPECT_FALSE(MM::GroundCorner({1, 0, 0, -10}, {2, 0, 1, 0}, 0, 4000, p));  // parallel
}

// One sense of the map for the view and the minimap: north is +y and east is -x (the view's right
// axis, up x forward, is -x when looking along +y, and the panel grows x to the left). Looking
// north, landmarks in the north-east and south-east of the map are right of the view's centre line,
// and the panel shows them in its right half, at the top and the bottom.
TEST(Minimap, TheViewAndThePanelShowTheEastOnTheSameSide) {
  struct Case {
    XJ::Vec3 at;  // renderer units on a map of 256
    bool top;
  };
  const Case cases[] = {{{64, 192, 0}, true}, {{64, 64, 0}, false}};
  for (const Case& c : cases) {
    for (float eyeX : {40.0f, 128.0f, 220.0f}) {
      XJ::Camera camera;
      camera.frame.LookAt({eyeX, c.at.y - 80, 40}, {eyeX, c.at.y, 0}, {0, 0, 1});
      // Right of the centre line as far as the landmark lies east (-x) of the eye.
      const XJ::Vec3 seen = XJ::TransformPoint(c.at, camera.GetViewMatrix());
      EXPECT_GT(seen.z, 0);
      EXPECT_NEAR(seen.x, eyeX - c.at.x, 1e-3f) << eyeX;
    }
    XJ::Vec3 p;
    ASSERT_TRUE(MM::GroundCorner({1, 0, 0, -c.at.x}, {0, 1, 0, -c.at.y}, 0, 25600, p));
    EXPECT_GT(p.x, 0.4f);
    EXPECT_EQ(p.y > 0, c.top);
  }
}

}  // namespace
