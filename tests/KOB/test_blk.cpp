/*
 * Checks memory blocks against plain byte arrays: range errors, capacity, overlapping moves,
 * comparison, copying, and a block laid over the caller's own bytes. Filled makes a block whose
 * bytes count up from 0, so a test can work out the value at an offset, and Bytes reads a block
 * back whole. SetSize has to come before Write, because a write past the size throws instead of
 * extending the block.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "KOB/blkMemBlock.h"

using namespace KOB;

namespace {

RCPtr<IBlock> Filled(u32 size) {
  RCPtr<IBlock> b = CreateMemBlock(256);
  b->SetSize(size);
  std::vector<u8> bytes(size);
  // The count wraps after 255, so offset i holds u8(i): offset 299 holds 43.
  std::iota(bytes.begin(), bytes.end(), u8(0));
  if (size) b->Write(0, bytes.data(), size);
  return b;
}

std::vector<u8> Bytes(RCPtr<IBlock> b) {
  std::vector<u8> v(b->GetSize());
  if (!v.empty()) b->Read(0, v.data(), u32(v.size()));
  return v;
}

}  // namespace

TEST(MemBlock, RangeRulesForReadAndWrite) {
  auto b = Filled(10);
  u8 buf[16] = {};
  b->Read(10, buf, 0);
  b->Write(10, buf, 0);
  EXPECT_THROW(b->Read(11, buf, 0), Exception);
  EXPECT_THROW(b->Write(11, buf, 0), Exception);
  EXPECT_THROW(b->Read(0, buf, 11), Exception);
  // In 32 bits 5 + 0xFFFFFFFF is 4, which would pass a plain comparison with the size of 10.
  EXPECT_THROW(b->Read(5, buf, 0xFFFFFFFFu), Exception);  // offset + count wraps
  const u8 ff[2] = {0xFF, 0xFF};
  EXPECT_THROW(b->Write(9, ff, 2), Exception);
  EXPECT_EQ(Bytes(b)[9], 9);  // a failed write changes nothing
  EXPECT_EQ(b->GetSize(), 10u);
}

TEST(MemBlock, CapacityGrowsByGranularity) {
  struct Step {
    u32 size, capacity;
  } steps[] = {{1, 256}, {256, 256}, {257, 512}, {10, 512}, {0, 0}, {1000, 1024}};
  RCPtr<IBlock> b = CreateMemBlock(256);
  auto* mem = dynamic_cast<CMemBlock*>(b.Get());
  // One block takes the steps in order: 257 needs two units of 256, shrinking to 10 keeps 512, and
  // size 0 gives the memory up.
  for (const Step& s : steps) {
    b->SetSize(s.size);
    EXPECT_EQ(b->GetSize(), s.size);
    EXPECT_EQ(mem->GetCapacity(), s.capacity) << "size " << s.size;
  }
}

TEST(MemBlock, GrowthKeepsBytes) {
  auto b = Filled(200);
  b->SetSize(5000);
  b->SetSize(200);
  auto v = Bytes(b);
  for (u32 i = 0; i < 200; ++i) ASSERT_EQ(v[i], u8(i));
}

TEST(MemBlock, MoveHandlesOverlapBothWays) {
  auto b = Filled(200);
  // The arguments are target, source, count. With the target above the source, a plain forward
  // copy would overwrite bytes 10 to 99 before reading them.
  b->Move(10, 0, 100);
  auto v = Bytes(b);
  for (u32 i = 0; i < 100; ++i) ASSERT_EQ(v[10 + i], u8(i));
  EXPECT_EQ(v[0], 0);

  b = Filled(200);
  b->Move(0, 10, 100);
  v = Bytes(b);
  for (u32 i = 0; i < 100; ++i) ASSERT_EQ(v[i], u8(10 + i));
  EXPECT_EQ(v[150], 150);

  b = Filled(200);
  b->Move(50, 50, 0);
  EXPECT_EQ(Bytes(b), Bytes(Filled(200)));
  EXPECT_THROW(b->Move(150, 0, 51), Exception);
  EXPECT_THROW(b->Move(0, 150, 51), Exception);
  EXPECT_THROW(b->Move(201, 0, 0), Exception);
}

TEST(MemBlock, MoveLargerThanItsBufferOverlapping) {
  // Larger than the 64 KiB work buffer, so the copy runs in several overlapping chunks.
  const u32 n = 200000;
  RCPtr<IBlock> b = CreateMemBlock(65536);
  b->SetSize(n);
  std::vector<u8> ref(n);
  // i * 7 alone repeats every 256 bytes. The i / 251 term shifts the pattern, so a chunk taken
  // 65536 bytes off still shows.
  for (u32 i = 0; i < n; ++i) ref[i] = u8(i * 7 + i / 251);
  b->Write(0, ref.data(), n);
  b->Move(1000, 0, 150000);
  std::vector<u8> expect = ref;
  std::copy(ref.begin(), ref.begin() + 150000, expect.begin() + 1000);
  EXPECT_EQ(Bytes(b), expect);
}

TEST(Blocks, CompareBySizeThenUnsignedBytes) {
  EXPECT_EQ(CompareBlocks(Filled(5), Filled(6)), -1);
  EXPECT_EQ(CompareBlocks(Filled(6), Filled(5)), 1);
  EXPECT_EQ(CompareBlocks(CreateMemBlock(256), CreateMemBlock(256)), 0);
  auto a = Filled(300), c = Filled(300);
  EXPECT_EQ(CompareBlocks(a, c), 0);
  // As signed bytes 0x80 would be -128 and sort below 0x7F, so this pair tells the two orders
  // apart.
  const u8 hi = 0x80, lo = 0x7F;
  a->Write(299, &hi, 1);
  c->Write(299, &lo, 1);
  EXPECT_EQ(CompareBlocks(a, c), 1);
  EXPECT_EQ(CompareBlocks(c, a), -1);
}

TEST(Blocks, CopyMakesAnExactCopy) {
  auto target = Filled(50);
  CopyBlock(CreateMemBlock(256), target);
  EXPECT_EQ(target->GetSize(), 0u);
  auto src = Filled(3000);
  CopyBlock(src, target);
  EXPECT_EQ(CompareBlocks(src, target), 0);
}

TEST(StaticMemBlock, WritesInPlaceAndNeverResizes) {
  u8 bytes[4] = {1, 2, 3, 4};
  {
    RCPtr<IBlock> b = CreateStaticMemBlock(bytes, 4);
    const u8 nine = 9;
    b->Write(1, &nine, 1);
    // Even the current size is refused.
    EXPECT_THROW(b->SetSize(4), ExMemBlockNotSizable);
    EXPECT_THROW(b->SetSize(0), ExMemBlockNotSizable);
    EXPECT_EQ(b->GetSize(), 4u);
  }
  // The caller's bytes survive the block.
  EXPECT_EQ(bytes[1], 9);
  EXPECT_EQ(bytes[3], 4);
}
