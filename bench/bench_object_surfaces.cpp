// Moving buildings that stamp surfaces: MoveTo of one of 5,000 placed buildings (their surfaces
// taken out, the realm's rebuild of the box, the surfaces stamped at the new place), beside the
// same terrain work done by direct calls, and beside MoveTo of an object without surfaces.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"

namespace {

using KOB::Point;
using KOB::s32;

constexpr s32 kBuildings = 5000;
constexpr s32 kSpacing = 1400;  // 71 a row: 99,400 units of a 102,400-unit realm

// A 400 x 400 house blocking its square, with a road strip in front and a terrain patch beside.
const char* const kHouse = R"(<entity path="Data/Entities/house">
  <state id="idle">
    <bsphere value="0,0,100,300"/>
    <surf type="blockpass" points="-200,-200;200,-200;200,200"/>
    <surf type="blockpass" points="-200,-200;200,200;-200,200"/>
    <surf type="road" points="-200,-400;200,-400;200,-200"/>
    <surf type="terrain" points="200,-200;400,-200;400,200"/>
  </state>
</entity>)";

struct World {
  World() {
    folder = std::filesystem::temp_directory_path() / ("bench-surfaces-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Data/Entities");
    std::filesystem::create_directories(folder / "ui/system/erroranimatedmesh");
    std::ofstream(folder / "Data/Entities/house.ent.xml") << kHouse;
    std::ofstream(folder / TAZ::kErrorEntityPath) << "<entity><state id=\"idle\"/></entity>";
    KOB::RCPtr<KOB::IFileSystem> root;
    KOB::CreateNativeFS(root, folder.c_str());
    KOB::FS::SetRoot(root);
    TAZSC::InitScriptSystem(nullptr, 0);
    TAZ::CreateHandleManager(16384, 1024);
    TAZ::CreateThreadManagers();
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    house = TAZ::FindEntity("house");
    TAZ::SetRuleConstantLookup([](const char* name, s32& v) {
      v = std::strcmp(name, "MaxPassableTerrainSlope") == 0 ? 45 : 1000;
      return true;
    });

    realm = std::make_unique<TAZ::Realm>("world/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(257);
    t->SetNewRealmTerrain(1000, 0);
    t->RecomputePassability(t->WholeMap());
    terrain = t.get();
    realm->SetTerrain(std::move(t));
    for (s32 i = 0; i < kBuildings; ++i) {
      auto* o = new TAZ::GameObject;
      o->SetRealm(realm.get());
      o->SetEntity(house);
      o->SetPos(Place(i));
      buildings.push_back(o);
    }
  }
  ~World() {
    for (TAZ::GameObject* o : buildings) delete o;
    realm.reset();
    TAZ::SetRuleConstantLookup(nullptr);
    TAZ::DestroyThreadManagers();
    TAZ::DestroyEntities();
    TAZ::DestroyHandleManager();
    TAZSC::ShutdownScriptSystem();
    KOB::FS::ClearRoot();
    std::filesystem::remove_all(folder);
  }
  static Point Place(s32 i) {
    return {1000 + (i % 71) * kSpacing, 1000 + (i / 71) * kSpacing, 0};
  }

  std::filesystem::path folder;
  TAZ::Entity* house = nullptr;
  std::unique_ptr<TAZ::Realm> realm;
  TAZ::Terrain* terrain = nullptr;
  std::vector<TAZ::GameObject*> buildings;
};

World& TheWorld() {
  static World* w = new World;
  return *w;
}

// Each step moves the next building 100 units east, or back.
void BM_MoveToWithSurfaces(benchmark::State& state) {
  World& w = TheWorld();
  s32 i = 0, round = 0;
  for (auto _ : state) {
    const Point p = World::Place(i);
    w.buildings[std::size_t(i)]->MoveTo({p.x + (round & 1 ? 0 : 100), p.y, 0}, 0, 0);
    if (++i == kBuildings) i = 0, ++round;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveToWithSurfaces);

// The terrain's share of the same move: the triangles taken out, the box rebuilt and the
// building's triangles stamped again, by direct calls with the points worked out beforehand.
void BM_SameStampsByDirectCalls(benchmark::State& state) {
  World& w = TheWorld();
  TAZ::Terrain& t = *w.terrain;
  const Point at = World::Place(2500);
  auto tri = [&](s32 dx, const Point* local, Point* out) {
    for (int k = 0; k < 3; ++k) out[k] = {at.x + dx + local[k].x, at.y + local[k].y, KOB::kNoHeight};
  };
  const Point block[2][3] = {{{-200, -200}, {200, -200}, {200, 200}},
                             {{-200, -200}, {200, 200}, {-200, 200}}};
  const Point road[3] = {{-200, -400}, {200, -400}, {200, -200}};
  const Point type[3] = {{200, -200}, {400, -200}, {400, 200}};
  const s32 zero[1] = {0};
  s32 round = 0;
  for (auto _ : state) {
    const s32 from = round & 1 ? 100 : 0, to = round & 1 ? 0 : 100;
    Point b[6], r[3], ty[3];
    tri(from, block[0], b);
    tri(from, block[1], b + 3);
    tri(from, road, r);
    tri(from, type, ty);
    const KOB::Box box{{at.x + from - 200, at.y - 400}, {at.x + from + 400, at.y + 200}};
    t.StampTypeTriangles(ty, 3, zero, true);
    t.StampRoadTriangles(r, 3, zero, true);
    t.InvalidateRoads(box);
    t.RecomputePassability(box);
    tri(to, block[0], b);
    tri(to, block[1], b + 3);
    tri(to, road, r);
    tri(to, type, ty);
    t.StampBlockedTriangles(b, 6);
    t.StampTypeTriangles(ty, 3, zero, false);
    t.StampRoadTriangles(r, 3, zero, false);
    t.InvalidateRoads(box);
    ++round;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SameStampsByDirectCalls);

void BM_MoveToWithoutSurfaces(benchmark::State& state) {
  TheWorld();
  TAZ::GameObject o;
  s32 x = 0;
  for (auto _ : state) {
    o.MoveTo({x, 1000, 0}, 0, 0);
    x ^= 100;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveToWithoutSurfaces);

}  // namespace
