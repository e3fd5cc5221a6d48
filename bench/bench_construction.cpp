// Construction: the per-frame position search of the construction tool (the placeholder and
// verify scripts, up to 24 checks and a bisection, each running the placement test) around a
// blocked pointer among 400 houses, one placement check against the search cache and the same
// check enumerating the map (the plain form the cache replaces), and placing 5,000 buildings
// with levelling, road clearing and their surfaces stamped.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/ConstructionState.h"
#include "ZUN/rules/Constructor.h"
#include "ZUN/rules/Footprint.h"
#include "ZUN/rules/GameSc.h"
#include "ScratchWorld.h"

namespace {

namespace fsys = std::filesystem;
using KOB::Atom;
using KOB::Point;
using TAZ::s32;

const char* const kConstants =
    "[ScriptConfig]\nucIgnore = 1\nucForbid = 2\nucRemove = 3\nucMove = 4\n"
    "MaxTerrainSlope = 30\nMaxPassableTerrainSlope = 40\nLevelTerrainMaxHeightDifference = 150\n"
    "OtherBuildingsLookUpDistance = 2000\nBuildingBorder = 50\n";

// A folder with a house class and entity (a 400 x 400 block with a door), the verify and
// placeholder scripts, the construction constants, and realms of 129 samples (51,200 units).
struct World : ZUNBench::ScratchWorld {
  static constexpr s32 kSamples = 129;
  std::unique_ptr<TAZ::Realm> realm;

  World()
      : ScratchWorld(
            "zun-bench-construction",
            {{"classes/House.sc.xml",
              "<class><static_str id=\"entity\" value=\"house\"/>"
              "<static_int id=\"under_construction\" value=\"2\"/></class>"},
             {TAZ::kErrorEntityPath, "<entity><state id=\"idle\"/></entity>"},
             {"Data/Entities/house.ent.xml",
              "<entity><state id=\"idle\"><attach name=\"origin\" spot_pos=\"0,0,0\"/>"
              "<attach name=\"enterexit\" spot_pos=\"0,-300,0\"/>"
              "<surf type=\"blockpass\" points=\"-200,-200;200,-200;200,200\"/>"
              "<surf type=\"blockpass\" points=\"-200,-200;200,200;-200,200\"/>"
              "<surf type=\"road\" points=\"-200,-400;200,-400;200,-200\"/></state></entity>"},
             {"Data/Scripts/Functions/PlaceBuildingVerify.vqs",
              "bool PlaceBuildingVerify(object realm, int player, int check_terrain, string cls, "
              "point pos, int orientation, int scale, string* reason, objlist conflicts)\n{\n"
              "  return PlaceObjectTest(realm, check_terrain, cls, pos, orientation, scale, reason, "
              "conflicts);\n}\n"},
             {"Data/Scripts/Functions/PlaceBuildingFindPlaceholder.vqs",
              "int PlaceBuildingFindPlaceholder(object realm, int player, string* cls, point* pos, "
              "int* orientation, int* scale, string* reason, objlist conflicts)\n{\n  return -1;\n}\n"}},
            {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, ZUN::RegisterConstructionNatives},
            kConstants) {
    NewRealm();
  }
  ~World() {
    ZUN::SetConstructionRealm(nullptr);
    realm.reset();
    ZUN::FootprintCache::Clear();
  }
  void NewRealm() {
    ZUN::SetConstructionRealm(nullptr);
    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(kSamples);
    t->SetNewRealmTerrain(1000, 0);
    realm->SetTerrain(std::move(t));
    const s32 size = (kSamples - 1) * 400;
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(size, size, 0))));
    ZUN::SetConstructionRealm(realm.get());
  }
  TAZ::GameObject* Place(const Point& p) {
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm.get(), "House"));
    o->SetPos(p);
    o->ApplySurfaces(TAZ::GameObject::kAllSurfaces);
    return o;
  }
  // 400 houses 1,400 apart on a 20 x 20 grid from (10,000, 10,000).
  void PlaceTown() {
    for (s32 j = 0; j < 20; ++j)
      for (s32 i = 0; i < 20; ++i) Place(Point(10000 + i * 1400, 10000 + j * 1400));
  }
};

// Each frame: a pointer on a house, so the search runs in full and bisects to the boundary.
void BM_ConstructionSearchPerFrame(benchmark::State& state) {
  World w;
  w.PlaceTown();
  ZUN::ConstructionCursor cursor;
  cursor.pointer = ZUN::PlacementRequest(Atom("House"), Point(0, 0));
  s32 valid = 0;
  for (auto _ : state) {
    ZUN::ConstructionCursor::ForgetPositions();
    valid += cursor.UpdatePosition(Point(17100, 17000)) ? 1 : 0;
  }
  state.counters["found"] = double(valid) / double(state.iterations());
}
BENCHMARK(BM_ConstructionSearchPerFrame)->Unit(benchmark::kMicrosecond);

// One placement test among the 400 houses: over the search cache, and over the map.
void BM_PlacementCheck(benchmark::State& state) {
  World w;
  w.PlaceTown();
  const bool cached = state.range(0) != 0;
  ZUN::PlacementRequest r(Atom("House"), Point(17100, 17000), 0, 100, w.realm.get());
  if (cached) {
    ZUN::Constructor c(r, -1, true);
    c.FindLevelNeighbours();
    for (const TAZ::Handle& h : c.Blocking().Handles()) ZUN::SearchCache::List().push_back(h);
    for (const TAZ::Handle& h : c.LevelNeighbours().Handles())
      ZUN::SearchCache::List().push_back(h);
    ZUN::SearchCache::SetOn(true);
  }
  for (auto _ : state) benchmark::DoNotOptimize(ZUN::TestPlacement(r, 1, 1));
  ZUN::SearchCache::List().clear();
  ZUN::SearchCache::SetOn(false);
  state.SetLabel(cached ? "search cache" : "map enumeration");
}
BENCHMARK(BM_PlacementCheck)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// 5,000 houses 700 apart: the test, the levelling, the road clearing, then the object with its
// surfaces. Every 7th spot is on sloped ground so that levelling writes heights.
void BM_Place5000Buildings(benchmark::State& state) {
  World w;
  s32 placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.NewRealm();
    TAZ::u16* h = w.realm->GetTerrain()->GetHeights();
    for (s32 k = 0; k < World::kSamples * World::kSamples; k += 7) h[k] = 1100;
    state.ResumeTiming();
    placed = 0;
    for (s32 n = 0; n < 5000; ++n) {
      const Point p(2000 + (n % 70) * 700, 2000 + (n / 70) * 650);
      ZUN::PlacementRequest r(Atom("House"), p, 0, 100, w.realm.get());
      if (!ZUN::TestPlacement(r, 1, 1) || !ZUN::ClearTerrainForPlacement(r)) continue;
      ZUN::ClearRoadsForPlacement(r);
      w.Place(p);
      ++placed;
    }
  }
  state.counters["placed"] = placed;
}
BENCHMARK(BM_Place5000Buildings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
