/*
 * Checks how a game object moves and turns over time. A change is given a target, a start time and
 * a duration; GetPosAt and GetOrientationAt then work out the value for a given time, while GetPos
 * and GetOrientation return the target at once. CountingObject overrides the surface hooks to
 * check that each change is framed by one removal and one application.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"

using namespace TAZ;
using KOB::Point;

namespace {

struct CountingObject : GameObject {
  int removed = 0, applied = 0;
  u32 lastMask = 0;
  void RemoveSurfaces(u32 mask) override { ++removed; lastMask = mask; }
  void ApplySurfaces(u32 mask) override {
    // The removal for this change is already counted, so removed is one ahead: at the third
    // change, 3 against 2.
    EXPECT_EQ(removed, applied + 1) << "surfaces applied without being removed first";
    ++applied;
    lastMask = mask;
  }
};

TEST(GameObjectMove, NewObjectDefaults) {
  GameObject o;
  EXPECT_TRUE(o.IsOffMap());
  EXPECT_EQ(o.GetScale(), 100);
  EXPECT_EQ(o.GetOpacity(), 100);
  EXPECT_EQ(o.GetColorModifier(), 0xFF646464u);
  EXPECT_EQ(o.GetChangeFlags(), 7u);
  o.SetAnimSpeedModifier(0);
  EXPECT_EQ(o.GetAnimSpeedModifier(), 1);
}

struct MoveCase {
  const char* name;
  Point from, to;
  s32 start, duration, at;
  Point expect;
};

TEST(GameObjectMove, InterpolationTable) {
  const s32 H = KOB::kNoHeight;
  // Fractions are cut towards zero: 101 * 50 / 100 gives 50, and -101 gives -50. In "far ends"
  // both ends fit in a signed 32-bit value, but their distance of 4000000000 does not.
  const MoveCase cases[] = {
      {"jump", {0, 0, 0}, {100, 200, 5}, 50, 0, 0, {100, 200, 5}},
      {"before start", {0, 0, 0}, {100, 100, 0}, 1000, 100, 10, {0, 0, 0}},
      {"after end", {0, 0, 0}, {100, 100, 0}, 1000, 100, 5000, {100, 100, 0}},
      {"half way truncates", {0, 0, 0}, {101, -101, 7}, 0, 100, 50, {50, -50, 3}},
      // 20 cells of 1600 in about a minute: 32000 * 60000 overflows 32 bits.
      {"long move", {0, 0, 0}, {32000, -32000, 0}, 0, 60000, 59999, {31999, -31999, 0}},
      {"long move half", {0, 0, 0}, {32000, 0, 0}, 0, 60000, 30000, {16000, 0, 0}},
      {"far ends", {-2000000000, 0, 0}, {2000000000, 0, 0}, 0, 100, 50, {0, 0, 0}},
      {"no terrain keeps no height", {0, 0, 0}, {10, 10, H}, 0, 0, 0, {10, 10, H}},
  };
  for (const auto& c : cases) {
    GameObject o;
    o.SetPos(c.from);
    o.MoveTo(c.to, c.start, c.duration);
    EXPECT_EQ(o.GetPosAt(c.at), c.expect) << c.name;
    EXPECT_EQ(o.GetPos(), c.to) << c.name;
  }
}

TEST(GameObjectMove, MoveStartsFromWhereTheObjectIs) {
  GameObject o;
  o.SetPos({0, 0, 0});
  o.MoveTo({1000, 0, 0}, 0, 1000);
  o.MoveTo({0, 0, 0}, 500, 500);  // turn back half way
  // The second move starts from where the first one is at time 500, not from its target 1000. Half
  // of its 500 later, x is 250.
  EXPECT_EQ(o.GetPosAt(500), Point(500, 0, 0));
  EXPECT_EQ(o.GetPosAt(750), Point(250, 0, 0));
  EXPECT_TRUE(o.IsPosChanging());
}

TEST(GameObjectMove, TerrainHeightFillsTheNoHeightTarget) {
  Realm realm("world/");
  realm.SetTerrain(std::make_unique<Terrain>());
  GameObject o;
  o.SetRealm(&realm);
  o.SetPos({100, 100, KOB::kNoHeight});
  // The stored target keeps kNoHeight; the terrain height is filled in only in the result of
  // GetPosAt.
  EXPECT_EQ(o.GetPos().z, KOB::kNoHeight);
  EXPECT_EQ(o.GetPosAt(0).z, 0);  // a terrain without grids is flat at 0
}

struct TurnCase {
  const char* name;
  s32 from, to, duration, at, expect, target;
};

TEST(GameObjectMove, OrientationTable) {
  // From 10 to 350 the difference of 340 is turned as -20: half way is 0 and the end -10. From 180
  // to 0, a positive turn would pass 270 half way instead of 90.
  const TurnCase cases[] = {
      {"through zero the short way", 10, 350, 100, 50, 0, 350},
      {"ended turn stays unreduced", 10, 350, 100, 100, -10, 350},
      {"target reduced", 0, 370, 0, 0, 10, 10},
      {"exactly 180 goes positive", 0, 180, 100, 50, 90, 180},
      {"exactly -180 goes negative", 180, 0, 100, 50, 90, 0},
      {"before start", 90, 180, 100, -5, 90, 180},
  };
  for (const auto& c : cases) {
    GameObject o;
    o.SetOrientation(c.from, 0, 0);
    o.SetOrientation(c.to, 0, c.duration);
    EXPECT_EQ(o.GetOrientationAt(c.at), c.expect) << c.name;
    EXPECT_EQ(o.GetOrientation(), c.target) << c.name;
  }
}

TEST(GameObjectMove, SurfacesRemovedBeforeAndAppliedAfterEachChange) {
  CountingObject o;
  o.SetPos({1, 2, 3});
  o.MoveTo({5, 5, 5}, 0, 10);
  o.SetOrientation(90, 0, 10);
  o.SetScale(150);
  o.SetScale(150);  // unchanged: no surface work
  // SetPos, MoveTo, SetOrientation and the first SetScale make the four.
  EXPECT_EQ(o.removed, 4);
  EXPECT_EQ(o.applied, 4);
  EXPECT_EQ(o.lastMask, 0x1Fu);
}

}  // namespace
