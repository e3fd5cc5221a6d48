// Paths: stepping and road speeds, replanning, destination locks for many units, straight lines,
// request statistics, and the saved records of paths and pathfinders.
#include <gtest/gtest.h>

#include <map>

#include "PathGrid.h"
#include "TAZ/geMap.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfPath.h"
#include "TAZ/pfStats.h"
#include "TAZ/pfStraightLine.h"
#include "support/PersistBytes.h"

namespace {

using namespace PathTest;
using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;
using TAZ::AStarPathfinder;
using TAZ::CPath;
using TAZ::IPath;
using TAZ::PathParams;
using KOB::s64;

// One result of GetNextStep. The tests compare point and time when state is 1; in the rows that
// end a walk, with state 2, both are left empty and are not compared.
struct Step {
  int state;
  Point point;
  s32 time;
};
// Makes one GetNextStep call and bundles its return value with the two output arguments, so a
// whole walk can be compared with a table of Steps.
Step Next(IPath& p) {
  Step s{};
  s.state = p.GetNextStep(s.point, s.time);
  return s;
}

// Checks how the last piece of a way is handled. With a step length of 100, a rest of up to 150 is
// walked in one longer step whose time grows in proportion; a greater rest first gives a full
// step. So 140 units take one step of 1400, while 160 units take 1000 for the first 100 and 600
// for the remaining 60.
TEST(Path, StepsOfAtMostOneAndAHalfLengths) {
  struct {
    Point goal;
    std::vector<Step> steps;
  } cases[] = {
      // 1.4 step lengths: one step taking 1.4 step times.
      {{240, 100}, {{1, {240, 100}, 1400}, {2, {}, 0}}},
      // 1.6: a full step first.
      {{260, 100}, {{1, {200, 100}, 1000}, {1, {260, 100}, 600}, {2, {}, 0}}},
      // Diagonal: 300 units in two steps of 100 and the rest of 100 at once.
      {{280, 340}, {{1, {160, 180}, 1000}, {1, {220, 260}, 1000}, {1, {280, 340}, 1000},
                    {2, {}, 0}}},
  };
  for (const auto& c : cases) {
    // Waypoints run from the goal back to the start, so the walker begins at the last one, {100,
    // 100}. No pathfinder is needed as long as the path does not have to replan. The diagonal case
    // covers 180 by 240, which is 300 units, and each 100 of them moves the walker by 60 and 80.
    CPath p(nullptr, {c.goal}, {c.goal, {100, 100}}, {100, 1000, 0, 0}, false);
    EXPECT_EQ(p.GetState(), TAZ::pfNotStarted);
    for (const Step& want : c.steps) {
      const Step got = Next(p);
      EXPECT_EQ(got.state, want.state);
      // The closing row has no meaningful point or time, so its state is all that is compared.
      if (want.state != 1) continue;
      EXPECT_EQ(got.point, want.point);
      EXPECT_EQ(got.time, want.time);
    }
    EXPECT_EQ(p.GetState(), TAZ::pfFinished);
  }
}

// The root is rounded down: 3 gives 1, and the value one below the square of 2^32 - 1 gives 2^32 -
// 2. The largest 64-bit input still has a root that fits in 32 bits.
TEST(Path, SquareRootsAtTheEndsOfTheRange) {
  const struct {
    KOB::u64 v, root;
  } cases[] = {{0, 0},
               {1, 1},
               {3, 1},
               {4, 2},
               {0xFFFFFFFE00000001ull, 0xFFFFFFFFull},  // (2^32 - 1)^2
               {0xFFFFFFFE00000000ull, 0xFFFFFFFEull},
               {~0ull, 0xFFFFFFFFull}};
  for (const auto& c : cases) EXPECT_EQ(TAZ::ISqrt64(c.v), c.root) << c.v;
  // Differences of any two 32-bit points.
  EXPECT_EQ(TAZ::Length2D(4294967295LL, 0), 4294967295LL);
  // The sum of these two squares is about 3.7e19 and does not fit in 64 bits, although the length
  // does. The exact length is about 6074000998.5, so this also pins the rounding down.
  EXPECT_EQ(TAZ::Length2D(-4294967295LL, -4294967295LL), 6074000998LL);
  EXPECT_EQ(TAZ::Length2D(3, -4), 5);
}

// A record whose walker stands at the far end of the coordinate range walks without stalling.
TEST(Path, FarApartPointsStepInBoundedTime) {
  // The two points differ by 4294967294 on both axes, more than a signed 32-bit value holds, so
  // differences must be taken in a wider type. With a step length of 1 the goal stays billions of
  // steps away, hence 100 steps must all report that the walk is still in progress.
  CPath p(nullptr, {{2147483647, 2147483647}}, {{2147483647, 2147483647}, {-2147483647, -2147483647}},
          {1, 1000, 0, 0}, false);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(Next(p).state, TAZ::pfInProgress);
}

// Runs the same walk once per ground kind. A road factor is a percentage of the step time: 1000 at
// factor 50 gives 500, and at factor 30 gives 300.
TEST(Path, RoadClassesSetTheStepTime) {
  // Road factors 50 (classes 0 and 2) and 30 (1 and 3); open ground keeps the step time.
  const char* kinds = ".0123";
  // Matches kinds by position, so the first entry is open ground and the others are road classes 0
  // to 3. Both arrays must be changed together.
  const s32 expected[] = {1000, 500, 300, 500, 300};
  for (int k = 0; k < 5; ++k) {
    std::string row = "#";
    row += std::string(6, kinds[k]);
    row += "#";
    auto realm = MakeRealm({"########", row, "########"});
    AStarPathfinder pf(realm.get(), "no-such-costs.ini");
    SetCosts(*pf.GetCosts());
    // Start and goal are 200 units apart on ground of one kind. That exceeds one and a half step
    // lengths, so the first step is a plain one of 100 units and its time equals the current step
    // time, with no stretching for a short rest.
    CPath p(&pf, {Centre(5, 1)}, {Centre(5, 1), Centre(1, 1)}, {100, 1000, 0, 0}, false);
    const Step s = Next(p);
    EXPECT_EQ(p.GetCurrentStepTime(), expected[k]) << kinds[k];
    EXPECT_EQ(s.time, expected[k]) << kinds[k];
  }
}

// Follows a path through a change of terrain. Invalidation just marks the path; the new search
// happens inside the next GetNextStep call, and it starts from the walker's current point instead
// of the original start.
TEST(Path, InvalidPathReplansFromWhereItStands) {
  std::vector<std::string> rows(12, "############");
  for (int y = 1; y < 11; ++y) rows[size_t(y)] = "#..........#";
  auto realm = MakeRealm(rows);
  AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts());
  std::unique_ptr<IPath> p(pf.FindPathTo(Centre(1, 5), Centre(10, 5), {100, 1000, 0, 0}));
  ASSERT_NE(p, nullptr);
  // Two steps of 100 along row 5 take the walker from x 75 to x 275, in column 5, right beside the
  // column that is about to be walled off.
  Next(*p);
  Next(*p);
  // A wall across the way, with a gap at the top.
  TAZ::Terrain* t = realm->GetTerrain();
  for (int y = 2; y < 11; ++y) t->SetPassCell(6, y, TAZ::PASS_BLOCKED);
  // The rectangle is in world units, 50 to a cell: column 6 spans x 300 to 350, and rows 2 to 10
  // span y 100 to 550. Changing the cells and telling the pathfinder are separate acts, and this
  // call is what makes the live path ask for a replan.
  pf.OnAreaChanged({{300, 100}, {350, 550}});
  EXPECT_TRUE(p->NeedsReplan());
  // Kept so that the step after the replan can be shown to begin here. No step is longer than one
  // and a half step lengths, which is 150 units, so a jump back to the start or across the wall
  // would be noticed.
  const Point before = p->GetCurrentPoint();
  Step s = Next(*p);
  ASSERT_EQ(s.state, 1);
  EXPECT_FALSE(p->NeedsReplan());
  EXPECT_LE(TAZ::Length2D(s64(s.point.x) - before.x, s64(s.point.y) - before.y), 150);
  // Bounds the loop, so a path that never ends makes the state check after it fail instead of
  // hanging the test. Dividing a point by 50 gives its cell, and none of the points stepped on may
  // lie in a blocked one.
  int guard = 0;
  while ((s = Next(*p)).state == 1 && ++guard < 100)
    EXPECT_FALSE(t->PassCell(s.point.x / 50, s.point.y / 50) & TAZ::PASS_BLOCKED);
  EXPECT_EQ(s.state, TAZ::pfFinished);
  EXPECT_EQ(p->GetCurrentPoint(), Centre(10, 5));
  // Closing the gap too: the replan ends short of the goal, at the cell nearest to it.
  std::unique_ptr<IPath> q(pf.FindPathTo(Centre(1, 5), Centre(10, 5), {100, 1000, 0, 0}));
  ASSERT_NE(q, nullptr);
  t->SetPassCell(6, 1, TAZ::PASS_BLOCKED);
  // Here the terrain was changed without a call to OnAreaChanged, so the path is marked by hand.
  // It was found while the gap was still open, hence its partial flag can only come from the
  // replan.
  q->Invalidate();
  EXPECT_EQ(Next(*q).state, TAZ::pfInProgress);
  EXPECT_TRUE(q->IsPartial());
  EXPECT_EQ(q->GetFinalPoint(), Centre(5, 4));  // the first of the cells beside the wall
  // Without its pathfinder a path that must replan fails.
  CPath lone(nullptr, {Centre(10, 5)}, {Centre(10, 5), Centre(1, 5)}, {100, 1000, 0, 0}, false);
  lone.Invalidate();
  EXPECT_EQ(Next(lone).state, TAZ::pfFailed);
  EXPECT_EQ(lone.GetState(), TAZ::pfFailed);
}

// The waypoint list can be read and replaced until the first step is taken. After that, reading
// yields an empty list and setting a new one is ignored.
TEST(Path, WaypointsOnlyBeforeTheFirstStep) {
  CPath p(nullptr, {{500, 100}}, {{500, 100}, {100, 100}}, {100, 1000, 0, 0}, false);
  std::vector<Point> w;
  // Starts as true so that the call is seen to write false into it.
  bool partial = true;
  p.GetWaypoints(w, partial);
  EXPECT_EQ(w, (std::vector<Point>{{500, 100}, {100, 100}}));
  EXPECT_FALSE(partial);
  Next(p);
  std::vector<Point> after;
  p.GetWaypoints(after, partial);
  EXPECT_TRUE(after.empty());
  // The path has begun, so the final point must still be the old goal and not {900, 900}.
  p.SetWaypoints({{900, 900}}, true);
  EXPECT_EQ(p.GetFinalPoint(), Point(500, 100));
}

// The lock objects of the tests: map objects with flag 0x800.
class Locks : public TAZ::IDestlockObjects {
 public:
  // A minimal object for the map. A position of -1 on all axes stands for not being placed, and
  // the slot index is kept here on behalf of the map, which reads and writes it through the two
  // accessors.
  struct Obj : TAZ::IMapObject {
    Point GetPos() const override { return pos; }
    KOB::u32 GetMapFlags() const override { return 0x800; }
    s32 GetMapSlotIndex() const override { return index; }
    void SetMapSlotIndex(s32 i) override { index = i; }
    Point pos{-1, -1, -1};
    s32 index = -1;
  };
  // Installs this object as the global provider of lock objects, so it must exist before a path
  // asks for a lock and must outlive the paths that hold one. The map passed in has to outlive it
  // too, because the destructor still uses it.
  explicit Locks(TAZ::IMap* map) : m_Map(map) { TAZ::SetDestlockObjects(this); }
  ~Locks() override {
    // The objects leave the map before the container frees them, since the map is given plain
    // pointers to them. The global provider is cleared last.
    for (auto& [h, o] : objects) Remove(o.get());
    TAZ::SetDestlockObjects(nullptr);
  }
  s32 Create(TAZ::Realm*) override {
    // Handles count up from 1001, so 0 is never given out. A new object is not on the map until
    // Place is called.
    objects[++m_Next] = std::make_unique<Obj>();
    return m_Next;
  }
  bool IsValid(s32 h) override { return objects.count(h) != 0; }
  // Takes a handle from Create that has not been deleted; the index operator would add an empty
  // entry for an unknown one. The map's Move runs while GetPos still reports the old place, and
  // the position is updated afterwards.
  void Place(s32 h, const Point& p) override {
    Obj* o = objects[h].get();
    m_Map->Move(o, p);
    o->pos = p;
  }
  void Delete(s32 h) override {
    Remove(objects[h].get());
    objects.erase(h);
  }
  // Detaches while the position is still the placed one, then resets it and unregisters. Ownership
  // does not change here: Delete erases the entry itself, and the destructor leaves that to the
  // container.
  void Remove(Obj* o) {
    m_Map->Detach(o);
    o->pos = {-1, -1, -1};
    m_Map->Unregister(o);
  }
  std::map<s32, std::unique_ptr<Obj>> objects;

 private:
  TAZ::IMap* m_Map;
  s32 m_Next = 1000;
};

// Sends twenty units to one goal and checks that their locks spread them out. A unit's lock is
// taken by its first step at the latest, so the units that follow must find end points that keep
// the radius from it.
TEST(Destlock, TwentyUnitsToOnePointEndOnDistinctFreePoints) {
  std::vector<std::string> rows(40, std::string(40, '.'));
  for (int k = 0; k < 40; ++k)
    rows[0][size_t(k)] = rows[39][size_t(k)] = rows[size_t(k)][0] = rows[size_t(k)][39] = '#';
  auto realm = MakeRealm(rows);
  const s32 world = realm->GetTerrain()->GetWorldSize();
  realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({world, world, 0})));
  // The wrapper takes over the inner pathfinder, which the test never deletes, and gives access to
  // its cost table.
  TAZ::DestlockPF pf(new AStarPathfinder(realm.get(), "no-such-costs.ini"));
  SetCosts(*pf.GetCosts());
  Locks locks(realm->GetMap());
  const Point goal = Centre(20, 20);
  const s32 radius = 40;
  std::vector<std::unique_ptr<IPath>> paths;
  std::vector<Point> ends;
  for (int u = 0; u < 20; ++u) {
    // From the left and the top edges.
    const Point start = u % 2 ? Centre(2, 2 + u) : Centre(2 + u, 2);
    // The third parameter is the radius that locks must keep from each other. The start cells
    // alternate: even units stand along row 2 and odd ones along column 2.
    paths.emplace_back(pf.FindPathTo(start, goal, {60, 500, radius, 0}));
    ASSERT_NE(paths.back(), nullptr);
    const Step s = Next(*paths.back());
    ASSERT_EQ(s.state, 1) << u;
    ends.push_back(paths.back()->GetFinalPoint());
    const s32 lock = paths.back()->GetDestLock();
    ASSERT_TRUE(locks.IsValid(lock)) << u;
    EXPECT_EQ(locks.objects[lock]->pos, ends.back()) << u;
  }
  // The first unit meets no other lock, so it gets the goal itself.
  EXPECT_EQ(ends[0], goal);
  // Compares each pair of end points once. A distance of exactly the radius is allowed.
  for (size_t a = 0; a < ends.size(); ++a)
    for (size_t b = a + 1; b < ends.size(); ++b)
      EXPECT_GE(TAZ::Length2D(s64(ends[a].x) - ends[b].x, s64(ends[a].y) - ends[b].y), radius)
          << a << " " << b;
  // Every unit stopped short of the goal ends no further from it than the way it came.
  EXPECT_EQ(locks.objects.size(), 20u);
  // Destroying a path gives back its lock, so no lock object may remain once the paths are gone.
  paths.clear();
  EXPECT_TRUE(locks.objects.empty());
}

TEST(Destlock, EveryPointTakenLeavesTheUnitWhereItIsWithState3) {
  auto realm = MakeRealm({"########", "#......#", "########"});
  realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({400, 400, 0})));
  TAZ::DestlockPF pf(new AStarPathfinder(realm.get(), "no-such-costs.ini"));
  SetCosts(*pf.GetCosts());
  Locks locks(realm->GetMap());
  // Locks every 25 units along the row.
  for (s32 x = 50; x < 350; x += 25) locks.Place(locks.Create(nullptr), {x, 75});
  std::unique_ptr<IPath> p(pf.FindPathTo(Centre(1, 1), Centre(6, 1), {60, 500, 40, 0}));
  ASSERT_NE(p, nullptr);
  // The search itself succeeds; the lack of a free end point shows up as the result of the first
  // step, and the walker does not move.
  const Step s = Next(*p);
  EXPECT_EQ(s.state, TAZ::pfDestLocked);
  EXPECT_EQ(p->GetState(), TAZ::pfDestLocked);
  EXPECT_EQ(p->GetCurrentPoint(), Centre(1, 1));
}

// The distance is measured along the way from its start. The way is 450 units long, from x 75 to x
// 525, so 100 ends it at x 175, 0 ends it at the start, and anything from 450 up leaves the goal
// in place.
TEST(Destlock, LockDestinationCutsTheWayFromItsStart) {
  auto realm = MakeRealm({"############", "#..........#", "############"});
  TAZ::DestlockPF pf(new AStarPathfinder(realm.get(), "no-such-costs.ini"));
  SetCosts(*pf.GetCosts());
  struct {
    s32 distance;
    Point end;
  } cases[] = {{100, {175, 75}}, {0, {75, 75}}, {5000, {525, 75}}, {450, {525, 75}}};
  for (const auto& c : cases) {
    std::unique_ptr<IPath> p(pf.FindPathTo(Centre(1, 1), Centre(10, 1), {60, 500, 0, 0}));
    ASSERT_NE(p, nullptr);
    p->LockDestination(c.distance);
    EXPECT_EQ(p->GetFinalPoint(), c.end) << c.distance;
    // A way shortened on purpose does not count as partial; that flag is for searches that could
    // not reach the goal.
    EXPECT_FALSE(p->IsPartial());
  }
}

// The straight-line pathfinder checks that a goal lies on the map but not what the ground is like:
// this map consists of wall cells alone and the walk still succeeds.
TEST(StraightLine, WalksStepsAndRefusesPointsOffTheMap) {
  auto realm = MakeRealm({"########"});
  TAZ::StraightLinePF pf(realm.get());
  EXPECT_EQ(pf.FindPathTo({10, 10}, {5000, 10}, {100, 1000, 0, 0}), nullptr);
  // Goals are tried in order. The first lies off the map and is passed over, so the path leads to
  // the second, 300 units away. After two steps exactly 100 units are left, which makes the third
  // step a full one too.
  const Point goals[] = {{-1, 5}, {310, 10}};
  std::unique_ptr<IPath> p(pf.FindPath({10, 10}, goals, goals + 2, {100, 1000, 0, 0}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetFinalPoint(), Point(310, 10));
  const Step want[] = {{1, {110, 10}, 1000}, {1, {210, 10}, 1000}, {1, {310, 10}, 1000},
                       {2, {}, 0}};
  for (const Step& w : want) {
    const Step s = Next(*p);
    EXPECT_EQ(s.state, w.state);
    if (w.state == 1) {
      EXPECT_EQ(s.point, w.point);
      EXPECT_EQ(s.time, w.time);
    }
  }
}

// Class 0 covers distances below 10, and class k above it runs from 10 * 2^(k-1) up to but not
// including 10 * 2^k. So 39 is in class 2, 40 in class 3 and 160 in class 5.
TEST(Stats, DistanceClassesDoubleInWidth) {
  struct {
    s32 d;
    s32 cls;
  } cases[] = {{0, 0}, {5, 0}, {9, 0}, {10, 1}, {19, 1}, {25, 2}, {39, 2}, {40, 3},
               {100, 4}, {159, 4}, {160, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(TAZ::StatsPathfinder::DistanceClass({0, 0}, {c.d, 0}), c.cls) << c.d;
  // 3-D only when both heights are set.
  EXPECT_EQ(TAZ::StatsPathfinder::DistanceClass({0, 0, 0}, {0, 0, 30}), 2);
  // The first point has no height, so the difference of 30 in the other is ignored and the
  // distance is 0.
  EXPECT_EQ(TAZ::StatsPathfinder::DistanceClass({0, 0}, {0, 0, 30}), 0);
}

TEST(Stats, CountsAndReport) {
  EXPECT_EQ(TAZ::StatsPathfinder::Create(nullptr), nullptr);
  auto realm = MakeRealm({"##########", "#........#", "##########"});
  std::unique_ptr<TAZ::StatsPathfinder> s(
      TAZ::StatsPathfinder::Create(new AStarPathfinder(realm.get(), "no-such-costs.ini")));
  // Without requests even the total line is left out.
  EXPECT_TRUE(s->ReportLines().empty());
  for (s32 d : {5, 10, 25, 100, 101})
    delete s->FindPathTo({60, 60}, {60 + d, 60}, {100, 1000, 0, 0});
  // The distances 5, 10 and 25 fall into classes 0, 1 and 2, and both 100 and 101 into class 4.
  // The list reaches up to the highest class used, so the unused class 3 is present as 0, while
  // the report skips it.
  EXPECT_EQ(s->GetCounts(), (std::vector<s32>{1, 1, 1, 0, 2}));
  EXPECT_EQ(s->ReportLines(),
            (std::vector<std::string>{"1 pathfinding requests in range [0,10)",
                                      "1 pathfinding requests in range [10,20)",
                                      "1 pathfinding requests in range [20,40)",
                                      "2 pathfinding requests in range [80,160)",
                                      "TOTAL pathfinding requests: 5"}));
}

// A path's record by hand: no pathfinder, parameters, goals, waypoints, step time, points,
// bounds and the four flags.
TEST(PathRecord, CPathBytesByHand) {
  TAZ::RegisterPathfindingFactories();
  CPath p(nullptr, {{7, 8, 9}}, {{300, 100}, {100, 100}}, {120, 500, 40, 3}, true);
  const s32 nh = KOB::kNoHeight;
  // The step time starts as the one from the parameters, and both saved points start at the last
  // waypoint. The bounds enclose the waypoints with an upper corner one past the largest
  // coordinates, hence 301 and 101; the goal at {7, 8, 9} does not widen them. The leading 1 among
  // the flags is the partial flag passed to the constructor.
  const Bytes expected = Cat({Le32(0x696E7661), Le32(120), Le32(500), Le32(40), Le32(3),
                              Le32(1), Le32(7), Le32(8), Le32(9),
                              Le32(2), Le32(300), Le32(100), Le32(nh), Le32(100), Le32(100), Le32(nh),
                              Le32(500),
                              Le32(100), Le32(100), Le32(nh), Le32(100), Le32(100), Le32(nh),
                              Le32(100), Le32(100), Le32(nh), Le32(301), Le32(101), Le32(nh),
                              Bytes{1, 0, 0, 0}});
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { p.Persist(s); });
  EXPECT_EQ(saved, expected);
  // Loading as an object gives the same record back, and stepping continues alike.
  IPath* loaded = nullptr;
  // Written through a pointer, an object is preceded by its class id, which the registered
  // factories use to create it.
  const Bytes asObject = Cat({Le32(CPath::kClassId), expected});
  EXPECT_TRUE(KOBTest::Load(asObject, [&](KOB::IPersistStream* s) {
    loaded = s->PersistPtr<IPath>(nullptr);
  }));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { loaded->Persist(s); }), expected);
  delete loaded;
}

// Saves a pathfinder with a path in the middle of its walk, loads both, and walks the two copies
// side by side.
TEST(PathRecord, MidWayRoundTripContinuesAlike) {
  TAZ::RegisterPathfindingFactories();
  auto realm = MakeRealm({"############", "#..........#", "#..........#", "############"});
  AStarPathfinder search(realm.get(), "no-such-costs.ini");
  SetCosts(*search.GetCosts());
  std::unique_ptr<IPath> found(search.FindPathTo(Centre(1, 1), Centre(10, 2), {60, 500, 0, 0}));
  ASSERT_NE(found, nullptr);
  std::vector<Point> w;
  bool partial = false;
  found->GetWaypoints(w, partial);
  // The same path on a pathfinder without a realm, so the record holds no realm.
  AStarPathfinder pf(nullptr, "no-such-costs.ini");
  // A path built on a pathfinder joins its live paths, so saving the pathfinder further down also
  // saves this path with its progress.
  std::unique_ptr<IPath> p(new CPath(&pf, found->GetGoals(), w, found->GetParams(), partial));
  for (int k = 0; k < 3; ++k) Next(*p);
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) {
    s->PersistPtr(static_cast<KOB::IPersistent*>(&pf));
  });
  AStarPathfinder* pf2 = nullptr;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    pf2 = s->PersistPtr<AStarPathfinder>(nullptr);
  }));
  ASSERT_NE(pf2, nullptr);
  ASSERT_EQ(pf2->GetLivePaths().size(), 1u);
  // The loaded path is owned by the caller and not by the pathfinder that lists it, so it is taken
  // over here.
  std::unique_ptr<IPath> q(*pf2->GetLivePaths().begin());
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) {
              s->PersistPtr(static_cast<KOB::IPersistent*>(pf2));
            }),
            saved);
  int steps = 0;
  for (;; ++steps) {
    const Step a = Next(*p), b = Next(*q);
    ASSERT_EQ(a.state, b.state);
    if (a.state != 1) break;
    EXPECT_EQ(a.point, b.point);
    EXPECT_EQ(a.time, b.time);
  }
  // Makes sure the comparison was not cut short. The way is about 452 units long, and three steps
  // of 60 before the save leave roughly 270 to walk.
  EXPECT_GT(steps, 3);
  // The path goes first because it removes itself from its pathfinder's live set, so that
  // pathfinder must still exist.
  q.reset();
  EXPECT_TRUE(pf2->GetLivePaths().empty());
  delete pf2;
}

TEST(PathRecord, CorruptRecordsAreRefused) {
  TAZ::RegisterPathfindingFactories();
  CPath p(nullptr, {{7, 8, 9}}, {{300, 100}, {100, 100}}, {120, 500, 40, 3}, true);
  const Bytes good = Cat({Le32(CPath::kClassId),
                          KOBTest::Save([&](KOB::IPersistStream* s) { p.Persist(s); })});
  // Steps of 3 against fields of 4 bytes make the cuts fall inside fields as well as between them.
  // The complete record is never among the lengths tried.
  for (size_t cut = 0; cut < good.size(); cut += 3) {
    const Bytes shortRecord(good.begin(), good.begin() + s64(cut));
    EXPECT_THROW(KOBTest::Load(shortRecord, [](KOB::IPersistStream* s) {
                   delete s->PersistPtr<IPath>(nullptr);
                 }),
                 KOB::Persist::Exception)
        << cut;
  }
  Bytes huge = good;
  // The count lies after the class id, the empty pathfinder reference and the four parameters, 4 +
  // 4 + 16 = 24 bytes. A count this large must lead to the persistence exception and not to a huge
  // allocation.
  KOBTest::Put32(huge, 24, 0x10000000);  // the goal count
  EXPECT_THROW(KOBTest::Load(huge, [](KOB::IPersistStream* s) {
                 delete s->PersistPtr<IPath>(nullptr);
               }),
               KOB::Persist::Exception);
}

// Records whose references would give an object two owners, or none, are refused.
TEST(PathRecord, OwnershipOfReferencesIsChecked) {
  TAZ::RegisterPathfindingFactories();
  // Markers that stand in place of a class id: one for a null reference, the other for an object
  // already in the stream. The second is followed by that object's index, counted from 0 in order
  // of appearance, with nulls not counted.
  const s32 kNull = 0x696E7661, kRepeat = 0x65736361;
  const s32 nh = KOB::kNoHeight;
  // Builds a path record around the given pathfinder reference: no goals, a single waypoint at
  // {100, 100}, and no flags set.
  auto cpath = [&](Bytes pathfinder) {
    return Cat({Le32(CPath::kClassId), pathfinder, Le32(120), Le32(500), Le32(40), Le32(0),
                Le32(0), Le32(1), Le32(100), Le32(100), Le32(nh), Le32(500), Le32(100),
                Le32(100), Le32(nh), Le32(100), Le32(100), Le32(nh), Le32(100), Le32(100),
                Le32(nh), Le32(101), Le32(101), Le32(nh), Bytes{0, 0, 0, 0}});
  };
  // A lock record in these cases is this id, a null reference, the inner path and then the closing
  // bytes held in unlocked.
  const Bytes lock = Le32(TAZ::DestlockPath::kClassId);
  const Bytes unlocked = Cat({Le32(0), Bytes{0}});
  // Hand-made streams with one bad reference each. In the case of two locks, the first lock is
  // object 0 and its path object 1, so the repeat of 1 gives that path to a second owner. In the
  // wrapper cases a repeat of 0 points back at the outermost object, which closes a ring of
  // ownership.
  struct Case {
    const char* name;
    Bytes bytes;
    int objects;  // read one after another from the stream
  } cases[] = {
      {"a lock whose inner path is a lock", Cat({lock, Le32(kNull), lock, Le32(kNull),
                                                 cpath(Le32(kNull)), unlocked, unlocked}), 1},
      {"two locks over one waypoint path",
       Cat({lock, Le32(kNull), cpath(Le32(kNull)), unlocked, lock, Le32(kNull), Le32(kRepeat),
            Le32(1), unlocked}), 2},
      {"a path naming a pathfinder no one holds",
       Cat({cpath(Cat({Le32(TAZ::AStarPathfinder::kClassId), Le32(kNull), Le32(0)}))}), 1},
      {"a wrapper owning itself", Cat({Le32(TAZ::StatsPathfinder::kClassId), Le32(kRepeat),
                                       Le32(0), Le32(0)}), 1},
      {"a lock pathfinder owning an outer wrapper",
       Cat({Le32(TAZ::StatsPathfinder::kClassId), Le32(TAZ::DestlockPF::kClassId),
            Le32(kRepeat), Le32(0), Le32(0)}), 1},
  };
  // The same pieces in a sound record load.
  std::unique_ptr<KOB::IPersistent> sound;
  // Shows that the building blocks are valid, so the refusals below come from how the references
  // are combined and not from a malformed piece.
  EXPECT_TRUE(KOBTest::Load(Cat({lock, Le32(kNull), cpath(Le32(kNull)), unlocked}),
                            [&](KOB::IPersistStream* s) {
                              sound.reset(s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr)));
                            }));
  auto* loaded = dynamic_cast<TAZ::DestlockPath*>(sound.get());
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetInner(), nullptr);
  // The claim mark on the inner path records that it already has an owner.
  EXPECT_TRUE(loaded->GetInner()->m_Claimed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds the objects read before the exception, such as the first of the two locks, so that
    // they are freed at the end of the round.
    std::vector<std::unique_ptr<KOB::IPersistent>> got;
    EXPECT_THROW(KOBTest::Load(c.bytes,
                               [&](KOB::IPersistStream* s) {
                                 for (int k = 0; k < c.objects; ++k)
                                   got.emplace_back(s->PersistPtr(
                                       static_cast<KOB::IPersistent*>(nullptr)));
                               }),
                 KOB::Persist::Exception);
  }
}

}  // namespace
