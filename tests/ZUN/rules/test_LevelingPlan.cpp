// The levelling plan on a small terrain: flat ground, a gentle slope narrowing the range, steep
// neighbours pinning it or emptying it, water at ground height, the passable-slope constant, and
// carrying out the level and clearing roads.
#include <gtest/gtest.h>

#include "../ConstructionFixture.h"

namespace ZUNTest {
namespace {

using ZUN::FootprintGrid;
using ZUN::LevelingPlan;

// A house at (4000, 4000) covers seven samples of columns and rows 9..11: the diagonal bounding
// steps take (11, 9) and (9, 11).
//   row 9:  ##.
//   row 10: ###
//   row 11: .##
struct LevelingTest : ConstructionFixture {
  LevelingPlan Plan() {
    request = Request("House", Point(4000, 4000));
    footprint = ZUN::Footprint(request, true);
    return LevelingPlan(request, footprint);
  }
  void Slope(s32 perColumn) {
    for (s32 j = 0; j < kSamples; ++j)
      for (s32 i = 0; i < kSamples; ++i) H(i, j) = KOB::u16(1000 + perColumn * (i - 10));
  }
  ZUN::PlacementRequest request;
  ZUN::Footprint footprint;
};

TEST_F(LevelingTest, BodySamplesOfAHouse) {
  const LevelingPlan plan = Plan();
  const FootprintGrid& g = plan.BodyCells();
  ASSERT_TRUE(g.HasCells());
  EXPECT_EQ(g.originX, 9);
  EXPECT_EQ(g.originY, 9);
  std::string picture;
  for (s32 j = 0; j < g.height; ++j) {
    for (s32 i = 0; i < g.width; ++i) picture += g.Covered(i, j) ? '#' : '.';
    picture += '\n';
  }
  EXPECT_EQ(picture, "##.\n###\n.##\n");
  EXPECT_EQ(plan.Count(), 7);
  EXPECT_FALSE(plan.Contour().empty());
}

TEST_F(LevelingTest, RangesOnShapedGround) {
  struct Case {
    const char* name;
    std::function<void(LevelingTest&)> shape;
    bool hasRange;
    KOB::u16 low, high, mean;
  };
  const Case cases[] = {
      {"flat ground: the one height", [](LevelingTest&) {}, true, 1000, 1000, 1000},
      // Heights 900..1100 under the body, mean 1000; the outside columns 8 and 12 (800 and
      // 1200) allow 1000 +- 30 within the step of 230 (30 degrees over 400).
      {"gentle slope narrows to what every neighbour reaches",
       [](LevelingTest& t) { t.Slope(100); }, true, 970, 1030, 1000},
      // Body 950 .. 1050 around a mean of 1000; (8, 8) rises steeply above (9, 9) alone.
      {"a steep neighbour pins the level to the sample beside it",
       [](LevelingTest& t) {
         t.H(9, 9) = 950;
         t.H(11, 11) = 1050;
         t.H(8, 8) = 1500;
       },
       true, 950, 950, 1000},
      {"two steep neighbours pinning different heights leave no range",
       [](LevelingTest& t) {
         t.H(9, 9) = 950;
         t.H(11, 11) = 1050;
         t.H(8, 8) = 1500;
         t.H(12, 12) = 1600;
       },
       false, 1, 0, 1000},
      // (12, 10) lies 300 below (11, 10): steeper than 30 degrees downhill pins as well.
      {"a steep drop pins too",
       [](LevelingTest& t) { t.H(12, 10) = 700; }, true, 1000, 1000, 1000},
      // Body 950 .. 1050 as above; (8, 8) rises 230 over 400 above (9, 9) and (12, 12) falls
      // 230 below (11, 11): 29.9 degrees each way are within 30 and pin nothing.
      {"a neighbour at 29.9 degrees up keeps the range",
       [](LevelingTest& t) {
         t.H(9, 9) = 950;
         t.H(11, 11) = 1050;
         t.H(8, 8) = 1180;
       },
       true, 950, 1050, 1000},
      {"a neighbour at 29.9 degrees down keeps the range",
       [](LevelingTest& t) {
         t.H(9, 9) = 950;
         t.H(11, 11) = 1050;
         t.H(12, 12) = 820;
       },
       true, 950, 1050, 1000},
      // One more unit is 30.0 degrees: the neighbour pins the level.
      {"a neighbour at 30 degrees pins",
       [](LevelingTest& t) {
         t.H(9, 9) = 950;
         t.H(11, 11) = 1050;
         t.H(8, 8) = 1181;
       },
       true, 950, 950, 1000},
  };
  for (const Case& c : cases) {
    terrain->SetNewRealmTerrain(1000, 0);
    c.shape(*this);
    const LevelingPlan plan = Plan();
    EXPECT_EQ(plan.HasRange(), c.hasRange) << c.name;
    EXPECT_EQ(plan.Low(), c.low) << c.name;
    EXPECT_EQ(plan.High(), c.high) << c.name;
    EXPECT_EQ(plan.MeanHeight(), c.mean) << c.name;
    EXPECT_EQ(plan.Accepts(c.low), c.hasRange) << c.name;
    EXPECT_TRUE(plan.GroundOk()) << c.name;
  }
}

TEST_F(LevelingTest, GroundCheckFindsWaterAndSteepTriangles) {
  struct Case {
    const char* name;
    std::function<void(LevelingTest&)> shape;
    bool water, ok;
  };
  const Case cases[] = {
      {"dry and flat", [](LevelingTest&) {}, false, true},
      {"water below the ground", [](LevelingTest& t) { t.W(10, 10) = 999; }, false, true},
      {"water exactly at ground height", [](LevelingTest& t) { t.W(10, 10) = 1000; }, true,
       false},
      // 40 degrees allow a spread below 335 within one triangle.
      {"spread of 334", [](LevelingTest& t) { t.H(10, 10) = 1334; }, false, true},
      {"spread of 335", [](LevelingTest& t) { t.H(10, 10) = 1335; }, false, false},
      {"steep outside the ground cells", [](LevelingTest& t) { t.H(13, 13) = 5000; }, false,
       true},
  };
  for (const Case& c : cases) {
    terrain->SetNewRealmTerrain(1000, 0);
    c.shape(*this);
    const LevelingPlan plan = Plan();
    EXPECT_EQ(plan.Water(), c.water) << c.name;
    EXPECT_EQ(plan.GroundOk(), c.ok) << c.name;
  }
}

TEST_F(LevelingTest, WithoutPassableSlopeEveryTwoByTwoGroundIsTooSteep) {
  SetConstants("[ScriptConfig]\nMaxTerrainSlope = 30\n");
  EXPECT_FALSE(Plan().GroundOk());
  EXPECT_FALSE(Plan().Water());
}

TEST_F(LevelingTest, OutOfRangeSlopeConstantMeansThirtyDegrees) {
  for (const char* v : {"-1", "90", "400"}) {
    SetConstants(std::string("[ScriptConfig]\nMaxPassableTerrainSlope = 40\nMaxTerrainSlope = ") +
                 v + "\n");
    EXPECT_EQ(Plan().Step(), 230) << v;
  }
  SetConstants("[ScriptConfig]\nMaxTerrainSlope = 45\n");
  EXPECT_EQ(Plan().Step(), 400);
}

TEST_F(LevelingTest, NoTerrainNoPlan) {
  realm->SetTerrain(nullptr);
  const LevelingPlan plan = Plan();
  EXPECT_FALSE(plan.HasRange());
  EXPECT_FALSE(plan.GroundOk());
  EXPECT_FALSE(plan.BodyCells().HasCells());
}

TEST_F(LevelingTest, ApplyWritesTheCoveredSamplesOnly) {
  Slope(100);
  LevelingPlan plan = Plan();
  terrain->ClearDirtyHeights();
  plan.Apply(1000);
  for (s32 j = 8; j <= 12; ++j)
    for (s32 i = 8; i <= 12; ++i) {
      const bool covered = plan.BodyCells().Covered(i - 9, j - 9);
      EXPECT_EQ(H(i, j), covered ? 1000 : 1000 + 100 * (i - 10)) << i << "," << j;
    }
  KOB::Box dirty;
  terrain->GetDirtyHeights(dirty);
  EXPECT_EQ(dirty.min, Point(3200, 3200));
  EXPECT_EQ(dirty.max, Point(5200, 5200));
}

TEST_F(LevelingTest, ClearRoadsClearsThePassCellsUnderTheBody) {
  for (s32 j = 60; j < 100; ++j)
    for (s32 i = 60; i < 100; ++i) terrain->SetPassCell(i, j, TAZ::PASS_ROAD | 1);
  LevelingPlan plan = Plan();
  plan.ClearRoads();
  EXPECT_EQ(terrain->PassCell(80, 80) & TAZ::PASS_ROAD, 0);  // the centre
  EXPECT_EQ(terrain->PassCell(77, 77) & TAZ::PASS_ROAD, 0);
  EXPECT_NE(terrain->PassCell(70, 80) & TAZ::PASS_ROAD, 0);  // 500 west of the body
  EXPECT_NE(terrain->PassCell(80, 90) & TAZ::PASS_ROAD, 0);
  KOB::Box dirty;
  terrain->GetDirtyRoads(dirty);
  EXPECT_TRUE(dirty.Contains2D(Point(4000, 4000)));
}

}  // namespace
}  // namespace ZUNTest
