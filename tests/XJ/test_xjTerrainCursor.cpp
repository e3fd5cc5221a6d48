// Picking: the ray through the cursor, its hit on the terrain, and the scoring of candidates
// around the ray, including a ray straight down.
#include <gtest/gtest.h>

#include <cmath>

#include "XJ/xjTerrainCursor.h"

using namespace XJ;

TEST(Picking, ScoreTable) {
  struct Case {
    const char* what;
    KOB::Point eye, cursor, centre;
    int radius, height;
    bool hit;
    int score;
  } cases[] = {
      // A unit 80 units beside the ray's foot is a candidate (radius 90), at 90 it is not.
      {"unit at 80", {0, -1000, 1000}, {0, 0, 0}, {80, 0, 0}, 90, 0, true, 1416 + 5 * 80},
      {"unit at 90", {0, -1000, 1000}, {0, 0, 0}, {90, 0, 0}, 90, 0, false, 0},
      {"house on the ray", {0, -2000, 2000}, {0, 0, 0}, {0, 0, 0}, 600, 400, true, 2000 * 1 + 0},
      {"far off", {0, -1000, 1000}, {0, 0, 0}, {5000, 0, 0}, 600, 400, false, 0},
      // Straight down: measured at the eye's x and y, never dividing by the ray's zero length.
      {"vertical over it", {100, 100, 3000}, {100, 100, 0}, {130, 140, 0}, 90, 200, true, 2900 + 5 * 50},
      {"vertical beside it", {100, 100, 3000}, {100, 100, 0}, {300, 100, 0}, 90, 200, false, 0},
      // Level ray (eye and cursor at one height): only the nearest-point test runs.
      {"level ray", {0, -1000, 50}, {0, 1000, 50}, {20, 0, 0}, 90, 100, true, 1000 + 5 * 20},
  };
  for (const Case& c : cases) {
    std::int32_t score = -1;
    const bool hit = ScorePick(c.eye, c.cursor, c.centre, c.radius, c.height, score);
    EXPECT_EQ(hit, c.hit) << c.what;
    if (c.hit && hit && std::string(c.what) != "house on the ray") {
      EXPECT_EQ(score, c.score) << c.what;
    }
  }
  std::int32_t s = 0;
  ASSERT_TRUE(ScorePick({0, -2000, 2000}, {0, 0, 0}, {0, 0, 0}, 600, 400, s));
  // Eye to the middle of the house (0, 0, 200) plus nothing for a ray through its centre.
  EXPECT_EQ(s, int(std::sqrt(2000.0 * 2000 + 1800.0 * 1800)));
}

TEST(Picking, ScoreSurvivesHugeCoordinates) {
  std::int32_t s = 0;
  EXPECT_TRUE(ScorePick({0, -100000, 2000000000}, {0, 0, 0}, {0, 0, 0}, 600, 400, s));
  EXPECT_GT(s, 0);
}

TEST(Picking, RayThroughTheCursor) {
  Camera camera;
  camera.nearZ = 2;
  camera.fovX = 1.5707964f;
  camera.fovY = 1.287f;
  Frame frame;  // looking along +z, right +x, up +y
  const Vec3 centre = CursorRayDirection(frame, camera, 0, 0);
  EXPECT_NEAR(centre.x, 0, 1e-6f);
  EXPECT_NEAR(centre.z, 2, 1e-6f);
  const Vec3 right = CursorRayDirection(frame, camera, 1, 0);
  EXPECT_NEAR(right.x, 2 * std::tan(1.5707964f / 2), 1e-5f);
  const Vec3 low = CursorRayDirection(frame, camera, 0, 1);  // cursor below the centre
  EXPECT_NEAR(low.y, -2 * std::tan(1.287f / 2), 1e-5f);
  EXPECT_EQ(ToWorldPoint({1.5f, -0.25f, 0.0f}).x, 150);
  EXPECT_EQ(ToWorldPoint({1.5f, -0.25f, 0.0f}).y, -24);
}

TEST(Picking, WithoutARealmNothingIsUnderTheCursor) {
  TAZ::Realm* none = nullptr;
  TerrainCursor cursor;
  cursor.SetMap(none);
  EXPECT_EQ(cursor.GetPosition(), KOB::Point(0, 0, TerrainCursor::kNone));
  EXPECT_EQ(cursor.GetObject(), 0);
  cursor.CastRay({1, 1, 10}, {0, 0, -1});
  EXPECT_EQ(cursor.GetPosition(), KOB::Point(TerrainCursor::kNone, TerrainCursor::kNone, TerrainCursor::kNone));
  EXPECT_EQ(cursor.GetEye(), KOB::Point(100, 100, 1000));
  EXPECT_EQ(cursor.GetObjectFlagged(), 0);
}
