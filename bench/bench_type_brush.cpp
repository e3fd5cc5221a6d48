// The terrain-type brush over a synthetic 2048 x 2048 type grid (a 1025-sample lattice of
// rolling hills with steep flanks): one click whose radius covers the whole map, against its
// peer, a plain loop that computes the same ground normals and writes the same bytes into both
// type grids. The two are checked for equal grids before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "TAZ/geTerrain.h"
#include "editor/EditHost.h"
#include "editor/TypeBrushes.h"
#include "editor/UndoQueue.h"

namespace {

using KOB::Point;
using KOB::s32;
using KOB::u8;

constexpr s32 kSamples = 1025;  // 2048 type cells a side
constexpr float kThreshold = 0.9f;
constexpr u8 kFlat = 0, kSteep = 1;

struct BenchHost : EDIT::IEditHost {
  bool IsEditing() override { return true; }
  EDIT::BrushParams GetBrushParams() override { return params; }
  TAZ::ObjList* GetSelection() override { return nullptr; }
  EDIT::UndoQueue* GetUndoQueue() override { return &queue; }
  KOB::RCPtr<EDIT::IEditOp>& GetBeforeOperation() override { return before; }
  TAZ::Realm* GetRealm() override { return nullptr; }
  EDIT::BrushParams params;
  EDIT::UndoQueue queue;
  KOB::RCPtr<EDIT::IEditOp> before;
};

struct Ground {
  Ground() {
    terrain.Allocate(kSamples);
    terrain.SetNewRealmTerrain(0, 0);
    KOB::u16* h = terrain.GetHeights();
    for (s32 r = 0; r < kSamples; ++r)
      for (s32 c = 0; c < kSamples; ++c)
        h[std::size_t(r) * kSamples + std::size_t(c)] = KOB::u16(
            8000 + 3000 * std::sin(c * 0.09) * std::cos(r * 0.07) + 40 * ((c * 7 + r * 13) % 11));
    host.params.size = terrain.GetWorldSize();  // the whole map from its centre
    host.params.flatType = kFlat;
    host.params.steepType = kSteep;
  }
  TAZ::Terrain terrain;
  BenchHost host;
};

Ground& TheGround() {
  static Ground ground;
  return ground;
}

void Paint(EDIT::TerrainTypeBrush& brush, TAZ::Terrain& terrain) {
  const Point centre(terrain.GetWorldSize() / 2, terrain.GetWorldSize() / 2);
  KOB::RCPtr<EDIT::IEditOp> op;
  brush.BeginStroke(centre);
  brush.EndStroke(centre, op);
  benchmark::DoNotOptimize(op.Get());
}

// The peer: every cell's normal and type straight into both grids.
void PlainLoop(TAZ::Terrain& terrain) {
  const s32 t = terrain.GetTypeSize();
  u8* shown = terrain.GetTypes();
  u8* base = terrain.GetBaseTypes();
  for (s32 r = 0; r < t; ++r)
    for (s32 c = 0; c < t; ++c) {
      const TAZ::Vec3 n =
          terrain.GetGroundNormal({c * TAZ::Terrain::kTypeCell, r * TAZ::Terrain::kTypeCell});
      const u8 type = std::fabs(n.z) > kThreshold ? kFlat : kSteep;
      shown[std::size_t(r) * std::size_t(t) + std::size_t(c)] = type;
      base[std::size_t(r) * std::size_t(t) + std::size_t(c)] = type;
    }
}

std::vector<u8> Grids(const TAZ::Terrain& terrain) {
  std::vector<u8> out(terrain.GetTypes(), terrain.GetTypes() + terrain.TypeBytes());
  out.insert(out.end(), terrain.GetBaseTypes(), terrain.GetBaseTypes() + terrain.TypeBytes());
  return out;
}

void Clear(TAZ::Terrain& terrain) {
  std::memset(terrain.GetTypes(), 7, terrain.TypeBytes());
  std::memset(terrain.GetBaseTypes(), 7, terrain.TypeBytes());
}

// Both write the same bytes; the brush result must cover every cell.
bool SameBytes() {
  Ground& g = TheGround();
  EDIT::SetEditHost(&g.host);
  EDIT::TerrainTypeBrush brush;
  brush.Attach(&g.terrain);
  brush.SetThreshold(kThreshold);
  Clear(g.terrain);
  Paint(brush, g.terrain);
  const std::vector<u8> painted = Grids(g.terrain);
  Clear(g.terrain);
  PlainLoop(g.terrain);
  EDIT::SetEditHost(nullptr);
  return painted == Grids(g.terrain);
}

void TypeBrush_WholeMapClick(benchmark::State& state) {
  if (!SameBytes()) {
    state.SkipWithError("the brush and the plain loop wrote different bytes");
    return;
  }
  Ground& g = TheGround();
  EDIT::SetEditHost(&g.host);
  EDIT::TerrainTypeBrush brush;
  brush.Attach(&g.terrain);
  brush.SetThreshold(kThreshold);
  for (auto _ : state) Paint(brush, g.terrain);
  EDIT::SetEditHost(nullptr);
  state.counters["cells"] = double(g.terrain.TypeBytes());
}
BENCHMARK(TypeBrush_WholeMapClick)->Unit(benchmark::kMillisecond);

void TypeBrush_PlainLoop(benchmark::State& state) {
  Ground& g = TheGround();
  for (auto _ : state) {
    PlainLoop(g.terrain);
    benchmark::DoNotOptimize(g.terrain.GetTypes());
  }
  state.counters["cells"] = double(g.terrain.TypeBytes());
}
BENCHMARK(TypeBrush_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
