// The map grid: cells, flag unions, areas, moves, detached objects and the saved record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZ/geMap.h"
#include "support/PersistBytes.h"

namespace {

using KOB::Box;
using KOB::Point;
using KOB::s32;
using KOB::u32;
using TAZ::CMap;
using TAZ::IMapObject;

// A map object that keeps its own position the way a game object does: it tells the map first.
class Obj : public IMapObject, public KOB::IPersistent {
 public:
  static constexpr u32 kClassId = 0x6F626A74;  // "objt"
  // Counts destructor runs, which shows whether the map deleted the objects it was left with.
  static int s_Deleted;
  Obj() = default;
  Obj(s32 id, u32 flags) : id(id), flags(flags) {}
  ~Obj() override { ++s_Deleted; }
  Point GetPos() const override { return pos; }
  u32 GetMapFlags() const override { return flags; }
  s32 GetMapSlotIndex() const override { return index; }
  void SetMapSlotIndex(s32 i) override { index = i; }
  // One method both reads and writes, so the order of these six 4-byte fields is the record
  // format. The index is saved too and must still fit the object's place in its cell after
  // loading.
  void Persist(KOB::IPersistStream* s) override {
    s->PersistS32(&id);
    s->PersistS32(&pos.x);
    s->PersistS32(&pos.y);
    s->PersistS32(&pos.z);
    s->PersistU32(&flags);
    s->PersistS32(&index);
  }
  u32 GetClassId() override { return kClassId; }
  // The map is given only the object and the target, so it learns the old position from GetPos.
  // Setting pos first would make it look for the object in the wrong cell.
  void MoveOn(CMap& m, Point to) {
    m.Move(this, to);
    pos = to;
  }
  void Detach(CMap& m) {
    m.Detach(this);
    pos = {-1, -1, -1};
  }
  s32 id = 0;
  Point pos{-1, -1, -1};
  u32 flags = 0;
  s32 index = -1;
};
int Obj::s_Deleted = 0;

// The two masks work differently: an object must carry every bit of required, but one bit shared
// with accepted is enough.
struct Collect : TAZ::IMapEnum {
  u32 required = 0, accepted = 0xFFFFFFFF;
  int stopAfter = -1;
  std::vector<s32> ids;
  int Visit(IMapObject* o) override {
    ids.push_back(static_cast<Obj*>(o)->id);
    // With the default of -1 the comparison never holds, so the walk runs to its end.
    return int(ids.size()) == stopAfter ? kStop : 7;  // any value but 2 goes on
  }
  u32 GetRequiredFlags() override { return required; }
  u32 GetAcceptedFlags() override { return accepted; }
};

struct MapTest : ::testing::Test {
  // The objects belong to the test, not to the map.
  void TearDown() override {
    // A map deletes the objects in its detached list when it dies. One left there would be deleted
    // a second time by its unique_ptr.
    for (auto& o : objects) map.Unregister(o.get());
  }
  CMap map{Point(102400, 102400, KOB::kNoHeight)};
  std::vector<std::unique_ptr<Obj>> objects;
  Obj* Add(s32 id, u32 flags, Point at) {
    objects.push_back(std::make_unique<Obj>(id, flags));
    Obj* o = objects.back().get();
    o->MoveOn(map, at);
    return o;
  }
  std::vector<s32> InBox(s32 x1, s32 y1, s32 x2, s32 y2, u32 required = 0) {
    Collect c;
    c.required = required;
    map.EnumerateBox(x1, y1, 0, x2, y2, 0, &c);
    return c.ids;
  }
};

TEST_F(MapTest, GridOfTheRealm) {
  EXPECT_EQ(map.GetColumns(), 64u);
  EXPECT_EQ(map.GetRows(), 64u);
  KOB::Box b;
  // A new map starts with its whole area dirty and moved. Taking a box also clears it, so the
  // second take returns false.
  ASSERT_TRUE(map.TakeDirtyBox(b));
  EXPECT_EQ(b.max.x, 102400);
  EXPECT_FALSE(map.TakeDirtyBox(b));
  ASSERT_TRUE(map.TakeMovedBox(b));
  EXPECT_FALSE(map.TakeMovedBox(b));
}

TEST_F(MapTest, AreasVisitWhatTheyCover) {
  // Cells are 1600 wide: x 1599 falls in column 0 and x 1600 in column 1. These two objects are
  // neighbours on either side of that edge.
  Add(1, 1, {1599, 100});
  Add(2, 1, {1600, 100});
  Add(3, 1, {5000, 5000});
  Add(4, 0, {100, 100});  // flags 0: never visited
  Add(5, 1, {800, 800});
  using V = std::vector<s32>;
  // A box ending on a cell boundary: the next column classifies as outside.
  EXPECT_EQ(InBox(0, 0, 1600, 1600), (V{1, 5}));
  // The upper limit is exclusive, so 1601 is the first value that lets in x 1600. Results come
  // cell by cell and in order of arrival within a cell, which puts 5 before 2.
  EXPECT_EQ(InBox(0, 0, 1601, 1600), (V{1, 5, 2}));
  // Object 5 stands exactly on this point, but a box whose minimum equals its maximum covers
  // nothing.
  EXPECT_EQ(InBox(800, 800, 800, 800), V{});  // empty
  EXPECT_EQ(InBox(0, 0, 102400, 102400), (V{1, 5, 2, 3}));
  Collect all;
  map.EnumerateAll(&all);
  EXPECT_EQ(all.ids, (V{1, 5, 2, 3}));
  // A circle includes the object at exactly its radius.
  Collect c;
  map.EnumerateCircle(800, 100, 0, 800, &c);
  EXPECT_EQ(c.ids, (V{1, 5, 2}));  // (1600, 100) is 800 away, (800, 800) 700 away
  Collect c2;
  map.EnumerateCircle(800, 100, 0, 799, &c2);
  // Object 1 is exactly 799 away and stays in, while object 2 at 800 drops out.
  EXPECT_EQ(c2.ids, (V{1, 5}));
  // A visit that returns 2 ends the walk.
  Collect first;
  first.stopAfter = 1;
  map.EnumerateAll(&first);
  EXPECT_EQ(first.ids, V{1});
}

TEST_F(MapTest, FlagUnionsAndPerObjectTests) {
  Add(1, 0x1, {100, 100});
  Add(2, 0x2, {200, 200});
  Add(3, 0x3, {300, 300});
  using V = std::vector<s32>;
  // The cell carries both bits though no single object but 3 has them both.
  EXPECT_EQ(InBox(0, 0, 1600, 1600, 0x3), V{3});
  Collect accepted;
  accepted.accepted = 0x2;
  map.EnumerateAll(&accepted);
  EXPECT_EQ(accepted.ids, (V{2, 3}));
  auto& slot = map.GetSlot(0, 0);
  EXPECT_EQ(slot.GetUnion(), 0x3u);
  // Bit 0 is carried by objects 1 and 3, hence a count of 2. The union keeps a bit for as long as
  // its count is above zero.
  EXPECT_EQ(slot.GetCount(0), 2u);
  // The map is told before the object's own flags change. Both steps are needed: if the object
  // still reported bit 0, the later Detach would take it off the count a second time.
  map.RemoveFlags(objects[2].get(), 0x1);
  objects[2]->flags = 0x2;
  EXPECT_EQ(slot.GetCount(0), 1u);
  EXPECT_EQ(InBox(0, 0, 1600, 1600, 0x3), V{});
  // Removing objects keeps the indices right and empties the counts.
  for (auto& o : objects) o->Detach(map);
  EXPECT_EQ(slot.GetUnion(), 0u);
  for (int b = 0; b < 32; ++b) EXPECT_EQ(slot.GetCount(b), 0u);
}

TEST_F(MapTest, RemovalMovesTheLastObjectIntoTheGap) {
  Obj* a = Add(1, 1, {10, 10});
  Obj* b = Add(2, 1, {20, 20});
  Obj* c = Add(3, 1, {30, 30});
  // The objects have indices 0, 1 and 2. When a leaves, c as the last one takes index 0 and b
  // keeps 1, so the cell is now walked as 3, 2. Removal does not preserve order.
  a->MoveOn(map, {5000, 10});
  EXPECT_EQ(c->index, 0);
  EXPECT_EQ(b->index, 1);
  EXPECT_EQ(InBox(0, 0, 1600, 1600), (std::vector<s32>{3, 2}));
}

TEST_F(MapTest, MovesGrowTheBoxesOfTrackedObjects) {
  KOB::Box b;
  // Both boxes cover the whole map at first and must be emptied, or the small boxes below could
  // not be seen.
  map.TakeDirtyBox(b);
  map.TakeMovedBox(b);
  Obj* o = Add(1, CMap::kFlagMinimap, {100, 100});
  o->MoveOn(map, {300, 500});  // within one cell: still both positions
  ASSERT_TRUE(map.TakeDirtyBox(b));
  // The minimum of 100 comes from the old position. The maximum is exclusive, so y 500 gives 501.
  EXPECT_EQ(b.min.x, 100);
  EXPECT_EQ(b.max.y, 501);
  // The minimap flag alone feeds only the dirty box; the moved box needs kFlagMoves.
  EXPECT_FALSE(map.TakeMovedBox(b));
  Obj* m = Add(2, CMap::kFlagMoves, {4000, 4000});
  ASSERT_TRUE(map.TakeMovedBox(b));
  // An object entering from off the map adds only its new position. Its former (-1, -1) must not
  // stretch the box.
  EXPECT_EQ(b.min.x, 4000);
  EXPECT_EQ(b.max.x, 4001);
  // Leaving the grid counts as a move as well, so the box grows again.
  m->Detach(map);
  ASSERT_TRUE(map.TakeMovedBox(b));
}

TEST_F(MapTest, DetachedObjectsLeaveAndReturn) {
  Obj* o = Add(1, 1, {100, 100});
  o->Detach(map);
  Collect d;
  map.EnumerateDetached(&d);
  EXPECT_EQ(d.ids, std::vector<s32>{1});
  EXPECT_TRUE(InBox(0, 0, 1600, 1600).empty());
  o->MoveOn(map, {200, 200});
  EXPECT_TRUE(map.GetDetached().empty());
  // Unregistering an object that is back on the grid leaves it in its cell.
  map.Unregister(o);
  EXPECT_EQ(InBox(0, 0, 1600, 1600), std::vector<s32>{1});
}

TEST_F(MapTest, MovesOffTheGridStayInTheNearestCell) {
  Obj* o = Add(1, 1, {100, 100});
  struct Case {
    Point to;
    u32 column, row;
  } cases[] = {{{-5, 100}, 0, 0},     {{102400, 50}, 63, 0}, {{200000, 200000}, 63, 63},
               {{5000, -70000}, 3, 0}, {{INT32_MIN, INT32_MAX}, 0, 63}};
  for (const Case& c : cases) {
    // The object keeps the raw position, for example (-5, 100), so the next move must clamp it the
    // same way to find the cell it is leaving. The value 102400 divides to column 64, one past the
    // end, and becomes 63.
    o->MoveOn(map, c.to);
    EXPECT_EQ(map.GetSlot(c.column, c.row).GetObjects().size(), 1u) << c.to.x << "," << c.to.y;
  }
  o->MoveOn(map, {51200, 51200});
  size_t total = 0;
  for (u32 r = 0; r < 64; ++r)
    for (u32 col = 0; col < 64; ++col) total += map.GetSlot(col, r).GetObjects().size();
  // One object in the whole grid proves that no earlier move left a stale entry behind.
  EXPECT_EQ(total, 1u);
}

TEST(MapPersist, RoundTripsByteForByteAndRefusesDamage) {
  // Loading creates objects from their class ids, so both factories must be registered before the
  // load below.
  KOB::CPersistFactory::Instance()->RegisterPlain(Obj::kClassId,
                                                  []() -> KOB::IPersistent* { return new Obj; });
  TAZ::RegisterMapFactory();
  Obj::s_Deleted = 0;
  KOBTest::Bytes saved;
  {
    // Sizes are rounded up: 4000 / 1600 is 2.5 and 3300 / 1600 is just over 2, so both give 3.
    CMap map(Point(4000, 3300, KOB::kNoHeight));  // 3 x 3 cells
    auto* a = new Obj(1, 0x41);
    auto* b = new Obj(2, 0x3);
    auto* d = new Obj(3, 0x8);
    a->MoveOn(map, {100, 3200});
    b->MoveOn(map, {3999, 0});
    // This object was never on the grid; Detach still puts it in the detached list, which is saved
    // with the map.
    map.Detach(d);
    saved = KOBTest::Save([&](KOB::IPersistStream* s) {
      KOB::IPersistent* p = &map;
      s->PersistPtr(p);
    });
    // Moving a and b to the detached list hands them to the map, whose destructor then deletes all
    // three.
    map.Detach(a);
    a->pos = {-1, -1, -1};
    map.Detach(b);
    b->pos = {-1, -1, -1};
  }
  EXPECT_EQ(Obj::s_Deleted, 3);  // the map deletes its detached objects
  // Header by hand: class id, size, cell size, columns and rows.
  const KOBTest::Bytes head = KOBTest::Cat(
      {KOBTest::Le32(0x5F6D6170), KOBTest::Le32(4000), KOBTest::Le32(3300),
       KOBTest::Le32(KOB::kNoHeight), KOBTest::Le32(1600), KOBTest::Le32(1600), KOBTest::Le32(0),
       KOBTest::Le32(3), KOBTest::Le32(3)});
  // The header is nine 4-byte words, 36 bytes. A cell without objects takes 4 for the union, 128
  // for the counts and 4 for the object count, 136 in all.
  ASSERT_GT(saved.size(), head.size());
  EXPECT_EQ(KOBTest::Bytes(saved.begin(), saved.begin() + long(head.size())), head);
  // Cell 0: union 0, 32 zero counts, no objects.
  EXPECT_EQ(KOBTest::Bytes(saved.begin() + 36, saved.begin() + 36 + 136), KOBTest::Bytes(136, 0));
  CMap* loaded = nullptr;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    loaded = s->PersistPtr(static_cast<CMap*>(nullptr));
  }));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSlot(0, 2).GetObjects().size(), 1u);
  EXPECT_EQ(loaded->GetSlot(2, 0).GetUnion(), 0x3u);
  EXPECT_EQ(loaded->GetDetached().size(), 1u);
  KOB::Box box;
  EXPECT_TRUE(loaded->TakeDirtyBox(box));
  EXPECT_FALSE(loaded->TakeDirtyBox(box));
  const KOBTest::Bytes again = KOBTest::Save([&](KOB::IPersistStream* s) {
    KOB::IPersistent* p = loaded;
    s->PersistPtr(p);
  });
  // Equal bytes show that cell order, indices, flags and the detached list all survived the load.
  EXPECT_EQ(again, saved);
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 3; ++c)
      for (IMapObject* o : std::vector<IMapObject*>(loaded->GetSlot(c, r).GetObjects())) {
        loaded->Detach(o);
        static_cast<Obj*>(o)->pos = {-1, -1, -1};
      }
  delete loaded;

  // Each offset points at one word of the saved record: 20 is the second cell size, and 36 + 132
  // is the object count of cell 0, behind its union and 32 counts.
  struct Case {
    const char* fault;
    size_t at;
    u32 value;
  } cases[] = {{"cell size", 20, 1000},   {"columns", 28, 4},        {"rows", 32, 0x10000},
               {"huge size", 4, 0x7FFFFFFF}, {"object count", 36 + 132, 0x40000000}};
  // Damaged records, read into a map of our own (the stream does not free what a failed load made).
  auto loadInto = [](const KOBTest::Bytes& bytes) {
    CMap m;
    KOBTest::Load(bytes, [&](KOB::IPersistStream* s) {
      // The class id is consumed by hand, since Persist starts at the size that follows it.
      u32 tag;
      s->PersistU32(&tag);
      m.Persist(s);
    });
  };
  for (const Case& c : cases) {
    KOBTest::Bytes bad = saved;
    KOBTest::Put32(bad, c.at, c.value);
    EXPECT_ANY_THROW(loadInto(bad)) << c.fault;
  }
  // The cut falls seven bytes into the third cell, after its union and inside its first count.
  EXPECT_ANY_THROW(loadInto(KOBTest::Bytes(saved.begin(), saved.begin() + 36 + 136 * 2 + 7)));
}

}  // namespace
