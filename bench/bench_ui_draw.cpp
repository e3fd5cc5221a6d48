// Interface drawing: memory-device-context blits of a 640 x 480 picture against memcpy of the same
// rows, 5-5-5 to 32-bit conversion and alpha blending against pixman compositing the same
// rectangle, and band normalisation of 50 rectangles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef ZUN_HAVE_PIXMAN
#include <pixman.h>
#endif

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"

using namespace DOKA;

namespace {

// Times whole-picture transfers between bitmaps in memory, and separately the reduction of a
// rectangle list. The transfer runs take their bitmaps from Pair, whose fixed seed gives the same
// pixels on each run, and report through SetBytes, so their rates compare directly. Source and
// destination stay the same objects throughout a run, and only the transfer itself is inside the
// timed loop.
constexpr s32 kW = 640, kH = 480;

// Fills four bytes at a time, so the mask covers two pixels in a 16-bit format: 0x7FFF7FFF clears
// the top bit of both. A tail shorter than four bytes is left as it was.
void Randomise(CBitmap& bmp, std::mt19937& rng, u32 mask) {
  u8* p = bmp.Lock();
  for (s32 i = 0; i + 3 < bmp.GetSize(); i += 4) {
    const u32 v = rng() & mask;
    std::memcpy(p + i, &v, 4);
  }
}

struct Pair {
  CBitmap src, dst;
  Pair(s16 from, s16 to, u32 mask) {
    std::mt19937 rng(640);
    src.Create(kW, kH, from, nullptr, 1, 0);
    dst.Create(kW, kH, to, nullptr, 1, 0);
    Randomise(src, rng, mask);
    Randomise(dst, rng, 0xFFFFFFFF);
  }
};

// Counts destination bytes, 640 * 480 * 4 = 1,228,800 per iteration, also for the 5-5-5 runs whose
// source pixels take only two bytes.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kW * kH * 4);
}

void BM_MemDCBlit32(benchmark::State& state) {
  Pair p(X8R8G8B8, X8R8G8B8, 0xFFFFFFFF);
  CMemoryDC dc(&p.dst);
  for (auto _ : state) {
    dc.Blit(&p.src, 0, 0, kW, kH, 0, 0, kNoKey, nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_MemDCBlit32);

void BM_MemDCBlit32Keyed(benchmark::State& state) {
  Pair p(X8R8G8B8, X8R8G8B8, 0xFFFFFFFF);
  CMemoryDC dc(&p.dst);
  for (auto _ : state) {
    // Random pixels hardly ever equal the key, so this run shows the cost of testing for it and
    // not the gain from skipped pixels.
    dc.Blit(&p.src, 0, 0, kW, kH, 0, 0, 0x00FF00FF, nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_MemDCBlit32Keyed);

// The peer of the blits: the same rows copied with memcpy.
void BM_MemcpyRows32(benchmark::State& state) {
  Pair p(X8R8G8B8, X8R8G8B8, 0xFFFFFFFF);
  const u8* s = p.src.Lock();
  u8* d = p.dst.Lock();
  const s32 pitch = p.src.GetPitch();
  for (auto _ : state) {
    // One pitch serves both bitmaps because they share size and format; copying kW * 4 bytes
    // leaves out any row padding.
    for (s32 y = 0; y < kH; ++y) std::memcpy(d + y * pitch, s + y * pitch, kW * 4);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_MemcpyRows32);

void BM_MemDCConvert555To32(benchmark::State& state) {
  Pair p(X1R5G5B5, X8R8G8B8, 0x7FFF7FFF);
  CMemoryDC dc(&p.dst);
  for (auto _ : state) {
    dc.Blit(&p.src, 0, 0, kW, kH, 0, 0, kNoKey, nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_MemDCConvert555To32);

void BM_MemDCAlphaBlend(benchmark::State& state) {
  Pair p(A8R8G8B8, A8R8G8B8, 0xFFFFFFFF);
  CMemoryDC dc(&p.dst);
  for (auto _ : state) {
    // The destination is not refilled between iterations, so each pass blends onto the result of
    // the one before; BM_PixmanOver does the same.
    dc.Blit(&p.src, 0, 0, kW, kH, 0, 0, kNoKey, nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_MemDCAlphaBlend);

#ifdef ZUN_HAVE_PIXMAN
void Pixman(benchmark::State& state, s16 from, pixman_format_code_t sf, s16 to,
            pixman_format_code_t df, pixman_op_t op, u32 mask) {
  Pair p(from, to, mask);
  // The image wraps the bitmap's own pixels without copying them, so p must outlive it. Pixman
  // takes the stride in bytes and a uint32_t pointer even for 16-bit formats, and sf must describe
  // the same layout as from.
  pixman_image_t* src = pixman_image_create_bits(sf, kW, kH, reinterpret_cast<uint32_t*>(p.src.Lock()),
                                                 p.src.GetPitch());
  pixman_image_t* dst = pixman_image_create_bits(df, kW, kH, reinterpret_cast<uint32_t*>(p.dst.Lock()),
                                                 p.dst.GetPitch());
  for (auto _ : state) {
    pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetBytes(state);
}

void BM_PixmanConvert555To32(benchmark::State& state) {
  Pixman(state, X1R5G5B5, PIXMAN_x1r5g5b5, X8R8G8B8, PIXMAN_x8r8g8b8, PIXMAN_OP_SRC, 0x7FFF7FFF);
}
BENCHMARK(BM_PixmanConvert555To32);

void BM_PixmanOver(benchmark::State& state) {
  Pixman(state, A8R8G8B8, PIXMAN_a8r8g8b8, A8R8G8B8, PIXMAN_a8r8g8b8, PIXMAN_OP_OVER, 0xFFFFFFFF);
}
BENCHMARK(BM_PixmanOver);
#endif

void BM_NormalizeRegion50(benchmark::State& state) {
  std::mt19937 rng(50);
  Rect input[50];
  for (Rect& r : input) {
    const int l = int(rng() % 600), t = int(rng() % 440);
    // Widths run from 10 to 129 and heights from 10 to 99, so no rectangle is empty and the
    // largest right edge, 599 + 129 = 728, fits in s16.
    r = Rect{s16(l), s16(t), s16(l + 10 + rng() % 120), s16(t + 10 + rng() % 90)};
  }
  Rect work[50], out[2000];
  s16 produced = 0;
  for (auto _ : state) {
    // NormalizeRegion gets a writable array, so a fresh copy gives each iteration the same input.
    // n is reset too, since it passes in the capacity of out and is read back as the number
    // produced.
    std::memcpy(work, input, sizeof input);
    s16 n = 2000;
    if (NormalizeRegion(work, 50, out, n)) state.SkipWithError("buffer too small");
    produced = n;
    benchmark::DoNotOptimize(out);
  }
  state.counters["rects_out"] = produced;
}
BENCHMARK(BM_NormalizeRegion50);

}  // namespace
