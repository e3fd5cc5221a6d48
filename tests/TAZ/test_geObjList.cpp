// Object lists: walks over live objects, text form, the sort orders and their cut, set
// operations, and the saved record byte for byte with corrupt records refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "ClassFixture.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "support/PersistBytes.h"

namespace TAZ::Test {
namespace {

using KOB::Atom;
using KOB::Point;
using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

// Supplies live, stale and null handles for the lists under test. Objects are owned by the fixture
// and the lists hold bare handle numbers, so an object can be destroyed while a list still names
// it.
struct ObjListTest : ClassFixture {
  void SetUp() override {
    ClassFixture::SetUp();
    CreateHandleManager(4096, 2048);
    // Farm and Hut differ in the distance factor, 2 against 1, for the weighted sort; Farm alone
    // has the worker members that the occupancy sort reads.
    mem->Put("classes/Farm.sc.xml",
             "<class><static_int id=\"need_distance_factor\" value=\"2\"/>"
             "<member_int id=\"max_workers\"/><member_objlist id=\"workers\"/></class>");
    mem->Put("classes/Hut.sc.xml",
             "<class><static_int id=\"need_distance_factor\" value=\"1\"/></class>");
    LoadClasses("classes", nullptr);
  }
  void TearDown() override {
    // Objects go first, while the class and handle managers they were made with still exist.
    objects.clear();
    DestroyClassManager();
    DestroyHandleManager();
    ClassFixture::TearDown();
  }
  // The returned pointer stays owned by objects and is valid until the entry is removed or the
  // test ends.
  GameObject* New(const char* cls, Point at = Point(0, 0, 0)) {
    objects.push_back(std::make_unique<GameObject>());
    GameObject* o = objects.back().get();
    o->GetClassInstance().Init(Atom(cls));
    o->SetPos(at);
    return o;
  }
  // The handle of an object that is gone again.
  s32 Stale() {
    // New puts the object at the back, so pop_back destroys exactly that one. The handle is read
    // before, as the pointer is dead afterwards.
    s32 h = New("Hut")->GetHandle();
    objects.pop_back();
    return h;
  }
  // Copies the raw numbers without looking the objects up, so a test can tell a stale entry that
  // was cleared to 0 from one that was left alone.
  static std::vector<s32> Values(const ObjList& l) {
    std::vector<s32> v;
    for (const Handle& h : l.Handles()) v.push_back(h.value);
    return v;
  }
  // Writes the entries directly, replacing the old ones, so duplicates, nulls and made-up values
  // go in unchanged.
  static void Fill(ObjList& l, std::initializer_list<s32> values) {
    l.Handles().clear();
    for (s32 v : values) l.Handles().push_back(Handle{v});
  }
  std::vector<std::unique_ptr<GameObject>> objects;
};

TEST_F(ObjListTest, LiveWalkSkipsNullClearsStaleAndSeesAppendedEntries) {
  s32 a = New("Farm")->GetHandle(), b = New("Hut")->GetHandle(), dead = Stale();
  ObjList list;
  Fill(list, {0, a, dead, 7, b});
  std::vector<s32> seen;
  // The callback appends a on its first run, so the walk must not hold iterators or a size taken
  // at the start. The entries run as follows: 0 is skipped, a is seen, dead is cleared, 7 is
  // skipped, b is seen, and the new a is seen last.
  list.ForEachLive([&](GameObject* o) {
    seen.push_back(o->GetHandle());
    if (seen.size() == 1) list.Handles().push_back(Handle{a});  // bounds are re-read
  });
  EXPECT_EQ(seen, (std::vector<s32>{a, b, a}));
  // The stale entry became 0 in place, while 7 kept its value: its slot number, 7 >> 8, is 0, so
  // it names no object but is not cleared either.
  EXPECT_EQ(Values(list), (std::vector<s32>{0, a, 0, 7, b, a}));
}

TEST_F(ObjListTest, TextFormNamesClassAndSlotAndClearsStaleEntries) {
  GameObject* farm = New("Farm");
  s32 dead = Stale();
  ObjList list;
  Fill(list, {farm->GetHandle(), dead, 0});
  // The slot is the handle without its low 8 bits. Making the text also writes to the list: the
  // stale entry prints as null#0 and is 0 afterwards.
  EXPECT_EQ(list.ToString(), "[Farm#" + std::to_string(farm->GetHandle() >> 8) +
                                 ", null#0, null#0]");
  EXPECT_EQ(Values(list), (std::vector<s32>{farm->GetHandle(), 0, 0}));
  ObjList empty;
  EXPECT_EQ(empty.ToString(), "[]");
}

TEST_F(ObjListTest, RemoveTakesTheFirstEqualEntryAndRemoveInvalidKeepsOrder) {
  s32 a = New("Farm")->GetHandle(), b = New("Hut")->GetHandle(), dead = Stale();
  ObjList list;
  Fill(list, {a, dead, b, 0, a});
  EXPECT_TRUE(list.Remove(a));
  // The value is in no entry, so Remove answers false and changes nothing. Remove compares numbers
  // only: the stale entry is still there, uncleared, in the next check.
  EXPECT_FALSE(list.Remove(12345 << 8));
  EXPECT_EQ(Values(list), (std::vector<s32>{dead, b, 0, a}));
  // Drops both the stale and the null entry and closes the gaps, with b still ahead of a.
  list.RemoveInvalid();
  EXPECT_EQ(Values(list), (std::vector<s32>{b, a}));
}

TEST_F(ObjListTest, DistanceSortPutsDeadEntriesFirstAndIsOneOrderWhateverTheInput) {
  s32 near = New("Hut", Point(10, 0, 0))->GetHandle();
  s32 mid = New("Hut", Point(0, 300, 0))->GetHandle();
  s32 tie1 = New("Hut", Point(500, 0, 0))->GetHandle();
  s32 tie2 = New("Farm", Point(0, -500, 0))->GetHandle();
  s32 dead = Stale();
  // The two zeros are the null entry and the stale one, cleared by the sort. Then come distances
  // 10 and 300, and two objects at 500 each, where the smaller handle goes first; without that tie
  // rule the result would depend on the input order.
  const std::vector<s32> want{0, 0, near, mid, std::min(tie1, tie2), std::max(tie1, tie2)};
  std::vector<s32> input{tie2, dead, near, 0, mid, tie1};
  // A fixed seed, so a failing round can be repeated with the same library.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(input.begin(), input.end(), rng);
    ObjList list;
    // Filled from input each round, since the sort clears the stale handle in the list while input
    // has to keep it.
    for (s32 v : input) list.Handles().push_back(Handle{v});
    list.SortByDistance(Point(0, 0, 0));
    EXPECT_EQ(Values(list), want) << "round " << round;
  }
}

TEST_F(ObjListTest, WorkersSortGoesByOccupancyThenDistanceAndCapacityLessLast) {
  struct Case {
    s32 max, workers;
    Point at;
  };
  // Occupancy 0/2 near, 0/1 far, 1/2 near, 1/1, and two without capacity.
  const Case cases[] = {{1, 1, Point(10, 0, 0)},  {0, 0, Point(5, 0, 0)},
                        {2, 1, Point(10, 0, 0)},  {1, 0, Point(900, 0, 0)},
                        {2, 0, Point(100, 0, 0)}, {-3, 0, Point(1, 0, 0)}};
  std::vector<s32> h;
  for (const Case& c : cases) {
    GameObject* o = New("Farm", c.at);
    o->GetClassInstance().SetMemberInt(Atom("max_workers"), c.max);
    // The workers are null handles: the sort goes by the number of entries and does not need them
    // to be live.
    for (s32 i = 0; i < c.workers; ++i)
      o->GetClassInstance().GetMemberObjList(Atom("workers"))->Handles().push_back(Handle{});
    h.push_back(o->GetHandle());
  }
  ObjList list;
  for (s32 v : h) list.Handles().push_back(Handle{v});
  // The order is by workers divided by capacity: h[4] at 0/2 and h[3] at 0/1 tie and go by
  // distance, 100 before 900, then h[2] at 1/2, then h[0] at 1/1. The two with capacity 0 and -3
  // come last by handle, their distances of 5 and 1 playing no part.
  list.SortByWorkersCountAndPos(Point(0, 0, 0));
  EXPECT_EQ(Values(list),
            (std::vector<s32>{h[4], h[3], h[2], h[0], std::min(h[1], h[5]), std::max(h[1], h[5])}));
}

TEST_F(ObjListTest, NeedDistanceSortOrdersByWeightedDistanceAndCutsAfterTheThreshold) {
  // Without the cut constant the threshold is 0: only objects at the point survive the cut.
  s32 atPoint = New("Farm", Point(100, 100, 0))->GetHandle();
  s32 hut = New("Hut", Point(100, 130, 0))->GetHandle();   // 1 x 900
  s32 farm = New("Farm", Point(100, 125, 0))->GetHandle();  // 2 x 625
  s32 dead = Stale();
  ObjList list;
  Fill(list, {farm, hut, dead, atPoint});
  // The weighted squares are 0 for atPoint, 900 for the hut and 2 x 625 = 1250 for the farm, so
  // the hut sorts ahead although the farm is nearer. Both exceed the threshold of 0 and are cut,
  // while the cleared dead entry at the front stays.
  list.SortByNeedDistanceFactor(Point(100, 100, 0));
  EXPECT_EQ(Values(list), (std::vector<s32>{0, atPoint}));

  // A list of dead entries only is sorted and left whole.
  Fill(list, {dead, 0, 5});
  // With no live object there is nothing to measure the cut from, so the entries stay, in
  // ascending order; 5 has slot 0 and keeps its value like the 7 in the walk test.
  list.SortByNeedDistanceFactor(Point(0, 0, 0));
  EXPECT_EQ(Values(list), (std::vector<s32>{0, 0, 5}));
  // With the head off the point and a threshold of 0, the cut starts at the head.
  Fill(list, {farm, hut});
  list.SortByNeedDistanceFactor(Point(100, 100, 0));
  EXPECT_TRUE(list.Handles().empty());
}

TEST_F(ObjListTest, SetOperationsWorkOnRawValuesInAscendingOrder) {
  // The values need not belong to objects, as the operations compare numbers only. For two copies
  // of 0x300 against one, union keeps max(2, 1) = 2, intersection min(2, 1) = 1 and subtraction 2
  // - 1 = 1. The order is signed, so -0x200 comes before 0.
  struct Case {
    const char* name;
    std::vector<s32> a, b;
    ObjList::SetOp op;
    std::vector<s32> want;
  } cases[] = {
      {"union keeps the larger multiplicity", {0x300, 0x300}, {0x300}, ObjList::SetOp::kUnion,
       {0x300, 0x300}},
      {"intersection the smaller", {0x300, 0x300}, {0x300}, ObjList::SetOp::kIntersection,
       {0x300}},
      {"subtraction the difference", {0x300, 0x300}, {0x300}, ObjList::SetOp::kSubtraction,
       {0x300}},
      {"unsorted operands, null and negative values", {0x500, 0, -0x200}, {0x400, 0},
       ObjList::SetOp::kUnion, {-0x200, 0, 0x400, 0x500}},
      {"empty minus anything", {}, {0x400}, ObjList::SetOp::kSubtraction, {}},
  };
  for (const Case& c : cases) {
    ObjList a, b;
    for (s32 v : c.a) a.Handles().push_back(Handle{v});
    for (s32 v : c.b) b.Handles().push_back(Handle{v});
    // Combine returns a new list that the caller owns.
    std::unique_ptr<ObjList> r(ObjList::Combine(a, b, c.op));
    EXPECT_EQ(Values(*r), c.want) << c.name;
  }
}

TEST_F(ObjListTest, SavedRecordMatchesTheHandMadeBytesAndRoundTrips) {
  s32 a = New("Farm")->GetHandle(), dead = Stale();
  ObjList list;
  list.AddRef();
  list.AddRef();
  Fill(list, {a, dead, 0, a});
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { list.Persist(s); });
  // The record is the reference count, the number of entries, then the entries, each a 32-bit
  // value: 6 x 4 = 24 bytes here. The stale handle is written as 0, so no dead handle reaches a
  // save.
  EXPECT_EQ(saved, Cat({Le32(2), Le32(4), Le32(a), Le32(0), Le32(0), Le32(a)}));
  EXPECT_EQ(Values(list), (std::vector<s32>{a, 0, 0, a}));  // cleared in memory too

  ObjList loaded;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded.Persist(s); }));
  EXPECT_EQ(Values(loaded), Values(list));
  // The record says 2, but loading does not take that over, and saving the loaded list again
  // therefore begins with 0.
  EXPECT_EQ(loaded.GetRefCount(), 0);  // holders add theirs again
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { loaded.Persist(s); }),
            Cat({Le32(0), Le32(4), Le32(a), Le32(0), Le32(0), Le32(a)}));
}

TEST_F(ObjListTest, CorruptRecordsAreRefused) {
  // The third row promises no more entries than a signed count can hold, the second promises three
  // (12 bytes) and brings one (4 bytes), and the truncated row has a whole reference count but
  // just half of the entry count.
  struct Bad {
    const char* name;
    Bytes bytes;
  } bad[] = {
      {"negative reference count", Cat({Le32(-1), Le32(0)})},
      {"count beyond the data", Cat({Le32(1), Le32(3), Le32(0x100)})},
      {"huge count", Cat({Le32(1), Le32(0x7FFFFFFF)})},
      {"negative count", Cat({Le32(1), Le32(-1)})},
      {"truncated count", Bytes{1, 0, 0, 0, 2, 0}},
      {"empty", Bytes{}},
  };
  for (const Bad& b : bad) {
    ObjList list;
    // The type of exception is part of the check: a huge count has to end in the persistence error
    // and not in a failed allocation.
    EXPECT_THROW(KOBTest::Load(b.bytes, [&](KOB::IPersistStream* s) { list.Persist(s); }),
                 KOB::Persist::Exception)
        << b.name;
  }
}

TEST_F(ObjListTest, LoadedHandleToAFreeSlotReadsAsNull) {
  ObjList loaded;
  // No object is made in this test, so slot 3000 has no owner. The entry is kept as a null, and
  // the list still has one entry after loading.
  const s32 freeSlot = Handle::Make(3000, 9);
  ASSERT_TRUE(KOBTest::Load(Cat({Le32(1), Le32(1), Le32(freeSlot)}),
                            [&](KOB::IPersistStream* s) { loaded.Persist(s); }));
  EXPECT_EQ(Values(loaded), (std::vector<s32>{0}));
}

}  // namespace
}  // namespace TAZ::Test
