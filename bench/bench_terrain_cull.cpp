// Terrain culling per frame on the realm's size (257 samples, 16 x 16 patches): the quadtree walk
// with plane masks against a plain test of every patch's box, for a camera turning over the map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "TAZ/geTerrain.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"

namespace {

// Measures two ways of finding the patches a camera sees over one field of smooth hills, with
// stored heights from 1000 to 5000. Both benchmarks build the same frustum inside the timed loop
// for a given frame number, so both timings include that cost. Each owns its height data and hands
// XJ::Terrain a raw pointer, so the data is declared first and destroyed last.
std::unique_ptr<TAZ::Terrain> Hills() {
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(257);
  for (int y = 0; y < 257; ++y)
    for (int x = 0; x < 257; ++x)
      t->GetHeights()[y * 257 + x] = KOB::u16(3000 + 2000 * std::sin(x * 0.07) * std::cos(y * 0.05));
  return t;
}

XJ::Frustum FrameFrustum(int frame, float height) {
  XJ::Camera cam;
  cam.aspect = 4.0f / 3.0f;
  cam.fovY = 1.0f;
  // Widens the vertical angle through the half-angle tangent: tan(0.5) is 0.546, times 4/3 is
  // 0.728, so fovX is about 1.26 radians.
  cam.fovX = 2.0f * std::atan(std::tan(0.5f) * cam.aspect);
  cam.farZ = 600.0f;
  const float a = float(frame % 360) * XJ::kDegToRad;
  const XJ::Vec3 eye{512 + 200 * std::cos(a), 512 + 200 * std::sin(a), height};
  // The target lies at z 0, 100 units away horizontally, so the height sets the pitch: about 39
  // degrees down from 80, about 76 from 400.
  cam.frame.LookAt(eye, {eye.x + std::cos(a + 2.0f) * 100, eye.y + std::sin(a + 2.0f) * 100, 0}, {0, 0, 1});
  XJ::Frustum f;
  f.BuildFromCamera(cam);
  return f;
}

void BM_TerrainCullQuadtree(benchmark::State& state) {
  auto data = Hills();
  XJ::Terrain terrain(data.get());
  int frame = 0;
  size_t listed = 0;
  for (auto _ : state) {
    const XJ::Frustum f = FrameFrustum(frame++, float(state.range(0)));
    terrain.Cull(f, 512, 512, 0, 150, 7);
    listed += terrain.GetRenderer().GetPatchList().size();
    terrain.EndFrame();
  }
  state.counters["patches/frame"] = double(listed) / double(state.iterations());
}
BENCHMARK(BM_TerrainCullQuadtree)->Arg(80)->Arg(400);

// The peer: every patch's box tested against all planes, no hierarchy and no masks.
void BM_TerrainCullEveryPatch(benchmark::State& state) {
  auto data = Hills();
  XJ::Terrain terrain(data.get());
  const auto& grid = terrain.GetPatchGrid();
  const int n = grid.PatchesPerSide();
  int frame = 0;
  size_t listed = 0;
  for (auto _ : state) {
    const XJ::Frustum f = FrameFrustum(frame++, float(state.range(0)));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const auto& r = grid.NodeRange(grid.LeafIndex(x, y));
        XJ::Box b;
        // A patch is 64 units wide, so 16 per side span 1024 and the camera circles the centre at
        // 512.
        b.min = {64.0f * float(x), 64.0f * float(y), r.min};
        b.max = {64.0f * float(x + 1), 64.0f * float(y + 1), r.max};
        if (f.TestBox(b, XJ::Frustum::kAllPlanes) != XJ::Frustum::kOutside) ++listed;
      }
    benchmark::DoNotOptimize(listed);
  }
  state.counters["patches/frame"] = double(listed) / double(state.iterations());
}
BENCHMARK(BM_TerrainCullEveryPatch)->Arg(80)->Arg(400);

}  // namespace
