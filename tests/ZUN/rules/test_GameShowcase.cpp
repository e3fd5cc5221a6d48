// The developer layouts: which entities and classes they lay out, where, in which state, turned
// and tinted how, and the spot markers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/ClassFixture.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/rules/GameShowcase.h"
#include "support/MemFS.h"

namespace ZUN {
namespace {

using TAZ::GameObject;

// Tower: two states, layout size 2 x ((0 + 150) + (50 + 100)) / 2 = 300. TestTower: two spots in
// its idle state and a walking state. Walker and Sprite are units; Sprite lacks "walk", both
// have "_hidden", which the unit layout leaves out. Lonely has no class.
const char* const kEntities[][2] = {
    {"Tower", R"(<entity><state id="idle"><bsphere value="0,0,50,150"/></state>
       <state id="build"><bsphere value="30,40,0,100"/></state></entity>)"},
    {"TestTower", R"(<entity><state id="idle"><bsphere value="0,0,0,100"/>
       <attach name="door" spot_pos="100,0,0" spot_angle="90"/>
       <attach name="roof" spot_pos="0,0,300"/></state>
       <state id="walk"><bsphere value="0,0,0,40"/><step length="30"/></state></entity>)"},
    {"testWalker", R"(<entity><state id="idle"><bsphere value="0,0,0,10"/></state></entity>)"},
    {"Walker", R"(<entity><state id="idle"/><state id="walk"/><state id="_hidden"/></entity>)"},
    {"Sprite", R"(<entity><state id="idle"/><state id="_hidden"/></entity>)"},
    {"Lonely", R"(<entity><state id="idle"/></entity>)"},
    {"Huge", R"(<entity><state id="idle"><bsphere value="2000000000,2000000000,0,2000000000"/>
       </state></entity>)"},
};

const char* const kClasses[][2] = {
    {"Tower", R"(<static_str id="entity" value="Tower"/>)"},
    {"TestTower", R"(<static_str id="entity" value="TestTower"/>)"},
    {"testWalker", R"(<static_str id="entity" value="testWalker"/>)"},
    {"Unit", ""},
    {"Walker", R"(<parent id="Unit"/><static_str id="entity" value="Walker"/>)"},
    {"Sprite", R"(<parent id="Unit"/><static_str id="entity" value="Sprite"/>)"},
    {"Dog", ""},
};

struct ShowcaseTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    mem->Put(TAZ::kErrorEntityPath, R"(<entity><state id="idle"/></entity>)");
    for (const auto& e : kEntities)
      mem->Put(std::string("Data/Entities/") + e[0] + ".ent.xml", e[1]);
    for (const auto& c : kClasses)
      mem->Put(std::string("classes/") + c[0] + ".sc.xml",
               std::string("<class>") + c[1] + "</class>");
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::SetClassConstants(&constants);
    TAZ::LoadClasses("classes", nullptr);
    TAZ::EntityFileMap files;
    TAZ::ScanEntityFiles(files, "Data/Entities");
    TAZ::LoadEntities(std::move(files));
    realm = new TAZ::Realm("w/");
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({100000, 100000, 0})));
  }
  void TearDown() override {
    delete realm;
    TAZ::DestroyEntities();
    TAZ::SetClassConstants(nullptr);
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  static std::string ClassOf(const GameObject* o) { return o->GetClass()->GetName(); }
  static s32 State(const char* name) { return TAZ::GetStateIndex(name); }

  TAZ::Test::FakeConstants constants;
  KOB::RCPtr<KOBTest::MemFS> mem;
  TAZ::Realm* realm = nullptr;
};

TEST_F(ShowcaseTest, LayoutSizeIsTwiceTheMeanReach) {
  EXPECT_EQ(GetEntityLayoutSize(TAZ::FindEntity("Tower")), 300);
  EXPECT_EQ(GetEntityLayoutSize(TAZ::FindEntity("Walker")), 0);
  // 2 x (2.83e9 + 2e9) does not fit: the size saturates instead of wrapping.
  EXPECT_EQ(GetEntityLayoutSize(TAZ::FindEntity("Huge")), 2147483647);
}

TEST_F(ShowcaseTest, AllEntitiesPlacesEveryOwnStateOfEntitiesWithAClass) {
  std::vector<GameObject*> placed;
  PlaceAllEntities(realm, &placed);
  std::map<std::string, int> perClass;
  for (GameObject* o : placed) ++perClass[ClassOf(o)];
  EXPECT_EQ(perClass.count("Lonely"), 0u);
  EXPECT_EQ(perClass["Tower"], 2);
  EXPECT_EQ(perClass["Walker"], 3);
  // The tower's two states side by side: x steps by its size plus min(500, size).
  std::vector<GameObject*> towers;
  for (GameObject* o : placed)
    if (ClassOf(o) == "Tower") towers.push_back(o);
  ASSERT_EQ(towers.size(), 2u);
  EXPECT_EQ(towers[0]->GetPos().x - towers[0]->GetPos().y, towers[1]->GetPos().x - 600 -
                                                               towers[1]->GetPos().y);
  EXPECT_EQ(towers[0]->GetPos().z, KOB::kNoHeight);
  EXPECT_EQ(towers[0]->GetState(), State("idle"));
  EXPECT_EQ(towers[1]->GetState(), State("build"));
  EXPECT_EQ(towers[0]->GetColor1(), 0xFFFFFFFFu);
}

TEST_F(ShowcaseTest, AllEntitiesStopsOnceARowWouldStartBeyondTheSquare) {
  // A size of 80,000: each state fills a row, the second row starts at 84,500 and the third
  // would start beyond 98,400.
  mem->Put("Data/Entities/Giant.ent.xml",
           R"(<entity><state id="idle"><bsphere value="0,0,0,40000"/></state>
              <state id="build"><bsphere value="0,0,0,40000"/></state>
              <state id="walk"><bsphere value="0,0,0,40000"/></state></entity>)");
  mem->Put("classes/Giant.sc.xml", R"(<class><static_str id="entity" value="Giant"/></class>)");
  TAZ::DestroyEntities();
  TAZ::EntityFileMap files;
  TAZ::ScanEntityFiles(files, "Data/Entities");
  TAZ::LoadEntities(std::move(files));
  delete realm;
  TAZ::DestroyClassManager();
  TAZ::ClearClassNameKinds();
  TAZ::CreateClassManager();
  TAZ::LoadClasses("classes", nullptr);
  realm = new TAZ::Realm("w/");
  realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({100000, 100000, 0})));
  std::vector<GameObject*> placed;
  PlaceAllEntities(realm, &placed);
  std::vector<GameObject*> giants;
  for (GameObject* o : placed)
    if (ClassOf(o) == "Giant") giants.push_back(o);
  ASSERT_EQ(giants.size(), 2u);
  EXPECT_EQ(giants[0]->GetPos().y, 4000 + 40000);
  EXPECT_EQ(giants[1]->GetPos().y, 84500 + 40000);
  // Entities after the giant in the catalogue are not reached once the layout stopped.
  const bool giantLast = std::string(TAZ::GetEntityName(TAZ::GetEntityCount() - 1)) == "Giant";
  if (!giantLast) {
    EXPECT_EQ(ClassOf(placed.back()), "Giant");
  }
}

TEST_F(ShowcaseTest, AllUnitsLineUpTheirStatesInColumns) {
  std::vector<GameObject*> placed;
  PlaceAllUnits(realm, &placed);
  // Rows by class name: Sprite, then Walker; columns idle and walk ("_hidden" left out, and the
  // class Unit itself has no entity).
  ASSERT_EQ(placed.size(), 3u);
  const s32 idle = State("idle"), walk = State("walk");
  const s32 idleX = idle < walk ? 4000 : 4200, walkX = idle < walk ? 4200 : 4000;
  EXPECT_EQ(ClassOf(placed[0]), "Sprite");
  EXPECT_EQ(placed[0]->GetPos().x, idleX);
  EXPECT_EQ(placed[0]->GetPos().y, 4000);
  for (GameObject* o : {placed[1], placed[2]}) {
    EXPECT_EQ(ClassOf(o), "Walker");
    EXPECT_EQ(o->GetPos().y, 4400);
    EXPECT_EQ(o->GetPos().x, o->GetState() == idle ? idleX : walkX);
  }
}

TEST_F(ShowcaseTest, TestEntitiesPlaceTintedCopiesMarkersAndTheTestedEntity) {
  std::vector<GameObject*> placed;
  PlaceTestEntities(realm, &placed);
  std::vector<GameObject*> copies, dogs, tested;
  for (GameObject* o : placed) {
    const std::string c = ClassOf(o);
    (c == "TestTower" ? copies : c == "Dog" ? dogs : c == "Tower" ? tested : copies).push_back(o);
  }
  // testWalker begins with the prefix in lower case: ignored.
  for (GameObject* o : placed) EXPECT_NE(ClassOf(o), "testWalker");
  ASSERT_EQ(copies.size(), 10u);  // five per state
  // A marker at each spot of each state's first copy, right after it.
  const TAZ::Entity* entity = TAZ::FindEntity("TestTower");
  s32 first = 0, end = 0, spots = 0;
  entity->GetStateSpotRange(State("idle"), first, end);
  const s32 idleSpots = end - first;
  entity->GetStateSpotRange(State("walk"), first, end);
  spots = idleSpots + end - first;
  ASSERT_GE(idleSpots, 2);
  ASSERT_EQ(dogs.size(), std::size_t(spots));
  for (s32 i = 1; i <= idleSpots; ++i) EXPECT_EQ(ClassOf(placed[std::size_t(i)]), "Dog");
  EXPECT_EQ(ClassOf(placed[std::size_t(idleSpots) + 1]), "TestTower");
  EXPECT_EQ(copies[0]->GetState(), State("idle"));
  EXPECT_EQ(copies[5]->GetState(), State("walk"));
  ASSERT_EQ(tested.size(), 2u);   // Tower's two states
  const KOB::u32 colours[5][2] = {
      {0xFFFFFF, 0xFFFFFF}, {0xFF, 0xFF}, {0xFF00, 0x808080}, {0xFF0000, 0xFF0000}, {0x808080, 0xFF00}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(copies[std::size_t(k)]->GetOrientation(), k * 72) << k;
    EXPECT_EQ(copies[std::size_t(k)]->GetColor1(), colours[k][0]) << k;
    EXPECT_EQ(copies[std::size_t(k)]->GetColor2(), colours[k][1]) << k;
    // Copies of the idle state, radius 100, stand 200 apart from y = 10000.
    EXPECT_EQ(copies[std::size_t(k)]->GetPos().y, 10000 + 200 * k) << k;
    EXPECT_EQ(copies[std::size_t(k)]->GetPos().x, 6100) << k;
  }
  // The door: 100 east of the copy, turned by its 90 degrees.
  EXPECT_EQ(dogs[0]->GetPos().x, 6200);
  EXPECT_EQ(dogs[0]->GetOrientation() % 360, 90);
  // The tested entity stands 1500 past the last copy, in the column of the largest radius.
  EXPECT_EQ(tested[0]->GetPos().x, 6100);
  EXPECT_EQ(tested[0]->GetPos().y, 10000 + 5 * 200 + 5 * 80 + 1500);
  EXPECT_EQ(tested[0]->GetColor1(), 0xFFFFFFu);
}

}  // namespace
}  // namespace ZUN
