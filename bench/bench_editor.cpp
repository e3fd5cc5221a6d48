// The map editor's hot paths on a synthetic 2048 x 2048 lattice, each beside its plain peer: one
// stroke of 50 segments against a loop over every segment's box, the basin flood against a plain
// breadth-first fill, and pushing and undoing a whole-map height rectangle against copying it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <random>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crMath.h"
#include "editor/EditBrush.h"
#include "editor/EditWater.h"
#include "editor/TerrainOps.h"
#include "editor/UndoQueue.h"

namespace {

using KOB::Point;
using KOB::s32;
using KOB::u16;

constexpr s32 kN = 2048;
constexpr s32 kLattice = 400;
constexpr s32 kInner = 1600, kOuter = 3200;

// 51 points of a wandering drag, 1,200 units a step.
std::vector<Point> DragPoints() {
  std::mt19937 rng(11);
  std::uniform_int_distribution<s32> step(-1200, 1200);
  std::vector<Point> pts{{400 * 1024, 400 * 1024}};
  for (int i = 0; i < 50; ++i) pts.push_back({pts.back().x + step(rng), pts.back().y + step(rng)});
  return pts;
}

void Stroke_Accumulate(benchmark::State& state) {
  const std::vector<Point> pts = DragPoints();
  std::vector<float> w(size_t(kN) * kN, 0.0f);
  EDIT::SetChangeHeightStrength(5);
  for (auto _ : state) {
    for (size_t i = 1; i < pts.size(); ++i)
      EDIT::AccumulateStroke(w.data(), kN, kLattice, pts[i > 1 ? i - 2 : 0], pts[i], kInner, kOuter,
                             EDIT::AddStrengthWeight);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(Stroke_Accumulate)->Unit(benchmark::kMicrosecond);

// The peer: every cell of each segment's box, the engine's distance and root, the same falloff.
void Stroke_PlainLoop(benchmark::State& state) {
  const std::vector<Point> pts = DragPoints();
  std::vector<float> w(size_t(kN) * kN, 0.0f);
  for (auto _ : state) {
    for (size_t i = 1; i < pts.size(); ++i) {
      const Point a = pts[i > 1 ? i - 2 : 0], b = pts[i];
      const s32 c0 = std::max((std::min(a.x, b.x) - kOuter) / kLattice, 0);
      const s32 c1 = std::min((std::max(a.x, b.x) + kOuter) / kLattice, kN - 1);
      const s32 r0 = std::max((std::min(a.y, b.y) - kOuter) / kLattice, 0);
      const s32 r1 = std::min((std::max(a.y, b.y) + kOuter) / kLattice, kN - 1);
      for (s32 r = r0; r <= r1; ++r)
        for (s32 c = c0; c <= c1; ++c) {
          const KOB::s64 dsq = KOB::SegmentPointDistanceSq(a, b, Point(c * kLattice, r * kLattice));
          const s32 d = s32(KOB::ISqrt(KOB::u32(std::min<KOB::s64>(dsq, 0xFFFFFFFF))));
          const float f = d <= kInner ? 1.0f : d > kOuter ? 0.0f : 1.0f - float(d - kInner) / float(kOuter - kInner);
          float& cell = w[size_t(r) * kN + size_t(c)];
          cell = std::clamp(std::min(1.0f, cell + 0.05f * f), 0.0f, 1.0f);
        }
    }
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(Stroke_PlainLoop)->Unit(benchmark::kMicrosecond);

// A bowl: the ground rises with the distance from the centre; the flood fills it below 30,000.
struct Basin {
  std::vector<u16> heights, water;
  Basin() : heights(size_t(kN) * kN), water(size_t(kN) * kN, 0) {
    for (s32 r = 0; r < kN; ++r)
      for (s32 c = 0; c < kN; ++c) {
        const KOB::s64 dx = c - kN / 2, dy = r - kN / 2;
        heights[size_t(r) * kN + c] = u16(std::min<KOB::s64>(64000, (dx * dx + dy * dy) / 32));
      }
  }
};
constexpr u16 kLevel = 30000;

void Flood_FloodWater(benchmark::State& state) {
  Basin b;
  s32 count = 0;
  for (auto _ : state) {
    std::fill(b.water.begin(), b.water.end(), u16(0));
    KOB::Box box;
    count = EDIT::FloodWater(EDIT::WaterGrids{kN, b.heights.data(), b.water.data()},
                             Point(400 * (kN / 2), 400 * (kN / 2)), kN * kN, kLevel, box);
    benchmark::DoNotOptimize(b.water.data());
  }
  state.counters["samples"] = count;
}
BENCHMARK(Flood_FloodWater)->Unit(benchmark::kMillisecond);

// The peer: a breadth-first fill over the edge neighbours below the level, setting the level on
// them and on the higher samples next to them.
void Flood_PlainBfs(benchmark::State& state) {
  Basin b;
  s32 count = 0;
  for (auto _ : state) {
    std::fill(b.water.begin(), b.water.end(), u16(0));
    std::vector<bool> seen(size_t(kN) * kN, false);
    std::queue<s32> q;
    const s32 start = kN / 2 + (kN / 2) * kN;
    q.push(start);
    seen[size_t(start)] = true;
    count = 0;
    while (!q.empty()) {
      const s32 i = q.front();
      q.pop();
      b.water[size_t(i)] = kLevel;
      ++count;
      if (b.heights[size_t(i)] >= kLevel) continue;
      const s32 c = i % kN, r = i / kN;
      for (s32 dr = -1; dr <= 1; ++dr)
        for (s32 dc = -1; dc <= 1; ++dc) {
          const s32 nc = c + dc, nr = r + dr;
          if ((dc == 0 && dr == 0) || nc < 0 || nr < 0 || nc >= kN || nr >= kN) continue;
          const s32 j = nc + nr * kN;
          if (seen[size_t(j)]) continue;
          const bool corner = dc != 0 && dr != 0;
          if (corner && b.heights[size_t(j)] <= kLevel) continue;
          seen[size_t(j)] = true;
          q.push(j);
        }
    }
    benchmark::DoNotOptimize(b.water.data());
  }
  state.counters["samples"] = count;
}
BENCHMARK(Flood_PlainBfs)->Unit(benchmark::kMillisecond);

// Pushing a whole-map height operation (four rectangles copied) and undoing it (two written back).
void Undo_HeightRect(benchmark::State& state) {
  std::vector<u16> oldH(size_t(kN) * kN, 1000), oldW(oldH.size(), 0), newH(oldH.size(), 2000),
      newW(oldH.size(), 5), h(oldH.size()), w(oldH.size());
  const s32 world = (kN - 1) * kLattice;
  const KOB::Box box({0, 0}, {world, world});
  for (auto _ : state) {
    EDIT::UndoQueue queue;
    auto* op = new EDIT::HeightEditOp(oldH.data(), oldW.data(), newH.data(), newW.data(), box, world);
    queue.Push(op);
    op->WriteGrids(false, h.data(), w.data());
    benchmark::DoNotOptimize(h.data());
  }
}
BENCHMARK(Undo_HeightRect)->Unit(benchmark::kMillisecond);

// The peer: the same six copies of the rectangle with memcpy.
void Undo_Memcpy(benchmark::State& state) {
  const size_t n = size_t(kN) * kN;
  std::vector<u16> src(n, 1000), h(n), w(n);
  for (auto _ : state) {
    std::unique_ptr<u16[]> copies[4];
    for (auto& c : copies) {
      c.reset(new u16[n]);
      std::memcpy(c.get(), src.data(), n * sizeof(u16));
    }
    std::memcpy(h.data(), copies[0].get(), n * sizeof(u16));
    std::memcpy(w.data(), copies[1].get(), n * sizeof(u16));
    benchmark::DoNotOptimize(h.data());
  }
}
BENCHMARK(Undo_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
