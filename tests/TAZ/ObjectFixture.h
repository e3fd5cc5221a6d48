// Game objects with a loaded entity on a realm with a small terrain: the ground for the spot,
// surface and attachment tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "support/MemFS.h"

namespace TAZTest {

using KOB::Point;
using KOB::s32;
using KOB::u32;
using KOB::u8;

// A 400 x 400 shed: blocks its square, paves a strip south of it, puts rock east of it, clears
// the road under a path north of it and has a collision roof. Its spots: the origin, two doors
// turned outwards, a flag on a bone, a roof at twice the scale and a perch at half the scale. The "walk"
// state has a door and no surfaces; "ruin" has neither spots nor surfaces.
inline const char* const kShed = R"(<entity path="Data/Entities/shed">
  <state id="idle">
    <bsphere value="0,0,50,150"/>
    <box min="-200,-200,0" max="200,200,100"/>
    <attach name="origin" spot_pos="0,0,0"/>
    <attach name="door" spot_pos="100,0,0" spot_angle="90"/>
    <attach name="door" spot_pos="-100,0,0" spot_angle="270"/>
    <attach name="flag" bone="Mast"/>
    <attach name="roof" spot_pos="0,50,200" spot_scale="2.0"/>
    <attach name="perch" spot_pos="0,-100,0" spot_scale="0.5"/>
    <surf type="blockpass" points="-200,-200;200,-200;200,200"/>
    <surf type="blockpass" points="-200,-200;200,200;-200,200"/>
    <surf type="road" name="PavedRoad" points="-200,-400;200,-400;200,-200"/>
    <surf type="terrain" name="Rock" points="200,-200;400,-200;400,200"/>
    <surf type="clear_road" points="-100,200;100,200;0,400"/>
    <surf type="collision" points="-200,-200,100;200,-200,100;200,200,100"/>
  </state>
  <state id="walk">
    <attach name="door" spot_pos="0,30"/>
  </state>
  <state id="ruin"/>
</entity>)";

inline const char* const kTerrainTable = R"(<t>
  <terrain idx="0" name="Grass"/><terrain idx="1" name="Rock"/>
  <road idx="0" name="DirtRoad"/><road idx="1" name="PavedRoad"/></t>)";

inline const char* const kErrorEntity = R"(<entity path="ui/system"><bsphere value="0,0,5,5"/>
  <state id="idle"/></entity>)";

struct ObjectFixture : TAZSC::Test::ScriptFixture {
  // 33 samples: a world of 12,800 units, 256 pass cells and 64 type cells a side.
  static constexpr s32 kSamples = 33;

  void SetUp() override {
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    mem->Put("data/terrain.xml", kTerrainTable);
    TAZ::TerrainTextures::Clear();
    TAZ::TerrainTextures::Load("data/terrain.xml");
    mem->Put(TAZ::kErrorEntityPath, kErrorEntity);
    mem->Put("Data/Entities/shed.ent.xml", kShed);
    TAZ::DestroyEntities();
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    shed = TAZ::FindEntity("shed");
    ASSERT_NE(shed, nullptr);
    idle = TAZ::GetStateIndex("idle");
    walk = TAZ::GetStateIndex("walk");
    ruin = TAZ::GetStateIndex("ruin");

    TAZ::CreateThreadManagers();
    // Slopes above 400 per lattice step block; water never does.
    TAZ::SetRuleConstantLookup([](const char* name, s32& v) {
      v = std::strcmp(name, "MaxPassableTerrainSlope") == 0 ? 45 : 1000;
      return true;
    });
    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(kSamples);
    t->SetNewRealmTerrain(1000, 0);
    // A steep bump so that the terrain itself blocks some cells.
    t->GetHeights()[size_t(20) * kSamples + 20] = 3000;
    t->RecomputePassability(t->WholeMap());
    terrain = t.get();
    realm->SetTerrain(std::move(t));
  }
  void TearDown() override {
    realm.reset();
    TAZ::SetRuleConstantLookup(nullptr);
    TAZ::DestroyThreadManagers();
    TAZ::DestroyEntities();
    TAZ::TerrainTextures::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }

  void SetTime(s32 t) { TAZ::GetThreadManager(TAZ::kGameTime)->AdvanceTo(t); }

  std::vector<u8> Pass() const {
    return {terrain->GetPassGrid(), terrain->GetPassGrid() + terrain->PassBytes()};
  }
  std::vector<u8> Types() const {
    return {terrain->GetTypes(), terrain->GetTypes() + terrain->TypeBytes()};
  }
  u8 PassAt(s32 x, s32 y) const {
    return terrain->PassCell(x / TAZ::Terrain::kPassCell, y / TAZ::Terrain::kPassCell);
  }
  u8 TypeAt(s32 x, s32 y) const {
    const s32 t = terrain->GetTypeSize();
    return terrain->GetTypes()[size_t(y / TAZ::Terrain::kTypeCell) * size_t(t) +
                               size_t(x / TAZ::Terrain::kTypeCell)];
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  TAZ::Entity* shed = nullptr;
  s32 idle = -1, walk = -1, ruin = -1;
  std::unique_ptr<TAZ::Realm> realm;
  TAZ::Terrain* terrain = nullptr;
};

// A game object of the shed entity on the fixture's realm; it counts its destruction.
struct Shed : TAZ::GameObject {
  Shed(TAZ::Realm* realm, TAZ::Entity* entity, std::vector<const Shed*>* gone = nullptr)
      : m_Gone(gone) {
    SetRealm(realm);
    SetEntity(entity);
  }
  ~Shed() override {
    if (m_Gone) m_Gone->push_back(this);
  }
  std::vector<const Shed*>* m_Gone;
};

}  // namespace TAZTest
