/*
 * Checks the area-averaging stretch functions of the 555 and the 32-bit format against an average
 * worked out in floating point. Random source bitmaps are stretched into a larger destination, and
 * then the pixels inside the target rectangle are compared channel by channel and those outside
 * must keep their fill value. Further tests use small hand-checked inputs, calls that must draw
 * nothing, and a clipped stretch compared with an unclipped one. Rectangles include their right
 * and bottom edges throughout.
 */
#include "DOKA/uiResample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "DOKA/uiBitmap.h"

namespace {

using namespace DOKA;

// Channel c (0 red, 1 green, 2 blue) of a pixel value in the format.
int ChannelOf(u32 v, int c, bool is555) {
  // The shift binds tighter than the mask. For 555 green (c = 1), 0x1234 >> 5 is 145, and 145 & 31
  // gives 17.
  return is555 ? int(v >> (10 - 5 * c) & 31) : int(v >> (16 - 8 * c) & 255);
}

// Exact area average of the source rectangle under destination pixel (dx, dy).
u32 BruteForce(const CBitmap& src, const Rect& sr, const Rect& dr, s32 dx, s32 dy, bool is555) {
  // Source pixels per destination pixel, below 1 when enlarging: 10 columns onto 3 give 3.33, 5
  // onto 12 give 0.42.
  const double wx = double(sr.Width()) / dr.Width(), wy = double(sr.Height()) / dr.Height();
  const double x0 = sr.left + (dx - dr.left) * wx, x1 = x0 + wx;
  const double y0 = sr.top + (dy - dr.top) * wy, y1 = y0 + wy;
  double sum[3] = {0, 0, 0};
  // Rounding can leave y1 or x1 slightly above the true edge, so the inclusive bounds keep the
  // loops from reading past the source rectangle.
  for (s32 y = s32(std::floor(y0)); y < y1 && y <= sr.bottom; ++y)
    for (s32 x = s32(std::floor(x0)); x < x1 && x <= sr.right; ++x) {
      // The weight is the overlap of the source pixel with the covered area. With 5 columns onto
      // 12, the third destination pixel covers 0.83 to 1.25, so columns 0 and 1 weigh 0.17 and
      // 0.25.
      const double w = (std::min(x + 1.0, x1) - std::max(double(x), x0)) *
                       (std::min(y + 1.0, y1) - std::max(double(y), y0));
      for (int c = 0; c < 3; ++c) sum[c] += w * ChannelOf(src.GetPixel(x, y), c, is555);
    }
  u32 out = 0;
  for (int c = 0; c < 3; ++c) {
    // The weights add up to wx * wy, so the division gives the mean, and adding 0.5 rounds it to
    // the nearest value.
    const u32 v = u32(sum[c] / (wx * wy) + 0.5);
    out |= is555 ? v << (10 - 5 * c) : v << (16 - 8 * c);
  }
  return out;
}

void Stretch(bool is555, CBitmap& dst, const Rect& dr, CBitmap& src, const Rect& sr,
             const Rect* clip) {
  (is555 ? StretchAreaAverage555 : StretchAreaAverageRGB)(&dst, dr, &src, &sr, clip);
}

TEST(AreaAverage, MatchesBruteForceAverage) {
  // The fixed seed repeats the same pixels on each run, so a failure can be reproduced.
  std::mt19937 rng(5);
  struct Size {
    s16 sw, sh, dw, dh;
  } sizes[] = {{4, 4, 1, 1}, {10, 7, 3, 2}, {64, 48, 13, 9}, {33, 17, 33, 17},
               {5, 3, 12, 7}, {100, 1, 7, 1}, {7, 40, 2, 11}};
  for (bool is555 : {false, true})
    for (const Size& s : sizes)
      for (s32 direction : {1, -1}) {
        SCOPED_TRACE(testing::Message() << is555 << " " << s.sw << "x" << s.sh << " -> " << s.dw
                                        << "x" << s.dh << " dir " << direction);
        const s16 fmt = is555 ? X1R5G5B5 : X8R8G8B8;
        CBitmap src, dst;
        // The source is larger than the rectangle read from it and random all over, so pixels
        // taken from outside the rectangle would disturb the averages.
        ASSERT_EQ(src.Create(s.sw + 3, s.sh + 2, fmt, nullptr, direction, 0), nullptr);
        // The destination gets the opposite direction to the source, so each pass also mixes the
        // two.
        ASSERT_EQ(dst.Create(s.dw + 4, s.dh + 4, fmt, nullptr, -direction, 0), nullptr);
        // The 32-bit pixels keep a random top byte, which gives the later check for a cleared top
        // byte something to detect.
        for (s32 y = 0; y < src.GetHeight(); ++y)
          for (s32 x = 0; x < src.GetWidth(); ++x) src.SetPixel(x, y, u32(rng()) & (is555 ? 0x7FFF : 0xFFFFFFFF));
        // The fill value fits in 15 bits, so it reads back the same in both formats.
        for (s32 y = 0; y < dst.GetHeight(); ++y)
          for (s32 x = 0; x < dst.GetWidth(); ++x) dst.SetPixel(x, y, 0x1234);
        const Rect sr{2, 1, s16(2 + s.sw - 1), s16(1 + s.sh - 1)};
        const Rect dr{1, 2, s16(1 + s.dw - 1), s16(2 + s.dh - 1)};
        Stretch(is555, dst, dr, src, sr, nullptr);
        for (s32 y = 0; y < dst.GetHeight(); ++y)
          for (s32 x = 0; x < dst.GetWidth(); ++x) {
            const bool inside = x >= dr.left && x <= dr.right && y >= dr.top && y <= dr.bottom;
            const u32 got = dst.GetPixel(x, y);
            if (!inside) {
              ASSERT_EQ(got, 0x1234u) << x << "," << y;
              continue;
            }
            const u32 want = BruteForce(src, sr, dr, x, y, is555);
            // Channels are compared one by one because a difference of 1 in red would be a large
            // difference in the packed value.
            for (int c = 0; c < 3; ++c)
              ASSERT_NEAR(ChannelOf(got, c, is555), ChannelOf(want, c, is555), 1) << x << "," << y;
            if (!is555) {
              ASSERT_EQ(got >> 24, 0u);
            }
          }
      }
}

TEST(AreaAverage, EdgeCases) {
  CBitmap src, dst;
  ASSERT_EQ(src.Create(4, 4, X8R8G8B8, nullptr, 1, 0), nullptr);
  ASSERT_EQ(dst.Create(8, 4, X8R8G8B8, nullptr, -1, 0), nullptr);
  for (s32 y = 0; y < 4; ++y)
    for (s32 x = 0; x < 4; ++x) src.SetPixel(x, y, 0xFF336699);
  const Rect all{0, 0, 3, 3};
  // One colour shrinks to itself.
  StretchAreaAverageRGB(&dst, Rect{0, 0, 0, 0}, &src, &all, nullptr);
  EXPECT_EQ(dst.GetPixel(0, 0), 0x336699u);
  // Black and white average to 128.
  src.SetPixel(0, 0, 0);
  src.SetPixel(1, 0, 0xFFFFFF);
  const Rect pair{0, 0, 1, 0};
  StretchAreaAverageRGB(&dst, Rect{1, 0, 1, 0}, &src, &pair, nullptr);
  // The mean of 0 and 255 is 127.5, which must round up to 128, or 0x80.
  EXPECT_EQ(dst.GetPixel(1, 0), 0x808080u);
  // Equal sizes copy, with the top byte cleared.
  for (s32 y = 0; y < 4; ++y)
    for (s32 x = 0; x < 4; ++x) src.SetPixel(x, y, 0xAB000000u | u32(x * 50 + y * 3) << 8 | u32(y * 60));
  StretchAreaAverageRGB(&dst, Rect{4, 0, 7, 3}, &src, &all, nullptr);
  for (s32 y = 0; y < 4; ++y)
    for (s32 x = 0; x < 4; ++x) EXPECT_EQ(dst.GetPixel(4 + x, y), src.GetPixel(x, y) & 0xFFFFFF);

  // Nothing for empty rectangles, a source outside its bitmap or the wrong pixel size.
  for (s32 x = 0; x < 8; ++x) dst.SetPixel(x, 0, 7);
  // With inclusive edges, right = left - 1 means a width of 0. The other rectangle reaches column
  // 4 of a bitmap whose last column is 3.
  const Rect empty{1, 1, 0, 0}, outside{0, 0, 4, 3};
  StretchAreaAverageRGB(&dst, Rect{0, 0, 7, 0}, &src, &empty, nullptr);
  StretchAreaAverageRGB(&dst, empty, &src, &all, nullptr);
  StretchAreaAverageRGB(&dst, Rect{0, 0, 7, 0}, &src, &outside, nullptr);
  StretchAreaAverage555(&dst, Rect{0, 0, 7, 0}, &src, &all, nullptr);
  for (s32 x = 0; x < 8; ++x) EXPECT_EQ(dst.GetPixel(x, 0), 7u);
}

TEST(AreaAverage, ClipKeepsTheVisiblePixels) {
  std::mt19937 rng(9);
  CBitmap src, whole, clipped;
  ASSERT_EQ(src.Create(50, 40, X8R8G8B8, nullptr, 1, 0), nullptr);
  ASSERT_EQ(whole.Create(20, 20, X8R8G8B8, nullptr, 1, 0), nullptr);
  ASSERT_EQ(clipped.Create(20, 20, X8R8G8B8, nullptr, 1, 0), nullptr);
  for (s32 y = 0; y < 40; ++y)
    for (s32 x = 0; x < 50; ++x) src.SetPixel(x, y, u32(rng()));
  for (s32 y = 0; y < 20; ++y)
    for (s32 x = 0; x < 20; ++x) clipped.SetPixel(x, y, 1);
  const Rect sr{0, 0, 49, 39}, dr{2, 3, 15, 13};
  StretchAreaAverageRGB(&whole, dr, &src, &sr, nullptr);
  // The destination rectangle starts left of and above the clip, and ends below it.
  const Rect clip{9, 7, 19, 10};
  StretchAreaAverageRGB(&clipped, dr, &src, &sr, &clip);
  for (s32 y = 0; y < 20; ++y)
    for (s32 x = 0; x < 20; ++x) {
      // The intersection of dr (2..15, 3..13) and clip (9..19, 7..10).
      const bool visible = x >= 9 && x <= 15 && y >= 7 && y <= 10;
      const u32 want = visible ? whole.GetPixel(x, y) : 1u;
      const u32 got = clipped.GetPixel(x, y);
      // Clipped pixels may differ by 1 from the unclipped run, but pixels outside must still hold
      // the fill value exactly.
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(ChannelOf(got, c, false), ChannelOf(want, c, false), visible ? 1 : 0)
            << x << "," << y;
    }
}

}  // namespace
