// Allocations per second through the current allocator, global new and plain malloc, for a mix
// of sizes from 8 bytes to 8 KB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "KOB/crAllocator.h"

namespace {

// This many blocks are live at once before any is released.
constexpr int kBatch = 64;

// Log-uniform sizes in [8, 8192], seeded so every run measures the same mix.
const std::vector<std::size_t>& Sizes() {
  static const std::vector<std::size_t> sizes = [] {
    std::mt19937 rng(1234);
    // Drawing the exponent evenly gives each doubling the same share: 8 to 16 bytes comes up as
    // often as 4 to 8 KB. An exponent of 3.5 gives 11 bytes after truncation.
    std::uniform_real_distribution<double> exponent(3.0, 13.0);
    // The count must stay a power of two, because Run wraps its index with a mask.
    std::vector<std::size_t> s(4096);
    for (auto& v : s) v = std::size_t(std::exp2(exponent(rng)));
    return s;
  }();
  return sizes;
}

template <class AllocFn, class FreeFn>
void Run(benchmark::State& state, AllocFn alloc, FreeFn release) {
  const auto& sizes = Sizes();
  void* blocks[kBatch];
  std::size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      blocks[i] = alloc(sizes[next]);
      // Wraps without a division: after 4095 comes 4096 & 4095 = 0. The position carries over
      // between batches, so 64 batches go through the whole table.
      next = (next + 1) & (sizes.size() - 1);
    }
    benchmark::DoNotOptimize(blocks);
    // Blocks are released newest first. One counted item is thus an allocation together with its
    // release.
    for (int i = kBatch - 1; i >= 0; --i) release(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_CurrentAllocator(benchmark::State& state) {
  // Initialisation comes before the current allocator is fetched, and the pointer is fetched once,
  // outside the timed loop.
  KOB::InitAllocator();
  KOB::IAllocator* a = KOB::GetCurrentAllocator();
  Run(
      state, [a](std::size_t n) { return a->Alloc(n); }, [a](void* p) { a->Free(p); });
}
BENCHMARK(BM_CurrentAllocator);

void BM_GlobalNew(benchmark::State& state) {
  Run(
      state, [](std::size_t n) { return ::operator new(n); },
      [](void* p) { ::operator delete(p); });
}
BENCHMARK(BM_GlobalNew);

void BM_Malloc(benchmark::State& state) {
  Run(
      state, [](std::size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_Malloc);

void BM_DbgAllocator(benchmark::State& state) {
  KOB::CDbgAllocator dbg(KOB::CStdAllocator::Instance());
  Run(
      state, [&](std::size_t n) { return dbg.Alloc(n); }, [&](void* p) { dbg.Free(p); });
}
BENCHMARK(BM_DbgAllocator);

void BM_StatsAllocator(benchmark::State& state) {
  KOB::CStatsAllocator counting(KOB::CStdAllocator::Instance());
  KOB::CAllocStats stats;
  // The counters are attached before Run starts, so the measured calls are made with a stats
  // target set.
  counting.SetStats(&stats);
  Run(
      state, [&](std::size_t n) { return counting.Alloc(n); }, [&](void* p) { counting.Free(p); });
}
BENCHMARK(BM_StatsAllocator);

}  // namespace
