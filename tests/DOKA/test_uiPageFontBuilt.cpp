// Page fonts built by apftool from the DejaVu fonts of the system, read back through the page
// font and compared with FreeType; and a golden sheet of texts drawn in every drawable format.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiPageFont.h"
#include "KOB/blkMemBlock.h"
#include "FormatSheet.h"
#include "apfBuild.h"
#include "support/Golden.h"

namespace {

using namespace DOKA;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Runs apftool build; the font's bytes, empty on failure.
std::vector<u8> BuildFont(const std::string& ttf, int pixels) {
  const std::string dir = ::testing::TempDir();
  // Test programs run in shards at once: each process builds into a file of its own.
  const std::string out = dir + "/page-" + std::to_string(getpid()) + "-" + std::to_string(pixels) + "-" +
                          std::filesystem::path(ttf).stem().string() + ".apf";
  const std::string command = std::string("'") + APFTOOL_PATH + "' build '" + kDejaVu + ttf +
                              "' " + std::to_string(pixels) + " '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  std::vector<u8> bytes{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(out);
  return bytes;
}

std::unique_ptr<CPageFont> Open(const std::vector<u8>& bytes) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(4096);
  block->SetSize(u32(bytes.size()));
  block->Write(0, bytes.data(), u32(bytes.size()));
  auto font = std::make_unique<CPageFont>();
  CFileStream* stream = new CFileStream(block.Get());
  if (!font->Load(stream, true)) {
    delete stream;
    return nullptr;
  }
  font->SetDrawer(&CAAPageFontDrawer::Shared());
  return font;
}

struct FreeType {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FreeType(const std::string& ttf, int pixels) {
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, (kDejaVu + ttf).c_str(), 0, &face)) return;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  }
  ~FreeType() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

struct CacheScope {
  CacheScope() { InitGlyphCache(); }
  ~CacheScope() { DoneGlyphCache(); }
};

// Every character of the built font has FreeType's widths, box and kerning, and drawn white on
// black its pixels are FreeType's coverage within one of the eight levels.
TEST(PageFontBuilt, MatchesFreeType) {
  CacheScope cache;
  for (const auto& [ttf, pixels] : {std::pair<std::string, int>{"DejaVuSans.ttf", 14},
                                    std::pair<std::string, int>{"DejaVuSans-Bold.ttf", 16}}) {
    SCOPED_TRACE(ttf);
    auto font = Open(BuildFont(ttf, pixels));
    ASSERT_TRUE(font);
    FreeType ft(ttf, pixels);
    ASSERT_TRUE(ft.face);
    const int ascent = int((ft.face->size->metrics.ascender + 63) >> 6);
    AbcFontMetrics m;
    font->GetMetrics(m);
    EXPECT_EQ(m.metric[3], float(ascent));
    int checked = 0;
    for (const auto& [first, last] : ApfTool::DefaultRanges())
      for (u32 code = first; code <= last; ++code) {
        SCOPED_TRACE(code);
        const FT_UInt index = FT_Get_Char_Index(ft.face, code);
        ASSERT_EQ(font->HasChar(code), index ? 1 : 0);
        if (!index) continue;
        ASSERT_EQ(FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL), 0);
        const FT_GlyphSlot slot = ft.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        float a, b, c;
        font->GetCharWidths(a, b, c, code);
        EXPECT_EQ(a + b + c, float((slot->advance.x + 32) >> 6));
        if (!bm.width || !bm.rows) continue;
        EXPECT_EQ(a, float(slot->bitmap_left));
        EXPECT_EQ(b, float(bm.width));
        float l, t, r, btm;
        font->GetCharBox(l, t, r, btm, code);
        // The pen given to DrawChar already stands A past the cell: the box starts there.
        EXPECT_EQ(l, 0.0f);
        EXPECT_EQ(t, float(ascent - slot->bitmap_top));
        EXPECT_EQ(r - l + 1, float(bm.width));
        EXPECT_EQ(btm - t + 1, float(bm.rows));
        // Drawn white on black at (8, 8): the level read back from the red channel.
        CBitmap target;
        ASSERT_EQ(target.Create(64, 64, X8R8G8B8, nullptr, 1, 0), nullptr);
        CMemoryDC dc(&target);
        dc.FillRect(Rect32{0, 0, 63, 63}, 0);
        ASSERT_EQ(font->DrawChar(&dc, 8, 8, code, 0xFFFFFF), nullptr);
        for (unsigned y = 0; y < bm.rows; ++y)
          for (unsigned x = 0; x < bm.width; ++x) {
            const u32 p = target.GetPixel(8 + s32(l) + s32(x), 8 + s32(t) + s32(y));
            const double drawn = double((p >> 16) & 255) * 7 / 255;
            const double wanted = double(bm.buffer[std::ptrdiff_t(y) * bm.pitch + x]) * 7 / 255;
            ASSERT_LE(std::fabs(drawn - wanted), 1.0) << "at " << x << "," << y;
          }
        ++checked;
      }
    EXPECT_GT(checked, 150);
    // Kerning between the Latin letters as FreeType rounds it to pixels.
    int pairs = 0;
    for (u32 first = 'A'; first <= 'z'; ++first)
      for (u32 second = 'A'; second <= 'z'; ++second) {
        FT_Vector k{0, 0};
        FT_Get_Kerning(ft.face, FT_Get_Char_Index(ft.face, first),
                       FT_Get_Char_Index(ft.face, second), FT_KERNING_DEFAULT, &k);
        const long want = k.x >= 0 ? (k.x + 32) >> 6 : -((-k.x + 32) >> 6);
        EXPECT_EQ(font->GetKerning(first, second), float(want)) << first << " " << second;
        pairs += want != 0;
      }
    EXPECT_GT(pairs, 0);
  }
}

// A font loaded anew answers from the new file only, widths and kerning of every character
// below 128 as a fresh font of that file does.
// A built font, with the default ranges' many pages, cut short from its first 200 bytes to its
// last page's end, is no font: none of the cuts loads to draw its lost letters as nothing.
TEST(PageFontBuilt, EveryCutIsRefused) {
  const auto whole = BuildFont("DejaVuSans.ttf", 14);
  ASSERT_GT(whole.size(), 1000u);
  ASSERT_TRUE(Open(whole));
  for (std::size_t cut : {std::size_t(200), whole.size() / 8, whole.size() / 4, whole.size() / 2,
                          whole.size() * 3 / 4, whole.size() * 7 / 8, whole.size() - 100,
                          whole.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(Open(std::vector<u8>(whole.begin(), whole.begin() + std::ptrdiff_t(cut))));
  }
}

TEST(PageFontBuilt, ReloadForgetsTheOldFile) {
  const std::vector<u8> sans = BuildFont("DejaVuSans.ttf", 14),
                        bold = BuildFont("DejaVuSans-Bold.ttf", 16);
  auto font = Open(sans), fresh = Open(bold), old = Open(sans);
  ASSERT_TRUE(font && fresh && old);
  auto widths = [](CPageFont& f, u32 ch) {
    float a, b, c;
    f.GetCharWidths(a, b, c, ch);
    return std::vector<float>{a, b, c};
  };
  for (u32 ch = 0; ch < 128; ++ch) widths(*font, ch);
  for (u32 first = 32; first < 128; ++first)
    for (u32 second = 32; second < 128; ++second) font->GetKerning(first, second);
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(4096);
  block->SetSize(u32(bold.size()));
  block->Write(0, bold.data(), u32(bold.size()));
  CFileStream* stream = new CFileStream(block.Get());
  ASSERT_TRUE(font->Load(stream, true));
  int differs = 0;
  for (u32 ch = 0; ch < 128; ++ch) {
    ASSERT_EQ(widths(*font, ch), widths(*fresh, ch)) << ch;
    differs += widths(*fresh, ch) != widths(*old, ch);
  }
  EXPECT_GT(differs, 0);
  for (u32 first = 32; first < 128; ++first)
    for (u32 second = 32; second < 128; ++second)
      ASSERT_EQ(font->GetKerning(first, second), fresh->GetKerning(first, second))
          << first << " " << second;
}

// A drawn text's ink starts A of its first character past the pen and ends within the width the
// layout measures, so that highlights and cells sized by that width hold the whole text.
TEST(PageFontBuilt, InkStaysWithinTheMeasuredWidth) {
  CacheScope cache;
  auto regular = Open(BuildFont("DejaVuSans.ttf", 14));
  auto bold = Open(BuildFont("DejaVuSans-Bold.ttf", 16));
  ASSERT_TRUE(regular && bold);
  const struct {
    CPageFont* font;
    const char* text;
  } cases[] = {{regular.get(), "Houses"},       {regular.get(), "about governor. This"},
               {regular.get(), "Map editor"},   {regular.get(), "1024 x 768 (32 bits)"},
               {bold.get(), "Main Menu"},       {bold.get(), "(Wavy)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CBitmap target;
    ASSERT_EQ(target.Create(320, 32, X8R8G8B8, nullptr, 1, 0), nullptr);
    CMemoryDC dc(&target);
    dc.FillRect(Rect32{0, 0, 319, 31}, 0);
    const s32 x = 10;
    const s32 width = DrawTextUtf8(&dc, c.font, x, 4, c.text, -1, 0xFFFFFF);
    EXPECT_EQ(width, GetTextWidthUtf8(c.font, c.text, -1));
    s32 first = -1, last = -1;
    for (s32 px = 0; px < 320; ++px)
      for (s32 y = 0; y < 32; ++y)
        if (target.GetPixel(px, y) & 0xFFFFFF) {
          if (first < 0) first = px;
          last = px;
          break;
        }
    float a, b, cw;
    c.font->GetCharWidths(a, b, cw, u32(u8(c.text[0])));
    EXPECT_EQ(first, x + s32(a));
    EXPECT_LE(last, x + width - 1);
    EXPECT_GE(last, x + width - 3);
  }
}

// One line of small text in the regular and the bold font: even spacing between the letters.
TEST(PageFontBuilt, GoldenLineOfText) {
  CacheScope cache;
  auto regular = Open(BuildFont("DejaVuSans.ttf", 14));
  auto bold = Open(BuildFont("DejaVuSans-Bold.ttf", 14));
  ASSERT_TRUE(regular && bold);
  const int W = 320, H = 40;
  CBitmap surf;
  ASSERT_EQ(surf.Create(W, H, X8R8G8B8, nullptr, 1, 0), nullptr);
  CMemoryDC dc(&surf);
  dc.FillRect(Rect32{0, 0, W - 1, H - 1}, 0x203050);
  DrawTextUtf8(&dc, regular.get(), 4, 2, "Houses about the governor. This Map editor", -1, 0xFFFFFF);
  DrawTextUtf8(&dc, bold.get(), 4, 21, "Main Menu: 1024 x 768 (32 bits)", -1, 0xFFD040);
  KOBTest::Picture p;
  p.width = W;
  p.height = H;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const u32 v = surf.GetPixel(x, y);
      p.bgra.insert(p.bgra.end(), {u8(v), u8(v >> 8), u8(v >> 16), 255});
    }
  // Another FreeType may hint a few pixels differently.
  EXPECT_TRUE(KOBTest::MatchesGolden("doka-text-line-320x40.png", p, 48, 0.02));
}

// Two lines of text in each drawable format on a dark ground; the alpha surface has a
// transparent and a half-transparent band under the text.
TEST(PageFontBuilt, GoldenSheetInEveryFormat) {
  CacheScope cache;
  auto regular = Open(BuildFont("DejaVuSans.ttf", 14));
  auto bold = Open(BuildFont("DejaVuSans-Bold.ttf", 16));
  ASSERT_TRUE(regular && bold);
  const int W = 168, H = 44;
  KOBTest::Picture sheet = DokaTest::MakeSheet(W, H);
  for (int f = 0; f < 6; ++f) {
    CBitmap surf;
    ASSERT_TRUE(DokaTest::CreatePanel(surf, f, W, H));
    CMemoryDC dc(&surf);
    auto px = [&dc](u32 argb) { return DokaTest::PixelOf(dc, argb); };
    dc.FillRect(Rect32{0, 0, W - 1, H - 1}, px(0xFF203050));
    if (DokaTest::kSheetFormats[f] == A8R8G8B8) {
      for (s32 y = 0; y < H; ++y) std::memset(surf.GetPixelAddress(72, y), 0, 32 * 4);
      dc.FillRect(Rect32{104, 0, 135, H - 1}, px(0x80FFFFFF));
    }
    DrawTextUtf8(&dc, regular.get(), 2, 2, "AVA Wa fi 09 \xE2\x80\x94 \xE2\x80\x9Cok\xE2\x80\x9D\xE2\x80\xA6",
                 -1, px(0xFFFFFFFF));
    // Clipped at the bottom and right, through a shifted origin.
    dc.OffsetOrigin(3, 20);
    dc.SetClipRect(Rect32{0, 0, W - 50, 14});
    DrawTextUtf8(&dc, bold.get(), 0, 0, "Bold \xC3\xA9t\xC3\xA9 g\xC3\xA5r Wqy", -1, px(0xFFFFD040));
    dc.OffsetOrigin(-3, -20);
    DokaTest::CopyPanel(sheet, dc, f, W, H);
  }
  // Another FreeType may hint a few pixels differently.
  EXPECT_TRUE(KOBTest::MatchesGolden("doka-page-fonts-504x88.png", sheet, 48, 0.02));
}

}  // namespace
