// Page-font text: a paragraph of 2,000 glyphs (25 lines of 80) drawn with a 14-pixel page font
// into a 640 x 480 32-bit surface, against FreeType rendering and blending the same glyphs of the
// same font, and against blending FreeType glyph images rendered beforehand. Each run clears the
// surface first; ClearOnly measures that part alone.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "KOB/blkMemBlock.h"
#include "apfBuild.h"

using namespace DOKA;

namespace {

constexpr s32 kW = 640, kH = 480, kLines = 25, kPerLine = 80, kPixels = 14;
const char* const kTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The position runs on across lines, so the 109-character phrase is not restarted: the second line
// begins at its character 80. The text is plain ASCII, which lets each char widen directly to
// char16_t and keeps the codes within the 128-entry image table below.
std::vector<std::u16string> Paragraph() {
  const std::string words =
      "The quick brown fox jumps over the lazy dog; 0123456789 AVAWAY (fi) pack my box with "
      "five dozen liquor jugs. ";
  std::vector<std::u16string> lines;
  std::size_t at = 0;
  for (int l = 0; l < kLines; ++l) {
    std::u16string line;
    for (int i = 0; i < kPerLine; ++i) line += char16_t(words[at++ % words.size()]);
    lines.push_back(line);
  }
  return lines;
}

struct Surface {
  CBitmap bitmap;
  Surface() { bitmap.Create(kW, kH, X8R8G8B8, nullptr, 1, 0); }
};

void PageFont(benchmark::State& state) {
  std::string error;
  const auto bytes = ApfTool::BuildPageFont(kTtf, kPixels, ApfTool::DefaultRanges(), error);
  if (bytes.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(bytes.data(), u32(bytes.size()));
  CFileStream stream(block.Get());
  // Declared after the bytes, block and stream it is loaded from, so it is destroyed before them.
  CPageFont font;
  font.Load(&stream, false);
  font.SetDrawer(&CAAPageFontDrawer::Shared());
  // Set up only once the build has succeeded, so the early return above has nothing to undo.
  InitGlyphCache();
  Surface s;
  CMemoryDC dc(&s.bitmap);
  const auto lines = Paragraph();
  for (auto _ : state) {
    dc.FillRect(Rect32{0, 0, kW - 1, kH - 1}, 0xFFFFFF);
    // The last line starts at y 24 * 18 = 432, which leaves 48 rows for it. The colour 0x102040 is
    // the 0x10, 0x20, 0x40 given to BlendGray.
    for (int l = 0; l < kLines; ++l) DrawTextW(&dc, &font, 2, l * 18, lines[std::size_t(l)].c_str(), -1, 0x102040);
    benchmark::ClobberMemory();
  }
  DoneGlyphCache();
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}
BENCHMARK(PageFont)->Unit(benchmark::kMicrosecond);

// The clearing every run above starts with, to subtract.
void ClearOnly(benchmark::State& state) {
  Surface s;
  CMemoryDC dc(&s.bitmap);
  for (auto _ : state) {
    dc.FillRect(Rect32{0, 0, kW - 1, kH - 1}, 0xFFFFFF);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ClearOnly)->Unit(benchmark::kMicrosecond);

struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Face() {
    // If the library fails to start, the face is not opened; either failure leaves face null,
    // which the benchmarks check before use.
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kTtf, 0, &face)) face = nullptr;
    if (face) FT_Set_Pixel_Sizes(face, 0, kPixels);
  }
  // The face goes first, because closing the library also frees the faces still open in it.
  ~Face() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// Blends an 8-bit coverage image in the colour at (x, y) of the surface (top of the image).
void BlendGray(CBitmap& b, const u8* gray, s32 pitch, s32 w, s32 h, s32 x, s32 y, u8 r, u8 g,
               u8 bl) {
  for (s32 j = 0; j < h; ++j) {
    if (y + j < 0 || y + j >= kH) continue;
    u8* row = b.GetPixelAddress(0, y + j);
    for (s32 i = 0; i < w; ++i) {
      const s32 px = x + i;
      const u32 a = gray[j * pitch + i];
      // Uncovered pixels are skipped before any blending, and columns outside the surface are
      // clipped here as rows are above.
      if (!a || px < 0 || px >= kW) continue;
      u8* p = row + px * 4;
      // Bytes lie in memory as blue, green, red. The casts keep the sum signed: the text is darker
      // than the white ground, so the difference is negative and would wrap in unsigned
      // arithmetic.
      p[0] = u8(p[0] + ((s32(bl) - p[0]) * s32(a) + 127) / 255);
      p[1] = u8(p[1] + ((s32(g) - p[1]) * s32(a) + 127) / 255);
      p[2] = u8(p[2] + ((s32(r) - p[2]) * s32(a) + 127) / 255);
    }
  }
}

void FreeTypeRenderAndBlend(benchmark::State& state) {
  Face f;
  if (!f.face) {
    state.SkipWithError("no DejaVu font");
    return;
  }
  // FreeType metrics are in 1/64 pixel; adding 63 rounds up, so 833 (13.02 pixels) becomes 14.
  // This puts the baseline at l * 18 + ascent, from which bitmap_top measures upwards.
  const int ascent = int((f.face->size->metrics.ascender + 63) >> 6);
  Surface s;
  CMemoryDC dc(&s.bitmap);
  const auto lines = Paragraph();
  for (auto _ : state) {
    dc.FillRect(Rect32{0, 0, kW - 1, kH - 1}, 0xFFFFFF);
    for (int l = 0; l < kLines; ++l) {
      s32 pen = 2;
      FT_UInt previous = 0;
      for (char16_t ch : lines[std::size_t(l)]) {
        const FT_UInt index = FT_Get_Char_Index(f.face, ch);
        // Zero means there is no left neighbour yet, so the first glyph of a line is not kerned.
        if (previous) {
          FT_Vector k;
          if (!FT_Get_Kerning(f.face, previous, index, FT_KERNING_DEFAULT, &k)) pen += s32((k.x + 32) >> 6);
        }
        previous = index;
        // A glyph that fails to load is neither drawn nor advanced over, though it still counts as
        // the left neighbour of the next.
        if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
        const FT_GlyphSlot g = f.face->glyph;
        BlendGray(s.bitmap, g->bitmap.buffer, g->bitmap.pitch, s32(g->bitmap.width), s32(g->bitmap.rows),
                  pen + g->bitmap_left, l * 18 + ascent - g->bitmap_top, 0x10, 0x20, 0x40);
        pen += s32((g->advance.x + 32) >> 6);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}
BENCHMARK(FreeTypeRenderAndBlend)->Unit(benchmark::kMicrosecond);

// FreeType's glyph images rendered once beforehand: only the blending is measured.
void FreeTypePrerenderedBlend(benchmark::State& state) {
  Face f;
  if (!f.face) {
    state.SkipWithError("no DejaVu font");
    return;
  }
  const int ascent = int((f.face->size->metrics.ascender + 63) >> 6);
  struct Image {
    std::vector<u8> gray;
    s32 w = 0, h = 0, left = 0, top = 0, advance = 0;
  };
  // Indexed by character code. Entries outside 32 to 126, and glyphs that fail to load, keep zero
  // size and advance and so draw nothing.
  std::vector<Image> images(128);
  for (u32 c = 32; c < 127; ++c) {
    if (FT_Load_Char(f.face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
    const FT_GlyphSlot g = f.face->glyph;
    Image& im = images[c];
    im.w = s32(g->bitmap.width);
    im.h = s32(g->bitmap.rows);
    // Each load reuses the face's single glyph slot, so the pixels must be copied out. Rows are
    // packed without padding, which is why the width also serves as the pitch when blending.
    for (s32 j = 0; j < im.h; ++j)
      im.gray.insert(im.gray.end(), g->bitmap.buffer + j * g->bitmap.pitch, g->bitmap.buffer + j * g->bitmap.pitch + im.w);
    im.left = g->bitmap_left;
    im.top = g->bitmap_top;
    im.advance = s32((g->advance.x + 32) >> 6);
  }
  Surface s;
  CMemoryDC dc(&s.bitmap);
  const auto lines = Paragraph();
  for (auto _ : state) {
    dc.FillRect(Rect32{0, 0, kW - 1, kH - 1}, 0xFFFFFF);
    for (int l = 0; l < kLines; ++l) {
      s32 pen = 2;
      for (char16_t ch : lines[std::size_t(l)]) {
        const Image& im = images[ch & 127];
        BlendGray(s.bitmap, im.gray.data(), im.w, im.w, im.h, pen + im.left, l * 18 + ascent - im.top, 0x10, 0x20, 0x40);
        // Only the stored advance moves the pen; no kerning is looked up, unlike in
        // FreeTypeRenderAndBlend, so glyph positions may differ slightly between the two.
        pen += im.advance;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}
BENCHMARK(FreeTypePrerenderedBlend)->Unit(benchmark::kMicrosecond);

}  // namespace
