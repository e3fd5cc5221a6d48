// Squads stepping along their path as a frame steps them: the next point, forming up and the
// spreading of 10, 50 and 200 units over the ground around the squad (a field with scattered
// rocks). The peer of the spreading's flood over reachable cells is a plain breadth-first flood
// written here over a flat visited array instead of ordered maps; both give the same cells.
#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfAStar.h"
#include "TAZSC/scInit.h"
#include "ZUN/rules/Squad.h"
#include "ScratchWorld.h"

namespace {

namespace fsys = std::filesystem;
using KOB::Point;
using KOB::s32;
using KOB::s64;
using KOB::u8;
constexpr s32 H = KOB::kNoHeight;

// One blocked cell in 13, scattered.
bool Rock(s32 x, s32 y) { return (x * 7 + y * 11) % 13 == 0; }

struct World : ZUNBench::ScratchWorld {
  std::unique_ptr<TAZ::Realm> realm;

  World()
      : ScratchWorld("zun-bench-squads",
                     {{"classes/Squad.sc.xml",
                       "<class><static_str id=\"formation\" value=\"Block\"/><static_int id=\"step\" "
                       "value=\"50\"/><member_objlist id=\"units\"/><member_int id=\"last_form_units\"/>"
                       "<member_int id=\"flipped\"/><member_int id=\"pfclass\"/></class>"},
                      {"classes/Block.sc.xml",
                       "<class><static_int id=\"breadth\" value=\"10\"/><static_int id=\"depth\" value=\"0\"/>"
                       "<static_int id=\"distx\" value=\"60\"/><static_int id=\"disty\" value=\"60\"/>"
                       "<static_int id=\"noisex\" value=\"0\"/><static_int id=\"noisey\" value=\"0\"/>"
                       "</class>"},
                      {"classes/Soldier.sc.xml",
                       "<class><member_point id=\"formpos\"/><member_point id=\"squadpos1\"/>"
                       "<member_point id=\"squadpos2\"/></class>"}}) {
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(65);
    const s32 p = t->GetPassSize();
    for (s32 y = 0; y < p; ++y)
      for (s32 x = 0; x < p; ++x) t->SetPassCell(x, y, Rock(x, y) ? TAZ::PASS_BLOCKED : 0);
    realm = std::make_unique<TAZ::Realm>("bench/");
    const s32 size = t->GetWorldSize();
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({size, size, 0})));
    realm->CreatePathfinders("no-such-costs.ini");
    TAZ::PathCosts& c = *realm->GetPathfinder()->GetCosts();
    c.hor = 10;
    c.diag = 14;
    for (auto& s : c.stats) s = {50, 30, 100, 100000};
  }
  TAZ::GameObject* New(const char* cls, const Point& at) {
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm.get(), cls));
    o->SetMapFlags(TAZ::GameObject::kMapNoSurfaces);
    o->SetPos(at);
    return o;
  }
};

World& GetWorld() {
  static World world;
  return world;
}

// A squad of n soldiers at the west of the field, with its path to the east.
TAZ::GameObject* MakeSquad(World& w, s32 n) {
  const Point start(2025, 12825, H);
  TAZ::GameObject* squad = w.New("Squad", start);
  TAZ::ObjList* units = squad->GetClassInstance().GetMemberObjList(KOB::Atom("units"));
  for (s32 i = 0; i < n; ++i) {
    TAZ::GameObject* u = w.New("Soldier", start);
    u->GetClassInstance().SetMemberPoint(KOB::Atom("squadpos1"), ZUN::kUnsetSquadPos);
    u->GetClassInstance().SetMemberPoint(KOB::Atom("squadpos2"), ZUN::kUnsetSquadPos);
    units->Handles().push_back(TAZ::Handle{u->GetHandle()});
  }
  ZUN::SquadBuildForm(squad, false);
  ZUN::SquadBuildPath(squad, Point(23025, 12825, H));
  return squad;
}

void DestroySquad(TAZ::GameObject* squad) {
  TAZ::ObjList* units = squad->GetClassInstance().GetMemberObjList(KOB::Atom("units"));
  std::vector<TAZ::GameObject*> gone;
  units->ForEachLive([&](TAZ::GameObject* u) { gone.push_back(u); });
  for (TAZ::GameObject* u : gone) delete u;
  delete squad;
}

// One frame of a marching squad: the next point, forming up, spreading the units.
void BM_SquadStep(benchmark::State& state) {
  World& w = GetWorld();
  TAZ::GameObject* squad = MakeSquad(w, s32(state.range(0)));
  s64 steps = 0;
  for (auto _ : state) {
    if (ZUN::SquadGetPathStatus(squad) != 1) {
      state.PauseTiming();
      DestroySquad(squad);
      squad = MakeSquad(w, s32(state.range(0)));
      state.ResumeTiming();
    }
    const Point p = ZUN::SquadGetNextPoint(squad);
    squad->SetPos(Point(p.x, p.y, H));
    ZUN::SquadBuildForm(squad, false);
    ZUN::SquadPlaceSample(squad);
    ++steps;
  }
  DestroySquad(squad);
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  state.counters["units/s"] =
      benchmark::Counter(double(steps * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SquadStep)->Arg(10)->Arg(50)->Arg(200);

// The flood alone, over the reach a formation of that many units gives (rows of 10, 60 apart).
s64 ReachSq(s32 units) {
  const s64 w = s64(units / 10) * 60 / 50, d = s64(9 * 60) / 50;
  return w * w + d * d;
}

void BM_FloodOrderedMaps(benchmark::State& state) {
  World& w = GetWorld();
  const s64 limit = ReachSq(s32(state.range(0)));
  const TAZ::PassCell s{40, 256};
  size_t cells = 0;
  for (auto _ : state) {
    ZUN::ReachableCells r = ZUN::FloodReachableCells(w.realm->GetTerrain(), s, limit);
    cells = r.size();
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = double(cells);
}
BENCHMARK(BM_FloodOrderedMaps)->Arg(10)->Arg(50)->Arg(200);

// The peer: the same flood over a flat visited array of the whole pass grid.
void BM_FloodFlatArray(benchmark::State& state) {
  World& w = GetWorld();
  const TAZ::Terrain* t = w.realm->GetTerrain();
  const s32 p = t->GetPassSize();
  const s64 limit = ReachSq(s32(state.range(0)));
  const TAZ::PassCell s{40, 256};
  std::vector<u8> seen(size_t(p) * size_t(p));
  std::deque<TAZ::PassCell> open;
  size_t cells = 0;
  for (auto _ : state) {
    std::fill(seen.begin(), seen.end(), 0);
    cells = 1;
    seen[size_t(s.y) * size_t(p) + size_t(s.x)] = 1;
    open.assign(1, s);
    while (!open.empty()) {
      const TAZ::PassCell c = open.front();
      open.pop_front();
      for (s32 dy = -1; dy <= 1; ++dy)
        for (s32 dx = -1; dx <= 1; ++dx) {
          const s32 nx = c.x + dx, ny = c.y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= p || ny >= p) continue;
          u8& v = seen[size_t(ny) * size_t(p) + size_t(nx)];
          if (v || (t->PassCell(nx, ny) & 8)) continue;
          v = 1;
          const s64 ex = nx - s.x, ey = ny - s.y;
          if (ex * ex + ey * ey > limit) continue;
          ++cells;
          open.push_back({nx, ny});
        }
    }
    benchmark::DoNotOptimize(cells);
  }
  const size_t expected =
      ZUN::FloodReachableCells(t, s, limit).size();
  if (cells != expected) state.SkipWithError("the plain flood reached other cells");
  state.counters["cells"] = double(cells);
}
BENCHMARK(BM_FloodFlatArray)->Arg(10)->Arg(50)->Arg(200);

}  // namespace
