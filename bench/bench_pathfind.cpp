// The grid search on 2048 x 2048 pass grids (open ground, a serpentine maze, a road net) at
// depths of 1k, 10k and 100k expanded cells, beside a plain binary-heap 8-neighbour search
// written here over the same grids and costs. Counters: requests/s and cells expanded/s.
#include <benchmark/benchmark.h>

#include <memory>
#include <queue>
#include <vector>

#include <map>
#include <random>

#include "TAZ/geMap.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfPath.h"

namespace {

using KOB::s32;
using KOB::u32;
using KOB::u8;

// Measures path searches on generated pass grids, the library's search beside a plain heap search
// with the same costs and depth limit. MakeRealm draws the grid, SetCosts fills the cost table,
// and Report turns the count of expanded cells into rates. The other benchmarks reuse the same
// realm builder for what surrounds a search: notices of changed areas to live paths, destination
// locks for a crowd, and walkers stepping along finished paths. Fixed random seeds and fixed
// formulas keep the requests the same from run to run.
enum Kind { kOpenGround, kMaze, kRoads };

// The realm takes ownership of the terrain, so the grid is filled before it is handed over.
// Callers keep the realm alive for as long as a pathfinder or search uses it.
std::unique_ptr<TAZ::Realm> MakeRealm(Kind kind) {
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(257);
  const s32 p = t->GetPassSize();
  for (s32 y = 0; y < p; ++y)
    for (s32 x = 0; x < p; ++x) {
      u8 v = 0;
      // The closed border is tested first, so it wins over roads at x or y 0. PlainSearch::Run
      // relies on it: an open cell always has eight neighbours inside the grid. In the maze, walls
      // stand at each 16th column with a gap of 8 cells at alternating ends: at x = 16 rows 1 to 8
      // are open, at x = 32 rows p - 9 to p - 2. On the road net the low bit alternates by block:
      // (32, 40) gives 0 and (64, 40) gives 1.
      if (x == 0 || y == 0 || x == p - 1 || y == p - 1) v = TAZ::PASS_BLOCKED;
      else if (kind == kMaze && x % 16 == 0 && ((x / 16) % 2 ? y > 8 : y < p - 9))
        v = TAZ::PASS_BLOCKED;
      else if (kind == kRoads && (x % 32 == 0 || y % 32 == 0))
        v = u8(TAZ::PASS_ROAD | ((x / 32 + y / 32) % 2));
      t->SetPassCell(x, y, v);
    }
  auto realm = std::make_unique<TAZ::Realm>("bench/");
  realm->SetTerrain(std::move(t));
  return realm;
}

void SetCosts(TAZ::PathCosts& c, s32 depth) {
  // Starts from fresh defaults, so nothing set earlier in the table survives. The costs 10 and 14
  // approximate the ratio of a straight step to a diagonal one, 1 to 1.41.
  c = TAZ::PathCosts();
  c.hor = 10;
  c.diag = 14;
  c.pqInitSize = 4096;
  // The depth limit goes into each stats entry, so it holds whichever entry a request selects.
  for (auto& s : c.stats) s = {50, 30, 100, depth};
}

// The plain search: a std::priority_queue of (f, cell), g per cell, a closed flag per cell, the
// same step costs (by the class of the cell left) and the same heuristic.
class PlainSearch {
 public:
  explicit PlainSearch(const TAZ::Terrain& t) : m_T(t), m_P(t.GetPassSize()) {
    m_G.assign(size_t(m_P) * size_t(m_P), ~0u);
    m_Closed.assign(m_G.size(), 0);
  }
  // Cells expanded before the goal or the depth.
  s32 Run(s32 sx, s32 sy, s32 gx, s32 gy, s32 depth, const TAZ::PathCosts& c) {
    // Undoes the previous run through its list of touched cells. The list has to be walked before
    // it is cleared, or old g values would block this run.
    for (u32 i : m_Touched) {
      m_G[i] = ~0u;
      m_Closed[i] = 0;
    }
    m_Touched.clear();
    using Item = std::pair<u32, u32>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    // Takes the longer axis as the number of steps left and prices each as a diagonal of the given
    // class: dx 10 and dy 4 give 10 times diagCost.
    auto h = [&](s32 x, s32 y, s32 cls) {
      const s32 dx = std::abs(x - gx), dy = std::abs(y - gy);
      return u32(std::max(dx, dy)) * u32(c.diagCost[cls]);
    };
    const u32 start = u32(sy * m_P + sx);
    m_G[start] = 0;
    m_Touched.push_back(start);
    open.push({0, start});
    s32 expanded = 0;
    // Straight and diagonal directions alternate, so an odd index is a diagonal. The cost choice
    // below depends on this order.
    static const s32 dirs[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    while (!open.empty() && expanded < depth) {
      const u32 at = open.top().second;
      open.pop();
      // A cell is pushed again when a cheaper way to it turns up, since the queue cannot change an
      // entry in place. The first pop closes the cell and later copies are dropped here without
      // counting as expanded.
      if (m_Closed[at]) continue;
      m_Closed[at] = 1;
      ++expanded;
      const s32 x = s32(at % u32(m_P)), y = s32(at / u32(m_P));
      // Tested after the count, so the goal cell is included in the result.
      if (x == gx && y == gy) break;
      const s32 cls = TAZ::RoadClassOf(m_T.PassCell(x, y));
      for (int d = 0; d < 8; ++d) {
        const s32 nx = x + dirs[d][0], ny = y + dirs[d][1];
        const u8 v = m_T.PassCell(nx, ny);
        if (v & TAZ::PASS_BLOCKED) continue;
        const u32 n = u32(ny * m_P + nx);
        const u32 g = m_G[at] + u32((d & 1) ? c.diagCost[cls] : c.horCost[cls]);
        // An equal cost is dropped too, which keeps ties from filling the queue with copies.
        if (g >= m_G[n]) continue;
        // Has to come before g is written: the sentinel is what shows that the cell is not in the
        // list yet, so each cell is listed once.
        if (m_G[n] == ~0u) m_Touched.push_back(n);
        m_G[n] = g;
        open.push({g + h(nx, ny, TAZ::RoadClassOf(v)), n});
      }
    }
    return expanded;
  }

 private:
  const TAZ::Terrain& m_T;
  s32 m_P;
  std::vector<u32> m_G;
  std::vector<u8> m_Closed;
  std::vector<u32> m_Touched;
};

void Report(benchmark::State& state, int64_t expanded) {
  state.counters["requests/s"] = benchmark::Counter(double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["cells/s"] = benchmark::Counter(double(expanded), benchmark::Counter::kIsRate);
  // A rate inverted is seconds per cell; the console output adds the prefix that makes it read as
  // nanoseconds.
  state.counters["ns/cell"] = benchmark::Counter(
      double(expanded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AStar(benchmark::State& state) {
  auto realm = MakeRealm(Kind(state.range(0)));
  TAZ::AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  // The costs are set in code after construction, so the result does not hang on a cost file.
  SetCosts(*pf.GetCosts(), s32(state.range(1)));
  const KOB::Point start = TAZ::PassCellToPoint({20, 20}), goal = TAZ::PassCellToPoint({2030, 2030});
  int64_t expanded = 0;
  for (auto _ : state) {
    // The path is owned by the loop body, so freeing it is part of the measured time.
    std::unique_ptr<TAZ::IPath> p(pf.FindPathTo(start, goal, {120, 500, 0, 0}));
    benchmark::DoNotOptimize(p.get());
    expanded += pf.GetLastSearch().expanded;
  }
  Report(state, expanded);
}

void BM_PlainHeapSearch(benchmark::State& state) {
  auto realm = MakeRealm(Kind(state.range(0)));
  TAZ::PathCosts costs;
  SetCosts(costs, s32(state.range(1)));
  // Run reads horCost and diagCost, which SetCosts does not write, so Select has to come after
  // SetCosts and before the first run.
  costs.Select(0);
  PlainSearch search(*realm->GetTerrain());
  int64_t expanded = 0;
  for (auto _ : state) expanded += search.Run(20, 20, 2030, 2030, s32(state.range(1)), costs);
  Report(state, expanded);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int kind : {kOpenGround, kMaze, kRoads})
    for (int depth : {1000, 10000, 100000}) b->Args({kind, depth});
  b->ArgNames({"grid", "depth"});
}

// A change of passability among 1,000 live paths of 20 to 200 cells on open ground.
void BM_AreaChangedLivePaths(benchmark::State& state) {
  auto realm = MakeRealm(kOpenGround);
  TAZ::AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts(), 100000);
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<TAZ::IPath>> paths;
  // A request that yields no path is drawn again, so the loop ends with exactly 1,000 paths. They
  // are held in the vector to stay alive while the notices are timed.
  while (paths.size() < 1000) {
    const s32 x = 50 + s32(rng() % 1900), y = 50 + s32(rng() % 1900);
    const s32 dx = s32(rng() % 180) + 20, dy = s32(rng() % 180);
    std::unique_ptr<TAZ::IPath> p(pf.FindPathTo(TAZ::PassCellToPoint({x, y}),
                                                TAZ::PassCellToPoint({x + dx, y + dy}),
                                                {120, 500, 0, 0}));
    if (p) paths.push_back(std::move(p));
  }
  const KOB::Box box({50000, 50000}, {52000, 52000});
  // The grid itself stays as it was; what is timed is the pathfinder's handling of the notice.
  for (auto _ : state) pf.OnAreaChanged(box);
  state.counters["paths"] = double(pf.GetLivePaths().size());
}
BENCHMARK(BM_AreaChangedLivePaths)->Unit(benchmark::kMicrosecond);

// Lock objects kept as bare map objects.
class BenchLocks : public TAZ::IDestlockObjects {
 public:
  struct Obj : TAZ::IMapObject {
    KOB::Point GetPos() const override { return pos; }
    u32 GetMapFlags() const override { return 0x800; }
    s32 GetMapSlotIndex() const override { return index; }
    void SetMapSlotIndex(s32 i) override { index = i; }
    KOB::Point pos{-1, -1, -1};
    s32 index = -1;
  };
  explicit BenchLocks(TAZ::IMap* map) : m_Map(map) { TAZ::SetDestlockObjects(this); }
  ~BenchLocks() override {
    for (auto& [h, o] : m_Objects) Remove(o.get());
    TAZ::SetDestlockObjects(nullptr);
  }
  s32 Create(TAZ::Realm*) override {
    m_Objects[++m_Next] = std::make_unique<Obj>();
    return m_Next;
  }
  bool IsValid(s32 h) override { return m_Objects.count(h) != 0; }
  // The handle must be a live one from Create, because operator[] would add an empty entry for an
  // unknown one. The map is told of the move while GetPos still returns the old place; pos changes
  // afterwards.
  void Place(s32 h, const KOB::Point& p) override {
    Obj* o = m_Objects[h].get();
    m_Map->Move(o, p);
    o->pos = p;
  }
  void Delete(s32 h) override {
    Remove(m_Objects[h].get());
    m_Objects.erase(h);
  }

 private:
  void Remove(Obj* o) {
    m_Map->Detach(o);
    o->pos = {-1, -1, -1};
    m_Map->Unregister(o);
  }
  TAZ::IMap* m_Map;
  std::map<s32, std::unique_ptr<Obj>> m_Objects;
  s32 m_Next = 1000;
};

// 200 units sent to one point from a ring around it: the searches and the destination locks.
void BM_DestlockCrowd(benchmark::State& state) {
  auto realm = MakeRealm(kOpenGround);
  const s32 world = realm->GetTerrain()->GetWorldSize();
  realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({world, world, 0})));
  TAZ::DestlockPF pf(new TAZ::AStarPathfinder(realm.get(), "no-such-costs.ini"));
  SetCosts(*pf.GetCosts(), 100000);
  const KOB::Point goal = TAZ::PassCellToPoint({1024, 1024});
  for (auto _ : state) {
    BenchLocks locks(realm->GetMap());
    std::vector<std::unique_ptr<TAZ::IPath>> paths;
    for (s32 u = 0; u < 200; ++u) {
      // 37 and 53 share no factor with 200, so the offsets run through -100 to 99 on each axis
      // without a repeat: unit 0 starts at (-100, -100) from the goal, unit 1 at (-63, -47), and
      // unit 100 on the goal itself.
      const s32 x = 1024 + ((u * 37) % 200) - 100, y = 1024 + ((u * 53) % 200) - 100;
      paths.emplace_back(pf.FindPathTo(TAZ::PassCellToPoint({x, y}), goal, {60, 500, 40, 0}));
      KOB::Point p;
      s32 t;
      if (paths.back()) paths.back()->GetNextStep(p, t);
    }
    // The paths go while the lock provider is still installed; locks is destroyed after this, at
    // the end of the iteration.
    paths.clear();
  }
  state.counters["units/s"] = benchmark::Counter(double(state.iterations()) * 200,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DestlockCrowd)->Unit(benchmark::kMillisecond);

// 2,000 walkers taking one step each per frame along their waypoint paths.
void BM_WalkersPerFrame(benchmark::State& state) {
  auto realm = MakeRealm(kRoads);
  TAZ::AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts(), 100000);
  std::mt19937 rng(11);
  std::vector<std::unique_ptr<TAZ::IPath>> walkers;
  std::vector<std::vector<KOB::Point>> ways;
  std::vector<std::vector<KOB::Point>> goals;
  while (walkers.size() < 2000) {
    const s32 x = 50 + s32(rng() % 1900), y = 50 + s32(rng() % 1900);
    std::unique_ptr<TAZ::IPath> p(pf.FindPathTo(TAZ::PassCellToPoint({x, y}),
                                                TAZ::PassCellToPoint({std::min(x + 60, 2040), std::min(y + 40, 2040)}),
                                                {120, 500, 0, 0}));
    if (!p) continue;
    std::vector<KOB::Point> w;
    bool partial = false;
    // Waypoints and goals are kept so that a walker that has arrived can be set on the same path
    // again without a new search.
    p->GetWaypoints(w, partial);
    ways.push_back(w);
    goals.push_back(p->GetGoals());
    walkers.push_back(std::move(p));
  }
  int64_t steps = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < walkers.size(); ++k) {
      KOB::Point p;
      s32 t;
      if (walkers[k]->GetNextStep(p, t) != TAZ::pfInProgress) {
        // Rebuilding the path is kept off the clock. The step that ended the old path still counts
        // below.
        state.PauseTiming();
        walkers[k].reset(new TAZ::CPath(&pf, goals[k], ways[k], {120, 500, 0, 0}, false));
        state.ResumeTiming();
      }
      ++steps;
    }
  }
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkersPerFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_AStar)->Apply(Args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainHeapSearch)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace
