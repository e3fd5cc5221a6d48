/*
 * Checks the rectangle and colour helpers of DOKA, with small tables worked out by hand and with
 * random lists compared pixel by pixel. The tables pin exact results, including the order in which
 * pieces come out. The random test paints inputs and outputs into Mask, a grid of hit counts, so
 * coverage and overlap can be judged without knowing how an area was cut up. Rectangles include
 * their right and bottom edges, so R(0, 0, 9, 9) is 100 pixels. A Result of nullptr means success,
 * and functions that change a list's length write the new length back into the count argument.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "DOKA/uiRect.h"

namespace {

using namespace DOKA;

// The casts are needed because braces reject a narrowing int. Arguments must lie within -32768 to
// 32767 to keep their value.
Rect R(int l, int t, int r, int b) { return Rect{s16(l), s16(t), s16(r), s16(b)}; }

// Coverage counts of a list on a small grid.
constexpr int kGrid = 48;
// One counter per pixel, row by row: pixel (5, 2) is entry 2 * 48 + 5 = 101.
struct Mask {
  std::vector<int> hits = std::vector<int>(kGrid * kGrid, 0);
  void Add(const Rect& r, int by = 1) {
    // Both edges are inclusive and cut to the grid, so whatever lies outside it is ignored. An
    // empty rectangle, with right below left or bottom below top, adds nothing.
    for (int y = std::max<int>(r.top, 0); y <= std::min<int>(r.bottom, kGrid - 1); ++y)
      for (int x = std::max<int>(r.left, 0); x <= std::min<int>(r.right, kGrid - 1); ++x)
        hits[y * kGrid + x] += by;
  }
  static Mask Of(const Rect* list, int n) {
    Mask m;
    for (int i = 0; i < n; ++i) m.Add(list[i]);
    return m;
  }
  bool Covered(int i) const { return hits[i] > 0; }
  // A result above 1 means that two rectangles of the list share a pixel.
  int MaxHits() const { return *std::max_element(hits.begin(), hits.end()); }
};

::testing::AssertionResult SameArea(const Mask& got, const Mask& want) {
  // Compares covered against not covered, so a pixel hit three times matches one hit once. Overlap
  // needs its own MaxHits check.
  for (int i = 0; i < kGrid * kGrid; ++i)
    if (got.Covered(i) != want.Covered(i))
      return ::testing::AssertionFailure() << "pixel (" << i % kGrid << ", " << i / kGrid << ")";
  return ::testing::AssertionSuccess();
}

TEST(RectSplitAround, PartsTable) {
  struct Case {
    Rect a, b, left, above, right, below;
  } cases[] = {
      // A hole covering the rectangle leaves nothing.
      {R(2, 2, 5, 5), R(0, 0, 9, 9), Rect{}, Rect{}, Rect{}, Rect{}},
      // A hole in the middle: full-width bands above and below, B's rows at the sides.
      {R(0, 0, 9, 9), R(3, 4, 5, 6), R(0, 4, 2, 6), R(0, 0, 9, 3), R(6, 4, 9, 6), R(0, 7, 9, 9)},
      // A hole over the right half.
      {R(0, 0, 9, 9), R(5, -3, 20, 20), R(0, 0, 4, 9), Rect{}, Rect{}, Rect{}},
      // Extreme coordinates do not wrap into non-empty parts.
      {R(-32768, -32768, 32767, 32767), R(-32768, -32768, 32767, 32767), Rect{}, Rect{}, Rect{},
       Rect{}},
  };
  for (const Case& c : cases) {
    Rect l, a, r, b;
    // The parts come back as left, above, right, below. For the hole in the middle they hold 9 +
    // 40 + 12 + 30 = 91 pixels, which is 100 less the 9 of the hole.
    Rect::SplitAround(c.a, c.b, l, a, r, b);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(a, c.above);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(b, c.below);
  }
}

TEST(RectSingle, PointAndMoveOperations) {
  Point c;
  // Halves round down here: (1 + 4) / 2 gives 2 and (2 + 7) / 2 gives 4.
  Rect::GetCenter(c, R(1, 2, 4, 7));
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(c.y, 4);

  struct ClampCase {
    Point in, out;
    bool inside;
  } clamps[] = {{{3, 3}, {3, 3}, true}, {{-5, 3}, {0, 3}, false}, {{12, 20}, {9, 9}, false}};
  for (const ClampCase& k : clamps) {
    Point p = k.in;
    // The result tells whether the point was already inside; the point itself is changed in place,
    // each axis on its own.
    EXPECT_EQ(Rect::ClampPoint(p, R(0, 0, 9, 9)), k.inside);
    EXPECT_EQ(p.x, k.out.x);
    EXPECT_EQ(p.y, k.out.y);
  }

  // Equal rectangles count as inside, because the edges are inclusive.
  EXPECT_TRUE(Rect::IsInside(R(1, 1, 9, 9), R(1, 1, 9, 9)));
  EXPECT_FALSE(Rect::IsInside(R(0, 1, 9, 9), R(1, 1, 9, 9)));

  struct MoveCase {
    Rect in, out;
    bool unchanged;
  } moves[] = {
      {R(2, 2, 4, 4), R(2, 2, 4, 4), true},
      {R(-3, 8, 1, 12), R(0, 5, 4, 9), false},
      // Larger than the bounds: aligned to the right and bottom edges.
      {R(-5, -5, 14, 14), R(-10, -10, 9, 9), false},
  };
  for (const MoveCase& m : moves) {
    Rect r = m.in;
    // Moves without resizing and returns true if nothing had to change. R(-3, 8, 1, 12) goes 3 to
    // the right and 3 up to fit.
    EXPECT_EQ(Rect::MoveInside(r, R(0, 0, 9, 9)), m.unchanged);
    EXPECT_EQ(r, m.out);
  }

  Rect n = R(9, 8, 1, 2);
  EXPECT_EQ(Rect::Normalize(n), R(1, 2, 9, 8));

  Rect moved = R(0, 0, 3, 3);
  // The moves below build on each other and keep the 4 by 4 size. An even size has no middle
  // pixel, so the centre 10 lands between 9 and 12 with the extra pixel on the right.
  Rect::CenterAt(moved, Point{10, 20});
  EXPECT_EQ(moved, R(9, 19, 12, 22));
  Rect::CenterOn(moved, R(0, 0, 4, 4));
  EXPECT_EQ(moved, R(1, 1, 4, 4));
  Rect::MoveTo(moved, -3, 7);
  EXPECT_EQ(moved, R(-3, 7, 0, 10));
  Rect::MoveTo(moved, 100, 0);
  EXPECT_EQ(moved, R(100, 0, 103, 3));

  EXPECT_EQ(Rect::FromRect32(Rect32{1, -2, 300, 400}), R(1, -2, 300, 400));
}

TEST(RectLists, ClipOverlapContainOffset) {
  Rect list[] = {R(0, 0, 4, 4), R(20, 20, 30, 30), R(8, 8, 12, 12), R(-5, 3, 2, 9)};
  s16 n = 4;
  // The second rectangle lies wholly outside and is dropped, the later ones move up in order, and
  // n falls from 4 to 3.
  ClipRects(list, n, R(0, 0, 9, 9));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[0], R(0, 0, 4, 4));
  EXPECT_EQ(list[1], R(8, 8, 9, 9));
  EXPECT_EQ(list[2], R(0, 3, 2, 9));

  EXPECT_TRUE(RectsOverlap(list, n, R(4, 4, 5, 5)));   // corner pixel shared
  EXPECT_FALSE(RectsOverlap(list, n, R(5, 0, 7, 2)));  // touches only
  // Pixel (9, 9) is the last corner of the clipped R(8, 8, 9, 9), so the edge belongs to the
  // rectangle.
  EXPECT_TRUE(RectsContain(Point{9, 9}, list, n));
  EXPECT_FALSE(RectsContain(Point{5, 5}, list, n));

  OffsetRects(list, n, 3, -1);
  EXPECT_EQ(list[0], R(3, -1, 7, 3));
}

TEST(RectSubtract, TableOfSmallCases) {
  // A rectangle that only touches the hole stays whole.
  Rect list[8] = {R(0, 0, 4, 4)};
  s16 n = 1;
  Rect hole = R(5, 0, 9, 4);
  EXPECT_EQ(SubtractRects(list, n, 8, &hole, 1), nullptr);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(list[0], R(0, 0, 4, 4));

  // A hole in the middle: left, above, right, below.
  list[0] = R(0, 0, 9, 9);
  hole = R(3, 4, 5, 6);
  EXPECT_EQ(SubtractRects(list, n, 8, &hole, 1), nullptr);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(list[0], R(0, 4, 2, 6));
  EXPECT_EQ(list[1], R(0, 0, 9, 3));
  EXPECT_EQ(list[2], R(6, 4, 9, 6));
  EXPECT_EQ(list[3], R(0, 7, 9, 9));

  // Holes are taken from the last one; a covered region becomes empty.
  Rect holes[] = {R(0, 0, 9, 9), R(100, 100, 101, 101)};
  // The list still holds the four pieces from above. The far hole misses them, then the large one
  // swallows each, which leaves a count of 0.
  EXPECT_EQ(SubtractRects(list, n, 8, holes, 2), nullptr);
  EXPECT_EQ(n, 0);

  // An empty hole whose edges pass the overlap test cuts nothing.
  list[0] = R(0, 0, 9, 9);
  n = 1;
  // Left 5 is not beyond 9 and right 3 is not before 0, so comparing edges alone would report an
  // overlap with the rectangle.
  const Rect inverted = R(5, 5, 3, 3);
  EXPECT_EQ(SubtractRects(list, n, 8, &inverted, 1), nullptr);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(list[0], R(0, 0, 9, 9));

  // A count above the capacity of 8 is refused as a bad argument, not reported as lack of room.
  n = 9;
  EXPECT_EQ(SubtractRects(list, n, 8, holes, 1), BADPARAMS);
}

// Without room for the pieces the region keeps what it could not cut and reports the failure.
TEST(RectSubtract, FullRegionReportsBufferTooSmallAndDropsNothing) {
  Rect list[4] = {R(0, 0, 9, 9), R(20, 0, 29, 9), R(0, 20, 9, 29), R(20, 20, 29, 29)};
  const Mask before = Mask::Of(list, 4);
  s16 n = 4;
  const Rect hole = R(3, 3, 6, 6);  // four pieces out of the first rectangle
  EXPECT_EQ(SubtractRects(list, n, 4, &hole, 1), BUFFERTOOSMALL);
  Mask want = before;
  // Subtracting far more than any pixel's count pushes the hole below zero, so only pixels outside
  // it stay positive.
  want.Add(hole, -1000);
  const Mask got = Mask::Of(list, n);
  for (int i = 0; i < kGrid * kGrid; ++i) {
    // Pixels of the hole itself are not checked, since a failed cut may leave them covered. What
    // must hold is that nothing outside the hole is lost and nothing new appears.
    if (want.hits[i] > 0) {
      EXPECT_TRUE(got.Covered(i)) << "lost pixel " << i;
    }
    if (!before.Covered(i)) {
      EXPECT_FALSE(got.Covered(i)) << "new pixel " << i;
    }
  }
  // A hole that cuts nothing needs no room.
  n = 4;
  // The failed call may have altered the list, so the count and the first rectangle are set again.
  list[0] = R(0, 0, 9, 9);
  const Rect far = R(40, 40, 41, 41);
  EXPECT_EQ(SubtractRects(list, n, 4, &far, 1), nullptr);
  EXPECT_EQ(n, 4);
}

TEST(RectNormalize, SmallCases) {
  Rect in[] = {R(0, 0, 9, 9), R(5, 5, 14, 14)};
  Rect out[16];
  // On entry n is the room in out, on return the number of rectangles written, so it must be set
  // again before each call.
  s16 n = 16;
  ASSERT_EQ(NormalizeRegion(in, 2, out, n), nullptr);
  int area = 0;
  for (int i = 0; i < n; ++i) area += out[i].Width() * out[i].Height();
  // The two squares share columns and rows 5 to 9, which is 25 pixels that may be counted only
  // once.
  EXPECT_EQ(area, 100 + 100 - 25);
  EXPECT_EQ(Mask::Of(out, n).MaxHits(), 1);

  // Side by side in the same rows: one span.
  Rect touching[] = {R(0, 0, 4, 4), R(5, 0, 9, 4)};
  n = 16;
  ASSERT_EQ(NormalizeRegion(touching, 2, out, n), nullptr);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0], R(0, 0, 9, 4));

  // Empty input and empty rectangles give nothing.
  Rect empty[] = {Rect{}};
  n = 16;
  EXPECT_EQ(NormalizeRegion(empty, 1, out, n), nullptr);
  EXPECT_EQ(n, 0);

  Rect apart[] = {R(0, 0, 1, 1), R(5, 0, 6, 1), R(10, 0, 11, 1)};
  // The three rectangles have gaps between them and cannot be joined, so room for two is not
  // enough.
  n = 2;
  EXPECT_EQ(NormalizeRegion(apart, 3, out, n), BUFFERTOOSMALL);
}

// Random lists against a pixel mask: exact coverage, and disjointness where promised.
TEST(RectRegions, RandomListsAgainstMask) {
  // The fixed seed repeats the same generator sequence on each run, so a reported round can be
  // looked at again.
  std::mt19937 rng(4141);
  auto randomRect = [&] {
    std::uniform_int_distribution<int> pos(-4, kGrid + 3), len(0, 20);
    const int l = pos(rng), t = pos(rng);
    // A length of 0 puts the right edge one before the left, which yields empty rectangles.
    // Positions from -4 to 51 also reach past the grid on both sides.
    return R(l, t, l + len(rng) - 1, t + len(rng) - 1);
  };
  for (int round = 0; round < 400; ++round) {
    const int count = 1 + round % 30;
    std::vector<Rect> list(count);
    for (Rect& r : list) r = randomRect();
    const Mask want = Mask::Of(list.data(), count);

    // NormalizeRegion takes non-negative rectangles.
    std::vector<Rect> clipped = list;
    s16 nc = s16(count);
    ClipRects(clipped.data(), nc, R(0, 0, kGrid - 1, kGrid - 1));
    Rect out[400];
    s16 n = 400;
    ASSERT_EQ(NormalizeRegion(clipped.data(), nc, out, n), nullptr);
    const Mask got = Mask::Of(out, n);
    EXPECT_TRUE(SameArea(got, want)) << "normalize round " << round;
    EXPECT_LE(got.MaxHits(), 1) << "normalize round " << round;

    // SubtractRects: exactly the difference, or BUFFERTOOSMALL with a cover of it.
    const int holeCount = 1 + round % 5;
    std::vector<Rect> holes(holeCount);
    for (Rect& r : holes) r = randomRect();
    Mask diff = want;
    for (const Rect& h : holes) diff.Add(h, -1000);
    // Every third round leaves only two spare entries to provoke BUFFERTOOSMALL; the others have
    // 200.
    const s16 capacity = s16(count + (round % 3 == 0 ? 2 : 200));
    std::vector<Rect> region(capacity);
    std::copy(list.begin(), list.end(), region.begin());
    s16 rn = s16(count);
    const Result sub = SubtractRects(region.data(), rn, capacity, holes.data(), s16(holeCount));
    const Mask left = Mask::Of(region.data(), rn);
    for (int i = 0; i < kGrid * kGrid; ++i) {
      if (sub == nullptr) {
        // Success demands the exact difference. After a failure the region may keep too much, but
        // it must cover the difference and stay within the original area.
        ASSERT_EQ(left.Covered(i), diff.hits[i] > 0) << "subtract round " << round;
      } else {
        ASSERT_EQ(sub, BUFFERTOOSMALL);
        if (diff.hits[i] > 0) {
          ASSERT_TRUE(left.Covered(i)) << "subtract round " << round;
        }
        if (!want.Covered(i)) {
          ASSERT_FALSE(left.Covered(i)) << "subtract round " << round;
        }
      }
    }

    // The union operations keep the covered area; success means disjoint.
    for (int op = 0; op < 3; ++op) {
      std::vector<Rect> u(capacity);
      s16 un = 0;
      Result res = nullptr;
      Mask all;
      if (op == 0) {
        std::copy(list.begin(), list.end(), u.begin());
        un = s16(count);
        res = MakeRectsDisjoint(u.data(), un, capacity);
        all = want;
      } else {
        std::copy(holes.begin(), holes.end(), u.begin());
        un = s16(holeCount);
        // The holes are made disjoint first, because the check after a successful union expects no
        // pixel to be hit twice.
        if (MakeRectsDisjoint(u.data(), un, capacity)) continue;  // too small to start
        res = op == 1 ? UnionRectsKeepOld(u.data(), un, capacity, list.data(), s16(count))
                      : UnionRectsKeepNew(u.data(), un, capacity, list.data(), s16(count));
        all = want;
        for (const Rect& h : holes) all.Add(h);
      }
      const Mask m = Mask::Of(u.data(), un);
      if (res == nullptr) {
        EXPECT_TRUE(SameArea(m, all)) << "union " << op << " round " << round;
        EXPECT_LE(m.MaxHits(), 1) << "union " << op << " round " << round;
      } else {
        EXPECT_EQ(res, BUFFERTOOSMALL);
        // After running out of room only MakeRectsDisjoint is held to the full area; for the two
        // unions just the error is checked.
        if (op == 0) {
          EXPECT_TRUE(SameArea(m, all)) << "disjoint round " << round;
        }
      }
    }
  }
}

TEST(ColorHSV, ConversionTable) {
  // Pure red, green and blue lie 1364 apart, two sectors of 682 each. Magenta is one sector before
  // the wrap, 4096 - 682 = 3414. Value is the largest channel times 16, so 255 gives 4080, and a
  // grey has hue 0xFFFF.
  struct Case {
    u8 b, g, r;
    u16 hue, sat, value;
  } cases[] = {
      {0, 0, 255, 0, 4096, 4080},        {0, 255, 0, 1364, 4096, 4080},
      {255, 0, 0, 2728, 4096, 4080},     {128, 128, 128, 0xFFFF, 0, 2048},
      {0, 0, 0, 0xFFFF, 0, 0},           {255, 0, 255, 3414, 4096, 4080},
  };
  for (const Case& c : cases) {
    const u8 bgr[3] = {c.b, c.g, c.r};
    HSV h;
    RGBToHSV(h, bgr);
    EXPECT_EQ(h.hue, c.hue);
    EXPECT_EQ(h.saturation, c.sat);
    EXPECT_EQ(h.value, c.value);
  }
  HSV grey;
  HSV::Set(grey, 0xFFFF, 0, 2048);
  // Filled with 9 so that a byte left unwritten would show; the fourth one must become 0 for this
  // grey.
  u8 out[4] = {9, 9, 9, 9};
  HSVToRGB(out, grey);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[2], 128);
  EXPECT_EQ(out[3], 0);
}

// Every colour's hue, including the partial seventh sector that red with a little blue yields,
// converts back close to the colour.
TEST(ColorHSV, RoundTripCoversEverySectorIncludingTheLastHues) {
  int sixth = 0;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 1) {
        const u8 bgr[3] = {u8(b), u8(g), u8(r)};
        HSV h;
        RGBToHSV(h, bgr);
        // Six sectors of 682 end at 4092, so only hues 4092 to 4095 count here. Greys are excluded
        // first, as 0xFFFF would pass the comparison.
        if (h.hue != 0xFFFF && h.hue >= 4092) ++sixth;
        u8 out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        HSVToRGB(out, h);
        ASSERT_NEAR(out[0], b, 12) << r << "," << g << "," << b << " hue " << h.hue;
        ASSERT_NEAR(out[1], g, 12) << r << "," << g << "," << b << " hue " << h.hue;
        ASSERT_NEAR(out[2], r, 12) << r << "," << g << "," << b << " hue " << h.hue;
      }
  // Guards the test itself: without a hit in the last hues, the loop would prove nothing about
  // them.
  EXPECT_GT(sixth, 0);
  const u8 almostRed[3] = {1, 0, 255};
  HSV h;
  RGBToHSV(h, almostRed);
  // One step of blue turns the hue back by 682 / 255, cut to 2, so 4096 - 2 = 4094.
  ASSERT_EQ(h.hue, 4094);
  u8 out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  HSVToRGB(out, h);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 255);
}

}  // namespace
