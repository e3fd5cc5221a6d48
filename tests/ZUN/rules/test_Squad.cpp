// Squads: formation layout tables, forming up and flipping, the spreading of units over reachable
// ground on small grids with their speeds, the squad's path, and a squad whose units all die while
// it marches.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZ/ObjectFixture.h"
#include "TAZ/PathGrid.h"
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geRandom.h"
#include "ZUN/rules/Squad.h"

namespace {

using KOB::Atom;
using KOB::Point;
using KOB::s32;
using KOB::s64;
using TAZ::GameObject;
using TAZ::PassCell;
using namespace ZUN;

constexpr s32 H = KOB::kNoHeight;

// ---- formation geometry

TEST(SquadFormation, GridAndOffsetTable) {
  const struct {
    FormationShape shape;
    s64 k;
    bool formed;
    s32 columns, rows;
    std::vector<std::pair<s64, Point>> offsets;  // index, offset before jitter
  } cases[] = {
      // Six in three columns of 100 by 50: x centred with disty, y with distx.
      {{3, 0, 100, 50}, 6, true, 3, 2,
       {{0, {-50, -150, H}}, {2, {-50, -50, H}}, {3, {50, -150, H}}, {5, {50, -50, H}}}},
      // Two rows: five units give three columns.
      {{0, 2, 100, 50}, 5, true, 3, 2, {{4, {50, -100, H}}}},
      {{3, 0, 100, 50}, 7, true, 3, 3, {{6, {125, -150, H}}}},
      {{0, 0, 100, 50}, 4, false, 0, 0, {}},
      // No units for a formation by rows: no columns to divide by.
      {{0, 2, 100, 50}, 0, false, 0, 0, {}},
      // A negative depth gives no columns for one unit either.
      {{0, -2, 100, 50}, 1, false, 0, 0, {}},
      // One more than a missing member: a negative count, no overflow.
      {{2, 0, 100, 50}, s64(s32(0x80000001)) + 1, true, 2, -1073741823, {}},
      // A missing "breadth" reads -1: a formation, turned inside out.
      {{-1, -1, 60, 60}, 4, true, -1, -4, {{0, {120, 30, H}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    const auto grid = ComputeFormationGrid(c.shape, c.k);
    ASSERT_EQ(grid.has_value(), c.formed);
    if (!grid) continue;
    EXPECT_EQ(grid->columns, c.columns);
    EXPECT_EQ(grid->rows, c.rows);
    for (const auto& [i, p] : c.offsets) EXPECT_EQ(FormationOffset(c.shape, *grid, i), p) << i;
  }
}

TEST(SquadFormation, TurnsHalfAndCellsTruncateTowardZero) {
  EXPECT_EQ(TurnHalf({-50, 150, H}), Point(50, -150, H));
  EXPECT_EQ(TurnHalf({7, 0, 12}), Point(-7, 0, 12));
  const struct {
    Point p;
    PassCell c;
  } cells[] = {{{-150, 49, H}, {-3, 0}}, {{-49, -51, H}, {0, -1}}, {{100, 260, H}, {2, 5}}};
  for (const auto& c : cells) EXPECT_EQ(OffsetCell(c.p), c.c) << c.p.x << "," << c.p.y;
}

TEST(SquadPlacement, RotationWeightsAndHeaviestRect) {
  const struct {
    s32 dx, dy, deg;
    PassCell r;
  } turns[] = {{1, 0, 90, {0, 1}}, {1, 0, -90, {0, -1}}, {2, 3, 180, {-2, -3}}, {4, 0, 0, {4, 0}}};
  for (const auto& t : turns) EXPECT_EQ(RotateCellOffset(t.dx, t.dy, t.deg), t.r) << t.deg;

  const struct {
    std::vector<s64> weights;
    s32 best;
  } picks[] = {{{5, 5, 5}, 0}, {{3, 5, 5}, 1}, {{1, 2, 3}, 2}, {{0, 0, 1}, 2}};
  for (const auto& p : picks) EXPECT_EQ(PickHeaviestRect(p.weights.data(), 3), p.best);

  // Cells right of s, seen from a squad facing 90 degrees, lie behind it (negative y' ... x').
  ReachableCells cells{{{5, 5}, 0}, {{6, 5}, 0}, {{7, 5}, 0}, {{5, 6}, 0}};
  const CellRect rects[2] = {{0, -2, 0, 0}, {0, 0, 2, 0}};
  s64 w[2];
  RectWeightCounter(cells, {5, 5}, 90, rects, 2, w);
  EXPECT_EQ(w[0], 3);  // (0,0), (0,-1), (0,-2)
  EXPECT_EQ(w[1], 2);  // (0,0), (1,0)
  RectWeightCounter(cells, {5, 5}, 0, rects, 2, w);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1], 3);
}

TEST(SquadPlacement, SpiralStartsAtTheCentreAndWidensOneCellEveryTwoTurns) {
  const struct {
    s32 k;
    Point p;
  } table[] = {
      {0, {125, 225, H}},
      {1, {126, 226, H}},  // 31 degrees: (3511 * 31 * 50 / 2949120, 2110 * 31 * 50 / 2949120)
      {12, {150, 230, H}},  // 372 degrees
  };
  for (const auto& t : table) EXPECT_EQ(SpiralPointInCell(t.k, {2, 4}), t.p) << t.k;
  // 720 degrees after two whole turns: one cell width out along x.
  const s64 k = 720 / 31;
  const Point far = SpiralPointInCell(s32(k), {0, 0});
  EXPECT_GT(far.x, 25 + 40);
}

TEST(SquadPlacement, FloodStaysOnOpenGroundWithinTheLimitAndOnTheGrid) {
  auto realm = PathTest::MakeRealm({
      "..#..",
      "..#..",
      ".....",
  });
  const TAZ::Terrain* t = realm->GetTerrain();
  const ReachableCells near = FloodReachableCells(t, {0, 0}, 1);
  EXPECT_EQ(near.size(), 3u);  // (0,0), (1,0), (0,1): the diagonal lies at 2
  const ReachableCells all = FloodReachableCells(t, {0, 0}, 100);
  EXPECT_EQ(all.size(), 13u);  // every open cell, round the wall's end
  EXPECT_EQ(all.count({2, 0}), 0u);
  // A start on a blocked cell is entered all the same; off the grid it stays alone.
  EXPECT_EQ(FloodReachableCells(t, {2, 0}, 100).size(), 14u);
  EXPECT_EQ(FloodReachableCells(t, {-1, -7}, 100).size(), 1u);
  EXPECT_EQ(FloodReachableCells(nullptr, {3, 3}, 100).size(), 1u);

  // Bisection from a cell behind the wall toward the start.
  const struct {
    PassCell t, s, r;
  } nearest[] = {{{1, 1}, {0, 0}, {1, 1}}, {{2, 1}, {0, 0}, {1, 1}}, {{0, 9}, {0, 0}, {0, 2}}};
  for (const auto& n : nearest) EXPECT_EQ(FindNearestReachableCell(all, n.t, n.s), n.r);
}

// ---- squads of game objects

constexpr const char* kSoldierEntity = R"(<entity path="Data/Entities/soldier">
  <state id="idle"><bsphere value="0,0,10,20"/></state>
  <state id="walk"><bsphere value="0,0,10,20"/><anim file="w.anim" duration="1000"/><step length="100"/></state>
</entity>)";

struct SquadTest : TAZTest::ObjectFixture {
  void SetUp() override {
    ObjectFixture::SetUp();
    mem->Put("Data/Entities/soldier.ent.xml", kSoldierEntity);
    mem->Put("Data/Entities/soldier/w.anim", "");
    TAZ::DestroyEntities();
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    soldier = TAZ::FindEntity("soldier");
    ASSERT_NE(soldier, nullptr);
    TAZ::CreateClassManager();
    const char* squadMembers =
        "<static_int id=\"step\" value=\"50\"/><member_objlist id=\"units\"/>"
        "<member_int id=\"last_form_units\"/><member_int id=\"flipped\"/>"
        "<member_int id=\"pfclass\"/><member_int id=\"radius\"/></class>";
    for (const char* f : {"Column", "Pair", "Block", "Noisy", "Loose", "Nowhere"})
      mem->Put("classes/" + std::string(f) + "Squad.sc.xml",
               std::string("<class><static_str id=\"formation\" value=\"") + f + "\"/>" +
                   squadMembers);
    mem->Put("classes/Column.sc.xml",
             "<class><static_int id=\"breadth\" value=\"3\"/><static_int id=\"distx\" "
             "value=\"100\"/><static_int id=\"disty\" value=\"50\"/></class>");
    mem->Put("classes/Pair.sc.xml",
             "<class><static_int id=\"breadth\" value=\"2\"/><static_int id=\"distx\" "
             "value=\"100\"/><static_int id=\"disty\" value=\"50\"/></class>");
    mem->Put("classes/Block.sc.xml",
             "<class><static_int id=\"breadth\" value=\"0\"/><static_int id=\"depth\" value=\"2\"/><static_int id=\"distx\" "
             "value=\"60\"/><static_int id=\"disty\" value=\"60\"/></class>");
    mem->Put("classes/Noisy.sc.xml",
             "<class><static_int id=\"breadth\" value=\"3\"/><static_int id=\"distx\" "
             "value=\"100\"/><static_int id=\"disty\" value=\"50\"/><static_int id=\"noisex\" "
             "value=\"20\"/><static_int id=\"noisey\" value=\"10\"/></class>");
    mem->Put("classes/Loose.sc.xml",
             "<class><static_int id=\"breadth\" value=\"0\"/><static_int id=\"depth\" "
             "value=\"0\"/><static_int id=\"distx\" value=\"60\"/></class>");
    mem->Put("classes/Soldier.sc.xml",
             "<class><member_point id=\"formpos\"/><member_point id=\"squadpos1\"/>"
             "<member_point id=\"squadpos2\"/></class>");
    TAZ::LoadClasses("classes", nullptr);
    const s32 size = terrain->GetWorldSize();
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({size, size, 0})));
  }
  void TearDown() override {
    objects.clear();
    TAZ::DestroyClassManager();
    ObjectFixture::TearDown();
  }

  GameObject* New(const char* cls, Point at = Point(1000, 1000, H)) {
    objects.push_back(std::make_unique<GameObject>());
    GameObject* o = objects.back().get();
    o->GetClassInstance().Init(Atom(cls));
    o->SetRealm(realm.get());
    o->SetMapFlags(GameObject::kMapNoSurfaces);
    o->SetPos(at);
    return o;
  }
  GameObject* NewSoldier(Point at = Point(1000, 1000, H)) {
    GameObject* u = New("Soldier", at);
    u->SetEntity(soldier);
    u->SetState(walk);
    // As the unit's constructor script would: no squad target yet.
    u->GetClassInstance().SetMemberPoint(Atom("squadpos1"), kUnsetSquadPos);
    u->GetClassInstance().SetMemberPoint(Atom("squadpos2"), kUnsetSquadPos);
    return u;
  }
  // A squad of the formation with n soldiers, all standing at the squad's place.
  GameObject* NewSquad(const char* formation, s32 n, Point at = Point(1000, 1000, H)) {
    GameObject* s = New((std::string(formation) + "Squad").c_str(), at);
    for (s32 i = 0; i < n; ++i) Add(s, NewSoldier(at));
    return s;
  }
  static void Add(GameObject* squad, GameObject* unit) {
    Units(squad)->Handles().push_back(TAZ::Handle{unit ? unit->GetHandle() : 0});
  }
  static TAZ::ObjList* Units(GameObject* squad) {
    return squad->GetClassInstance().GetMemberObjList(Atom("units"));
  }
  static GameObject* Unit(GameObject* squad, size_t i) {
    return GameObject::FromHandle(Units(squad)->Handles()[i].value);
  }
  static Point Member(GameObject* o, const char* name) {
    return o->GetClassInstance().GetMemberPoint(Atom(name));
  }
  static s32 Int(GameObject* o, const char* name) {
    return o->GetClassInstance().GetMemberInt(Atom(name));
  }
  void Destroy(GameObject* o) {
    for (auto& p : objects)
      if (p.get() == o) p.reset();
  }
  void UsePathfinder() {
    realm->CreatePathfinders("no-such-costs.ini");
    PathTest::SetCosts(*realm->GetPathfinder()->GetCosts());
  }

  TAZ::Entity* soldier = nullptr;
  std::vector<std::unique_ptr<GameObject>> objects;
};

TEST_F(SquadTest, FormingUpKeepsOffsetsForTheSameCountAndFlipsOnRequest) {
  GameObject* s = NewSquad("Column", 6);
  SquadBuildForm(s, false);
  EXPECT_EQ(Int(s, "last_form_units"), 6);
  EXPECT_EQ(Member(Unit(s, 0), "formpos"), Point(-50, -150, H));
  EXPECT_EQ(Member(Unit(s, 2), "formpos"), Point(-50, -50, H));
  EXPECT_EQ(Member(Unit(s, 3), "formpos"), Point(50, -150, H));

  // Offsets changed by hand stay while the count is the same.
  Unit(s, 1)->GetClassInstance().SetMemberPoint(Atom("formpos"), Point(7, 8, H));
  SquadBuildForm(s, false);
  EXPECT_EQ(Member(Unit(s, 1), "formpos"), Point(7, 8, H));
  SquadBuildForm(s, true);
  EXPECT_EQ(Int(s, "flipped"), 1);
  EXPECT_EQ(Member(Unit(s, 1), "formpos"), Point(-7, -8, H));
  EXPECT_EQ(Member(Unit(s, 3), "formpos"), Point(-50, 150, H));
  SquadBuildForm(s, true);
  EXPECT_EQ(Int(s, "flipped"), 0);
  EXPECT_EQ(Member(Unit(s, 3), "formpos"), Point(50, -150, H));

  // A new unit asks for the next place: the offset of index k (not k - 1), turned while flipped.
  GameObject* p = NewSquad("Pair", 4);
  SquadBuildForm(p, false);
  EXPECT_EQ(SquadGetNewFormPos(p), Point(200 - 75, 50 - 100, H));  // R = 3: row 2, column 1
  EXPECT_EQ(Int(p, "last_form_units"), 5);
  // Forming up again lays out the four anew; while flipped the next place is turned.
  SquadBuildForm(p, true);
  EXPECT_EQ(Int(p, "last_form_units"), 4);
  EXPECT_EQ(SquadGetNewFormPos(p), Point(-125, 50, H));
  EXPECT_EQ(Int(p, "last_form_units"), 5);
}

TEST_F(SquadTest, StaleUnitsKeepTheirIndexAndFormationsWithoutShapeDoNothing) {
  GameObject* s = NewSquad("Block", 0);
  GameObject* a = NewSoldier();
  GameObject* gone = NewSoldier();
  GameObject* b = NewSoldier();
  Add(s, a);
  Add(s, gone);
  Add(s, nullptr);
  Add(s, b);
  Destroy(gone);
  SquadBuildForm(s, false);
  // Two rows of two: b is index 3 (row 1, column 1).
  EXPECT_EQ(Member(a, "formpos"), Point(-60, -60, H));
  EXPECT_EQ(Member(b, "formpos"), Point(0, 0, H));
  EXPECT_EQ(Int(s, "last_form_units"), 4);

  for (const char* formation : {"Loose", "Nowhere"}) {
    GameObject* l = NewSquad(formation, 2);
    SquadBuildForm(l, true);
    EXPECT_EQ(Int(l, "last_form_units"), 0) << formation;
    EXPECT_EQ(Int(l, "flipped"), 0) << formation;
    EXPECT_EQ(Member(Unit(l, 0), "formpos"), Point(0, 0, 0));  // as made: untouched
    EXPECT_EQ(SquadGetNewFormPos(l), kUnsetSquadPos);
    EXPECT_EQ(Int(l, "last_form_units"), 0);
  }
  // A count the scripts set below zero: no formation by rows, and no division by zero columns.
  GameObject* neg = NewSquad("Block", 0);
  neg->GetClassInstance().SetMemberInt(Atom("last_form_units"), -1);
  EXPECT_EQ(SquadGetNewFormPos(neg), kUnsetSquadPos);
  EXPECT_EQ(Int(neg, "last_form_units"), -1);
}

TEST_F(SquadTest, JitterComesFromTheSessionGeneratorAndRepeatsAfterReseeding) {
  TAZ::GameSession session;
  TAZ::SetCurrentSession(&session);
  auto form = [&] {
    session.GetRandom()->Seed(99);
    GameObject* s = NewSquad("Noisy", 6);
    SquadBuildForm(s, false);
    std::vector<Point> p;
    for (size_t i = 0; i < 6; ++i) p.push_back(Member(Unit(s, i), "formpos"));
    return p;
  };
  const std::vector<Point> first = form(), second = form();
  EXPECT_EQ(first, second);
  const Point base[6] = {{-50, -150, H}, {-50, -100, H}, {-50, -50, H},
                         {50, -150, H},  {50, -100, H},  {50, -50, H}};
  bool moved = false;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_GE(first[i].x, base[i].x - 10);
    EXPECT_LT(first[i].x, base[i].x + 10);
    EXPECT_GE(first[i].y, base[i].y - 5);
    EXPECT_LT(first[i].y, base[i].y + 5);
    moved = moved || !(first[i] == base[i]);
  }
  EXPECT_TRUE(moved);
  TAZ::SetCurrentSession(nullptr);
}

TEST_F(SquadTest, UnitsBehindAWallGoToTheNearestReachableCellAlongTheSpiral) {
  // The squad stands in cell (5, 5); rows 9 and beyond are water.
  std::vector<std::string> rows(9, std::string(12, '.'));
  for (std::string& r : rows) r[0] = '#';
  realm = PathTest::MakeRealm(rows);
  GameObject* s = New("ColumnSquad", {275, 275, H});
  const Point offsets[3] = {{0, 0, H}, {200, 0, H}, {250, 0, H}};
  for (const Point& f : offsets) {
    GameObject* u = NewSoldier({275, 275, H});
    u->GetClassInstance().SetMemberPoint(Atom("formpos"), f);
    Add(s, u);
  }
  // Facing 90 degrees: offsets along x point down the y axis, into the water. The rectangle
  // moved back by half its length holds the most reachable cells, so the bisection runs toward
  // cell (5, 3).
  s->SetOrientation(90, 0, 0);
  EXPECT_TRUE(SquadPlaceSample(s));
  EXPECT_EQ(Member(Unit(s, 0), "squadpos1"), Point(275, 275, 100));  // standing there already
  EXPECT_EQ(Member(Unit(s, 1), "squadpos1"), Point(275, 425, 120));  // cell (5, 8)'s centre
  EXPECT_EQ(Member(Unit(s, 2), "squadpos1"), Point(276, 426, 120));  // next on the spiral
  EXPECT_EQ(Member(Unit(s, 0), "squadpos2"), kUnsetSquadPos);
}

TEST_F(SquadTest, SpeedsBringTheGroupInTogether) {
  const struct {
    std::vector<s32> distances;  // of each unit from its place, along x
    std::vector<s32> speeds;
  } cases[] = {
      {{100, 100, 100}, {100, 100, 100}},
      // Average 200: twice as far gets 120, half as far 80 (clamped from 50).
      {{100, 300, 200}, {80, 120, 100}},
      {{0, 0}, {100, 100}},
      {{0, 400}, {100, 120}},
  };
  for (const auto& c : cases) {
    GameObject* s = New("ColumnSquad", {3000, 3000, H});
    for (s32 d : c.distances) {
      GameObject* u = NewSoldier({3000 + d, 3000, H});
      u->GetClassInstance().SetMemberPoint(Atom("formpos"), {0, 0, H});
      Add(s, u);
    }
    ASSERT_TRUE(SquadPlaceSample(s));
    for (size_t i = 0; i < c.speeds.size(); ++i) {
      const Point t = Member(Unit(s, i), "squadpos1");
      EXPECT_EQ(t.z, c.speeds[i]) << i << " of " << c.distances.size();
      EXPECT_EQ(t.x / 50, 60);  // all in the squad's own cell
    }
  }
}

TEST_F(SquadTest, TargetsMoveFromLatestToPrevious) {
  GameObject* u = NewSoldier();
  SetSquadTarget(u, {1, 1, 100});
  EXPECT_EQ(Member(u, "squadpos1"), Point(1, 1, 100));
  EXPECT_EQ(Member(u, "squadpos2"), kUnsetSquadPos);
  SetSquadTarget(u, {2, 2, 90});
  EXPECT_EQ(Member(u, "squadpos1"), Point(1, 1, 100));
  EXPECT_EQ(Member(u, "squadpos2"), Point(2, 2, 90));
  SetSquadTarget(u, {3, 3, 80});
  EXPECT_EQ(Member(u, "squadpos1"), Point(2, 2, 90));
  EXPECT_EQ(Member(u, "squadpos2"), Point(3, 3, 80));
}

TEST_F(SquadTest, ThePathIsKeptForTheSameGoalAndWalkedToTheEnd) {
  UsePathfinder();
  GameObject* s = NewSquad("Column", 3, {1025, 1025, H});
  const Point dst(3025, 1525, H);
  ASSERT_TRUE(SquadBuildPath(s, dst));
  TAZ::IPath* path = s->GetPath();
  EXPECT_EQ(SquadGetPathStatus(s), 1);
  EXPECT_EQ(SquadGetDestination(s), dst);
  EXPECT_EQ(path->GetParams().stepLength, 50);

  const Point first = SquadGetNextPoint(s);
  s->SetPos({first.x, first.y, H});
  EXPECT_TRUE(SquadBuildPath(s, dst));
  EXPECT_EQ(s->GetPath(), path);
  // Standing elsewhere than the path's point, or a new goal: a new search.
  const Point other(2025, 2025, H);
  EXPECT_TRUE(SquadBuildPath(s, other));
  EXPECT_EQ(SquadGetDestination(s), other);

  ASSERT_TRUE(SquadBuildPath(s, dst));
  s32 steps = 0;
  while (SquadGetPathStatus(s) == 1 && steps < 1000) {
    const Point p = SquadGetNextPoint(s);
    s->SetPos({p.x, p.y, H});
    SquadBuildForm(s, false);
    ASSERT_TRUE(SquadPlaceSample(s));
    ++steps;
  }
  EXPECT_EQ(SquadGetPathStatus(s), 2);
  EXPECT_LE(std::abs(s->GetPos().x - dst.x) + std::abs(s->GetPos().y - dst.y), 100);
  // Arrived: the next point is where the squad stands.
  EXPECT_EQ(SquadGetNextPoint(s), s->GetPos());
  EXPECT_GT(steps, 10);
}

TEST_F(SquadTest, WithoutPathfinderThereIsNoPathAndThePointsAreTheSquadsOwn) {
  GameObject* s = NewSquad("Column", 1, {700, 800, H});
  EXPECT_FALSE(SquadBuildPath(s, {5000, 5000, H}));
  EXPECT_EQ(s->GetPath(), nullptr);
  EXPECT_EQ(SquadGetPathStatus(s), 4);
  EXPECT_EQ(SquadGetNextPoint(s), Point(700, 800, H));
  EXPECT_EQ(SquadGetDestination(s), Point(700, 800, H));
}

std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

TEST_F(SquadTest, SquadWhoseUnitsAllDieMidMarchStopsAndSaysSo) {
  UsePathfinder();
  GameObject* s = NewSquad("Column", 3, {1025, 1025, H});
  SquadBuildForm(s, false);
  ASSERT_TRUE(SquadBuildPath(s, {4025, 1025, H}));
  for (int i = 0; i < 3; ++i) {
    const Point p = SquadGetNextPoint(s);
    s->SetPos({p.x, p.y, H});
    ASSERT_TRUE(SquadPlaceSample(s));
  }
  GameObject* last = Unit(s, 2);
  Destroy(Unit(s, 0));
  Destroy(Unit(s, 1));
  // One survivor still marches alone.
  EXPECT_TRUE(SquadPlaceSample(s));
  EXPECT_EQ(SquadGetPathStatus(s), 1);
  EXPECT_EQ(Member(last, "squadpos2").z, 100);
  Destroy(last);

  g_Lines.clear();
  KOB::Debug::Category* cat = KOB::Debug::GetCategoryList();
  while (cat && std::string(cat->name) != "Squad") cat = cat->next;
  ASSERT_NE(cat, nullptr);
  const s32 flags = cat->flags;
  cat->flags = 1;
  KOB::Debug::SetEchoFunctions(Capture, Capture);
  const bool placed = SquadPlaceSample(s);
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  cat->flags = flags;
  EXPECT_FALSE(placed);
  EXPECT_EQ(s->GetPath(), nullptr);
  EXPECT_EQ(SquadGetPathStatus(s), 4);
  EXPECT_EQ(SquadGetNextPoint(s), s->GetPos());
  bool said = false;
  for (const std::string& l : g_Lines) said = said || l.find("has no live units") != std::string::npos;
  EXPECT_TRUE(said);

  // An empty list is no dead squad: nothing happens, the path stays.
  GameObject* e = NewSquad("Column", 0, {1025, 1025, H});
  ASSERT_TRUE(SquadBuildPath(e, {2025, 1025, H}));
  EXPECT_TRUE(SquadPlaceSample(e));
  EXPECT_NE(e->GetPath(), nullptr);
}

}  // namespace
