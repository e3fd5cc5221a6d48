// The sample game's construction data: its house footprint, its constants and its placement
// scripts, which place a house on free flat ground and refuse it on another house.
#include <gtest/gtest.h>

#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/ConstructionCursor.h"
#include "ZUN/Constructor.h"
#include "ZUN/Footprint.h"
#include "ZUN/GameSc.h"
#include "ZUN/LevelingPlan.h"

namespace ZUNTest {
namespace {

using KOB::Atom;
using KOB::Point;
using KOB::s32;

// Loads the sample's classes, entities and constants from its data folder, builds a flat realm and
// hands it to the construction code as a raw pointer. One test reads the boxes of a single
// footprint; the other takes one request through a free spot, an occupied spot and the cursor's
// search for a new one. The file system root has to be set before the loads, which use relative
// paths.
struct SampleData : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives,
                  ZUN::RegisterConstructionNatives};
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_SAMPLE_DATA);
    KOB::FS::SetRoot(fs);
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("Data/classes", nullptr);
    TAZ::EntityFileMap files;
    TAZ::ScanEntityFiles(files, "Data/Entities");
    TAZ::LoadEntities(std::move(files));
    TAZ::ClearConstants();
    TAZ::LoadConstants();
    TAZ::RegisterConstants();
    ZUN::FootprintCache::Clear();
    ZUN::ResetPassableStep();
    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    // 33 samples span 32 cells of 400 units, 12,800 in all, which is the size given to the map
    // below; the two have to be changed together.
    t->Allocate(33);
    t->SetNewRealmTerrain(1000, 0);
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(12800, 12800, 0))));
    ZUN::SetConstructionRealm(realm.get());
  }
  void TearDown() override {
    // The construction code is detached first because the realm is destroyed on the next line; the
    // realm in turn goes before the entities and classes its objects were made from.
    ZUN::SetConstructionRealm(nullptr);
    realm.reset();
    ZUN::FootprintCache::Clear();
    TAZ::DestroyEntities();
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::ClearConstants();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  std::unique_ptr<TAZ::Realm> realm;
};

TEST_F(SampleData, HouseFootprintHasItsBlockDoorsAndBorder) {
  const ZUN::Footprint f(ZUN::PlacementRequest(Atom("House"), Point(5000, 5000)), true);
  ASSERT_EQ(f.body.size(), 1u);
  // The block reaches 200 units either way from 5000. The minimum is 4800, while the maximum is
  // 5201, one past the edge at 5200.
  EXPECT_EQ(f.body[0].BoundingBox().min, Point(4800, 4800));
  EXPECT_EQ(f.body[0].BoundingBox().max, Point(5201, 5201));
  EXPECT_EQ(f.access.size(), 2u);  // a corridor from each door to the origin
  // "BuildingBorder" 50 grows the body.
  ASSERT_EQ(f.border.size(), 1u);
  EXPECT_EQ(f.border[0].BoundingBox().min, Point(4750, 4750));
}

TEST_F(SampleData, PlacementScriptsPlaceAndRefuseAHouse) {
  ZUN::PlacementRequest r(Atom("House"), Point(5000, 5000));
  ASSERT_TRUE(ZUN::PlacementRequest::Verify(r)) << r.reason;
  TAZ::GameObject* house = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm.get(), "House"));
  ASSERT_NE(house, nullptr);
  house->SetPos(Point(5000, 5000));
  // The same request is verified again, so only the new house can have changed the answer.
  EXPECT_FALSE(ZUN::PlacementRequest::Verify(r));
  EXPECT_FALSE(r.reason.empty());
  ASSERT_EQ(r.conflicts.Size(), 1u);
  EXPECT_EQ(r.conflicts.Handles()[0].value, house->GetHandle());
  // The tool slides the preview off the house.
  ZUN::ConstructionCursor cursor;
  ZUN::ConstructionCursor::ForgetPositions();
  // The pointer takes the request as the refused check left it, at the house's own position.
  cursor.pointer = r;
  EXPECT_TRUE(cursor.UpdatePosition(Point(5000, 5000)));
  // A move along one axis is enough: the check fails only if both coordinates are still 5000.
  EXPECT_FALSE(cursor.placement.position.x == 5000 && cursor.placement.position.y == 5000);
  EXPECT_TRUE(ZUN::PlacementRequest::Verify(cursor.placement));
}

}  // namespace
}  // namespace ZUNTest
