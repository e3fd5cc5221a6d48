#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "support/PersistBytes.h"

using namespace TAZ;
using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

namespace {

struct LoadObject : GameObject {
  LoadObject() : GameObject(ForLoad{}) {}
};

struct ObjectRecordTest : ::testing::Test {
  void SetUp() override { CreateHandleManager(64, 16); }
  void TearDown() override { DestroyHandleManager(); }
};

const Bytes kNull = Le32(0x696E7661);  // a null reference

// The record of an object with the given handle and one queued command "go", by hand.
Bytes HandMadeRecord(s32 handle) {
  return Cat({Le32(handle), Le32(0x20008), Le32(-1),
              Le32(10), Le32(20), Le32(30),       // target
              Le32(1), Le32(2), Le32(3),          // start
              Le32(100), Le32(500),               // move start, duration
              Le32(90), Le32(45), Le32(7), Le32(8),  // target angle, start angle, turn
              Le32(150),                          // scale
              Le32(0), Le32(0),                   // sound name, sound start
              {0},                                // debug
              Le32(0),                            // command history
              Le32(0), kNull, kNull, kNull,       // player, realm, map, path
              Le32(0), Le32(0), Le32(0), Le32(0),  // walk, idle, state, state start
              Le32(0), Le32(0),                   // class instance: no class, no block
              Le32(0),                            // script threads
              {0, 0, 0, 0},                       // killed, pending, has queue, locked
              Le32(0), {0}, Le32(0), Le32(0), Le32(0), Le32(0x7FFFFFFF), Le32(0),  // current
              Le32(0),                            // queued commands
              kNull, Le32(-1), {0}, Le32(0),      // parent, attach spot, bone, attachments
              {0},                                // destructor scripts done
              Le32(s32(0xFF112233)), Le32(-1), {60},  // colours, opacity
              Le32(0), Le32(0), Le32(0),          // born, animation time, particles
              Le32(s32(0xFF646464)), Le32(100),   // colour modifier, animation speed
              {0}, kNull});                       // command killed, extension
}

TEST_F(ObjectRecordTest, ByteByByteAndRoundTrip) {
  auto* o = new GameObject;
  o->SetPos({1, 2, 3});
  o->MoveTo({10, 20, 30}, 100, 500);
  o->SetOrientation(45, 0, 0);
  o->SetOrientation(90, 7, 8);
  o->SetScale(150);
  o->SetColor1(0xFF112233);
  o->SetOpacity(60);
  o->ClearChangeFlags(7);
  const s32 handle = o->GetHandle();
  const Bytes table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    o->PersistObject(s);
  });
  ASSERT_GT(saved.size(), table.size());
  const Bytes record(saved.begin() + std::ptrdiff_t(table.size()), saved.end());
  const Bytes expected = HandMadeRecord(handle);
  for (std::size_t i = 0; i < std::min(record.size(), expected.size()); ++i)
    ASSERT_EQ(record[i], expected[i]) << "first difference at byte " << i;
  ASSERT_EQ(record.size(), expected.size());
  delete o;

  CreateHandleManager(64, 16);
  auto* loaded = new LoadObject;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    loaded->PersistObject(s);
  }));
  EXPECT_EQ(loaded->GetHandle(), handle);
  EXPECT_EQ(GameObject::FromHandle(handle), loaded);
  EXPECT_EQ(loaded->GetPosAt(350), KOB::Point(5, 11, 16));
  EXPECT_EQ(loaded->GetOrientationAt(11), 67);
  EXPECT_EQ(loaded->GetChangeFlags(), 7u);
  EXPECT_EQ(loaded->GetColor1(), 0xFF112233u);
  const Bytes again = KOBTest::Save([&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    loaded->PersistObject(s);
  });
  EXPECT_EQ(again, saved);
  delete loaded;
}

TEST_F(ObjectRecordTest, CorruptRecordsRefused) {
  auto* o = new GameObject;
  const s32 handle = o->GetHandle();
  const Bytes table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
  delete o;
  const Bytes good = HandMadeRecord(handle);
  // The history count follows 72 bytes of fields and the debug byte; the map reference follows
  // it, the player and the realm; 39 bytes of fields end the record after the attachments count.
  const std::size_t historyAt = 73, refsAt = historyAt + 12, attachAt = good.size() - 39;
  struct Bad {
    const char* name;
    Bytes record;
  };
  Bytes freeHandle = good, hugeHistory = good, negHistory = good, mapRef = good,
        attachments = good;
  KOBTest::Put32(freeHandle, 0, u32(Handle::Make(40, 0)));
  KOBTest::Put32(hugeHistory, historyAt, 0x10000000);
  KOBTest::Put32(negHistory, historyAt, u32(-5));
  KOBTest::Put32(mapRef, refsAt, 0x5F6D6170);  // a map where only null is taken
  KOBTest::Put32(attachments, attachAt, 1);
  const Bad bad[] = {{"handle to a free slot", freeHandle},
                     {"history count beyond the stream", hugeHistory},
                     {"negative history count", negHistory},
                     {"map reference", mapRef},
                     {"attachments", attachments},
                     {"truncated", Bytes(good.begin(), good.end() - 2)}};
  for (const Bad& b : bad) {
    CreateHandleManager(64, 16);
    auto* loaded = new LoadObject;
    bool ok = false;
    try {
      ok = KOBTest::Load(Cat({table, b.record}), [&](KOB::IPersistStream* s) {
        g_HandleManager->Persist(s);
        loaded->PersistObject(s);
      });
    } catch (const KOB::Exception&) {
    }
    EXPECT_FALSE(ok) << b.name;
    delete loaded;
  }
}

// An object whose handle was released (object::clear) saves it as 0, the stale handle: the
// record loads into an object without a handle that takes no slot, and saves the same bytes.
TEST_F(ObjectRecordTest, AClearedHandleLoadsAsNone) {
  auto* o = new GameObject;
  o->ReleaseHandle();
  ASSERT_EQ(o->GetHandle(), 0);
  auto save = [](GameObject* object) {
    return KOBTest::Save([&](KOB::IPersistStream* s) {
      g_HandleManager->Persist(s);
      object->PersistObject(s);
    });
  };
  const Bytes table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
  const Bytes saved = save(o);
  ASSERT_GE(saved.size(), table.size() + 4);
  EXPECT_EQ(Bytes(saved.begin() + std::ptrdiff_t(table.size()),
                  saved.begin() + std::ptrdiff_t(table.size()) + 4),
            Le32(0));
  delete o;

  for (s32 nullValue : {0, 255}) {
    Bytes record = saved;
    KOBTest::Put32(record, table.size(), u32(nullValue));
    CreateHandleManager(64, 16);
    auto* loaded = new LoadObject;
    ASSERT_TRUE(KOBTest::Load(record, [&](KOB::IPersistStream* s) {
      g_HandleManager->Persist(s);
      loaded->PersistObject(s);
    })) << nullValue;
    EXPECT_EQ(loaded->GetHandle(), 0) << nullValue;
    EXPECT_EQ(g_HandleManager->GetAsyncCount(), 0u) << nullValue;
    EXPECT_EQ(save(loaded), saved) << nullValue;
    delete loaded;
    EXPECT_EQ(g_HandleManager->GetAsyncCount(), 0u) << nullValue;
  }
}

TEST_F(ObjectRecordTest, TwoRecordsClaimingOneHandleRefused) {
  auto* o = new GameObject;
  const s32 handle = o->GetHandle();
  const Bytes table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
  delete o;
  const Bytes record = HandMadeRecord(handle);
  CreateHandleManager(64, 16);
  auto* first = new LoadObject;
  auto* second = new LoadObject;
  bool refused = false;
  try {
    KOBTest::Load(Cat({table, record, record}), [&](KOB::IPersistStream* s) {
      g_HandleManager->Persist(s);
      first->PersistObject(s);
      second->PersistObject(s);
    });
  } catch (const KOB::Persist::Exception&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(GameObject::FromHandle(handle), first);
  EXPECT_EQ(second->GetHandle(), 0);
  delete second;
  EXPECT_EQ(GameObject::FromHandle(handle), first);  // the refused one freed nothing
  delete first;
}

}  // namespace
