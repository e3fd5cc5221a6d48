/*
 * Checks drawing into bitmaps in memory: blit converters, clipping, pixel values, lines,
 * rectangles, circles, tiles, frames and copies. Expected results come from a slow per-pixel
 * model, from a second way of drawing the same thing, from hand-worked values, or from a stored
 * picture. Random sources, palettes and lines come from fixed seeds, so a failure can be repeated.
 * Bitmaps are created both top-down and bottom-up, since the sign of the row direction changes the
 * address arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "FormatSheet.h"
#include "support/Golden.h"

namespace {

using namespace DOKA;

// Returns a heap palette that the caller must hand to a bitmap's Create or delete. Braced
// initialisers are evaluated left to right, so the order of the random draws is fixed.
CPalette* RandomPalette(std::mt19937& rng, u32 n) {
  CPalette* pal = new CPalette;
  EXPECT_EQ(pal->SetCount(n), nullptr);
  std::uniform_int_distribution<int> byte(0, 255);
  for (u32 i = 0; i < n; ++i) {
    const Color c{u8(byte(rng)), u8(byte(rng)), u8(byte(rng)), u8(byte(rng))};
    pal->SetEntry(i, &c);
  }
  return pal;
}

// The default covers formats 5 and 8, the two with four bytes per pixel.
int BytesOf(int format) {
  switch (format) {
    case 1: return 1;
    case 3: case 6: case 7: return 2;
    case 4: return 3;
    default: return 4;
  }
}

// Builds the value with the lowest byte first, whatever the host's byte order or the pointer's
// alignment: bytes 0x34, 0x12 give 0x1234. StoreBytes is the inverse and drops the bits above n
// bytes.
u32 LoadBytes(const u8* p, int n) {
  u32 v = 0;
  for (int i = 0; i < n; ++i) v |= u32(p[i]) << (8 * i);
  return v;
}
void StoreBytes(u8* p, u32 v, int n) {
  for (int i = 0; i < n; ++i) p[i] = u8(v >> (8 * i));
}

// Takes the largest single channel difference and leaves alpha out: (10, 20, 30) against (13, 18,
// 30) gives 3.
int Distance(const Color& a, const Color& b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}
// Tries all entries in order. The strict comparison keeps the lowest index on a tie, and the
// palette must have at least one entry.
u32 Brute(const CPalette& pal, const Color& c) {
  u32 best = 0;
  for (u32 i = 1; i < pal.GetCount(); ++i)
    if (Distance(pal.GetEntries()[i], c) < Distance(pal.GetEntries()[best], c)) best = i;
  return best;
}

// One pixel converted as the table of conversions describes it; false when it is not written.
bool Reference(int sf, int df, const u8* s, u8* d, u32 key, const u8* tr, const CPalette* sp,
               const CPalette* dp) {
  const u32 v = LoadBytes(s, BytesOf(sf));
  // The key is compared with the raw source value, before any translation. Format 8 sources take
  // no key.
  if (sf != 8 && key != kNoKey) {
    // The mask depends on the target as well: from format 5 to 8 only the low 24 bits count, while
    // 5 to 5 and 5 to 7 compare all 32. A key of 0xAB112233 thus hits 0x00112233 in the first case
    // only.
    const u32 mask = sf == 1 ? 0xFF : sf == 3 || sf == 6 ? 0xFFFF
                     : sf == 4 || (sf == 5 && df == 8) ? 0xFFFFFF : 0xFFFFFFFF;
    if ((v & mask) == (key & mask)) return false;
  }
  const u8* inv = dp ? dp->GetInverseTable() : nullptr;
  switch (sf) {
    case 1: {
      if (df == 1) {
        // AutoTranslation() is recognised by its address and never read as a table. It asks for
        // the nearest target entry to each source colour, and indices beyond the source palette
        // pass through unchanged.
        if (tr == AutoTranslation()) {
          d[0] = v < sp->GetCount() ? u8(Brute(*dp, sp->GetEntries()[v])) : u8(v);
        } else {
          d[0] = tr ? tr[v] : u8(v);
        }
        return true;
      }
      const u32 t = tr ? tr[v] : v;
      const Color e = t < sp->GetCount() ? sp->GetEntries()[t] : Color{};
      // This matters for format 8: an index outside the palette must give 0, fully transparent,
      // where an existing black entry gives 0xFF000000.
      const bool known = t < sp->GetCount();
      const u32 r = e.red, g = e.green, b = e.blue;
      switch (df) {
        case 3: StoreBytes(d, known ? (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3 : 0, 2); break;
        case 4: StoreBytes(d, r << 16 | g << 8 | b, 3); break;
        case 5: StoreBytes(d, r << 16 | g << 8 | b, 4); break;
        case 6: StoreBytes(d, known ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3 : 0, 2); break;
        case 8: StoreBytes(d, known ? 0xFF000000 | r << 16 | g << 8 | b : 0, 4); break;
      }
      return true;
    }
    case 3: {
      // Splits the 5-5-5 value into its fields. Widening to 8 bits shifts them up and leaves the
      // low three bits zero, so 31 becomes 248.
      const u32 r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      switch (df) {
        case 1: d[0] = inv[v & 0x7FFF]; break;
        case 3: StoreBytes(d, v, 2); break;
        case 4: StoreBytes(d, r << 19 | g << 11 | b << 3, 3); break;
        case 5: StoreBytes(d, r << 19 | g << 11 | b << 3, 4); break;
        // Green grows from five to six bits by repeating its lowest bit: 31 becomes 63 and 16
        // becomes 32.
        case 6: StoreBytes(d, r << 11 | (g * 2 + (g & 1)) << 5 | b, 2); break;
        case 8: StoreBytes(d, 0xFF000000 | r << 19 | g << 11 | b << 3, 4); break;
      }
      return true;
    }
    case 4: {
      const u32 b = s[0], g = s[1], r = s[2];
      switch (df) {
        case 1: d[0] = inv[(r >> 3) << 10 | (g >> 3) << 5 | b >> 3]; break;
        case 3: StoreBytes(d, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3, 2); break;
        // Only three bytes are written, so with a 32-bit target the fourth byte keeps its old
        // contents.
        case 4: case 5: std::memcpy(d, s, 3); break;
        case 6: StoreBytes(d, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3, 2); break;
        case 7: StoreBytes(d, (r >> 4) << 8 | (g >> 4) << 4 | b >> 4, 2); break;
        case 8: StoreBytes(d, 0xFF000000 | r << 16 | g << 8 | b, 4); break;
      }
      return true;
    }
    case 5:
      switch (df) {
        case 5: StoreBytes(d, v, 4); break;
        // Keeps the upper four bits of each byte: 0xAB123456 becomes 0xA135.
        case 7: StoreBytes(d, (s[3] >> 4) << 12 | (s[2] >> 4) << 8 | (s[1] >> 4) << 4 | s[0] >> 4, 2); break;
        case 8: StoreBytes(d, v | 0xFF000000, 4); break;
      }
      return true;
    case 6:
      // Going to 5-5-5 drops the lowest green bit. The mask removes it after the shift, so that it
      // does not land in blue: 0xFFFF becomes 0x7FFF.
      StoreBytes(d, df == 3 ? ((v >> 1) & 0x7FE0) | (v & 0x1F) : v, 2);
      return true;
    case 8: {
      // The target alpha is read before the pixel is changed, because the shortcuts and the weight
      // both depend on it.
      const u32 a = s[3], b = d[3];
      if (a == 0) return false;
      if (a == 255 || b == 0) {
        std::memcpy(d, s, 4);
        return true;
      }
      // The target's weight is its alpha scaled by what the source leaves over. For a = 128 and b
      // = 128, w is 127 * 128 / 255 = 63, and the new alpha is 191. The divisor a + w cannot be 0,
      // since a is at least 1 here.
      const u32 w = (255 - a) * b / 255;
      for (int i = 0; i < 3; ++i) d[i] = u8((s[i] * a + d[i] * w) / (a + w));
      d[3] = u8(a + w);
      return true;
    }
  }
  return false;
}

struct Pair {
  int from, to;
};
// Must name all converters, as the test below also counts the non-null table entries and expects
// 25. A new converter needs its pair here and its case in Reference.
const Pair kPairs[] = {{1, 1}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 8}, {3, 1}, {3, 3}, {3, 4},
                       {3, 5}, {3, 6}, {3, 8}, {4, 1}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7},
                       {4, 8}, {5, 5}, {5, 7}, {5, 8}, {6, 3}, {6, 6}, {8, 8}};

// Source pixels drawn from a few values so that keys hit; alpha often 0 or 255.
void FillSource(CBitmap& bmp, std::mt19937& rng, int format) {
  const int bytes = BytesOf(format);
  std::vector<u32> values(6);
  for (u32& v : values) v = rng();
  for (s32 y = 0; y < bmp.GetHeight(); ++y)
    for (s32 x = 0; x < bmp.GetWidth(); ++x) {
      u32 v = values[rng() % values.size()];
      if (format == 3) v &= 0x7FFF;
      if (format == 1) v %= 40;  // some indices beyond a 32-entry palette
      if (format == 5) v = (v & 0xFFFFFF) | (rng() & 0xFF000000);  // key ignores the top byte
      if (format == 8) {
        // Alpha 0 and 255 take the shortcuts of the blend, while 1 and 254 are the smallest and
        // largest source values that can really mix.
        const u32 a[] = {0, 255, 128, 1, 254, u32(rng() & 0xFF)};
        v = rng() & 0xFFFFFF;
        v |= a[rng() % 6] << 24;
      }
      StoreBytes(bmp.GetPixelAddress(x, y), v, bytes);
    }
}

// For each format pair, runs twelve variants on random data and compares the complete target
// memory with the model. Format 7 is reached through the converter table directly, the others
// through CMemoryDC::Blit.
TEST(MemoryDC, EveryConverterAgainstAPerPixelReference) {
  std::mt19937 rng(138);
  InitBlitConverters();
  int checked = 0;
  for (const Pair& pair : kPairs) {
    for (int variant = 0; variant < 12; ++variant) {
      // Bits 0 and 1 of the variant choose the row directions and the rest the mode: variant 10 is
      // top-down to bottom-up, keyed and translated.
      const s32 srcDir = variant & 1 ? -1 : 1, dstDir = variant & 2 ? -1 : 1;
      const int mode = variant / 4;  // 0 plain, 1 keyed, 2 keyed and translated
      CBitmap src;
      ASSERT_EQ(src.Create(13, 11, s16(pair.from), pair.from == 1 ? RandomPalette(rng, 32) : nullptr,
                           srcDir, 0),
                nullptr);
      FillSource(src, rng, pair.from);
      // Pixel (2, 3) lies inside the copied area of columns 1 to 10 and rows 2 to 8. The extra
      // top-byte bits for format 5 tell converters that compare 24 bits from those that compare
      // 32.
      const u32 key = mode == 0 ? kNoKey : src.GetPixel(2, 3) | (pair.from == 5 ? 0xAB000000 : 0);
      u8 table[256];
      // Values up to 47 include indices beyond the 32-entry source palette, so the unknown-colour
      // case is met after translation too.
      for (u8& t : table) t = u8(rng() % 48);
      const u8* tr = mode == 2 ? table : nullptr;
      if (pair.from == 1 && pair.to == 1 && variant == 11) tr = AutoTranslation();

      const int db = BytesOf(pair.to);
      const s32 dw = 20, dh = 12;
      std::vector<u8> before;
      std::vector<u8> after;
      CBitmap dst;
      CPalette* dstPal = pair.to == 1 ? RandomPalette(rng, 24) : nullptr;
      const s32 x = 3, y = 2, w = 10, h = 7, sx = 1, sy = 2;
      // Finds a pixel in a plain copy of the target memory. Rows are padded to four bytes, and a
      // bottom-up target counts from the end: with 12 rows, row 2 is stored as row 9.
      auto dstAddr = [&](std::vector<u8>& buf, s32 px, s32 py) {
        const s32 row = dstDir > 0 ? py : dh - 1 - py;
        return buf.data() + row * ((dw * db + 3) & ~3) + px * db;
      };
      if (pair.to == 7) {
        // No bitmap has this format: call the converter on a raw block.
        before.resize(std::size_t(dh) * ((dw * db + 3) & ~3));
        for (u8& b : before) b = u8(rng());
        after = before;
        // A negative pitch makes the converter walk back through memory from the start address,
        // which is then in a later row.
        const s32 pitch = ((dw * db + 3) & ~3) * dstDir;
        ASSERT_NE(BlitConverters[pair.from * 9 + 7], nullptr);
        BlitConverters[pair.from * 9 + 7](src.GetPixelAddress(sx, sy), dstAddr(after, x, y),
                                          src.GetPitch(), pitch, w, h, key, tr, nullptr, nullptr);
      } else {
        ASSERT_EQ(dst.Create(dw, dh, s16(pair.to), dstPal, dstDir, 0), nullptr);
        for (s32 i = 0; i < dst.GetSize(); ++i) dst.Lock()[i] = u8(rng());
        before.assign(dst.Lock(), dst.Lock() + dst.GetSize());
        {
          CMemoryDC dc(&dst);
          // The origin shift is cancelled by x - 1 and y + 1 in the blit, so the pixels must still
          // land at (x, y).
          dc.OffsetOrigin(1, -1);
          dc.Blit(&src, x - 1, y + 1, w, h, sx, sy, key, tr);
        }
        after.assign(dst.Lock(), dst.Lock() + dst.GetSize());
      }
      // Starting from the old contents means that skipped pixels, the surroundings and the row
      // padding must all come out unchanged.
      std::vector<u8> want = before;
      for (s32 j = 0; j < h; ++j)
        for (s32 i = 0; i < w; ++i)
          Reference(pair.from, pair.to, src.GetPixelAddress(sx + i, sy + j),
                    dstAddr(want, x + i, y + j), key, tr, src.GetPalette(), dstPal);
      ASSERT_EQ(after, want) << pair.from << " to " << pair.to << " variant " << variant;
      ++checked;
      if (pair.to == 7) delete dstPal;
    }
  }
  EXPECT_EQ(checked, 25 * 12);
  int present = 0;
  for (BlitConverter c : BlitConverters) present += c != nullptr;
  EXPECT_EQ(present, 25);
}

TEST(MemoryDC, BlitClippingAndMissingConverters) {
  CBitmap src, dst;
  ASSERT_EQ(src.Create(30, 4, X8R8G8B8, nullptr, 1, 0), nullptr);
  // Each pixel holds its own column, so the target shows which source column arrived where.
  for (s32 x = 0; x < 30; ++x) src.SetPixel(x, 0, 0x100 + u32(x));
  ASSERT_EQ(dst.Create(40, 4, X8R8G8B8, nullptr, -1, 0), nullptr);
  std::memset(dst.Lock(), 0, std::size_t(dst.GetSize()));
  CMemoryDC dc(&dst);
  // A negative source x moves the target right and shortens the width.
  dc.Blit(&src, 10, 0, 20, 1, -5, 0, kNoKey, nullptr);
  // Five columns are cut off, so the target runs from 10 + 5 = 15 for 20 - 5 = 15 pixels and
  // starts with source column 0.
  for (s32 x = 0; x < 40; ++x) EXPECT_EQ(dst.GetPixel(x, 0), x >= 15 && x < 30 ? 0x100u + u32(x - 15) : 0u) << x;
  // Cut at the clip's left edge: the source follows.
  dc.SetClipRect(Rect32{5, 0, 7, 3});
  dc.Blit(&src, 0, 1, 30, 1, 0, 0, kNoKey, nullptr);
  for (s32 x = 0; x < 40; ++x) EXPECT_EQ(dst.GetPixel(x, 1), x >= 5 && x <= 7 ? 0x100u + u32(x) : 0u) << x;

  // Alpha pixels onto a plain 32-bit surface: no converter, nothing drawn.
  CBitmap alpha;
  ASSERT_EQ(alpha.Create(4, 4, A8R8G8B8, nullptr, 1, 0), nullptr);
  std::memset(alpha.Lock(), 0xFF, std::size_t(alpha.GetSize()));
  std::vector<u8> was(dst.Lock(), dst.Lock() + dst.GetSize());
  // The clip is opened again, so it cannot be the reason why nothing is drawn.
  dc.SetClipRect(Rect32{0, 0, 39, 3});
  dc.Blit(&alpha, 0, 0, 4, 4, 0, 0, kNoKey, nullptr);
  EXPECT_TRUE(std::equal(was.begin(), was.end(), dst.Lock()));

  // A keyed 8-bit to 5-5-5 blit skips the key even when the translation maps it elsewhere.
  std::mt19937 rng(1);
  CBitmap indexed, hi;
  ASSERT_EQ(indexed.Create(4, 1, Indexed8, RandomPalette(rng, 8), 1, 0), nullptr);
  for (s32 x = 0; x < 4; ++x) indexed.SetPixel(x, 0, u32(x));
  ASSERT_EQ(hi.Create(4, 1, X1R5G5B5, nullptr, 1, 0), nullptr);
  std::memset(hi.Lock(), 0, 8);
  u8 table[256];
  // Index 2 maps to 5 and index 1 to 6. No translated value of the four pixels is 2, so a key
  // tested after the table would skip nothing.
  for (int i = 0; i < 256; ++i) table[i] = u8(7 - (i & 7));
  CMemoryDC hdc(&hi);
  hdc.Blit(&indexed, 0, 0, 4, 1, 0, 0, 2, table);
  EXPECT_EQ(hi.GetPixel(2, 0), 0u);
  EXPECT_EQ(hi.GetPixel(1, 0), u32(indexed.GetPalette()->Get555Table()[6]));
}

// Follows colours to pixel values and back, then the alpha handling of format 8. Pixel values
// there carry transparency, 255 minus the stored alpha, so alpha 0x40 becomes 0xBF and reading
// back turns it round again.
TEST(MemoryDC, PixelValuesAndFormat8Transparency) {
  struct Case {
    s16 format;
    Color color;
    u32 pixel;
    Color back;
  } cases[] = {
      {X1R5G5B5, {0xFF, 0x80, 0x08, 0x11}, 0x0600 | 0x1F | 0x10 << 5, {0xFB, 0x83, 0x0B, 0x11}},
      {R5G6B5, {0xFF, 0x80, 0x08, 0x11}, 0x0800 | 0x20 << 5 | 0x1F, {0xFB, 0x81, 0x0B, 0x11}},
      {R8G8B8, {1, 2, 3, 4}, 0x030201, {1, 2, 3, 4}},
      {X8R8G8B8, {1, 2, 3, 4}, 0x030201, {1, 2, 3, 4}},
      {A8R8G8B8, {255, 255, 255, 255}, 0x00FFFFFF, {255, 255, 255, 255}},
      {A8R8G8B8, {1, 2, 3, 0x40}, 0xBF030201, {1, 2, 3, 0x40}},
  };
  for (const Case& c : cases) {
    CBitmap bmp;
    ASSERT_EQ(bmp.Create(2, 2, c.format, nullptr, 1, 0), nullptr);
    CMemoryDC dc(&bmp);
    // A non-zero start value shows that ColorToPixel replaces the whole variable.
    u32 pixel = 0x12345678;
    dc.ColorToPixel(&c.color, pixel);
    EXPECT_EQ(pixel, c.pixel) << c.format;
    Color back = c.color;  // alpha is left as it was except for format 8
    dc.PixelToColor(&pixel, back);
    EXPECT_EQ(back, c.back) << c.format;
  }
  std::mt19937 rng(3);
  CBitmap indexed;
  ASSERT_EQ(indexed.Create(2, 2, Indexed8, RandomPalette(rng, 16), 1, 0), nullptr);
  CMemoryDC idc(&indexed);
  const Color probe = indexed.GetPalette()->GetEntries()[9];
  u32 pixel = 0;
  idc.ColorToPixel(&probe, pixel);
  // Compares colours, not indices, because a random palette may hold the same colour twice.
  EXPECT_EQ(Distance(indexed.GetPalette()->GetEntries()[pixel], probe), 0);
  Color out{7, 7, 7, 7};
  // Index 16 is one past the palette. It reads as black and leaves alpha alone.
  pixel = 16;
  idc.PixelToColor(&pixel, out);
  EXPECT_EQ(out, (Color{0, 0, 0, 7}));

  // Format 8: a transparent pixel value sets nothing, while a fill stores its colour with alpha 0.
  CBitmap argb;
  ASSERT_EQ(argb.Create(4, 1, A8R8G8B8, nullptr, 1, 0), nullptr);
  std::memset(argb.Lock(), 0x11, 16);
  CMemoryDC adc(&argb);
  adc.SetPixel(0, 0, 0xFF123456);
  EXPECT_EQ(argb.GetPixel(0, 0), 0x11111111u);
  adc.SetPixel(1, 0, 0x40123456);
  EXPECT_EQ(argb.GetPixel(1, 0), 0xBF123456u);
  adc.FillRect(Rect32{2, 0, 2, 0}, 0xFF123456);
  EXPECT_EQ(argb.GetPixel(2, 0), 0x00123456u);
  // The fill value 0xFF000000 is an exception: it draws nothing, while other fully transparent
  // colours are stored.
  adc.FillRect(Rect32{3, 0, 3, 0}, 0xFF000000);
  EXPECT_EQ(argb.GetPixel(3, 0), 0x11111111u);
  // Column 4 is outside the bitmap, and reading there yields all ones.
  EXPECT_EQ(adc.GetPixel(4, 0), 0xFFFFFFFFu);
  // Read back as a pixel value: what SetPixel wrote, and copying a pixel keeps it.
  EXPECT_EQ(adc.GetPixel(1, 0), 0x40123456u);
  adc.SetPixel(0, 0, adc.GetPixel(1, 0));
  EXPECT_EQ(argb.GetPixel(0, 0), 0xBF123456u);
  const u32 opaque = adc.GetPixel(2, 0);
  Color back;
  adc.PixelToColor(&opaque, back);
  EXPECT_EQ(back, (Color{0x56, 0x34, 0x12, 0}));
  adc.SetClipRect(Rect32{0, 0, 0, 0});
  EXPECT_EQ(adc.GetPixel(3, 0), 0xEE111111u);  // outside the clip, inside the bounds
}

// The drawn pixels of one row of a 16-bit surface as a string.
std::string Row(CBitmap& bmp, s32 y) {
  std::string s;
  for (s32 x = 0; x < bmp.GetWidth(); ++x) s += bmp.GetPixel(x, y) ? '#' : '.';
  return s;
}

TEST(MemoryDC, PatternedLinesAndClipping) {
  CBitmap bmp;
  ASSERT_EQ(bmp.Create(12, 3, R5G6B5, nullptr, 1, 0), nullptr);
  struct Case {
    s32 clipLeft;
    u16 pattern;
    s32 x1, x2;
    // The pattern is used from its top bit down, one bit per pixel from the first end point, so
    // 0xF0F0 gives four on, four off. Pixels cut by the clip still use up their bits, which is why
    // the second row starts with two marks only.
    const char* row;
  } cases[] = {
      {0, 0xF0F0, 0, 9, "####....##.."},
      {2, 0xF0F0, 0, 9, "..##....##.."},
      {2, 0xF0F0, 9, 0, "......####.."},  // drawn from the right: the pattern starts at 9
      {0, 0xFFFF, -5, 20, "############"},
      {0, 0xAAAA, 11, 11, "...........#"},  // one point: SetPixel
  };
  for (const Case& c : cases) {
    std::memset(bmp.Lock(), 0, std::size_t(bmp.GetSize()));
    CMemoryDC dc(&bmp);
    dc.SetClipRect(Rect32{c.clipLeft, 0, 11, 2});
    dc.Line(c.x1, 1, c.x2, 1, 0xFFFF, c.pattern);
    EXPECT_EQ(Row(bmp, 1), c.row) << c.x1 << "-" << c.x2 << " clip " << c.clipLeft;
    EXPECT_EQ(Row(bmp, 0), "............");
  }
}

// Draws 500 random lines twice, once on the full surface and once clipped on a bottom-up one.
// Horizontal, vertical and diagonal lines must agree exactly inside the clip, other slopes to
// within one pixel.
TEST(MemoryDC, LinesStayInTheClipAndMatchTheUnclippedLine) {
  std::mt19937 rng(99);
  CBitmap full, part;
  ASSERT_EQ(full.Create(64, 64, X1R5G5B5, nullptr, 1, 0), nullptr);
  ASSERT_EQ(part.Create(64, 64, X1R5G5B5, nullptr, -1, 0), nullptr);
  // Leaves a margin on all sides, so the neighbour test below never reads outside the bitmap.
  const Rect32 clip{16, 12, 47, 51};
  std::uniform_int_distribution<int> coord(-20, 83);
  for (int i = 0; i < 500; ++i) {
    std::memset(full.Lock(), 0, std::size_t(full.GetSize()));
    std::memset(part.Lock(), 0, std::size_t(part.GetSize()));
    const s32 x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    {
      CMemoryDC dc(&full);
      dc.Line(x1, y1, x2, y2, 1, 0xFFFF);
      CMemoryDC pc(&part);
      pc.SetClipRect(clip);
      pc.Line(x1, y1, x2, y2, 1, 0xFFFF);
    }
    const bool axisOrDiagonal = x1 == x2 || y1 == y2 || std::abs(x1 - x2) == std::abs(y1 - y2);
    for (s32 y = 0; y < 64; ++y)
      for (s32 x = 0; x < 64; ++x) {
        const bool inClip = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
        // A missing pixel counts as an error only for the exact directions, since a slanted line
        // may step at a slightly different place once clipped.
        if (!part.GetPixel(x, y)) {
          if (axisOrDiagonal && inClip) {
            ASSERT_EQ(full.GetPixel(x, y), 0u) << x1 << "," << y1 << " " << x2 << "," << y2;
          }
          continue;
        }
        ASSERT_TRUE(inClip) << x << "," << y;
        // Clipping re-enters the line at the edge: within one pixel of the unclipped one.
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near = near || full.GetPixel(x + dx, y + dy) == 1;
        ASSERT_TRUE(near) << x1 << "," << y1 << " " << x2 << "," << y2 << " at " << x << "," << y;
        if (axisOrDiagonal) {
          ASSERT_EQ(full.GetPixel(x, y), 1u);
        }
      }
  }
}

TEST(MemoryDC, RectanglePatternRunsOnAroundTheCorners) {
  CBitmap bmp;
  ASSERT_EQ(bmp.Create(16, 12, X1R5G5B5, nullptr, 1, 0), nullptr);
  std::memset(bmp.Lock(), 0, std::size_t(bmp.GetSize()));
  CMemoryDC dc(&bmp);
  const u16 pattern = 0xFF00;
  dc.DrawRect(Rect32{2, 1, 9, 6}, 1, pattern);
  // Walk the outline from the top-left corner clockwise; each corner pixel once.
  std::vector<std::pair<int, int>> walk;
  for (int x = 2; x <= 9; ++x) walk.push_back({x, 1});
  for (int y = 2; y <= 6; ++y) walk.push_back({9, y});
  for (int x = 8; x >= 2; --x) walk.push_back({x, 6});
  for (int y = 5; y >= 2; --y) walk.push_back({2, y});
  for (std::size_t k = 0; k < walk.size(); ++k) {
    // After 16 pixels the pattern starts again: pixels 0 to 7 are on, 8 to 15 off and 16 to 23 on.
    const bool on = (pattern >> (15 - k % 16)) & 1;
    // The start corner is also the left edge's last pixel (bit 24 of the run): drawn either way.
    if (k == 0) continue;
    EXPECT_EQ(bmp.GetPixel(walk[k].first, walk[k].second) != 0, on) << k;
  }
}

TEST(MemoryDC, CirclesOnSixteenBitSurfacesOnly) {
  for (s16 format : {X1R5G5B5, R5G6B5, R8G8B8, X8R8G8B8, A8R8G8B8, Indexed8}) {
    CBitmap bmp;
    ASSERT_EQ(bmp.Create(32, 32, format, nullptr, 1, 0), nullptr);
    std::memset(bmp.Lock(), 0, std::size_t(bmp.GetSize()));
    CMemoryDC dc(&bmp);
    dc.Circle(16, 16, 0, 1);
    // Radius 0 sets one point in all formats. On the alpha surface the pixel value 1 has a zero
    // top byte, which is stored inverted as 0xFF.
    EXPECT_EQ(bmp.GetPixel(16, 16), format == A8R8G8B8 ? 0xFF000001u : 1u);
    dc.Circle(12, 12, 10, 1);
    // A negative radius must draw nothing. Stray points would fail the distance check below.
    dc.Circle(12, 12, -3, 1);
    int drawn = 0;
    for (s32 y = 0; y < 32; ++y)
      for (s32 x = 0; x < 32; ++x)
        if (bmp.GetPixel(x, y) && !(x == 16 && y == 16)) {
          ++drawn;
          const double d = std::hypot(x - 12, y - 12);
          EXPECT_NEAR(d, 10.0, 0.75) << x << "," << y;
        }
    const bool sixteen = format == X1R5G5B5 || format == R5G6B5;
    if (sixteen) {
      EXPECT_GT(drawn, 50);
      // Partly outside the surface: clipped point by point, the same points inside.
      CBitmap wide;
      ASSERT_EQ(wide.Create(48, 32, format, nullptr, 1, 0), nullptr);
      std::memset(wide.Lock(), 0, std::size_t(wide.GetSize()));
      std::memset(bmp.Lock(), 0, std::size_t(bmp.GetSize()));
      CMemoryDC wdc(&wide);
      wdc.Circle(28, 12, 10, 1);
      // With the origin at -20, centre 48 falls on column 28 of this 32-column surface, the same
      // place as on the wide one, and the right part is cut off.
      dc.OffsetOrigin(-20, 0);
      dc.Circle(48, 12, 10, 1);
      for (s32 y = 0; y < 32; ++y)
        for (s32 x = 0; x < 32; ++x) EXPECT_EQ(bmp.GetPixel(x, y), wide.GetPixel(x, y)) << x << "," << y;
    } else {
      EXPECT_EQ(drawn, 0);
    }
  }
}

// Draws the same tiling through the memory surface's own TileBlit and through the base class
// version, which must give identical bytes. It then checks frames against their source.
TEST(MemoryDC, TilesAndFramesMatchThePlainBlits) {
  std::mt19937 rng(5);
  CBitmap src;
  ASSERT_EQ(src.Create(12, 9, X1R5G5B5, nullptr, -1, 0), nullptr);
  FillSource(src, rng, X1R5G5B5);
  const u32 key = src.GetPixel(0, 0);
  // The phases are -4, 1 and 6. The tile is 5 x 4 pixels, so they include negative offsets and
  // ones larger than a tile.
  for (int phase = -4; phase <= 6; phase += 5) {
    CBitmap a, b;
    ASSERT_EQ(a.Create(50, 40, X1R5G5B5, nullptr, 1, 0), nullptr);
    ASSERT_EQ(b.Create(50, 40, X1R5G5B5, nullptr, 1, 0), nullptr);
    std::memset(a.Lock(), 0, std::size_t(a.GetSize()));
    std::memset(b.Lock(), 0, std::size_t(b.GetSize()));
    CMemoryDC da(&a), db(&b);
    da.OffsetOrigin(2, 3);
    db.OffsetOrigin(2, 3);
    da.SetClipRect(Rect32{0, 0, 40, 30});
    db.SetClipRect(Rect32{0, 0, 40, 30});
    da.TileBlit(3, 2, 44, 27, &src, Rect32{1, 2, 5, 5}, key, nullptr, phase, -phase);
    // The qualified name bypasses the override and runs the CDC version on an identical surface.
    db.CDC::TileBlit(3, 2, 44, 27, &src, Rect32{1, 2, 5, 5}, key, nullptr, phase, -phase);
    EXPECT_TRUE(std::equal(a.Lock(), a.Lock() + a.GetSize(), b.Lock())) << phase;
  }
  // A frame as large as its source reproduces the source.
  CBitmap out;
  ASSERT_EQ(out.Create(20, 15, X1R5G5B5, nullptr, 1, 0), nullptr);
  std::memset(out.Lock(), 0, std::size_t(out.GetSize()));
  CMemoryDC dc(&out);
  dc.DrawFrame(Rect32{4, 3, 15, 11}, &src, Rect32{0, 0, 11, 8}, 3, 4, 2, 3, kNoKey, nullptr);
  for (s32 y = 0; y < 9; ++y)
    for (s32 x = 0; x < 12; ++x) EXPECT_EQ(out.GetPixel(x + 4, y + 3), src.GetPixel(x, y));
  // Larger: the corners stay and the middle column repeats.
  std::memset(out.Lock(), 0, std::size_t(out.GetSize()));
  dc.DrawFrame(Rect32{0, 0, 19, 14}, &src, Rect32{0, 0, 11, 8}, 3, 4, 2, 3, kNoKey, nullptr);
  for (s32 y = 0; y < 2; ++y)
    for (s32 x = 0; x < 3; ++x) {
      EXPECT_EQ(out.GetPixel(x, y), src.GetPixel(x, y));
      EXPECT_EQ(out.GetPixel(19 - x, 14 - y), src.GetPixel(11 - x, 8 - y));
    }
  // The repeating middle starts at column 3 and is 4 wide, so column 7 shows source column 3
  // again.
  EXPECT_EQ(out.GetPixel(3 + 4, 0), src.GetPixel(3, 0));
}

TEST(MemoryDC, CopyToBitmapNeedsTheSameDepth) {
  CBitmap surf, copy, other;
  ASSERT_EQ(surf.Create(8, 8, R8G8B8, nullptr, -1, 0), nullptr);
  // The value encodes the position: the low four bits are the column, the rest the row.
  for (s32 y = 0; y < 8; ++y)
    for (s32 x = 0; x < 8; ++x) surf.SetPixel(x, y, u32(y * 16 + x));
  ASSERT_EQ(copy.Create(4, 4, R8G8B8, nullptr, 1, 0), nullptr);
  ASSERT_EQ(other.Create(4, 4, X8R8G8B8, nullptr, 1, 0), nullptr);
  std::memset(copy.Lock(), 0, std::size_t(copy.GetSize()));
  std::memset(other.Lock(), 0, std::size_t(other.GetSize()));
  CMemoryDC dc(&surf);
  dc.CopyToBitmap(&copy, 6, 2, 10, 10, 1, 0);  // cut to the surface's clip and the bitmap
  // Only columns 6 and 7 are left on the surface, and they land in columns 1 and 2. Rows 2 to 5
  // fill the four rows of the copy.
  for (s32 y = 0; y < 4; ++y)
    for (s32 x = 0; x < 4; ++x) EXPECT_EQ(copy.GetPixel(x, y), x >= 1 && x <= 2 ? u32((y + 2) * 16 + 5 + x) : 0u);
  dc.CopyToBitmap(&other, 0, 0, 4, 4, 0, 0);
  // From 24 to 32 bits nothing is converted, and the cleared bitmap stays zero.
  EXPECT_EQ(other.GetPixel(1, 1), 0u);
}

TEST(MemoryDC, TranslationTableMapsToTheNearestEntries) {
  std::mt19937 rng(11);
  CPalette* a = RandomPalette(rng, 20);
  CPalette* b = RandomPalette(rng, 30);
  u8 table[256];
  std::memset(table, 0xEE, sizeof table);
  // The last two arguments are an inclusive range of target entries, here all 30.
  BuildTranslation(table, a, b, 0, 29);
  for (u32 i = 0; i < 20; ++i) EXPECT_EQ(table[i], Brute(*b, a->GetEntries()[i]));
  // Table positions beyond the 20 source entries are left untouched.
  EXPECT_EQ(table[20], 0xEE);
  BuildTranslation(table, a, b, 10, 19);
  for (u32 i = 0; i < 20; ++i) {
    u32 best = 10;
    for (u32 j = 11; j < 20; ++j)
      if (Distance(b->GetEntries()[j], a->GetEntries()[i]) < Distance(b->GetEntries()[best], a->GetEntries()[i])) best = j;
    EXPECT_EQ(table[i], best);
  }
  // These palettes were never given to a bitmap, so the test frees them itself.
  delete a;
  delete b;
}

// One sheet of primitives per drawable format, read back as colours: fills, bevels, dashed
// rectangles and lines, circles (16-bit surfaces only), keyed sprite blits and, on the alpha
// surface, a blended one.
TEST(MemoryDC, GoldenSheetOfPrimitivesInEveryFormat) {
  const int W = 64, H = 48;
  KOBTest::Picture sheet = DokaTest::MakeSheet(W, H);

  // An 8 x 8 sprite in 24 bits: a ring on a magenta key.
  CBitmap sprite;
  ASSERT_EQ(sprite.Create(8, 8, R8G8B8, nullptr, -1, 0), nullptr);
  for (s32 y = 0; y < 8; ++y)
    for (s32 x = 0; x < 8; ++x) {
      // Squared distance from the centre in half pixels, which keeps the centre at 3.5 in
      // integers. Pixel (1, 3) gives 25 + 1 = 26 and belongs to the ring, (2, 2) gives 18 and lies
      // inside it, and (0, 0) gives 98 and takes the key colour.
      const int d2 = (2 * x - 7) * (2 * x - 7) + (2 * y - 7) * (2 * y - 7);
      sprite.SetPixel(x, y, d2 > 49 ? 0xFF00FF : d2 > 20 ? 0x20C020 : 0xF0F040);
    }
  // A blended square: red fading in from the left.
  CBitmap glass;
  ASSERT_EQ(glass.Create(12, 6, A8R8G8B8, nullptr, 1, 0), nullptr);
  // Alpha is 23 times the column, from 0 at the left to 253, so the square never becomes fully
  // opaque.
  for (s32 y = 0; y < 6; ++y)
    for (s32 x = 0; x < 12; ++x) glass.SetPixel(x, y, u32(x * 23) << 24 | 0xE02020);

  for (int f = 0; f < 6; ++f) {
    CBitmap surf;
    ASSERT_TRUE(DokaTest::CreatePanel(surf, f, W, H));
    CMemoryDC dc(&surf);
    // Drawing calls take pixel values of the surface's own format, so each colour is converted
    // through the DC of the current panel.
    auto px = [&dc](u32 argb) { return DokaTest::PixelOf(dc, argb); };
    dc.FillRect(Rect32{0, 0, W - 1, H - 1}, px(0xFF203040));
    dc.FillRect(Rect32{2, 2, 21, 13}, px(0xFFAAAAAA));
    dc.DrawBevel(Rect32{2, 2, 21, 13}, px(0xFFFFFFFF), px(0xFF555555));
    dc.FillRect(Rect32{5, 5, 18, 10}, px(0xFF0000FF));
    dc.DrawRect(Rect32{25, 2, 40, 13}, px(0xFFFFFF00), 0xF0F0);
    dc.Line(44, 2, 61, 13, px(0xFF00FF00), 0xFFFF);
    dc.Line(44, 13, 61, 2, px(0xFFFF8000), 0xCCCC);
    dc.Line(2, 46, 12, 17, px(0xFFFFFFFF), 0xFFFF);
    dc.Circle(26, 31, 10, px(0xFFFF4080));
    dc.Circle(26, 31, 4, px(0xFF80FF80));
    dc.Circle(26, 31, 0, px(0xFFFFFFFF));
    // The key is a raw value of the 24-bit sprite, not of the target, so it does not go through
    // px.
    dc.Blit(&sprite, 40, 18, 8, 8, 0, 0, 0xFF00FF, nullptr);
    dc.Blit(&sprite, 50, 20, 8, 8, 0, 0, kNoKey, nullptr);
    // Clipped at the corner, through a shifted origin.
    dc.OffsetOrigin(30, 20);
    dc.SetClipRect(Rect32{8, 8, 33, 27});
    dc.Blit(&sprite, 28, 22, 8, 8, 0, 0, 0xFF00FF, nullptr);
    dc.OffsetOrigin(-30, -20);
    dc.SetClipRect(Rect32{0, 0, W - 1, H - 1});
    dc.Blit(&glass, 40, 30, 12, 6, 0, 0, kNoKey, nullptr);  // alpha surface only

    DokaTest::CopyPanel(sheet, dc, f, W, H);
  }
  // Six panels of 64 x 48 form the 192 x 96 picture.
  EXPECT_TRUE(KOBTest::MatchesGolden("doka-primitives-192x96.png", sheet, 0, 0.0));
}

}  // namespace

namespace {

// Every pair of source and destination alpha with a few colour bytes, against the integer
// formula of the blend.
TEST(MemoryDC, AlphaBlendIsExactForAllAlphaPairs) {
  DOKA::CBitmap src, dst;
  ASSERT_EQ(src.Create(256, 1, DOKA::A8R8G8B8, nullptr, 1, 0), nullptr);
  ASSERT_EQ(dst.Create(256, 1, DOKA::A8R8G8B8, nullptr, 1, 0), nullptr);
  DOKA::CMemoryDC dc(&dst);
  // Each pair is a source and a target value, used for red, green and blue alike. The extremes and
  // uneven values bring out rounding differences.
  const unsigned colours[][2] = {{0, 255}, {255, 0}, {255, 255}, {17, 200}, {254, 1}};
  for (unsigned a = 0; a < 256; ++a)
    for (const auto& c : colours) {
      // The column is the target alpha, so one blit covers 256 pairs. The target row must be
      // written afresh each time because the previous blit changed it.
      for (unsigned b = 0; b < 256; ++b) {
        src.SetPixel(int(b), 0, a << 24 | c[0] << 16 | c[0] << 8 | c[0]);
        dst.SetPixel(int(b), 0, b << 24 | c[1] << 16 | c[1] << 8 | c[1]);
      }
      dc.Blit(&src, 0, 0, 256, 1, 0, 0, DOKA::kNoKey, nullptr);
      for (unsigned b = 0; b < 256; ++b) {
        unsigned want;
        if (a == 0) {
          // Multiplying by 0x010101 repeats the byte in all three colour channels.
          want = b << 24 | c[1] * 0x010101u;
        } else if (a == 255 || b == 0) {
          want = a << 24 | c[0] * 0x010101u;
        } else {
          // Both divisions round down and their order matters: the weight is truncated before it
          // enters the mean.
          const unsigned w = (255 - a) * b / 255, v = (c[0] * a + c[1] * w) / (a + w);
          want = (a + w) << 24 | v * 0x010101u;
        }
        ASSERT_EQ(dst.GetPixel(int(b), 0), want) << a << " over " << b;
      }
    }
}

}  // namespace
