// Object queries over a realm's map: tables of class, area, player and filter queries over
// 1,000 objects checked against a plain walk, the per-class lists over a class tree and their
// fast path, conditions that do not compile, and the query natives from scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "ClassFixture.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geQuery.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCache.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

namespace TAZ::Test {
namespace {

using KOB::Atom;
using KOB::Box;
using KOB::Point;

// A game object as the map holds it.
struct Placed : IMapObject {
  // TearDown deletes this object by hand, as the entry holds only a plain pointer. The entry's own
  // pos and flags are what the map reads, and they can differ from the position and flags inside
  // the game object.
  GameObject* object = nullptr;
  Point pos = kOffMapPoint;
  u32 flags = 0;
  // Written by the map through SetMapSlotIndex and read back through GetMapSlotIndex; the tests
  // themselves leave it alone.
  s32 slot = -1;
  Point GetPos() const override { return pos; }
  u32 GetMapFlags() const override { return flags; }
  s32 GetMapSlotIndex() const override { return slot; }
  void SetMapSlotIndex(s32 i) override { slot = i; }
  GameObject* AsGameObject() override { return object; }
};

// Wide enough for the largest grid used here: column 39 stands at 1000 + 39 * 1500 = 59500 and row
// 24 at 37000.
constexpr s32 kWorld = 64000;

struct ObjectQueryTest : ClassFixture {
  void SetUp() override {
    ClassFixture::SetUp();
    CreateHandleManager(8192, 2048);
    // Taken before the script system starts, so that TearDown can demand the same count after it
    // has shut down.
    refsBefore = TAZSC::GetCellRefCount();
    TAZSC::Registrar reg[] = {RegisterClassNatives, RegisterObjListNatives, RegisterQueryNatives};
    ASSERT_EQ(TAZSC::InitScriptSystem(reg, 3), nullptr);
    // The class tree is Building over Farm and Hut, Hut over Villa, with Cart on its own. The
    // speeds 0, 1, 2, 3 and 9 differ per class, so a filter on speed() picks out known classes.
    mem->Put("classes/Building.sc.xml",
             "<class><static_int id=\"keep_global_list\" value=\"1\"/>"
             "<static_int id=\"speed\" value=\"0\"/><member_str id=\"name\"/></class>");
    mem->Put("classes/Farm.sc.xml",
             "<class><parent id=\"Building\"/><static_int id=\"speed\" value=\"1\"/></class>");
    // Hut switches its own list off while its parent keeps one, and Villa below switches it on
    // again. This lets the tests tell a class's own setting from what its ancestors collect.
    mem->Put("classes/Hut.sc.xml",
             "<class><parent id=\"Building\"/><static_int id=\"speed\" value=\"2\"/>"
             "<static_int id=\"keep_global_list\" value=\"0\"/></class>");
    mem->Put("classes/Villa.sc.xml",
             "<class><parent id=\"Hut\"/><static_int id=\"speed\" value=\"3\"/>"
             "<static_int id=\"keep_global_list\" value=\"1\"/></class>");
    mem->Put("classes/Cart.sc.xml", "<class><static_int id=\"speed\" value=\"9\"/></class>");
    LoadClasses("classes", nullptr);
    // These flags are global and would leak into other tests, so TearDown puts the saved value
    // back.
    savedScriptFlags = TAZSC::g_CatScript.flags;
    TAZSC::g_CatScript.flags = 1;
    realm = std::make_unique<Realm>("worlds/test");
    realm->SetMap(std::unique_ptr<IMap>(CreateMap(Point(kWorld, kWorld, KOB::kNoHeight))));
  }
  void TearDown() override {
    // Class lists are left while the object still exists, since the realm needs its class and
    // handle. The entry leaves the map before the object it points to is deleted, and the realm
    // goes only when no entry refers to it.
    for (auto& p : placed) {
      realm->RemoveFromClassLists(p->object);
      // Only a placed entry needs detaching; one added as detached is already off the grid.
      // Setting pos afterwards makes GetPos agree with that before Unregister.
      if (!IsOffMapPoint(p->pos)) realm->GetMap()->Detach(p.get());
      p->pos = kOffMapPoint;
      realm->GetMap()->Unregister(p.get());
      delete p->object;
    }
    placed.clear();
    realm.reset();
    TAZSC::g_CatScript.flags = savedScriptFlags;
    TAZSC::ScriptCache::Clear();
    DestroyClassManager();
    TAZSC::ShutdownScriptSystem();
    // Meaningful only here, after the realm, script cache, class manager and script system are
    // gone, because each could still hold cells.
    EXPECT_EQ(TAZSC::GetCellRefCount(), refsBefore);
    DestroyHandleManager();
    ClassFixture::TearDown();
  }
  // An object of the class for player (its flag bit 0x100 << player), placed or detached.
  Placed* Add(const char* cls, Point at, s32 player, bool detached = false, u32 extra = 0) {
    auto p = std::make_unique<Placed>();
    p->object = new GameObject;
    // The class has to be set before AddToClassLists below, which files the object by its class.
    p->object->GetClassInstance().Init(Atom(cls));
    // Players 0, 1 and 2 give 0x100, 0x200 and 0x400, so a mask of 0x500 means players 0 and 2.
    // Bit 0x8 is common to all entries. The flags stay in the entry and are not copied to the game
    // object.
    p->flags = 0x8 | (0x100u << player) | extra;
    if (detached) {
      // The entry was never placed; this call makes the map count it among the detached ones that
      // RunDetached walks. Its pos keeps the off-map value.
      realm->GetMap()->Detach(p.get());
    } else {
      // During Move, GetPos still returns the old off-map point; pos changes only afterwards.
      realm->GetMap()->Move(p.get(), at);
      p->pos = at;
      // The game object keeps a position of its own, which the class-list path tests with
      // IsOffMap.
      p->object->SetPos(at);
    }
    realm->AddToClassLists(p->object);
    // The map holds the raw address of the entry. It stays valid when the vector grows, because
    // only the unique_ptr moves.
    placed.push_back(std::move(p));
    return placed.back().get();
  }
  // The handles a plain walk over every placed object selects.
  template <class Pred>
  std::vector<s32> Expected(Pred pred) const {
    // Entries with map flag 4 are dropped before the predicate is asked, so the predicates need
    // not mention it. The result is sorted to compare with Sorted, which makes these comparisons
    // independent of walking order.
    std::vector<s32> out;
    for (const auto& p : placed)
      if (!(p->flags & 4) && pred(*p)) out.push_back(p->object->GetHandle());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<s32> Sorted(ObjList& l) {
    std::vector<s32> v;
    for (const Handle& h : l.Handles()) v.push_back(h.value);
    std::sort(v.begin(), v.end());
    return v;
  }
  bool IsKind(const Placed& p, const char* cls) const {
    // True for the class itself and for its descendants: a Villa is a kind of Hut and of Building.
    return p.object->GetClass()->IsKindOf(FindClass(Atom(cls)));
  }
  std::unique_ptr<Realm> realm;
  std::vector<std::unique_ptr<Placed>> placed;
  KOB::u32 refsBefore = 0;
  s32 savedScriptFlags = 0;
};

// 1,000 objects on a 40 x 25 grid 1,500 apart, cycling through four classes and three players,
// with every 97th one detached and every 101st carrying map flag 4.
struct Thousand : ObjectQueryTest {
  void SetUp() override {
    ObjectQueryTest::SetUp();
    const char* classes[] = {"Farm", "Hut", "Villa", "Cart"};
    // Four classes and three players share no factor, so all twelve pairs occur. Number 5, a Hut
    // of player 2, is the first of 11 detached objects; number 7, a Cart of player 1, is the first
    // of 10 with flag 4. No object is both.
    for (s32 i = 0; i < 1000; ++i)
      Add(classes[i % 4], Point(1000 + (i % 40) * 1500, 1000 + (i / 40) * 1500, 0), i % 3,
          i % 97 == 5, i % 101 == 7 ? 4u : 0u);
  }
};

TEST_F(Thousand, QueriesSelectWhatAPlainWalkSelects) {
  // Column 6 stands at x = 1000 + 6 * 1500 = 10000, exactly on the west edge, so the query and
  // Contains2D must also agree on whether the border belongs to the box.
  const Box box(Point(10000, 5000, KOB::kNoHeight), Point(30000, 20000, KOB::kNoHeight));
  // Column 16 of row 16 stands exactly on the centre. Six columns away is 9000, so columns 10 and
  // 22 of that row lie on the rim and test its inclusion too.
  const Point centre(25000, 25000, 0);
  const s32 radius = 9000;
  auto inBox = [&](const Placed& p) { return !IsOffMapPoint(p.pos) && box.Contains2D(p.pos); };
  auto inCircle = [&](const Placed& p) {
    return !IsOffMapPoint(p.pos) && KOB::Circle(centre, radius).Contains(p.pos);
  };
  auto onMap = [](const Placed& p) { return !IsOffMapPoint(p.pos); };
  // One shared bit is enough to match. The inner lambda copies m, so it stays usable after the
  // outer call returns.
  auto mask = [](s32 m) { return [m](const Placed& p) { return (p.flags & u32(m)) != 0; }; };
  struct Case {
    const char* name;
    // The lambdas below spell out the ObjList& return type; without it they would return a copy of
    // the list.
    std::function<ObjList&(CQuery&)> run;
    std::function<bool(const Placed&)> want;
  };
  // The filter "this.speed() > 1" keeps Hut (2), Villa (3) and Cart (9) and loses Farm (1), hence
  // the expected "not a Farm".
  const Case cases[] = {
      {"whole map", [&](CQuery& q) -> ObjList& { return q.Run(realm.get(), nullptr, -1, nullptr); },
       onMap},
      {"one class with descendants",
       [&](CQuery& q) -> ObjList& { return q.Run(realm.get(), "Hut", -1, nullptr); },
       [&](const Placed& p) { return onMap(p) && IsKind(p, "Hut"); }},
      {"class list", [&](CQuery& q) -> ObjList& { return q.Run(realm.get(), "Farm, Cart", -1, nullptr); },
       [&](const Placed& p) { return onMap(p) && (IsKind(p, "Farm") || IsKind(p, "Cart")); }},
      {"unknown class requires every flag bit",
       [&](CQuery& q) -> ObjList& { return q.Run(realm.get(), "Temple", -1, nullptr); },
       [](const Placed&) { return false; }},
      {"player mask", [&](CQuery& q) -> ObjList& { return q.Run(realm.get(), nullptr, 0x200, nullptr); },
       [&](const Placed& p) { return onMap(p) && mask(0x200)(p); }},
      {"filter", [&](CQuery& q) -> ObjList& { return q.Run(realm.get(), nullptr, -1, "this.speed() > 1"); },
       [&](const Placed& p) { return onMap(p) && !IsKind(p, "Farm"); }},
      {"box", [&](CQuery& q) -> ObjList& { return q.RunBox(realm.get(), nullptr, box, -1, nullptr); },
       inBox},
      {"box, class, mask and filter",
       [&](CQuery& q) -> ObjList& {
         // Building admits Farm, Hut and Villa, and speed below 3 then drops Villa. This condition
         // brings its own return, unlike the bare expression in the filter case.
         return q.RunBox(realm.get(), "Building", box, 0x500, "return this.speed() < 3");
       },
       [&](const Placed& p) {
         return inBox(p) && IsKind(p, "Building") && mask(0x500)(p) && !IsKind(p, "Villa");
       }},
      {"circle", [&](CQuery& q) -> ObjList& {
         return q.RunCircle(realm.get(), nullptr, centre, radius, -1, nullptr);
       },
       inCircle},
      {"circle and class", [&](CQuery& q) -> ObjList& {
         return q.RunCircle(realm.get(), "Villa", centre, radius, -1, nullptr);
       },
       [&](const Placed& p) { return inCircle(p) && IsKind(p, "Villa"); }},
      {"detached", [&](CQuery& q) -> ObjList& { return q.RunDetached(realm.get(), nullptr, -1, nullptr); },
       [](const Placed& p) { return IsOffMapPoint(p.pos); }},
      {"detached of a class", [&](CQuery& q) -> ObjList& {
         // Such an object exists: number 199 leaves 5 when divided by 97 and 3 when divided by 4,
         // so it is a detached Cart.
         return q.RunDetached(realm.get(), "Cart", -1, nullptr);
       },
       [&](const Placed& p) { return IsOffMapPoint(p.pos) && IsKind(p, "Cart"); }},
  };
  for (const Case& c : cases) {
    // A fresh query for each case keeps results apart, and it outlives the list reference that
    // Sorted reads.
    CQuery q;
    std::vector<s32> got = Sorted(c.run(q));
    std::vector<s32> want = Expected(c.want);
    EXPECT_EQ(got, want) << c.name;
    // Two empty lists would compare equal and prove nothing, so each case but the unknown class
    // must select something.
    EXPECT_FALSE(want.empty() && std::string(c.name) != "unknown class requires every flag bit")
        << c.name << ": the case selects nothing";
  }
  CCount count;
  EXPECT_EQ(count.RunCircle(realm.get(), "Hut", centre, radius, -1, nullptr),
            s32(Expected([&](const Placed& p) { return inCircle(p) && IsKind(p, "Hut"); }).size()));
}

TEST_F(Thousand, ClassListsFastPathGivesAscendingHandlesOfPlacedObjects) {
  // The per-class list is walked in place of the grid: the flags tested are the game object's
  // own, and objects that are not on the map are left out.
  auto fromList = [&](const char* cls, u32 mask) {
    std::vector<s32> out;
    // The list is a std::set, so handles come out ascending and the comparison with the query's
    // result checks order as well as content.
    for (s32 h : realm->GetClassList(FindClass(Atom(cls))->GetNameId())) {
      GameObject* o = GameObject::FromHandle(h);
      const u32 flags = o->GetMapFlags();
      if (!o->IsOffMap() && !(flags & 4) && (flags & mask)) out.push_back(h);
    }
    return out;
  };
  // Without a list for Building the query could not take the path this test is about.
  ASSERT_TRUE(realm->HasClassList(Atom("Building")));
  CQuery b;
  ObjList& buildings = b.Run(realm.get(), "Building", -1, nullptr);
  // Collected in the order the query gives, not through Sorted, which would hide a wrong order.
  std::vector<s32> order;
  for (const Handle& h : buildings.Handles()) order.push_back(h.value);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order, fromList("Building", ~0u));
  const std::vector<s32> placedBuildings =
      Expected([&](const Placed& p) { return !IsOffMapPoint(p.pos) && IsKind(p, "Building"); });
  EXPECT_GE(order.size(), placedBuildings.size());  // the map's flag-4 objects are its own
  // Both masks are tested against the game objects' own flags on either side. The player bits
  // given to Add live only in the map entries and play no part.
  for (u32 mask : {0x8u, 0x100u}) {
    CCount c;
    EXPECT_EQ(c.Run(realm.get(), "Building", s32(mask), nullptr),
              s32(fromList("Building", mask).size()))
        << mask;
  }
  // Two classes walk the grid: the map's flags count there.
  CQuery two;
  EXPECT_EQ(Sorted(two.Run(realm.get(), "Villa, Farm", -1, nullptr)),
            Expected([&](const Placed& p) {
              return !IsOffMapPoint(p.pos) && (IsKind(p, "Villa") || IsKind(p, "Farm"));
            }));
}

TEST_F(ObjectQueryTest, ClassListsFollowTheClassTree) {
  Placed* villa = Add("Villa", Point(100, 100, 0), 0);
  Placed* hut = Add("Hut", Point(200, 100, 0), 0);
  Add("Cart", Point(300, 100, 0), 0);
  const s32 v = villa->object->GetHandle(), h = hut->object->GetHandle();
  EXPECT_EQ(realm->GetClassList(Atom("Villa")), (std::set<s32>{v}));
  // The villa reaches Building's list through Hut, although Hut keeps no list itself.
  EXPECT_EQ(realm->GetClassList(Atom("Building")), (std::set<s32>{v, h}));
  EXPECT_FALSE(realm->HasClassList(Atom("Hut")));
  EXPECT_FALSE(realm->HasClassList(Atom("Cart")));
  realm->RemoveFromClassLists(villa->object);
  // Removing the last object empties the list but does not drop it, so HasClassList still answers
  // true.
  EXPECT_TRUE(realm->HasClassList(Atom("Villa")));
  EXPECT_TRUE(realm->GetClassList(Atom("Villa")).empty());
  EXPECT_EQ(realm->GetClassList(Atom("Building")), (std::set<s32>{h}));
  EXPECT_TRUE(realm->GetClassList(Atom("Nothing")).empty());
  realm->AddToClassLists(villa->object);  // for the tear-down
}

TEST_F(ObjectQueryTest, ConditionTextsAreWrappedAndOneThatDoesNotCompileSelectsNothing) {
  // A bare expression gets a return and a semicolon. The third text has no return statement, only
  // a word beginning with those letters, yet no return is added, just the closing semicolon.
  struct Case {
    const char* text;
    const char* filter;
  } cases[] = {
      {"this.IsValid()", ":bool test(object this){return this.IsValid();}"},
      {"return 1;", ":bool test(object this){return 1;}"},
      {"x = returned; x", ":bool test(object this){x = returned; x;}"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeFilterText(c.text), c.filter) << c.text;
  EXPECT_EQ(MakeEvalText("3"), ":int test(object this){return 3;}");

  Add("Farm", Point(100, 100, 0), 0);
  Add("Hut", Point(200, 100, 0), 1);
  CQuery all;
  // Shows that both objects are found without a condition, so the zeros below come from the broken
  // texts.
  EXPECT_EQ(all.Run(realm.get(), nullptr, -1, nullptr).Size(), 2u);
  CQuery broken;
  EXPECT_EQ(broken.Run(realm.get(), nullptr, -1, "this.speed(").Size(), 0u);
  CCount brokenCount;
  EXPECT_EQ(brokenCount.RunBox(realm.get(), nullptr, Box(Point(0, 0), Point(500, 500)), -1, "((("), 0);
  CMinObjEnum brokenMin;
  EXPECT_EQ(brokenMin.Run(realm.get(), nullptr, -1, "this.("), 0);
  CMinObjEnum none;
  // Every object evaluates to the largest 32-bit value and none is chosen: a value has to be below
  // it to win.
  EXPECT_EQ(none.Run(realm.get(), nullptr, -1, "2147483647"), 0);
  CMinObjEnum slowest;
  // Farm gives -1 and Hut -2, so the minimum is the Hut, the second object added.
  EXPECT_EQ(slowest.Run(realm.get(), nullptr, -1, "0 - this.speed()"),
            placed[1]->object->GetHandle());
}

TEST_F(ObjectQueryTest, NearestAndNamedSeeObjectsWithFlagFour) {
  Placed* a = Add("Farm", Point(1000, 1000, 0), 0, false, 4);
  Placed* b = Add("Farm", Point(1300, 1000, 0), 0);
  // At 9 from the search point the Cart is nearer than a at 10, so finding a shows that the class
  // list is obeyed as well. The other Farm is 290 away.
  Add("Cart", Point(1001, 1000, 0), 0);
  ClassList farms = ParseClassList("Farm");
  // The height of 500 is the same distance from all three objects at height 0, so it cannot change
  // which is nearest.
  FindNearest near(farms, Point(1010, 1000, 500));
  realm->GetMap()->EnumerateCircle(1010, 1000, 500, 2000, &near);
  EXPECT_EQ(near.GetBest(), a->object);
  // Only b is given a name. The member is declared by Building, so the Cart has none at all, and
  // the walk over all objects must pass it by.
  b->object->GetClassInstance().SetMemberString(Atom("name"), "Aurelia");
  ObjList named;
  // This query appends to the caller's list instead of returning one of its own.
  CQueryNamed q(named, "Aurelia");
  realm->GetMap()->EnumerateAll(&q);
  ASSERT_EQ(named.Size(), 1u);
  EXPECT_EQ(named.Handles()[0].value, b->object->GetHandle());
}

TEST_F(ObjectQueryTest, NativesRunQueriesAndRefuseAHandleThatIsNoRealm) {
  Add("Farm", Point(1000, 1000, 0), 0);
  Add("Hut", Point(5000, 1000, 0), 1);
  // Detached, so the plain counts below give 2 instead of 3, and the smallest value of 0 - speed()
  // belongs to the Hut at -2, not to the Villa at -3.
  Add("Villa", Point(9000, 1000, 0), 2, true);
  auto run = [&](const std::string& body, s32 realmHandle) {
    TAZSC::ArgPacker args;
    // Packed in the order of the declared parameters: the realm first, then the point c, which is
    // where the Farm stands.
    args.Object(realmHandle).Point(1000, 1000, 0);
    return TAZSC::Test::RunIntBody("object realm, point c", body, args);
  };
  const s32 r = realm->GetHandle();
  struct Case {
    const char* body;
    s32 want;
  } cases[] = {
      {"return realm.CountObjects();", 2},
      {"return realm.CountObjects(\"Building\");", 2},
      {"return realm.CountObjects(\"Hut\", 0x200);", 1},
      {"return realm.CountDetachedObjects();", 1},
      {"return realm.GetObjects(c, 100).count();", 1},
      {"return realm.GetObjectsFilter(\"this.speed() == 2\").count();", 1},
      {"return realm.CountObjectsFilter(\"this.speed(\");", 0},
      {"return realm.FindMinObject(\"0 - this.speed()\").speed();", 2},
      {"return realm.FindNearest(\"Hut, Farm\", c, 10000).speed();", 1},
      {"if (realm.FindNearest(\"\", c, 10000)) return 1; return 0;", 0},
      {"return realm.GetObjectsByName(\"nobody\").count();", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.body, r), c.want) << c.body;
  // A game object that is no realm, and a dead handle.
  const s32 farm = placed[0]->object->GetHandle();
  // Neither count can be negative, so a sum of 0 means that both are 0.
  EXPECT_EQ(run("return realm.CountObjects() + realm.GetObjects().count();", farm), 0);
  EXPECT_EQ(run("if (realm.FindMinObject(\"1\")) return 1; return 0;", 0x7FFF00), 0);
}

TEST_F(ObjectQueryTest, TheFamilyHasEightyTwoNatives) {
  s32 count = 0;
  const TAZSC::Compiler* c = TAZSC::GetNativeRegistry().GetCompiler();
  // Each overload is an entry of its own, so this counts signatures, not names. A native may be
  // listed with or without the object:: prefix, and both spellings are accepted.
  for (const TAZSC::FunctionEntry& e : c->m_Functions) {
    const std::string name = e.name;
    for (const char* n : {"GetObjects", "GetObjectsFilter", "GetDetachedObjects",
                          "GetDetachedObjectsFilter", "CountObjects", "CountObjectsFilter",
                          "CountDetachedObjects", "CountDetachedObjectsFilter", "FindMinObject",
                          "FindMinDetachedObject", "GetObjectsByName"})
      if (name == n || name == std::string("object::") + n) ++count;
    if (name == "FindNearest" || name == "object::FindNearest") ++count;
  }
  EXPECT_EQ(count, 82 + 1);  // and the list form of FindNearest
}

}  // namespace
}  // namespace TAZ::Test
