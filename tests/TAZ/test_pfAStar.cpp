// The grid search: a table of hand-drawn grids with the waypoints each search must give, the
// expansion order and tie rules, the straightening's guarantee on random grids, nearest passable
// cells, the cost table and its file, and the live paths a change of passability marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "KOB/crIni.h"
#include "KOB/blkMemBlock.h"
#include "PathGrid.h"
#include "TAZ/pfPath.h"

namespace {

using namespace PathTest;
using TAZ::AStarPathfinder;
using TAZ::IPath;
using Rows = std::vector<std::string>;

const Rows kOpen = {"##########", "#........#", "#........#", "#........#", "#........#",
                    "#........#", "#........#", "#........#", "#........#", "##########"};
const Rows kWall = {"##########", "#....#...#", "#....#...#", "#....#...#", "#....#...#",
                    "#....#...#", "#........#", "#....#...#", "#....#...#", "##########"};
const Rows kMaze = {"############", "#..#.......#", "#..#.####..#", "#..#.#..#..#",
                    "#....#..#..#", "######..#..#", "#.......#..#", "#.#######..#",
                    "#..........#", "############"};
const Rows kRoad = {"##########", "#........#", "#........#", "#1111111.#", "#1.....1.#",
                    "#1.....1.#", "#1.....1.#", "#........#", "#........#", "##########"};
const Rows kBlock = {"####################", "#..................#", "#......#######.....#",
                     "#......#######.....#", "#......#######.....#", "#......#######.....#",
                     "#..................#", "####################"};
// A blocked area whose middle lies more than 10 cells from any open cell.
Rows FarBlock() {
  Rows rows(40, std::string(40, '#'));
  for (int x = 1; x < 39; ++x) rows[1][size_t(x)] = '.';
  return rows;
}

struct Result {
  std::string kind;  // "null", "found" or "partial"
  std::vector<Point> waypoints;
  int expanded = 0;
};

Result Search(const Rows& rows, Point start, std::vector<Point> goals, int stat = 0,
              int depth = 100000) {
  auto realm = MakeRealm(rows);
  AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts(), depth);
  std::unique_ptr<IPath> path(
      pf.FindPath(start, goals.data(), goals.data() + goals.size(), {120, 500, 0, stat}));
  Result r;
  r.expanded = pf.GetLastSearch().expanded;
  if (!path) {
    r.kind = "null";
    return r;
  }
  bool partial = false;
  path->GetWaypoints(r.waypoints, partial);
  r.kind = partial ? "partial" : "found";
  return r;
}

struct Case {
  const char* name;
  Rows rows;
  Point start;
  std::vector<Point> goals;
  int depth;
  const char* kind;
  std::vector<Point> waypoints;  // end first
};

TEST(AStarSearch, TableOfGrids) {
  const std::vector<Case> cases = {
      {"open ground: one straight line", kOpen, Centre(1, 1), {Centre(8, 8)}, 100000, "found",
       {{425, 425}, {75, 75}}},
      {"wall: through its gap", kWall, Centre(1, 1), {Centre(8, 1)}, 100000, "found",
       {{425, 75}, {275, 325}, {75, 75}}},
      {"maze", kMaze, Centre(1, 1), {Centre(6, 3)}, 100000, "found",
       {{325, 175}, {325, 275}, {275, 325}, {225, 325}, {125, 325}, {75, 375}, {125, 425},
        {425, 425}, {475, 375}, {475, 325}, {475, 125}, {425, 75}, {275, 75}, {175, 225},
        {75, 75}}},
      {"paved road preferred to open ground", kRoad, Centre(1, 4), {Centre(7, 4)}, 100000,
       "found", {{375, 225}, {325, 175}, {125, 175}, {75, 225}}},
      {"goal in a blocked area within 10 cells", kBlock, Centre(1, 1), {Centre(10, 4)}, 100000,
       "found", {{525, 225}, {625, 325}, {375, 325}, {75, 75}}},
      {"goal in a blocked area beyond 10 cells", FarBlock(), Centre(2, 1), {Centre(20, 25)},
       100000, "null", {}},
      {"several goals: the first goal cell visited", kOpen, Centre(1, 1),
       {Centre(8, 8), Centre(3, 1), Centre(1, 7)}, 100000, "found", {{175, 75}, {75, 75}}},
      {"two goals in one cell: the later point", kBlock, Centre(1, 6), {{500, 200}, {510, 210}},
       100000, "found", {{510, 210}, {625, 325}, {75, 325}}},
      {"goal in the start's own cell", kOpen, {60, 60}, {{90, 70}}, 100000, "found",
       {{90, 70}, {60, 60}}},
      {"goal on the start point", kOpen, {60, 60}, {{60, 60, 5}}, 100000, "found", {{60, 60}}},
      {"depth 0", kOpen, Centre(4, 4), {Centre(8, 4)}, 0, "null", {}},
      {"depth too small: towards the best cell", kOpen, Centre(4, 4), {Centre(8, 4)}, 1,
       "partial", {{275, 175}, {225, 225}}},
      {"start in a blocked area", kBlock, Centre(10, 4), {Centre(1, 1)}, 100000, "found",
       {{75, 75}, {375, 325}, {525, 225}}},
      {"start outside the map", kOpen, {-5, 10}, {Centre(1, 1)}, 100000, "null", {}},
      {"goal outside the map", kOpen, Centre(1, 1), {{100000, 10}}, 100000, "null", {}},
      {"no goals", kOpen, Centre(1, 1), {}, 100000, "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Search(c.rows, c.start, c.goals, 0, c.depth);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.waypoints, c.waypoints);
  }
}

TEST(AStarSearch, GoalInStartCellNeedsNoSearch) {
  EXPECT_EQ(Search(kOpen, {60, 60}, {{90, 70}}).expanded, 0);
  // Even with depth 0.
  EXPECT_EQ(Search(kOpen, {60, 60}, {{90, 70}}, 0, 0).kind, "found");
}

// Up first, then clockwise: with depth 1 the best cell is the first of the equally near cells.
TEST(AStarSearch, ExpansionOrderDecidesTies) {
  struct Tie {
    Point goal;
    Point end;
  } ties[] = {
      {Centre(8, 4), Centre(5, 3)},  // (5,3) (5,4) (5,5) equally near: (5,3) is met first
      {Centre(0, 4), Centre(3, 5)},  // (3,5) (3,4) (3,3): code 2 comes before 3 and 4
      {Centre(4, 0), Centre(4, 3)},  // straight up beats both diagonals
      {Centre(4, 9), Centre(5, 5)},  // (5,5) before (4,5) and (3,5)
  };
  for (const Tie& t : ties) {
    const Result r = Search(kOpen, Centre(4, 4), {t.goal}, 0, 1);
    ASSERT_EQ(r.kind, "partial");
    ASSERT_EQ(r.waypoints.size(), 2u);
    EXPECT_EQ(r.waypoints[0], t.end) << t.goal.x << "," << t.goal.y;
  }
}

TEST(AStarSearch, StatOutsideTheTableIsClamped) {
  auto realm = MakeRealm(kOpen);
  AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts());
  pf.GetCosts()->stats[0].depth = 0;
  pf.GetCosts()->stats[6].depth = 1;
  const Point goal = Centre(8, 4);
  std::unique_ptr<IPath> low(pf.FindPathTo(Centre(4, 4), goal, {120, 500, 0, -3}));
  EXPECT_EQ(low, nullptr);  // stat 0: depth 0
  std::unique_ptr<IPath> high(pf.FindPathTo(Centre(4, 4), goal, {120, 500, 0, 99}));
  ASSERT_NE(high, nullptr);  // stat 6: depth 1
  EXPECT_TRUE(high->IsPartial());
}

// Every cell on the line between two consecutive waypoints is open.
void ExpectClearLines(const AStarPathfinder& pf, const std::vector<Point>& w) {
  const TAZ::Terrain* t = pf.GetTerrain();
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    const PassCell a = TAZ::PointToPassCell(w[i]), b = TAZ::PointToPassCell(w[i + 1]);
    const s32 n = TAZ::CellDistance(a, b);
    for (s32 k = 0; k <= n; ++k) {
      const PassCell c = pf.WalkLine(a, b, k);
      ASSERT_FALSE(t->PassCell(c.x, c.y) & TAZ::PASS_BLOCKED)
          << "waypoint " << i << " (" << a.x << "," << a.y << ") to (" << b.x << "," << b.y
          << ") crosses (" << c.x << "," << c.y << ")";
    }
    EXPECT_EQ(pf.WalkLine(a, b, n + 5), b);
  }
}

TEST(AStarSearch, RandomGridsGiveWaypointsJoinedByClearLines) {
  std::mt19937 rng(12345);
  int found = 0;
  for (int round = 0; round < 2000; ++round) {
    Rows rows(24, std::string(24, '.'));
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const unsigned v = rng() % 100;
        char& c = rows[size_t(y)][size_t(x)];
        if (x == 0 || y == 0 || x == 23 || y == 23 || v < 28) c = '#';
        else if (v < 40) c = char('0' + v % 4);
      }
    auto realm = MakeRealm(rows);
    AStarPathfinder pf(realm.get(), "no-such-costs.ini");
    SetCosts(*pf.GetCosts(), round % 3 == 0 ? 40 : 100000);
    // Braced: the coordinates are drawn left to right on every compiler.
    const Point start{s32(rng() % 1200), s32(rng() % 1200)};
    const Point goal{s32(rng() % 1200), s32(rng() % 1200)};
    std::unique_ptr<IPath> path(pf.FindPathTo(start, goal, {120, 500, 0, 0}));
    if (!path) continue;
    std::vector<Point> w;
    bool partial = false;
    path->GetWaypoints(w, partial);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back(), start);
    if (!partial) {
      EXPECT_EQ(w.front(), goal);
    }
    // The lines join the cells the search walked: leave out the exact start and goal points,
    // which may lie in blocked cells.
    std::vector<Point> inner(w.begin() + (partial ? 0 : 1), w.end() - 1);
    if (inner.size() >= 2) ExpectClearLines(pf, inner);
    ++found;
  }
  EXPECT_GT(found, 700);
}

// LineClear against a cell-by-cell walk of the same line: the first cell dearer than the first
// one stops it (unless it is the end); off the grid counts as blocked. Ends on and off small
// grids; and long lines on a large one, whose steep ones cross several 64-row pieces of columns.
TEST(AStarSearch, LineClearStopsAtTheFirstDearerCellOfTheWalk) {
  struct {
    int side, rounds, lines, blocked, roads;  // percent of cells blocked, and roads after them
    int margin;                               // ends up to this far off the grid
    unsigned seed;
  } grids[] = {{24, 300, 40, 15, 45, 8, 777}, {200, 6, 400, 1, 20, 0, 778}};
  for (const auto& g : grids) {
    std::mt19937 rng(g.seed);
    for (int round = 0; round < g.rounds; ++round) {
      Rows rows(size_t(g.side), std::string(size_t(g.side), '.'));
      for (auto& r : rows)
        for (char& c : r) {
          const unsigned v = rng() % 100;
          c = v < unsigned(g.blocked) ? '#' : v < unsigned(g.roads) ? char('0' + v % 4) : '.';
        }
      auto realm = MakeRealm(rows);
      AStarPathfinder pf(realm.get(), "no-such-costs.ini");
      SetCosts(*pf.GetCosts());
      pf.GetCosts()->Select(s32(rng() % 7));
      const TAZ::Terrain* t = realm->GetTerrain();
      const s32 p = t->GetPassSize();
      auto cost = [&](const PassCell& c) {
        const bool inside = c.x >= 0 && c.y >= 0 && c.x < p && c.y < p;
        return pf.GetCosts()->horCost[inside ? TAZ::CellClassOf(t->PassCell(c.x, c.y))
                                             : TAZ::kCellBlocked];
      };
      const unsigned span = unsigned(g.side + 2 * g.margin);
      for (int k = 0; k < g.lines; ++k) {
        const PassCell a{s32(rng() % span) - g.margin, s32(rng() % span) - g.margin};
        PassCell b{s32(rng() % span) - g.margin, s32(rng() % span) - g.margin};
        // On the large grid half the lines are steep: at most one column in eight across.
        if (g.margin == 0 && k % 2)
          b.x = std::clamp(a.x + (b.x - a.x) / 8, 0, g.side - 1);
        bool clear = true;
        PassCell want{-99, -99};
        const s32 n = TAZ::CellDistance(a, b);
        for (s32 i = 0; i <= n; ++i) {
          const PassCell c = pf.WalkLine(a, b, i);
          if (cost(c) > cost(a)) {
            clear = c == b;
            if (!clear) want = c;
            break;
          }
        }
        PassCell stop{-99, -99};
        ASSERT_EQ(pf.LineClear(a, b, &stop), clear)
            << "(" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ")";
        EXPECT_EQ(stop, want) << "(" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ")";
      }
    }
  }
}

TEST(AStarSearch, NearestPassableCellWalksSquareRings) {
  auto realm = MakeRealm(kBlock);
  const TAZ::Terrain* t = realm->GetTerrain();
  constexpr s32 kAny = TAZ::kAnyPassDistance;
  struct {
    PassCell from;
    s32 radius;
    PassCell expected;
  } cases[] = {
      {{1, 1}, kAny, {1, 1}},      // open: itself
      {{1, 1}, 0, {1, 1}},         // itself needs no ring
      {{8, 3}, kAny, {6, 1}},      // the first ring is blocked; the second starts at (6, 1)
      {{8, 3}, 2, {6, 1}},         // the second ring lies 2 cells away
      {{8, 3}, 1, {-1, -1}},       // only the first ring is searched
      {{10, 4}, kAny, {12, 6}},    // second ring, met on its way along the bottom edge
      {{-1, -1}, kAny, {-1, -1}},  // the invalid cell
      {{15, 0}, kAny, {16, 1}},    // on the blocked border: cells off the grid are skipped
  };
  for (const auto& c : cases)
    EXPECT_EQ(TAZ::FindNearestPassableCell(t, c.from, c.radius), c.expected)
        << c.from.x << "," << c.from.y << " within " << c.radius;
  auto solid = MakeRealm({"#"});
  EXPECT_EQ(TAZ::FindNearestPassableCell(solid->GetTerrain(), {3, 3}, kAny), TAZ::kInvalidCell);
}

TEST(AStarSearch, CostTableFromIniClampsAndFillsClasses) {
  KOB::RCPtr<KOB::IIni> ini;
  const char text[] =
      "[basedefs]\nhor=10\ndiag=14\npqInitSize=64\n[stat2]\ndepth=500\nroad0=50\nroad1=30\n"
      "terrain=100\n";
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text, KOB::u32(sizeof text - 1)));
  TAZ::PathCosts c;
  c.LoadFrom(ini.Get());
  EXPECT_EQ(c.pqInitSize, 64);
  EXPECT_EQ(c.stats[2].depth, 500);
  EXPECT_EQ(c.stats[3].depth, 0);  // missing section: 0
  c.Select(2);
  const s32 hor[] = {500, 300, 500, 300, 1000, 0x7FFFFFFF};
  const s32 diag[] = {700, 420, 700, 420, 1400, 0x7FFFFFFF};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(c.horCost[k], hor[k]) << k;
    EXPECT_EQ(c.diagCost[k], diag[k]) << k;
  }
  c.Select(7);
  EXPECT_EQ(c.selected, 6);
  c.Select(-1);
  EXPECT_EQ(c.selected, 0);
  TAZ::PathCosts missing;
  missing.Load("no/such/pathfind.ini");
  EXPECT_EQ(missing.hor, 0);
  EXPECT_EQ(missing.stats[0].depth, 0);
}

TEST(AStarSearch, WithoutCostsOnlyTheStartCellGoalIsFound) {
  auto realm = MakeRealm(kOpen);
  AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  std::unique_ptr<IPath> far(pf.FindPathTo(Centre(1, 1), Centre(5, 5), {120, 500, 0, 0}));
  EXPECT_EQ(far, nullptr);
  std::unique_ptr<IPath> near(pf.FindPathTo({60, 60}, {70, 70}, {120, 500, 0, 0}));
  EXPECT_NE(near, nullptr);
}

TEST(AStarSearch, RepeatedSearchesClearOnlyWhatTheyTouched) {
  auto realm = MakeRealm(kMaze);
  AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts());
  const Result once = Search(kMaze, Centre(1, 1), {Centre(6, 3)});
  for (int k = 0; k < 3; ++k) {
    std::unique_ptr<IPath> other(pf.FindPathTo(Centre(10, 8), Centre(1, 8), {120, 500, 0, 0}));
    std::unique_ptr<IPath> again(pf.FindPathTo(Centre(1, 1), Centre(6, 3), {120, 500, 0, 0}));
    ASSERT_NE(again, nullptr);
    std::vector<Point> w;
    bool partial = false;
    again->GetWaypoints(w, partial);
    EXPECT_EQ(w, once.waypoints);
  }
}

// OnAreaChanged marks exactly the paths whose remaining segments cross the box.
TEST(AStarSearch, AreaChangeInvalidatesExactlyTheCrossingPaths) {
  Rows rows(32, std::string(32, '.'));
  for (int k = 0; k < 32; ++k) rows[0][size_t(k)] = rows[31][size_t(k)] = rows[size_t(k)][0] =
      rows[size_t(k)][31] = '#';
  auto realm = MakeRealm(rows);
  AStarPathfinder pf(realm.get(), "no-such-costs.ini");
  SetCosts(*pf.GetCosts());
  // Rows 3, 10, 17 and 24, from x = 2 to x = 29; and one column path at x = 20.
  std::vector<std::unique_ptr<IPath>> paths;
  for (int y : {3, 10, 17, 24})
    paths.emplace_back(pf.FindPathTo(Centre(2, y), Centre(29, y), {120, 500, 0, 0}));
  paths.emplace_back(pf.FindPathTo(Centre(20, 2), Centre(20, 29), {120, 500, 0, 0}));
  for (auto& p : paths) ASSERT_NE(p, nullptr);
  EXPECT_EQ(pf.GetLivePaths().size(), paths.size());
  auto invalid = [&] {
    std::vector<bool> v;
    for (auto& p : paths) v.push_back(static_cast<TAZ::CPath*>(p.get())->IsInvalid());
    return v;
  };
  const s32 c = TAZ::kPassCellSize;
  // A box over rows 9..11 left of the column path.
  pf.OnAreaChanged({{5 * c, 9 * c}, {8 * c, 12 * c}});
  EXPECT_EQ(invalid(), (std::vector<bool>{false, true, false, false, false}));
  // Empty, inverted and z-inverted boxes change nothing.
  pf.OnAreaChanged({{0, 0}, {0, 0}});
  pf.OnAreaChanged({{1500, 1500}, {0, 0}});
  pf.OnAreaChanged({{0, 0, 50}, {1600, 1600, 10}});
  EXPECT_EQ(invalid(), (std::vector<bool>{false, true, false, false, false}));
  // A box between rows: meets only the column path.
  pf.OnAreaChanged({{19 * c, 13 * c}, {22 * c, 15 * c}});
  EXPECT_EQ(invalid(), (std::vector<bool>{false, true, false, false, true}));
  // A box beside all of them.
  pf.OnAreaChanged({{25 * c, 26 * c}, {28 * c, 29 * c}});
  EXPECT_EQ(invalid(), (std::vector<bool>{false, true, false, false, true}));
  paths.clear();
  EXPECT_TRUE(pf.GetLivePaths().empty());
}

TEST(AStarSearch, SegmentBoxTestHoldsFarOut) {
  // Corners of 10^5 give products beyond 32 bits.
  const KOB::Box box({90000, 90000}, {95000, 95000});
  EXPECT_TRUE(TAZ::SegmentIntersectsBox({0, 0}, {100000, 100000}, box));
  EXPECT_FALSE(TAZ::SegmentIntersectsBox({0, 100000}, {100000, 99000}, box));
  EXPECT_TRUE(TAZ::SegmentIntersectsBox({89000, 92000}, {99000, 92000}, box));
  EXPECT_FALSE(TAZ::SegmentIntersectsBox({0, 0}, {80000, 100000}, box));
  EXPECT_FALSE(TAZ::SegmentIntersectsBox({96000, 0}, {96000, 100000}, box));
}

}  // namespace
