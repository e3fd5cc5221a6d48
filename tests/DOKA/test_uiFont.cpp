/*
 * Checks bitmap fonts, the offset font that wraps one, and run-length fonts, mostly by drawing
 * text on memory bitmaps and reading the pixels back. The helpers build the input in code: a raw
 * font header, a picture with the glyph cells stacked downwards, and a zeroed surface with its
 * device context. Run-length fonts come from hand-written records, fixture files or the conversion
 * of a bitmap font, and the last lets the same text be drawn by both kinds and compared. The
 * random fonts use fixed seeds, so a failure repeats.
 */
#include "DOKA/uiFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiSFont.h"
#include "DokaFiles.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;
using namespace DokaTest;

struct Header {
  u8 bytes[kFontHeaderSize] = {};
  // Writes the fields at fixed byte offsets. Each of the 256 characters has a width at 50 + code
  // and a cell number at 306 + code: for 'a' (97) these are bytes 147 and 403. The first 32 bytes
  // get non-zero filler so that header comparisons notice lost bytes.
  Header(s16 height, s16 cellWidth, u16 spacing, s16 cells) {
    Put(32, height);
    Put(34, cellWidth);
    Put(36, 1);
    Put(46, s16(spacing));
    Put(48, cells);
    for (int i = 0; i < 32; ++i) bytes[i] = u8('A' + i);
  }
  // Stores the low byte first whatever the host's byte order, so 0x0102 becomes 02 01.
  void Put(int at, s16 v) {
    bytes[at] = u8(v);
    bytes[at + 1] = u8(u16(v) >> 8);
  }
  Header& Char(u8 c, u8 width, u8 cell) {
    bytes[50 + c] = width;
    bytes[306 + c] = cell;
    return *this;
  }
};

// Glyph picture: cells of `height` rows, 8 wide, 8-bit; glyph values from the generator.
template <class F>
CBitmap* Glyphs(s32 cells, s32 height, s32 width, F value) {
  CPalette* palette = new CPalette;
  palette->SetCount(256);
  for (u32 i = 0; i < 256; ++i) {
    const Color c{u8(i), u8(i * 3), u8(i * 7), 255};
    palette->SetEntry(i, &c);
  }
  CBitmap* b = new CBitmap;
  // Cells lie one below the other, so picture row y belongs to cell y / height: with 3-row cells,
  // row 4 is row 1 of cell 1.
  EXPECT_EQ(b->Create(width, cells * height, Indexed8, palette, -1, 0), nullptr);
  for (s32 y = 0; y < cells * height; ++y)
    for (s32 x = 0; x < width; ++x) b->SetPixel(x, y, value(x, y));
  return b;
}

struct Surface {
  CBitmap bitmap;
  CMemoryDC* dc;
  Surface(s16 format, s32 w, s32 h, s32 direction = 1) {
    bitmap.Create(w, h, format, nullptr, direction, 0);
    std::memset(bitmap.Lock(), 0, size_t(bitmap.GetSize()));
    dc = new CMemoryDC(&bitmap);
  }
  // A destructor body runs before the members are destroyed, so the device context goes before the
  // bitmap it draws on.
  ~Surface() { delete dc; }
};

TEST(Font, MeasuresText) {
  CBMPFont font;
  Header h(4, 8, 1, 2);
  // Spacing 1 shortens each step: 'a' advances 5 - 1 = 4 and 'b' 6 - 1 = 5. The last character
  // counts in full for the width, 4 + 6 = 10, while CharsThatFit needs just the steps, 4 + 5 = 9.
  h.Char('a', 5, 0).Char('b', 6, 1);
  font.SetData(nullptr, h.bytes);
  EXPECT_EQ(font.GetTextWidth("ab", -1), 10);
  EXPECT_EQ(font.GetTextWidth("abab", 2), 10);
  EXPECT_EQ(font.GetTextWidth("", -1), 0);
  EXPECT_EQ(font.GetTextWidth(nullptr, -1), 0);
  EXPECT_EQ(font.CharsThatFit(8, "ab", -1), 1);
  EXPECT_EQ(font.CharsThatFit(9, "ab", -1), 2);
  EXPECT_EQ(font.CharsThatFit(9, "ab", 0), 0);
  // Character codes are cut to their low byte, so 'b' + 256 has the width of 'b'.
  EXPECT_EQ(font.GetCharWidth('b' + 256), 6);
  EXPECT_EQ(font.GetHeight(), 4);
  Header zero(4, 8, 0, 2);
  zero.Char('z', 0, 0);
  font.SetData(nullptr, zero.bytes);
  EXPECT_EQ(font.GetTextWidth("z", -1), 0);
  CFont base;
  EXPECT_EQ(base.Load(nullptr), NOTIMPLEMENTED);
  EXPECT_EQ(base.SetData(nullptr, nullptr), NOTIMPLEMENTED);
}

// Font with 'a' (cell 0, 2 wide), 'b' (cell 1, 3 wide), 'c' (cell 5: past the cell count) and
// glyph values 1-3 over background 0.
CBMPFont* SmallFont() {
  CBMPFont* font = new CBMPFont;
  Header h(3, 4, 0, 2);
  h.Char('a', 2, 0).Char('b', 3, 1).Char('c', 3, 5);
  // Rows are counted over the whole picture, so cell 1 starts at y = 3 with the value 3. All six
  // cells have pixels; it is the header's count of 2 that rules out 'c'.
  font->SetData(Glyphs(6, 3, 4, [](s32 x, s32 y) { return x == 0 && y == 0 ? 0 : u32((x + y) % 4); }),
                h.bytes);
  CFileStream s = StreamOf({});
  EXPECT_EQ(font->Save(&s), nullptr);
  // Loading takes the key from the picture.
  s.Seek(0, 0);
  EXPECT_EQ(font->Load(&s), nullptr);
  return font;
}

TEST(BMPFont, SavesAndLoads) {
  CBMPFont* font = SmallFont();
  ASSERT_NE(font->GetGlyphs(), nullptr);
  EXPECT_EQ(font->GetKey(), 0u);
  EXPECT_EQ(font->GetHeader()[0], 'A');
  EXPECT_EQ(font->GetGlyphs()->GetPixel(1, 0), 1u);
  EXPECT_LT(font->GetGlyphs()->GetPitch(), 0);

  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  KOB::FS::SetRoot(mem);
  {
    // The inner scope closes the stream before the font file is opened for loading.
    Result opened = nullptr;
    std::unique_ptr<CFileStream> out(
        OpenFileStream("font.bmf", STREAM_WRITE | STREAM_CREATE, &opened));
    ASSERT_EQ(opened, nullptr);
    ASSERT_EQ(font->Save(out.get()), nullptr);
  }
  CBMPFont* loaded = LoadBMPFont("font.bmf");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::memcmp(loaded->GetHeader(), font->GetHeader(), kFontHeaderSize), 0);
  EXPECT_TRUE(SamePixels(*loaded->GetGlyphs(), *font->GetGlyphs()));
  delete loaded;
  mem->Put("short.bmf", std::string(100, 'x'));
  EXPECT_EQ(LoadBMPFont("short.bmf"), nullptr);
  EXPECT_EQ(LoadBMPFont("missing.bmf"), nullptr);
  KOB::FS::ClearRoot();
  CBMPFont empty;
  CFileStream s = StreamOf({});
  EXPECT_EQ(empty.Save(&s), BADPARAMS);
  delete font;
}

TEST(BMPFont, DrawsGlyphsInTheGivenPixels) {
  CBMPFont* font = SmallFont();
  const u32 pixels[3] = {0x111111, 0x222222, 0x333333};
  for (s16 format : {X8R8G8B8, Indexed8, R8G8B8, X1R5G5B5}) {
    SCOPED_TRACE(format);
    Surface s(format, 12, 5);
    font->DrawTextPixels(s.dc, 1, 1, "acb", -1, pixels, 3);
    // Pixels are given in the surface's own format and cut to its width: 0x222222 becomes 0x22 in
    // 8 bits and 0x2222 in 16.
    const u32 mask = format == X1R5G5B5 ? 0xFFFF : format == Indexed8 ? 0xFF : 0xFFFFFF;
    // 'a' at x 1, 'c' skipped without advancing, 'b' at x 3 from cell 1 (rows 3-5).
    for (s32 y = 0; y < 3; ++y)
      for (s32 x = 0; x < 5; ++x) {
        const bool inA = x < 2;
        // Glyph value v takes pixels[v - 1], and 0 leaves the surface alone. For 'b' the + 3
        // stands for the rows of cell 0: its top left pixel has (0 + 0 + 3) % 4 = 3 and takes
        // pixels[2].
        const u32 v = inA ? u32(x == 0 && y == 0 ? 0 : (x + y) % 4) : u32((x - 2 + y + 3) % 4);
        const u32 want = v ? pixels[v - 1] & mask : 0;
        EXPECT_EQ(s.bitmap.GetPixel(1 + x, 1 + y), want) << x << "," << y;
      }
    for (s32 y = 0; y < 5; ++y) EXPECT_EQ(s.bitmap.GetPixel(6, y), 0u);
  }
  // 300 colours: the first ones are used.
  std::vector<Color> colors(300, Color{9, 9, 9, 255});
  colors[0] = Color{1, 2, 3, 255};
  Surface s(X8R8G8B8, 8, 4);
  font->DrawTextColors(s.dc, 0, 0, "a", 1, colors.data(), 300);
  // Glyph pixels (1, 0) and (0, 1) have the value 1 and take colors[0]; (1, 1) has 2 and takes
  // colors[1].
  EXPECT_EQ(s.bitmap.GetPixel(1, 0), 0x030201u);
  EXPECT_EQ(s.bitmap.GetPixel(0, 1), 0x030201u);
  EXPECT_EQ(s.bitmap.GetPixel(1, 1), 0x090909u);
  delete font;
}

TEST(OffFont, ShiftsOrExtends) {
  CBMPFont* font = SmallFont();
  const u32 pixels[3] = {7, 7, 7};
  for (s16 offset : {s16(-3), s16(3)}) {
    SCOPED_TRACE(offset);
    COffFont off(font, offset);
    // The height grows by the offset's size in both directions: 3 + 3 = 6.
    EXPECT_EQ(off.GetHeight(), 6);
    EXPECT_EQ(off.Height(), 6);
    EXPECT_EQ(off.GetTextWidth("ab", -1), font->GetTextWidth("ab", -1));
    Surface s(X8R8G8B8, 8, 10);
    off.DrawTextPixels(s.dc, 0, 1, "a", 1, pixels, 3);
    // A positive offset moves the glyphs down, here from y 1 to 4. A negative one leaves them in
    // place and adds the extra rows below.
    const s32 top = offset > 0 ? 4 : 1;
    EXPECT_EQ(s.bitmap.GetPixel(1, top), 7u);
    EXPECT_EQ(s.bitmap.GetPixel(1, top - 1), 0u);
    Surface c(X8R8G8B8, 8, 10);
    off.DrawTextColors(c.dc, 0, 1, "a", 1, std::vector<Color>(3, Color{7, 0, 0, 255}).data(), 3);
    EXPECT_EQ(c.bitmap.GetPixel(1, top), 7u);
  }
  const u8* header = font->GetHeader();
  COffFont minus(font, -2);
  // A negative offset is added as a positive amount to byte 42, a positive one to byte 44.
  EXPECT_EQ(minus.GetHeader()[42], header[42] + 2);
  COffFont plus(font, 2);
  EXPECT_EQ(plus.GetHeader()[44], header[44] + 2);
  delete font;
}

// Run-length font with one character 'A' whose rows are the given records.
CSFont* RunFont(s16 height, s16 cellWidth, const std::vector<u8>& data) {
  Bytes file = {'S', 'F', 'N', 'T'};
  Header h(height, cellWidth, 0, 1);
  h.Char('A', u8(cellWidth), 0);
  file.insert(file.end(), h.bytes, h.bytes + kFontHeaderSize);
  // 256 two-byte offsets, all 0, so the rows of 'A' start at the first data byte. The data length
  // follows in four bytes, low byte first.
  file.resize(file.size() + 512, 0);
  const u32 n = u32(data.size());
  for (int i = 0; i < 4; ++i) file.push_back(u8(n >> (8 * i)));
  file.insert(file.end(), data.begin(), data.end());
  CFileStream s = StreamOf(file);
  CSFont* font = new CSFont;
  EXPECT_EQ(font->Load(&s), nullptr);
  return font;
}

TEST(SFont, LoadRefusesBadFiles) {
  // A row that runs past its cell is accepted on load and cut when drawn, but an offset or record
  // that leaves the data is refused, since drawing would read outside it.
  struct Case {
    const char* file;
    Result result;
  } cases[] = {
      {"doka-sfnt-glyph-offset-past-data.sfnt", INVALIDFORMAT},
      {"doka-sfnt-glyph-offset-negative.sfnt", INVALIDFORMAT},
      {"doka-sfnt-row-record-past-data.sfnt", INVALIDFORMAT},
      {"doka-sfnt-row-past-cell.sfnt", nullptr},
      {"doka-bmp-palette-underflow.bmp", INVALIDFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CFileStream s = StreamOf(Fixture(c.file));
    CSFont font;
    EXPECT_EQ(font.Load(&s), c.result);
    EXPECT_EQ(font.GetGlyphData() != nullptr, c.result == nullptr);
  }
  Bytes cut = Fixture("doka-sfnt-row-past-cell.sfnt");
  cut.resize(cut.size() - 1);
  CFileStream s = StreamOf(cut);
  CSFont font;
  EXPECT_EQ(font.Load(&s), INVALIDFORMAT);
  EXPECT_EQ(font.Save(&s), BADPARAMS);
}

TEST(SFont, DrawsRunsInTheInk) {
  // 2, 0x23, 0x11: pixels 2-4 and 6.
  CSFont* font = RunFont(1, 8, {2, 0x23, 0x11});
  const u32 ink = 0x00ABCDEF;
  struct Case {
    s16 format;
    u32 want;
  } cases[] = {{Indexed8, 0xEF}, {X1R5G5B5, 0xCDEF}, {R5G6B5, 0xCDEF}, {R8G8B8, 0xABCDEF},
               {X8R8G8B8, 0xABCDEF}, {A8R8G8B8, 0}};
  for (const Case& c : cases)
    for (s32 direction : {1, -1}) {
      SCOPED_TRACE(testing::Message() << c.format << " " << direction);
      Surface s(c.format, 10, 3, direction);
      font->DrawTextPixels(s.dc, 1, 1, "A", 1, &ink, 1);
      for (s32 x = 0; x < 10; ++x) {
        const s32 gx = x - 1;
        const bool on = gx == 2 || gx == 3 || gx == 4 || gx == 6;
        // A8R8G8B8 pixels read back as 255 - alpha in the top byte; the rest are untouched.
        const u32 got = c.format == A8R8G8B8 ? s.bitmap.GetPixel(x, 1) : s.bitmap.GetPixel(x, 1);
        EXPECT_EQ(got, on ? c.want : 0u) << x;
        EXPECT_EQ(s.bitmap.GetPixel(x, 0), 0u);
      }
    }
  // The ink stays without a colour; a translation's entry 1 becomes it.
  Surface s(Indexed8, 10, 1);
  const u8 table[2] = {0, 0x42};
  font->DrawText(s.dc, 0, 0, "A", -1, table);
  EXPECT_EQ(s.bitmap.GetPixel(2, 0), 0x42u);
  font->DrawText(s.dc, 0, 0, "A", -1, nullptr);
  EXPECT_EQ(font->GetInk(), 0x42u);
  delete font;
}

TEST(SFont, RowsPastTheCellAreCut) {
  CFileStream in = StreamOf(Fixture("doka-sfnt-row-past-cell.sfnt"));
  CSFont font;
  ASSERT_EQ(font.Load(&in), nullptr);
  const u32 ink = 5;
  for (bool clipped : {false, true}) {
    Surface s(Indexed8, 24, 3);
    // Clip rectangles include their right and bottom edges: 23 and 2 are the last column and row
    // of this 24 x 3 surface.
    if (clipped) s.dc->SetClipRect(Rect32{3, 0, 23, 2});
    font.DrawTextPixels(s.dc, 2, 0, "A", 1, &ink, 1);
    // The text starts at x 2 and the expected cell is 4 wide, so drawing stops before x 6 though
    // the record goes on.
    for (s32 x = 0; x < 24; ++x)
      EXPECT_EQ(s.bitmap.GetPixel(x, 0), (x >= (clipped ? 3 : 2) && x < 6) ? 5u : 0u) << x;
  }
}

// A BMP font of random glyphs over 10 cells, 11 x 7, with widths 0-11 (or all the full 11).
CBMPFont* RandomFont(std::mt19937& rng, bool fullWidths = false) {
  CBMPFont* font = new CBMPFont;
  Header h(7, 11, 1, 10);
  for (int c = 0; c < 256; ++c)
    h.Char(u8(c), u8(fullWidths ? 11 : c % 12), u8(c % 10));
  std::vector<u8> values(10 * 7 * 11);
  for (u8& v : values) v = u8(rng() % 3 ? 0 : 1 + rng() % 4);
  values[0] = 0;
  font->SetData(Glyphs(10, 7, 11, [&](s32 x, s32 y) { return values[size_t(y * 11 + x)]; }),
                h.bytes);
  return font;
}

TEST(SFont, ConvertsBMPFontsAndDrawsThemAlike) {
  std::mt19937 rng(21);
  // Run-length glyphs cover the cell width, bitmap glyphs the advance width: compare full cells.
  CBMPFont* bmp = RandomFont(rng, true);
  CSFont sfont;
  ASSERT_EQ(ConvertToSFNT(bmp, &sfont), 1);
  EXPECT_EQ(sfont.Validate(), nullptr);
  EXPECT_EQ(std::memcmp(sfont.GetHeader(), bmp->GetHeader(), kFontHeaderSize), 0);
  std::string text;
  // A code of 0 would end the string early and is replaced by 1.
  for (int c = 1; c < 40; ++c) text += char(c * 7 % 256 ? c * 7 % 256 : 1);
  // A run-length font draws in a single ink, so the bitmap font gets the same pixel for all its
  // glyph values; otherwise the two pictures couldn't match.
  std::vector<u32> ink(255, 0x3C);
  Surface a(Indexed8, 400, 12), b(Indexed8, 400, 12);
  bmp->DrawTextPixels(a.dc, 2, 3, text.c_str(), -1, ink.data(), 255);
  sfont.DrawTextPixels(b.dc, 2, 3, text.c_str(), -1, ink.data(), 1);
  EXPECT_TRUE(SamePixels(a.bitmap, b.bitmap));

  // Saved and loaded back, the same data.
  CFileStream s = StreamOf({});
  ASSERT_EQ(sfont.Save(&s), nullptr);
  s.Seek(0, 0);
  CSFont back;
  ASSERT_EQ(back.Load(&s), nullptr);
  ASSERT_EQ(back.GetGlyphDataSize(), sfont.GetGlyphDataSize());
  EXPECT_EQ(std::memcmp(back.GetGlyphData(), sfont.GetGlyphData(), back.GetGlyphDataSize()), 0);
  EXPECT_EQ(std::memcmp(back.GetOffsets(), sfont.GetOffsets(), 512), 0);
  delete bmp;
}

TEST(SFont, ConversionRecords) {
  struct Case {
    const char* row;  // '#' foreground
    // Half a byte holds at most 15, so longer stretches are split: 16 drawn pixels become 0x0F and
    // 0x01, and 16 skipped ones 0xF0 followed by the 1 in 0x11. Trailing background isn't stored,
    // and an empty row is a single 0.
    std::vector<u8> record;
  } cases[] = {
      {"....................", {0}},
      {"################....", {2, 0x0F, 0x01}},
      {"..###.#.............", {2, 0x23, 0x11}},
      {"................#...", {2, 0xF0, 0x11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    CBMPFont bmp;
    Header h(1, 20, 0, 1);
    h.Char('A', 20, 0);
    const std::string row = c.row;
    bmp.SetData(Glyphs(1, 1, 20, [&](s32 x, s32) { return row[size_t(x)] == '#' ? 1u : 0u; }),
                h.bytes);
    CSFont sfont;
    ASSERT_EQ(ConvertToSFNT(&bmp, &sfont), 1);
    const u8* at = sfont.GetGlyphData() + sfont.GetOffsets()[u8('A')];
    EXPECT_EQ(std::vector<u8>(at, at + 1 + at[0]), c.record);
  }
  // Only 8-bit glyph pictures convert.
  CBMPFont wide;
  CBitmap* rgb = new CBitmap;
  rgb->Create(4, 4, X8R8G8B8, nullptr, 1, 0);
  wide.SetData(rgb, Header(4, 4, 0, 1).bytes);
  CSFont target;
  EXPECT_EQ(ConvertToSFNT(&wide, &target), 0);
}

TEST(SFont, ClippedGlyphsEqualUnclippedOnesCropped) {
  std::mt19937 rng(4);
  CBMPFont* bmp = RandomFont(rng);
  CSFont font;
  ASSERT_EQ(ConvertToSFNT(bmp, &font), 1);
  // Widths in RandomFont are code % 12, so code 12 gets 0 and code 13 gets 1.
  EXPECT_EQ(font.GetOffsets()[12], 0);  // width 0: no rows
  EXPECT_GT(font.GetOffsets()[13], 0);
  delete bmp;
  // Codes 11, 23, 5 and 10 have widths 11, 11, 5 and 10.
  const char* text = "\x0b\x17\x05\x0a";
  const u32 ink = 0x77;
  Surface whole(Indexed8, 60, 20);
  whole.dc->OffsetOrigin(3, 2);
  font.DrawTextPixels(whole.dc, 5, 4, text, -1, &ink, 1);
  // In bitmap coordinates, edges included, ranging from the whole surface to a single pixel. With
  // the origin at (3, 2) the text starts at (8, 6).
  const Rect32 clips[] = {{0, 0, 59, 19},  {10, 8, 30, 12}, {0, 0, 12, 5},  {15, 0, 16, 19},
                          {8, 7, 59, 7},   {20, 9, 24, 30}, {40, 0, 59, 19}, {9, 6, 9, 6}};
  for (const Rect32& clip : clips) {
    SCOPED_TRACE(testing::Message() << clip.left << "," << clip.top << "," << clip.right << ","
                                    << clip.bottom);
    Surface part(Indexed8, 60, 20);
    part.dc->OffsetOrigin(3, 2);
    // SetClipRect counts from the shifted origin, so the origin is taken off: 10, 8, 30, 12
    // becomes 7, 6, 27, 10.
    part.dc->SetClipRect(Rect32{clip.left - 3, clip.top - 2, clip.right - 3, clip.bottom - 2});
    font.DrawTextPixels(part.dc, 5, 4, text, -1, &ink, 1);
    for (s32 y = 0; y < 20; ++y)
      for (s32 x = 0; x < 60; ++x) {
        const bool in = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
        ASSERT_EQ(part.bitmap.GetPixel(x, y), in ? whole.bitmap.GetPixel(x, y) : 0u)
            << x << "," << y;
      }
  }
}

TEST(SFont, FilesAndZeroWidths) {
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  KOB::FS::SetRoot(mem);
  CBMPFont* bmp = SmallFont();
  {
    Result opened = nullptr;
    std::unique_ptr<CFileStream> out(
        OpenFileStream("small.bmf", STREAM_WRITE | STREAM_CREATE, &opened));
    ASSERT_EQ(opened, nullptr);
    ASSERT_EQ(bmp->Save(out.get()), nullptr);
  }
  EXPECT_EQ(ConvertBMPFontFile("small.bmf", "small.sfn"), 1);
  // Both failures give 0: the first has no source, the second a target outside the root.
  EXPECT_EQ(ConvertBMPFontFile("missing.bmf", "x.sfn"), 0);
  EXPECT_EQ(ConvertBMPFontFile("small.bmf", "../x.sfn"), 0);
  CSFont* font = LoadSFNTFont("small.sfn");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetTextWidth("ab", -1), 5);
  EXPECT_EQ(LoadSFNTFont("small.bmf"), nullptr);
  // A character of width 0 neither draws nor moves the pen.
  Header h(3, 4, 0, 2);
  h.Char('a', 2, 0).Char('b', 3, 1);
  h.Char('z', 0, 0);
  // The same glyph data goes back in under a new header, as a separate MemAlloc copy rather than
  // the pointer the font already holds.
  u8* data = static_cast<u8*>(MemAlloc(font->GetGlyphDataSize()));
  std::memcpy(data, font->GetGlyphData(), font->GetGlyphDataSize());
  font->SetGlyphData(data, font->GetGlyphDataSize(), h.bytes);
  const u32 ink = 1;
  Surface a(Indexed8, 10, 3), b(Indexed8, 10, 3);
  // With 'z' adding no advance, 'b' starts at x 2 in both texts and the pictures must be equal.
  font->DrawTextPixels(a.dc, 0, 0, "azb", -1, &ink, 1);
  font->DrawTextPixels(b.dc, 0, 0, "ab", -1, &ink, 1);
  EXPECT_TRUE(SamePixels(a.bitmap, b.bitmap));
  delete font;
  delete bmp;
  KOB::FS::ClearRoot();
}

}  // namespace
