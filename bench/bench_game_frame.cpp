// The game's own frame on the sample world, as the player sees it: one pass of the main loop at a
// fixed 40 ms step (world update, scene with shadows, water, sky and particles, the in-game
// interface over it), beside the scene alone (the engine's frame of the same view, no interface
// and no update) and the same pass on the null device (the engine's own CPU work), in one run.
// On OpenGL (llvmpipe without a GPU; LP_NUM_THREADS in the label) each frame is waited for with
// the device's finish, nothing is read back. The detail settings are those the settings store
// chose for the machine (the Auto preset on a first start); the label names the back buffer's
// size. The program folder is a copy of the build's game folder (the target game_folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "SampleGame.h"
#include "TAZ/geGameSession.h"
#include "XJ/xjRenderConfig.h"

namespace {

using ZUNBench::Device;
using ZUNBench::RunningGame;

constexpr int kTimeStep = 40;

std::string Threads() {
  const char* t = std::getenv("LP_NUM_THREADS");
  return std::string("LP_NUM_THREADS=") + (t ? t : "default");
}

// The device's frame, waited for; nothing on the null device.
void Wait(RunningGame& run) {
  XJ::Engine* engine = run.game->GetEngine();
  if (run.device == Device::kOpenGL && engine && engine->GetDevice())
    engine->GetDevice()->GetGfx()->Finish();
}

void Label(benchmark::State& state, RunningGame& run, const char* what) {
  int w = 0, h = 0;
  XJ::Engine* engine = run.game->GetEngine();
  if (engine && engine->GetDevice()) engine->GetDevice()->GetGfx()->GetBackBufferSize(w, h);
  const XJ::RenderConfig& cfg = XJ::RenderConfig::Get();
  std::string label = std::string(what) + ", " + std::to_string(w) + "x" + std::to_string(h) +
                      ", shadow map " +
                      (cfg.Shadowmap ? std::to_string(cfg.ShadowmapSize) : std::string("off"));
  if (run.device == Device::kOpenGL) label += ", " + Threads();
  state.SetLabel(label);
}

// One pass of the game's loop; the game's clock moves on by the step each time.
void BM_GamePass(benchmark::State& state, Device device) {
  RunningGame run;
  if (!run.Start(state, device, 0, kTimeStep)) return;
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  const TAZ::s32 before = session->GetGameTime();
  for (auto _ : state) {
    if (!run.game->RunPass()) {
      state.SkipWithError("the loop ended");
      break;
    }
    Wait(run);
  }
  if (session->GetGameTime() == before) state.SkipWithError("the game did not move on");
  Label(state, run, device == Device::kOpenGL ? "game pass, OpenGL" : "game pass, null device");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_GamePass, opengl, Device::kOpenGL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_GamePass, null, Device::kNull)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The engine's frame of the same view alone: no update, no interface layer.
void BM_SceneOnlyFrame(benchmark::State& state, Device device) {
  RunningGame run;
  if (!run.Start(state, device, 0, kTimeStep)) return;
  XJ::Engine& engine = *run.game->GetEngine();
  const std::uint32_t frames = engine.GetFrameCount();
  for (auto _ : state) {
    engine.PrepareFrame(0);
    engine.RenderScene();
    engine.FinishFrame();
    engine.EndFrame();
    Wait(run);
  }
  if (engine.GetFrameCount() == frames) state.SkipWithError("no frame was presented");
  Label(state, run, device == Device::kOpenGL ? "scene only, OpenGL" : "scene only, null device");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_SceneOnlyFrame, opengl, Device::kOpenGL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_SceneOnlyFrame, null, Device::kNull)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
