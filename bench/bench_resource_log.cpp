// The resource log over a city's day: buildings report changes every game second, the display
// period is read back per building, and old entries are trimmed. The log's searches from a time
// (binary search over the time-sorted entries) are compared with a plain scan of every entry,
// which must give the same sums.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "ZUN/rules/ResourceLog.h"

namespace {

using KOB::s32;

constexpr s32 kWindow = 60000;
constexpr s32 kResources = 4;

// buildings report a delivery and a consumption every second for seconds seconds.
ZUN::ResourceLog MakeLog(s32 buildings, s32 seconds) {
  ZUN::ResourceLog log(kWindow);
  for (s32 t = 0; t < seconds; ++t)
    for (s32 b = 1; b <= buildings; ++b) {
      const TAZ::Handle h{b << 8};
      log.Add(h, t * 1000, b % kResources, 3);
      log.Add(h, t * 1000, b % kResources, -1);
    }
  return log;
}

// Get by scanning every entry.
void PlainGet(const ZUN::ResourceLog& log, TAZ::Handle b, s32 t, s32 r, s32* plus, s32* minus) {
  *plus = *minus = 0;
  for (const ZUN::ResourceLogEntry& e : log.GetEntries()) {
    if (e.time < t || e.building.value != b.value || e.resource != r) continue;
    if (e.delta < 1)
      *minus += e.delta;
    else
      *plus += e.delta;
  }
}

void BM_GetRecentPeriod(benchmark::State& state) {
  const s32 buildings = s32(state.range(0));
  ZUN::ResourceLog log = MakeLog(buildings, 600);
  const s32 now = 599000;
  for (auto _ : state)
    for (s32 b = 1; b <= buildings; ++b) {
      s32 plus = 0, minus = 0;
      log.Get(TAZ::Handle{b << 8}, now - kWindow, b % kResources, &plus, &minus);
      benchmark::DoNotOptimize(plus + minus);
    }
  state.SetItemsProcessed(state.iterations() * buildings);
}
BENCHMARK(BM_GetRecentPeriod)->Arg(50)->Arg(200);

void BM_GetRecentPeriodPlainScan(benchmark::State& state) {
  const s32 buildings = s32(state.range(0));
  ZUN::ResourceLog log = MakeLog(buildings, 600);
  const s32 now = 599000;
  for (s32 b = 1; b <= buildings; ++b) {
    s32 p1, m1, p2, m2;
    log.Get(TAZ::Handle{b << 8}, now - kWindow, b % kResources, &p1, &m1);
    PlainGet(log, TAZ::Handle{b << 8}, now - kWindow, b % kResources, &p2, &m2);
    if (p1 != p2 || m1 != m2) std::abort();
  }
  for (auto _ : state)
    for (s32 b = 1; b <= buildings; ++b) {
      s32 plus = 0, minus = 0;
      PlainGet(log, TAZ::Handle{b << 8}, now - kWindow, b % kResources, &plus, &minus);
      benchmark::DoNotOptimize(plus + minus);
    }
  state.SetItemsProcessed(state.iterations() * buildings);
}
BENCHMARK(BM_GetRecentPeriodPlainScan)->Arg(50)->Arg(200);

// A game second of 200 buildings reporting, then the trim of what left the period.
void BM_AddAndTrimOneSecond(benchmark::State& state) {
  ZUN::ResourceLog log = MakeLog(200, 60);
  s32 t = 60;
  for (auto _ : state) {
    for (s32 b = 1; b <= 200; ++b) {
      log.Add(TAZ::Handle{b << 8}, t * 1000, b % kResources, 3);
      log.Add(TAZ::Handle{b << 8}, t * 1000, b % kResources, -1);
    }
    log.Trim(t * 1000 - kWindow);
    ++t;
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_AddAndTrimOneSecond);

// Saving a full period of 200 buildings (24,000 building entries).
void BM_SaveFullPeriod(benchmark::State& state) {
  TAZ::CreateHandleManager(4096, 2048);
  ZUN::ResourceLog log = MakeLog(200, 60);
  for (auto _ : state) {
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(1 << 20);
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
    log.Persist(s.Get());
    s->Close();
    benchmark::DoNotOptimize(block->GetSize());
  }
  state.SetItemsProcessed(state.iterations() * s32(log.GetEntries().size()));
  TAZ::DestroyHandleManager();
}
BENCHMARK(BM_SaveFullPeriod);

}  // namespace
