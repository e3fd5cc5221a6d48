// Page fonts on the small fixtures of tests/data (made by make_apf_fixtures.py): layout, text
// limits, drawing and clipping, the blend-table cache, and every fault of the corrupt files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;

std::vector<u8> Fixture(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

KOB::RCPtr<KOB::IBlock> Block(const std::vector<u8>& bytes) {
  KOB::RCPtr<KOB::IBlock> b = KOB::CreateMemBlock(256);
  b->SetSize(u32(bytes.size()));
  b->Write(0, bytes.data(), u32(bytes.size()));
  return b;
}

// The font of a fixture (possibly patched), with the shared drawer; null when it does not load.
std::unique_ptr<CPageFont> Open(std::vector<u8> bytes) {
  auto font = std::make_unique<CPageFont>();
  CFileStream* stream = new CFileStream(Block(bytes).Get());
  if (!font->Load(stream, true)) {
    delete stream;
    return nullptr;
  }
  font->SetDrawer(&CAAPageFontDrawer::Shared());
  return font;
}

struct GlyphCacheScope {
  GlyphCacheScope() { InitGlyphCache(); }
  ~GlyphCacheScope() { DoneGlyphCache(); }
};

// A white 24 x 24 surface of the format (the paletted one with 64 colours).
std::unique_ptr<CBitmap> Surface(s16 format, s32 w = 24, s32 h = 24) {
  CPalette* pal = nullptr;
  if (format == Indexed8) {
    pal = new CPalette;
    EXPECT_EQ(pal->SetCount(64), nullptr);
    for (u32 i = 0; i < 64; ++i) {
      const Color c{u8((i & 3) * 85), u8(((i >> 2) & 3) * 85), u8((i >> 4) * 85), 255};
      pal->SetEntry(i, &c);
    }
  }
  auto b = std::make_unique<CBitmap>();
  EXPECT_EQ(b->Create(w, h, format, pal, 1, 0), nullptr);
  CMemoryDC dc(b.get());
  const Color white{255, 255, 255, 255};
  u32 p = 0;
  dc.ColorToPixel(&white, p);
  dc.FillRect(Rect32{0, 0, w - 1, h - 1}, p);
  return b;
}

// Widths of the fixture: A (1, 3, 1), B (-1, 4, 0), C (0, 2, -2), '?' (0, 2, 1) the default;
// kerning A-B -1, A-C +2.
TEST(PageFont, LayoutTable) {
  auto font = Open(Fixture("apf-good.apf"));
  ASSERT_TRUE(font);
  struct Case {
    const char16_t* text;
    std::vector<s32> glyphLeft, cellLeft;
  } cases[] = {
      {u"", {0}, {0}},
      {u"A", {1, 5}, {0, 5}},
      {u"B", {0, 4}, {0, 4}},     // a negative first A is dropped
      {u"AB", {1, 3, 7}, {0, 4, 7}},  // kerning -1, then B's negative A
      {u"AC", {1, 7, 9}, {0, 7, 7}},  // kerning +2; C's negative C only in the cell advance
      {u"CA", {0, 1, 5}, {0, 0, 5}},
      {u"xA", {0, 4, 8}, {0, 3, 8}},  // x drawn as '?'
  };
  for (const Case& c : cases) {
    const s32 n = s32(std::char_traits<char16_t>::length(c.text));
    std::vector<s32> gl(n + 1, -99), cl(n + 1, -99), order(n + 1, -99), cls(n + 1, -99);
    std::vector<char16_t> copy(n + 1, u'#');
    ASSERT_EQ(font->LayoutText(c.text, -1, copy.data(), order.data(), gl.data(), cl.data(),
                               cls.data(), 16),
              1);
    EXPECT_EQ(gl, c.glyphLeft) << std::string(c.text, c.text + n);
    EXPECT_EQ(cl, c.cellLeft) << std::string(c.text, c.text + n);
    EXPECT_EQ(copy.back(), 0);
    for (s32 i = 0; i <= n; ++i) EXPECT_EQ(order[i], i);
  }
  // Without the default character a missing one adds nothing.
  auto bytes = Fixture("apf-good.apf");
  bytes[16] = 'z';
  auto bare = Open(bytes);
  ASSERT_TRUE(bare);
  s32 gl[3], cl[3];
  ASSERT_EQ(bare->LayoutText(u"xA", 2, nullptr, nullptr, gl, cl, nullptr, 16), 1);
  EXPECT_EQ((std::vector<s32>(gl, gl + 3)), (std::vector<s32>{0, 1, 5}));
  EXPECT_EQ((std::vector<s32>(cl, cl + 3)), (std::vector<s32>{0, 0, 5}));
  EXPECT_EQ(bare->HasChar('x'), 0);
  float a = 9, b = 9, c = 9;
  bare->GetCharWidths(a, b, c, 'x');
  EXPECT_EQ(a + b + c, 0.f);
}

TEST(PageFont, ClassesKerningAndDirectory) {
  auto font = Open(Fixture("apf-good.apf"));
  ASSERT_TRUE(font);
  s32 cls[6];
  ASSERT_EQ(font->LayoutText(u"A 1\u3000x", 5, nullptr, nullptr, nullptr, nullptr, cls, 8), 1);
  EXPECT_EQ((std::vector<s32>(cls, cls + 6)), (std::vector<s32>{1, 2, 0, 2, 1, -1}));
  EXPECT_EQ(font->GetKerning('A', 'B'), -1.f);
  EXPECT_EQ(font->GetKerning('A', 'C'), 2.f);
  EXPECT_EQ(font->GetKerning('B', 'A'), 0.f);
  EXPECT_EQ(font->GetKerning('A', 'A'), 0.f);
  EXPECT_STREQ(font->GetName(), "Tiny");
  EXPECT_STREQ(font->GetInfoText(), "fixture");
  EXPECT_EQ(font->GetDefaultChar(), u32('?'));
  EXPECT_EQ(font->HasFlags(1), 1);
  EXPECT_EQ(font->HasFlags(3), 0);
  AbcSizeKey key;
  font->GetSize(key);
  EXPECT_EQ(key.value1, 14.f);
  EXPECT_EQ(key.value2, 400.f);
  EXPECT_EQ(key.value3, 0);
  EXPECT_EQ(font->HasSize(key), 1);
  EXPECT_EQ(font->SelectSize(key), nullptr);
  key.value3 = 1;
  EXPECT_EQ(font->HasSize(key), 0);
  EXPECT_EQ(font->SelectSize(key), UNKNOWNERROR);
  AbcFontMetrics m;
  font->GetMetrics(m);
  EXPECT_EQ(m.metric[0], 10.f);
  EXPECT_EQ(m.metric[4], 2.f);
  float l, t, r, b;
  font->GetCharBox(l, t, r, b, 'A');
  EXPECT_EQ((std::vector<float>{l, t, r, b}), (std::vector<float>{1, 2, 3, 5}));
  char16_t dest[4];
  EXPECT_EQ(font->TransformText(u"abc", dest, 4), dest);
  EXPECT_EQ(font->TransformText(u"abcd", dest, 4), nullptr);
}

// 2,047 characters are drawn and measured, 2,048 are not.
TEST(PageFont, TextLengthLimit) {
  GlyphCacheScope cache;
  auto font = Open(Fixture("apf-good.apf"));
  ASSERT_TRUE(font);
  auto bitmap = Surface(X8R8G8B8);
  CMemoryDC dc(bitmap.get());
  for (s32 n : {2047, 2048, 3000}) {
    const std::u16string wide(std::size_t(n), u'B');
    const std::string utf8(std::size_t(n), 'B');
    const s32 expect = n < 2048 ? 3 * n + 1 : 0;  // B: -1, 4, 0
    EXPECT_EQ(DrawTextW(&dc, font.get(), 0, 0, wide.c_str(), -1, 0), expect) << n;
    EXPECT_EQ(DrawTextW(&dc, font.get(), 0, 0, wide.c_str(), n, 0), expect) << n;
    EXPECT_EQ(DrawTextUtf8(&dc, font.get(), 0, 0, utf8.c_str(), -1, 0), expect) << n;
    EXPECT_EQ(GetTextWidthUtf8(font.get(), utf8.c_str(), -1), expect) << n;
    EXPECT_EQ(GetTextWidthUtf8(font.get(), utf8.c_str(), n), expect) << n;
  }
  s32 gl[4] = {-7, -7, -7, -7};
  EXPECT_EQ(font->LayoutText(u"BBB", 3, nullptr, nullptr, gl, nullptr, nullptr, 3), 0);
  EXPECT_EQ(gl[0], -7);
  EXPECT_EQ(DrawTextUtf8(&dc, font.get(), 0, 0, "", -1, 0), 0);
  EXPECT_EQ(DrawTextUtf8(&dc, font.get(), 0, 0, "BB", 0, 0), 0);
  // A count past the end of a UTF-8 text stops at its end.
  EXPECT_EQ(GetTextWidthUtf8(font.get(), "BB", 10), 7);
  EXPECT_EQ(GetTextWidthUtf8(font.get(), "\xC3\xA9", -1), 3);  // one character, the default
}

// 'A' at (10, 10): box (1, 2)-(3, 5); runs 5 x level 7, 4 x level 3, 3 x level 0.
TEST(PageFont, DrawsRunsInEveryFormat) {
  GlyphCacheScope cache;
  auto font = Open(Fixture("apf-good.apf"));
  ASSERT_TRUE(font);
  const char* expect[] = {"...", "###", "##+", "+++", "...", nullptr};
  for (s16 format : {Indexed8, X1R5G5B5, R8G8B8, X8R8G8B8, R5G6B5, A8R8G8B8}) {
    auto bitmap = Surface(format);
    CMemoryDC dc(bitmap.get());
    const Color black{0, 0, 0, 255};
    u32 ink = 0;
    dc.ColorToPixel(&black, ink);
    ASSERT_EQ(font->DrawChar(&dc, 10, 10, 'A', ink), nullptr);
    for (int row = 0; expect[row]; ++row)
      for (int col = 0; col < 3; ++col) {
        const u32 p = dc.GetPixel(11 + col, 11 + row);
        Color c;
        dc.PixelToColor(&p, c);
        const char want = expect[row][col];
        SCOPED_TRACE(testing::Message() << "format " << format << " at " << col << "," << row);
        if (want == '.') {
          EXPECT_GE(c.red, 248);  // white in 5 bits reads back as 251
        } else if (want == '#') {
          EXPECT_LE(c.red, 3);
        } else if (format != Indexed8) {
          EXPECT_NEAR(c.red, 146, 8);  // 3/7 of the way from white to black
        }
      }
    EXPECT_EQ(font->DrawChar(&dc, 0, 0, 'z' + 1, ink), nullptr);  // drawn as '?'
    auto bare = Fixture("apf-good.apf");
    bare[16] = 'z';
    EXPECT_EQ(Open(bare)->DrawChar(&dc, 0, 0, 'x', ink), UNKNOWNERROR);
  }
}

// Every clip rectangle over the glyph, also through a shifted origin, gives the unclipped glyph
// cropped to it.
TEST(PageFont, ClippedGlyphEqualsCroppedGlyph) {
  GlyphCacheScope cache;
  auto font = Open(Fixture("apf-good.apf"));
  ASSERT_TRUE(font);
  for (s16 format : {Indexed8, X1R5G5B5, R8G8B8, A8R8G8B8}) {
    auto full = Surface(format, 12, 12);
    CMemoryDC fullDc(full.get());
    ASSERT_EQ(DrawTextW(&fullDc, font.get(), 2, 2, u"ABC", -1, 0), 9);
    const u32 white = full->GetPixel(0, 0);
    for (s32 l = 1; l < 11; ++l)
      for (s32 r = l; r < 11; ++r)
        for (s32 t = 2; t < 9; ++t)
          for (s32 b = t; b < 9; b += 2) {
            auto part = Surface(format, 12, 12);
            CMemoryDC dc(part.get());
            dc.OffsetOrigin(1, -1);
            dc.SetClipRect(Rect32{l - 1, t + 1, r - 1, b + 1});
            DrawTextW(&dc, font.get(), 1, 3, u"ABC", -1, 0);
            dc.OffsetOrigin(-1, 1);
            for (s32 y = 0; y < 12; ++y)
              for (s32 x = 0; x < 12; ++x) {
                const bool inside = x >= l && x <= r && y >= t && y <= b;
                const u32 want = inside ? full->GetPixel(x, y) : white;
                ASSERT_EQ(part->GetPixel(x, y), want)
                    << "format " << format << " clip " << l << "," << t << "-" << r << "," << b
                    << " at " << x << "," << y;
              }
          }
  }
}

TEST(GlyphCache, EvictsTheTableUsedLongestAgo) {
  GlyphCacheScope scope;
  CGlyphCache* cache = GetGlyphCache();
  ASSERT_NE(cache, nullptr);
  InitGlyphCache();  // keeps the existing cache
  ASSERT_EQ(GetGlyphCache(), cache);
  for (int i = 0; i < 16; ++i) {
    ASSERT_NE(cache->GetBlendTable(u8(i), 0, 0, 4, nullptr), nullptr);
    EXPECT_EQ(cache->GetEntry(i).blue, i);  // a fresh cache fills in index order
    EXPECT_EQ(cache->GetEntry(i).stamp, u32(i + 1));
  }
  // The same key twice in a row touches no stamp.
  cache->GetBlendTable(15, 0, 0, 4, nullptr);
  EXPECT_EQ(cache->GetCounter(), 16u);
  // Colour 0 used again: entry 1 is now the oldest, then 2.
  const u8* zero = cache->GetBlendTable(0, 0, 0, 4, nullptr);
  EXPECT_EQ(cache->GetEntry(0).stamp, 17u);
  cache->GetBlendTable(100, 0, 0, 4, nullptr);
  EXPECT_EQ(cache->GetEntry(1).blue, 100);
  cache->GetBlendTable(101, 0, 0, 4, nullptr);
  EXPECT_EQ(cache->GetEntry(2).blue, 101);
  // The kind is part of the key; the fourth byte of the colour is not passed at all.
  cache->GetBlendTable(0, 0, 0, 3, nullptr);
  EXPECT_EQ(cache->GetEntry(3).kind, 3);
  EXPECT_EQ(cache->GetBlendTable(0, 0, 0, 4, nullptr), zero);
  EXPECT_EQ(cache->GetBlendTable(0, 0, 0, 2, nullptr), nullptr);
  DoneGlyphCache();
  EXPECT_EQ(GetGlyphCache(), nullptr);
  DoneGlyphCache();  // harmless without a cache
}

// Level 0 is the destination, level 7 the colour, for every kind.
TEST(GlyphCache, TableEnds) {
  GlyphCacheScope scope;
  CGlyphCache* cache = GetGlyphCache();
  const u8 blue = 200, green = 100, red = 30;
  const u8* t4 = cache->GetBlendTable(blue, green, red, 4, nullptr);
  for (int d = 0; d < 256; ++d) {
    EXPECT_EQ(t4[d], d);
    EXPECT_EQ(t4[7 * 256 + d], red);
    EXPECT_EQ(t4[2048 + 7 * 256 + d], green);
    EXPECT_EQ(t4[4096 + 7 * 256 + d], blue);
  }
  for (u16 kind : {3, 6}) {
    const u16* t = reinterpret_cast<const u16*>(cache->GetBlendTable(blue, green, red, kind, nullptr));
    const int shift = kind == 3 ? 10 : 11, gbits = kind == 3 ? 5 : 6;
    for (int r = 0; r < 32; ++r) {
      EXPECT_EQ(t[r * 8], r << shift);
      EXPECT_EQ(t[r * 8 + 7], (red >> 3) << shift);
    }
    for (int gb = 0; gb < 1 << (gbits + 5); ++gb) {
      EXPECT_EQ(t[256 + gb * 8], gb);
      EXPECT_EQ(t[256 + gb * 8 + 7], (green >> (8 - gbits)) << 5 | blue >> 3);
    }
  }
  auto bitmap = Surface(Indexed8);
  CPalette* pal = bitmap->GetPalette();
  const u8* t1 = cache->GetBlendTable(255, 0, 0, 1, pal);
  for (u32 e = 0; e < 64; ++e) EXPECT_EQ(t1[e * 8 + 7], 3u) << e;  // pure blue is entry 3
  for (u32 e = 0; e < 64; ++e) EXPECT_EQ(t1[e * 8], e) << e;
}

// The corrupt fixtures: each either does not load or loads with the damaged part missing, and
// nothing reads outside the file or the page. A record or page past the file's end (a file cut
// short) is no font.
TEST(PageFont, CorruptFiles) {
  GlyphCacheScope cache;
  struct Case {
    const char* file;
    bool loads;
    bool hasA;   // HasChar: the page table still names it
    bool drawsA;
  } cases[] = {
      {"apf-good.apf", true, true, true},
      {"apf-bad-magic.apf", false, false, false},
      {"apf-directory-past-file.apf", false, false, false},
      {"apf-directory-short.apf", false, false, false},
      {"apf-size-table-past-directory.apf", false, false, false},
      {"apf-name-past-directory.apf", true, true, true},
      {"apf-size-record-past-file.apf", false, false, false},
      {"apf-page-table-past-record.apf", true, false, false},
      {"apf-page-past-file.apf", false, false, false},
      {"apf-page-size-huge.apf", false, false, false},
      {"apf-glyphs-past-page.apf", true, true, false},
      {"apf-kerning-past-page.apf", true, true, false},
      {"apf-run-area-past-page.apf", true, true, false},
      {"apf-run-offset-past-area.apf", true, true, false},
      {"apf-run-offsets-descending.apf", true, true, false},
      {"apf-glyph-box-huge.apf", true, true, false},
      {"apf-runs-end-early.apf", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto font = Open(Fixture(c.file));
    ASSERT_EQ(bool(font), c.loads);
    if (!font) continue;
    EXPECT_EQ(font->HasChar('A'), int(c.hasA));
    auto bitmap = Surface(X8R8G8B8);
    CMemoryDC dc(bitmap.get());
    EXPECT_EQ(font->DrawChar(&dc, 10, 10, 'A', 0) == nullptr, c.drawsA);
    float a, b, cc;
    font->GetCharWidths(a, b, cc, 'A');
    EXPECT_EQ(a, c.drawsA ? 1.f : 0.f);
    font->GetKerning('A', 'B');
    DrawTextW(&dc, font.get(), 0, 0, u"ABC?x", -1, 0);
  }
  auto named = Open(Fixture("apf-name-past-directory.apf"));
  EXPECT_EQ(named->GetName(), nullptr);
  // Runs that end early: the first five pixels are drawn, the rest stays white.
  auto early = Open(Fixture("apf-runs-end-early.apf"));
  auto bitmap = Surface(X8R8G8B8);
  CMemoryDC dc(bitmap.get());
  ASSERT_EQ(early->DrawChar(&dc, 10, 10, 'A', 0), nullptr);
  EXPECT_EQ(bitmap->GetPixel(11, 12) & 0xFFFFFF, 0u);
  EXPECT_EQ(bitmap->GetPixel(12, 13) & 0xFFFFFF, 0u);
  EXPECT_EQ(bitmap->GetPixel(13, 13) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(bitmap->GetPixel(11, 14) & 0xFFFFFF, 0xFFFFFFu);
}

// A font cut short anywhere is no font: every cut of a whole font is refused when it is loaded,
// rather than drawing the lost characters as nothing.
TEST(PageFont, EveryCutIsRefused) {
  const auto good = Fixture("apf-good.apf");
  ASSERT_TRUE(Open(good));
  for (std::size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(Open(std::vector<u8>(good.begin(), good.begin() + std::ptrdiff_t(size))));
  }
}

// The drawer on its own takes any box and pen: extreme ones draw nothing and never overflow.
TEST(PageFont, DrawerTakesExtremeBoxes) {
  GlyphCacheScope cache;
  auto bitmap = Surface(X8R8G8B8, 8, 8);
  CMemoryDC dc(bitmap.get());
  const u8 runs[] = {0xFF, 0xFF, 0xFF};
  const s32 big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
  struct Case {
    s32 x, y;
    Rect32 box;
  } cases[] = {
      {big, big, {0, 0, 3, 3}},
      {small, small, {0, 0, 3, 3}},
      {0, 0, {small, small, big, big}},
      {small, 0, {0, 0, big, 2}},
      {0, big, {0, small, 3, 0}},
      {2, 2, {0, 0, 3, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CAAPageFontDrawer::Shared().Draw(&dc, c.x, c.y, 0, c.box, runs, 3), nullptr);
  EXPECT_EQ(bitmap->GetPixel(3, 3) & 0xFFFFFF, 0u);  // the last, ordinary glyph is drawn
}

// A size record that cannot be read keeps the selected size and its pages.
TEST(PageFont, FailedSizeSelectionKeepsTheSize) {
  auto bytes = Fixture("apf-good.apf");
  // A second size table entry would not fit the directory: grow the directory by one entry
  // whose record is too short for its page table (its offset is set below).
  const u32 table = u32(bytes[28] | bytes[29] << 8);
  std::vector<u8> entry(20, 0);
  entry[0] = 16;
  entry[16] = 60;
  bytes.insert(bytes.begin() + table + 20, entry.begin(), entry.end());
  // Everything after the directory moved by 20 bytes: patch the offsets that point there.
  auto patch = [&](std::size_t at, u32 add) {
    u32 v;
    std::memcpy(&v, &bytes[at], 4);
    v += add;
    std::memcpy(&bytes[at], &v, 4);
  };
  patch(4, 20);
  bytes[24] = 2;
  patch(table + 12, 20);
  const u32 record = u32(bytes[table + 12] | bytes[table + 13] << 8);
  patch(record + 60, 20);
  patch(record + 76, 20);
  bytes[table + 20 + 12] = bytes[table + 12], bytes[table + 20 + 13] = bytes[table + 13];
  auto font = Open(bytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->GetSizeCount(), 2u);
  float a, b, c;
  font->GetCharWidths(a, b, c, 'A');
  ASSERT_EQ(b, 3.f);
  AbcSizeKey key{16, 0, 0};
  EXPECT_EQ(font->HasSize(key), 1);
  EXPECT_EQ(font->SelectSize(key), UNKNOWNERROR);
  font->GetSize(key);
  EXPECT_EQ(key.value1, 14.f);
  font->GetCharWidths(a, b, c, 'A');
  EXPECT_EQ(b, 3.f);
}

TEST(PageFont, LoadThroughTheFileSystem) {
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  const auto bytes = Fixture("apf-good.apf");
  fs->Put("ui/doka/Fonts/Tiny.apf", std::string(bytes.begin(), bytes.end()));
  fs->Put("ui/doka/Fonts/Broken.apf", "ABC");
  KOB::FS::SetRoot(fs.Get());
  CPageFont* font = LoadPageFont("ui/doka/Fonts/Tiny.apf");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->HasChar('B'), 1);
  delete font;
  EXPECT_EQ(LoadPageFont("ui/doka/Fonts/Missing.apf"), nullptr);
  EXPECT_EQ(LoadPageFont("ui/doka/Fonts/Broken.apf"), nullptr);
  EXPECT_EQ(LoadPageFont("../outside.apf"), nullptr);
  KOB::FS::ClearRoot();
}

// The font deletes only a stream it owns, and a stream it failed to load stays the caller's.
TEST(PageFont, StreamOwnership) {
  auto good = Block(Fixture("apf-good.apf"));
  auto bad = Block(Fixture("apf-bad-magic.apf"));
  CFileStream borrowed(good.Get());
  {
    CPageFont font;
    ASSERT_EQ(font.Load(&borrowed, false), 1);
    // Reloading from the stream it reads keeps the stream alive.
    ASSERT_EQ(font.Load(&borrowed, false), 1);
    EXPECT_EQ(font.HasChar('B'), 1);
  }
  EXPECT_EQ(borrowed.GetSize(), u32(Fixture("apf-good.apf").size()));

  CPageFont font;
  CFileStream* owned = new CFileStream(good.Get());
  ASSERT_EQ(font.Load(owned, true), 1);
  ASSERT_EQ(font.Load(owned, true), 1);
  CFileStream* refused = new CFileStream(bad.Get());
  EXPECT_EQ(font.Load(refused, true), 0);
  delete refused;
  font.Clear();
  EXPECT_EQ(font.Load(nullptr, true), 0);
}

}  // namespace
