// Terrain edits: pass masks, triangles, rotation, lattice circles and passability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "TAZ/geTerrain.h"

namespace {

using KOB::Box;
using KOB::Point;
using KOB::u16;
using KOB::u8;
using TAZ::PassThresholds;
using TAZ::Terrain;

constexpr PassThresholds kFlat{400, 0};  // 45 degrees, no water

// 9 samples: 3200 units, 16 type cells and 64 pass cells a side, flat at 1000, dry.
struct Small : ::testing::Test {
  void SetUp() override {
    t.Allocate(9);
    for (int k = 0; k < 81; ++k) t.GetHeights()[k] = 1000;
  }
  // The pass cells whose bits under mask equal value.
  std::set<std::pair<int, int>> Cells(u8 value, u8 mask) {
    std::set<std::pair<int, int>> out;
    for (int j = 0; j < t.GetPassSize(); ++j)
      for (int i = 0; i < t.GetPassSize(); ++i)
        if ((t.PassCell(i, j) & mask) == value) out.insert({i, j});
    return out;
  }
  std::set<std::pair<int, int>> Blocked() { return Cells(8, 8); }
  std::set<std::pair<int, int>> Road(int c) { return Cells(u8(4 | c), 7); }
  std::set<std::pair<int, int>> AnyRoad() { return Cells(4, 4); }
  Terrain t;
};

TEST(PassThresholdsTest, SlopeIsFourHundredTimesTheTangent) {
  EXPECT_EQ(TAZ::ComputePassThresholds(45, 7).slope, 400);
  EXPECT_EQ(TAZ::ComputePassThresholds(45, 7).water, 7);
  EXPECT_EQ(TAZ::ComputePassThresholds(0, 0).slope, 0);
  EXPECT_EQ(TAZ::ComputePassThresholds(-10, 0).slope, 0);
  EXPECT_EQ(TAZ::ComputePassThresholds(90, 0).slope, TAZ::ComputePassThresholds(80, 0).slope);
  // Missing constants read 0; installed ones are read on the first use only.
  TAZ::SetRuleConstantLookup([](const char*, KOB::s32&) { return false; });
  EXPECT_EQ(TAZ::GetPassThresholds().slope, 0);
  EXPECT_EQ(TAZ::GetPassThresholds().water, 0);
  static int calls = 0;
  TAZ::SetRuleConstantLookup([](const char* name, KOB::s32& v) {
    ++calls;
    v = std::strcmp(name, "MaxPassableTerrainSlope") == 0 ? 45 : 30;
    return true;
  });
  EXPECT_EQ(TAZ::GetPassThresholds().slope, 400);
  EXPECT_EQ(TAZ::GetPassThresholds().water, 30);
  EXPECT_EQ(calls, 2);
  TAZ::SetRuleConstantLookup(nullptr);
}

TEST_F(Small, RecomputeBlocksTheOuterRingOnFlatDryGround) {
  t.RecomputePassability(t.WholeMap(), kFlat);
  const auto blocked = Blocked();
  EXPECT_EQ(blocked.size(), size_t(4 * 64 - 4));
  for (auto [i, j] : blocked) EXPECT_TRUE(i == 0 || j == 0 || i == 63 || j == 63);
}

TEST_F(Small, RecomputeTable) {
  struct Case {
    const char* what;
    PassThresholds th;
    int sample;         // lattice sample raised (index), -1 none
    int raise;          // by this much
    int water;          // water height over the whole map, 0 none
    int expectBlocked;  // blocked cells inside the ring
  } cases[] = {
      {"slope under the threshold", {400, 0}, 4 * 9 + 4, 400, 0, 0},
      // The raised sample is h00 of one lattice cell and a neighbour of two: 3 x 64 cells.
      {"slope over the threshold", {400, 0}, 4 * 9 + 4, 401, 0, 3 * 64},
      {"slope 0 blocks any step", {0, 0}, 4 * 9 + 4, 1, 0, 3 * 64},
      {"water deeper than allowed", {400, 0}, -1, 0, 1001, 62 * 62},
      {"water within the depth", {400, 5}, -1, 0, 1005, 0},
      {"water below the ground", {400, 0}, -1, 0, 900, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.sample >= 0) t.GetHeights()[c.sample] = u16(1000 + c.raise);
    for (int k = 0; k < 81; ++k) t.GetWater()[k] = u16(c.water);
    t.RecomputePassability(t.WholeMap(), c.th);
    EXPECT_EQ(int(Blocked().size()) - (4 * 64 - 4), c.expectBlocked) << c.what;
  }
}

// Uneven ground under uneven water, over the whole map and over a box inside it: an inner cell
// is blocked exactly when its lattice square's steps from the corner exceed the slope or the
// water over the ground at its corner point, as the point queries give them, exceeds the depth.
TEST_F(Small, RecomputeFollowsThePointQueriesOnUnevenGroundAndWater) {
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int k = 0; k < 81; ++k) {
    t.GetHeights()[k] = u16(1000 + next() % 300);
    t.GetWater()[k] = u16(next() % 2 ? 0 : 1000 + next() % 400);
  }
  const PassThresholds th{150, 20};
  for (const Box& box : {t.WholeMap(), Box(Point(700, 1250), Point(2300, 1900))}) {
    t.RecomputePassability(box, th);
    const int i0 = std::max(1, box.min.x / 50 - 1), i1 = std::min(63, box.max.x / 50 + 1);
    const int j0 = std::max(1, box.min.y / 50 - 1), j1 = std::min(63, box.max.y / 50 + 1);
    int blocked = 0;
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i) {
        const Point p(i * 50, j * 50);
        const u16* h = t.GetHeights();
        const int li = i / 8, lj = j / 8;
        const int h00 = h[lj * 9 + li], h10 = h[lj * 9 + li + 1], h01 = h[(lj + 1) * 9 + li];
        const bool expect = std::max(std::abs(h10 - h00), std::abs(h01 - h00)) > th.slope ||
                            int(t.GetWaterHeight(p)) - int(t.GetHeight(p)) > th.water;
        EXPECT_EQ((t.PassCell(i, j) & 8) != 0, expect) << i << ", " << j;
        blocked += expect;
      }
    EXPECT_GT(blocked, 0);
    EXPECT_LT(blocked, (i1 - i0) * (j1 - j0));
  }
}

TEST_F(Small, RecomputeKeepsRoadsAndClearsOldBlocking) {
  t.SetRoadCircle(Point(1600, 1600), 300, 2);
  const auto roads = Road(2);
  ASSERT_FALSE(roads.empty());
  t.SetPassCircle(Point(800, 800), 200, 1);
  t.RecomputePassability(t.WholeMap(), kFlat);
  EXPECT_EQ(Road(2), roads);
  EXPECT_EQ(Blocked().size(), size_t(4 * 64 - 4));
}

TEST_F(Small, PassMasks) {
  // Blocking over a road keeps the road; a road over blocked cells changes nothing.
  t.SetRoadCircle(Point(1000, 1000), 200, 1);
  const auto road = Road(1);
  t.SetPassCircle(Point(1000, 1000), 200, 1);
  EXPECT_EQ(Cells(8 | 4 | 1, 15), road);
  t.SetRoadCircle(Point(1000, 1000), 200, 3);
  EXPECT_TRUE(Road(3).empty());
  // Clearing a road leaves blocking; block = 0 clears the blocking itself.
  t.SetRoadCircle(Point(1000, 1000), 200, -1);
  EXPECT_EQ(Road(1), road);  // blocked cells take no road edit
  t.SetPassCircle(Point(1000, 1000), 200, 0);
  EXPECT_TRUE(Blocked().empty());
  EXPECT_EQ(Road(1), road);
  t.SetRoadCircle(Point(1000, 1000), 200, -1);
  EXPECT_TRUE(AnyRoad().empty());
  // Only the low two bits of a class count.
  t.SetRoadCircle(Point(1000, 1000), 100, 5);
  EXPECT_FALSE(Road(1).empty());
  EXPECT_TRUE(Road(2).empty());
  // A box blocks every cell of the box widened by one cell, and unblocks it again.
  t.SetPassBox({{900, 900, KOB::kNoHeight}, {1100, 1100, KOB::kNoHeight}}, 1);
  const auto boxed = Blocked();
  EXPECT_EQ(boxed.size(), size_t(9 * 9));  // (850, 850)-(1150, 1150): cells 16 to 24
  t.SetPassBox({{900, 900, KOB::kNoHeight}, {1100, 1100, KOB::kNoHeight}}, 0);
  EXPECT_TRUE(Blocked().empty());
}

TEST_F(Small, ReplaceRoadKeepsBlockingAndOtherClasses) {
  t.SetRoadCircle(Point(1000, 1000), 300, 1);
  t.SetRoadCircle(Point(2000, 1000), 300, 2);
  t.SetPassCircle(Point(1000, 1000), 100, 1);
  const auto blocked = Blocked();
  const auto two = Road(2);
  t.ReplaceRoadCircle(Point(1500, 1000), 2000, 1, 3);
  EXPECT_TRUE(Road(1).empty());
  EXPECT_FALSE(Road(3).empty());
  EXPECT_EQ(Blocked(), blocked);
  EXPECT_EQ(Road(2), two);
  t.ReplaceRoadCircle(Point(1500, 1000), 2000, 3, -1);
  EXPECT_EQ(AnyRoad(), two);
}

TEST_F(Small, TriangleRasterisesRowByRow) {
  const Point tri[3] = {{0, 0}, {200, 0}, {0, 200}};
  ASSERT_TRUE(t.StampPassTriangle(tri, TAZ::PASS_BLOCKED, false));
  std::set<std::pair<int, int>> expected;
  const int lastColumn[5] = {4, 3, 2, 1, 0};
  for (int row = 0; row < 5; ++row)
    for (int i = 0; i <= lastColumn[row]; ++i) expected.insert({i, row});
  EXPECT_EQ(Blocked(), expected);
  // A road triangle keeps the blocking and takes the class; removing it keeps the blocking.
  ASSERT_TRUE(t.StampPassTriangle(tri, TAZ::PASS_ROAD | 2, false));
  EXPECT_EQ(Cells(8 | 4 | 2, 15), expected);
  ASSERT_TRUE(t.StampPassTriangle(tri, TAZ::PASS_ROAD | 2, true));
  EXPECT_TRUE(AnyRoad().empty());
  EXPECT_EQ(Blocked(), expected);
}

TEST_F(Small, TrianglesWithACornerOffTheMapAreRefused) {
  const Point cases[][3] = {
      {{-1, 0}, {200, 0}, {0, 200}},
      {{0, 0}, {3200, 0}, {0, 200}},
      {{0, 0}, {200, 0}, {0, 3200}},
      {{100, 100}, {200, 100}, {INT32_MIN, INT32_MAX}},
  };
  for (const auto& tri : cases) {
    EXPECT_FALSE(t.StampPassTriangle(tri, TAZ::PASS_BLOCKED, false));
    EXPECT_FALSE(t.StampTypeTriangle(tri, 3, false));
  }
  EXPECT_TRUE(Blocked().empty());
  // The far corner of the map is still inside.
  const Point edge[3] = {{3199, 3199}, {3000, 3199}, {3199, 3000}};
  EXPECT_TRUE(t.StampPassTriangle(edge, TAZ::PASS_BLOCKED, false));
  EXPECT_TRUE(Blocked().count({63, 63}));
}

TEST_F(Small, TypeTriangleRemovalRestoresTheBaseTypes) {
  t.SetTypeCircle(Point(1000, 1000), 500, 2);
  const std::vector<u8> base(t.GetBaseTypes(), t.GetBaseTypes() + t.TypeBytes());
  const Point a[6] = {{600, 600}, {1400, 600}, {600, 1400}, {800, 800}, {1800, 800}, {800, 1800}};
  const KOB::s32 typesA[2] = {5, 6};
  const Point b[3] = {{1000, 1000}, {2400, 1000}, {1000, 2400}};
  const KOB::s32 typesB[1] = {7};
  t.StampTypeTriangles(a, 6, typesA, false);
  t.StampTypeTriangles(b, 3, typesB, false);
  EXPECT_EQ(t.GetTypes()[5 * 16 + 5], 7);
  t.StampTypeTriangles(b, 3, typesB, true);
  t.StampTypeTriangles(a, 6, typesA, true);
  EXPECT_EQ(std::vector<u8>(t.GetTypes(), t.GetTypes() + t.TypeBytes()), base);
  EXPECT_EQ(std::vector<u8>(t.GetBaseTypes(), t.GetBaseTypes() + t.TypeBytes()), base);
}

TEST_F(Small, RotationTurnsEveryGridAndFourTurnsRestoreIt) {
  for (int k = 0; k < 81; ++k) t.GetHeights()[k] = u16(k), t.GetWater()[k] = u16(3 * k);
  for (KOB::u32 k = 0; k < t.TypeBytes(); ++k) t.GetBaseTypes()[k] = u8(k), t.GetTypes()[k] = u8(k + 1);
  for (KOB::u32 k = 0; k < t.PassBytes(); ++k) t.GetPassGrid()[k] = u8(k * 7);
  Terrain copy;
  copy.Allocate(9);
  auto snapshot = [](Terrain& from, Terrain& to) {
    std::memcpy(to.GetHeights(), from.GetHeights(), from.HeightBytes());
    std::memcpy(to.GetWater(), from.GetWater(), from.HeightBytes());
    std::memcpy(to.GetBaseTypes(), from.GetBaseTypes(), from.TypeBytes());
    std::memcpy(to.GetTypes(), from.GetTypes(), from.TypeBytes());
    std::memcpy(to.GetPassGrid(), from.GetPassGrid(), from.PassBytes());
  };
  snapshot(t, copy);
  t.RotateBy90Degrees();
  // new(x, y) = old(size - 1 - y, x)
  EXPECT_EQ(t.GetHeights()[2 * 9 + 1], copy.GetHeights()[1 * 9 + (8 - 2)]);
  EXPECT_EQ(t.GetTypes()[3 * 16 + 0], copy.GetTypes()[0 * 16 + (15 - 3)]);
  EXPECT_EQ(t.PassCell(1, 5), copy.PassCell(63 - 5, 1));
  EXPECT_EQ(t.PassCell(0, 63), copy.PassCell(0, 0));
  for (int k = 0; k < 3; ++k) t.RotateBy90Degrees();
  EXPECT_EQ(0, std::memcmp(t.GetHeights(), copy.GetHeights(), t.HeightBytes()));
  EXPECT_EQ(0, std::memcmp(t.GetWater(), copy.GetWater(), t.HeightBytes()));
  EXPECT_EQ(0, std::memcmp(t.GetBaseTypes(), copy.GetBaseTypes(), t.TypeBytes()));
  EXPECT_EQ(0, std::memcmp(t.GetTypes(), copy.GetTypes(), t.TypeBytes()));
  EXPECT_EQ(0, std::memcmp(t.GetPassGrid(), copy.GetPassGrid(), t.PassBytes()));
}

TEST_F(Small, HeightCircleWithInnerRadiusZeroSetsOnlyTheCentre) {
  t.SetHeightCircle(Point(1600, 1600), 0, 800, 3000);
  const u16* h = t.GetHeights();
  EXPECT_EQ(h[4 * 9 + 4], 3000);
  // 400 away: half way between the value and what was there.
  EXPECT_EQ(h[4 * 9 + 5], 2000);
  EXPECT_EQ(h[4 * 9 + 6], 1000);  // on the outer radius: no effect
  EXPECT_EQ(h[3 * 9 + 3], u16(KOB::s32((1000.0f - 3000.0f) * (565.0f / 800.0f) + 3000.0f)));
  // Negative values become 0; the last lattice row and column are never edited.
  t.SetWaterCircle(Point(3200, 3200), 1000, 1000, 500);
  EXPECT_EQ(t.GetWater()[7 * 9 + 7], 500);
  EXPECT_EQ(t.GetWater()[8 * 9 + 8], 0);
  t.SetHeightCircle(Point(1600, 1600), 100, 100, -20);
  EXPECT_EQ(h[4 * 9 + 4], 0);
  KOB::Box b;
  t.GetDirtyHeights(b);
  EXPECT_EQ(b.min.x, 800);
  EXPECT_EQ(b.max.x, 3200);
}

TEST_F(Small, SlopeTypeCirclePicksTheSteepTypeOnSteepGround) {
  t.GetHeights()[4 * 9 + 4] = 3000;  // a spike at (1600, 1600)
  t.SetSlopeTypeCircle(Point(1600, 1600), 1000, 1, 2);
  EXPECT_EQ(t.GetBaseTypes()[8 * 16 + 9], 2);  // (1800, 1600): on the spike's flank
  EXPECT_EQ(t.GetTypes()[4 * 16 + 5], 1);      // (1000, 800): level
  EXPECT_EQ(t.GetTypes()[0], 0);               // outside the circle
}

TEST_F(Small, NewRealmTerrainClearsEverything) {
  t.SetRoadCircle(Point(1000, 1000), 300, 2);
  t.RecomputePassability(t.WholeMap(), kFlat);
  t.SetNewRealmTerrain(77, 3);
  EXPECT_TRUE(Blocked().empty());
  EXPECT_TRUE(AnyRoad().empty());
  EXPECT_EQ(t.GetHeights()[40], 77);
  EXPECT_EQ(t.GetTypes()[100], 3);
  EXPECT_EQ(t.GetBaseTypes()[100], 3);
}

}  // namespace

namespace {

TEST(RasterizeEdgeTest, RowsReceiveTheColumnsWhereTheEdgeEntersAndLeaves) {
  struct Case {
    KOB::Point a, b;
    std::vector<std::pair<int, int>> spans;  // rows 0..4; {8192, -1} untouched
  } cases[] = {
      {{0, 0}, {200, 0}, {{0, 4}, {8192, -1}, {8192, -1}, {8192, -1}, {8192, -1}}},
      {{200, 0}, {0, 200}, {{3, 4}, {2, 3}, {1, 2}, {0, 1}, {0, 0}}},
      {{0, 200}, {200, 0}, {{3, 4}, {2, 3}, {1, 2}, {0, 1}, {0, 0}}},  // either direction
      {{10, 10}, {10, 240}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {{120, 30}, {130, 40}, {{2, 2}, {8192, -1}, {8192, -1}, {8192, -1}, {8192, -1}}},
  };
  for (const Case& c : cases) {
    TAZ::ScanlineTable t;
    t.rows.resize(5);
    t.Reset(0, 4);
    TAZ::RasterizeEdge(t, c.a, c.b, 50);
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(t.rows[row].min, c.spans[row].first) << c.a.x << "," << c.a.y << " row " << row;
      EXPECT_EQ(t.rows[row].max, c.spans[row].second) << c.a.x << "," << c.a.y << " row " << row;
    }
  }
}

}  // namespace
