/*
 * Exercises bitmaps and palettes directly in memory, without files or a desktop. The bitmap tests
 * tie the sign of the pitch to the row order in the block, then check that pixel access,
 * reorientation and copying agree with that layout. The palette tests compare the library's colour
 * searches with a plain scan over the entries, using random palettes from fixed seeds. Calls that
 * return a result report success as nullptr, so many checks compare with nullptr or a named error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "DOKA/uiBitmap.h"

namespace {

using namespace DOKA;

TEST(Bitmap, GeometryForBothRowOrders) {
  // The pitch is the row's bytes rounded up to a multiple of 4, negative for direction -1, and the
  // size is rows times pitch plus the extra bytes. For 3 x 5 at 24 bits, 9 bytes round up to 12,
  // and 12 * 5 + 7 = 67.
  struct Case {
    s32 width, height;
    s16 format;
    s32 direction, extra;
    s16 bpp;
    s32 pitch, size;
  } cases[] = {
      {3, 5, R8G8B8, -1, 7, 24, -12, 67},     {3, 5, R8G8B8, 1, 0, 24, 12, 60},
      {5, 2, Indexed8, 1, 0, 8, 8, 16},       {5, 2, X1R5G5B5, -1, 0, 16, -12, 24},
      {7, 3, R5G6B5, 1, 2, 16, 16, 50},       {2, 2, X8R8G8B8, 1, 0, 32, 8, 16},
      {1, 1, A8R8G8B8, -1, 0, 32, -4, 4},     {0, 4, Indexed8, 1, 0, 8, 0, 0},
      {16383, 1, A8R8G8B8, 1, 0, 32, 65532, 65532},
  };
  for (const Case& c : cases) {
    CBitmap bmp;
    ASSERT_EQ(bmp.Create(c.width, c.height, c.format, nullptr, c.direction, c.extra), nullptr);
    EXPECT_EQ(bmp.GetBitsPerPixel(), c.bpp);
    EXPECT_EQ(bmp.GetPitch(), c.pitch);
    EXPECT_EQ(bmp.GetSize(), c.size);
    EXPECT_EQ(bmp.GetFormat(), c.format);
    Rect32 r;
    bmp.GetRect(r);
    // The right and bottom edges are inclusive, so the bitmap of width 0 has a right edge of -1.
    EXPECT_EQ(r, (Rect32{0, 0, c.width - 1, c.height - 1}));
    // Row y starts at y * pitch from the top row, which is the block start or its last row.
    const s32 rows = std::abs(c.pitch);
    for (s32 y = 0; y < c.height; ++y) {
      // With a negative pitch the top row is stored last: in the first case row 0 starts at (5 -
      // 1) * 12 = 48 and row 4 at 0.
      const s32 expect = c.pitch > 0 ? y * rows : (c.height - 1 - y) * rows;
      EXPECT_EQ(bmp.GetPixelAddress(0, y) - bmp.Lock(), expect);
      if (c.width > 1) {
        EXPECT_EQ(bmp.GetPixelAddress(1, y) - bmp.GetPixelAddress(0, y), c.bpp / 8);
      }
    }
  }
}

TEST(Bitmap, CreateRefusesBadFormatsAndSizes) {
  for (s16 format : {s16(0), s16(2), s16(7), s16(9)}) {
    CBitmap bmp;
    EXPECT_EQ(bmp.Create(4, 4, format, nullptr, 1, 0), BMPBADTYPE);
    // A refused Create leaves no pixel block, and the accessors must cope with that: reads give
    // all ones and writes do nothing.
    EXPECT_EQ(bmp.Lock(), nullptr);
    EXPECT_EQ(bmp.GetPixel(0, 0), 0xFFFFFFFFu);
    bmp.SetPixel(0, 0, 1);  // no pixels: nothing happens
  }
  // A row of more than 65532 bytes would wrap the 16-bit pitch; a block past 32 bits cannot be
  // sized. Both are refused instead of making a block smaller than the rows it addresses.
  struct Case {
    s32 width, height;
    s16 format;
    s32 extra;
  } refused[] = {
      {16384, 2, A8R8G8B8, 0}, {21845, 1, R8G8B8, 0}, {65533, 1, Indexed8, 0},
      {16383, 40000, A8R8G8B8, 0}, {1000, 1, Indexed8, 0x7FFFFFFF}, {-1, 1, Indexed8, 0},
      {1, -1, Indexed8, 0}, {1, 1, Indexed8, -4},
  };
  // 16384 * 4 is 65536, and 21845 * 3 = 65535 and 65533 both round up to 65536, one step past the
  // widest row. The 16383 x 40000 case has a valid row of 65532 bytes, but its total exceeds the
  // largest s32, as does the huge extra size.
  for (const Case& c : refused) {
    CBitmap bmp;
    EXPECT_EQ(bmp.Create(c.width, c.height, c.format, nullptr, 1, c.extra), BADPARAMS)
        << c.width << "x" << c.height;
    EXPECT_EQ(bmp.Lock(), nullptr);
    EXPECT_EQ(bmp.GetPixelAddress(0, 0), nullptr);
    EXPECT_EQ(bmp.GetPixel(0, 0), 0xFFFFFFFFu);
  }
}

TEST(Bitmap, PixelsByDepthOrientationAndConversion) {
  // A pixel keeps only the bits its depth can store: 8 bits turn 0x1234 into 0x34, and 24 bits
  // drop the top byte.
  struct Case {
    s16 format;
    u32 value, read;
  } cases[] = {{Indexed8, 0x1234, 0x34}, {X1R5G5B5, 0x12345, 0x2345},
               {R8G8B8, 0xAB123456, 0x123456}, {A8R8G8B8, 0xAB123456, 0xAB123456}};
  for (const Case& c : cases) {
    CBitmap bmp;
    ASSERT_EQ(bmp.Create(4, 3, c.format, nullptr, -1, 0), nullptr);
    // Cleared first, so that the scan at the end can demand 0 from every pixel but the one set.
    std::fill(bmp.Lock(), bmp.Lock() + bmp.GetSize(), u8(0));
    bmp.SetPixel(3, 2, c.value);
    EXPECT_EQ(bmp.GetPixel(3, 2), c.read);
    EXPECT_EQ(bmp.GetPixel(4, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bmp.GetPixel(0, -1), 0xFFFFFFFFu);
    // Both writes must be ignored. With direction -1, row 0 is last in the block and row 2 first,
    // so unchecked they would land just past the block's end and just before its start.
    bmp.SetPixel(4, 0, c.value);
    bmp.SetPixel(-1, 2, c.value);
    // Orientation with the current direction changes nothing; the other flips storage only.
    ASSERT_EQ(bmp.SetOrientation(-1), nullptr);
    EXPECT_EQ(bmp.GetPitch() < 0, true);
    // The rows must really be moved. If only the sign of the pitch changed, the pixel set at 3,2
    // would turn up at 3,0.
    ASSERT_EQ(bmp.SetOrientation(1), nullptr);
    EXPECT_GT(bmp.GetPitch(), 0);
    EXPECT_EQ(bmp.GetPixel(3, 2), c.read);
    EXPECT_EQ(bmp.GetPixelAddress(0, 0), bmp.Lock());
    for (s32 y = 0; y < 3; ++y)
      for (s32 x = 0; x < 4; ++x)
        if (x != 3 || y != 2) {
          EXPECT_EQ(bmp.GetPixel(x, y), 0u);
        }
  }

  CBitmap b555;
  ASSERT_EQ(b555.Create(2, 1, X1R5G5B5, nullptr, 1, 0), nullptr);
  b555.SetPixel(0, 0, 0x7FFF);
  b555.SetPixel(1, 0, 0x0421);  // 1, 1, 1
  // Green gains a low bit, which is filled with 0: 31 becomes 62, so 0x7FFF turns into 0xFFDF and
  // not 0xFFFF. The value 1, 1, 1 becomes 1, 2, 1, which is 0x0841.
  ASSERT_EQ(b555.Convert555To565(), nullptr);
  EXPECT_EQ(b555.GetFormat(), R5G6B5);
  EXPECT_EQ(b555.GetPixel(0, 0), 0xFFDFu);
  EXPECT_EQ(b555.GetPixel(1, 0), 0x0801u | 0x40u);
  // The bitmap is already 5-6-5, so a second conversion is refused and does not shift the channels
  // again.
  EXPECT_EQ(b555.Convert555To565(), BMPBADTYPE);
}

// The caller receives a new palette and must delete it or hand it on. The fixed seeds of the
// callers make the colours repeat on each run.
CPalette* MakePalette(std::mt19937& rng, u32 n) {
  CPalette* pal = new CPalette;
  EXPECT_EQ(pal->SetCount(n), nullptr);
  std::uniform_int_distribution<int> byte(0, 255);
  for (u32 i = 0; i < n; ++i) {
    const Color c{u8(byte(rng)), u8(byte(rng)), u8(byte(rng)), 255};
    EXPECT_EQ(pal->SetEntry(i, &c), nullptr);
  }
  return pal;
}

// The distance is the largest difference in any one channel, not a sum, and alpha is ignored: 10,
// 10, 10 and 20, 20, 20 are 10 apart.
int Distance(const Color& a, const Color& b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// Needs at least one entry. The strict comparison keeps the lowest index among equals, the same
// tie rule that FindNearest is held to.
u32 BruteNearest(const CPalette& pal, const Color& c) {
  u32 best = 0;
  for (u32 i = 1; i < pal.GetCount(); ++i)
    if (Distance(pal.GetEntries()[i], c) < Distance(pal.GetEntries()[best], c)) best = i;
  return best;
}

TEST(Palette, EntriesCountAndCopies) {
  CPalette pal;
  Color c{1, 2, 3, 4}, out;
  EXPECT_EQ(pal.GetEntry(0, out), PALBIGINDEX);
  ASSERT_EQ(pal.SetCount(2), nullptr);
  EXPECT_EQ(pal.SetEntry(2, &c), PALBIGINDEX);
  ASSERT_EQ(pal.SetEntry(1, &c), nullptr);
  ASSERT_EQ(pal.SetEntry(0, &c), nullptr);
  ASSERT_EQ(pal.GetEntry(1, out), nullptr);
  EXPECT_EQ(out, c);
  ASSERT_EQ(pal.Build555Table(), nullptr);
  // Kept to show that setting the same count again leaves the built table in place.
  const u16* table = pal.Get555Table();
  // Same count: entries and tables stay.
  ASSERT_EQ(pal.SetCount(2), nullptr);
  EXPECT_EQ(pal.Get555Table(), table);
  ASSERT_EQ(pal.GetEntry(1, out), nullptr);
  EXPECT_EQ(out, c);

  CPalette copy;
  ASSERT_EQ(copy.CreateFrom(pal), nullptr);
  ASSERT_EQ(copy.GetEntry(1, out), nullptr);
  EXPECT_EQ(out, c);

  // Two entries at the same distance: the lower index wins.
  const Color a{10, 10, 10, 0}, b{30, 30, 30, 0}, mid{20, 20, 20, 0};
  ASSERT_EQ(pal.SetEntry(0, &a), nullptr);
  ASSERT_EQ(pal.SetEntry(1, &b), nullptr);
  u32 index = 99;
  EXPECT_EQ(pal.FindNearest(&mid, index), nullptr);
  EXPECT_EQ(index, 0u);

  s16 limit = 32000;
  // The last index may exceed the count: 1 to 40 searches only entry 1 here. The limit goes in as
  // the distance to beat and comes back as the distance found, 10.
  EXPECT_EQ(pal.FindNearestInRange(&mid, 1, 40, index, &limit), nullptr);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(limit, 10);
  limit = 5;  // nothing nearer than the limit: nothing written
  index = 99;
  EXPECT_EQ(pal.FindNearestInRange(&mid, 0, 1, index, &limit), nullptr);
  EXPECT_EQ(index, 99u);
  // A range starting past the last entry and a range whose ends are reversed give different
  // errors.
  EXPECT_EQ(pal.FindNearestInRange(&mid, 2, 3, index, &limit), INDEXOUTOFRANGE);
  EXPECT_EQ(pal.FindNearestInRange(&mid, 1, 0, index, &limit), BADPARAMS);

  // The tables are caches: stale after SetEntry until rebuilt.
  EXPECT_EQ(pal.Get555Table()[1], u16((2 & 0xF8) << 2 | 1 >> 3 | (3 & 0xF8) << 7));
  ASSERT_EQ(pal.Build555Table(), nullptr);
  ASSERT_EQ(pal.Build565Table(), nullptr);
  EXPECT_EQ(pal.Get565Table()[1], u16((30 >> 3) << 11 | (30 >> 2) << 5 | 30 >> 3));
  EXPECT_EQ(pal.Get555Table()[1], u16((30 & 0xF8) << 7 | (30 & 0xF8) << 2 | 30 >> 3));

  CPalette none;
  EXPECT_EQ(none.BuildInverseTable(), UNKNOWNERROR);
  EXPECT_EQ(none.BuildCellLists(), UNKNOWNERROR);
  EXPECT_EQ(none.Build555Table(), UNKNOWNERROR);
}

// Without cell lists the search is exact; the cell lists and the inverse table find an entry at
// the nearest distance for every 5-5-5 lattice colour.
TEST(Palette, NearestColourAgainstBruteForce) {
  std::mt19937 rng(136);
  for (u32 n : {1u, 7u, 64u, 256u}) {
    CPalette* pal = MakePalette(rng, n);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
      const Color c{u8(byte(rng)), u8(byte(rng)), u8(byte(rng)), 0};
      // 999 is no valid index even for 256 entries, so a search that stored nothing would be
      // caught.
      u32 index = 999;
      ASSERT_EQ(pal->FindNearest(&c, index), nullptr);
      ASSERT_EQ(index, BruteNearest(*pal, c));
    }
    // Must come before BuildCellLists, otherwise the path that works without the lists would go
    // untested.
    ASSERT_EQ(pal->BuildInverseTable(), nullptr);  // candidates computed on the fly
    const u8* inverse = pal->GetInverseTable();
    ASSERT_NE(inverse, nullptr);
    ASSERT_EQ(pal->BuildCellLists(), nullptr);
    // The low five bits of v hold the first channel, each scaled by 8: v = 33 stands for the
    // colour 8, 8, 0.
    for (u32 v = 0; v < 32768; ++v) {
      const Color c{u8((v & 31) << 3), u8(((v >> 5) & 31) << 3), u8(((v >> 10) & 31) << 3), 0};
      // Distances are compared instead of indexes, because several entries may be equally near and
      // any of them is a correct answer.
      const int want = Distance(pal->GetEntries()[BruteNearest(*pal, c)], c);
      ASSERT_EQ(Distance(pal->GetEntries()[inverse[v]], c), want) << v;
      u32 index = 999;
      ASSERT_EQ(pal->FindNearest(&c, index), nullptr);
      ASSERT_LT(index, n);
      ASSERT_EQ(Distance(pal->GetEntries()[index], c), want) << v;
    }
    // Rebuilt from the cell lists, the inverse table is the same.
    std::vector<u8> before(inverse, inverse + 32768);
    ASSERT_EQ(pal->BuildInverseTable(), nullptr);
    // The table is fetched again, since the rebuild may have replaced the one behind the older
    // pointer.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pal->GetInverseTable()));
    delete pal;
  }
}

TEST(Bitmap, DeepCopyAndCursorRect) {
  std::mt19937 rng(7);
  CBitmap src;
  ASSERT_EQ(src.Create(5, 3, Indexed8, MakePalette(rng, 4), -1, 6), nullptr);
  // Each of the 8 * 3 + 6 = 30 bytes gets its own value, up to 29 * 7 = 203, so the comparison
  // also covers row padding and the extra bytes.
  for (s32 i = 0; i < src.GetSize(); ++i) src.Lock()[i] = u8(i * 7);
  CBitmap copy;
  ASSERT_EQ(copy.CreateFromImage(src), nullptr);
  EXPECT_EQ(copy.GetPitch(), src.GetPitch());
  EXPECT_EQ(copy.GetSize(), src.GetSize());
  EXPECT_TRUE(std::equal(src.Lock(), src.Lock() + src.GetSize(), copy.Lock()));
  ASSERT_NE(copy.GetPalette(), nullptr);
  EXPECT_NE(copy.GetPalette(), src.GetPalette());
  EXPECT_EQ(copy.GetPalette()->GetEntries()[3], src.GetPalette()->GetEntries()[3]);

  // The hot spot is packed with x in the low half and y in the high half, here 1 and 2. At 10,10
  // the 5 x 3 image therefore starts at 9,8 and ends at 13,10 inclusive.
  CCursor cursor(&src, 0x00020001, 5);
  Rect r;
  cursor.GetRect(r, Point{10, 10});
  EXPECT_EQ(r, (Rect{9, 8, 13, 10}));
  CCursor none(nullptr, 0, 0);
  none.GetRect(r, Point{10, 10});
  EXPECT_TRUE(r == Rect{});
}

}  // namespace
