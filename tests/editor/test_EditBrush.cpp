// The stroke weighting against grids worked out by hand, the fast distance path against the
// engine's segment distance, and the placement table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "KOB/crMath.h"
#include "editor/EditBrush.h"

namespace EDITTest {
namespace {

using KOB::Point;
using KOB::s32;

constexpr float kD = 1.0f - 165.0f / 400.0f;  // falloff of a diagonal neighbour: d = 565, ri 400, ro 800

// The set-height brushes' rule: strength 100 moves a weight by 1% of the falloff.
void SetHeightRule(float f, float& cell) { cell = std::min(1.0f, cell + 100 * 0.0001f * f); }

struct StrokeCase {
  const char* name;
  s32 strength;
  EDIT::WeightRule rule;
  Point a, b;
  s32 ri, ro, steps;
  std::vector<float> expected;  // 5 x 5, row by row
};

TEST(AccumulateStroke, GridsWorkedOutByHand) {
  const float h = 0.5f * kD;
  const StrokeCase cases[] = {
      // One step at (800, 800): samples within 400 get strength / 100; the diagonal ones
      // (d = 565) the ramp; d = 800 reaches the outer radius and gets nothing.
      {"one step", 50, EDIT::AddStrengthWeight, {800, 800}, {800, 800}, 400, 800, 1,
       {0, 0, 0, 0, 0,  0, h, .5f, h, 0,  0, .5f, .5f, .5f, 0,  0, h, .5f, h, 0,  0, 0, 0, 0, 0}},
      // A click is two steps at the same point: the inner samples saturate at 2 x 50 / 100.
      {"click", 50, EDIT::AddStrengthWeight, {800, 800}, {800, 800}, 400, 800, 2,
       {0, 0, 0, 0, 0,  0, kD, 1, kD, 0,  0, 1, 1, 1, 0,  0, kD, 1, kD, 0,  0, 0, 0, 0, 0}},
      // A drag along row 2 with inner = outer: every sample within 400 of the segment is full.
      {"drag, inner = outer", 100, EDIT::AddStrengthWeight, {400, 800}, {1200, 800}, 400, 400, 1,
       {0, 0, 0, 0, 0,  0, 1, 1, 1, 0,  1, 1, 1, 1, 1,  0, 1, 1, 1, 0,  0, 0, 0, 0, 0}},
      // Only a falloff of 1 marks: the ramp samples (d = 565) stay unmarked.
      {"mark full", 0, EDIT::MarkFullWeight, {400, 800}, {1200, 800}, 400, 800, 1,
       {0, 0, 0, 0, 0,  0, 1, 1, 1, 0,  1, 1, 1, 1, 1,  0, 1, 1, 1, 0,  0, 0, 0, 0, 0}},
      // The set-height rule: 1% of the falloff per step.
      {"set-height strength", 0, SetHeightRule, {800, 800}, {800, 800}, 400, 800, 1,
       {0, 0, 0, 0, 0,  0, .01f * kD, .01f, .01f * kD, 0,  0, .01f, .01f, .01f, 0,
        0, .01f * kD, .01f, .01f * kD, 0,  0, 0, 0, 0, 0}},
      // A negative strength lowers nothing below 0.
      {"negative strength", -50, EDIT::AddStrengthWeight, {800, 800}, {800, 800}, 400, 800, 2,
       std::vector<float>(25, 0.0f)},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EDIT::SetChangeHeightStrength(c.strength);
    std::vector<float> w(25, 0.0f);
    for (s32 i = 0; i < c.steps; ++i) EDIT::AccumulateStroke(w.data(), 5, 400, c.a, c.b, c.ri, c.ro, c.rule);
    for (s32 i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(w[i], c.expected[i]) << "cell " << i % 5 << "," << i / 5;
  }
}

TEST(AccumulateStroke, ClipsTheAreaToTheGrid) {
  EDIT::SetChangeHeightStrength(100);
  std::vector<float> w(16, 0.0f);
  // Around the corner (0, 0) and off the far side: only the cells on the grid change.
  EDIT::AccumulateStroke(w.data(), 4, 400, {-200, -200}, {-200, -200}, 400, 400, EDIT::AddStrengthWeight);
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(std::count(w.begin(), w.end(), 1.0f), 1);
  EDIT::AccumulateStroke(w.data(), 4, 400, {5000, 5000}, {9000, 9000}, 400, 400, EDIT::AddStrengthWeight);
  EXPECT_EQ(std::count(w.begin(), w.end(), 1.0f), 1);
}

// The plain form: every cell of the box, the engine's distance and root.
void PlainStroke(std::vector<float>& w, s32 n, s32 s, Point a, Point b, s32 ri, s32 ro,
                 EDIT::WeightRule rule) {
  const KOB::s64 x0 = std::max<KOB::s64>((KOB::s64(std::min(a.x, b.x)) - ro) / s, 0);
  const KOB::s64 x1 = std::min<KOB::s64>((KOB::s64(std::max(a.x, b.x)) + ro) / s, n - 1);
  const KOB::s64 y0 = std::max<KOB::s64>((KOB::s64(std::min(a.y, b.y)) - ro) / s, 0);
  const KOB::s64 y1 = std::min<KOB::s64>((KOB::s64(std::max(a.y, b.y)) + ro) / s, n - 1);
  for (KOB::s64 r = y0; r <= y1; ++r)
    for (KOB::s64 c = x0; c <= x1; ++c) {
      const KOB::s64 dsq = KOB::SegmentPointDistanceSq(a, b, Point(s32(c * s), s32(r * s)));
      const s32 d = s32(KOB::ISqrt(KOB::u32(std::min<KOB::s64>(dsq, 0xFFFFFFFF))));
      const float f = d <= ri ? 1.0f : d > ro ? 0.0f : 1.0f - float(d - ri) / float(ro - ri);
      float& cell = w[size_t(r * n + c)];
      rule(f, cell);
      cell = std::clamp(cell, 0.0f, 1.0f);
    }
}

TEST(AccumulateStroke, MatchesThePlainFormOnRandomStrokes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<s32> pos(-2000, 27000), radius(0, 3000);
  const s32 n = 65, s = 400;
  for (EDIT::WeightRule rule : {EDIT::AddStrengthWeight, EDIT::MarkFullWeight, SetHeightRule}) {
    EDIT::SetChangeHeightStrength(13);
    std::vector<float> fast(size_t(n) * n, 0.0f), plain = fast;
    Point prev(pos(rng), pos(rng));
    for (int step = 0; step < 60; ++step) {
      const Point p(pos(rng), pos(rng));
      s32 ro = radius(rng), ri = ro / 2;
      if (step % 5 == 0) ri = ro;
      EDIT::AccumulateStroke(fast.data(), n, s, prev, p, ri, ro, rule);
      PlainStroke(plain, n, s, prev, p, ri, ro, rule);
      prev = step % 7 == 0 ? prev : p;
    }
    EXPECT_EQ(fast, plain);
  }
}

TEST(PlacementTable, SeedsWithAnArithmeticShift) {
  // Values worked out apart with 64-bit integers masked to 32 bits.
  EDIT::SeedPlacementTable(-2);
  // Column 0, row 0, seed 0: h = 0, index 0 holds the seed.
  EXPECT_EQ(EDIT::PlacementRandom(0, 1000, 0, 0, 0), s32(KOB::u32(-2) % 1000u));
  // Row 22: h = 22, index (22 << 5) % 100 = 4. With -2 >> 30 taken arithmetically (-1) t[4] is
  // 4032113688; a logical shift would give 4190154745 (745).
  EXPECT_EQ(EDIT::PlacementRandom(0, 1000, 0, 0, 22), 688);
  EDIT::SeedPlacementTable(1);
  // Row 1: index 32; t[32] = 3085441780.
  EXPECT_EQ(EDIT::PlacementRandom(0, 100, 5, 0, 1), 5 + s32(3085441780u % 95u));
  // Upper = lower: the lower bound, without the table.
  EXPECT_EQ(EDIT::PlacementRandom(12345, 7, 7, 3, 4), 7);
}

}  // namespace
}  // namespace EDITTest
