// The sample game's construction data: its house footprint, its constants and its placement
// scripts, which place a house on free flat ground and refuse it on another house.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crMath.h"
#include "KOB/fsWin.h"
#include "KOB/loc.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "ZUN/shell/SessionNatives.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geMap.h"
#include "KOB/crTerminal.h"
#include "TAZ/geRealm.h"
#include "TAZ/geScriptParser.h"
#include "TAZ/scEnv.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/ConstructionState.h"
#include "ZUN/rules/Constructor.h"
#include "ZUN/rules/Footprint.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/LevelingPlan.h"

namespace ZUNTest {
namespace {

using KOB::Atom;
using KOB::Point;
using KOB::s32;

struct SampleData : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives,  TAZ::RegisterObjListNatives,
                  ZUN::RegisterConstructionNatives, TAZ::RegisterObjectNatives,
                  TAZ::RegisterRealmNatives, ZUN::RegisterPlacementToolNatives,
                  TAZ::RegisterConstantNatives, TAZ::RegisterSessionNatives,
                  ZUN::RegisterResourceLogNatives, ZUN::SessionNatives::Register,
                  TAZSC::RegisterScriptEnvNatives};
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
    // The placing scripts' rules (cost, refusal) are script functions of the library; they keep
    // the builders' rest and what was built in the realm's script environment.
    TAZ::CParser library("Data/Scripts/Functions/Construction");
    for (library.Start(); !library.IsDone();) library.Step();
    TAZSC::CreateScriptEnvironment();
    ZUN::FootprintCache::Clear();
    ZUN::ResetPassableStep();
    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(33);
    t->SetNewRealmTerrain(1000, 0);
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(12800, 12800, 0))));
    ZUN::SetConstructionRealm(realm.get());
  }
  void TearDown() override {
    ZUN::SetConstructionRealm(nullptr);
    realm.reset();
    TAZSC::DestroyScriptEnvironment();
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
  EXPECT_FALSE(ZUN::PlacementRequest::Verify(r));
  EXPECT_FALSE(r.reason.empty());
  ASSERT_EQ(r.conflicts.Size(), 1u);
  EXPECT_EQ(r.conflicts.Handles()[0].value, house->GetHandle());
  // The tool slides the preview off the house.
  ZUN::ConstructionCursor cursor;
  ZUN::ConstructionCursor::ForgetPositions();
  cursor.pointer = r;
  EXPECT_TRUE(cursor.UpdatePosition(Point(5000, 5000)));
  EXPECT_FALSE(cursor.placement.position.x == 5000 && cursor.placement.position.y == 5000);
  EXPECT_TRUE(ZUN::PlacementRequest::Verify(cursor.placement));
}

int CountOnMap(TAZ::Realm& realm, const char* cls) {
  struct Counter : TAZ::IMapEnum {
    int Visit(TAZ::IMapObject* object) override {
      auto* o = dynamic_cast<TAZ::GameObject*>(object);
      if (o && o->GetClass() && o->GetClass()->GetNameId() == name) ++count;
      return kGoOn;
    }
    Atom name;
    int count = 0;
  } c;
  c.name = Atom(cls);
  realm.GetMap()->EnumerateAll(&c);
  return c.count;
}

// The objects on the map that draw the class's model within 100 of the point.
int CountDrawingAt(TAZ::Realm& realm, const char* cls, const Point& at) {
  struct Counter : TAZ::IMapEnum {
    int Visit(TAZ::IMapObject* object) override {
      auto* o = dynamic_cast<TAZ::GameObject*>(object);
      if (o && o->GetEntity() == entity && o->GetPos().DistSq2D(at) <= 100 * 100) ++count;
      return kGoOn;
    }
    const TAZ::Entity* entity = nullptr;
    Point at;
    int count = 0;
  } c;
  const TAZ::IClass* found = TAZ::FindClass(Atom(cls));
  c.entity = found ? TAZ::GetClassEntity(found) : nullptr;
  EXPECT_NE(c.entity, nullptr) << cls;
  c.at = at;
  realm.GetMap()->EnumerateAll(&c);
  return c.count;
}

// The objects on the map marked red as in the way of a placement.
int CountMarked(TAZ::Realm& realm) {
  struct Counter : TAZ::IMapEnum {
    int Visit(TAZ::IMapObject* object) override {
      auto* o = dynamic_cast<TAZ::GameObject*>(object);
      if (o && (o->GetMapFlags() & ZUN::kMapBlockingMark)) ++count;
      return kGoOn;
    }
    int count = 0;
  } c;
  realm.GetMap()->EnumerateAll(&c);
  return c.count;
}

// The sample scripts and classes behind the construction tool: a house placed by a click, trees
// and a decoration planted without putting the tool away, and an aqueduct span from a well.
TEST_F(SampleData, ToolPlacesHousesTreesDecorationsAndAqueducts) {
  ASSERT_TRUE(KOB::RenderWindow::Init("construction", 64, 48, 0, 0));
  KOB::Terminal::PumpMessages();
  KOB::Terminal::SetActive(true);
  KOB::Terminal::ShowCursor();
  {
    ZUN::ConstructionCursor tool;
    KOB::Terminal::AddTarget(&tool);
    ASSERT_EQ(ZUN::GetToolTreeClasses().size(), 2u);
    ASSERT_EQ(ZUN::GetToolDecorationClasses().size(), 1u);
    using KOB::Terminal::MOUSE_LDOWN;
    const struct {
      const char* start;  // "": a building class armed directly
      const char* cls;
      Point at;
    } cases[] = {{"", "House", Point(4000, 4000)},
                 {"trees", "Pine", Point(8000, 4000)},
                 {"decorations", "StoneColumn", Point(8000, 8000)}};
    for (const auto& c : cases) {
      const std::string mode = c.start;
      const bool armed = mode == "trees"         ? tool.StartPlantTrees()
                         : mode == "decorations" ? tool.StartPlaceDecorations()
                                                 : tool.SetClass(c.cls);
      ASSERT_TRUE(armed) << c.cls;
      tool.RenderVisuals(c.at);
      EXPECT_EQ(tool.GetPreview()->GetMapFlags() & ZUN::kMapBlockingMark, 0u) << tool.placement.reason;
      EXPECT_FALSE(tool.InfoText().empty()) << c.cls;
      EXPECT_EQ(KOB::Terminal::SendMouse(MOUSE_LDOWN, 10, 10, 0), 0) << c.cls;
      EXPECT_EQ(CountOnMap(*realm, c.cls), 1) << c.cls;
      EXPECT_TRUE(tool.IsArmed()) << c.cls;
      tool.Cancel();
    }

    TAZ::GameObject* well = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm.get(), "AqueductWell"));
    ASSERT_NE(well, nullptr);
    well->SetPos(Point(3000, 9000));
    ASSERT_TRUE(tool.StartAqueduct(well));
    EXPECT_EQ(ZUN::GetAqueductTuning().segmentSpacing, 1000);
    EXPECT_EQ(ZUN::GetAqueductTuning().wellSpacing, 500);
    tool.RenderVisuals(Point(7000, 9000));
    EXPECT_TRUE(tool.placement.reason.empty()) << tool.placement.reason;
    EXPECT_EQ(KOB::Terminal::SendMouse(MOUSE_LDOWN, 10, 10, 0), 0);
    EXPECT_EQ(CountOnMap(*realm, "AqueductWellBase"), 1);
    EXPECT_EQ(CountOnMap(*realm, "AqueductSegment2"), 4);
    EXPECT_EQ(CountOnMap(*realm, "AqueductSegmentBase"), 4);
    // The new well at the span's end, turned along the span, is drawn once: the base the tool
    // places under it, turned as the tool was, does not draw a second well across it.
    EXPECT_EQ(CountDrawingAt(*realm, "AqueductWell", Point(7000, 9000)), 1);
    // The span built, the tool is put away: no next span from the same well is laid out over it
    // and marked red.
    EXPECT_FALSE(tool.IsArmed());
    tool.RenderVisuals(Point(8000, 9000));
    EXPECT_EQ(CountMarked(*realm), 0);
  }
  KOB::Terminal::Done();
}

// The sample aqueduct pieces line up along a span in each of the eight directions, turned the
// way the tool turns them: each segment's "Previous" spot lies on the segment before it, the new
// well's "Previous01" on the last segment, and the last segment's waterfall over the new well.
TEST_F(SampleData, AqueductPiecesLineUpAlongTheSpanInEveryDirection) {
  ASSERT_TRUE(KOB::RenderWindow::Init("aqueduct", 64, 48, 0, 0));
  KOB::Terminal::PumpMessages();
  KOB::Terminal::SetActive(true);
  KOB::Terminal::ShowCursor();
  {
    ZUN::ConstructionCursor tool;
    TAZ::GameObject* well =
        TAZ::GameObject::FromHandle(TAZ::CreateObject(realm.get(), "AqueductWell"));
    ASSERT_NE(well, nullptr);
    const Point w(6400, 6400);
    well->SetPos(w);
    const auto spot = [](TAZ::GameObject* o, const char* type) {
      s32 first = -1, end = -1;
      o->GetSpotRange(TAZ::GetIdleStateIndex(), TAZ::GetSpotTypeId(type), first, end);
      EXPECT_LT(first, end) << type;
      return first >= 0 && first < end ? o->GetSpotPos(first) : Point(0, 0);
    };
    const auto meets = [](const Point& a, const Point& b) { return a.DistSq2D(b) <= 3 * 3; };
    for (s32 d = 0; d < 360; d += 45) {
      SCOPED_TRACE(d);
      ASSERT_TRUE(tool.StartAqueduct(well));
      tool.RenderVisuals(Point(w.x + 3000 * KOB::Cos(d) / 4096, w.y + 3000 * KOB::Sin(d) / 4096));
      std::vector<TAZ::GameObject*> segments;
      TAZ::GameObject* end = nullptr;
      tool.parts.ForEachLive([&](TAZ::GameObject* o) {
        const char* c = o->GetClassInstance().GetMemberString(Atom("current_class"));
        const std::string shows = c ? c : "";
        if (shows == "AqueductSegment1" || shows == "AqueductSegment2") segments.push_back(o);
        if (shows == "AqueductWell") end = o;
      });
      ASSERT_EQ(segments.size(), 3u);
      ASSERT_NE(end, nullptr);
      for (std::size_t i = 1; i < segments.size(); ++i)
        EXPECT_TRUE(meets(spot(segments[i], "Previous"), segments[i - 1]->GetPos())) << i;
      EXPECT_TRUE(meets(spot(end, "Previous01"), segments.back()->GetPos()));
      EXPECT_TRUE(meets(spot(segments.back(), "Aqueductwaterfall"), end->GetPos()));
      tool.Cancel();
    }
  }
  KOB::Terminal::Done();
}

// The panels of the tools that plant trees and place decorations word the placement test's water
// verdict, which speaks of buildings, for what they place.
TEST_F(SampleData, TreeAndDecorationPanelsWordTheWaterVerdictForWhatTheyPlace) {
  std::string water;
  KOB::Translate(water, "[[45][Buildings cannot be built on water][]]");
  const struct {
    const char* script;
    const char* text;
  } cases[] = {
      {"Data/Scripts/Functions/Infopanels/PlaceDecors.vqs", "Decorations cannot be placed on water"},
      {"Data/Scripts/Functions/Infopanels/PlantTrees.vqs", "Trees cannot be planted on water"},
  };
  for (const auto& c : cases) {
    const KOB::u8* code = TAZSC::ScriptCache::Get(Atom(c.script), false);
    ASSERT_NE(code, nullptr) << c.script;
    TAZSC::ArgPacker args;
    args.Bool(false).String(TAZSC::ScriptString::New(water.c_str()));
    TAZSC::ScriptCall call;
    EXPECT_EQ(call.Run(code, args), nullptr) << c.script;
    EXPECT_EQ(call.GetStringResult(), c.text) << c.script;
  }
}

}  // namespace
}  // namespace ZUNTest
