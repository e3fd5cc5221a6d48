// Water bodies on small maps: the flood of a basin and its shore ring, a saddle between two
// basins, the cap and its overrun, removal, points off the grid, and the re-levelling around a
// height change.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "EditFixture.h"
#include "editor/EditBrush.h"
#include "editor/EditWater.h"

namespace EDITTest {
namespace {

struct WaterTest : EditFixture {
  // Samples c0..c1 x r0..r1 at height h.
  void Fill(s32 c0, s32 r0, s32 c1, s32 r1, u16 h) {
    for (s32 r = r0; r <= r1; ++r)
      for (s32 c = c0; c <= c1; ++c) H(c, r) = h;
  }
  s32 WetCount() const {
    s32 n = 0;
    for (u16 w : Water()) n += w != 0;
    return n;
  }
  static Point At(s32 c, s32 r) { return {c * 400, r * 400}; }
};

TEST_F(WaterTest, FloodFillsTheBasinAndItsShoreRing) {
  Fill(0, 0, 16, 16, 1000);
  Fill(4, 4, 6, 6, 500);  // a 3 x 3 basin
  Box box;
  EXPECT_EQ(EDIT::FloodWater(terrain, At(5, 5), 17 * 17, 800, box), 9 + 16);
  for (s32 r = 0; r < 17; ++r)
    for (s32 c = 0; c < 17; ++c) {
      const bool ring = c >= 3 && c <= 7 && r >= 3 && r <= 7;
      EXPECT_EQ(Wt(c, r), ring ? 800 : 0) << c << "," << r;
    }
  // The box of the samples written, in world units.
  EXPECT_EQ(box.min, Point(1200, 1200));
  EXPECT_EQ(box.max, Point(3200, 3200));
}

TEST_F(WaterTest, FloodStartsAtALowerNeighbourOrNowhere) {
  Fill(0, 0, 16, 16, 1000);
  H(5, 5) = 500;
  Box box;
  // The start sample is at the level; its neighbour below takes the water and its ring.
  EXPECT_EQ(EDIT::FloodWater(terrain, At(4, 5), 1000, 800, box), 9);
  EXPECT_EQ(Wt(5, 5), 800);
  EXPECT_EQ(Wt(4, 5), 800);
  // Nothing at or above the level nearby: nothing written, the box empty.
  EXPECT_EQ(EDIT::FloodWater(terrain, At(12, 12), 1000, 800, box), 0);
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_EQ(WetCount(), 9);
}

TEST_F(WaterTest, ASaddleJoinsTwoBasinsOnlyBelowTheLevel) {
  Fill(0, 0, 16, 16, 1000);
  Fill(2, 6, 4, 8, 400);    // west basin
  Fill(10, 6, 12, 8, 400);  // east basin
  Fill(5, 7, 9, 7, 700);    // saddle between them
  Box box;
  EDIT::FloodWater(terrain, At(3, 7), 17 * 17, 600, box);
  EXPECT_EQ(Wt(3, 7), 600);
  EXPECT_EQ(Wt(5, 7), 600);   // the saddle's first sample is shore
  EXPECT_EQ(Wt(6, 7), 0);
  EXPECT_EQ(Wt(11, 7), 0);
  std::vector<u16> dry(17 * 17, 0);
  std::copy(dry.begin(), dry.end(), terrain->GetWater());
  EDIT::FloodWater(terrain, At(3, 7), 17 * 17, 800, box);
  EXPECT_EQ(Wt(7, 7), 800);
  EXPECT_EQ(Wt(11, 7), 800);  // over the saddle into the east basin
  EXPECT_EQ(Wt(13, 7), 800);  // its far shore
  EXPECT_EQ(Wt(14, 7), 0);
}

TEST_F(WaterTest, TheCapStopsTheFloodAndMayBePassedByEight) {
  Fill(0, 0, 16, 16, 1000);
  H(8, 8) = 500;  // a pit: one sample below, eight around
  Box box;
  EXPECT_EQ(EDIT::FloodWater(terrain, At(8, 8), 1, 800, box), 9);
  Fill(0, 0, 16, 16, 0);
  std::fill_n(terrain->GetWater(), 17 * 17, u16(0));
  // A plain below the level: one sample a pop, so the count stops at the cap exactly.
  EXPECT_EQ(EDIT::FloodWater(terrain, At(8, 8), 20, 800, box), 20);
  EXPECT_EQ(WetCount(), 20);
}

TEST_F(WaterTest, ClearEmptiesOneBodyAndCoversTheStartSample) {
  Fill(2, 2, 4, 4, 0);
  for (s32 r = 2; r <= 4; ++r)
    for (s32 c = 2; c <= 4; ++c) Wt(c, r) = 900;
  Wt(10, 10) = 900;  // another body
  Box box;
  EXPECT_EQ(EDIT::ClearWaterBody(terrain, At(3, 3), box), 9);
  EXPECT_EQ(Wt(3, 3), 0);
  EXPECT_EQ(Wt(10, 10), 900);
  EXPECT_EQ(box.min, Point(800, 800));
  EXPECT_EQ(box.max, Point(2000, 2000));
  // A dry sample: nothing emptied, the box its own cell.
  EXPECT_EQ(EDIT::ClearWaterBody(terrain, At(6, 6), box), 0);
  EXPECT_EQ(box.min, Point(2400, 2400));
  EXPECT_EQ(box.max, Point(2800, 2800));
}

TEST_F(WaterTest, PointsOffTheGridWriteNothing) {
  Fill(0, 0, 16, 16, 0);
  const s32 w = terrain->GetWorldSize();
  Box box;
  for (Point p : {Point(w + 400, 0), Point(0, w + 400), Point(-400, 0), Point(0, -800),
                  Point(EDIT::kNoPoint, 0)}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(EDIT::FloodWater(terrain, p, 17 * 17, 800, box), 0);
    EXPECT_EQ(EDIT::ClearWaterBody(terrain, p, box), 0);
    EXPECT_TRUE(box.IsEmpty());
  }
  EXPECT_EQ(WetCount(), 0);
  // The far edge itself is on the grid.
  EXPECT_GT(EDIT::FloodWater(terrain, Point(w, w), 17 * 17, 800, box), 0);
}

// A brush whose Update runs a function on the terrain.
struct FakeBrush : EDIT::IEditBrush, KOB::CRefCounted {
  void Attach(TAZ::Terrain*) override {}
  void Detach() override {}
  void BeginStroke(const Point&) override {}
  void ContinueStroke(const Point&) override {}
  void EndStroke(const Point&, KOB::RCPtr<EDIT::IEditOp>&) override {}
  void Update() override {
    ++updates;
    if (change) change();
  }
  std::function<void()> change;
  int updates = 0;
};

struct RelevelTest : WaterTest {
  // A pit at (3, 3) under water 800 with its ring of eight shore samples at 1000.
  void SetUp() override {
    WaterTest::SetUp();
    Fill(0, 0, 16, 16, 1000);
    H(3, 3) = 500;
    Box box;
    ASSERT_EQ(EDIT::FloodWater(terrain, At(3, 3), 17 * 17, 800, box), 9);
  }
};

TEST_F(RelevelTest, AnUnchangedBasinIsRefilledAsItWas) {
  const std::vector<u16> before = Water();
  KOB::RCPtr<FakeBrush> brush(new FakeBrush);
  Box box({800, 800}, {1600, 1600});
  EDIT::RelevelWater(terrain, brush.Get(), box);
  EXPECT_EQ(brush->updates, 1);
  EXPECT_EQ(Water(), before);
  // The box grew over the drained and refilled body.
  EXPECT_EQ(box.min, Point(800, 800));
  EXPECT_EQ(box.max, Point(2000, 2000));
}

TEST_F(RelevelTest, TheBodyFollowsTheLoweredGround) {
  KOB::RCPtr<FakeBrush> brush(new FakeBrush);
  brush->change = [this] { H(4, 3) = 600; };  // the ring's east sample drops below the level
  Box box({800, 800}, {1600, 1600});
  EDIT::RelevelWater(terrain, brush.Get(), box);
  EXPECT_EQ(Wt(4, 3), 800);
  EXPECT_EQ(Wt(5, 3), 800);  // the new shore beyond it
  EXPECT_EQ(Wt(5, 4), 800);
}

TEST_F(RelevelTest, ARefillThatPassesItsCapIsDrained) {
  // The former body had 9 samples: the cap is 13. The lowered ground opens a corridor east
  // along row 2; the refill from the first shore sample (2, 2) counts 8, 11, then 14, passing
  // 13 without meeting it.
  KOB::RCPtr<FakeBrush> brush(new FakeBrush);
  brush->change = [this] {
    Fill(2, 2, 12, 2, 500);
    H(3, 3) = 1000;
  };
  Box box({800, 800}, {1600, 1600});
  EDIT::RelevelWater(terrain, brush.Get(), box);
  EXPECT_EQ(WetCount(), 0);
  // Everything the refill touched is in the box.
  EXPECT_EQ(box.max.x, 2400);
}

TEST_F(RelevelTest, ARefillThatMeetsItsCapExactlyIsDrained) {
  // A plain below the level: the refill counts one sample a pop and stops at 13.
  KOB::RCPtr<FakeBrush> brush(new FakeBrush);
  brush->change = [this] { Fill(0, 0, 16, 16, 100); };
  Box box({800, 800}, {1600, 1600});
  EDIT::RelevelWater(terrain, brush.Get(), box);
  EXPECT_EQ(WetCount(), 0);
}

}  // namespace
}  // namespace EDITTest

namespace EDITTest {
namespace {

// The flood as first written: a sample may wait in the queue several times and is taken once.
s32 LiteralFlood(s32 n, const std::vector<u16>& h, std::vector<u16>& w, s32 c, s32 r, s32 cap,
                 u16 level) {
  std::vector<s32> queue;
  const s32 start = c + r * n;
  if (h[size_t(start)] < level) {
    queue.push_back(start);
  } else {
    const s32 off[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& o : off) {
      const s32 nc = c + o[0], nr = r + o[1];
      if (nc >= 0 && nr >= 0 && nc < n && nr < n && h[size_t(nc + nr * n)] < level) {
        queue.push_back(nc + nr * n);
        break;
      }
    }
  }
  std::vector<bool> visited(size_t(n) * n);
  s32 count = 0;
  auto shore = [&](s32 i) { ++count, w[size_t(i)] = level, visited[size_t(i)] = true; };
  for (size_t head = 0; head < queue.size() && count < cap; ++head) {
    const s32 i = queue[head];
    if (visited[size_t(i)]) continue;
    shore(i);
    if (h[size_t(i)] >= level) continue;
    const s32 sc = i % n, sr = i / n;
    const s32 edges[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& e : edges) {
      const s32 nc = sc + e[0], nr = sr + e[1];
      if (nc < 0 || nr < 0 || nc >= n || nr >= n || visited[size_t(nc + nr * n)]) continue;
      if (level < h[size_t(nc + nr * n)]) shore(nc + nr * n);
      else queue.push_back(nc + nr * n);
    }
    const s32 corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& e : corners) {
      const s32 nc = sc + e[0], nr = sr + e[1];
      if (nc < 0 || nr < 0 || nc >= n || nr >= n || visited[size_t(nc + nr * n)]) continue;
      if (h[size_t(nc + nr * n)] > level) shore(nc + nr * n);
    }
  }
  return count;
}

TEST(FloodWater, MatchesTheLiteralFloodOnRandomGround) {
  std::mt19937 rng(3);
  const s32 n = 24;
  std::uniform_int_distribution<int> ground(0, 9), at(0, n - 1), capOf(1, 700);
  for (int round = 0; round < 300; ++round) {
    std::vector<u16> h(size_t(n) * n), w1(h.size(), 0), w2(h.size(), 0);
    for (u16& v : h) v = u16(ground(rng) * 100);
    const s32 c = at(rng), r = at(rng), cap = capOf(rng);
    const u16 level = u16(ground(rng) * 100 + 50);
    const s32 expected = LiteralFlood(n, h, w1, c, r, cap, level);
    Box box;
    EXPECT_EQ(EDIT::FloodWater(EDIT::WaterGrids{n, h.data(), w2.data()}, {c * 400, r * 400}, cap, level, box),
              expected);
    ASSERT_EQ(w2, w1) << "round " << round;
  }
}

}  // namespace
}  // namespace EDITTest
