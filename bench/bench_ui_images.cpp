// Interface images: BMP and TGA decoding of the same 1024 x 768 files by the interface's readers
// and by stb_image, and area-average resampling of 1920 x 1080 to 320 x 240 against
// stb_image_resize (box filter, and its default filter).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiResample.h"
#include "KOB/blkMemBlock.h"

using namespace DOKA;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each decoding benchmark prepares its file in memory before timing starts: a picture is drawn,
// written by the interface's own BMP or TGA writer and copied out as plain bytes, which one of the
// two decoders then reads on every pass. The run-length TGA files are packed here from the
// uncompressed ones. The resampling benchmarks fill a source with noise and shrink it into the
// same destination again and again. The random data comes from fixed seeds, so both sides of a
// comparison get equal input though each builds its own.
constexpr s32 kWidth = 1024, kHeight = 768;

// A picture with flat areas and noise, so that runs and literals both occur.
CBitmap* Picture(s16 format) {
  // The caller owns the returned bitmap and must delete it.
  CBitmap* b = new CBitmap;
  b->Create(kWidth, kHeight, format, nullptr, -1, 0);
  std::mt19937 rng(1);
  // Cells of 64 x 64 pixels are noise where column plus row is a multiple of 3, and flat
  // elsewhere. At x = 130, y = 0 the column is 2, so the pixel is 0xFF000000 | 2 * 0x10203 =
  // 0xFF020406. The last column, 15, adds 0xF1E2D, which stays clear of the alpha byte.
  for (s32 y = 0; y < kHeight; ++y)
    for (s32 x = 0; x < kWidth; ++x)
      b->SetPixel(x, y, (x / 64 + y / 64) % 3 ? u32(0xFF000000u | (x / 64) * 0x10203u) : u32(rng()) | 0xFF000000u);
  return b;
}

// Reads from offset 0 wherever the writer stopped, and returns a copy that does not depend on the
// stream's block.
Bytes Contents(CFileStream& s) {
  Bytes out(s.GetSize());
  s.ReadAt(out.data(), 0, u32(out.size()));
  return out;
}

// The block is given a pointer into the vector, so the bytes must stay alive and unmoved while the
// stream is in use.
CFileStream Over(const Bytes& bytes) {
  KOB::RCPtr<KOB::IBlock> block = new KOB::CStaticMemBlock(bytes.data(), u32(bytes.size()));
  return CFileStream(block.Get());
}

Bytes BMPFile(s16 format) {
  CBitmap* b = Picture(format);
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(1 << 20);
  CFileStream s(block.Get());
  WriteBMP(&s, b, 0);
  delete b;
  return Contents(s);
}

Bytes TGAFile(bool runs) {
  CBitmap* b = Picture(A8R8G8B8);
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(1 << 20);
  CFileStream s(block.Get());
  WriteTGA(&s, b);
  Bytes raw = Contents(s);
  delete b;
  if (!runs) return raw;
  // The 18-byte header is kept except for the image type, where 10 means run-length true colour;
  // size and depth still hold.
  Bytes out(raw.begin(), raw.begin() + 18);
  out[2] = 10;
  const std::uint32_t* px = reinterpret_cast<const std::uint32_t*>(raw.data() + 18);
  const size_t n = size_t(kWidth) * kHeight;
  auto put = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(v >> (8 * k)));
  };
  // A packet's first byte is its pixel count less one, with the top bit set for a run, hence the
  // limit of 128.
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 128 && px[i + run] == px[i]) ++run;
    if (run > 1) {
      out.push_back(std::uint8_t(0x80 | (run - 1)));
      put(px[i]);
      i += run;
      continue;
    }
    // A literal stops at a pixel equal to the one before it, so it takes the first pixel of the
    // run that follows: A B B B becomes the literal A B and a run of two B. Likewise 64 noise
    // pixels without repeats, then a flat cell, give a literal of 65 (byte 0x40) and a run of 63
    // (byte 0xBE).
    size_t lit = 1;
    while (i + lit < n && lit < 128 && px[i + lit] != px[i + lit - 1]) ++lit;
    out.push_back(std::uint8_t(lit - 1));
    for (size_t k = 0; k < lit; ++k) put(px[i + k]);
    i += lit;
  }
  return out;
}

void DokaBMP(benchmark::State& state, s16 format) {
  const Bytes file = BMPFile(format);
  for (auto _ : state) {
    CFileStream s = Over(file);
    CBitmap* b = ReadBMP(&s, nullptr, false);
    benchmark::DoNotOptimize(b);
    delete b;
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(file.size()));
}

// The final 0 in the load call keeps the file's own channel count, so no conversion is added.
// Freeing the pixels is timed, as deleting the bitmap is in the interface's loops.
void StbDecode(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 0);
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(file.size()));
}

void BM_Doka_BMP24(benchmark::State& state) { DokaBMP(state, R8G8B8); }
void BM_Stb_BMP24(benchmark::State& state) { StbDecode(state, BMPFile(R8G8B8)); }
void BM_Doka_BMP32(benchmark::State& state) { DokaBMP(state, X8R8G8B8); }
void BM_Stb_BMP32(benchmark::State& state) { StbDecode(state, BMPFile(X8R8G8B8)); }
BENCHMARK(BM_Doka_BMP24);
BENCHMARK(BM_Stb_BMP24);
BENCHMARK(BM_Doka_BMP32);
BENCHMARK(BM_Stb_BMP32);

void DokaTGA(benchmark::State& state, bool runs) {
  const Bytes file = TGAFile(runs);
  for (auto _ : state) {
    CFileStream s = Over(file);
    CBitmap* b = ReadTGA(&s, nullptr);
    benchmark::DoNotOptimize(b);
    delete b;
  }
  // The rate counts file bytes, not pixels, so plain and run-length results for the same picture
  // compare by time, not by this rate.
  state.SetBytesProcessed(state.iterations() * std::int64_t(file.size()));
}

void BM_Doka_TGA(benchmark::State& state) { DokaTGA(state, false); }
void BM_Stb_TGA(benchmark::State& state) { StbDecode(state, TGAFile(false)); }
void BM_Doka_TGA_RLE(benchmark::State& state) { DokaTGA(state, true); }
void BM_Stb_TGA_RLE(benchmark::State& state) { StbDecode(state, TGAFile(true)); }
BENCHMARK(BM_Doka_TGA);
BENCHMARK(BM_Stb_TGA);
BENCHMARK(BM_Doka_TGA_RLE);
BENCHMARK(BM_Stb_TGA_RLE);

struct Frames {
  CBitmap source, dest;
  Frames() {
    // The width shrinks by 6 but the height by 4.5, so some source rows are shared between two
    // destination rows.
    source.Create(1920, 1080, X8R8G8B8, nullptr, 1, 0);
    dest.Create(320, 240, X8R8G8B8, nullptr, 1, 0);
    std::mt19937 rng(2);
    u8* p = source.Lock();
    for (s32 i = 0; i < source.GetSize(); ++i) p[i] = u8(rng());
  }
};

void BM_Doka_Resample(benchmark::State& state) {
  Frames f;
  // Right and bottom are inclusive: 0 to 1919 is 1920 pixels.
  const Rect sr{0, 0, 1919, 1079}, dr{0, 0, 319, 239};
  for (auto _ : state) {
    StretchAreaAverageRGB(&f.dest, dr, &f.source, &sr, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

void StbResample(benchmark::State& state, stbir_filter filter) {
  Frames f;
  for (auto _ : state) {
    // Four channels with none marked as alpha and a linear colour space: the bytes are averaged as
    // plain numbers, without weighting or gamma conversion.
    stbir_resize_uint8_generic(f.source.Lock(), 1920, 1080, f.source.GetPitch(), f.dest.Lock(),
                               320, 240, f.dest.GetPitch(), 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                               STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

void BM_Stb_Resample_Box(benchmark::State& state) { StbResample(state, STBIR_FILTER_BOX); }
void BM_Stb_Resample_Default(benchmark::State& state) { StbResample(state, STBIR_FILTER_DEFAULT); }
BENCHMARK(BM_Doka_Resample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_Resample_Box)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_Resample_Default)->Unit(benchmark::kMillisecond);

}  // namespace
