// The sample game's road data: its road constants and the validation script the road builder
// runs over the rectangle it changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrain_sc.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "XJ/xjParticles.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SessionNatives.h"
#include "ZUN/rules/RoadTools.h"

namespace ZUNTest {
namespace {

using KOB::Point;
using KOB::s32;


// Sets up a session on the sample game's own classes, constants and scripts, with a bare terrain
// and map in its realm. The tests set pass cells or lay roads with mouse events, run the scripts,
// and read the result from the pass grid and from the realm's road_class and spent members. The
// file root comes before any loading, and the session must be current before the scripts and tools
// work on it. TearDown ends the session before the class manager goes, because the realm's
// instance depends on those classes.
struct RoadSampleData : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, TAZ::RegisterObjectNatives,
                  TAZ::RegisterSessionNatives, TAZ::RegisterTerrainNatives, ZUN::RegisterWorldNatives,
                  TAZ::RegisterConstantNatives, ZUN::SessionNatives::Register,
                  ZUN::RegisterResourceLogNatives};
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_SAMPLE_DATA);
    // The class and constant loaders read through this root, so it must be set before they run.
    KOB::FS::SetRoot(fs);
    TAZ::CreateClassManager();
    // The realm's members: the scripts read and write them.
    TAZ::LoadClasses("Data/classes", nullptr);
    // The constant table outlives a single test; it is cleared here and again in TearDown so that
    // no values carry over.
    TAZ::ClearConstants();
    TAZ::LoadConstants();
    TAZ::RegisterConstants();
    session = std::make_unique<TAZ::GameSession>();
    TAZ::SetCurrentSession(session.get());
    session->Start("world/", 0);
    realm = session->GetRealm();
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(33);
    // The realm takes ownership below; this plain pointer only lets the tests reach the pass
    // cells.
    terrain = t.get();
    realm->SetTerrain(std::move(t));
    // At 50 units a cell, 12800 units make 256 pass cells along each side.
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(12800, 12800, 0))));
  }
  void TearDown() override {
    session->End();
    TAZ::SetCurrentSession(nullptr);
    session.reset();
    TAZ::DestroyClassManager();
    TAZ::ClearConstants();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  std::unique_ptr<TAZ::GameSession> session;
  TAZ::Realm* realm = nullptr;
  TAZ::Terrain* terrain = nullptr;
};

TEST_F(RoadSampleData, ConstantsSizeTheTools) {
  ZUN::RoadConstructor builder;
  ZUN::RoadDestructor remover;
  // Half widths are in map units: 300 is six pass cells on each side of the middle line.
  EXPECT_EQ(builder.GetHalfWidth(), 300);
  EXPECT_EQ(remover.GetHalfWidth(), 400);
}

TEST_F(RoadSampleData, ValidationTakesOutLoneRoadCellsOnly) {
  // The 4 is the road bit and the low two bits are the road class, so 4 is a dirt road and 4 | 1 a
  // paved one.
  terrain->SetPassCell(20, 20, 4);            // alone
  for (s32 i = 40; i < 50; ++i) terrain->SetPassCell(i, 30, 4 | 1);  // a road
  terrain->SetPassCell(60, 60, 4);            // alone, but outside the rectangle
  const KOB::u8* code = TAZSC::ScriptCache::Get(KOB::Atom("Data/Scripts/Functions/ValidateRoadsInRect.vqs"), false);
  ASSERT_NE(code, nullptr);
  // The box is given as minimum x, y, z and then maximum x, y, z, with no height limits. Its edge
  // at 2600 is cell 52, so cells 40 to 49 lie inside and cell 60, at 3000, outside.
  const s32 box[6] = {0, 0, KOB::kNoHeight, 2600, 2600, KOB::kNoHeight};
  TAZSC::ArgPacker args;
  // The order follows the script's parameters: the box, then the size of a cell.
  args.Box(box).Int(50);
  EXPECT_TRUE(TAZSC::RunScript(code, args)) << TAZSC::GetLastRunError();
  EXPECT_EQ(terrain->PassCell(20, 20), 0);
  // Cells with road neighbours keep both the road bit and their class.
  for (s32 i = 40; i < 50; ++i) EXPECT_EQ(terrain->PassCell(i, 30), 4 | 1) << i;
  EXPECT_EQ(terrain->PassCell(60, 60), 4);
}

// After the paved-road entry the check paves the dirt cells of the rectangle, one denarius a
// cell, while the treasury lasts; without it nothing is paved.
TEST_F(RoadSampleData, ValidationPavesWhatTheTreasuryPays) {
  // The treasury is this starting sum less the realm's spent member, so a case sets what is left
  // by setting spent.
  s32 start = 0;
  ASSERT_TRUE(TAZ::LookupConstInt(KOB::Atom("StartingDenarii"), start));
  struct Case {
    // With 100 left, ten cells cost 10 and leave 90. With 4 left, four cells are paved and the
    // treasury ends at exactly 0. With road class 0 nothing is paved and spent stays as it was.
    s32 roadClass, left;
    s32 pavedCells, spentAfter;
  } cases[] = {
      {1, 100, 10, start - 90},
      {1, 4, 4, start},
      {0, 100, 0, start - 100},
  };
  const KOB::u8* code = TAZSC::ScriptCache::Get(KOB::Atom("Data/Scripts/Functions/ValidateRoadsInRect.vqs"), false);
  ASSERT_NE(code, nullptr);
  for (const Case& c : cases) {
    // Writing a plain 4 turns cells paved by the case before back into dirt.
    for (s32 i = 40; i < 50; ++i) terrain->SetPassCell(i, 30, 4);
    realm->GetClassInstance().SetMemberInt(KOB::Atom("road_class"), c.roadClass);
    realm->GetClassInstance().SetMemberInt(KOB::Atom("spent"), start - c.left);
    const s32 box[6] = {0, 0, KOB::kNoHeight, 2600, 2600, KOB::kNoHeight};
    TAZSC::ArgPacker args;
    args.Box(box).Int(50);
    EXPECT_TRUE(TAZSC::RunScript(code, args)) << TAZSC::GetLastRunError();
    s32 paved = 0;
    for (s32 i = 40; i < 50; ++i) {
      // Cells the treasury could not pay for must stay road, only unpaved.
      EXPECT_TRUE(terrain->PassCell(i, 30) & TAZ::PASS_ROAD) << i;
      if ((terrain->PassCell(i, 30) & 3) == 1) ++paved;
    }
    EXPECT_EQ(paved, c.pavedCells) << c.roadClass << " " << c.left;
    EXPECT_EQ(realm->GetClassInstance().GetMemberInt(KOB::Atom("spent")), c.spentAfter) << c.roadClass << " " << c.left;
  }
}

// The tools run the sample's selection-change script as they arm and end, and the game state the
// selection-refresh script when a game has started: both compile and run.
TEST_F(RoadSampleData, SelectionScriptsRun) {
  const KOB::u8* code =
      TAZSC::ScriptCache::Get(KOB::Atom("Data/Scripts/Functions/SelectionChange.vqs"), false);
  ASSERT_NE(code, nullptr);
  TAZSC::ArgPacker args;
  args.Int(0).Int(0);
  // Running the script directly gives its error text on failure; the tool's own call below is
  // checked only by its return value.
  EXPECT_TRUE(TAZSC::RunScript(code, args)) << TAZSC::GetLastRunError();
  EXPECT_EQ(ZUN::RunSelectionChangeScript(), 0);
  code = TAZSC::ScriptCache::Get(KOB::Atom("Data/Scripts/Functions/SelectionRefresh.vqs"), false);
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(TAZSC::RunScript(code, TAZSC::ArgPacker())) << TAZSC::GetLastRunError();
  EXPECT_EQ(ZUN::RunSelectionRefreshScript(), 0);
}

TEST_F(RoadSampleData, BuiltRoadSurvivesTheValidation) {
  XJ::TerrainCursor cursor;
  cursor.SetMap(realm);
  // The tool finds the pointer through this global, so the cursor must be set before the clicks.
  ZUN::SetGameTerrainCursor(&cursor);
  ZUN::RoadConstructor::Create();
  ZUN::RoadConstructor::Register();
  ZUN::RoadConstructor::Get()->Activate();
  for (float x : {20.0f, 60.0f}) {
    // Ray coordinates are a hundredth of map units: x 20 and 60 are 2000 and 6000, or cells 40 and
    // 120. The ray goes straight down, so the hit point has the same x and y.
    cursor.CastRay({x, 20.0f, 100.0f}, {0, 0, -1});
    KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 0, 0, 0);
  }
  // Until this right click the road exists only as a preview; the click writes it to the pass grid
  // and runs the validation.
  KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_RDOWN, 0, 0, 0);
  ZUN::RoadConstructor::Destroy();
  // The cursor is a local of this test, so the global must let go of it before the test returns.
  ZUN::SetGameTerrainCursor(nullptr);
  // 4000 units of road, 600 wide: the middle row carries road all along.
  for (s32 i = 40; i <= 120; ++i) EXPECT_TRUE(terrain->PassCell(i, 40) & TAZ::PASS_ROAD) << i;
  // The middle is row 40 and the half width 300. Row 45 is 250 units away and inside; row 47 is
  // 350 away and outside.
  EXPECT_TRUE(terrain->PassCell(80, 45) & TAZ::PASS_ROAD);
  EXPECT_FALSE(terrain->PassCell(80, 47) & TAZ::PASS_ROAD);
}

// While a road is laid the panel says what each button does, the price of the road placed so far
// and the treasury; the right click builds that road and the treasury pays that price.
TEST_F(RoadSampleData, PanelShowsTheButtonsAndThePriceTheRightClickPays) {
  s32 start = 0, cellCost = 0;
  ASSERT_TRUE(TAZ::LookupConstInt(KOB::Atom("StartingDenarii"), start));
  ASSERT_TRUE(TAZ::LookupConstInt(KOB::Atom("PavedRoadCellCost"), cellCost));
  // Each case lays its road at its own y, 2000 or 8000, so the second counts fresh ground and not
  // the first road's cells.
  struct Case {
    s32 roadClass;
    float y;
    bool paid;
  } cases[] = {{0, 20.0f, false}, {1, 80.0f, true}};
  XJ::TerrainCursor cursor;
  cursor.SetMap(realm);
  ZUN::SetGameTerrainCursor(&cursor);
  ZUN::RoadConstructor::Create();
  ZUN::RoadConstructor::Register();
  ZUN::RoadConstructor* tool = ZUN::RoadConstructor::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roadClass);
    realm->GetClassInstance().SetMemberInt(KOB::Atom("road_class"), c.roadClass);
    // With nothing spent, the treasury shown is the full starting sum in both cases.
    realm->GetClassInstance().SetMemberInt(KOB::Atom("spent"), 0);
    tool->Activate();
    EXPECT_NE(tool->GetInfoText().find("Price 0, treasury " + std::to_string(start)), std::string::npos)
        << tool->GetInfoText();
    for (float x : {20.0f, 60.0f}) {
      cursor.CastRay({x, c.y, 100.0f}, {0, 0, -1});
      KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 0, 0, 0);
    }
    const std::string text = tool->GetInfoText();
    for (const char* line : {"Left-click: add a point", "Delete: undo", "Right-click or Escape: build the road"})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Right-click and Escape build the road, so the panel must not offer them as a way to cancel.
    EXPECT_EQ(text.find("cancel"), std::string::npos) << text;
    // Counted before the right click, because building empties the tool's list of points.
    const s32 cells = tool->CountDirtCellsAfterBuild();
    EXPECT_GT(cells, 0);
    const std::string price =
        "Price " + std::to_string(c.paid ? cells * cellCost : 0) + ", treasury " + std::to_string(start);
    EXPECT_NE(text.find(price), std::string::npos) << price << "\n" << text;
    KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_RDOWN, 0, 0, 0);
    EXPECT_EQ(tool->GetState(), ZUN::RoadConstructor::kInactive);
    // The sum spent must equal the price shown before the click: cells times cell cost for a paved
    // road, 0 for dirt.
    EXPECT_EQ(realm->GetClassInstance().GetMemberInt(KOB::Atom("spent")), c.paid ? cells * cellCost : 0);
  }
  ZUN::RoadConstructor::Destroy();
  ZUN::SetGameTerrainCursor(nullptr);
}

// The markers the two tools put at the pointer are effects of the sample data.
TEST_F(RoadSampleData, TheToolsMarkersAreSampleEffects) {
  XJ::Particles::Init("Particles");
  // Only the presence of each effect is checked, so a marker missing from the sample data fails
  // here under its own name.
  for (const char* name : {"particles/buildroad", "particles/clearroad"})
    EXPECT_TRUE(XJ::Particles::HasSystem(KOB::Atom(name))) << name;
  XJ::Particles::Done();
}

}  // namespace
}  // namespace ZUNTest
