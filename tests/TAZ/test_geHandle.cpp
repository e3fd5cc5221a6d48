#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KOB/crException.h"
#include "TAZ/geHandle.h"

using namespace TAZ;

namespace {

// Records what the manager writes and plays it back on reading.
class MemListStream : public IHandleListStream {
 public:
  bool writing = true;
  std::vector<KOB::u8> bytes;
  std::size_t pos = 0;

  bool IsWriting() override { return writing; }
  void PersistU32(u32& v) override { Raw(&v, 4); }
  void PersistS32(s32& v) override { Raw(&v, 4); }
  void PersistU8(u8& v) override { Raw(&v, 1); }
  void Raw(void* p, std::size_t n) {
    auto* b = static_cast<KOB::u8*>(p);
    if (writing) {
      bytes.insert(bytes.end(), b, b + n);
    } else {
      if (pos + n > bytes.size()) KOB_THROW(KOB::Exception);
      std::copy(bytes.begin() + long(pos), bytes.begin() + long(pos + n), b);
      pos += n;
    }
  }
};

struct HandleTest : ::testing::Test {
  void SetUp() override { CreateHandleManager(16, 5); }
  void TearDown() override { DestroyHandleManager(); }
  HandleManager& M() { return *g_HandleManager; }
  Handle NewSync(void* obj) {
    s32 slot = M().AllocSyncSlot(obj);
    return Handle{Handle::Make(slot, M().GetGeneration(slot))};
  }
  Handle NewAsync(void* obj) {
    s32 slot = M().AllocAsyncSlot(obj);
    return Handle{Handle::Make(slot, M().GetGeneration(slot))};
  }
  int objects[32] = {};
};

}  // namespace

TEST_F(HandleTest, FirstAllocationsAfterResetGiveSlotOneAndMinusOne) {
  Handle s = NewSync(&objects[0]);
  Handle a = NewAsync(&objects[1]);
  EXPECT_EQ(s.value, 0x100);
  EXPECT_EQ(a.value, -256);
  EXPECT_EQ(s.GetObject(), &objects[0]);
  EXPECT_EQ(a.GetObject(), &objects[1]);
  EXPECT_EQ(M().GetSyncCount(), 1u);
  EXPECT_EQ(M().GetAsyncCount(), 1u);
}

TEST_F(HandleTest, StaleHandleResolvesToNullAndIsClearedWhereItIsHeld) {
  Handle h = NewSync(&objects[0]);
  Handle copy = h;
  h.Release();
  EXPECT_EQ(h.value, 0);
  EXPECT_EQ(copy.GetObject(), nullptr);
  EXPECT_EQ(copy.value, 0);
  Handle another = {Handle::Make(1, 0)};
  EXPECT_FALSE(another.IsValid());
  EXPECT_EQ(another.value, 0);
}

TEST_F(HandleTest, FreedSlotIsHandedOutLast) {
  // 10 sync slots: 1..10.
  std::vector<Handle> all;
  for (int i = 0; i < 10; ++i) all.push_back(NewSync(&objects[i]));
  Handle first = all[0];
  first.Release();
  Handle third = all[2];
  third.Release();
  EXPECT_EQ(NewSync(&objects[20]).Slot(), 1);
  EXPECT_EQ(NewSync(&objects[21]).Slot(), 3);
  EXPECT_THROW(NewSync(&objects[22]), KOB::ExCritical);
}

TEST_F(HandleTest, LastFreeSlotThenFreeMakesTheOnlyListEntry) {
  std::vector<Handle> all;
  for (int i = 0; i < 5; ++i) all.push_back(NewAsync(&objects[i]));
  EXPECT_THROW(NewAsync(&objects[6]), KOB::ExCritical);
  all[3].Release();
  Handle again = NewAsync(&objects[7]);
  EXPECT_EQ(again.Slot(), -4);
  EXPECT_EQ(again.Generation(), 1);
  EXPECT_THROW(NewAsync(&objects[8]), KOB::ExCritical);
}

TEST_F(HandleTest, GenerationWrapsAfter256Frees) {
  Handle h = NewSync(&objects[0]);
  Handle original = h;
  for (int i = 0; i < 256; ++i) {
    Handle cur = {Handle::Make(1, M().GetGeneration(1))};
    cur.Release();
    // Drain the other slots so slot 1 comes back: allocate until it does.
    std::vector<Handle> others;
    for (;;) {
      Handle n = NewSync(&objects[1]);
      if (n.Slot() == 1) break;
      others.push_back(n);
    }
    for (Handle& o : others) o.Release();
  }
  EXPECT_EQ(M().GetGeneration(1), 0);
  EXPECT_TRUE(original.IsValid());  // the old generation is current again
}

TEST_F(HandleTest, NullAndOutOfRangeHandles) {
  for (s32 v : {0, 1, 128, 255}) {
    Handle h = {v};
    EXPECT_EQ(h.GetObject(), nullptr) << v;
    h.Release();
    EXPECT_EQ(h.value, 0);
  }
  EXPECT_EQ(M().GetSyncCount(), 0u);
  struct Case {
    s32 value;
  } cases[] = {{Handle::Make(11, 0)}, {Handle::Make(-6, 0)}, {Handle::Make(100000, 0)},
               {Handle::Make(-100000, 0)}};
  for (const Case& c : cases) {
    Handle h = {c.value};
    EXPECT_EQ(h.GetObject(), nullptr);
    EXPECT_EQ(h.value, 0);
  }
}

TEST_F(HandleTest, FreeSlotNamesNoObjectEvenWithTheCurrentGeneration) {
  // Slot 2 is free with generation 0: its entry is a free-list link, not an object.
  Handle h = {Handle::Make(2, 0)};
  EXPECT_EQ(h.GetObject(), nullptr);
  Handle a = {Handle::Make(-3, 0)};
  EXPECT_EQ(a.GetObject(), nullptr);
}

TEST(HandleManagerConfig, SizesWithoutRoomAreRefused) {
  struct Case {
    s32 pool, async;
  } bad[] = {{0, 0}, {1, 0}, {10, -1}, {10, 9}, {10, 20}};
  for (const Case& c : bad) EXPECT_THROW(CreateHandleManager(c.pool, c.async), KOB::ExCritical);
  CreateHandleManager(10, 0);
  EXPECT_EQ(g_HandleManager->GetHighestSlot(), 9);
  EXPECT_THROW(g_HandleManager->AllocAsyncSlot(nullptr), KOB::ExCritical);
  DestroyHandleManager();
  EXPECT_EQ(g_HandleManager, nullptr);
}

TEST_F(HandleTest, SaveAndLoadReproducesTheAllocationOrder) {
  std::vector<Handle> sync, async;
  for (int i = 0; i < 6; ++i) sync.push_back(NewSync(&objects[i]));
  for (int i = 0; i < 4; ++i) async.push_back(NewAsync(&objects[i]));
  sync[1].Release();
  sync[4].Release();
  async[0].Release();
  MemListStream out;
  M().Persist(out);
  // Async count, sync count, then (slot, generation) per free entry: 5 bytes each.
  EXPECT_EQ(out.bytes.size(), 8u + 5u * (5 - 3) + 5u * (10 - 4));

  std::vector<s32> expected;
  for (int i = 0; i < 6; ++i) expected.push_back(NewSync(&objects[0]).value);
  for (int i = 0; i < 2; ++i) expected.push_back(NewAsync(&objects[0]).value);

  M().Reset();
  MemListStream in;
  in.writing = false;
  in.bytes = out.bytes;
  M().Persist(in);
  EXPECT_EQ(in.pos, in.bytes.size());
  EXPECT_EQ(M().GetSyncCount(), 4u);
  EXPECT_EQ(M().GetAsyncCount(), 3u);
  std::vector<s32> got;
  for (int i = 0; i < 6; ++i) got.push_back(NewSync(&objects[0]).value);
  for (int i = 0; i < 2; ++i) got.push_back(NewAsync(&objects[0]).value);
  EXPECT_EQ(got, expected);
}

TEST_F(HandleTest, CorruptSavedListsAreRefused) {
  MemListStream out;
  M().Persist(out);
  auto load = [&](std::vector<KOB::u8> bytes) {
    M().Reset();
    MemListStream in;
    in.writing = false;
    in.bytes = std::move(bytes);
    M().Persist(in);
  };
  std::vector<KOB::u8> hugeCount = out.bytes;
  hugeCount[0] = 0xFF, hugeCount[1] = 0xFF, hugeCount[2] = 0xFF, hugeCount[3] = 0x7F;
  EXPECT_THROW(load(hugeCount), KOB::Exception);
  std::vector<KOB::u8> outOfRange = out.bytes;
  outOfRange[8] = 0x10;  // first async entry: slot 16 is no async slot
  outOfRange[9] = outOfRange[10] = outOfRange[11] = 0;
  EXPECT_THROW(load(outOfRange), KOB::Exception);
  std::vector<KOB::u8> duplicate = out.bytes;
  std::copy(duplicate.begin() + 8, duplicate.begin() + 13, duplicate.begin() + 13);
  EXPECT_THROW(load(duplicate), KOB::Exception);
  std::vector<KOB::u8> truncated(out.bytes.begin(), out.bytes.end() - 3);
  EXPECT_THROW(load(truncated), KOB::Exception);
}

TEST_F(HandleTest, ScriptLibraryReachesTheManagerThroughItsTable) {
  ASSERT_EQ(TAZSC::GetHandleTable(), g_HandleManager);
  TAZSC::HandleValue h = TAZSC::NewAsyncHandle(&objects[3]);
  EXPECT_EQ(TAZSC::ResolveHandle(h), &objects[3]);
  TAZSC::HandleValue stale = h;
  TAZSC::ReleaseHandle(h);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(TAZSC::ResolveHandle(stale), nullptr);
  EXPECT_EQ(stale, 0);
}

TEST_F(HandleTest, HandlePersistence) {
  Handle live = NewAsync(&objects[0]);
  Handle stale = NewSync(&objects[1]);
  Handle old = stale;
  stale.Release();
  MemListStream out;
  live.Persist(out);
  old.Persist(out);
  EXPECT_EQ(old.value, 0);
  const KOB::u8 expected[] = {0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  ASSERT_EQ(out.bytes.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(out.bytes.data(), expected, sizeof expected), 0);

  M().Reset();
  MemListStream in;
  in.writing = false;
  const s32 values[] = {Handle::Make(-2, 7), Handle::Make(5000, 3), 17};
  for (s32 v : values) {
    auto* b = reinterpret_cast<const KOB::u8*>(&v);
    in.bytes.insert(in.bytes.end(), b, b + 4);
  }
  Handle a, far, small;
  a.Persist(in);
  far.Persist(in);
  small.Persist(in);
  EXPECT_EQ(M().GetGeneration(-2), 7);
  EXPECT_EQ(far.value, 0);
  EXPECT_EQ(small.value, 17);
}
