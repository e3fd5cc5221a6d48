// The parent link and attachments in a game object's saved record.
#include <gtest/gtest.h>

#include "KOB/crException.h"
#include "TAZ/geObjList.h"
#include "support/PersistBytes.h"
#include "ObjectFixture.h"

namespace {

using namespace TAZ;
using namespace TAZTest;
using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

// A game object saved by reference, as every game object is.
struct SavedObject : GameObject {
  static constexpr u32 kClassId = 0x74736F62;
  SavedObject() = default;
  // The bool only selects this overload. The factory uses it to build an object for loading, while
  // the default constructor makes the live objects that the tests save.
  explicit SavedObject(bool) : GameObject(ForLoad{}) {}
  void Persist(KOB::IPersistStream* s) override { PersistObject(s); }
  u32 GetClassId() override { return kClassId; }
};

const Bytes kNull = Le32(0x696E7661);
// The index counts objects in the order the stream meets them, and an object has its number before
// its own fields are complete. So a child inside the first record can name its parent as
// Repeat(0).
Bytes Repeat(s32 index) { return Cat({Le32(0x65736361), Le32(index)}); }
Bytes New(const Bytes& record) { return Cat({Le32(s32(SavedObject::kClassId)), record}); }

// The record of a fresh object, off the map, with the given links, by hand.
Bytes Record(s32 handle, const Bytes& parent, s32 spot, bool bone,
             std::initializer_list<Bytes> children) {
  Bytes list = Le32(s32(children.size()));
  for (const Bytes& c : children) list.insert(list.end(), c.begin(), c.end());
  // The order follows the stream exactly. A field added after the child list also moves the count
  // offset used in CorruptLinksAreRefused.
  return Cat({Le32(handle), Le32(0x20008), Le32(-1),
              Le32(-1), Le32(-1), Le32(-1), Le32(-1), Le32(-1), Le32(-1),  // target, start
              Le32(0), Le32(0), Le32(0), Le32(0), Le32(0), Le32(0),    // move, turn
              Le32(100), Le32(0), Le32(0), {0}, Le32(0),               // scale .. history
              Le32(0), kNull, kNull, kNull,                            // player .. path
              Le32(0), Le32(0), Le32(0), Le32(0),                      // states
              Le32(0), Le32(0), Le32(0),                               // class, threads
              {0, 0, 0, 0}, Le32(0), {0}, Le32(0), Le32(0), Le32(0), Le32(0x7FFFFFFF), Le32(0),
              Le32(0),                                                 // command queue
              parent, Le32(spot), {u8(bone)}, list,                    // the links
              {0}, Le32(-1), Le32(-1), {100}, Le32(0), Le32(0), Le32(0),
              Le32(s32(0xFF646464)), Le32(100), {0}, kNull});
}

struct AttachRecordTest : ObjectFixture {
  void SetUp() override {
    ObjectFixture::SetUp();
    KOB::CPersistFactory::Instance()->RegisterPlain(
        SavedObject::kClassId, [] { return static_cast<KOB::IPersistent*>(new SavedObject(true)); });
    // With the list class registered, a record can hold a real object of the wrong type, so the
    // "no game object" cases test the type of the link and not an unknown class id.
    ObjList::RegisterFactory();
    // Four slots in use in the saved handle table; the objects themselves go again.
    SavedObject* made[4];
    for (auto*& o : made) o = new SavedObject;
    for (int i = 0; i < 4; ++i) h[i] = made[i]->GetHandle();
    // The save comes before the deletes: the table must show the handles in h as used, because the
    // handmade records carry them.
    table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
    for (auto* o : made) delete o;
  }
  // Writes the handle table and then the object, the order in which Load reads them. Callers cut
  // off the first table.size() bytes to get the record alone.
  Bytes Saved(GameObject* top) {
    return KOBTest::Save([&](KOB::IPersistStream* s) {
      g_HandleManager->Persist(s);
      s->PersistPtr(dynamic_cast<KOB::IPersistent*>(top));
    });
  }
  // Loads a record after the handle table into a fresh handle manager; null when refused.
  SavedObject* Load(const Bytes& record) {
    // The saved table alone decides which handles are in use, so the tests delete the objects of
    // one load before the next.
    CreateHandleManager(4096, 2048);
    SavedObject* top = nullptr;
    bool ended = false;
    try {
      ended = KOBTest::Load(Cat({table, record}), [&](KOB::IPersistStream* s) {
        g_HandleManager->Persist(s);
        top = s->PersistPtr(static_cast<SavedObject*>(nullptr));
      });
    } catch (const KOB::Exception&) {
      return nullptr;
    }
    EXPECT_TRUE(ended);
    return top;
  }
  s32 Spot(const char* type) {
    s32 b, e;
    shed->GetSpotRange(idle, GetSpotTypeId(type), b, e);
    return b;
  }
  s32 h[4] = {};
  Bytes table;
};

TEST_F(AttachRecordTest, ByteByByteAndRoundTripFromEitherEnd) {
  const s32 door = Spot("Door"), flag = Spot("Flag");
  CreateHandleManager(4096, 2048);
  auto* p = new SavedObject;
  auto* c1 = new SavedObject;
  auto* c2 = new SavedObject;
  // The handles from SetUp belong to the manager just replaced, so h is filled again from the live
  // objects, and the table is saved again below.
  h[0] = p->GetHandle();
  h[1] = c1->GetHandle();
  h[2] = c2->GetHandle();
  p->SetEntity(shed);
  p->Attach(c1, door, false);
  // Both calls pass false, yet the expected record has the bone flag set for this child, so the
  // saved flag is not a plain copy of the argument.
  p->Attach(c2, flag, false);
  table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });

  const Bytes byParent =
      New(Record(h[0], kNull, -1, false,
                 {New(Record(h[1], Repeat(0), door, false, {})),
                  New(Record(h[2], Repeat(0), flag, true, {}))}));
  const Bytes saved = Saved(p);
  const Bytes record(saved.begin() + std::ptrdiff_t(table.size()), saved.end());
  for (std::size_t i = 0; i < std::min(record.size(), byParent.size()); ++i)
    ASSERT_EQ(record[i], byParent[i]) << "first difference at byte " << i;
  ASSERT_EQ(record.size(), byParent.size());
  // Saved before p is deleted, since its children go with it.
  const Bytes byChild = Saved(c2);
  delete p;

  SavedObject* q = Load(byParent);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(q->GetAttachCount(), 2);
  EXPECT_EQ(q->GetAttach(0)->GetParent(), q);
  EXPECT_EQ(q->GetAttach(0)->GetAttachSpot(), door);
  EXPECT_FALSE(q->GetAttach(0)->FollowsBone());
  EXPECT_EQ(q->GetAttach(1)->GetAttachSpot(), flag);
  EXPECT_TRUE(q->GetAttach(1)->FollowsBone());
  // Including the table in the comparison shows that the handles come back unchanged, not just the
  // links.
  EXPECT_EQ(Saved(q), Cat({table, byParent}));
  delete q;  // with its children

  // A child saved first brings its parent, which names the child by back reference.
  SavedObject* child = Load(Bytes(byChild.begin() + std::ptrdiff_t(table.size()), byChild.end()));
  ASSERT_NE(child, nullptr);
  GameObject* parent = child->GetParent();
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(parent->GetAttachCount(), 2);
  // The child is object 0 in this stream but still belongs in slot 1: the parent's list sets the
  // order, not the order of loading.
  EXPECT_EQ(parent->GetAttach(1), child);
  EXPECT_EQ(parent->GetAttach(0)->GetParent(), parent);
  delete parent;
}

TEST_F(AttachRecordTest, CorruptLinksAreRefused) {
  // Repeat(0) names the parent only while this piece sits inside the record of object 0. Loaded
  // alone, it would name the child itself.
  const Bytes child = New(Record(h[1], Repeat(0), 2, false, {}));
  Bytes hugeCount = Record(h[0], kNull, -1, false, {});
  // The count itself takes 4 bytes, so 35 + 4 = 39. Measuring from the end works because the child
  // list is empty.
  const std::size_t countAt = hugeCount.size() - 39;  // 35 bytes of fields follow the count
  Bytes negativeCount = hugeCount;
  KOBTest::Put32(hugeCount, countAt, 0x10000000);
  KOBTest::Put32(negativeCount, countAt, u32(-1));
  // In the loop case each object is both parent and child of the other, so parent and list agree
  // for every pair, and only following the chain of parents shows the loop.
  struct Bad {
    const char* name;
    Bytes record;
  } bad[] = {
      {"count beyond the stream", New(hugeCount)},
      {"negative count", New(negativeCount)},
      {"a child that is no game object",
       New(Record(h[0], kNull, -1, false, {Cat({Le32(s32(ObjList::kClassId)), Le32(0), Le32(0)})}))},
      {"itself as a child", New(Record(h[0], kNull, -1, false, {Repeat(0)}))},
      {"a null child", New(Record(h[0], kNull, -1, false, {kNull}))},
      {"a child twice", New(Record(h[0], kNull, -1, false, {child, Repeat(1)}))},
      {"a child naming no parent",
       New(Record(h[0], kNull, -1, false, {New(Record(h[1], kNull, -1, false, {}))}))},
      {"a child naming another parent",
       New(Record(h[0], kNull, -1, false,
                  {New(Record(h[1], New(Record(h[2], kNull, -1, false, {})), 2, false, {}))}))},
      {"a parent that does not list the child",
       New(Record(h[1], New(Record(h[0], kNull, -1, false, {})), 2, false, {}))},
      {"itself as parent", New(Record(h[0], Repeat(0), 2, false, {}))},
      {"parents in a loop",
       New(Record(h[0], New(Record(h[1], Repeat(0), 2, false, {Repeat(0)})), 2, false,
                  {Repeat(1)}))},
      {"parent that is no game object",
       New(Record(h[0], Cat({Le32(s32(ObjList::kClassId)), Le32(0), Le32(0)}), 2, false, {}))},
      {"spot below -1", New(Record(h[0], kNull, -2, false, {}))},
      {"spot beyond 16 bits", New(Record(h[0], kNull, 0x10000, false, {}))},
  };
  // A record that loads after all is reported by name and deleted before the next case; deleting
  // null does nothing.
  for (const Bad& b : bad) {
    SavedObject* loaded = Load(b.record);
    EXPECT_EQ(loaded, nullptr) << b.name;
    delete loaded;
  }

  // The good forms of the same pieces load.
  SavedObject* ok = Load(New(Record(h[0], kNull, -1, false, {child})));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetAttachCount(), 1);
  delete ok;
}

}  // namespace
