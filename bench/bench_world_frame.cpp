// Whole engine frames of a world: the sample terrain table and sky over a 257-sample terrain,
// 100, 1,000 and 5,000 sample houses on its map, seen from the strategy camera's height, with
// instancing on (eight houses a draw) and off. On OpenGL (llvmpipe; LP_NUM_THREADS in the label)
// off screen at 1024 x 768, each frame read back so that it is finished; on the null back end the
// frame's draw calls and triangles are counted (the same for both back ends) and the time is the
// renderer's own work.
#include <benchmark/benchmark.h>

#include <string>

#include "EngineWorld.h"

namespace {

// The world of one benchmark: the sample entities, the engine, the realm with a road across its
// terrain, count houses.
struct World : ZUNBench::EngineWorld {
  bool Start(benchmark::State& state, bool opengl, int count, bool instancing) {
    LoadData(ZUN_DATA_DIR);
    TAZ::FindEntity("House")->SetInstanceCount(instancing ? 8 : 1);
    if (!StartEngine(state, opengl,
                     std::string("MapObjects=1\nMaxInstanceCap=") + (instancing ? "8" : "1") + "\n"))
      return false;
    MakeRealm(true);
    ZUNBench::PlaceHouses(*this, count);
    Show();
    for (int i = 0; i < 3; ++i) Frame();  // visuals made as objects first come into view
    state.SetLabel(std::string(instancing ? "instanced " : "single ") +
                   (gl ? "OpenGL " + ZUNBench::Threads() : "null"));
    return true;
  }
};

void BM_WorldFrameOpenGL(benchmark::State& state) {
  World world;
  if (!world.Start(state, true, int(state.range(0)), state.range(1) != 0)) return;
  for (auto _ : state) world.Frame();
}
BENCHMARK(BM_WorldFrameOpenGL)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WorldFrameNull(benchmark::State& state) {
  World world;
  if (!world.Start(state, false, int(state.range(0)), state.range(1) != 0)) return;
  double draws = 0, triangles = 0, frames = 0;
  for (auto _ : state) {
    world.Frame();
    for (const auto& d : world.null->GetStreamDraws()) draws += 1, triangles += d.primCount;
    for (const auto& d : world.null->GetDraws()) draws += 1, triangles += d.primCount;
    frames += 1;
  }
  state.counters["draws_per_frame"] = frames ? draws / frames : 0;
  state.counters["triangles_per_frame"] = frames ? triangles / frames : 0;
}
BENCHMARK(BM_WorldFrameNull)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
