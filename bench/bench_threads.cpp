// Script threads over simulated time: 10,000 sleeping threads on the game-time manager, woken as
// the manager advances; and the same wheel with bare timed jobs, which is the manager's own cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

namespace {

using TAZ::s32;
using TAZ::u32;

constexpr u32 kThreads = 10000;
constexpr s32 kStep = 100;  // simulated ms per benchmark iteration
// Periods from 50 to 149 ms: about 100 wakes per simulated ms, spread over the wheel.
s32 Period(u32 i) { return 50 + s32(i % 100); }

KOB::u64 g_Wakes = 0;
TAZ::s32 Tick(TAZSC::CInterpreter&) {
  ++g_Wakes;
  return TAZSC::kNativeDone;
}
void BenchNatives() { TAZSC::RegisterNative(Tick, "void Tick()"); }

// Advances the manager kStep ms per iteration and reports the wakes per second and iteration.
void AdvanceCountingWakes(benchmark::State& state, TAZ::IThreadManager* game) {
  g_Wakes = 0;
  s32 now = 0;
  for (auto _ : state) {
    now += kStep;
    game->AdvanceTo(now);
  }
  state.counters["wakes/s"] = benchmark::Counter(double(g_Wakes), benchmark::Counter::kIsRate);
  state.counters["wakes/iter"] =
      benchmark::Counter(double(g_Wakes), benchmark::Counter::kAvgIterations);
}

void BM_ScriptThreadWakes(benchmark::State& state) {
  TAZ::CreateHandleManager(65536, 32768);
  TAZSC::Registrar registrars[] = {BenchNatives};
  TAZSC::InitScriptSystem(registrars, 1);
  TAZ::CreateThreadManagers();
  TAZ::IThreadManager* game = TAZ::GetThreadManager(TAZ::kGameTime);
  // One object per 100 threads, as a town of busy objects would have them.
  std::vector<std::unique_ptr<TAZ::GameObject>> objects;
  const char* script = ":void main(int period) { while (true) { Tick(); Sleep(period); } }";
  for (u32 i = 0; i < kThreads; ++i) {
    if (i % 100 == 0) objects.push_back(std::make_unique<TAZ::GameObject>());
    bool ok = objects.back()->GetScriptable()->StartThread(
        false, KOB::Atom("worker"), script, s32(i % 97), 0, TAZSC::ArgPacker().Int(Period(i)));
    if (!ok) {
      state.SkipWithError("a thread did not start");
      break;
    }
  }
  AdvanceCountingWakes(state, game);
  objects.clear();
  TAZ::DestroyThreadManagers();
  TAZSC::ShutdownScriptSystem();
  TAZ::DestroyHandleManager();
}
BENCHMARK(BM_ScriptThreadWakes)->Unit(benchmark::kMicrosecond);

// The wheel alone: jobs that only reschedule themselves.
struct Job : TAZ::DynamicThread {
  explicit Job(s32 p) : DynamicThread(TAZ::GetThreadManager(TAZ::kGameTime)), period(p) {}
  void Run() override {
    ++g_Wakes;
    Sleep(period);
  }
  void OnEnd() override {}
  s32 period;
};

void BM_TimedJobWakes(benchmark::State& state) {
  TAZ::CreateThreadManagers();
  TAZ::IThreadManager* game = TAZ::GetThreadManager(TAZ::kGameTime);
  std::vector<std::unique_ptr<Job>> jobs;
  for (u32 i = 0; i < kThreads; ++i) {
    jobs.push_back(std::make_unique<Job>(Period(i)));
    jobs.back()->Sleep(s32(i % 97));
  }
  AdvanceCountingWakes(state, game);
  jobs.clear();
  TAZ::DestroyThreadManagers();
}
BENCHMARK(BM_TimedJobWakes)->Unit(benchmark::kMicrosecond);

}  // namespace
