/*
 * Runs the LZIS, LZSS and ZLIB codecs over fixture files, hand-written bit streams and generated
 * data. Some tests go through a block that pages its data into a storage block; others call
 * Compress and Decompress directly on buffers they size themselves, with a bool for success and
 * the output length in the last argument. Round trips show that the bytes survive, while
 * comparisons with fixtures, bit strings and checksums pin the encoded form itself. Generated
 * inputs come from fixed seeds, which those checksums depend on.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "KOB/blkLZIS.h"
#include "KOB/blkLZSS.h"
#include "KOB/blkZLIB.h"
#include "support/CodecData.h"

using namespace KOB;
using namespace KOBTest;

namespace {

// A missing file is reported by name, but the test goes on with an empty result: the ASSERT macros
// return without a value and so cannot be used in a function that returns one.
Bytes Fixture(const char* name) {
  Bytes b = ReadFile(std::string(ZUN_TEST_DATA) + "/" + name);
  EXPECT_FALSE(b.empty()) << name;
  return b;
}

Bytes Repeat(const std::string& s, size_t n) {
  Bytes b;
  while (b.size() < n) b.insert(b.end(), s.begin(), s.end());
  // The loop adds whole copies of s and may overshoot, so the last copy is cut to give exactly n
  // bytes.
  b.resize(n);
  return b;
}

// Bits [from, from + count) of a stream as '0'/'1' text.
std::string BitText(const Bytes& b, size_t count, size_t from = 0) {
  std::string s;
  // Bits are numbered from the top of each byte: bit 0 is 0x80 of byte 0, and bit 9 is b[1] >> 6 &
  // 1.
  for (size_t i = from; i < from + count; ++i) s += (b[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return s;
}

// Bytes repeating every period bytes, with a random byte set every 500-1000 bytes.
Bytes Periodic(u32 period, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(32768);
  // The first period bytes are random and the later ones copy from period bytes back: with period
  // 3, byte 3 repeats byte 0.
  for (u32 i = 0; i < b.size(); ++i) b[i] = u8(i < period ? rng() : b[i - period]);
  // This runs after the pattern is complete, so each change stays a single byte. Made during the
  // fill, it would be copied forward into every later repeat.
  for (u32 i = rng() % 500; i < b.size(); i += 500 + rng() % 500) b[i] = u8(rng());
  return b;
}

// Runs of one byte, 1 to 600 long.
Bytes Runs(unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < 32768) {
    // Drawn in separate statements: the order of a call's arguments is unspecified.
    const u32 length = 1 + rng() % 600;
    const u8 value = u8(rng() % 4);
    b.insert(b.end(), length, value);
  }
  b.resize(32768);
  return b;
}

u64 Fnv(const u8* p, u32 n) {
  u64 h = 14695981039346656037ull;
  // The xor comes before the multiplication, as FNV-1a requires; the other order would give
  // different sums from those listed below.
  for (u32 i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace

// ---- hand-made fixtures ----

TEST(CodecFixtures, HandMadeBlocksDecodeToKnownBytes) {
  EXPECT_EQ(ReadAll(*OpenLZISBlock(MemBlockOf(Fixture("abc.lzis")))), Repeat("abc", 300));
  EXPECT_EQ(ReadAll(*OpenLZSSBlock(MemBlockOf(Fixture("abc.lzss")))), Repeat("abc", 24));
  const std::string text = "The aqueduct carries water to the forum; the forum feeds the city. ";
  EXPECT_EQ(ReadAll(*OpenZlibBlock(MemBlockOf(Fixture("text.zlib")))),
            Repeat(text, 8 * text.size()));
}

TEST(CodecFixtures, LZSSEncoderWritesTheHandMadeBytes) {
  RCPtr<IBlock> storage = CreateMemBlock(256);
  {
    // Pages of 16 bytes split the 24 bytes into a full page and one of 8. The comparison below
    // covers the whole storage, header and offset table included.
    RCPtr<IBlock> block = CreateLZSSBlock(storage, 16, 0xC4);
    Bytes bytes = Repeat("abc", 24);
    block->SetSize(24);
    block->Write(0, bytes.data(), 24);
    block->Flush();
  }
  EXPECT_EQ(ReadAll(*storage), Fixture("abc.lzss"));
}

TEST(CodecFixtures, CorruptBlocksAreRejected) {
  using ExBadHeader = CPageCompressBlock::ExBadHeader;
  using ExInvalid = CPageCompressBlock::ExInvalidFormat;
  struct Case {
    const char* file;
    RCPtr<IBlock> (*open)(RCPtr<IBlock>);
    bool headerFault;  // the header itself is refused, so the file reads as stored bytes
  } cases[] = {
      {"bad-level.lzis", OpenLZISBlock, true},
      {"level-zero.lzis", OpenLZISBlock, true},
      {"huge-page-size.lzis", OpenLZISBlock, true},
      {"missing-table-entry.lzis", OpenLZISBlock, true},
      {"bad-page-size.lzss", OpenLZSSBlock, true},
      {"cut-in-header.lzss", OpenLZSSBlock, true},
      {"extra-byte-after-end.lzis", OpenLZISBlock, false},
      {"cut-before-end-symbol.lzis", OpenLZISBlock, false},
      {"distance-before-start.lzis", OpenLZISBlock, false},
      {"oversubscribed-code.lzis", OpenLZISBlock, false},
      {"truncated-last-page.lzss", OpenLZSSBlock, false},
      {"page-count-past-file.lzss", OpenLZSSBlock, false},
      {"decreasing-offsets.lzss", OpenLZSSBlock, false},
      {"page-longer-than-page-size.lzss", OpenLZSSBlock, false},
      {"bad-adler.zlib", OpenZlibBlock, false},
      {"offset-past-end.zlib", OpenZlibBlock, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Opening and reading count as one step, because a block with a sound header may open and fail
    // only when a damaged page is decoded.
    auto openAndRead = [&] { ReadAll(*c.open(MemBlockOf(Fixture(c.file)))); };
    if (c.headerFault) {
      EXPECT_THROW(openAndRead(), ExBadHeader);
    } else {
      // EXPECT_THROW also accepts types derived from the one it names, so it could not rule out
      // ExBadHeader. Handlers are tried in order, and ExBadHeader is tested first so that it is
      // not taken for the expected error.
      try {
        openAndRead();
        ADD_FAILURE() << "no exception";
      } catch (const ExBadHeader&) {
        ADD_FAILURE() << "damage past the header must not pass for a plain file";
      } catch (const ExInvalid&) {
      }
    }
  }
}

TEST(CodecFixtures, UnknownLZSSParameterOpensAndReadsRawPagesOnly) {
  RCPtr<IBlock> block = OpenLZSSBlock(MemBlockOf(Fixture("unsupported-parameter.lzss")));
  Bytes page(16);
  // These 16 bytes are stored raw and need no decoder. The read at 16 reaches a compressed page,
  // where the unknown parameter matters.
  block->Read(0, page.data(), 16);
  EXPECT_EQ(std::string(page.begin(), page.end()), "abcdefghijklmnop");
  EXPECT_THROW(block->Read(16, page.data(), 8), CPageCompressBlock::ExInvalidFormat);
}

// ---- LZSS ----

TEST(LZSS, HundredEqualBytesAreOneLiteralAndSixMatches) {
  Bytes src(100, 'x'), out(200);
  u32 n = 0;
  ASSERT_TRUE(LZSS::Compress(src.data(), 100, out.data(), u32(out.size()), 0xC4, n));
  // The literal takes 1 + 8 bits and each match 1 + 12 + 4, so 9 + 6 * 17 = 111 bits, rounded up
  // to 14 bytes.
  EXPECT_EQ(n, 14u);  // 111 bits
  std::string expect = "1" + BitText({'x'}, 8);
  // Distance 1 is written as 4095, and the length field holds the length minus 2, so 15 means 17
  // bytes. The literal and five such matches cover 1 + 5 * 17 = 86 bytes, which leaves 14 for the
  // last match.
  for (int i = 0; i < 5; ++i)
    expect +=
        "0"
        "111111111111"
        "1111";  // F 4095, N 15
  expect +=
      "0"
      "111111111111"
      "1100";  // length 14
  EXPECT_EQ(BitText(out, 111), expect);
  Bytes back(100);
  // n goes in as the compressed length, 14, and comes back as the decoded length, 100.
  ASSERT_TRUE(LZSS::Decompress(out.data(), n, back.data(), 100, 0xC4, n));
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(back, src);
}

TEST(LZSS, DecoderCornerCases) {
  u32 n = 0;
  // The 0xEE fill makes bytes the decoder skips visible in the result.
  Bytes target(32, 0xEE);
  // A match with offset field 0 skips its bytes: literal 'A', skip 2, literal 'B'.
  Bytes skip = {0xA0, 0x80, 0x00, 0x28, 0x40};  // 1 01000001 0 000000000000 0000 1 01000010
  ASSERT_TRUE(LZSS::Decompress(skip.data(), u32(skip.size()), target.data(), 32, 0xC4, n));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Bytes(target.begin(), target.begin() + 4), (Bytes{'A', 0xEE, 0xEE, 'B'}));
  // Eight literals end exactly on a byte boundary: no padding byte, decoding stops at the end.
  Bytes lits = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Eight literals of 9 bits are 72 bits, exactly 9 bytes.
  ASSERT_TRUE(LZSS::Decompress(lits.data(), 9, target.data(), 32, 0xC4, n));
  EXPECT_EQ(n, 8u);
  // Capacity and window limits.
  EXPECT_FALSE(LZSS::Decompress(lits.data(), 9, target.data(), 7, 0xC4, n));
  Bytes early = {0x7F, 0xF8, 0x00};  // a match at distance 1 before any byte
  EXPECT_FALSE(LZSS::Decompress(early.data(), 3, target.data(), 32, 0xC4, n));
  // Each value is just outside the supported range in one half: 6 or 0 length bits, 9 or 13 offset
  // bits.
  for (u8 p : {u8(0xC6), u8(0x94), u8(0xD4), u8(0xC0)}) {
    EXPECT_FALSE(LZSS::IsSupported(p));
    EXPECT_FALSE(LZSS::Decompress(lits.data(), 9, target.data(), 32, p, n));
  }
}

TEST(LZSS, EverySupportedParameterRoundTrips) {
  // Text gives matches and the noise after it gives mostly literals, so both kinds of code are
  // exercised in one stream.
  Bytes src = TextBytes(20000, 21);
  Bytes noise = RandomBytes(3000, 22);
  src.insert(src.end(), noise.begin(), noise.end());
  for (u32 w = 10; w <= 12; ++w)
    for (u32 l = 1; l <= 5; ++l) {
      // The offset width goes in the high four bits and the length width in the low four: 12 and 4
      // give 0xC4.
      const u8 p = u8(w << 4 | l);
      // A literal costs 9 bits for 8, so the output can grow by an eighth; the 2 extra bytes cover
      // rounding.
      Bytes out(src.size() * 9 / 8 + 2), back(src.size());
      u32 n = 0, m = 0;
      ASSERT_TRUE(LZSS::Compress(src.data(), u32(src.size()), out.data(), u32(out.size()), p, n));
      ASSERT_TRUE(LZSS::Decompress(out.data(), n, back.data(), u32(back.size()), p, m)) << int(p);
      EXPECT_EQ(m, src.size());
      EXPECT_EQ(back, src) << int(p);
    }
}

TEST(LZSS, CompressionsOnSeveralThreadsDoNotInterfere) {
  Bytes a = TextBytes(32768, 23), b = BinaryBytes(32768, 24);
  auto compress = [](const Bytes& src) {
    Bytes out(src.size() * 9 / 8 + 2);
    u32 n = 0;
    LZSS::Compress(src.data(), u32(src.size()), out.data(), u32(out.size()), 0xC4, n);
    out.resize(n);
    return out;
  };
  // The expected results are made before either thread starts, so they come from runs with nothing
  // beside them.
  const Bytes wantA = compress(a), wantB = compress(b);
  // Each thread writes its own element, and both are read only after the joins, so no lock is
  // needed.
  bool ok[2] = {true, true};
  std::thread t1([&] {
    for (int i = 0; i < 20; ++i) ok[0] &= compress(a) == wantA;
  });
  std::thread t2([&] {
    for (int i = 0; i < 20; ++i) ok[1] &= compress(b) == wantB;
  });
  t1.join();
  t2.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

// ---- LZIS ----

TEST(LZIS, ZeroPageIsALiteralAndLongMatches) {
  Bytes src(32768, 0), out(43908);
  u32 n = 0;
  ASSERT_TRUE(LZIS::Compress(src.data(), 32768, out.data(), u32(out.size()), 2, n));
  EXPECT_LT(n, 200u);
  EXPECT_EQ(BitText(out, 2), "00");               // W1 = 2
  // The second width field follows the first one and 286 entries of 2 bits each, at bit 574. This
  // position holds only because W1 is 2.
  EXPECT_EQ(BitText(out, 2, 2 + 286 * 2), "00");  // W2 = 2
  // Filled with 1, so a zero the decoder failed to write would show.
  Bytes back(32768, 1);
  u32 m = 0;
  ASSERT_TRUE(LZIS::Decompress(out.data(), n, back.data(), 32768, m));
  EXPECT_EQ(m, 32768u);
  EXPECT_EQ(back, src);
}

TEST(LZIS, EveryLevelRoundTripsAndRandomDataDoesNotShrink) {
  const Bytes inputs[] = {TextBytes(32768, 31), BinaryBytes(32768, 32), RandomBytes(32768, 33),
                          Repeat("ab", 1000), Bytes(1, 'z')};
  for (u32 level = 1; level <= 3; ++level)
    for (const Bytes& src : inputs) {
      // The target leaves room for output longer than the input: 1000 bytes get 1551, and a full
      // 32768-byte page gets 43908.
      Bytes out(src.size() * 4 / 3 + 218), back(src.size());
      u32 n = 0, m = 0;
      ASSERT_TRUE(
          LZIS::Compress(src.data(), u32(src.size()), out.data(), u32(out.size()), level, n));
      ASSERT_TRUE(LZIS::Decompress(out.data(), n, back.data(), u32(back.size()), m));
      EXPECT_EQ(back, src);
      // The address picks out the random input, the one that must not come out shorter.
      if (&src == &inputs[2]) {
        EXPECT_GE(n, src.size());
      }
    }
  u32 n = 0;
  Bytes out(300);
  // Levels 4 and 0 lie just outside the accepted 1 to 3. Source and target share one buffer but do
  // not overlap.
  EXPECT_FALSE(LZIS::Compress(out.data(), 10, out.data() + 10, 200, 4, n));
  EXPECT_FALSE(LZIS::Compress(out.data(), 10, out.data() + 10, 200, 0, n));
}

// Stored pages must keep their bytes: the encoder writes, at every level, what it always wrote
// (FNV-1a of the page) for matches repeating every one to five bytes, runs, text and samples.
TEST(LZIS, EncoderBytesStayTheSame) {
  struct Case {
    const char* what;
    Bytes src;
    // One sum for each level, level 1 first.
    u64 sums[3];
  };
  const Case cases[] = {
      {"period 1",
       Periodic(1, 51),
       {0xdcb395bcc733b39dull, 0xa8df79fe6a39c95cull, 0xb6829c21044e1320ull}},
      {"period 2",
       Periodic(2, 52),
       {0x8b2b4884cdee6676ull, 0xa6ab0771219c392aull, 0x68fc1b0b5aad69caull}},
      {"period 3",
       Periodic(3, 53),
       {0xac93fbfc100f13c4ull, 0x148fc60c29fe19dfull, 0xe79b147b130ec368ull}},
      {"period 4",
       Periodic(4, 54),
       {0x7298b4c24bd7b32eull, 0x067c4bf6fbe61084ull, 0x08ed1c10e40e8e31ull}},
      {"period 5",
       Periodic(5, 55),
       {0x76c64727f76e56afull, 0xb38c06adc3cb68b3ull, 0x45ebe6a293061fdeull}},
      {"runs", Runs(56), {0x2eed546c178aca1bull, 0x0eea41e4978892a3ull, 0x362e194ef08ae71bull}},
      {"text",
       TextBytes(32768, 57),
       {0x782da45cc3708178ull, 0x92ed82268fe029d1ull, 0xb50388e6fbf2199cull}},
      {"samples",
       BinaryBytes(32768, 58),
       {0x5f067a6343735c6eull, 0x5ca24ffa7e402985ull, 0x9256b5b646e13124ull}},
  };
  for (const Case& c : cases)
    for (u32 level = 1; level <= 3; ++level) {
      Bytes out(c.src.size() * 4 / 3 + 218), back(c.src.size());
      u32 n = 0, m = 0;
      ASSERT_TRUE(
          LZIS::Compress(c.src.data(), u32(c.src.size()), out.data(), u32(out.size()), level, n));
      // Only the n bytes written are summed. A changed encoder could still pass the round trip
      // below, so this line is what detects different output.
      EXPECT_EQ(Fnv(out.data(), n), c.sums[level - 1]) << c.what << " at level " << level;
      ASSERT_TRUE(LZIS::Decompress(out.data(), n, back.data(), u32(back.size()), m));
      EXPECT_EQ(back, c.src) << c.what << " at level " << level;
    }
}

TEST(LZIS, ExtraByteAndCutStreamsAreRejected) {
  Bytes src = TextBytes(5000, 34), out(8000), back(5000);
  u32 n = 0, m = 0;
  ASSERT_TRUE(LZIS::Compress(src.data(), 5000, out.data(), 8000, 2, n));
  // The byte is set so that the longer input does not depend on what the encoder left after its
  // end.
  out[n] = 0;
  EXPECT_FALSE(LZIS::Decompress(out.data(), n + 1, back.data(), 5000, m));
  EXPECT_FALSE(LZIS::Decompress(out.data(), n - 1, back.data(), 5000, m));
  EXPECT_FALSE(LZIS::Decompress(out.data(), n, back.data(), 4999, m));  // past capacity
  // The untouched stream still decodes, which shows that the three failures came from the changed
  // lengths.
  EXPECT_TRUE(LZIS::Decompress(out.data(), n, back.data(), 5000, m));
}

// ---- ZLIB ----

TEST(Zlib, OffsetTableStartsRightAfterTheHeader) {
  Bytes f = Fixture("text.zlib");
  // One page has one table entry, so its data starts at 12 + 4 = 16. Below, 5000 bytes in pages of
  // 4096 need two entries, and the data starts at 20.
  EXPECT_EQ(LoadLE32(&f[12]), 16u);
  RCPtr<IBlock> storage = CreateMemBlock(256);
  RCPtr<IBlock> block = CreateZlibBlock(storage, 4096, 9);
  Bytes src = TextBytes(5000, 41);
  block->SetSize(5000);
  block->Write(0, src.data(), 5000);
  block->Flush();
  EXPECT_EQ(LoadLE32(&ReadAll(*storage)[12]), 20u);
  // An unknown level fails when a page is stored; release then only logs.
  RCPtr<IBlock> bad = CreateZlibBlock(CreateMemBlock(256), 4096, 42);
  bad->SetSize(100);
  bad->Write(0, src.data(), 100);
  EXPECT_THROW(bad->Flush(), CPageCompressBlock::ExInvalidFormat);
}
