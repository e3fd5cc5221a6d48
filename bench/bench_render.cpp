// The graphics layer's throughput: render-state changes and draw calls per second through the null
// back end and OpenGL (llvmpipe without a GPU), and a full-screen clear with read-back at
// 1024 x 768. llvmpipe's thread count comes from LP_NUM_THREADS (shown in the labels).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/plGfx.h"

using namespace Platform::Gfx;

namespace {

// The null device needs no context. When OpenGL fails, the benchmark is marked as skipped and null
// comes back, so callers must return before they touch the device.
std::unique_ptr<IDevice> MakeDevice(bool gl, int w, int h, benchmark::State& state) {
  if (!gl) return std::make_unique<NullDevice>(w, h);
  // Has to be set before the device is created, since SDL reads the variable when its video part
  // starts. A display or driver already chosen by the environment is left alone.
  if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto d = CreateOffscreenDevice(w, h, error);
  if (!d) state.SkipWithError(("no OpenGL context: " + error).c_str());
  return d;
}

std::string Threads() {
  const char* t = std::getenv("LP_NUM_THREADS");
  return std::string("LP_NUM_THREADS=") + (t ? t : "default");
}

void BM_StateChanges(benchmark::State& state) {
  const bool gl = state.range(0) != 0;
  auto d = MakeDevice(gl, 64, 64, state);
  if (!d) return;
  const Vertex tri[3] = {{0, 0.5f, 0.5f, 0xFFFFFFFF}, {0.5f, -0.5f, 0.5f, 0xFFFFFFFF},
                         {-0.5f, -0.5f, 0.5f, 0xFFFFFFFF}};
  std::uint32_t i = 0;
  for (auto _ : state) {
    // Four changes, then one draw so that the driver applies them.
    d->SetState(ST_BLEND, i & 1);
    // The low bit of i flips on each pass, so each state gets another value than it had and no
    // call repeats the one before.
    d->SetState(ST_ZFUNC, (i & 1) ? CMP_LESSEQUAL : CMP_ALWAYS);
    d->SetState(ST_SRCBLEND, (i & 1) ? BL_SRCALPHA : BL_ONE);
    d->SetState(ST_CULL, (i & 1) ? CULL_NONE : CULL_CCW);
    // One draw per 64 passes, or 256 state changes. It comes when i has just gone from 63 to 64,
    // so it uses the states set for an odd i.
    if ((++i & 63) == 0) d->Draw(PRIM_TRIANGLELIST, 1, tri);
    // The null device's log would grow for the whole run; it is emptied every 65,536 passes.
    if (!gl && (i & 0xFFFF) == 0) static_cast<NullDevice*>(d.get())->ClearLog();
  }
  if (gl) {
    std::vector<std::uint8_t> px;
    int w, h;
    d->ReadPixels(0, px, w, h);  // waits for the queued work
  }
  state.SetItemsProcessed(state.iterations() * 4);
  state.SetLabel(gl ? "OpenGL " + Threads() : "null");
}
BENCHMARK(BM_StateChanges)->Arg(0)->Arg(1);

void BM_DrawCalls(benchmark::State& state) {
  const bool gl = state.range(0) != 0;
  auto d = MakeDevice(gl, 64, 64, state);
  if (!d) return;
  const Vertex tri[3] = {{0, 0.1f, 0.5f, 0xFFFF0000}, {0.1f, -0.1f, 0.5f, 0xFF00FF00},
                         {-0.1f, -0.1f, 0.5f, 0xFF0000FF}};
  std::uint32_t i = 0;
  for (auto _ : state) {
    d->Draw(PRIM_TRIANGLELIST, 1, tri);
    if (!gl && (++i & 0xFFFF) == 0) static_cast<NullDevice*>(d.get())->ClearLog();
  }
  if (gl) {
    std::vector<std::uint8_t> px;
    int w, h;
    d->ReadPixels(0, px, w, h);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(gl ? "OpenGL " + Threads() : "null");
}
BENCHMARK(BM_DrawCalls)->Arg(0)->Arg(1);

void BM_ClearAndReadBack1024x768(benchmark::State& state) {
  const bool gl = state.range(0) != 0;
  auto d = MakeDevice(gl, 1024, 768, state);
  if (!d) return;
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  std::uint32_t colour = 0xFF000000;
  for (auto _ : state) {
    // A new colour each pass, so that no clear repeats the last one.
    d->Clear(CLEAR_COLOR | CLEAR_DEPTH, colour++, 1.0f);
    d->ReadPixels(0, px, w, h);
    benchmark::DoNotOptimize(px.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(px.size()));
  state.SetLabel(gl ? "OpenGL " + Threads() : "null");
}
// Wall-clock time, because llvmpipe draws on threads of its own that the main thread's CPU time
// leaves out.
BENCHMARK(BM_ClearAndReadBack1024x768)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
