/*
 * Puts the three page codecs through the same tests of the paged storage format: a common header,
 * an offset table with one entry for each page, then the pages, compressed or raw. Compress builds
 * a stored block, CheckLayout parses it and checks its offsets, and most tests then open the
 * storage again to compare the contents. Changes reach the storage on Flush or when the block is
 * released, so a test does one or the other before it looks there. The last test uses an LZSS
 * block that counts page decodes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KOB/blkLZIS.h"
#include "KOB/blkLZSS.h"
#include "KOB/blkZLIB.h"
#include "support/CodecData.h"

using namespace KOB;
using namespace KOBTest;

namespace {

struct Codec {
  const char* name;
  // Bytes the codec puts between the common 12-byte header and the offset table.
  u32 headerSize;
  RCPtr<IBlock> (*create)(RCPtr<IBlock> storage, u32 pageSize);
  RCPtr<IBlock> (*open)(RCPtr<IBlock> storage);
};

// The lambdas fix each codec's own setting so that all three share one signature; they capture
// nothing, which lets them convert to function pointers. The write-counting test picks LZSS by
// index 1, so the order matters.
const Codec kCodecs[] = {
    {"LZIS", 2, [](RCPtr<IBlock> s, u32 p) { return CreateLZISBlock(s, p, 2); }, OpenLZISBlock},
    {"LZSS", 2, [](RCPtr<IBlock> s, u32 p) { return CreateLZSSBlock(s, p, 0xC4); }, OpenLZSSBlock},
    {"ZLIB", 0, [](RCPtr<IBlock> s, u32 p) { return CreateZlibBlock(s, p, -1); }, OpenZlibBlock},
};

constexpr u32 kPage = 32768;

// The stored block for bytes, written in one call and flushed.
RCPtr<IBlock> Compress(const Codec& c, const Bytes& bytes, u32 pageSize = kPage) {
  RCPtr<IBlock> storage = CreateMemBlock(65536);
  RCPtr<IBlock> block = c.create(storage, pageSize);
  block->SetSize(u32(bytes.size()));
  if (!bytes.empty()) block->Write(0, bytes.data(), u32(bytes.size()));
  block->Flush();
  return storage;
}

struct Layout {
  u32 size, pageSize;
  std::vector<u32> offsets;  // with the storage end appended
};

// Reads the stored layout and checks its invariants.
Layout CheckLayout(const Codec& c, IBlock& storage) {
  Bytes s = ReadAll(storage);
  Layout l{LoadLE32(&s[4]), LoadLE32(&s[8]), {}};
  // The first four stored bytes spell the codec's name, so a name in the table must have at least
  // four characters.
  EXPECT_EQ(LoadLE32(&s[0]), LoadLE32(c.name));
  // Rounds up to whole pages: 32769 bytes in pages of 32768 give 2. Size 0 is handled apart, since
  // size - 1 would wrap.
  const u32 n = l.size ? (l.size - 1) / l.pageSize + 1 : 0;
  for (u32 i = 0; i < n; ++i) l.offsets.push_back(LoadLE32(&s[12 + c.headerSize + 4 * i]));
  // With the end appended, the last page's length is a difference of two entries like the others.
  l.offsets.push_back(u32(s.size()));
  if (n) {
    EXPECT_EQ(l.offsets[0], 12 + c.headerSize + 4 * n);
  }
  for (u32 i = 0; i < n; ++i) {
    EXPECT_LE(l.offsets[i], l.offsets[i + 1]);
    // A page that does not get shorter is stored raw, so no page takes more than pageSize bytes.
    EXPECT_LE(l.offsets[i + 1] - l.offsets[i], l.pageSize);
  }
  return l;
}

// GoogleTest finds this by the argument's namespace and prints the codec's name instead of the raw
// bytes of the struct.
void PrintTo(const Codec& c, std::ostream* os) { *os << c.name; }

class PageCompress : public ::testing::TestWithParam<Codec> {};

}  // namespace

TEST_P(PageCompress, RoundTripsATableOfInputs) {
  const Codec& c = GetParam();
  // Twenty pages of text come before twenty of noise and a short one, so compressed and raw pages
  // meet in one block.
  Bytes mixed = TextBytes(20 * kPage, 1);
  Bytes noise = RandomBytes(20 * kPage + 123, 2);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"zeros", Bytes(3 * kPage + 5, 0)},
      {"random", RandomBytes(2 * kPage + 77, 3)},
      {"text", TextBytes(3 * kPage - 9, 4)},
      {"exactly one page", TextBytes(kPage, 5)},
      {"one page plus one byte", TextBytes(kPage + 1, 6)},
      {"many pages", mixed},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RCPtr<IBlock> storage = Compress(c, k.bytes);
    Layout l = CheckLayout(c, *storage);
    EXPECT_EQ(l.size, k.bytes.size());
    RCPtr<IBlock> back = c.open(storage);
    EXPECT_EQ(ReadAll(*back), k.bytes);
    // Writing the decoded bytes again gives the same stored bytes.
    EXPECT_EQ(ReadAll(*Compress(c, ReadAll(*back))), ReadAll(*storage));
  }
}

TEST_P(PageCompress, PagesAreStoredCompressedOnlyWhenShorter) {
  const Codec& c = GetParam();
  Bytes bytes = Bytes(kPage, 0);
  Bytes noise = RandomBytes(kPage, 7);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  bytes.push_back(9);  // a one-byte last page
  Layout l = CheckLayout(c, *Compress(c, bytes));
  // Three pages and the appended storage end.
  ASSERT_EQ(l.offsets.size(), 4u);
  EXPECT_LT(l.offsets[1] - l.offsets[0], kPage / 7);  // zeros compress
  EXPECT_EQ(l.offsets[2] - l.offsets[1], kPage);      // random bytes are stored raw
  EXPECT_EQ(l.offsets[3] - l.offsets[2], 1u);         // a one-byte page is always raw
}

TEST_P(PageCompress, EmptyAndOneByteLayouts) {
  const Codec& c = GetParam();
  RCPtr<IBlock> storage = CreateMemBlock(256);
  RCPtr<IBlock> block = c.create(storage, kPage);
  block->Flush();
  EXPECT_EQ(storage->GetSize(), 12 + c.headerSize);  // header only, no table entry
  EXPECT_EQ(c.open(storage)->GetSize(), 0u);

  Layout l = CheckLayout(c, *Compress(c, {7}));
  EXPECT_EQ(l.offsets[0], 16 + c.headerSize);

  // Emptied again: one stale table entry stays and is ignored.
  RCPtr<IBlock> again = Compress(c, TextBytes(2 * kPage, 18));
  // The opened block is a temporary. Its release at the end of this statement writes the new size
  // back, so the storage can be checked on the next line.
  c.open(again)->SetSize(0);
  EXPECT_EQ(again->GetSize(), 16 + c.headerSize);
  EXPECT_EQ(c.open(again)->GetSize(), 0u);
}

TEST_P(PageCompress, ShrinkingToOnePageCutsTheStorage) {
  const Codec& c = GetParam();
  RCPtr<IBlock> storage = Compress(c, TextBytes(3 * kPage, 8));
  {
    RCPtr<IBlock> block = c.open(storage);
    // The table shrinks from three entries to one, so the data has to move forward by 8 bytes as
    // well as being cut.
    block->SetSize(100);
    block->Flush();
  }
  Layout l = CheckLayout(c, *storage);
  EXPECT_EQ(l.size, 100u);
  ASSERT_EQ(l.offsets.size(), 2u);
  EXPECT_EQ(l.offsets[0], 16 + c.headerSize);  // a one-entry table directly before the data
  // This relies on TextBytes giving, for the same seed, a short text that is the start of the
  // longer one.
  EXPECT_EQ(ReadAll(*c.open(storage)), TextBytes(100, 8));
}

TEST_P(PageCompress, GrowingKeepsTheOldLastPageAndNewBytesReadZero) {
  const Codec& c = GetParam();
  Bytes bytes = TextBytes(kPage + 500, 9);
  RCPtr<IBlock> storage = Compress(c, bytes);
  RCPtr<IBlock> block = c.open(storage);
  // Page 1 grows from 500 bytes to a full page, page 2 is never written, and page 3 holds 10
  // bytes, of which only the last three are written.
  block->SetSize(3 * kPage + 10);
  const u8 tail[3] = {1, 2, 3};
  block->Write(3 * kPage + 7, tail, 3);
  block->Flush();
  Bytes expect = bytes;
  expect.resize(3 * kPage + 10, 0);
  std::memcpy(&expect[3 * kPage + 7], tail, 3);
  EXPECT_EQ(ReadAll(*c.open(storage)), expect);
}

TEST_P(PageCompress, RandomPageReadsAndRewritingPageZeroOfALargeBlock) {
  const Codec& c = GetParam();
  const u32 pages = 24;
  Bytes bytes = TextBytes(pages * kPage - 300, 10);
  RCPtr<IBlock> storage = Compress(c, bytes);
  RCPtr<IBlock> block = c.open(storage);
  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    // The length is clipped at the end of the data. Up to 69999 bytes can touch four pages, so
    // reads often cross page borders.
    const u32 off = rng() % u32(bytes.size()),
              n = std::min<u32>(rng() % 70000, u32(bytes.size()) - off);
    Bytes got(n);
    block->Read(off, got.data(), n);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + off)) << off << " " << n;
  }
  // Page 0 grows from text to random bytes: every later page moves inside the storage.
  Bytes noise = RandomBytes(kPage, 12);
  block->Write(0, noise.data(), kPage);
  std::copy(noise.begin(), noise.end(), bytes.begin());
  block->Flush();
  Bytes got(bytes.size());
  // Read first through the block that made the change and later through a newly opened one, which
  // checks both its own state and the stored bytes.
  block->Read(0, got.data(), u32(got.size()));
  EXPECT_EQ(got, bytes);
  CheckLayout(c, *storage);
  EXPECT_EQ(ReadAll(*c.open(storage)), bytes);
}

TEST_P(PageCompress, ReleaseWritesBack) {
  const Codec& c = GetParam();
  RCPtr<IBlock> storage = CreateMemBlock(256);
  Bytes bytes = TextBytes(kPage + 20, 13);
  {
    // Flush is left out on purpose: the end of the scope drops the last reference, and that
    // release has to store the pages.
    RCPtr<IBlock> block = c.create(storage, kPage);
    block->SetSize(u32(bytes.size()));
    block->Write(0, bytes.data(), u32(bytes.size()));
  }
  EXPECT_EQ(ReadAll(*c.open(storage)), bytes);
}

TEST_P(PageCompress, EveryTruncationFailsCleanly) {
  const Codec& c = GetParam();
  Bytes bytes = TextBytes(5 * 1024 + 300, 14);
  // Pages of 1024 bytes give six table entries and keep the stored data small, which matters
  // because the loop opens it once for each possible length.
  Bytes stored = ReadAll(*Compress(c, bytes, 1024));
  // The cuts run from an empty storage to one that lacks only its last byte. Reading everything is
  // part of the check, as a cut in a late page may not show until that page is decoded.
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    Bytes part(stored.begin(), stored.begin() + cut);
    RCPtr<IBlock> storage = MemBlockOf(part);
    EXPECT_THROW(
        {
          RCPtr<IBlock> block = c.open(storage);
          ReadAll(*block);
        },
        CPageCompressBlock::ExInvalidFormat)
        << "cut at " << cut;
  }
}

TEST_P(PageCompress, RangeRulesAndBadPageSizes) {
  const Codec& c = GetParam();
  RCPtr<IBlock> block = c.open(Compress(c, TextBytes(100, 15)));
  u8 buf[8];
  block->Read(100, buf, 0);
  EXPECT_THROW(block->Read(101, buf, 0), Exception);
  EXPECT_THROW(block->Read(95, buf, 6), Exception);
  EXPECT_THROW(block->Write(99, buf, 2), Exception);
  for (u32 p : {0u, CPageCompressBlock::kMaxPageSize + 1, 0xFFFFFFFFu})
    EXPECT_THROW(c.create(CreateMemBlock(256), p), CPageCompressBlock::ExInvalidFormat) << p;
}

// GoogleTest builds test names from these strings, so codec names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Codecs, PageCompress, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Counts page decompressions.
class CountingLZSS : public CLZSSBlock {
 public:
  // Counts before calling the base class, so a decode that throws is counted too.
  void DecompressPage(const void* s, u32 n, void* t, u32* len) override {
    ++decompressions;
    CLZSSBlock::DecompressPage(s, n, t, len);
  }
  int decompressions = 0;
};

}  // namespace

TEST(PageCompressWrites, AWholePageWriteNeverDecompressesTheOldPage) {
  RCPtr<IBlock> storage = Compress(kCodecs[1], TextBytes(3 * kPage, 16));
  RCPtr<CountingLZSS> block(new CountingLZSS);
  // Open is called directly because OpenLZSSBlock would create a block of its own class, without
  // the counter.
  block->Open(storage);
  Bytes page = TextBytes(kPage, 17);
  // Offset and length match page 1 exactly, so nothing of the old page is needed.
  block->Write(kPage, page.data(), kPage);
  EXPECT_EQ(block->decompressions, 0);
  // One byte short of page 2: its old last byte must be kept, so the page has to be decoded once.
  block->Write(2 * kPage, page.data(), kPage - 1);
  EXPECT_EQ(block->decompressions, 1);
}
