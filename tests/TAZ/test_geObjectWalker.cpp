// Game objects driven by the movement natives' driver through the default movement world.
#include <gtest/gtest.h>

#include "ObjectFixture.h"
#include "PathGrid.h"
#include "TAZ/geMap.h"
#include "TAZ/pfMove.h"
#include "TAZ/pfPathfinder.h"

namespace {

using namespace TAZ;
using namespace TAZTest;

struct WalkerTest : ObjectFixture {
  void SetUp() override {
    ObjectFixture::SetUp();
    const s32 size = terrain->GetWorldSize();
    realm->SetMap(std::unique_ptr<IMap>(CreateMap({size, size, 0})));
    realm->CreatePathfinders("no-such-costs.ini");
    PathTest::SetCosts(*realm->GetPathfinder()->GetCosts());
  }
};

TEST_F(WalkerTest, TheDriverWalksAGameObjectToItsDestination) {
  Shed unit(realm.get(), shed);
  unit.SetMapFlags(GameObject::kMapNoSurfaces);  // its own blocking would wall it in
  unit.SetPathExecStates(walk, idle);
  unit.SetPos({1000, 1000, 0});
  IWalker* w = GetObjectMovementWorld()->ResolveWalker(unit.GetHandle());
  ASSERT_NE(w, nullptr);
  const Point dest(4000, 1200, 0);
  GotoState s;
  DriverStep r{};
  bool walked = false;
  s32 now = 1000;
  SetTime(now);
  for (int k = 0; k < 200; ++k) {
    r = GotoLatentCommon(GetObjectMovementWorld()->ResolveWalker(unit.GetHandle()), s, dest,
                         100000, true, false, k == 0);
    if (r.sleep < 0) break;
    walked = walked || unit.GetState() == walk;
    EXPECT_NE(unit.GetPath(), nullptr);
    now += r.sleep;
    SetTime(now);
  }
  ASSERT_LT(r.sleep, 0);
  EXPECT_EQ(r.result, pfFinished);
  EXPECT_TRUE(walked);
  EXPECT_EQ(unit.GetState(), idle);
  const Point at = unit.GetPos();
  EXPECT_LE(std::abs(at.x - dest.x) + std::abs(at.y - dest.y), 200) << at.x << " " << at.y;

  // A path held when the object goes is deleted with it (ASan would report it otherwise), and a
  // destroyed object is no walker.
  auto* other = new Shed(realm.get(), shed);
  other->SetMapFlags(GameObject::kMapNoSurfaces);
  other->SetPos({1000, 3000, 0});
  const s32 handle = other->GetHandle();
  GotoState t;
  GotoLatentCommon(GetObjectMovementWorld()->ResolveWalker(handle), t, dest, 100000, true, false,
                   true);
  EXPECT_NE(other->GetPath(), nullptr);
  delete other;
  EXPECT_EQ(GetObjectMovementWorld()->ResolveWalker(handle), nullptr);
  GotoState u;
  EXPECT_EQ(GotoLatentCommon(GetObjectMovementWorld()->ResolveWalker(handle), u, dest, 100000,
                             true, false, true)
                .result,
            pfFailed);
}

}  // namespace
