// The movement driver: a unit walked along its path over simulated time (and the same walk
// saved and loaded half-way), time limits, failures and the give-up placement, sidestepping,
// the shortened walk, and the natives' state blocks on a script's stack.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "PathGrid.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfMove.h"
#include "TAZ/pfPath.h"
#include "support/PersistBytes.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geMap.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scValueNatives.h"

namespace {

using namespace PathTest;
using KOB::s64;
using KOB::u32;
using KOB::u16;
using KOB::u8;
using TAZ::DriverStep;
using TAZ::GotoState;
using TAZ::IPath;
using TAZ::PathParams;

// A walker as the game object will be one: its map entry, members, states and path.
class Walker : public TAZ::IWalker, public TAZ::IMapObject {
 public:
  Walker(TAZ::Realm* realm, Point at, bool members = true) : m_Realm(realm) {
    if (members) {
      this->members["pfclass"] = 0;
      this->members["pfFailCount"] = 0;
      this->members["pfFailTime"] = 0x7FFFFFFF;
    }
    Place(at);
  }
  ~Walker() override {
    delete path;
    if (TAZ::IMap* map = m_Realm->GetMap()) {
      map->Detach(this);
      map->Unregister(this);
    }
  }
  // IMapObject
  Point GetPos() override { return pos; }
  Point GetPos() const override { return pos; }
  u32 GetMapFlags() const override { return flags; }
  s32 GetMapSlotIndex() const override { return slot; }
  void SetMapSlotIndex(s32 i) override { slot = i; }
  // IWalker
  s32 GetRadius() override { return radius; }
  s32 GetTime() override { return time; }
  s32 GetGameTime() override { return time; }
  s32 GetScale() override { return 100; }
  s32 GetAnimSpeedModifier() override { return 100; }
  s32 GetWalkStepLength() override { return stepLength; }
  s32 GetWalkAnimDuration() override { return 1000; }
  s32 GetCurrentAnimDuration() override { return 400; }
  s32 GetMemberInt(const char* name) override {
    auto it = members.find(name);
    return it == members.end() ? s32(0x80000001) : it->second;
  }
  void SetMemberInt(const char* name, s32 v) override {
    auto it = members.find(name);
    if (it != members.end()) it->second = v;
  }
  bool InIdleState() override { return !walking; }
  bool InWalkState() override { return walking; }
  void SetIdleState() override { walking = false; }
  void SetWalkState() override { walking = true; }
  void AddMapFlags(u32 b) override {
    if (m_Realm->GetMap()) m_Realm->GetMap()->AddFlags(this, b & ~flags);
    flags |= b;
  }
  void RemoveMapFlags(u32 b) override {
    if (m_Realm->GetMap()) m_Realm->GetMap()->RemoveFlags(this, b & flags);
    flags &= ~b;
  }
  void SetPos(const Point& p) override { Place(p); }
  void MoveTo(const Point& p, s32, s32) override { Place(p); }
  void SetOrientation(s32 degrees, s32, s32) override { angle = degrees; }
  IPath* GetPath() override { return path; }
  void SetPath(IPath* p) override {
    if (p != path) delete path;
    path = p;
  }
  TAZ::IMap* GetMap() override { return m_Realm->GetMap(); }
  TAZ::IMapObject* GetMapObject() override { return this; }
  TAZ::Realm* GetRealm() override { return m_Realm; }

  void Place(const Point& p) {
    if (m_Realm->GetMap()) m_Realm->GetMap()->Move(this, p);
    pos = p;
  }

  TAZ::Realm* m_Realm;
  Point pos{-1, -1, -1};
  u32 flags = 0x600;
  s32 slot = -1;
  s32 radius = 30;
  s32 time = 1000;
  s32 stepLength = 100;
  s32 angle = 0;
  bool walking = false;
  IPath* path = nullptr;
  std::map<std::string, s32> members;
};

std::vector<std::string> OpenRows(int side) {
  std::vector<std::string> rows(size_t(side), std::string(size_t(side), '.'));
  for (int k = 0; k < side; ++k)
    rows[0][size_t(k)] = rows[size_t(side - 1)][size_t(k)] = rows[size_t(k)][0] =
        rows[size_t(k)][size_t(side - 1)] = '#';
  return rows;
}

struct World {
  explicit World(const std::vector<std::string>& rows) : realm(MakeRealm(rows)) {
    const s32 size = realm->GetTerrain()->GetWorldSize();
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({size, size, 0})));
    realm->CreatePathfinders("no-such-costs.ini");
    SetCosts(*realm->GetPathfinder()->GetCosts());
  }
  std::unique_ptr<TAZ::Realm> realm;
};

struct Wake {
  DriverStep step;
  Point pos;
  s32 time;
  bool operator==(const Wake& o) const {
    return step.sleep == o.step.sleep && step.result == o.step.result && pos == o.pos &&
           time == o.time;
  }
};

// Wakes the driver until the native finishes (or 200 wakes), advancing time by each sleep.
std::vector<Wake> Drive(Walker& w, GotoState& s, Point dest, s32 timeout, bool first,
                        int limit = 200) {
  std::vector<Wake> wakes;
  for (int k = 0; k < limit; ++k) {
    const DriverStep r = TAZ::GotoLatentCommon(&w, s, dest, timeout, true, false, first && k == 0);
    wakes.push_back({r, w.pos, w.time});
    if (r.sleep < 0) break;
    w.time += r.sleep;
  }
  return wakes;
}

TEST(Movement, WalksItsPathToTheDestination) {
  World world(OpenRows(24));
  Walker w(world.realm.get(), Centre(2, 2));
  w.members["pfFailCount"] = 4;
  GotoState s;
  const Point dest = Centre(20, 15);
  const std::vector<Wake> wakes = Drive(w, s, dest, 100000, true);
  ASSERT_GE(wakes.size(), 2u);
  EXPECT_EQ(wakes.back().step.result, TAZ::pfFinished);
  EXPECT_EQ(w.pos, dest);
  EXPECT_EQ(w.path, nullptr);
  EXPECT_EQ(w.members["pfFailCount"], 0);
  EXPECT_EQ(w.members["pfFailTime"], 0x7FFFFFFF);
  // Each wake moves at most one and a half step lengths and sleeps the time that took.
  Point last = Centre(2, 2);
  for (size_t k = 0; k + 1 < wakes.size(); ++k) {
    EXPECT_EQ(wakes[k].step.result, TAZ::pfInProgress);
    const s64 d = TAZ::Length2D(s64(wakes[k].pos.x) - last.x, s64(wakes[k].pos.y) - last.y);
    EXPECT_LE(d, 150);
    EXPECT_EQ(wakes[k].step.sleep, s32(d * 1000 / 100));
    last = wakes[k].pos;
  }
  // Turned towards the last step (towards +x and +y here).
  EXPECT_GT(w.angle, 0);
  EXPECT_LT(w.angle, 90);
}

// A unit turns towards each step in whole degrees 0 .. 359, also when it walks towards -y.
TEST(Movement, FacesItsStepsInZeroTo359) {
  const struct {
    s32 fromX, fromY, toX, toY, angle;
  } cases[] = {{3, 10, 20, 10, 0}, {10, 3, 10, 20, 90}, {20, 10, 3, 10, 180}, {10, 20, 10, 3, 270}};
  for (const auto& c : cases) {
    World world(OpenRows(24));
    Walker w(world.realm.get(), Centre(c.fromX, c.fromY));
    GotoState s;
    // The first wake turns the walker towards its first step.
    const std::vector<Wake> first = Drive(w, s, Centre(c.toX, c.toY), 100000, true, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(w.angle, c.angle) << "first step towards " << c.toX << ", " << c.toY;
    Drive(w, s, Centre(c.toX, c.toY), 100000, false);
    EXPECT_EQ(w.pos, Centre(c.toX, c.toY));
    EXPECT_EQ(w.angle, c.angle) << "last step towards " << c.toX << ", " << c.toY;
  }
}

TEST(Movement, SavedAndLoadedHalfWayWalksTheSameWay) {
  TAZ::CreateHandleManager(64, 16);
  TAZ::RegisterRealmFactory();
  TAZ::RegisterPathfindingFactories();
  TAZ::RegisterMapFactory();
  TAZ::RegisterSceneParamsFactory();
  const std::vector<std::string> rows = OpenRows(24);
  const Point start = Centre(2, 3), dest = Centre(21, 18);
  KOBTest::Bytes saved;
  std::vector<Wake> rest;
  {
    World world(rows);
    Walker w(world.realm.get(), start);
    GotoState s;
    Drive(w, s, dest, 100000, true, 6);
    // The walker is no saved object: it leaves the realm's map while the map is written.
    TAZ::IMap* map = world.realm->GetMap();
    const Point at = w.pos;
    map->Detach(&w);
    w.pos = Point(-1, -1, -1);
    map->Unregister(&w);
    // The realm, the walker's path and its state block, as a saved game holds them.
    saved = KOBTest::Save([&](KOB::IPersistStream* st) {
      TAZ::g_HandleManager->Persist(st);
      st->PersistPtr(static_cast<KOB::IPersistent*>(world.realm.get()));
      st->PersistPtr(static_cast<KOB::IPersistent*>(world.realm->GetPathfinder()));
      st->PersistPtr(static_cast<KOB::IPersistent*>(w.path));
      st->PersistBytes(&s, sizeof s);
      KOB::Point p = at;
      st->PersistS32(&p.x);
      st->PersistS32(&p.y);
      st->PersistS32(&w.time);
    });
    map->Move(&w, at);
    w.pos = at;
    rest = Drive(w, s, dest, 100000, false);
  }
  ASSERT_EQ(rest.back().step.result, TAZ::pfFinished);
  TAZ::DestroyHandleManager();
  TAZ::CreateHandleManager(64, 16);
  TAZ::Realm* realm = nullptr;
  TAZ::DestlockPF* loadedPF = nullptr;
  IPath* path = nullptr;
  GotoState s;
  Point pos;
  s32 time = 0;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* st) {
    TAZ::g_HandleManager->Persist(st);
    realm = st->PersistPtr<TAZ::Realm>(nullptr);
    loadedPF = st->PersistPtr<TAZ::DestlockPF>(nullptr);
    path = st->PersistPtr<IPath>(nullptr);
    st->PersistBytes(&s, sizeof s);
    st->PersistS32(&pos.x);
    st->PersistS32(&pos.y);
    st->PersistS32(&time);
  }));
  ASSERT_NE(realm, nullptr);
  ASSERT_NE(path, nullptr);
  // The grids come back with the realm's own files; here the same rows.
  std::unique_ptr<TAZ::Realm> grids = MakeRealm(rows);
  realm->SetTerrain(std::unique_ptr<TAZ::Terrain>(new TAZ::Terrain));
  realm->GetTerrain()->Allocate(grids->GetTerrain()->GetSamples());
  std::memcpy(realm->GetTerrain()->GetPassGrid(), grids->GetTerrain()->GetPassGrid(),
              grids->GetTerrain()->PassBytes());
  const s32 size = realm->GetTerrain()->GetWorldSize();
  realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({size, size, 0})));
  auto* lock = static_cast<TAZ::DestlockPath*>(path);
  // The realm's record holds its pathfinder: the loaded one is the realm's own.
  TAZ::DestlockPF* pf = loadedPF;
  EXPECT_EQ(realm->GetPathfinder(), loadedPF);
  EXPECT_EQ(lock->GetPathfinder(), loadedPF);
  SetCosts(*pf->GetCosts());
  {
    Walker w(realm, pos);
    w.time = time;
    w.walking = true;
    w.path = path;
    EXPECT_EQ(Drive(w, s, dest, 100000, false), rest);
  }
  delete realm;
  TAZ::DestroyHandleManager();
}

TEST(Movement, RebuiltGroundMarksTheCrossingPaths) {
  World world(OpenRows(24));
  const PathParams params{100, 1000, 0, 0};
  std::unique_ptr<IPath> across(world.realm->GetPathfinder()->FindPathTo(Centre(2, 5), Centre(20, 5), params));
  std::unique_ptr<IPath> apart(world.realm->GetPathfinder()->FindPathTo(Centre(2, 15), Centre(20, 15), params));
  ASSERT_NE(across, nullptr);
  ASSERT_NE(apart, nullptr);
  const KOB::Box box({500, 200}, {600, 350});
  world.realm->ReapplySurfaces(box, 2);  // no blocking surfaces: nothing to plan again
  EXPECT_FALSE(across->NeedsReplan());
  world.realm->ReapplySurfaces(box, 1);
  EXPECT_TRUE(across->NeedsReplan());
  EXPECT_FALSE(apart->NeedsReplan());
}

TEST(Movement, TimeLimitEndsTheCallButKeepsThePath) {
  World world(OpenRows(24));
  Walker w(world.realm.get(), Centre(2, 2));
  GotoState s;
  const Point dest = Centre(20, 20);
  DriverStep r = TAZ::GotoLatentCommon(&w, s, dest, 0, true, false, true);
  EXPECT_EQ(r.result, TAZ::pfInProgress);
  EXPECT_GT(r.sleep, 0);
  w.time += r.sleep;
  r = TAZ::GotoLatentCommon(&w, s, dest, 0, true, false, false);
  EXPECT_EQ(r.sleep, -1);
  EXPECT_EQ(r.result, TAZ::pfInProgress);
  ASSERT_NE(w.path, nullptr);
  // A new call to the same destination goes on with the same path.
  IPath* kept = w.path;
  r = TAZ::GotoLatentCommon(&w, s, dest, 1000000, true, false, true);
  EXPECT_EQ(w.path, kept);
  // Limits far apart in time compare in 64 bits.
  s.startTime = -2000000000;
  w.time = 2000000000;
  r = TAZ::GotoLatentCommon(&w, s, dest, 2000000000, true, false, false);
  EXPECT_EQ(r.sleep, -1);
  EXPECT_EQ(r.result, TAZ::pfInProgress);
}

TEST(Movement, FailuresPauseAndFinallyPlaceTheUnitNearItsDestination) {
  // A destination walled in beyond the search's reach.
  std::vector<std::string> rows = OpenRows(40);
  for (int y = 16; y < 40; ++y) rows[size_t(y)] = std::string(40, '#');
  World world(rows);
  Walker w(world.realm.get(), Centre(2, 2));
  w.walking = true;
  GotoState s;
  const Point dest = Centre(20, 30);
  DriverStep r = TAZ::GotoLatentCommon(&w, s, dest, 100000, true, false, true);
  EXPECT_EQ(r.result, TAZ::pfFailed);
  EXPECT_EQ(w.members["pfFailCount"], 1);
  EXPECT_EQ(w.members["pfFailTime"], w.time);
  EXPECT_FALSE(w.walking);
  EXPECT_TRUE(w.flags & TAZ::kStandingFlag);
  // Ten failures in all before the pause.
  for (int k = 2; k <= 10; ++k) {
    w.time += 100;
    r = TAZ::GotoLatentCommon(&w, s, dest, 100000, true, false, true);
    EXPECT_EQ(r.result, TAZ::pfFailed) << k;
  }
  w.time += 100;
  r = TAZ::GotoLatentCommon(&w, s, dest, 100000, true, false, true);
  EXPECT_EQ(r.sleep, 1000);
  EXPECT_EQ(w.members["pfFailCount"], -1);
  // Thirty seconds after the first failure: the nearest free cell around the destination.
  w.time = w.members["pfFailTime"] + 30000;
  r = TAZ::GotoLatentCommon(&w, s, dest, 100000, true, false, true);
  EXPECT_EQ(r.sleep, -1);
  EXPECT_EQ(r.result, TAZ::pfDestLocked);
  EXPECT_EQ(w.pos, Centre(5, 15));  // the corner of the first ring that reaches open ground
  // A class without the members never pauses.
  Walker plain(world.realm.get(), Centre(3, 3), false);
  for (int k = 0; k < 15; ++k) {
    r = TAZ::GotoLatentCommon(&plain, s, dest, 100000, true, false, true);
    EXPECT_NE(r.sleep, 1000);
  }
}

// The searches for a cell to lock walk a bounded number of rings around the cell: a free cell on
// the last ring is found, one just beyond it is not (the invalid cell, without walking the rest
// of the map). Both the realm's form and the walker's.
TEST(Movement, DestlockSearchesStopAtTheirRingLimit) {
  const s32 limit = TAZ::kDestlockSearchRings;
  struct {
    s32 distance;
    bool found;
  } cases[] = {{1, true}, {limit, true}, {limit + 1, false}, {limit + 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    std::vector<std::string> rows(80, std::string(80, '#'));
    rows[5][size_t(5 + c.distance)] = '.';
    World world(rows);
    ASSERT_GT(world.realm->GetTerrain()->GetPassSize(), 5 + c.distance);
    const PassCell want = c.found ? PassCell{5 + c.distance, 5} : TAZ::kInvalidCell;
    EXPECT_EQ(TAZ::FindDestlockableCell(world.realm.get(), {5, 5}, 30, true), want);
    Walker w(world.realm.get(), Centre(70, 70));
    EXPECT_EQ(TAZ::FindDestlockableCellFor(w, {5, 5}, true), want);
  }
}

TEST(Movement, ShortenedWalkCoversAboutOneStep) {
  World world(OpenRows(24));
  Walker w(world.realm.get(), Centre(2, 2));
  TAZ::MilState s;
  const Point dest = Centre(20, 2);
  std::vector<Point> points;
  for (int k = 0; k < 20; ++k) {
    const DriverStep r = TAZ::GotoMilLatent(&w, s, dest, 1000, k == 0);
    if (r.sleep < 0) {
      EXPECT_EQ(r.result, TAZ::pfFinished);
      break;
    }
    w.time += r.sleep;
  }
  EXPECT_EQ(w.pos, Point(Centre(2, 2).x + 100, Centre(2, 2).y));
}

TEST(Movement, UnitsMeetingHeadOnStepAside) {
  World world(OpenRows(24));
  const Point from = Centre(4, 10), step(from.x + 100, from.y);
  // Walking towards +x: (v.y, -v.x) points to -y, tried first; then +y; with both taken the
  // unit waits 200 ms, up to five times, and then walks anyway.
  struct {
    std::vector<Point> others;
    Point reached;
    s32 sleep;
  } cases[] = {
      {{{step.x, step.y + 10}}, {step.x, step.y - 30}, 1000},
      {{{step.x, step.y - 10}}, {step.x, step.y + 30}, 1000},
      {{step}, from, 200},
      {{}, step, 1000},
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<Walker>> others;
    for (const Point& p : c.others) others.push_back(std::make_unique<Walker>(world.realm.get(), p));
    Walker a(world.realm.get(), from);
    GotoState s;
    DriverStep r = TAZ::GotoLatentCommon(&a, s, Centre(20, 10), 100000, true, false, true);
    EXPECT_EQ(r.result, TAZ::pfInProgress);
    EXPECT_EQ(r.sleep, c.sleep);
    EXPECT_EQ(a.pos, c.reached);
    if (c.sleep != 200) continue;
    for (int k = 2; k <= 6; ++k) {
      a.time += r.sleep;
      r = TAZ::GotoLatentCommon(&a, s, Centre(20, 10), 100000, true, false, false);
    }
    EXPECT_EQ(r.sleep, 400);  // the idle animation's duration, walked through the other unit
    EXPECT_EQ(a.pos, step);
  }
  // Without sidestepping the unit walks into the other's place at once.
  Walker d(world.realm.get(), Point(Centre(4, 14).x + 100, Centre(4, 14).y));
  Walker c(world.realm.get(), Centre(4, 14));
  GotoState t;
  TAZ::GotoLatentCommon(&c, t, Centre(20, 14), 100000, false, false, true);
  EXPECT_EQ(c.pos, d.pos);
}

TEST(Movement, InvalidObjectFails) {
  GotoState s;
  EXPECT_EQ(TAZ::GotoLatentCommon(nullptr, s, {0, 0}, 0, true, false, true).result,
            TAZ::pfFailed);
}

// The natives on an interpreter's stack: operands, the state block and the first-call byte as
// the interpreter lays them out; finished calls leave only the result.
struct World1 : TAZ::IMovementWorld {
  Walker* walker = nullptr;
  s32 handle = 0x1234;
  std::vector<Point> spots;
  TAZ::IWalker* ResolveWalker(s32 h) override { return h == handle ? walker : nullptr; }
  bool GetSpotPositions(s32 target, s32, std::vector<Point>& out) override {
    if (target != handle) return false;
    out = spots;
    return true;
  }
};

void RegisterObjectType() {
  TAZSC::RegisterType("object", TAZSC::kTypeObject, 8, TAZSC::PushNullObject,
                      TAZSC::PushDescriptorAt, TAZSC::DropDescriptor, nullptr, nullptr);
}

struct MoveNatives : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {RegisterObjectType, TAZ::RegisterMovementNatives};
    ScriptFixture::SetUp();
    run = std::make_unique<TAZSC::Test::RunScope>(
        TAZSC::CodeBuilder().Build(TAZSC::Test::Header(0, {}, 4096)));
    ASSERT_EQ(run->error, nullptr);
    in = run->in;
    TAZ::SetMovementWorld(&world);
  }
  void TearDown() override {
    TAZ::SetMovementWorld(nullptr);
    run.reset();
    ScriptFixture::TearDown();
  }
  TAZSC::NativeHandler Handler(const char* name, u16* stateSize) {
    for (const TAZSC::FunctionEntry& e : c->m_Functions)
      if (e.name == std::string("object::") + name) {
        *stateSize = e.stateSize;
        return TAZSC::GetNativeRegistry().GetNativeTable()[e.native];
      }
    ADD_FAILURE() << name;
    return nullptr;
  }
  // Calls the latent native until it finishes, advancing the walker's time by each sleep;
  // returns the result and the sleeps.
  std::pair<s32, std::vector<s32>> Call(const char* name, const std::function<void()>& push) {
    u16 size = 0;
    TAZSC::NativeHandler h = Handler(name, &size);
    in->PushInt(0x5E57);
    push();
    u8* block = in->Reserve(size);
    block[size - 1] = 1;
    std::vector<s32> sleeps;
    for (int k = 0; k < 500; ++k) {
      if (k > 0) in->Top()[-1] = 0;
      const s32 r = h(*in);
      if (r == TAZSC::kNativeDone) {
        const s32 result = in->PopInt();
        EXPECT_EQ(in->PopInt(), 0x5E57) << name << ": operands not consumed";
        return {result, sleeps};
      }
      EXPECT_EQ(r, TAZSC::kNativeNotFinished);
      sleeps.push_back(s32(in->GetSleepTime()));
      if (world.walker) world.walker->time += sleeps.back();
    }
    ADD_FAILURE() << name << " never finished";
    return {-1, sleeps};
  }
  void Obj(s32 h) {
    const s32 v[2] = {h, 0};
    in->Push(v, sizeof v);
  }
  void Pnt(const Point& p) {
    const s32 v[3] = {p.x, p.y, p.z};
    in->Push(v, sizeof v);
  }

  World1 world;
  std::unique_ptr<TAZSC::Test::RunScope> run;
  TAZSC::CInterpreter* in = nullptr;
};

TEST_F(MoveNatives, StateBlockSizesAndConstants) {
  const struct {
    const char* name;
    u16 size;
  } natives[] = {{"GotoLowLevel", 33}, {"GotoLowLevelNoCA", 33}, {"GotoStraightLine", 33},
                 {"GotoSpotLowLevel", 45}, {"GotoMilLowLevel", 29}};
  for (const auto& n : natives) {
    u16 size = 0;
    EXPECT_NE(Handler(n.name, &size), nullptr);
    EXPECT_EQ(size, n.size) << n.name;  // the state and its first-call byte
  }
  const std::pair<const char*, s32> constants[] = {{"pfNotStarted", 0}, {"pfInProgress", 1},
                                                    {"pfFinished", 2}, {"pfDestLocked", 3},
                                                    {"pfFailed", 4}};
  for (const auto& [name, value] : constants) {
    ASSERT_TRUE(c->m_IntConstants.count(name)) << name;
    EXPECT_EQ(c->m_IntConstants.at(name), value) << name;
  }
}

TEST_F(MoveNatives, WalkThroughTheNatives) {
  World w(OpenRows(24));
  Walker unit(w.realm.get(), Centre(2, 2));
  world.walker = &unit;
  const Point dest = Centre(12, 8);
  for (const char* name : {"GotoLowLevel", "GotoLowLevelNoCA", "GotoStraightLine"}) {
    unit.Place(Centre(2, 2));
    auto [result, sleeps] = Call(name, [&] {
      Obj(world.handle);
      Pnt(dest);
      in->PushInt(1000000);
    });
    EXPECT_EQ(result, TAZ::pfFinished) << name;
    EXPECT_GT(sleeps.size(), 3u) << name;
    EXPECT_EQ(unit.pos.x, dest.x) << name;
    EXPECT_EQ(unit.pos.y, dest.y) << name;
  }
  // To the target's spots: the search reaches the nearer one.
  unit.Place(Centre(2, 2));
  world.spots = {Centre(20, 20), Centre(6, 3)};
  auto spot = Call("GotoSpotLowLevel", [&] {
    Obj(world.handle);
    Obj(world.handle);
    in->PushInt(0x100000);
    in->PushInt(1000000);
  });
  EXPECT_EQ(spot.first, TAZ::pfFinished);
  EXPECT_EQ(unit.pos, Centre(6, 3));
  // An invalid object: failure at once, operands consumed.
  auto bad = Call("GotoLowLevel", [&] {
    Obj(0x999);
    Pnt(dest);
    in->PushInt(10);
  });
  EXPECT_EQ(bad.first, TAZ::pfFailed);
  EXPECT_TRUE(bad.second.empty());
}

TEST_F(MoveNatives, ShortStackIsRefused) {
  u16 size = 0;
  TAZSC::NativeHandler h = Handler("GotoLowLevel", &size);
  in->Reserve(4);
  EXPECT_EQ(h(*in), TAZSC::kNativeKill);
}

}  // namespace
