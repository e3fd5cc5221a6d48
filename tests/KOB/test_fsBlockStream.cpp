#include <gtest/gtest.h>

#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/fsBlockStream.h"

using namespace KOB;

namespace {

RCPtr<IBlock> Sized(u32 size) {
  RCPtr<IBlock> b = CreateMemBlock(256);
  b->SetSize(size);
  return b;
}

// Fails every resize, as a full disk would.
class FailingResize : public CMemBlock {
 public:
  FailingResize() : CMemBlock(256) {}
  void SetSize(u32 size) override {
    if (failing) KOB_THROW(Exception);
    CMemBlock::SetSize(size);
  }
  bool failing = false;
};

// Keeps only a size: lets a stream grow towards 4 GiB without the memory.
class SizeOnly : public IBlock, public CRefCounted {
 public:
  void Read(u32 offset, void*, u32 count) override { CheckBlockRange(offset, count, m_Size); }
  void Write(u32 offset, const void*, u32 count) override {
    CheckBlockRange(offset, count, m_Size);
  }
  u32 GetSize() override { return m_Size; }
  void SetSize(u32 size) override { m_Size = size; }
  void Flush() override {}

 private:
  u32 m_Size = 0;
};

}  // namespace

TEST(ReadBlockStream, ReportsTheEndWithoutMoving) {
  RCPtr<IReadStream> empty;
  CreateReadBlockStream(empty, Sized(0));
  u8 buf[8];
  EXPECT_TRUE(empty->Read(buf, 0));
  EXPECT_FALSE(empty->Read(buf, 1));

  RCPtr<IBlock> block = Sized(0);
  const u8 bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  block->SetSize(7);
  block->Write(0, bytes, 7);
  RCPtr<IReadStream> s;
  CreateReadBlockStream(s, block);
  EXPECT_TRUE(s->Skip(4));
  EXPECT_FALSE(s->Read(buf, 4));  // 3 left: nothing copied, position kept
  EXPECT_FALSE(s->Skip(4));
  EXPECT_TRUE(s->Read(buf, 3));
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[2], 7);
  EXPECT_FALSE(s->Read(buf, 0xFFFFFFFFu));
  // The size is asked anew: a block that grows is readable further.
  block->SetSize(8);
  EXPECT_TRUE(s->Skip(1));
}

TEST(WriteBlockStream, GrowsInStepsAndTrimsOnRelease) {
  struct Case {
    u32 initial, position, write, grownTo, final;
  } cases[] = {
      {0, 0, 10, 8192, 10},             // small growth by 8 KiB
      {10000, 9990, 20, 20000, 10010},  // doubling above 8 KiB
      {0, 0, 20000, 20000, 20000},      // a step too small takes what is needed
      {100, 0, 20, 100, 100},           // never grown: the block keeps its size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    RCPtr<IBlock> block = Sized(c.initial);
    std::vector<u8> data(c.write, 0xAB);
    {
      RCPtr<IWriteStream> s;
      CreateWriteBlockStream(s, block);
      s->Skip(c.position);
      s->Write(data.data(), c.write);
      EXPECT_EQ(block->GetSize(), c.grownTo);
    }
    EXPECT_EQ(block->GetSize(), c.final);
    u8 last = 0;
    block->Read(c.position + c.write - 1, &last, 1);
    EXPECT_EQ(last, 0xAB);
  }
}

TEST(WriteBlockStream, AppendSkipAndLimits) {
  RCPtr<IBlock> block = Sized(100);
  {
    RCPtr<IWriteStream> s;
    CreateAppendBlockStream(s, block);
    const u8 x = 0x5A;
    s->Write(&x, 1);
  }
  ASSERT_EQ(block->GetSize(), 101u);
  u8 at100 = 0;
  block->Read(100, &at100, 1);
  EXPECT_EQ(at100, 0x5A);

  RCPtr<IBlock> skipped = Sized(0);
  {
    RCPtr<IWriteStream> s;
    CreateWriteBlockStream(s, skipped);
    s->Skip(16);
  }
  EXPECT_EQ(skipped->GetSize(), 16u);

  RCPtr<IBlock> huge(new SizeOnly);
  RCPtr<IWriteStream> s;
  CreateWriteBlockStream(s, huge);
  s->Skip(0x90000000u);
  EXPECT_EQ(huge->GetSize(), 0x90000000u);
  s->Skip(0x60000000u);  // doubling would wrap: grows to exactly what is needed
  EXPECT_EQ(huge->GetSize(), 0xF0000000u);
  EXPECT_THROW(s->Skip(0x10000000u), FS::Exception);  // would pass 4 GiB
  EXPECT_EQ(huge->GetSize(), 0xF0000000u);
}

TEST(WriteBlockStream, CloseReportsAFailedTrimAndReleaseNeverThrows) {
  RCPtr<FailingResize> block(new FailingResize);
  RCPtr<IWriteStream> s;
  CreateWriteBlockStream(s, block);
  const u8 x = 1;
  s->Write(&x, 1);
  block->failing = true;
  EXPECT_THROW(s->Close(), Exception);
  s.Reset();  // the trim fails again and is only logged
  EXPECT_EQ(block->GetSize(), 8192u);

  block->failing = false;
  CreateWriteBlockStream(s, block);
  s->Write(&x, 1);
  s->Close();
  EXPECT_EQ(block->GetSize(), 8192u);  // never grown by this stream
  EXPECT_THROW(s->Write(&x, 1), Exception);
}
