/*
 * Tests writes that are kept apart from a target block until they are committed, at two levels:
 * the transaction block and the shadow file with its list of ranges. Pattern builds targets whose
 * bytes follow their offsets, so a byte that lands in the wrong place shows up as a wrong value,
 * and Bytes copies a whole block out for comparison. The transaction tests write through the
 * transaction, then read the target or the shadow directly to see which of them changed. The
 * shadow-file tests check the ranges left by a series of seeks and writes.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/blkTransaction.h"

using namespace KOB;

namespace {

// The byte at offset i is base + i modulo 256, so longer blocks repeat: with base 0, offset 300
// holds 44.
RCPtr<IBlock> Pattern(u32 size, u8 base) {
  RCPtr<IBlock> b = CreateMemBlock(256);
  b->SetSize(size);
  for (u32 i = 0; i < size; ++i) {
    u8 v = u8(base + i);
    b->Write(i, &v, 1);
  }
  return b;
}

std::vector<u8> Bytes(IBlock& b) {
  std::vector<u8> v(b.GetSize());
  if (!v.empty()) b.Read(0, v.data(), u32(v.size()));
  return v;
}

}  // namespace

TEST(TransactionBlock, WritesStayInTheShadowUntilCommit) {
  auto target = Pattern(100, 0), shadow = CreateMemBlock(256);
  auto tx = CreateTransactionBlock(shadow, target);
  const u8 data[10] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
  tx->Write(5, data, 10);
  u8 got[20];
  tx->Read(0, got, 20);
  for (u32 i = 0; i < 20; ++i) {
    // Offsets 5 to 14 come from the write, so offset 14 reads 200 + 14 - 5 = 209; the rest still
    // shows the target.
    u8 expect = i < 5 ? u8(i) : i < 15 ? u8(200 + i - 5) : u8(i);
    EXPECT_EQ(got[i], expect) << i;
  }
  EXPECT_EQ(Bytes(*target), Bytes(*Pattern(100, 0)));
  tx->Commit();
  std::vector<u8> expect = Bytes(*Pattern(100, 0));
  std::copy(data, data + 10, expect.begin() + 5);
  EXPECT_EQ(Bytes(*target), expect);
  EXPECT_EQ(shadow->GetSize(), 0u);
}

TEST(TransactionBlock, GrowThenCommitSetsTheTargetSize) {
  auto target = Pattern(100, 0);
  auto tx = CreateTransactionBlock(CreateMemBlock(256), target);
  tx->SetSize(200);
  const u8 x = 77;
  tx->Write(150, &x, 1);
  u8 gap[10];
  tx->Read(100, gap, 10);  // bytes past the target's end read as zero, never short
  for (u8 g : gap) EXPECT_EQ(g, 0);
  tx->Commit();
  EXPECT_EQ(target->GetSize(), 200u);
  u8 got;
  target->Read(150, &got, 1);
  EXPECT_EQ(got, 77);
  // Offset 199 is the last byte after the commit, so reading two bytes there runs one past the end
  // and must throw.
  EXPECT_THROW(tx->Read(199, &got, 2), Exception);
}

TEST(TransactionBlock, RollbackRestoresSizeAndContent) {
  auto target = Pattern(64, 3), shadow = CreateMemBlock(256);
  auto tx = CreateTransactionBlock(shadow, target);
  std::vector<u8> junk(300, 9);
  tx->SetSize(300);
  tx->Write(0, junk.data(), 300);
  tx->Rollback();
  EXPECT_EQ(tx->GetSize(), 64u);
  EXPECT_EQ(shadow->GetSize(), 0u);
  EXPECT_EQ(Bytes(*tx), Bytes(*Pattern(64, 3)));
}

TEST(ShadowFile, AdjacentWritesFormOneRange) {
  CShadowFile file(Pattern(100, 0), CreateMemBlock(256), 1, 0);
  u32 n = 0;
  const u8 a[4] = {1, 2, 3, 4};
  file.Seek(10);
  file.Write(a, 4, n);
  file.Write(a, 4, n);
  ASSERT_EQ(file.GetRanges().size(), 1u);
  EXPECT_EQ(file.GetRanges()[0].start, 10u);
  EXPECT_EQ(file.GetRanges()[0].length, 8u);
  // Overwriting inside a range adds nothing; a write across ranges fills only the gaps.
  file.Seek(40);
  file.Write(a, 4, n);
  file.Seek(12);
  u8 wide[40] = {};
  // This write covers 12 to 51. Ranges 10-17 and 40-43 already hold part of it, so new ranges
  // appear for 18-39 and 44-51 only, sorted by start and not merged with their neighbours.
  file.Write(wide, 40, n);
  auto& r = file.GetRanges();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].start, 18u);
  EXPECT_EQ(r[1].length, 22u);
  EXPECT_EQ(r[3].start, 44u);
  EXPECT_EQ(r[3].length, 8u);
  u8 end[4];
  file.Seek(100);
  EXPECT_EQ(file.Read(end, 4, n), CShadowFile::END_OF_FILE);
  EXPECT_EQ(n, 0u);
}

TEST(ShadowFile, AlignedRangesKeepTheTargetsNeighbouringBytes) {
  auto target = Pattern(64, 0);
  CShadowFile file(target, CreateMemBlock(256), 1, 16);
  u32 n = 0;
  const u8 x = 0xEE;
  file.Seek(20);
  file.Write(&x, 1, n);
  ASSERT_EQ(file.GetRanges().size(), 1u);
  EXPECT_EQ(file.GetRanges()[0].start, 16u);
  // The one byte at 20 claims the whole 16-byte step from 16 to 31, so the other 15 bytes must
  // come from the target.
  EXPECT_EQ(file.GetRanges()[0].length, 16u);
  u8 got[64];
  file.Seek(0);
  file.Read(got, 64, n);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(got[i], i == 20 ? 0xEE : u8(i)) << i;
}

// Random reads, writes and resizes against a plain vector model, with commits and rollbacks.
TEST(TransactionBlock, MatchesAModelOverRandomOperations) {
  std::mt19937 rng(1234);
  auto target = Pattern(500, 0);
  auto tx = CreateTransactionBlock(CreateMemBlock(256), target);
  std::vector<u8> model = Bytes(*target), committed = model;
  for (int step = 0; step < 2000; ++step) {
    const int op = int(rng() % 20);
    if (op < 10) {
      u32 size = u32(model.size());
      // An empty block has no offset to draw and a remainder by zero is undefined, so offset 0 is
      // used and the length is then clipped to 0.
      u32 off = size ? u32(rng() % size) : 0;
      u32 len = u32(rng() % 64);
      len = std::min(len, size - off);
      std::vector<u8> data(len);
      for (u8& d : data) d = u8(rng());
      tx->Write(off, data.data(), len);
      std::copy(data.begin(), data.end(), model.begin() + off);
    } else if (op < 15) {
      u32 size = u32(model.size());
      u32 off = size ? u32(rng() % size) : 0;
      u32 len = std::min(u32(rng() % 128), size - off);
      std::vector<u8> got(len);
      tx->Read(off, got.data(), len);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + off)) << "step " << step;
    } else if (op < 17) {
      // Shrinking and regrowing: regrown bytes are unspecified, so the model writes them.
      u32 size = u32(rng() % 800);
      u32 old = u32(model.size());
      tx->SetSize(size);
      model.resize(size);
      if (size > old) {
        std::vector<u8> fill(size - old, u8(step));
        tx->Write(old, fill.data(), size - old);
        std::fill(model.begin() + old, model.end(), u8(step));
      }
    } else if (op < 19) {
      tx->Commit();
      committed = model;
      ASSERT_EQ(Bytes(*target), model) << "step " << step;
    } else {
      tx->Rollback();
      // A rollback goes back to the last commit, not to the starting pattern.
      model = committed;
    }
    ASSERT_EQ(tx->GetSize(), model.size());
  }
  EXPECT_EQ(Bytes(*tx), model);
}
