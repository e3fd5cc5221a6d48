// The placement test over a realm's map: verdicts on flat, sloped, wet and occupied ground with
// their reasons and conflicts, what blocks and what gives way, the level a placement chooses,
// clearing terrain and roads, and the placement natives through the verify script.
#include <gtest/gtest.h>

#include <functional>

#include "../ConstructionFixture.h"
#include "TAZSC/scCmp.h"

namespace ZUNTest {
namespace {

using ZUN::PlacementRequest;

struct PlacementTest : ConstructionFixture {
  const char* kBlocked = "[[44][The objects in red block the construction][]]";
  const char* kWater = "[[45][Buildings cannot be built on water][]]";
  const char* kSteep = "[[46][The terrain under the building is too steep][]]";
  const char* kLevel = "[[47][Cannot level terrain][]]";
  const char* kNeighbours = "[[48][Cannot level terrain due to nearby buildings][]]";

  void Slope(s32 perColumn) {
    for (s32 j = 0; j < kSamples; ++j)
      for (s32 i = 0; i < kSamples; ++i) H(i, j) = KOB::u16(1000 + perColumn * (i - 10));
  }
  bool Alive(s32 handle) { return TAZ::GameObject::FromHandle(handle) != nullptr; }
};

TEST_F(PlacementTest, VerdictsReasonsAndConflicts) {
  struct Case {
    const char* name;
    std::function<void(PlacementTest&, std::vector<s32>&)> setUp;
    const char* cls;
    Point at;
    s32 checkTerrain;
    bool verdict;
    const char* reason;  // null: empty
  };
  const Case cases[] = {
      {"flat", [](PlacementTest&, std::vector<s32>&) {}, "House", Point(4000, 4000), 1, true,
       nullptr},
      {"too steep under the building", [](PlacementTest& t, std::vector<s32>&) { t.H(10, 10) = 1400; },
       "House", Point(4000, 4000), 1, false, "[[46][The terrain under the building is too steep][]]"},
      {"water", [](PlacementTest& t, std::vector<s32>&) { t.W(10, 10) = 1000; }, "House",
       Point(4000, 4000), 1, false, "[[45][Buildings cannot be built on water][]]"},
      {"water without terrain checks", [](PlacementTest& t, std::vector<s32>&) { t.W(10, 10) = 1000; },
       "House", Point(4000, 4000), 0, true, nullptr},
      {"aqueduct piece on water", [](PlacementTest& t, std::vector<s32>&) { t.W(10, 10) = 1000; },
       "AqueductSegment", Point(4000, 4000), 1, true, nullptr},
      {"ground that cannot be levelled",
       [](PlacementTest& t, std::vector<s32>&) {
         t.H(9, 9) = 950, t.H(11, 11) = 1050, t.H(8, 8) = 1500, t.H(12, 12) = 1600;
       },
       "House", Point(4000, 4000), 1, false, "[[47][Cannot level terrain][]]"},
      {"occupied",
       [](PlacementTest& t, std::vector<s32>& c) {
         c.push_back(t.Place("House", Point(4300, 4000))->GetHandle());
       },
       "House", Point(4000, 4000), 1, false, "[[44][The objects in red block the construction][]]"},
      {"occupied without terrain checks",
       [](PlacementTest& t, std::vector<s32>& c) {
         c.push_back(t.Place("House", Point(4300, 4000))->GetHandle());
       },
       "House", Point(4000, 4000), 0, false, "[[44][The objects in red block the construction][]]"},
      {"off the lattice, even without terrain checks", [](PlacementTest&, std::vector<s32>&) {},
       "House", Point(12700, 4000), 0, false, nullptr},
      {"a ruin gives way", [](PlacementTest& t, std::vector<s32>&) { t.Place("Ruin", Point(4000, 4000)); },
       "House", Point(4000, 4000), 1, true, nullptr},
      {"a house in the state of ruins gives way",
       [](PlacementTest& t, std::vector<s32>&) {
         t.Place("House", Point(4000, 4000))->SetState(TAZ::GetStateIndex("ruins"));
       },
       "House", Point(4000, 4000), 1, true, nullptr},
      {"moving and code-less objects are ignored",
       [](PlacementTest& t, std::vector<s32>&) {
         t.Place("Cart", Point(4000, 4000));
         t.Place("Bush", Point(4000, 4100));
       },
       "House", Point(4000, 4000), 1, true, nullptr},
      // The neighbour's ground lies 1000 above the level the body is pinned to.
      {"nearby buildings prevent the levelling",
       [](PlacementTest& t, std::vector<s32>& c) {
         for (s32 j = 0; j < kSamples; ++j)
           for (s32 i = 12; i < kSamples; ++i) t.H(i, j) = 2000;
         c.push_back(t.Place("House", Point(4900, 4000))->GetHandle());
       },
       "House", Point(4000, 4000), 1, false, "[[48][Cannot level terrain due to nearby buildings][]]"},
  };
  for (const Case& c : cases) {
    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(kSamples);
    t->SetNewRealmTerrain(1000, 0);
    terrain = t.get();
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(12800, 12800, 0))));
    std::vector<s32> conflicts;
    c.setUp(*this, conflicts);
    PlacementRequest r = Request(c.cls, c.at);
    EXPECT_EQ(ZUN::TestPlacement(r, -1, c.checkTerrain), c.verdict) << c.name;
    EXPECT_EQ(r.reason, c.reason ? Tr(c.reason) : std::string()) << c.name;
    EXPECT_EQ(Handles(r.conflicts), conflicts) << c.name;
  }
}

TEST_F(PlacementTest, PositionsScalesAndTurnsFarOutOfRangeFailQuietly) {
  // Script input is unchecked: corners wrap instead of overflowing. A footprint at the edge of
  // the coordinate range wraps round to span it, so the house blocks there too.
  struct Case {
    const char* name;
    Point at;
    s32 orientation, scale;
  };
  const Case cases[] = {
      {"largest position", Point(0x7FFFFFFF, 0x7FFFFFFF), 0, 100},
      {"smallest position", Point(-0x7FFFFFFF - 1, -0x7FFFFFFF - 1), 0, 100},
      {"huge scale", Point(4000, 4000), 0, 0x7FFFFFFF},
      {"smallest scale", Point(4000, 4000), 0, -0x7FFFFFFF - 1},
      {"smallest turn", Point(4000, 4000), -0x7FFFFFFF - 1, 100},
  };
  Place("House", Point(4000, 4000));
  PutVerifyScript();
  for (const Case& c : cases) {
    PlacementRequest r = Request("House", c.at, c.orientation, c.scale);
    EXPECT_FALSE(ZUN::TestPlacement(r, -1, 1)) << c.name;
    EXPECT_EQ(r.reason, Tr(kBlocked)) << c.name;
    EXPECT_FALSE(ZUN::ClearTerrainForPlacement(r)) << c.name;
    ZUN::ClearRoadsForPlacement(r);
    // The tool without a realm to clamp to probes around the point.
    ZUN::ConstructionCursor cursor;
    cursor.pointer = r;
    cursor.pointer.realm = nullptr;
    ZUN::SetConstructionRealm(nullptr);
    EXPECT_FALSE(cursor.UpdatePosition(c.at)) << c.name;
    ZUN::SetConstructionRealm(realm.get());
  }
}

TEST_F(PlacementTest, NoRealmFailsWithoutReason) {
  PlacementRequest r(Atom("House"), Point(4000, 4000));
  EXPECT_FALSE(ZUN::TestPlacement(r, -1, 1));
  EXPECT_EQ(r.reason, "");
  EXPECT_FALSE(ZUN::ClearTerrainForPlacement(r));
}

TEST_F(PlacementTest, StopCountEndsTheSearchAtTheFirstBlocker) {
  const s32 a = Place("House", Point(4300, 4000))->GetHandle();
  const s32 b = Place("House", Point(3700, 4000))->GetHandle();
  PlacementRequest all = Request("House", Point(4000, 4000));
  EXPECT_FALSE(ZUN::TestPlacement(all, -1, 1));
  std::vector<s32> got = Handles(all.conflicts);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<s32>{std::min(a, b), std::max(a, b)}));
  PlacementRequest first = Request("House", Point(4000, 4000));
  EXPECT_FALSE(ZUN::TestPlacement(first, 1, 1));
  EXPECT_EQ(first.conflicts.Size(), 1u);
  EXPECT_EQ(first.reason, Tr(kBlocked));
}

TEST_F(PlacementTest, BuildingsUnderConstructionShowTheirPiles) {
  // A house whose body meets only the pile at 300 east of a piled building at (4000, 4000).
  const Point house(4550, 3950);
  TAZ::GameObject* finished = Place("Piled", Point(4000, 4000));
  PlacementRequest r = Request("House", house);
  EXPECT_TRUE(ZUN::TestPlacement(r, -1, 0));
  delete finished;
  TAZ::GameObject* scaffold = Place("Scaffolding", Point(4000, 4000));
  scaffold->GetClassInstance().SetMemberString(Atom("building_class"), "Piled");
  EXPECT_FALSE(ZUN::TestPlacement(r, -1, 0));
  EXPECT_EQ(Handles(r.conflicts), std::vector<s32>{scaffold->GetHandle()});
  // Without a class to build it blocks nothing.
  scaffold->GetClassInstance().SetMemberString(Atom("building_class"), "Nothing");
  EXPECT_TRUE(ZUN::TestPlacement(r, -1, 0));
}

TEST_F(PlacementTest, TerrainClearDeletesWhatGivesWayAndLevels) {
  Slope(100);
  const s32 ruin = Place("Ruin", Point(4000, 4100))->GetHandle();
  // A removable object near the body whose ground lies 225 above the level.
  const s32 east = Place("Ruin", Point(4900, 4000))->GetHandle();
  PlacementRequest r = Request("House", Point(4000, 4000));
  ASSERT_TRUE(ZUN::ClearTerrainForPlacement(r));
  EXPECT_FALSE(Alive(ruin));
  EXPECT_FALSE(Alive(east));
  // The mean 1000 lies inside the range 970..1030.
  EXPECT_EQ(H(10, 10), 1000);
  EXPECT_EQ(H(9, 9), 1000);
  EXPECT_EQ(H(11, 9), 1100);  // not covered
}

TEST_F(PlacementTest, TerrainClearFromTheThreadOfAnObjectThatGivesWayEndsThatThreadFirst) {
  // The native deletes the object whose thread runs it: as the one in the way, and as the one
  // beside it whose ground ends too far from the level. It goes once the thread has stopped.
  mem->Put("Data/Scripts/clear.vqs",
           "void main(object this, object realm) {\n"
           "  int i;\n"
           "  PlaceObjectTerrainClear(realm, \"House\", Point(4000, 4000, 0), 0, 100);\n"
           "  while (i < 3) i += 1;\n}\n");
  for (const Point& at : {Point(4000, 4100), Point(4900, 4000)}) {
    TAZ::ResetGameThreadManager();
    Slope(100);
    const s32 ruin = Place("Ruin", Point(4000, 4100))->GetHandle();
    const s32 east = Place("Ruin", Point(4900, 4000))->GetHandle();
    TAZ::GameObject* runner = TAZ::GameObject::FromHandle(at.x == 4000 ? ruin : east);
    ASSERT_TRUE(runner->GetScriptable()->StartThread(
        false, Atom("clear"), "Data/Scripts/clear.vqs", 0, 0,
        TAZSC::ArgPacker().Object(runner->GetHandle()).Object(realm->GetHandle())));
    TAZ::GetThreadManager(TAZ::kGameTime)->AdvanceTo(1);
    EXPECT_FALSE(Alive(ruin)) << at.x;
    EXPECT_FALSE(Alive(east)) << at.x;
    EXPECT_EQ(H(10, 10), 1000) << at.x;
  }
}

TEST_F(PlacementTest, NearbyRemovablesWithinTheToleranceStay) {
  Slope(25);
  const s32 east = Place("Ruin", Point(4900, 4000))->GetHandle();  // ground 1056 after all
  PlacementRequest r = Request("House", Point(4000, 4000));
  ASSERT_TRUE(ZUN::ClearTerrainForPlacement(r));
  EXPECT_TRUE(Alive(east));
}

TEST_F(PlacementTest, NearestBuildingInRangeSetsTheLevel) {
  SetConstants(std::string(kConstants) + "OtherBuildingsLookUpDistance = 4000\n");
  Slope(100);
  Place("House", Point(4100, 1000));         // ground 1025, just over 3000 away
  Place("House", Point(4080, 7000));         // ground 1020, just under 3000 away
  Place("FishermanHut", Point(4040, 6000));  // ground 1010 and nearer, but never adopted
  Place("House", Point(3000, 5500));         // ground 750: outside the range 970..1030
  PlacementRequest r = Request("House", Point(4000, 4000));
  ASSERT_TRUE(ZUN::ClearTerrainForPlacement(r));
  EXPECT_EQ(H(10, 10), 1020);
  EXPECT_EQ(H(9, 9), 1020);
}

TEST_F(PlacementTest, TreesNeverLevelButStillClearRuins) {
  Slope(100);
  ZUN::GetConstructionModes().plantTrees = true;
  const s32 ruin = Place("Ruin", Point(4000, 4000))->GetHandle();
  PlacementRequest r = Request("House", Point(4000, 4000));
  // The range test is skipped in tree mode; the ground is dry and gentle.
  ASSERT_TRUE(ZUN::ClearTerrainForPlacement(r));
  EXPECT_FALSE(Alive(ruin));
  EXPECT_EQ(H(9, 9), 900);
  EXPECT_EQ(H(11, 11), 1100);
}

TEST_F(PlacementTest, AttachedObjectsAreRecordedByTheirParent) {
  // A bush (no code of its own) on a yard: the yard's code decides, and the yard's handle is
  // recorded where the bush stands in the way.
  // The yard stands clear at (3300, 4000); its "Yard" spot (index 1) lies 1000 east of it.
  TAZ::GameObject* parent = Place("Yard", Point(3300, 4000));
  TAZ::GameObject* child = Place("Bush", Point(4300, 4000));
  parent->Attach(child, 1, false);
  ASSERT_EQ(child->GetParent(), parent);
  ASSERT_EQ(child->GetVisualPos().x, 4300);
  PlacementRequest r = Request("House", Point(4000, 4000));
  EXPECT_FALSE(ZUN::TestPlacement(r, -1, 1));
  EXPECT_EQ(Handles(r.conflicts), std::vector<s32>{parent->GetHandle()});
}

TEST_F(PlacementTest, VerifyRunsThePlacementScript) {
  PutVerifyScript();
  PlacementRequest r = Request("House", Point(4000, 4000));
  EXPECT_TRUE(PlacementRequest::Verify(r));
  const s32 blocker = Place("House", Point(4300, 4000))->GetHandle();
  EXPECT_FALSE(PlacementRequest::Verify(r));
  EXPECT_EQ(r.reason, Tr(kBlocked));
  EXPECT_EQ(Handles(r.conflicts), std::vector<s32>{blocker});
  // A request without realm runs on the construction realm.
  PlacementRequest none(Atom("House"), Point(8000, 8000));
  EXPECT_TRUE(PlacementRequest::Verify(none));
}

TEST_F(PlacementTest, NativesRefuseAnInvalidRealm) {
  // An invalid realm fails the test with an empty reason and clears nothing; clearing roads
  // still answers true.
  const std::string source =
      "int f(object realm, string* reason, objlist l)\n{\n"
      "  int r;\n  r = 0;\n"
      "  if (PlaceObjectTest(realm, 1, \"House\", Point(4000, 4000, 0), 0, 100, reason, l)) "
      "r = r + 1;\n"
      "  if (PlaceObjectTerrainClear(realm, \"House\", Point(4000, 4000, 0), 0, 100)) r = r + 2;\n"
      "  if (PlaceObjectRoadClear(realm, \"House\", Point(4000, 4000, 0), 0, 100)) r = r + 4;\n"
      "  return r;\n}\n";
  std::vector<KOB::u8> block = TAZSC::CompileScriptSource("t.vqs", source.c_str(), nullptr);
  ASSERT_FALSE(block.empty());
  struct Case {
    const char* name;
    s32 handle;
    s32 result;
  };
  const Case cases[] = {
      {"null", 0, 4},
      {"stale", 0x12345, 4},
      {"not a realm", Place("House", Point(9000, 9000))->GetHandle(), 4},
      {"the realm", realm->GetHandle(), 7},
  };
  for (const Case& c : cases) {
    TAZSC::CellRef cell = TAZSC::ScriptString::RefOf(TAZSC::ScriptString::New("x"));
    TAZSC::HandleValue h = TAZSC::NewAsyncHandle(&cell, sizeof cell);
    TAZ::ObjList* list = new TAZ::ObjList;
    list->AddRef();
    const TAZSC::CellRef listRef = list->GetRef();
    TAZSC::ArgPacker args;
    args.Object(c.handle).Pointer(TAZSC::Descriptor{h, 0}).Bytes(&listRef, sizeof listRef);
    {
      TAZSC::ScriptCall call;
      ASSERT_EQ(call.Run(block.data(), args), nullptr) << c.name;
      EXPECT_EQ(call.GetIntResult(), c.result) << c.name;
    }
    EXPECT_STREQ(TAZSC::ScriptString::TextOf(TAZSC::ScriptString::FromRef(cell)), "") << c.name;
    EXPECT_EQ(list->Size(), 0u) << c.name;
    TAZSC::ReleaseHandle(h);
    TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(cell));
    TAZ::ObjList::Release(list);
  }
}

}  // namespace
}  // namespace ZUNTest
