/*
 * Checks the manager that turns integer handles into object pointers: allocation order, stale
 * handles, size limits and the saved form. Fixture tests run on a fresh global manager, and two
 * helpers pair an allocated slot with its current generation to form a handle. Releasing a handle
 * advances the slot's generation and puts the slot at the end of its pool's free list, so copies
 * go stale and later allocations come in a known order. The free lists and the handles are
 * persisted separately, each through one Persist call that serves both saving and loading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/loc.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "support/PersistBytes.h"

using namespace TAZ;

namespace {

using KOBTest::Bytes;
using KOBTest::Load;
using KOBTest::Save;

struct HandleTest : ::testing::Test {
  // Of 16 entries 5 are async and one goes to slot 0, which null handles carry, leaving 16 - 5 - 1
  // = 10 sync slots. Sync slots run from 1 to 10, async slots from -1 to -5; the slot numbers and
  // byte counts below depend on this.
  void SetUp() override { CreateHandleManager(16, 5); }
  void TearDown() override { DestroyHandleManager(); }
  HandleManager& M() { return *g_HandleManager; }
  // A handle value is slot * 256 + generation, and a reused slot has a later generation, so it is
  // read after the allocation. With the pool full the allocation throws and no handle is made.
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

// Slot 1 with generation 0 gives 1 * 256 = 0x100, and slot -1 gives -256, so the sign of a value
// tells its pool.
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

// Release zeroes the handle it is called on, not its copies. The copy still holds generation 0
// while the slot has moved on to 1. GetObject and IsValid both zero a handle they find stale, so a
// query can modify it.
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

// The free list is first in, first out. With all ten slots taken it is empty, so releasing 1 and
// then 3 makes them the whole list.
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

// The fifth allocation empties the list, so releasing slot -4 has to begin a new list rather than
// append to one, and taking it again must leave the list empty.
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
    // Rebuilt on each pass, because a handle from the pass before is already stale.
    Handle cur = {Handle::Make(1, M().GetGeneration(1))};
    cur.Release();
    // Drain the other slots so slot 1 comes back: allocate until it does.
    std::vector<Handle> others;
    // Slot 1 now waits behind the nine other free slots, so the tenth allocation returns it.
    // Releasing the nine afterwards leaves slot 1 as the one slot in use when the next pass
    // starts.
    for (;;) {
      Handle n = NewSync(&objects[1]);
      if (n.Slot() == 1) break;
      others.push_back(n);
    }
    for (Handle& o : others) o.Release();
  }
  // The generation has 8 bits, so the 256th free takes it from 255 back to 0. The original handle
  // matches again, although the slot now holds another object.
  EXPECT_EQ(M().GetGeneration(1), 0);
  EXPECT_TRUE(original.IsValid());  // the old generation is current again
}

TEST_F(HandleTest, NullAndOutOfRangeHandles) {
  // Values 0 to 255 have slot 0 whatever their low byte, so they name no object, and releasing
  // them must leave the counts alone.
  for (s32 v : {0, 1, 128, 255}) {
    Handle h = {v};
    EXPECT_EQ(h.GetObject(), nullptr) << v;
    h.Release();
    EXPECT_EQ(h.value, 0);
  }
  EXPECT_EQ(M().GetSyncCount(), 0u);
  struct Case {
    s32 value;
  } cases[] = {{Handle::Make(11, 0)},
               {Handle::Make(-6, 0)},
               {Handle::Make(100000, 0)},
               {Handle::Make(-100000, 0)}};
  // Slots 11 and -6 are one past the ends of pools of 10 and 5, so an off-by-one in the range test
  // would show here.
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

// At least one sync slot must remain, so pool - async - 1 has to be 1 or more: {10, 9} and {1, 0}
// both leave 0. An async count of 0 is accepted, but then the first async allocation throws.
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

// Sizes without room and a full pool end the program with a text of their own, shown as it
// stands: which pool, its size, the key to raise and where the sizes came from.
TEST(HandleManagerConfig, AnEndNamesThePoolItsSizeAndTheKeyToRaise) {
  SetHandleSizesOrigin("PoolSize=16 of user.ini, AsyncHandles by default");
  // Returns the translated message of the exception that step throws, or a text that fails the
  // word checks below when it throws none.
  const auto shown = [](const std::function<void()>& step) {
    try {
      step();
    } catch (const KOB::ExCritical& e) {
      EXPECT_TRUE(KOB::IsBracketedText(e.GetMessage())) << e.GetMessage();
      std::string text;
      KOB::TranslateString(text, e.GetMessage());
      return text;
    }
    return std::string("no end");
  };
  const struct {
    s32 pool, async;
    bool full;  // a pool that fills, else sizes without room
    bool async_pool;
    std::vector<const char*> words;
  } cases[] = {
      {10, 9, false, false, {"PoolSize 10 with AsyncHandles 9", "Raise PoolSize"}},
      {16, 5, true, false, {"all 10 slots of the sync pool", "Raise PoolSize"}},
      {16, 5, true, true, {"all 5 slots of the async pool", "Raise AsyncHandles"}},
      {10, 0, true, true, {"all 0 slots of the async pool", "Raise AsyncHandles"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pool) + "/" + std::to_string(c.async));
    const std::string text = shown([&] {
      CreateHandleManager(c.pool, c.async);
      if (!c.full) return;
      // Runs pool + 1 times, more than either pool has slots, so it ends by exception: for 16 and
      // 5 at the eleventh sync or the sixth async allocation.
      for (int i = 0; i <= c.pool; ++i) {
        if (c.async_pool)
          g_HandleManager->AllocAsyncSlot(nullptr);
        else
          g_HandleManager->AllocSyncSlot(nullptr);
      }
    });
    for (const char* word : c.words) EXPECT_NE(text.find(word), std::string::npos) << text;
    for (const char* word :
         {"[HandleManager]", "(PoolSize=16 of user.ini, AsyncHandles by default)"})
      EXPECT_NE(text.find(word), std::string::npos) << text;
    // The closing sentence has 21 characters with its leading space, so this places it at the very
    // end of the text.
    EXPECT_EQ(text.size() - text.rfind(" Game will now close."), 21u) << text;
    DestroyHandleManager();
  }
  SetHandleSizesOrigin(nullptr);
}

TEST_F(HandleTest, SaveAndLoadReproducesTheAllocationOrder) {
  std::vector<Handle> sync, async;
  for (int i = 0; i < 6; ++i) sync.push_back(NewSync(&objects[i]));
  for (int i = 0; i < 4; ++i) async.push_back(NewAsync(&objects[i]));
  // Leaves 4 sync and 3 async slots in use. The free lists now read 7, 8, 9, 10, 2, 5 and -5, -1,
  // with generation 1 on the released slots.
  sync[1].Release();
  sync[4].Release();
  async[0].Release();
  Bytes saved = Save([&](KOB::IPersistStream* s) { M().Persist(s); });
  // Async count, sync count, then (slot, generation) per free entry: 5 bytes each.
  ASSERT_EQ(saved.size(), 8u + 5u * (5 - 3) + 5u * (10 - 4));
  // Little-endian: 3 async and 4 sync slots in use, then slot -5 with generation 0 and slot -1
  // with generation 1. Entries stand in the order they will be handed out.
  const KOB::u8 head[] = {3,    0,    0,    0, 4,    0,    0,    0,    0xFB,
                          0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1};
  EXPECT_EQ(std::memcmp(saved.data(), head, sizeof head), 0);

  // These eight allocations drain both lists, so the comparison covers every free entry, slot and
  // generation alike.
  std::vector<s32> expected;
  for (int i = 0; i < 6; ++i) expected.push_back(NewSync(&objects[0]).value);
  for (int i = 0; i < 2; ++i) expected.push_back(NewAsync(&objects[0]).value);

  M().Reset();
  EXPECT_TRUE(Load(saved, [&](KOB::IPersistStream* s) { M().Persist(s); }));
  EXPECT_EQ(M().GetSyncCount(), 4u);
  EXPECT_EQ(M().GetAsyncCount(), 3u);
  std::vector<s32> got;
  for (int i = 0; i < 6; ++i) got.push_back(NewSync(&objects[0]).value);
  for (int i = 0; i < 2; ++i) got.push_back(NewAsync(&objects[0]).value);
  EXPECT_EQ(got, expected);
}

// An unused manager saves 8 count bytes, then 5 async and 10 sync entries of 5 bytes, so byte 8
// begins the first async entry and byte 13 the second.
TEST_F(HandleTest, CorruptSavedListsAreRefused) {
  Bytes saved = Save([&](KOB::IPersistStream* s) { M().Persist(s); });
  auto load = [&](const Bytes& bytes) {
    M().Reset();
    Load(bytes, [&](KOB::IPersistStream* s) { M().Persist(s); });
  };
  Bytes hugeCount = saved;
  hugeCount[0] = 0xFF, hugeCount[1] = 0xFF, hugeCount[2] = 0xFF, hugeCount[3] = 0x7F;
  EXPECT_THROW(load(hugeCount), KOB::Exception);
  Bytes outOfRange = saved;
  outOfRange[8] = 0x10;  // first async entry: slot 16 is no async slot
  outOfRange[9] = outOfRange[10] = outOfRange[11] = 0;
  EXPECT_THROW(load(outOfRange), KOB::Exception);
  Bytes duplicate = saved;
  // Puts slot -1 in the list twice; accepted, it would later be handed out to two owners.
  std::copy(duplicate.begin() + 8, duplicate.begin() + 13, duplicate.begin() + 13);
  EXPECT_THROW(load(duplicate), KOB::Exception);
  Bytes truncated(saved.begin(), saved.end() - 3);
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
  // The live handle is written as -256, the stale one as 0, and saving also zeroes the stale one
  // in memory.
  Bytes saved = Save([&](KOB::IPersistStream* s) {
    live.Persist(s);
    old.Persist(s);
  });
  EXPECT_EQ(old.value, 0);
  EXPECT_EQ(saved, (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

  // Slots -1 and -2 in use, as after loading the manager's free lists.
  M().Reset();
  NewAsync(&objects[0]);
  NewAsync(&objects[1]);
  Bytes bytes;
  // Slot -2 is in use and takes generation 7 from the handle, because the manager's saved lists
  // hold generations of free slots alone. Slot 5000 is out of range and loads as 0; 17 has slot 0
  // and is kept.
  for (s32 v : {Handle::Make(-2, 7), Handle::Make(5000, 3), 17}) {
    auto* b = reinterpret_cast<const KOB::u8*>(&v);
    bytes.insert(bytes.end(), b, b + 4);
  }
  Handle a, far, small;
  EXPECT_TRUE(Load(bytes, [&](KOB::IPersistStream* s) {
    a.Persist(s);
    far.Persist(s);
    small.Persist(s);
  }));
  EXPECT_EQ(M().GetGeneration(-2), 7);
  EXPECT_EQ(far.value, 0);
  EXPECT_EQ(small.value, 17);
}

TEST_F(HandleTest, LoadedSlotsInUseNameNothingUntilRepointed) {
  Handle a = NewAsync(&objects[0]);
  Handle s = NewSync(&objects[1]);
  Bytes saved = Save([&](KOB::IPersistStream* st) { M().Persist(st); });
  // Whatever the slots held before the load belongs to the previous state.
  EXPECT_TRUE(Load(saved, [&](KOB::IPersistStream* st) { M().Persist(st); }));
  // The handles keep their values and the slots stay in use, but the object pointers are gone
  // until SetObject puts one back.
  EXPECT_EQ(a.GetObject(), nullptr);
  EXPECT_EQ(s.GetObject(), nullptr);
  EXPECT_FALSE(M().IsFree(a.Slot()));
  EXPECT_FALSE(M().IsFree(s.Slot()));
  a.SetObject(&objects[2]);
  EXPECT_EQ(a.GetObject(), &objects[2]);
  // Loading a handle of a free slot through the script library's table clears it.
  Handle freed = NewAsync(&objects[3]);
  Handle copy = freed;
  freed.Release();
  // Uses the slot's current generation, so the handle is cleared because the slot is free, not
  // because of a mismatch.
  s32 current = Handle::Make(copy.Slot(), M().GetGeneration(copy.Slot()));
  Bytes bytes(4);
  std::memcpy(bytes.data(), &current, 4);
  s32 loaded = -1;
  EXPECT_TRUE(Load(bytes, [&](KOB::IPersistStream* st) { M().Persist(loaded, st); }));
  EXPECT_EQ(loaded, 0);
}

TEST_F(HandleTest, SavedHandleToAFreeSlotLoadsAsNullAndIsNeverFreedTwice) {
  Handle h = NewAsync(&objects[0]);
  s32 slot = h.Slot();
  h.Release();
  u8 gen = M().GetGeneration(slot);
  const u32 freeBefore = u32(M().GetAsyncHandles()) - M().GetAsyncCount();
  // The generations are 1, which the free slot has, and 10, which it has not. If loading revived
  // either handle, the Release below would add slot -1 to the free list a second time.
  for (s32 saved : {Handle::Make(slot, gen), Handle::Make(slot, u8(gen + 9))}) {
    Handle loaded;
    EXPECT_TRUE(Load(KOBTest::Le32(saved), [&](KOB::IPersistStream* s) { loaded.Persist(s); }));
    EXPECT_EQ(loaded.value, 0);
    EXPECT_EQ(M().GetGeneration(slot), gen) << "a free slot's generation is left alone";
    loaded.Release();
  }
  // Every free slot is handed out exactly once.
  std::vector<s32> slots;
  for (u32 i = 0; i < freeBefore; ++i) slots.push_back(M().AllocAsyncSlot(&objects[1]));
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
  EXPECT_THROW(M().AllocAsyncSlot(nullptr), KOB::ExCritical);
}

}  // namespace
