// Surfaces stamped on the terrain by game objects and taken out again.
#include <gtest/gtest.h>

#include <cstring>

#include "ObjectFixture.h"

namespace {

using namespace TAZ;
using namespace TAZTest;

// A shed whose automatic stamping around moves can be switched off, and which can report what
// the realm's rebuild saw of another object.
struct Building : Shed {
  using Shed::Shed;
  void ApplySurfaces(u32 mask) override {
    if (watch) seenFlags.push_back(watch->GetMapFlags());
    if (live) GameObject::ApplySurfaces(mask);
  }
  void RemoveSurfaces(u32 mask) override {
    if (live) GameObject::RemoveSurfaces(mask);
  }
  bool live = true;
  const GameObject* watch = nullptr;
  std::vector<u32> seenFlags;
};

struct SurfaceTest : ObjectFixture {
  void SetUp() override {
    ObjectFixture::SetUp();
    ASSERT_EQ(idle, 0);  // new objects stand in state 0
  }
  // Puts the grids back to what they held when the test began.
  void Restore(const std::vector<u8>& pass, const std::vector<u8>& types) {
    std::memcpy(terrain->GetPassGrid(), pass.data(), pass.size());
    std::memcpy(terrain->GetTypes(), types.data(), types.size());
  }
};

TEST_F(SurfaceTest, EachSurfaceTypeOnTheGrids) {
  const s32 x = 4000, y = 4000;
  // A dirt road under the path north of the shed, which the clear-road surface takes away.
  terrain->SetRoadCircle({x, y + 250}, 150, 0);
  const auto pass = Pass(), types = Types();
  ASSERT_EQ(PassAt(x, y + 250) & PASS_ROAD, PASS_ROAD);

  struct Case {
    const char* name;
    u32 mask;
    bool blocked, road, rock, roadCleared;
  } cases[] = {
      {"blockpass", 1, true, false, false, false},
      {"terrain", 2, false, false, true, false},
      {"road also blocks", 4, true, true, false, false},
      {"collision changes nothing", 8, false, false, false, false},
      {"clear road", 16, false, false, false, true},
      {"all", u32(-1), true, true, true, true},
  };
  for (const auto& c : cases) {
    Restore(pass, types);
    Building b(realm.get(), shed);
    b.live = false;
    b.SetPos({x, y, 0});
    b.live = true;
    b.ApplySurfaces(c.mask);
    EXPECT_EQ((PassAt(x, y) & PASS_BLOCKED) != 0, c.blocked) << c.name;
    EXPECT_EQ(PassAt(x + 100, y - 350), c.road ? PASS_ROAD | 1 : 0) << c.name;
    EXPECT_EQ(TypeAt(x + 350, y - 100), c.rock ? 1 : 0) << c.name;
    EXPECT_EQ((PassAt(x, y + 250) & PASS_ROAD) == 0, c.roadCleared) << c.name;
    if (c.mask == 8) {
      EXPECT_EQ(Pass(), pass);
      EXPECT_EQ(Types(), types);
    }
    // Removing never brings a cleared road back; everything else goes.
    b.RemoveSurfaces(u32(-1));
    EXPECT_EQ(PassAt(x, y) & PASS_BLOCKED, 0) << c.name;
    EXPECT_EQ(PassAt(x + 100, y - 350), 0) << c.name;
    EXPECT_EQ(Types(), types) << c.name;
    EXPECT_EQ((PassAt(x, y + 250) & PASS_ROAD) == 0, c.roadCleared) << c.name;
    b.live = false;
  }
}

TEST_F(SurfaceTest, MovesTurnsAndScalesLeaveTheGridsAsBefore) {
  const auto pass = Pass(), types = Types();
  std::vector<std::unique_ptr<Building>> all;
  for (int i = 0; i < 4; ++i) all.push_back(std::make_unique<Building>(realm.get(), shed));
  Building &a = *all[0], &b = *all[1], &c = *all[2], &d = *all[3];
  // b stands beside a, so a's moves take blocking out under b's edge; d stands on the terrain's
  // own steep cells near (8000, 8000).
  a.SetPos({3000, 3000, 0});
  b.SetPos({3300, 3100, 0});
  c.SetPos({6000, 3000, 0});
  d.SetPos({8000, 8100, 0});
  const auto placed = Pass();
  EXPECT_NE(placed, pass);
  a.MoveTo({5000, 5000, 0}, 0, 0);
  a.SetOrientation(90, 0, 0);
  c.SetScale(150);
  d.SetOrientation(45, 0, 0);
  SetTime(1000);
  a.MoveTo({5600, 5000, 0}, 1000, 0);
  b.SetPos({3000, 6000, 0});
  c.SetScale(100);
  d.SetOrientation(30, 1000, 0);

  // The grids hold exactly what stamping the final places afresh gives.
  const auto moved = Pass(), movedTypes = Types();
  Restore(pass, types);
  for (auto& o : all) o->ApplySurfaces(u32(-1));
  EXPECT_EQ(moved, Pass());
  EXPECT_EQ(movedTypes, Types());

  // Taken off the map one by one, they leave the grids byte for byte as they were.
  for (auto& o : all) o->SetPos(kOffMapPoint);
  EXPECT_EQ(Pass(), pass);
  EXPECT_EQ(Types(), types);
}

TEST_F(SurfaceTest, StateChangesTakeSurfacesOffAndPutThemBack) {
  const auto pass = Pass(), types = Types();
  Building a(realm.get(), shed);
  a.SetPos({3000, 3000, 0});
  const auto stamped = Pass(), stampedTypes = Types();
  ASSERT_NE(stamped, pass);
  // "walk" and "ruin" have no surfaces: every type goes, and comes back with "idle".
  for (s32 state : {walk, ruin}) {
    a.SetState(state);
    EXPECT_EQ(Pass(), pass) << state;
    EXPECT_EQ(Types(), types) << state;
    a.SetState(idle);
    EXPECT_EQ(Pass(), stamped) << state;
    EXPECT_EQ(Types(), stampedTypes) << state;
  }
  // The same state again stamps nothing twice: taking it off the map restores the grids.
  a.SetState(idle);
  a.SetPos(kOffMapPoint);
  EXPECT_EQ(Pass(), pass);
  EXPECT_EQ(Types(), types);
}

TEST_F(SurfaceTest, TheRebuildStampsNeighboursAgainButNotTheRemovingObject) {
  const auto pass = Pass();
  Building a(realm.get(), shed), b(realm.get(), shed);
  a.SetPos({3000, 3000, 0});
  b.SetPos({3300, 3000, 0});  // overlaps a's east half
  b.watch = &a;
  a.SetPos({6000, 6000, 0});
  ASSERT_FALSE(b.seenFlags.empty());
  for (u32 flags : b.seenFlags) EXPECT_EQ(flags & GameObject::kNoSurfaces, GameObject::kNoSurfaces);
  EXPECT_EQ(a.GetMapFlags() & GameObject::kNoSurfaces, 0u);
  // b's square is whole again where a's used to lie over it; a's old west half is free.
  EXPECT_EQ(PassAt(3150, 3000) & PASS_BLOCKED, PASS_BLOCKED);
  EXPECT_EQ(PassAt(2850, 3000) & PASS_BLOCKED, 0);
  a.SetPos(kOffMapPoint);
  b.SetPos(kOffMapPoint);
  EXPECT_EQ(Pass(), pass);
}

TEST_F(SurfaceTest, AMovingObjectStampsWhereItStandsWhenCalled) {
  Building a(realm.get(), shed);
  a.SetPos({3000, 3000, 0});
  a.MoveTo({5000, 3000, 0}, 0, 1000);
  EXPECT_EQ(PassAt(3000, 3000) & PASS_BLOCKED, PASS_BLOCKED);
  EXPECT_EQ(PassAt(5000, 3000) & PASS_BLOCKED, 0);
  SetTime(500);
  a.ApplySurfaces(1);
  EXPECT_EQ(PassAt(4000, 3000) & PASS_BLOCKED, PASS_BLOCKED);
}

TEST_F(SurfaceTest, OffMapTargetsAndTrianglesOverTheEdgeAreLeftAlone) {
  const auto pass = Pass(), types = Types();
  Building a(realm.get(), shed);
  a.SetPos(kOffMapPoint);
  a.ApplySurfaces(u32(-1));
  EXPECT_EQ(Pass(), pass);
  EXPECT_EQ(Types(), types);

  // 150 from the west edge: both blocking triangles and the road reach x = -50; the rock
  // triangle (x + 200 .. x + 400) lies on the terrain.
  a.SetPos({150, 3000, 0});
  EXPECT_EQ(Pass(), pass);
  EXPECT_EQ(TypeAt(500, 2900), 1);
  a.SetPos(kOffMapPoint);
  EXPECT_EQ(Types(), types);
}

TEST_F(SurfaceTest, NothingIsStampedWithoutEntityRealmOrWhileTheRealmCloses) {
  const auto pass = Pass();
  Building noEntity(realm.get(), nullptr), noRealm(nullptr, shed), closing(realm.get(), shed);
  noEntity.SetPos({3000, 3000, 0});
  noRealm.SetPos({3000, 3000, 0});
  realm->SetClosing(true);
  closing.SetPos({3000, 3000, 0});
  EXPECT_EQ(Pass(), pass);
  realm->SetClosing(false);
  closing.ApplySurfaces(u32(-1));
  EXPECT_NE(Pass(), pass);
  realm->SetClosing(true);
  closing.RemoveSurfaces(u32(-1));  // left alone while closing
  EXPECT_NE(Pass(), pass);
  realm->SetClosing(false);
  closing.RemoveSurfaces(u32(-1));
  EXPECT_EQ(Pass(), pass);
}

}  // namespace
