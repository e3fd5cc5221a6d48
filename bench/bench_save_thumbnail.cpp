// The save's thumbnail: a 1920 x 1080 screen fitted into 320 x 240 (letterboxed, area averaged),
// against stb_image_resize shrinking the same screen to the fitted 320 x 180 (box filter and its
// default filter).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "ZUN/shell/SaveGame.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace {

// Fills w * h four-byte pixels with a repeatable pattern, so every case shrinks the same picture.
// The i * 7 part repeats every 256 bytes, and a 1920-pixel row is 7680 bytes, exactly 30 repeats,
// so alone it would make all rows equal. Adding i >> 12 shifts the pattern every 4096 bytes: row 0
// starts with 0, row 1 with 1.
std::vector<unsigned char> Screen(int w, int h) {
  std::vector<unsigned char> pixels(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
  return pixels;
}

void BM_Thumbnail_AreaAverage(benchmark::State& state) {
  const std::vector<unsigned char> screen = Screen(1920, 1080);
  for (auto _ : state) {
    // The unique_ptr takes ownership of the returned bitmap, so each pass also pays for creating
    // and freeing it.
    std::unique_ptr<DOKA::CBitmap> thumb(ZUN::SaveGame::FitPicture(screen.data(), 1920, 1080, 320, 240));
    benchmark::DoNotOptimize(thumb.get());
  }
  // Counts source bytes, 1920 * 1080 * 4 = 8294400 a pass, in all three cases, so their rates
  // compare directly.
  state.SetBytesProcessed(state.iterations() * std::int64_t(screen.size()));
}
BENCHMARK(BM_Thumbnail_AreaAverage)->Unit(benchmark::kMillisecond);

void BM_Thumbnail_stb_Box(benchmark::State& state) {
  const std::vector<unsigned char> screen = Screen(1920, 1080);
  std::vector<unsigned char> out(std::size_t(320) * 240 * 4);
  for (auto _ : state) {
    // Clearing the whole canvas in each pass charges this case for the black bars too.
    std::fill(out.begin(), out.end(), 0);
    // 1920 x 1080 shrinks by 6 to 320 x 180, leaving 60 of the 240 rows, so the output starts 30
    // rows down. The zero strides mean tightly packed rows.
    stbir_resize_uint8_generic(screen.data(), 1920, 1080, 0, out.data() + 30 * 320 * 4, 320, 180, 0, 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(screen.size()));
}
BENCHMARK(BM_Thumbnail_stb_Box)->Unit(benchmark::kMillisecond);

void BM_Thumbnail_stb_Default(benchmark::State& state) {
  const std::vector<unsigned char> screen = Screen(1920, 1080);
  std::vector<unsigned char> out(std::size_t(320) * 240 * 4);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    // The short call names no filter or edge mode, so the library's defaults apply.
    stbir_resize_uint8(screen.data(), 1920, 1080, 0, out.data() + 30 * 320 * 4, 320, 180, 0, 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(screen.size()));
}
BENCHMARK(BM_Thumbnail_stb_Default)->Unit(benchmark::kMillisecond);

}  // namespace
