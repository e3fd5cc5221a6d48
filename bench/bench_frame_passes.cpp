// Where the game's frame on the sample world goes, pass by pass: the same pass of the main loop
// (as BM_GamePass of bench_game_frame, OpenGL, the frame waited for) with one part of the scene
// switched off at a time by its render setting (anisotropic filtering by the device's). Each
// counter is the mean frame in ms without that part, and NAME_cpu the processor time of all the
// process's threads per frame; "all" has everything on, so all minus a counter is that part's
// cost. The variants take turns in rounds, each counter the best round, so that a busy machine
// spreads alike. The program folder is a copy of the build's game folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "SampleGame.h"
#include "XJ/xjRenderConfig.h"

namespace {

using ZUNBench::Device;
using ZUNBench::RunningGame;

struct Variant {
  const char* name;
  std::function<void(XJ::RenderConfig&)> off;
};

void BM_FrameWithoutEachPass(benchmark::State& state) {
  RunningGame run;
  if (!run.Start(state, Device::kOpenGL, 0, 40)) return;
  XJ::RenderConfig& cfg = XJ::RenderConfig::Get();
  const XJ::RenderConfig saved = cfg;
  const std::vector<Variant> variants = {
      {"all", [](XJ::RenderConfig&) {}},
      {"no_shadows", [](XJ::RenderConfig& c) { c.Shadowmap = false; }},
      {"no_ground_layers", [](XJ::RenderConfig& c) { c.TerrainTexture = false; }},
      {"no_roads", [](XJ::RenderConfig& c) { c.TerrainRoadBase = c.TerrainRoadBorder = false; }},
      {"no_objects", [](XJ::RenderConfig& c) { c.MapRenderObjects = false; }},
      {"no_impostors", [](XJ::RenderConfig& c) { c.ObjectBillboards = false; }},
      {"no_particles", [](XJ::RenderConfig& c) { c.RenderParticles = false; }},
      {"no_sprites", [](XJ::RenderConfig& c) { c.DisableUILayer = true; }},
      {"no_anisotropy", nullptr},
  };
  constexpr int kWarm = 3, kFrames = 15;
  Platform::Gfx::IDevice* gfx = run.game->GetEngine()->GetDevice()->GetGfx();
  auto t0 = std::chrono::steady_clock::now();
  std::vector<double> best(variants.size(), 1e9), bestCpu(variants.size(), 1e9);
  // The process's processor time, all threads (the rasteriser's among them): what a frame costs
  // whether or not other work on the machine delays it.
  auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
  };
  double c0 = 0;
  for (auto _ : state) {
    for (std::size_t v = 0; v < variants.size(); ++v) {
      cfg = saved;
      if (variants[v].off) variants[v].off(cfg);
      // Anisotropic filtering is a device setting: off for its variant, as set for the others.
      run.game->GetEngine()->GetDevice()->SetAnisotropy(
          std::string(variants[v].name) == "no_anisotropy" ? 0 : saved.Anisotropy);
      for (int i = 0; i < kWarm + kFrames; ++i) {
        if (i == kWarm) t0 = std::chrono::steady_clock::now(), c0 = cpu();
        if (!run.game->RunPass()) {
          state.SkipWithError("the loop ended");
          return;
        }
        gfx->Finish();
      }
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
          kFrames;
      best[v] = std::min(best[v], ms);
      bestCpu[v] = std::min(bestCpu[v], (cpu() - c0) / kFrames);
    }
  }
  cfg = saved;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    state.counters[variants[v].name] = best[v];
    state.counters[std::string(variants[v].name) + "_cpu"] = bestCpu[v];
  }
}
BENCHMARK(BM_FrameWithoutEachPass)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
