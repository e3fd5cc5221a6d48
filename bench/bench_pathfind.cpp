// The grid search on 2048 x 2048 pass grids (open ground, a serpentine maze, a road net) at
// depths of 1k, 10k and 100k expanded cells, beside a plain binary-heap 8-neighbour search
// written here over the same grids and costs. Counters: requests/s and cells expanded/s.
#include <benchmark/benchmark.h>

#include <memory>
#include <queue>
#include <vector>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfPath.h"

namespace {

using KOB::s32;
using KOB::u32;
using KOB::u8;

enum Kind { kOpenGround, kMaze, kRoads };

std::unique_ptr<TAZ::Realm> MakeRealm(Kind kind) {
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(257);
  const s32 p = t->GetPassSize();
  for (s32 y = 0; y < p; ++y)
    for (s32 x = 0; x < p; ++x) {
      u8 v = 0;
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
  c = TAZ::PathCosts();
  c.hor = 10;
  c.diag = 14;
  c.pqInitSize = 4096;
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
    for (u32 i : m_Touched) {
      m_G[i] = ~0u;
      m_Closed[i] = 0;
    }
    m_Touched.clear();
    using Item = std::pair<u32, u32>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    auto h = [&](s32 x, s32 y, s32 cls) {
      const s32 dx = std::abs(x - gx), dy = std::abs(y - gy);
      return u32(std::max(dx, dy)) * u32(c.diagCost[cls]);
    };
    const u32 start = u32(sy * m_P + sx);
    m_G[start] = 0;
    m_Touched.push_back(start);
    open.push({0, start});
    s32 expanded = 0;
    static const s32 dirs[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    while (!open.empty() && expanded < depth) {
      const u32 at = open.top().second;
      open.pop();
      if (m_Closed[at]) continue;
      m_Closed[at] = 1;
      ++expanded;
      const s32 x = s32(at % u32(m_P)), y = s32(at / u32(m_P));
      if (x == gx && y == gy) break;
      const s32 cls = TAZ::RoadClassOf(m_T.PassCell(x, y));
      for (int d = 0; d < 8; ++d) {
        const s32 nx = x + dirs[d][0], ny = y + dirs[d][1];
        const u8 v = m_T.PassCell(nx, ny);
        if (v & TAZ::PASS_BLOCKED) continue;
        const u32 n = u32(ny * m_P + nx);
        const u32 g = m_G[at] + u32((d & 1) ? c.diagCost[cls] : c.horCost[cls]);
        if (g >= m_G[n]) continue;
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
  state.counters["ns/cell"] = benchmark::Counter(
      double(expanded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AStar(benchmark::State& state) {
  auto realm = MakeRealm(Kind(state.range(0)));
  TAZ::AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts(), s32(state.range(1)));
  const KOB::Point start = TAZ::PassCellToPoint({20, 20}), goal = TAZ::PassCellToPoint({2030, 2030});
  int64_t expanded = 0;
  for (auto _ : state) {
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

BENCHMARK(BM_AStar)->Apply(Args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainHeapSearch)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace
