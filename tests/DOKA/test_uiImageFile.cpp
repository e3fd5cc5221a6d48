/*
 * Exercises the BMP and TGA readers and writers, mostly through memory streams: a bitmap is
 * written, its bytes are checked, and the same bytes are read back and compared pixel by pixel.
 * Other tests build small files by hand, so that a header field or a packet byte can be chosen
 * freely, and then check the pixels or the Result that comes back. A Result is a C string whose
 * null value means success, so tests that expect success start it at an error and tests that
 * expect refusal start it at null. The path-based functions run against an in-memory file system
 * installed by a fixture.
 */
#include "DOKA/uiImageFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "DOKA/uiBitmap.h"
#include "DokaFiles.h"
#include "KOB/fs.h"
#include "support/Golden.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;
using namespace DokaTest;

// Gives the caller a bitmap to delete. Just Indexed8 gets a palette, with the fourth byte of its
// entries set to 0. Creation is checked with EXPECT because a GoogleTest ASSERT cannot be used in
// a function that returns a value.
CBitmap* RandomBitmap(s16 format, s32 width, s32 height, s32 direction, std::mt19937& rng) {
  CPalette* palette = nullptr;
  if (format == Indexed8) {
    palette = new CPalette;
    palette->SetCount(256);
    for (u32 i = 0; i < 256; ++i) {
      const Color c{u8(rng()), u8(rng()), u8(rng()), 0};
      palette->SetEntry(i, &c);
    }
  }
  CBitmap* b = new CBitmap;
  EXPECT_EQ(b->Create(width, height, format, palette, direction, 0), nullptr);
  u8* p = b->Lock();
  // Fills by storage order, not by row, which relies on Lock giving the lowest address of
  // GetSize() bytes even when the pitch is negative.
  for (s32 i = 0; i < b->GetSize(); ++i) p[i] = u8(rng());
  return b;
}

// The bit count decides which checks apply: 8 expects a palette in the file, and 24 or more also
// goes through the second decoder.
struct Depth {
  s16 format;
  int bits;
};
constexpr Depth kDepths[] = {{Indexed8, 8}, {X1R5G5B5, 16}, {R8G8B8, 24}, {X8R8G8B8, 32}};

TEST(BMPFile, RoundTripsEveryDepthAndRowOrder) {
  std::mt19937 rng(7);
  // The widths are odd so that rows need filling to BMP's four-byte boundary: at 24 bits, 1, 5 and
  // 7 pixels take 3, 15 and 21 bytes and are stored as 4, 16 and 24.
  for (const Depth& d : kDepths)
    for (s32 direction : {1, -1})
      for (s32 width : {1, 5, 7}) {
        SCOPED_TRACE(testing::Message() << d.bits << " bits, direction " << direction
                                        << ", width " << width);
        CBitmap* source = RandomBitmap(d.format, width, 3, direction, rng);
        CFileStream out = StreamOf({});
        ASSERT_EQ(WriteBMP(&out, source, 0), nullptr);
        const Bytes file = BytesOf(out);
        // 54 is the 14-byte file header plus the 40-byte info header; an 8-bit file adds 256
        // palette entries of 4 bytes.
        ASSERT_EQ(file.size(), 54 + (d.bits == 8 ? 1024u : 0u) + u32(source->GetSize()));
        // Height sign follows the row order.
        s32 height;
        // The height field starts at byte 22, which is not aligned for a 32-bit read, hence
        // memcpy.
        std::memcpy(&height, file.data() + 22, 4);
        EXPECT_EQ(height, direction < 0 ? 3 : -3);

        CFileStream in = StreamOf(file);
        Result r = BADPARAMS;
        CBitmap* back = ReadBMP(&in, &r, false);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(r, nullptr);
        EXPECT_TRUE(SamePixels(*source, *back));
        // The pitch is compared with its sign, so the row order has to survive the round trip as
        // well as the pixels.
        EXPECT_EQ(back->GetPitch(), source->GetPitch());
        if (d.bits == 8) {
          ASSERT_NE(back->GetPalette(), nullptr);
          ASSERT_EQ(back->GetPalette()->GetCount(), 256u);
          EXPECT_EQ(std::memcmp(back->GetPalette()->GetEntries(),
                                source->GetPalette()->GetEntries(), 1024), 0);
        }
        // Another decoder reads the same picture.
        if (d.bits >= 24) {
          KOBTest::Picture pic;
          ASSERT_TRUE(KOBTest::DecodePicture(file, pic));
          // The top byte is masked off because in the 32-bit case it holds random filler, not
          // colour.
          for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
              EXPECT_EQ(pic.At(x, y) & 0xFFFFFF, source->GetPixel(x, y) & 0xFFFFFF);
        }
        delete back;
        delete source;
      }
}

// A nonzero last argument makes WriteBMP turn the source bitmap itself before writing: the pitch
// starts positive and is negative afterwards. With 0, as in the round trip above, the order is
// kept.
TEST(BMPFile, WriteDirectionReordersRowsFirst) {
  std::mt19937 rng(3);
  CBitmap* source = RandomBitmap(R8G8B8, 3, 4, 1, rng);
  CBitmap* copy = new CBitmap;
  // Taken before the write, since the source is changed by it; the picture read back is compared
  // with this copy.
  ASSERT_EQ(copy->CreateFromImage(*source), nullptr);
  CFileStream out = StreamOf({});
  ASSERT_EQ(WriteBMP(&out, source, -1), nullptr);
  EXPECT_LT(source->GetPitch(), 0);
  CFileStream in = StreamOf(BytesOf(out));
  // A null result pointer is accepted when the caller does not want the reason.
  CBitmap* back = ReadBMP(&in, nullptr, false);
  ASSERT_NE(back, nullptr);
  EXPECT_LT(back->GetPitch(), 0);
  EXPECT_TRUE(SamePixels(*copy, *back));
  delete back;
  delete copy;
  delete source;
}

// A 2 x 2 24-bit file with the given magic and bytes between the info header and the data.
Bytes Small24(const char* magic, u32 gap, s32 height) {
  // Two rows of 2 x 3 bytes, each filled up to 8, give the 16 data bytes. Fields not set below,
  // such as the file size and plane count, stay 0, and the reader has to accept that.
  Bytes f(54 + gap + 16, 0);
  f[0] = u8(magic[0]);
  f[1] = u8(magic[1]);
  const u32 offset = 54 + gap, size = 40, width = 2;
  std::memcpy(&f[10], &offset, 4);
  std::memcpy(&f[14], &size, 4);
  std::memcpy(&f[18], &width, 4);
  std::memcpy(&f[22], &height, 4);
  f[28] = 24;
  // Each data byte tells its own position: the first stored row starts with 0x10, the second with
  // 0x18.
  for (u32 i = 0; i < 16; ++i) f[54 + gap + i] = u8(0x10 + i);
  return f;
}

TEST(BMPFile, ReadsHeaderVariants) {
  struct Case {
    const char* magic;
    u32 gap;
    s32 height;
    s32 pitchSign;
    s32 x;
    // Bytes are stored blue, green, red, so 18 19 1A reads as 0x1A1918. With a gap of 3 the reader
    // starts on three zero bytes, which makes pixel 0 black and pixel 1 the bytes 10 11 12, or
    // 0x121110.
    u32 pixel;  // at (x, 0)
  } cases[] = {
      {"BM", 0, 2, -1, 0, 0x1A1918},  // bottom-up: the second stored row (of 8 bytes) is the top
      {"MB", 0, 2, -1, 0, 0x1A1918},
      {"BM", 0, -2, 1, 0, 0x121110},
      // 3 / 4 = 0 palette entries: the pixels are read right after the info header, gap first.
      {"BM", 3, -2, 1, 0, 0},
      {"BM", 3, -2, 1, 1, 0x121110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.magic << " gap " << c.gap << " height " << c.height);
    CFileStream in = StreamOf(Small24(c.magic, c.gap, c.height));
    Result r = BADPARAMS;
    CBitmap* b = ReadBMP(&in, &r, false);
    ASSERT_NE(b, nullptr) << r;
    EXPECT_EQ(b->GetHeight(), 2);
    EXPECT_EQ(b->GetPitch() > 0 ? 1 : -1, c.pitchSign);
    EXPECT_EQ(b->GetPixel(c.x, 0), c.pixel);
    delete b;
  }
}

TEST(BMPFile, RefusesBadFiles) {
  struct Case {
    const char* file;
    Result result;
  } cases[] = {
      {"bmp-4bit-3x1.bmp", BMPBADTYPE},
      {"bmp-1bit-9x1.bmp", BMPBADTYPE},
      {"bmp-truncated-rows.bmp", BMP_BADFILEFORMAT},
      {"doka-bmp-palette-underflow.bmp", BMP_BADFILEFORMAT},
      {"doka-bmp-oversized-info-header.bmp", BMP_BADFILEFORMAT},
      {"doka-bmp-too-many-palette-entries.bmp", BMP_BADFILEFORMAT},
      {"doka-bmp-pixels-past-end.bmp", BMP_BADFILEFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Format errors must be found even when just the header is wanted, including rows missing from
    // the end of the file. For the unsupported depths only the full read is checked.
    for (bool headerOnly : {false, true}) {
      if (c.result == BMPBADTYPE && headerOnly) continue;
      CFileStream in = StreamOf(Fixture(c.file));
      Result r = nullptr;
      EXPECT_EQ(ReadBMP(&in, &r, headerOnly), nullptr);
      EXPECT_STREQ(r, c.result);
    }
  }
  // Rows wider than a bitmap can hold, with a height whose product with them passes 64 bits.
  Bytes wide = Small24("BM", 0, 0x7FFE0000);
  // A row of 3 x 0x7FFFFFFF bytes is about 6.4e9; times 0x7FFE0000 rows that is about 1.38e19,
  // above the 9.2e18 a signed 64-bit number can hold.
  const u32 width = 0x7FFFFFFF;
  std::memcpy(&wide[18], &width, 4);
  CFileStream wideIn = StreamOf(wide);
  Result wideResult = nullptr;
  EXPECT_EQ(ReadBMP(&wideIn, &wideResult, false), nullptr);
  EXPECT_EQ(wideResult, BADPARAMS);

  Bytes wrong = Small24("BN", 0, 2);
  CFileStream in = StreamOf(wrong);
  Result r = nullptr;
  EXPECT_EQ(ReadBMP(&in, &r, false), nullptr);
  EXPECT_EQ(r, BMP_BADFILEFORMAT);
  EXPECT_EQ(ReadBMP(nullptr, &r, false), nullptr);
  EXPECT_EQ(r, NOBMPFILE);
  // Cut inside the file header: the stream's own result.
  wrong.resize(10);
  // Ten of the 14 header bytes remain. The magic is still wrong, but the short read is reported
  // first.
  CFileStream cut = StreamOf(wrong);
  EXPECT_EQ(ReadBMP(&cut, &r, false), nullptr);
  EXPECT_EQ(r, OUTOFRANGE);
}

// Installs a fresh in-memory root for each test, so the path functions work without touching the
// disk, and removes it afterwards so that later tests do not see it.
class FileSystem : public testing::Test {
 protected:
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(mem);
  }
  void TearDown() override { KOB::FS::ClearRoot(); }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

TEST_F(FileSystem, SavesLoadsAndMeasuresFiles) {
  std::mt19937 rng(1);
  CBitmap* source = RandomBitmap(X1R5G5B5, 9, 5, -1, rng);
  ASSERT_EQ(SaveBMP("pic.bmp", source, 0), nullptr);
  s32 w = 0, h = 0;
  ASSERT_EQ(GetBMPSize("pic.bmp", w, h), nullptr);
  EXPECT_EQ(w, 9);
  EXPECT_EQ(h, 5);
  Result r = BADPARAMS;
  CBitmap* back = LoadBMP("pic.bmp", &r, false);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(*source, *back));
  delete back;
  EXPECT_EQ(LoadBMP("missing.bmp", &r, false), nullptr);
  EXPECT_EQ(r, UNKNOWNERROR);
  EXPECT_EQ(GetBMPSize("missing.bmp", w, h), UNKNOWNERROR);
  // A path that climbs out of the root is refused even though the bitmap itself is fine.
  EXPECT_EQ(SaveBMP("../outside.bmp", source, 0), UNKNOWNERROR);
  delete source;

  CBitmap* alpha = RandomBitmap(A8R8G8B8, 4, 3, -1, rng);
  ASSERT_EQ(SaveTGA("pic.tga", alpha), nullptr);
  back = LoadTGA("pic.tga", &r);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(*alpha, *back));
  delete back;
  EXPECT_EQ(LoadTGA("missing.tga", &r), nullptr);
  EXPECT_EQ(r, UNKNOWNERROR);
  delete alpha;
}

// TGA bytes: header of the given type, then the data.
Bytes TGA(u8 type, u16 width, u16 height, const Bytes& data, u8 depth = 32, u8 idLength = 0,
          u8 mapType = 0, u16 mapLength = 0, u8 mapBits = 0, u8 descriptor = 8) {
  // Bytes between header and pixels: the image id plus the colour map, whose bits are rounded up
  // to whole bytes. An id of 5 and 3 entries of 24 bits give 5 + 9 = 14.
  const size_t skip = size_t(idLength) + (size_t(mapLength) * mapBits + 7) / 8;
  u8 h[18] = {idLength, mapType, type};
  std::memcpy(&h[5], &mapLength, 2);
  h[7] = mapBits;
  std::memcpy(&h[12], &width, 2);
  std::memcpy(&h[14], &height, 2);
  h[16] = depth;
  h[17] = descriptor;
  // The skipped part is filled with 0xEE, so a reader that does not step over it produces visibly
  // wrong pixels.
  Bytes f(18 + skip + data.size(), 0xEE);
  for (size_t i = 0; i < 18; ++i) f[i] = h[i];
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!data.empty()) std::memcpy(f.data() + 18 + skip, data.data(), data.size());
  return f;
}

// Runs and literal packets of the pixels, alternating by the pattern of equal neighbours.
Bytes EncodeRuns(const std::vector<u32>& pixels) {
  Bytes out;
  size_t i = 0;
  auto put = [&](u32 v) {
    for (int k = 0; k < 4; ++k) out.push_back(u8(v >> (8 * k)));
  };
  while (i < pixels.size()) {
    // A packet stores its length less one in seven bits, so 128 pixels is the longest run; three
    // equal pixels become 0x82 and one pixel.
    size_t run = 1;
    while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
    if (run > 1) {
      out.push_back(u8(0x80 | (run - 1)));
      put(pixels[i]);
    } else {
      // A literal grows while neighbours differ, so it also takes the first pixel of a following
      // run: A B B B becomes a literal of A B and then a run of two B.
      size_t n = 1;
      while (i + n < pixels.size() && n < 128 && pixels[i + n] != pixels[i + n - 1]) ++n;
      out.push_back(u8(n - 1));
      for (size_t k = 0; k < n; ++k) put(pixels[i + k]);
      run = n;
    }
    i += run;
  }
  return out;
}

TEST(TGAFile, RawAndRunLengthDecodeAlike) {
  std::mt19937 rng(11);
  const u16 w = 37, h = 9;
  std::vector<u32> pixels(w * h);
  // About a third of the pixels are new random values and the rest repeat the one before, which
  // gives both packet kinds. The encoder ignores the width of 37, so runs may cross row ends.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (rng() % 3 == 0) ? u32(rng()) : (i ? pixels[i - 1] : 0x80FF0000u);
  Bytes raw;
  for (u32 v : pixels)
    for (int k = 0; k < 4; ++k) raw.push_back(u8(v >> (8 * k)));
  for (u8 type : {u8(2), u8(10)}) {
    SCOPED_TRACE(int(type));
    // Image id and a 24-bit colour map of 3 entries are skipped.
    CFileStream in = StreamOf(TGA(type, w, h, type == 2 ? raw : EncodeRuns(pixels), 32, 5, 1, 3, 24));
    Result r = BADPARAMS;
    CBitmap* b = ReadTGA(&in, &r);
    ASSERT_NE(b, nullptr) << r;
    EXPECT_EQ(b->GetFormat(), A8R8G8B8);
    EXPECT_LT(b->GetPitch(), 0);
    // Rows are bottom-up: file pixel i is (i % w, h - 1 - i / w).
    for (size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(b->GetPixel(s32(i % w), s32(h - 1 - i / w)), pixels[i]) << i;
    CFileStream out = StreamOf({});
    ASSERT_EQ(WriteTGA(&out, b), nullptr);
    // The writer produces an uncompressed file without id or colour map, so both inputs lead to
    // the same bytes.
    EXPECT_EQ(BytesOf(out), TGA(2, w, h, raw));
    delete b;
  }
}

// Bit 5 of the descriptor puts the first stored row at the top; either way the bitmap comes out
// bottom-up, so the writer gives back the bottom-up file.
TEST(TGAFile, TopLeftOriginRowsAreTurned) {
  const u32 top = 0xFF102030u, bottom = 0x80405060u;
  auto bytes = [](std::initializer_list<u32> px) {
    Bytes out;
    for (u32 v : px)
      for (int k = 0; k < 4; ++k) out.push_back(u8(v >> (8 * k)));
    return out;
  };
  // Descriptor 0x08 means 8 alpha bits with the first row at the bottom; 0x28 adds bit 5 for the
  // top, and 0x38 also bit 4 for the right side.
  struct Case {
    const char* name;
    u8 type, descriptor;
    Bytes data;
  } cases[] = {
      {"raw bottom-left", 2, 0x08, bytes({bottom, bottom, top, top})},
      {"raw top-left", 2, 0x28, bytes({top, top, bottom, bottom})},
      {"runs top-left", 10, 0x28, [&] {
         // 0x81 is a run of two pixels, which is one full row here.
         Bytes b = {0x81};
         Bytes t = bytes({top});
         b.insert(b.end(), t.begin(), t.end());
         b.push_back(0x81);
         Bytes d = bytes({bottom});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }()},
      {"raw top-left, right origin bit ignored", 2, 0x38, bytes({top, top, bottom, bottom})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFileStream in = StreamOf(TGA(c.type, 2, 2, c.data, 32, 0, 0, 0, 0, c.descriptor));
    Result r = BADPARAMS;
    CBitmap* b = ReadTGA(&in, &r);
    ASSERT_NE(b, nullptr) << r;
    EXPECT_LT(b->GetPitch(), 0);
    EXPECT_EQ(b->GetPixel(0, 0), top);
    EXPECT_EQ(b->GetPixel(1, 0), top);
    EXPECT_EQ(b->GetPixel(0, 1), bottom);
    CFileStream out = StreamOf({});
    ASSERT_EQ(WriteTGA(&out, b), nullptr);
    EXPECT_EQ(BytesOf(out), TGA(2, 2, 2, bytes({bottom, bottom, top, top})));
    delete b;
  }
}

TEST(TGAFile, RunPacketsAndRefusals) {
  // 0x82 and one pixel fill three pixels.
  CFileStream in = StreamOf(TGA(10, 3, 1, {0x82, 1, 2, 3, 4}));
  Result r = BADPARAMS;
  CBitmap* b = ReadTGA(&in, &r);
  ASSERT_NE(b, nullptr);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(b->GetPixel(x, 0), 0x04030201u);
  delete b;

  // INVALIDFORMAT answers a packet or picture that does not fit, OUTOFRANGE a stream that ends too
  // early. In "runs cut short", 0x00 brings one whole pixel, then 0x01 announces two and a single
  // byte follows.
  struct Case {
    const char* what;
    Bytes file;
    Result result;
  } cases[] = {
      {"24-bit", TGA(2, 1, 1, {1, 2, 3}, 24), BADPARAMS},
      {"colour-mapped", TGA(1, 1, 1, {1, 2, 3, 4}), BADPARAMS},
      {"run past the end", Fixture("doka-tga-run-past-end.tga"), INVALIDFORMAT},
      {"literal past the end", Fixture("doka-tga-literal-past-end.tga"), INVALIDFORMAT},
      {"pixels past the end", Fixture("doka-tga-pixels-past-end.tga"), INVALIDFORMAT},
      {"runs cut short", TGA(10, 4, 1, {0x00, 1, 2, 3, 4, 0x01, 1}), OUTOFRANGE},
      {"header cut short", Bytes(10, 0), OUTOFRANGE},
      {"image id past the end", TGA(2, 1, 1, {}, 32, 9), OUTOFRANGE},
  };
  // Index 7 is the image id case and must follow any reordering of the table. Its 27 bytes are cut
  // to 20, leaving 2 of the 9 id bytes.
  cases[7].file.resize(20);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileStream s = StreamOf(c.file);
    r = nullptr;
    EXPECT_EQ(ReadTGA(&s, &r), nullptr);
    EXPECT_EQ(r, c.result);
  }
  EXPECT_EQ(ReadTGA(nullptr, &r), nullptr);
}

TEST(TGAFile, WriterRefusesWhatItCannotDescribe) {
  CFileStream out = StreamOf({});
  EXPECT_EQ(WriteTGA(&out, nullptr), BADPARAMS);
  CBitmap tall;
  // TGA stores the height in 16 bits, so 70000 rows cannot be written although the bitmap itself
  // is valid.
  ASSERT_EQ(tall.Create(1, 70000, A8R8G8B8, nullptr, -1, 0), nullptr);
  EXPECT_EQ(WriteTGA(&out, &tall), BADPARAMS);
  EXPECT_EQ(WriteTGA(nullptr, &tall), BADPARAMS);
  EXPECT_EQ(WriteBMP(nullptr, &tall, 0), NOBMPFILE);
  EXPECT_EQ(WriteBMP(&out, nullptr, 0), BADPARAMS);
  // The refusals come before any output, so a failed write leaves the stream empty.
  EXPECT_EQ(out.GetSize(), 0u);
}

}  // namespace
