// One clock pass of the game session at the highest speed (100x: 1000 ms of real time become
// 100,000 one-millisecond steps of the game-time manager) with 10,000 sleeping threads on it; the
// same pass with bare timed jobs in place of script threads shows the wheel's own share.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

namespace {

using TAZ::s32;
using TAZ::u32;

constexpr u32 kThreads = 10000;
// Sleeps of 200,000 to 299,999 game ms: each pass wakes about a third of the threads once.
s32 Period(u32 i) { return 200000 + s32((i * 7919u) % 100000u); }

KOB::u64 g_Wakes = 0;
s32 Tick(TAZSC::CInterpreter&) {
  ++g_Wakes;
  return TAZSC::kNativeDone;
}
void BenchNatives() { TAZSC::RegisterNative(Tick, "void Tick()"); }

// Runs passes of 1000 ms at speed 100000 and reports game ms and wakes per second.
void RunPasses(benchmark::State& state, TAZ::GameSession& session) {
  session.SetSpeed(TAZ::GameSession::kMaxSpeed);
  g_Wakes = 0;
  s32 now = 0;
  for (auto _ : state) {
    now += 1000;
    session.Update(now);
  }
  // 100,000 game ms per pass.
  state.counters["game ms/s"] =
      benchmark::Counter(double(state.iterations()) * 100000.0, benchmark::Counter::kIsRate);
  state.counters["wakes/pass"] =
      benchmark::Counter(double(g_Wakes), benchmark::Counter::kAvgIterations);
}

void BM_ClockPassScriptThreads(benchmark::State& state) {
  TAZ::CreateHandleManager(65536, 32768);
  TAZSC::Registrar registrars[] = {BenchNatives};
  TAZSC::InitScriptSystem(registrars, 1);
  TAZ::CreateThreadManagers();
  {
    TAZ::GameSession session;
    session.Start("bench/", 0);
    std::vector<std::unique_ptr<TAZ::GameObject>> objects;
    const char* script = ":void main(int period) { while (true) { Sleep(period); Tick(); } }";
    for (u32 i = 0; i < kThreads; ++i) {
      if (i % 100 == 0) objects.push_back(std::make_unique<TAZ::GameObject>());
      bool ok = objects.back()->GetScriptable()->StartThread(false, KOB::Atom("sleeper"), script,
                                                             0, 0,
                                                             TAZSC::ArgPacker().Int(Period(i)));
      if (!ok) {
        state.SkipWithError("a thread did not start");
        break;
      }
    }
    RunPasses(state, session);
    objects.clear();
    session.End();
  }
  TAZ::DestroyThreadManagers();
  TAZSC::ShutdownScriptSystem();
  TAZ::DestroyHandleManager();
}
BENCHMARK(BM_ClockPassScriptThreads)->Unit(benchmark::kMillisecond);

struct Job : TAZ::DynamicThread {
  explicit Job(s32 p) : DynamicThread(TAZ::GetThreadManager(TAZ::kGameTime)), period(p) {}
  void Run() override {
    ++g_Wakes;
    Sleep(period);
  }
  void OnEnd() override {}
  s32 period;
};

void BM_ClockPassTimedJobs(benchmark::State& state) {
  TAZ::CreateHandleManager(65536, 32768);
  TAZSC::InitScriptSystem(nullptr, 0);
  TAZ::CreateThreadManagers();
  {
    TAZ::GameSession session;
    session.Start("bench/", 0);
    std::vector<std::unique_ptr<Job>> jobs;
    for (u32 i = 0; i < kThreads; ++i) {
      jobs.push_back(std::make_unique<Job>(Period(i)));
      jobs.back()->Sleep(Period(i));
    }
    RunPasses(state, session);
    jobs.clear();
    session.End();
  }
  TAZ::DestroyThreadManagers();
  TAZSC::ShutdownScriptSystem();
  TAZ::DestroyHandleManager();
}
BENCHMARK(BM_ClockPassTimedJobs)->Unit(benchmark::kMillisecond);

}  // namespace
