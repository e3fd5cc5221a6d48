// The terrain's passes and index lists on the realm's size (257 samples, 16 x 16 patches).
// - Index lists: rebuilding patches' triangles of one layer in the shared list (release,
//   allocate, write), 4 patches (an edit) or all 256 per round, against the peer, one vector per
//   patch (assigned in place).
// - A frame of the terrain passes on the null back end with the camera over the middle of the
//   map: every patch in detail against distant patches from the baked image (with the LOD list);
//   draws and triangles per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"
#include "platform/plGfx.h"

namespace {

// Triangle counts per patch as a layer would have them: none, a few quads, half or all of it.
std::vector<std::vector<std::uint16_t>> LayerLists(unsigned seed) {
  std::vector<std::vector<std::uint16_t>> lists(256);
  for (auto& l : lists) {
    seed = seed * 1103515245u + 12345u;
    const unsigned quads = (seed >> 8) % 4 == 0 ? 0 : (seed >> 12) % 257;
    for (unsigned q = 0; q < quads; ++q) {
      const auto tl = std::uint16_t(17 * (q / 16) + q % 16);
      l.insert(l.end(), {std::uint16_t(tl + 17), tl, std::uint16_t(tl + 18), std::uint16_t(tl + 18), tl,
                         std::uint16_t(tl + 1)});
    }
  }
  return lists;
}

void BM_TerrainLayerListsShared(benchmark::State& state) {
  const auto a = LayerLists(1), b = LayerLists(2);
  XJ::SharedIndexList list;
  std::vector<XJ::TerrainRenderer::IndexRange> ranges(256, {-1, 0, 0});
  for (size_t p = 0; p < 256; ++p) {
    auto& r = ranges[p];
    if (!a[p].empty() && list.Allocate(std::uint32_t(a[p].size()), r.first)) r.count = std::uint32_t(a[p].size());
  }
  // Each round rebuilds the next arg patches (an edit box, or the whole map).
  const size_t per = size_t(state.range(0));
  size_t next = 0;
  int round = 0;
  for (auto _ : state) {
    const auto& src = round++ % 2 ? a : b;
    for (size_t k = 0; k < per; ++k) {
      const size_t p = next++ % 256;
      auto& r = ranges[p];
      if (r.count) list.Release(r.first);
      r = {-1, 0, 0};
      const auto n = std::uint32_t(src[p].size());
      if (n && list.Allocate(n, r.first)) {
        list.Write(r.first, src[p].data(), n);
        r.count = n;
      }
    }
    list.TakePending();
  }
  for (auto& r : ranges)
    if (r.count) list.Release(r.first);
  state.counters["indices"] = double(list.GetTotal());
}
BENCHMARK(BM_TerrainLayerListsShared)->Arg(4)->Arg(256)->Unit(benchmark::kMicrosecond);

// The peer: each patch keeps its own vector.
void BM_TerrainLayerListsPerPatch(benchmark::State& state) {
  const auto a = LayerLists(1), b = LayerLists(2);
  std::vector<std::vector<std::uint16_t>> lists(a);
  const size_t per = size_t(state.range(0));
  size_t next = 0;
  int round = 0;
  for (auto _ : state) {
    const auto& src = round++ % 2 ? a : b;
    for (size_t k = 0; k < per; ++k) {
      const size_t p = next++ % 256;
      lists[p].assign(src[p].begin(), src[p].end());
    }
    benchmark::DoNotOptimize(lists.data());
  }
}
BENCHMARK(BM_TerrainLayerListsPerPatch)->Arg(4)->Arg(256)->Unit(benchmark::kMicrosecond);

// arg 0: every patch in detail; 1: distant patches from the baked image.
void BM_TerrainFrameNull(benchmark::State& state) {
  namespace Gfx = Platform::Gfx;
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_DATA_DIR);
  KOB::FS::SetRoot(fs);
  Gfx::NullDevice device(320, 240);
  XJ::ShaderGlobals globals;
  XJ::ShaderContext c;
  c.device = &device;
  c.globals = &globals;
  XJ::SetShaderContext(c);
  {
    auto data = std::make_unique<TAZ::Terrain>();
    data->Allocate(257);
    for (int y = 0; y < 257; ++y)
      for (int x = 0; x < 257; ++x)
        data->GetHeights()[y * 257 + x] = KOB::u16(3000 + 2000 * std::sin(x * 0.07) * std::cos(y * 0.05));
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) data->GetTypes()[y * 512 + x] = (x / 40 + y / 56) % 2;
    XJ::Terrain terrain(data.get(), nullptr, 2);
    XJ::ShaderCache shaders;
    KOB::RCPtr<XJ::Shader> effect = shaders.GetShader("terrain.fx");
    XJ::RenderConfig& cfg = XJ::RenderConfig::Get();
    cfg = XJ::RenderConfig();
    cfg.TerrainTexture = cfg.TerrainRoadBase = cfg.TerrainRoadBorder = true;
    cfg.UseBakedTerrain = state.range(0) != 0;
    cfg.TerrainLod = true;
    cfg.BakedBlendStart = 100;
    cfg.BakedBlendEnd = 150;
    terrain.GetRenderer().SetFogEnd(430);
    double draws = 0, prims = 0;
    for (auto _ : state) {
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) terrain.GetRenderer().AddPatch(x, y, false);
      terrain.GetRenderer().SetEye(512, 512);
      device.ClearLog();
      terrain.GetRenderer().Render(&device, effect.Get());
      for (const auto& d : device.GetStreamDraws()) {
        draws += 1;
        prims += d.primCount;
      }
      terrain.EndFrame();
    }
    state.counters["draws/frame"] = draws / double(state.iterations());
    state.counters["triangles/frame"] = prims / double(state.iterations());
    cfg = XJ::RenderConfig();
    terrain.GetRenderer().ReleaseDeviceData();
    effect = nullptr;
  }
  XJ::SetShaderContext(XJ::ShaderContext());
  KOB::FS::ClearRoot();
}
BENCHMARK(BM_TerrainFrameNull)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
