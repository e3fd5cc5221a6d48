// A small world for the construction rules: classes, entities with surfaces, spots and piles, a
// realm with a 33-sample terrain and a map, the construction constants, and the script system
// with the construction natives and the placement scripts.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crIni.h"
#include "KOB/blkMemBlock.h"
#include "KOB/loc.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjList.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncOps.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/ConstructionState.h"
#include "ZUN/rules/Constructor.h"
#include "ZUN/rules/Footprint.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/LevelingPlan.h"
#include "support/MemFS.h"

namespace ZUNTest {

using KOB::Atom;
using KOB::Point;
using KOB::s32;
using KOB::u16;

// hut: a 400 x 400 block with its door 300 south of its origin. bare: nothing at all. piled: a
// 200 x 200 block with two timber pile spots. timberpile: the pile of timber in its first pile
// state, with a "take" spot. yard: a block with a "Yard" spot for script attachments.
inline const char* const kHut = R"(<entity path="Data/Entities/hut"><state id="idle">
  <attach name="origin" spot_pos="0,0,0"/>
  <attach name="enterexit" spot_pos="0,-300,0"/>
  <surf type="blockpass" points="-200,-200;200,-200;200,200"/>
  <surf type="blockpass" points="-200,-200;200,200;-200,200"/>
  <surf type="road" name="R" points="-200,-400;200,-400;200,-200"/>
</state><state id="ruins"/></entity>)";
inline const char* const kBare = R"(<entity path="Data/Entities/bare"><state id="idle"/></entity>)";
inline const char* const kPiled = R"(<entity path="Data/Entities/piled"><state id="idle">
  <attach name="origin" spot_pos="0,0,0"/>
  <attach name="constructionpiletimber" spot_pos="300,0,0"/>
  <attach name="constructionpiletimber" spot_pos="-500,0,0"/>
  <surf type="collision" points="-100,-100,50;100,-100,50;100,100,50"/>
  <surf type="blockpass" points="-100,-100;100,100;-100,100"/>
</state></entity>)";
inline const char* const kTimberPile = R"(<entity path="Data/Entities/timberpile">
  <state id="idle"/>
  <state id="pile0"><attach name="take" spot_pos="0,150,0"/>
    <surf type="blockpass" points="0,0;100,0;100,100"/></state></entity>)";
inline const char* const kYard = R"(<entity path="Data/Entities/yard"><state id="idle">
  <attach name="origin" spot_pos="0,0,0"/>
  <attach name="yard" spot_pos="1000,0,0"/>
  <surf type="blockpass" points="-100,-100;100,-100;100,100"/>
</state></entity>)";
inline const char* const kErrorEntity =
    R"(<entity path="ui/system"><state id="idle"/></entity>)";

// Runs the action while engine code holds the object (as it does while running the object's
// scripts). An action that destroys it must leave it alive and marked until the hold ends, and
// it goes then. An object deleted under the hold leaves the hold unreleased (and leaked).
inline void ExpectDestroyedWhenLetGo(TAZ::GameObject* o, const std::function<void()>& action,
                                     const char* what) {
  ASSERT_NE(o, nullptr) << what;
  const s32 handle = o->GetHandle();
  auto* hold = new TAZ::GameObject::Hold(o);
  action();
  ASSERT_EQ(TAZ::GameObject::FromHandle(handle), o) << what << ": deleted while held";
  EXPECT_TRUE(o->IsDestroyPending()) << what;
  delete hold;
  EXPECT_EQ(TAZ::GameObject::FromHandle(handle), nullptr) << what << ": kept after the hold";
}

struct ClassDef {
  const char* name;
  const char* body;
};
// Codes: 1 ignore, 2 forbid, 3 remove, 4 move.
inline const ClassDef kClasses[] = {
    {"Object", ""},
    {"Building", R"(<parent id="Object"/><static_int id="under_construction" value="2"/>
       <static_str id="entity" value="hut"/>)"},
    {"House", R"(<parent id="Building"/>)"},
    {"FishermanHut", R"(<parent id="Building"/>)"},
    {"Ruin", R"(<parent id="Object"/><static_int id="under_construction" value="3"/>
       <static_str id="entity" value="hut"/>)"},
    {"Cart", R"(<parent id="Object"/><static_int id="under_construction" value="4"/>
       <static_str id="entity" value="hut"/>)"},
    {"Bush", R"(<parent id="Object"/><static_str id="entity" value="hut"/>)"},
    {"Unit", R"(<parent id="Object"/><static_str id="entity" value="hut"/>)"},
    {"Bare", R"(<parent id="Building"/><static_str id="entity" value="bare"/>)"},
    {"Piled", R"(<parent id="Building"/><static_str id="entity" value="piled"/>)"},
    {"Yard", R"(<parent id="Building"/><static_str id="entity" value="yard"/>)"},
    {"Resource", R"(<parent id="Object"/>)"},
    {"Timber", R"(<parent id="Resource"/><static_str id="entity" value="timberpile"/>)"},
    {"Scaffolding", R"(<parent id="Object"/><static_int id="under_construction" value="2"/>
       <member_str id="building_class"/>)"},
    {"AqueductSegment", R"(<parent id="Building"/>)"},
    {"Tree", R"(<parent id="Building"/>)"},
    {"Preview", R"(<parent id="Object"/><member_str id="current_class"/>)"},
};

inline const char* const kConstants =
    "[ScriptConfig]\nucIgnore = 1\nucForbid = 2\nucRemove = 3\nucMove = 4\n"
    "MaxTerrainSlope = 30\nMaxPassableTerrainSlope = 40\n"
    "LevelTerrainMaxHeightDifference = 100\nBuildingBorder = 0\nPlantTreesBorder = 300\n";

inline const char* const kVerifyScript =
    "bool PlaceBuildingVerify(object realm, int player, int check_terrain, string cls, "
    "point pos, int orientation, int scale, string* reason, objlist conflicts)\n{\n"
    "  return PlaceObjectTest(realm, check_terrain, cls, pos, orientation, scale, reason, "
    "conflicts);\n}\n";

// A selection-change script that prints one line for each run, with the sum of its arguments,
// and the console it prints to. The script is put in place before anything asks for it.
struct SelectionChangeRuns {
  explicit SelectionChangeRuns(KOBTest::MemFS& fs) {
    fs.Put("Data/Scripts/Functions/SelectionChange.vqs",
           "void SelectionChange(int a, int b)\n{\n  Write(\"selection change \");\n"
           "  WriteLn(a + b);\n}\n");
    Output().clear();
    TAZSC::SetConsoleWriter([](const char* text, std::size_t n) { Output().append(text, n); });
  }
  ~SelectionChangeRuns() { TAZSC::SetConsoleWriter(nullptr); }
  // The runs since the last call.
  int Take() {
    int n = 0;
    for (std::size_t at = 0; (at = Output().find("selection change 0\n", at)) != std::string::npos;
         ++at)
      ++n;
    Output().clear();
    return n;
  }
  static std::string& Output() {
    static std::string text;
    return text;
  }
};

struct ConstructionFixture : TAZSC::Test::ScriptFixture {
  static constexpr s32 kSamples = 33;  // a world of 12,800 units

  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives,
                  ZUN::RegisterConstructionNatives};
    registrars.insert(registrars.end(), extraRegistrars.begin(), extraRegistrars.end());
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    for (const ClassDef& c : kClasses)
      mem->Put(std::string("classes/") + c.name + ".sc.xml",
               std::string("<class>") + c.body + "</class>");
    mem->Put(TAZ::kErrorEntityPath, kErrorEntity);
    mem->Put("Data/Entities/hut.ent.xml", kHut);
    mem->Put("Data/Entities/bare.ent.xml", kBare);
    mem->Put("Data/Entities/piled.ent.xml", kPiled);
    mem->Put("Data/Entities/timberpile.ent.xml", kTimberPile);
    mem->Put("Data/Entities/yard.ent.xml", kYard);
    PutExtraFiles();
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    TAZ::EntityFileMap files;
    TAZ::ScanEntityFiles(files, "Data/Entities");
    TAZ::LoadEntities(std::move(files));
    SetConstants(kConstants);
    ZUN::FootprintCache::Clear();
    ZUN::ResetPassableStep();
    ZUN::ConstructionCursor::ForgetPositions();

    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(kSamples);
    t->SetNewRealmTerrain(1000, 0);
    terrain = t.get();
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(12800, 12800, 0))));
    ZUN::SetConstructionRealm(realm.get());
  }
  void TearDown() override {
    ZUN::SetConstructionRealm(nullptr);
    ZUN::GetConstructionModes() = {};
    ZUN::GetToolTreeClasses().clear();
    ZUN::GetToolDecorationClasses().clear();
    ZUN::SearchCache::List().clear();
    ZUN::SearchCache::SetOn(false);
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

  // Further classes, entities and scripts a test adds before the classes are loaded.
  virtual void PutExtraFiles() {}

  void SetConstants(const std::string& text) {
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    TAZ::ClearConstants();
    TAZ::ReadConstantsSection(ini.Get(), "ScriptConfig");
    TAZ::RegisterConstants();
    ZUN::ResetPassableStep();
  }
  void PutVerifyScript() {
    mem->Put("Data/Scripts/Functions/PlaceBuildingVerify.vqs", kVerifyScript);
  }

  // An object of the class standing at p.
  TAZ::GameObject* Place(const char* cls, Point p, s32 orientation = 0) {
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm.get(), cls));
    EXPECT_NE(o, nullptr) << cls;
    if (!o) return nullptr;
    o->SetPos(p);
    o->SetOrientation(orientation, 0, 0);
    return o;
  }
  ZUN::PlacementRequest Request(const char* cls, Point p, s32 orientation = 0, s32 scale = 100) {
    return ZUN::PlacementRequest(Atom(cls), p, orientation, scale, realm.get());
  }
  // Height of lattice sample (i, j).
  KOB::u16& H(s32 i, s32 j) { return terrain->GetHeights()[std::size_t(j) * kSamples + i]; }
  KOB::u16& W(s32 i, s32 j) { return terrain->GetWater()[std::size_t(j) * kSamples + i]; }
  static std::string Tr(const char* text) {
    std::string out;
    KOB::Translate(out, text);
    return out;
  }
  static std::vector<s32> Handles(const TAZ::ObjList& l) {
    std::vector<s32> v;
    for (const TAZ::Handle& h : l.Handles()) v.push_back(h.value);
    return v;
  }

  std::vector<TAZSC::Registrar> extraRegistrars;
  KOB::RCPtr<KOBTest::MemFS> mem;
  std::unique_ptr<TAZ::Realm> realm;
  TAZ::Terrain* terrain = nullptr;
};

}  // namespace ZUNTest
