// The paths a realm's objects walk, saved with the realm: each in its walker's own record, so an
// object loaded half-way along its path goes on along it step for step, and the loaded realm
// saves the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ObjectFixture.h"
#include "PathGrid.h"
#include "TAZ/geClass.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfPathfinder.h"
#include "TAZ/pfStraightLine.h"
#include "support/PersistBytes.h"

namespace {

using namespace TAZ;
using KOB::Point;
using KOB::s32;

// Puts walking objects on a realm, saves it while they are part-way along their paths, and checks
// that the reloaded objects take exactly the steps the originals had left. The fixture adds a map,
// pathfinders and a Walker class to the base fixture's realm, along with the factories that
// loading needs. Objects are passed around by handle, because the handle finds the loaded object
// once the original is gone. Listing the remaining steps uses a path up, so each test saves first
// and lists afterwards.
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
    // The costs file named here does not exist; the costs that the searches use are set directly
    // on the next line.
    realm->CreatePathfinders("no-such-costs.ini");
    PathTest::SetCosts(*realm->GetPathfinder()->GetCosts());
  }
  void TearDown() override {
    // The realm's objects belong to classes, so the realm goes before the class manager, and the
    // base fixture's own parts go last.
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
    // The path may come back null when no way is found, so tests that depend on a path check for
    // it themselves.
    o->SetPath(realm->GetPathfinder()->FindPathTo(a, b, PathParams{50, 100, 0, 0}));
    return o->GetHandle();
  }
  // Walks the path to its end and records each point, including the one returned with the state
  // that ends the walk. A dead handle or an object without a path gives an empty list, and the
  // limit of 1000 steps stops a path that never finishes.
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
  // Any load of these bytes must read the handle manager first and the realm second, as written
  // here.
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
  // Clears whatever path the search gave, so the record also contains an object with an empty path
  // slot.
  GameObject::FromHandle(idle)->SetPath(nullptr);
  // Three steps are taken before saving so that the record holds a position along the path and not
  // just its start.
  for (int i = 0; i < 3; ++i) {
    Point p;
    s32 time = 0;
    GameObject::FromHandle(first)->GetPath()->GetNextStep(p, time);
  }
  const KOBTest::Bytes saved = Save(realm.get());
  // This runs both originals to their ends, so it has to come after the save above.
  const std::vector<Point> firstSteps = RemainingSteps(first), secondSteps = RemainingSteps(second);
  // Guards the comparison below, which would prove little on an empty or very short list.
  ASSERT_GT(firstSteps.size(), 10u);
  // The original realm is destroyed before the load, so the lookups by handle below are for the
  // objects read from the record.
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
  // Saved again before any step is taken; listing the steps first would move the paths on and
  // change the bytes.
  EXPECT_EQ(Save(realm.get()), saved);
  EXPECT_EQ(RemainingSteps(first), firstSteps);
  EXPECT_EQ(RemainingSteps(second), secondSteps);
}

// The record of an object walking a path holds the path in its path slot (after the handle, map
// flags, slot index, positions, move, angles, scale, sound, debug byte, history count, player and
// the realm and map references, here repeats); the realm's record ends with its scene
// parameters. A destination-lock walker and a straight-line walker both go on after loading.
TEST_F(RealmPathsTest, AWalkersPathIsSavedInItsOwnRecord) {
  const s32 locked = NewWalker({1025, 1025, KOB::kNoHeight}, {4025, 2025, KOB::kNoHeight});
  ASSERT_NE(locked, 0);
  GameObject* straight = GameObject::FromHandle(CreateObject(realm.get(), "Walker"));
  ASSERT_NE(straight, nullptr);
  straight->SetMapFlags(GameObject::kMapNoSurfaces);
  straight->SetPos({5025, 1025, KOB::kNoHeight});
  straight->SetPath(realm->GetStraightLinePF()->FindPathTo(
      {5025, 1025, KOB::kNoHeight}, {5025, 4025, KOB::kNoHeight}, PathParams{50, 100, 0, 0}));
  ASSERT_NE(straight->GetPath(), nullptr);
  // Both walkers must still be under way after two steps, otherwise the record would not show a
  // path in progress.
  for (s32 h : {locked, straight->GetHandle()})
    for (int i = 0; i < 2; ++i) {
      Point p;
      s32 time = 0;
      ASSERT_EQ(GameObject::FromHandle(h)->GetPath()->GetNextStep(p, time), pfInProgress);
    }
  // Gives the realm scene parameters of its own, so that there is a known record to look for at
  // the end of the saved bytes.
  realm->SetSceneParams(std::make_unique<SceneParams>());

  const KOBTest::Bytes saved = Save(realm.get());
  const struct {
    s32 handle;
    KOB::u32 pathClass;
  } walkers[] = {{locked, DestlockPath::kClassId}, {straight->GetHandle(), StraightLinePath::kClassId}};
  for (const auto& w : walkers) {
    // A walker's record is found by its first eight bytes, the class id followed by the handle.
    // The handle is what tells the two walkers apart.
    const KOBTest::Bytes head =
        KOBTest::Cat({KOBTest::Le32(s32(GameObject::kClassId)), KOBTest::Le32(w.handle)});
    auto at = std::search(saved.begin(), saved.end(), head.begin(), head.end());
    ASSERT_NE(at, saved.end()) << w.handle;
    // Skips the 4-byte class id and then the 97 bytes of fields from the handle up to the path
    // slot. A record found at offset 200 would have its path slot at 200 + 4 + 97 = 301.
    const std::size_t slot = std::size_t(at - saved.begin()) + 4 + 97;
    ASSERT_LE(slot + 4, saved.size());
    // The slot opens with the class id of the path, which shows which kind of walker was saved
    // there.
    const KOBTest::Bytes want = KOBTest::Le32(s32(w.pathClass));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), saved.begin() + std::ptrdiff_t(slot)))
        << "path slot of " << w.handle;
  }
  // The scene parameters are saved alone to get their exact bytes, which are then compared with
  // the tail of the realm's record.
  const KOBTest::Bytes scene = KOBTest::Save([&](KOB::IPersistStream* s) {
    s->PersistPtr(static_cast<KOB::IPersistent*>(realm->GetSceneParams()));
  });
  ASSERT_GE(saved.size(), scene.size());
  EXPECT_TRUE(std::equal(scene.begin(), scene.end(), saved.end() - std::ptrdiff_t(scene.size())))
      << "the realm's record ends with its scene parameters";

  const std::vector<Point> lockedSteps = RemainingSteps(locked);
  const std::vector<Point> straightSteps = RemainingSteps(straight->GetHandle());
  ASSERT_GT(lockedSteps.size(), 10u);
  ASSERT_GT(straightSteps.size(), 10u);
  // The pointer dies with the realm, so the handle is copied out first to find the loaded object
  // later.
  const s32 straightHandle = straight->GetHandle();
  realm.reset();
  KOB::IPersistent* read = nullptr;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    read = s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
  }));
  realm.reset(dynamic_cast<Realm*>(read));
  ASSERT_NE(realm, nullptr);
  EXPECT_EQ(Save(realm.get()), saved);
  // Each walker goes on from its third step, as the two before saving are already used up in the
  // record.
  EXPECT_EQ(RemainingSteps(locked), lockedSteps);
  EXPECT_EQ(RemainingSteps(straightHandle), straightSteps);
}

}  // namespace
