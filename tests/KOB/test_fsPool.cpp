/*
 * Checks the block pool, which keeps many resizable blocks, known by handles, inside one storage
 * block. A block's data lies in up to n spans of the storage; freed spans become holes that merge
 * with their neighbours, and free space at the end shortens the file. A flush, or the pool's
 * destruction, writes the header, the table of spans and the list of holes, from which a pool can
 * be reopened. The tests compare exact bytes, spans and holes, so they depend on the file layout
 * and on where the pool places data.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/fsPool.h"

using namespace KOB;

namespace {

using Span = CBlockPool::Span;

std::vector<u8> Bytes(IBlock& b) {
  std::vector<u8> v(b.GetSize());
  if (!v.empty()) b.Read(0, v.data(), u32(v.size()));
  return v;
}

RCPtr<IBlock> MemOf(const std::vector<u8>& bytes) {
  RCPtr<IBlock> b = CreateMemBlock(4096);
  b->SetSize(u32(bytes.size()));
  if (!bytes.empty()) b->Write(0, bytes.data(), u32(bytes.size()));
  return b;
}

// Appends the lowest byte first, whatever the byte order of the machine: 92 becomes 5C 00 00 00.
void Put32(std::vector<u8>& v, u32 x) {
  for (int i = 0; i < 4; ++i) v.push_back(u8(x >> (8 * i)));
}

// Returns the concrete class rather than IPool because the tests need its view of spans, holes and
// the top of the used space.
RCPtr<CBlockPool> NewPool(RCPtr<IBlock> storage, u32 n) {
  RCPtr<CBlockPool> pool = new CBlockPool;
  pool->Create(storage, n);
  return pool;
}

RCPtr<CBlockPool> ReopenPool(RCPtr<IBlock> storage) {
  RCPtr<CBlockPool> pool = new CBlockPool;
  pool->Open(storage);
  return pool;
}

// The block is closed on return, so callers can delete the handle right afterwards; deleting an
// open one throws.
void WriteText(IPool& pool, u32 h, const std::string& text) {
  RCPtr<IBlock> b = pool.OpenBlock(h);
  b->SetSize(u32(text.size()));
  if (!text.empty()) b->Write(0, text.data(), u32(text.size()));
}

std::string ReadText(IPool& pool, u32 h) {
  RCPtr<IBlock> b = pool.OpenBlock(h);
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}

}  // namespace

// A new pool with one 5-byte block, laid out by hand: header, block data, then the table.
TEST(BlockPool, HandMadeFileByteByByte) {
  std::vector<u8> expected;
  for (char c : std::string("BPUL")) expected.push_back(u8(c));
  Put32(expected, 92);          // header size 28 + 8 x 8
  Put32(expected, 8);           // spans per entry
  Put32(expected, 0xFFFFFFFF);  // no free handle
  Put32(expected, 0);           // no hole table
  Put32(expected, 0);
  Put32(expected, 1);           // root handle
  Put32(expected, 97);          // the table's one span, after the block's data
  Put32(expected, 64);
  // The table has one span, which ends at 28 + 8 = 36. The other seven header spans stay zero up
  // to 92.
  expected.resize(92, 0);
  for (char c : std::string("hello")) expected.push_back(u8(c));
  Put32(expected, 92);  // entry of handle 1: {92, 5}
  Put32(expected, 5);
  // The table has one entry of 8 spans, 64 bytes, so the file ends at 97 + 64 = 161. The seven
  // unused spans are zero.
  expected.resize(161, 0);

  RCPtr<IBlock> storage = CreateMemBlock(256);
  {
    RCPtr<IPool> pool = CreateBlockPool(storage, 8);
    EXPECT_EQ(storage->GetSize(), 92u);
    const u32 h = pool->CreateBlock();
    EXPECT_EQ(h, 1u);
    pool->SetRootHandle(h);
    WriteText(*pool, h, "hello");
    pool->Flush();
  }
  EXPECT_EQ(Bytes(*storage), expected);

  // The pool is opened on the hand-made bytes, not on the storage just written, so that reading is
  // tested apart from writing.
  RCPtr<IPool> again = OpenBlockPool(MemOf(expected));
  EXPECT_EQ(again->GetRootHandle(), 1u);
  EXPECT_EQ(ReadText(*again, 1), "hello");
}

TEST(BlockPool, NewPoolIsTheBareHeader) {
  RCPtr<IBlock> storage = CreateMemBlock(256);
  { RCPtr<IPool> pool = CreateBlockPool(storage, 8); }
  std::vector<u8> bytes = Bytes(*storage);
  ASSERT_EQ(bytes.size(), 92u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BPUL");
  EXPECT_EQ(bytes[4], 92);
  EXPECT_EQ(bytes[8], 8);
  // With no handle created there is no table, and the free-handle field at 12 is 0. In the
  // hand-made file above, where a handle exists, the same field holds 0xFFFFFFFF.
  for (std::size_t i = 12; i < 92; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(BlockPool, HandlesAreReusedLastFreedFirst) {
  RCPtr<IPool> pool = CreateBlockPool(CreateMemBlock(256), 8);
  EXPECT_EQ(pool->CreateBlock(), 1u);
  pool->DeleteBlock(1);
  EXPECT_EQ(pool->CreateBlock(), 1u);
  EXPECT_EQ(pool->CreateBlock(), 2u);
  // Freed handles form a stack: 1 and then 2 are freed, so 2 comes back first, then 1. With the
  // stack empty the table grows and gives 3.
  pool->DeleteBlock(1);
  pool->DeleteBlock(2);
  EXPECT_EQ(pool->CreateBlock(), 2u);
  EXPECT_EQ(pool->CreateBlock(), 1u);
  EXPECT_EQ(pool->CreateBlock(), 3u);
}

TEST(BlockPool, OneObjectPerOpenHandle) {
  RCPtr<IPool> pool = CreateBlockPool(CreateMemBlock(256), 8);
  const u32 h = pool->CreateBlock();
  RCPtr<IBlock> a = pool->OpenBlock(h), b = pool->OpenBlock(h);
  EXPECT_EQ(a, b);
  EXPECT_EQ(pool->GetHandle(a), h);
  EXPECT_THROW(pool->DeleteBlock(h), Exception);
  EXPECT_THROW(pool->GetHandle(CreateMemBlock(16)), Exception);
  RCPtr<IPool> other = CreateBlockPool(CreateMemBlock(256), 8);
  // A block belongs to the pool that opened it, even though handle 1 could exist in both pools.
  EXPECT_THROW(other->GetHandle(a), Exception);
  EXPECT_THROW(pool->OpenBlock(0), Exception);
  EXPECT_THROW(pool->OpenBlock(7), FS::Exception);
  // Both references must go before the delete, as they point to the same open block.
  a.Reset();
  b.Reset();
  pool->DeleteBlock(h);
  EXPECT_THROW(pool->OpenBlock(h), FS::Exception);  // a free entry
}

TEST(BlockPool, ReadsAndWritesStayInsideTheBlock) {
  RCPtr<IPool> pool = CreateBlockPool(CreateMemBlock(256), 8);
  RCPtr<IBlock> b = pool->OpenBlock(pool->CreateBlock());
  b->SetSize(10);
  u8 buf[11] = {};
  // An empty read exactly at the end is allowed, while the one at 11 below is not: the offset is
  // checked even when no byte is read. The write at 5 fails because 5 + 6 exceeds 10.
  b->Read(10, buf, 0);
  EXPECT_THROW(b->Read(0, buf, 11), FS::Exception);
  EXPECT_THROW(b->Write(5, buf, 6), FS::Exception);
  EXPECT_THROW(b->Read(11, buf, 0), FS::Exception);
}

// Growth may reserve more than was asked for, so that 3000 small steps don't scatter the block.
// The spare bytes are given back when the block is flushed.
TEST(BlockPool, GrowingByteByByteKeepsOneSpanAndTrimsAtFlush) {
  RCPtr<IBlock> storage = CreateMemBlock(4096);
  RCPtr<CBlockPool> pool = NewPool(storage, 8);
  const u32 h = pool->CreateBlock();
  {
    RCPtr<IBlock> b = pool->OpenBlock(h);
    for (u32 s = 1; s <= 3000; ++s) {
      b->SetSize(s);
      const u8 v = u8(s);
      b->Write(s - 1, &v, 1);
    }
    EXPECT_EQ(pool->GetBlockSpans(h).size(), 1u);
    b->Flush();
    ASSERT_EQ(pool->GetBlockSpans(h).size(), 1u);
    EXPECT_EQ(pool->GetBlockSpans(h)[0].length, 3000u);
  }
  // The pool itself has not been flushed, so the storage holds the header and the data but no
  // table yet.
  EXPECT_EQ(storage->GetSize(), 92u + 3000u);  // the slack went back, shortening the file
  EXPECT_TRUE(pool->GetHoles().empty());
}

TEST(BlockPool, FreeingMergesHolesAndShortensTheFile) {
  RCPtr<IBlock> storage = CreateMemBlock(4096);
  RCPtr<CBlockPool> pool = NewPool(storage, 8);
  u32 h[4];
  // The header takes 92 bytes, so the blocks start at 92, 192, 292 and 392 and the used space ends
  // at 492.
  for (u32& x : h) {
    x = pool->CreateBlock();
    WriteText(*pool, x, std::string(100, 'a'));
  }
  pool->DeleteBlock(h[1]);
  EXPECT_EQ(pool->GetHoles(), (std::vector<Span>{{192, 100}}));
  pool->DeleteBlock(h[2]);
  EXPECT_EQ(pool->GetHoles(), (std::vector<Span>{{192, 200}}));
  const u32 top = pool->GetTop();
  // Freeing 392 to 492 joins the hole at 192 to the free end. The hole is then dropped from the
  // list instead of being kept as one of 300 bytes.
  pool->DeleteBlock(h[3]);  // the last used range: the file ends at the first block now
  EXPECT_TRUE(pool->GetHoles().empty());
  EXPECT_EQ(pool->GetTop(), 192u);
  EXPECT_LT(pool->GetTop(), top);
  EXPECT_EQ(storage->GetSize(), 192u);
  EXPECT_EQ(pool->CheckSpaceMap(), 0u);
}

TEST(BlockPool, HoleTableGoesIntoTheFirstHoleThatHoldsItElseAfterTheEnd) {
  // Ten blocks of 100 bytes, every other one deleted: holes of 100 bytes.
  for (u32 blocks : {10u, 30u}) {
    RCPtr<IBlock> storage = CreateMemBlock(4096);
    RCPtr<CBlockPool> pool = NewPool(storage, 8);
    std::vector<u32> h;
    for (u32 i = 0; i < blocks; ++i) {
      h.push_back(pool->CreateBlock());
      WriteText(*pool, h.back(), std::string(100, char('a' + i % 26)));
    }
    // The last block has an odd index and stays, which keeps the used space from shrinking and the
    // holes from vanishing.
    for (u32 i = 0; i + 1 < blocks; i += 2) pool->DeleteBlock(h[i]);
    const std::vector<Span> holes = pool->GetHoles();
    pool->Flush();
    const std::vector<u8> bytes = Bytes(*storage);
    // The header keeps the offset of the hole table at 16 and the number of holes at 20.
    const u32 offset = bytes[16] | bytes[17] << 8 | bytes[18] << 16 | bytes[19] << 24;
    const u32 count = bytes[20] | bytes[21] << 8;
    EXPECT_EQ(count, holes.size());
    // A hole takes 8 bytes in the table. Ten blocks leave 5 holes and need 40 bytes, which fit in
    // a hole of 100; thirty leave 15 and need 120, which do not.
    if (8 * holes.size() <= 100) {
      EXPECT_EQ(offset, holes[0].offset);  // inside the first hole
      EXPECT_EQ(storage->GetSize(), pool->GetTop());
    } else {
      EXPECT_EQ(offset, pool->GetTop());  // appended after the used space
      EXPECT_EQ(storage->GetSize(), pool->GetTop() + 8 * count);
    }
    RCPtr<CBlockPool> again = ReopenPool(MemOf(bytes));
    // The hole that the table was written into must still be listed as free after reopening.
    EXPECT_EQ(again->GetHoles(), holes);
    EXPECT_EQ(again->CheckSpaceMap(), 0u);
    for (u32 i = 1; i < blocks; i += 2)
      EXPECT_EQ(ReadText(*again, h[i]), std::string(100, char('a' + i % 26)));
  }
}

// All n spans used: growth first merges a span into a neighbour (moving its data) before it
// moves the last span.
TEST(BlockPool, GrowthWithAllSpansUsedMergesBeforeRelocating) {
  RCPtr<IBlock> storage = CreateMemBlock(4096);
  // With 2 spans the header is 28 + 16 = 44 bytes. Block a takes 44 to 74, gap 74 to 114 and fill
  // 114 to 314, so a can't grow in place and must use its second span.
  RCPtr<CBlockPool> pool = NewPool(storage, 2);
  const u32 a = pool->CreateBlock(), gap = pool->CreateBlock(), fill = pool->CreateBlock();
  std::string text(50, 'x');
  for (int i = 0; i < 50; ++i) text[i] = char('A' + i % 26);
  WriteText(*pool, a, text.substr(0, 30));
  WriteText(*pool, gap, std::string(40, '-'));
  WriteText(*pool, fill, std::string(200, '='));
  // Block a gets its second span after fill; deleting gap frees the bytes after its first span.
  {
    RCPtr<IBlock> b = pool->OpenBlock(a);
    b->SetSize(50);
    b->Write(30, text.data() + 30, 20);
  }
  // The rest of the test means nothing unless the block has used up both of its spans here.
  ASSERT_EQ(pool->GetBlockSpans(a).size(), 2u);
  WriteText(*pool, pool->CreateBlock(), "after");  // the last span cannot grow in place
  pool->DeleteBlock(gap);
  {
    RCPtr<IBlock> b = pool->OpenBlock(a);
    // Deleting gap left 40 free bytes at 74. The 20 bytes of the second span move there, to 74 to
    // 94, and the 10 new bytes follow them in the same span.
    b->SetSize(60);
    b->Write(50, "0123456789", 10);
  }
  // The second span moved into the hole after the first, which then grew in place.
  const std::vector<Span> spans = pool->GetBlockSpans(a);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].offset, 44u);
  EXPECT_EQ(ReadText(*pool, a), text + "0123456789");
  EXPECT_EQ(pool->CheckSpaceMap(), 0u);
}

// A table of random operations against a model of every block's bytes; after each step the
// space map has no gap or overlap, the holes are sorted and apart, and the data match. Flushing
// and reopening the storage must give the same blocks and holes.
TEST(BlockPool, RandomOperationsAgainstAModel) {
  for (u32 spans : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(spans);
    // A fixed seed for each span count makes a failure repeatable. Adding or reordering calls to
    // rng changes the whole sequence that follows.
    std::mt19937 rng(1234 + spans);
    RCPtr<IBlock> storage = CreateMemBlock(65536);
    RCPtr<CBlockPool> pool = NewPool(storage, spans);
    std::map<u32, std::string> model;
    auto check = [&] {
      EXPECT_EQ(pool->CheckSpaceMap(), 0u);
      const std::vector<Span> holes = pool->GetHoles();
      for (std::size_t i = 0; i < holes.size(); ++i) {
        EXPECT_GT(holes[i].length, 0u);
        if (i) {
          // The comparison is strict because two holes that touch should have become one.
          EXPECT_GT(holes[i].offset, holes[i - 1].offset + holes[i - 1].length);
        }
      }
      if (!holes.empty()) {
        // A hole must end before the top; one that reaches it should have lowered the top instead.
        EXPECT_LT(holes.back().offset + holes.back().length, pool->GetTop());
      }
      for (const auto& [h, text] : model) ASSERT_EQ(ReadText(*pool, h), text) << h;
    };
    for (int step = 0; step < 600; ++step) {
      const int op = int(rng() % 10);
      // An empty model forces a create, as the other branches pick an existing block and would
      // take a remainder by zero.
      if (op < 2 || model.empty()) {
        model[pool->CreateBlock()] = "";
      } else if (op < 7) {
        auto it = std::next(model.begin(), std::ptrdiff_t(rng() % model.size()));
        // A quarter of the sizes range up to 5999 and the others stay below 300, so that blocks
        // both outgrow their place and fit into old holes. Size 0 can occur too.
        const u32 size = (rng() % 4 == 0) ? u32(rng() % 6000) : u32(rng() % 300);
        std::string& text = it->second;
        const std::size_t old = text.size();
        text.resize(size);
        for (std::size_t i = old; i < size; ++i) text[i] = char('a' + rng() % 26);
        RCPtr<IBlock> b = pool->OpenBlock(it->first);
        b->SetSize(size);
        // Just the new tail is written. The older bytes must survive any move that SetSize made.
        if (size > old) b->Write(u32(old), text.data() + old, u32(size - old));
        if (size && rng() % 3 == 0) {  // rewrite a byte in the middle
          const u32 at = u32(rng() % size);
          text[at] = '#';
          b->Write(at, "#", 1);
        }
      } else if (op < 9) {
        auto it = std::next(model.begin(), std::ptrdiff_t(rng() % model.size()));
        pool->DeleteBlock(it->first);
        model.erase(it);
      } else {
        pool->Flush();
        const std::vector<Span> holes = pool->GetHoles();
        RCPtr<IBlock> copy = MemOf(Bytes(*storage));
        // The copy was made before the old pool is destroyed here, so nothing its destructor
        // writes can reach the reopened pool. The model carries over, which means that handles
        // must keep their numbers.
        pool = ReopenPool(copy);
        storage = copy;
        EXPECT_EQ(pool->GetHoles(), holes);
      }
      check();
      // A failed ASSERT inside the lambda leaves only the lambda, so the loop has to be stopped
      // here.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(BlockPool, DestructionWritesBackWhatWasNotFlushed) {
  RCPtr<IBlock> storage = CreateMemBlock(256);
  {
    RCPtr<IPool> pool = CreateBlockPool(storage, 4);
    const u32 h = pool->CreateBlock();
    WriteText(*pool, h, "kept");
    // The root handle is set last and, like the data, is never flushed by hand; the end of the
    // scope has to save both.
    pool->SetRootHandle(h);
  }
  RCPtr<IPool> again = OpenBlockPool(storage);
  EXPECT_EQ(ReadText(*again, again->GetRootHandle()), "kept");
}

namespace {

// A valid pool with one 5-byte block (the hand-made file above), then spoilt.
std::vector<u8> SmallPool() {
  RCPtr<IBlock> storage = CreateMemBlock(256);
  {
    RCPtr<IPool> pool = CreateBlockPool(storage, 8);
    const u32 h = pool->CreateBlock();
    pool->SetRootHandle(h);
    WriteText(*pool, h, "hello");
  }
  // The inner scope has closed the pool by now, and its destructor has written the table.
  return Bytes(*storage);
}

// Overwrites four bytes in place. The offset is not checked, so at + 4 must not exceed the size.
void Set32(std::vector<u8>& v, std::size_t at, u32 x) {
  for (int i = 0; i < 4; ++i) v[at + i] = u8(x >> (8 * i));
}

}  // namespace

TEST(BlockPool, CorruptPoolsFailOnOpenOrOnUse) {
  struct Case {
    const char* fault;
    void (*spoil)(std::vector<u8>&);
  };
  // The offsets are those of the 161-byte file: the header's span list starts at 28 and the entry
  // of handle 1 at 97. The huge span count is chosen to overflow: 8 x 0x20000000 is 2^32, so in 32
  // bits 28 + 8n wraps to 28, the very header size stored. The late span is the third one, at 28 +
  // 16 = 44, behind an empty second. The hole table would end at 150 + 9 x 8 = 222.
  const Case cases[] = {
      {"bad magic", [](std::vector<u8>& v) { v[0] = 'X'; }},
      {"empty file", [](std::vector<u8>& v) { v.clear(); }},
      {"truncated header", [](std::vector<u8>& v) { v.resize(40); }},
      {"header size not 28 + 8n", [](std::vector<u8>& v) { Set32(v, 4, 100); }},
      {"no spans", [](std::vector<u8>& v) { Set32(v, 8, 0); }},
      {"huge span count", [](std::vector<u8>& v) { Set32(v, 8, 0x20000000); Set32(v, 4, 28); }},
      {"table span past the end", [](std::vector<u8>& v) { Set32(v, 32, 0x10000); }},
      {"table span in the header", [](std::vector<u8>& v) { Set32(v, 28, 4); }},
      {"truncated table", [](std::vector<u8>& v) { v.resize(v.size() - 8); }},
      {"table not whole entries", [](std::vector<u8>& v) { Set32(v, 32, 60); }},
      {"span after an empty one", [](std::vector<u8>& v) { Set32(v, 44, 97); Set32(v, 48, 1); }},
      {"root outside the table", [](std::vector<u8>& v) { Set32(v, 24, 2); }},
      {"free list outside the table", [](std::vector<u8>& v) { Set32(v, 12, 5); }},
      {"free list on a used entry", [](std::vector<u8>& v) { Set32(v, 12, 1); }},
      {"hole table past the end", [](std::vector<u8>& v) { Set32(v, 16, 150); Set32(v, 20, 9); }},
      {"block span past the end", [](std::vector<u8>& v) { Set32(v, 101, 0x7FFFFFFF); }},
      {"block span in the header", [](std::vector<u8>& v) { Set32(v, 97, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<u8> bytes = SmallPool();
    c.spoil(bytes);
    // Opening and reading stand in one statement because a fault may be noticed at either point.
    EXPECT_THROW(
        {
          RCPtr<IPool> pool = OpenBlockPool(MemOf(bytes));
          ReadText(*pool, pool->GetRootHandle());
        },
        FS::Exception);
  }
}

TEST(BlockPool, LoopingFreeListIsRefused) {
  RCPtr<IBlock> storage = CreateMemBlock(256);
  {
    RCPtr<IPool> pool = CreateBlockPool(storage, 1);
    pool->CreateBlock();
    pool->CreateBlock();
    pool->DeleteBlock(1);
    pool->DeleteBlock(2);  // free list 2 -> 1 -> end
  }
  std::vector<u8> bytes = Bytes(*storage);
  // Entry 1 (the last one of the list) now points back at 2.
  const u32 table = bytes[28] | bytes[29] << 8;
  // The list now runs 2, 1, 2 and so on. Opening must notice this, before any handle is taken from
  // it.
  Set32(bytes, table, 2);
  EXPECT_THROW(OpenBlockPool(MemOf(bytes)), FS::Exception);
}
