// Roads: joining a point to a road 4,000 units away by the breadth-first cell search, the road
// builder's rubber-band preview per frame with eight segments placed, and building those
// segments (preview cleared, road written, surfaces re-applied).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/RoadTools.h"
#include "ScratchWorld.h"

namespace {

namespace fsys = std::filesystem;
using KOB::Point;
using TAZ::s32;

const char* const kConstants =
    "[ScriptConfig]\nucRemove = 3\nRoadWidth = 600\nRoadWidthClearObjects = 700\n"
    "RoadMaxSegment = 6000\nRoadMinSegment = 400\nRoadClearWidth = 800\n";

// The ScratchWorld base is constructed first and destroyed last, so the script system it sets up
// surrounds the realm's whole life.
struct World : ZUNBench::ScratchWorld {
  static constexpr s32 kSamples = 65;  // 25,600 units
  std::unique_ptr<TAZ::Realm> realm;
  TAZ::Terrain* terrain = nullptr;
  XJ::TerrainCursor cursor;

  World() : ScratchWorld("zun-bench-roads", {}, {ZUN::RegisterWorldNatives}, kConstants) {
    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(kSamples);
    t->SetNewRealmTerrain(1000, 0);
    // The plain pointer is taken before ownership moves to the realm, and holds until
    // realm.reset().
    terrain = t.get();
    realm->SetTerrain(std::move(t));
    const s32 size = (kSamples - 1) * 400;
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(size, size, 0))));
    ZUN::SetConstructionRealm(realm.get());
    cursor.SetMap(realm.get());
    ZUN::SetGameTerrainCursor(&cursor);
  }
  ~World() {
    // The two globals point into this object, so they are cleared before the realm and the cursor
    // go.
    ZUN::SetGameTerrainCursor(nullptr);
    ZUN::SetConstructionRealm(nullptr);
    realm.reset();
  }
  // Turns world units into the cursor's by 0.01, so 3000 becomes 30.0, and casts the ray straight
  // down from 300.
  void PointAt(s32 x, s32 y) { cursor.CastRay({x * 0.01f, y * 0.01f, 300.0f}, {0, 0, -1}); }
  // Eight clicked segments zigzagging east from (3000, 10000).
  void PlacePolyline(ZUN::RoadConstructor& tool) {
    // Nine points make eight segments: y is 10000 for an even i and 12000 for an odd one, and the
    // line ends at (19000, 10000).
    for (s32 i = 0; i <= 8; ++i) {
      PointAt(3000 + i * 2000, 10000 + (i & 1) * 2000);
      tool.AddPoint(cursor.GetPosition());
    }
  }
};

void BM_RoadToRoadSearch(benchmark::State& state) {
  World w;
  w.terrain->SetRoadSegment({14000, 2000}, {14000, 22000}, 100, 1);
  // Copied with the road already in it. Putting it back before each search lets every pass start
  // from the same grid; the copying is timed too.
  std::vector<KOB::u8> grid(w.terrain->GetPassGrid(), w.terrain->GetPassGrid() + w.terrain->PassBytes());
  for (auto _ : state) {
    std::memcpy(w.terrain->GetPassGrid(), grid.data(), grid.size());
    benchmark::DoNotOptimize(ZUN::RoadToRoad(10000, 12000, 5000, 0, 2));
  }
}
BENCHMARK(BM_RoadToRoadSearch)->Unit(benchmark::kMicrosecond);

void BM_RoadRubberBandPerFrame(benchmark::State& state) {
  World w;
  ZUN::RoadConstructor tool;
  w.PlacePolyline(tool);
  s32 frame = 0;
  for (auto _ : state) {
    // The cursor's y runs through 16 steps from 8000 to 9500, so the last segment differs from
    // frame to frame.
    w.PointAt(21000, 8000 + (frame++ & 15) * 100);
    tool.UpdatePreview(false);
  }
}
BENCHMARK(BM_RoadRubberBandPerFrame)->Unit(benchmark::kMicrosecond);

void BM_RoadBuildEightSegments(benchmark::State& state) {
  World w;
  ZUN::RoadConstructor tool;
  // Placing the points is timed along with the commit. The world is kept between passes, so later
  // ones build over the road already there.
  for (auto _ : state) {
    w.PlacePolyline(tool);
    tool.Commit();
  }
}
BENCHMARK(BM_RoadBuildEightSegments)->Unit(benchmark::kMicrosecond);

}  // namespace
