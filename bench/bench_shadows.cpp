// Whole engine frames of the sample-like world at 1024 x 768 on OpenGL off screen (llvmpipe;
// LP_NUM_THREADS in the label), 1,000 sample houses on a 257-sample terrain seen from the
// strategy camera's height: shadows off, projected shadows (kind 0) and depth-texture shadows
// (kind 1) with a 1024 map, in the same run. Each frame is read back so that it is finished.
#include <benchmark/benchmark.h>

#include <string>

#include "EngineWorld.h"

namespace {

// The world of one benchmark: the sample entities, the engine with the shadows of the kind given
// (0 none, 1 projected, 2 depth texture), the realm with a road across its terrain, count houses.
struct World : ZUNBench::EngineWorld {
  bool Start(benchmark::State& state, bool opengl, int count, bool instancing, int shadows) {
    LoadData(ZUN_DATA_DIR);
    TAZ::FindEntity("House")->SetInstanceCount(instancing ? 8 : 1);
    const std::string config = std::string("MapObjects=1\nMaxInstanceCap=") + (instancing ? "8" : "1") +
                               "\nShadowmap=" + (shadows > 0 ? "1" : "0") +
                               "\nShadowmapSize=1024\nShadowRange=120\nShadowmapDepth=" +
                               (shadows > 1 ? "1" : "0") + "\n";
    if (!StartEngine(state, opengl, config)) return false;
    MakeRealm(true);
    ZUNBench::PlaceHouses(*this, count);
    Show();
    for (int i = 0; i < 3; ++i) Frame();  // visuals made as objects first come into view
    static const char* const kShadows[] = {"no shadows ", "projected shadows ", "depth shadows "};
    state.SetLabel(std::string(kShadows[shadows]) + (gl ? "OpenGL " + ZUNBench::Threads() : "null"));
    return true;
  }
};

void BM_ShadowFrameOpenGL(benchmark::State& state) {
  World world;
  if (!world.Start(state, true, 1000, true, int(state.range(0)))) return;
  for (auto _ : state) world.Frame();
}
BENCHMARK(BM_ShadowFrameOpenGL)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
