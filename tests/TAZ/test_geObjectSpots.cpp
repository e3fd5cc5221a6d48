// Spots and sizes of a game object in world terms.
#include <gtest/gtest.h>

#include "TAZ/geGameSession.h"
#include "TAZ/geRandom.h"
#include "ObjectFixture.h"

namespace {

using namespace TAZ;
using namespace TAZTest;
const s32 H = KOB::kNoHeight;

struct TransformCase {
  const char* name;
  s32 scale;
  Point local, base;
  s32 angle;
  Point expect;
};

TEST(TransformLocalPoint, Table) {
  const TransformCase cases[] = {
      {"identity", 100, {10, 20, 30}, {0, 0, 0}, 0, {10, 20, 30}},
      {"scaled", 250, {10, -20, 30}, {1000, 2000, 5}, 0, {1025, 1950, 80}},
      {"scale truncates toward zero", 50, {-3, 3, -1}, {0, 0, 0}, 0, {-1, 1, 0}},
      {"quarter turn", 100, {100, 0, 7}, {0, 0, 0}, 90, {0, 100, 7}},
      {"half turn", 100, {100, 50, 0}, {10, 10, 0}, 180, {-90, -40, 0}},
      {"negative turn", 100, {100, 0, 0}, {0, 0, 0}, -90, {0, -100, 0}},
      // cos 45 = sin 45 = 2896 / 4096: 289600 / 4096 truncates to 70.
      {"eighth turn truncates", 100, {100, 0, 0}, {0, 0, 0}, 45, {70, 70, 0}},
      {"local without height", 200, {10, 10, H}, {0, 0, 50}, 0, {20, 20, H}},
      {"base without height", 200, {10, 10, 5}, {0, 0, H}, 0, {20, 20, H}},
      // The 32-bit product -1 * -2147483647 is 0x7FFFFFFF: taken as no height.
      {"product equal to no height", -1, {0, 0, -2147483647}, {0, 0, 0}, 0, {0, 0, H}},
      {"scale 0", 0, {10, 10, 10}, {5, 5, 5}, 30, {5, 5, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TransformLocalPoint(c.scale, c.local, c.base, c.angle), c.expect) << c.name;
}

struct SpotTest : ObjectFixture {
  void SetUp() override {
    ObjectFixture::SetUp();
    ASSERT_EQ(idle, 0);  // new objects stand in state 0
  }
  s32 Spot(const char* type, s32 state = 0) {
    s32 b, e;
    shed->GetSpotRange(state, GetSpotTypeId(type), b, e);
    return b;
  }
};

TEST_F(SpotTest, SpotsTurnAndScaleWithTheObject) {
  Shed o(realm.get(), shed);
  o.SetPos({5000, 6000, 100});
  o.SetOrientation(90, 0, 0);
  o.SetScale(200);
  const s32 door = Spot("Door"), flag = Spot("Flag"), roof = Spot("Roof");
  ASSERT_GE(door, 0);
  ASSERT_GE(flag, 0);
  ASSERT_GE(roof, 0);
  struct Case {
    const char* name;
    s32 spot;
    Point pos;
    s32 angle, scale;
  } cases[] = {
      {"the object itself", -1, {5000, 6000, 100}, 90, 200},
      // (100, 0, 0) doubled and turned a quarter: (0, 200, 0).
      {"door", door, {5000, 6200, 100}, 180, 200},
      // A spot on a bone has no offset of its own: the object's place without height.
      {"bone spot", flag, {5000, 6000, H}, 90, 200},
      // (0, 50, 200) doubled, turned: (-100, 0, 400).
      {"roof", roof, {4900, 6000, 500}, 90, 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(o.GetSpotPos(c.spot), c.pos) << c.name;
    EXPECT_EQ(o.GetSpotAngle(c.spot), c.angle) << c.name;
    EXPECT_EQ(o.GetSpotScale(c.spot), c.scale) << c.name;
  }
}

TEST_F(SpotTest, SpotsFollowTheVisualPositionButTheTargetAngle) {
  Shed o(realm.get(), shed);
  o.SetPos({1000, 1000, 0});
  o.MoveTo({2000, 1000, 0}, 0, 1000);
  o.SetOrientation(90, 0, 1000);
  SetTime(500);
  EXPECT_EQ(o.GetVisualPos(), Point(1500, 1000, 0));
  EXPECT_EQ(o.GetSpotPos(-1), Point(1500, 1000, 0));
  EXPECT_EQ(o.GetSpotAngle(-1), 45);
  // The position turns with the angle now (45); the spot angle adds the target angle.
  EXPECT_EQ(o.GetSpotPos(Spot("Door")), Point(1570, 1070, 0));
  EXPECT_EQ(o.GetSpotAngle(Spot("Door")), 180);
}

TEST_F(SpotTest, WithoutEntityEverySpotIsTheObject) {
  GameObject o;
  o.SetPos({10, 20, 30});
  o.SetScale(150);
  EXPECT_EQ(o.GetSpotPos(3), Point(10, 20, 30));
  EXPECT_EQ(o.GetSpotScale(3), 150);
  s32 b = 0, e = 0;
  o.GetSpotRange(0, GetOriginSpotType(), b, e);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(e, -1);
  EXPECT_EQ(o.RandomSpot(0, GetOriginSpotType()), -1);
  EXPECT_EQ(o.NearestSpot(0, GetOriginSpotType(), {0, 0}), -1);
  Point lo, hi;
  o.GetBBox(lo, hi);
  EXPECT_EQ(lo, Point(0, 0, H));
  EXPECT_EQ(hi, Point(0, 0, H));
  EXPECT_EQ(o.GetHeight(), 0);
  EXPECT_EQ(o.GetRadius(), 0);
}

TEST_F(SpotTest, RangesAndRandomSpots) {
  auto* session = new GameSession;
  auto* twister = dynamic_cast<RandomGenMercenneTwister*>(session->GetRandom());
  ASSERT_NE(twister, nullptr);
  Shed o(realm.get(), shed);
  const s32 doorType = GetSpotTypeId("Door"), origin = GetOriginSpotType();
  s32 b, e;
  o.GetSpotRange(idle, doorType, b, e);
  EXPECT_EQ(e - b, 2);
  o.GetAllSpotsRange(ruin, b, e);  // the origin every named state gets
  EXPECT_EQ(e - b, 1);
  o.GetAllSpotsRange(99, b, e);  // a state the entity lacks
  EXPECT_EQ(b, -1);
  EXPECT_EQ(e, -1);
  o.GetAllSpotsRange(idle, b, e);
  EXPECT_GE(e - b, 5);

  const s32 door = Spot("Door");
  for (int i = 0; i < 20; ++i) {
    const s32 s = o.RandomSpot(idle, doorType);
    EXPECT_TRUE(s == door || s == door + 1) << s;
  }
  // A type the state lacks picks among its origin spots.
  EXPECT_EQ(o.RandomSpot(walk, GetSpotTypeId("Roof")), Spot("Origin", walk));
  EXPECT_EQ(o.RandomSpot(ruin, doorType), Spot("Origin", ruin));
  // Neither the type nor an origin: -1, and no number is drawn.
  const s32 before = twister->GetReadPosition();
  EXPECT_EQ(o.RandomSpot(99, doorType), -1);
  EXPECT_EQ(o.RandomSpot(99, origin), -1);
  EXPECT_EQ(twister->GetReadPosition(), before);
  delete session;
}

TEST_F(SpotTest, NearestSpot) {
  Shed o(realm.get(), shed);
  o.SetPos({5000, 5000, 0});
  const s32 doorType = GetSpotTypeId("Door"), door = Spot("Door");
  struct Case {
    const char* name;
    s32 angle, scale;
    Point at;
    s32 expect;
  } cases[] = {
      {"east door", 0, 100, {5300, 5000}, door},
      {"west door", 0, 100, {4700, 5000}, door + 1},
      {"equal distance takes the first", 0, 100, {5000, 9000}, door},
      {"turned half way round", 180, 100, {5300, 5000}, door + 1},
      // At scale 400 the doors stand 400 away: 350 east is nearer the east one.
      {"scaled", 0, 400, {5350, 5000}, door},
      {"scale 0 measures from the origin", 0, 0, {100, 100}, door},
  };
  for (const auto& c : cases) {
    o.SetOrientation(c.angle, 0, 0);
    o.SetScale(c.scale);
    EXPECT_EQ(o.NearestSpot(idle, doorType, c.at), c.expect) << c.name;
  }
  // No spot of the type: the origin spots; in a state without spots, -1.
  EXPECT_EQ(o.NearestSpot(walk, GetSpotTypeId("Roof"), {0, 0}), Spot("Origin", walk));
  EXPECT_EQ(o.NearestSpot(99, doorType, {0, 0}), -1);
}

TEST_F(SpotTest, SizesScaleWithTheObject) {
  Shed o(realm.get(), shed);
  o.SetScale(300);
  EXPECT_EQ(o.GetRadius(), 450);   // sphere radius 150
  EXPECT_EQ(o.GetHeight(), 600);   // (centre z 50 + radius 150) * 3
  Point lo, hi;
  o.GetBBox(lo, hi);  // as the entity gives it
  EXPECT_EQ(lo, Point(-200, -200, 0));
  EXPECT_EQ(hi, Point(200, 200, 100));
}

TEST_F(SpotTest, LocalBoxToWorld) {
  Shed o(realm.get(), shed);
  o.SetPos({1000, 1000, 0});
  o.SetOrientation(90, 0, 0);
  o.SetScale(200);
  const KOB::Box box = o.LocalBoxToWorld({{0, 0, H}, {100, 50, H}});
  EXPECT_EQ(box.min, Point(900, 1000, H));
  EXPECT_EQ(box.max, Point(1000, 1200, H));
}

}  // namespace
