/*
 * Checks the drawing operations that CDC builds from its primitives, along with its origin and
 * clip arithmetic. Recorder replaces Line and Blit with versions that store their arguments, so a
 * test can compare the exact calls without any pixels. Rectangles include their right and bottom
 * edges, so 0 to 99 is 100 pixels wide, and a right edge below the left means empty. Clips are set
 * and read relative to the origin but limited by the surface bounds.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"

namespace {

using namespace DOKA;

// Records the primitives the composite operations call.
class Recorder : public CDC {
 public:
  struct LineCall {
    s32 x1, y1, x2, y2;
    u32 pixel;
    u16 pattern;
    bool operator==(const LineCall&) const = default;
  };
  struct BlitCall {
    CBitmap* bitmap;
    s32 x, y, width, height, sx, sy;
    u32 key;
    const u8* translation;
    Rect32 clip;  // origin-relative, at the time of the call
    bool operator==(const BlitCall&) const = default;
  };
  // There is no surface behind the recorder, so bounds and clip are set by hand, with the clip
  // starting as the whole area.
  explicit Recorder(Rect32 bounds) {
    m_Bounds = bounds;
    m_Clip = bounds;
  }
  void Line(s32 x1, s32 y1, s32 x2, s32 y2, u32 pixel, u16 pattern) override {
    lines.push_back({x1, y1, x2, y2, pixel, pattern});
  }
  void Blit(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy, u32 key,
            const u8* translation) override {
    // Captured per call because TileBlit narrows the clip while it draws and puts it back before
    // returning.
    Rect32 clip;
    GetClipRect(clip);
    blits.push_back({bitmap, x, y, width, height, sx, sy, key, translation, clip});
  }
  std::vector<LineCall> lines;
  std::vector<BlitCall> blits;
};

TEST(DeviceContext, OriginAndClip) {
  Recorder dc(Rect32{0, 0, 99, 49});
  Rect32 r;
  dc.GetBounds(r);
  EXPECT_EQ(r, (Rect32{0, 0, 99, 49}));
  dc.GetRectA(r);
  EXPECT_EQ(r, Rect32{});
  dc.GetRectB(r);
  EXPECT_EQ(r, Rect32{});

  struct Case {
    Rect32 set, clip;
  } cases[] = {
      {{-10, 5, 20, 80}, {0, 5, 20, 49}},
      {{10, 10, 20, 20}, {10, 10, 20, 20}},
  };
  for (const Case& c : cases) {
    dc.SetClipRect(c.set);
    dc.GetClipRect(r);
    EXPECT_EQ(r, c.clip);
  }
  dc.SetClipRect(Rect32{200, 0, 300, 10});
  dc.GetClipRect(r);
  EXPECT_TRUE(r.right < r.left);

  dc.SetClipRect(Rect32{10, 10, 20, 20});
  dc.OffsetOrigin(10, 20);
  s32 ox, oy;
  dc.GetOrigin(ox, oy);
  EXPECT_EQ(ox, 10);
  EXPECT_EQ(oy, 20);
  dc.GetClipRect(r);
  // The clip stays fixed on the surface while the origin moves, so reading it subtracts the
  // origin: 10 - 10 = 0 across and 10 - 20 = -10 down.
  EXPECT_EQ(r, (Rect32{0, -10, 10, 0}));
  // A clip set through the origin lands in surface coordinates.
  dc.SetClipRect(Rect32{0, 0, 5, 5});
  // Offsets add up, so this returns the origin to 0, 0 and the clip reads back in surface
  // coordinates.
  dc.OffsetOrigin(-10, -20);
  dc.GetClipRect(r);
  EXPECT_EQ(r, (Rect32{10, 20, 15, 25}));
}

// Extreme edges and origins saturate instead of wrapping (wrapping is undefined and turned an
// empty clip into a full one).
TEST(DeviceContext, ExtremeOriginsAndEdgesSaturate) {
  constexpr s32 kMin = std::numeric_limits<s32>::min(), kMax = std::numeric_limits<s32>::max();
  struct Case {
    s32 ox, oy;
    Rect32 set, clip;  // clip as GetClipRect returns it
    bool empty;
  } cases[] = {
      {-1, -1, {kMin, kMin, 10, 10}, {1, 1, 10, 10}, false},
      {1, 1, {0, 0, kMax, kMax}, {0, 0, 98, 48}, false},
      {kMax, 0, {kMax, 0, kMax, 10}, {}, true},
      {kMin, 0, {kMin, 0, kMin, 10}, {}, true},
      {kMin, kMin, {kMax, kMax, kMax, kMax}, {}, true},
  };
  // In the first case the right edge is 10 - 1 = 9 on the surface and the left saturates, then is
  // cut to 0; adding the 1 back gives 1 to 10.
  for (const Case& c : cases) {
    Recorder dc(Rect32{0, 0, 99, 49});
    dc.OffsetOrigin(c.ox, c.oy);
    dc.SetClipRect(c.set);
    Rect32 r;
    dc.GetClipRect(r);
    if (c.empty) {
      // Saturation alone would not keep the last case empty: a surface clip of 0 to -1, less an
      // origin of kMin, would bring both edges to kMax and look one pixel wide.
      EXPECT_TRUE(r.right < r.left) << c.ox;
    } else {
      EXPECT_EQ(r, c.clip) << c.ox;
    }
  }
  Recorder dc(Rect32{0, 0, 99, 49});
  dc.OffsetOrigin(kMax, kMin);
  dc.OffsetOrigin(kMax, kMin);
  s32 ox, oy;
  dc.GetOrigin(ox, oy);
  EXPECT_EQ(ox, kMax);
  EXPECT_EQ(oy, kMin);
  Rect32 r;
  dc.GetClipRect(r);
  // Across, 0 - kMax is kMin + 1 and 99 - kMax is kMin + 100, which both fit. Down, 0 - kMin and
  // 49 - kMin are too large, so both edges stop at kMax.
  EXPECT_EQ(r, (Rect32{kMin + 1, kMax, kMin + 100, kMax}));
}

TEST(DeviceContext, RectAndBevelEdges) {
  Recorder dc(Rect32{0, 0, 99, 99});
  // Neighbouring edges share their corner pixel, so the pattern advances by one less than the
  // edge's pixel count. Turning 0xFF00 left by 7 gives 0x807F, and turning that by 4 gives 0x07F8.
  dc.DrawRect(Rect32{2, 3, 9, 7}, 5, 0xFF00);
  using L = Recorder::LineCall;
  // The pattern turns by the length of the previous edge minus one: 7, 4, 7.
  const std::vector<L> rect = {{2, 3, 9, 3, 5, 0xFF00}, {9, 3, 9, 7, 5, 0x807F},
                               {9, 7, 2, 7, 5, 0x07F8}, {2, 7, 2, 3, 5, 0xFC03}};
  EXPECT_EQ(dc.lines, rect);

  dc.lines.clear();
  // The first colour goes to the top and left edges, the second to the right and bottom, all with
  // a solid pattern.
  dc.DrawBevel(Rect32{0, 0, 4, 4}, 1, 2);
  const std::vector<L> bevel = {{0, 0, 4, 0, 1, 0xFFFF}, {4, 0, 4, 4, 2, 0xFFFF},
                                {4, 4, 0, 4, 2, 0xFFFF}, {0, 4, 0, 0, 1, 0xFFFF}};
  EXPECT_EQ(dc.lines, bevel);
}

TEST(DeviceContext, CursorBlitsAtTheHotSpot) {
  CBitmap image;
  ASSERT_EQ(image.Create(4, 4, X8R8G8B8, nullptr, 1, 0), nullptr);
  CCursor cursor(&image, 0x00030001, 0x00FF00FF);
  Recorder dc(Rect32{0, 0, 99, 99});
  // The hot spot is packed with x in the low half and y in the high half: 0x00030001 is (1, 3), so
  // the image lands at (10 - 1, 10 - 3) = (9, 7).
  dc.DrawCursor(&cursor, Point{10, 10});
  ASSERT_EQ(dc.blits.size(), 1u);
  const Recorder::BlitCall want{&image, 9, 7, 32000, 32000, 0, 0, 0x00FF00FF, nullptr,
                                Rect32{0, 0, 99, 99}};
  EXPECT_EQ(dc.blits[0], want);
  CCursor empty(nullptr, 0, 0);
  dc.DrawCursor(&empty, Point{10, 10});
  EXPECT_EQ(dc.blits.size(), 1u);
}

TEST(DeviceContext, TileGridFollowsThePhaseAndRestoresTheClip) {
  CBitmap image;
  ASSERT_EQ(image.Create(16, 16, X8R8G8B8, nullptr, 1, 0), nullptr);
  struct Case {
    s32 phase;
    s32 firstX;
  } cases[] = {{0, 10}, {3, 7}, {-3, 7}, {13, 7}};
  // The phase moves the first tile left by its remainder within the 5-pixel cell, sign ignored: 3,
  // -3 and 13 all start at 10 - 3 = 7.
  for (const Case& c : cases) {
    Recorder dc(Rect32{0, 0, 99, 99});
    dc.OffsetOrigin(5, 0);
    dc.TileBlit(10, 20, 29, 31, &image, Rect32{2, 2, 6, 5}, 7, nullptr, c.phase, 0);
    Rect32 clip;
    dc.GetClipRect(clip);
    EXPECT_EQ(clip, (Rect32{-5, 0, 94, 99}));
    // Cells of 5 x 4 over 20 x 12 pixels: the tiles start at the anchor and cover the area.
    const s32 columns = (29 - c.firstX) / 5 + 1;
    ASSERT_EQ(dc.blits.size(), std::size_t(columns * 3)) << c.phase;
    for (std::size_t i = 0; i < dc.blits.size(); ++i) {
      const auto& b = dc.blits[i];
      EXPECT_EQ(b.x, c.firstX + s32(i % columns) * 5);
      EXPECT_EQ(b.y, 20 + s32(i / columns) * 4);
      EXPECT_EQ(b.width, 5);
      EXPECT_EQ(b.height, 4);
      EXPECT_EQ(b.sx, 2);
      EXPECT_EQ(b.sy, 2);
      // Tiles may begin left of the area or run past its right edge, so this clip is what keeps
      // them inside it.
      EXPECT_EQ(b.clip, (Rect32{10, 20, 29, 31}));
    }
  }
  Recorder dc(Rect32{0, 0, 99, 99});
  dc.TileBlit(0, 0, 50, 50, &image, Rect32{3, 0, 2, 5}, 0, nullptr, 0, 0);  // no width
  EXPECT_TRUE(dc.blits.empty());
}

}  // namespace
