// The paths a realm's objects walk, saved with the realm: an object loaded half-way along its
// path goes on along it step for step, and the loaded realm saves the same bytes again.
#include <gtest/gtest.h>

#include <vector>

#include "ObjectFixture.h"
#include "PathGrid.h"
#include "TAZ/geClass.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/pfPathfinder.h"
#include "support/PersistBytes.h"

namespace {

using namespace TAZ;
using KOB::Point;
using KOB::s32;

struct RealmPathsTest : TAZTest::ObjectFixture {
  void SetUp() override {
    ObjectFixture::SetUp();
    RegisterRealmFactory();
    RegisterMapFactory();
    RegisterSceneParamsFactory();
    RegisterPathfindingFactories();
    RegisterGameObjectFactory();
    CreateClassManager();
    mem->Put("classes/Walker.sc.xml", "<class><member_int id=\"pfclass\"/></class>");
    LoadClasses("classes", nullptr);
    const s32 size = terrain->GetWorldSize();
    realm->SetMap(std::unique_ptr<IMap>(CreateMap({size, size, 0})));
    realm->CreatePathfinders("no-such-costs.ini");
    PathTest::SetCosts(*realm->GetPathfinder()->GetCosts());
  }
  void TearDown() override {
    realm.reset();
    DestroyClassManager();
    ObjectFixture::TearDown();
  }

  // An object of the realm that walks from a to b; 0 when it cannot be made.
  s32 NewWalker(const Point& a, const Point& b) {
    GameObject* o = GameObject::FromHandle(CreateObject(realm.get(), "Walker"));
    if (!o) return 0;
    o->SetMapFlags(GameObject::kMapNoSurfaces);
    o->SetPos(a);
    o->SetPath(realm->GetPathfinder()->FindPathTo(a, b, PathParams{50, 100, 0, 0}));
    return o->GetHandle();
  }
  static std::vector<Point> RemainingSteps(s32 handle) {
    std::vector<Point> steps;
    GameObject* o = GameObject::FromHandle(handle);
    IPath* path = o ? o->GetPath() : nullptr;
    for (int i = 0; path && i < 1000; ++i) {
      Point p;
      s32 time = 0;
      const int state = path->GetNextStep(p, time);
      steps.push_back(p);
      if (state != pfInProgress) break;
    }
    return steps;
  }
  KOBTest::Bytes Save(Realm* r) {
    return KOBTest::Save([&](KOB::IPersistStream* s) {
      g_HandleManager->Persist(s);
      s->PersistPtr(static_cast<KOB::IPersistent*>(r));
    });
  }
};

TEST_F(RealmPathsTest, ObjectsGoOnAlongTheirPathsAfterLoading) {
  const s32 first = NewWalker({1025, 1025, KOB::kNoHeight}, {4025, 2025, KOB::kNoHeight});
  const s32 second = NewWalker({3025, 3025, KOB::kNoHeight}, {1025, 3525, KOB::kNoHeight});
  const s32 idle = NewWalker({5025, 5025, KOB::kNoHeight}, {5025, 5025, KOB::kNoHeight});
  ASSERT_NE(first, 0);
  ASSERT_NE(GameObject::FromHandle(second)->GetPath(), nullptr);
  GameObject::FromHandle(idle)->SetPath(nullptr);
  for (int i = 0; i < 3; ++i) {
    Point p;
    s32 time = 0;
    GameObject::FromHandle(first)->GetPath()->GetNextStep(p, time);
  }
  const KOBTest::Bytes saved = Save(realm.get());
  const std::vector<Point> firstSteps = RemainingSteps(first), secondSteps = RemainingSteps(second);
  ASSERT_GT(firstSteps.size(), 10u);
  realm.reset();

  KOB::IPersistent* read = nullptr;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    read = s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
  }));
  realm.reset(dynamic_cast<Realm*>(read));
  ASSERT_NE(realm, nullptr);
  ASSERT_NE(GameObject::FromHandle(first), nullptr);
  EXPECT_EQ(GameObject::FromHandle(idle)->GetPath(), nullptr);
  EXPECT_EQ(Save(realm.get()), saved);
  EXPECT_EQ(RemainingSteps(first), firstSteps);
  EXPECT_EQ(RemainingSteps(second), secondSteps);
}

}  // namespace
