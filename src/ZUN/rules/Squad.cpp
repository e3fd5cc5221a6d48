// Squads: formation layout, the spreading of units over reachable ground and the squad's path.
#include "ZUN/rules/Squad.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crMath.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfPathfinder.h"

namespace ZUN {

namespace {

using KOB::u32;
using TAZ::GameObject;

// Echoed on the console: a squad that stops for want of units is worth seeing.
KOB::Debug::Category g_CatSquad("Squad", true, 1);

// Keeps a squad in formation: gives each unit an offset in a grid, turns the offsets into ground
// targets the units can reach, and handles the path the squad itself follows. SquadBuildForm
// stores the offsets in the units, and SquadPlaceSample later reads them, floods the cells around
// the squad, moves blocked targets to reachable ones and sets a speed for each unit. The state
// lives in named members of the squad and its units, so it persists between calls. Offsets must be
// stored before targets are sampled.
struct Names {
  KOB::Atom formation{"formation"}, step{"step"}, units{"units"},
      lastFormUnits{"last_form_units"}, flipped{"flipped"}, pfclass{"pfclass"},
      breadth{"breadth"}, depth{"depth"}, distx{"distx"}, disty{"disty"}, noisex{"noisex"},
      noisey{"noisey"}, formpos{"formpos"}, squadpos1{"squadpos1"}, squadpos2{"squadpos2"};
};
const Names& N() {
  static const Names names;
  return names;
}

constexpr s32 kCell = TAZ::kPassCellSize;

// Keeps the low 32 bits, so 2147483648 becomes -2147483648. Sums are formed in 64 bits and wrapped
// here because signed overflow would be undefined.
s32 Wrap(s64 v) { return s32(u32(KOB::u64(v))); }

// The formation class the squad's class names; null when there is none.
const TAZ::IClass* FormationClass(GameObject* squad) {
  const std::string& name = squad->GetClassInstance().GetStaticString(N().formation);
  return name.empty() ? nullptr : TAZ::FindClass(KOB::Atom(name.c_str()));
}

TAZ::ObjList* Units(GameObject* squad) {
  return squad->GetClassInstance().GetMemberObjList(N().units);
}

bool IsUnset(const Point& p) { return p == kUnsetSquadPos; }

// Without a terrain, or outside the grid, a cell counts as blocked, so callers need no bounds test
// before asking.
bool CellBlocked(const TAZ::Terrain* terrain, s32 x, s32 y) {
  if (!terrain || x < 0 || y < 0 || x >= terrain->GetPassSize() || y >= terrain->GetPassSize())
    return true;
  return (terrain->PassCell(x, y) & 8) != 0;
}

// Ceiling of a / b for b != 0, in 64 bits.
s64 CeilDiv(s64 a, s64 b) {
  s64 q = a / b;
  // Division truncates towards zero, which is already the ceiling for a negative quotient. Only an
  // inexact positive one needs the extra 1: 7 / 3 gives 3, while -7 / 3 stays -2.
  if ((a % b != 0) && ((a < 0) == (b < 0))) ++q;
  return q;
}

}  // namespace

FormationShape ReadFormationShape(const TAZ::IClass* formation) {
  FormationShape s;
  s.breadth = formation->GetStaticInt(N().breadth);
  s.depth = formation->GetStaticInt(N().depth);
  s.distx = formation->GetStaticInt(N().distx);
  s.disty = formation->GetStaticInt(N().disty);
  s.noisex = formation->GetStaticInt(N().noisex);
  s.noisey = formation->GetStaticInt(N().noisey);
  return s;
}

// Breadth fixes the columns and wins over depth, which fixes the rows; the other side is as long
// as k units need. Ten units with breadth 4 give 4 columns and 3 rows; with depth 2 alone they
// give 5 columns and 2 rows.
std::optional<FormationGrid> ComputeFormationGrid(const FormationShape& shape, s64 k) {
  s64 columns, rows;
  if (shape.breadth != 0) {
    columns = shape.breadth;
    rows = CeilDiv(k, shape.breadth);
  } else if (shape.depth != 0) {
    rows = shape.depth;
    columns = CeilDiv(k, shape.depth);
  } else {
    return std::nullopt;
  }
  // FormationOffset divides by the columns, so a grid without any is refused. This happens with a
  // depth and no units.
  if (columns == 0) return std::nullopt;
  return FormationGrid{Wrap(columns), Wrap(rows)};
}

Point FormationOffset(const FormationShape& s, const FormationGrid& g, s64 i) {
  // The x offset is centred with disty and the y offset with distx.
  const s64 row = i / g.columns, column = i % g.columns;
  const s32 x = Wrap(s64(Wrap(s64(s.distx) * row)) - Wrap(s64(s.disty) * g.rows) / 2);
  const s32 y = Wrap(s64(Wrap(s64(s.disty) * column)) - Wrap(s64(s.distx) * g.columns) / 2);
  return {x, y, KOB::kNoHeight};
}

Point JitteredFormationOffset(const FormationShape& s, const FormationGrid& g, s64 i) {
  Point p = FormationOffset(s, g, i);
  // Zero noise draws no random number at all. The x draw comes before the y draw, so swapping them
  // would change which value each axis gets.
  if (s.noisex != 0) p.x = Wrap(s64(p.x) + TAZ::SyncRandom(s.noisex) - s.noisex / 2);
  if (s.noisey != 0) p.y = Wrap(s64(p.y) + TAZ::SyncRandom(s.noisey) - s.noisey / 2);
  return p;
}

Point TurnHalf(const Point& p) { return p.Rotate(180); }

// Truncates towards zero, so offsets less than one cell either side of 0 all fall in cell 0.
PassCell OffsetCell(const Point& p) { return {p.x / kCell, p.y / kCell}; }

// The box is inclusive and in formation space, before the squad's orientation is applied. With no
// live unit the result is false and bounds is left untouched.
bool SquadFormationBounds(GameObject* squad, CellRect& bounds) {
  TAZ::ObjList* units = Units(squad);
  bool any = false;
  if (!units) return false;
  units->ForEachLive([&](GameObject* unit) {
    const PassCell c = OffsetCell(unit->GetClassInstance().GetMemberPoint(N().formpos));
    if (!any) {
      bounds = {c.x, c.y, c.x, c.y};
      any = true;
      return;
    }
    bounds.x0 = std::min(bounds.x0, c.x);
    bounds.y0 = std::min(bounds.y0, c.y);
    bounds.x1 = std::max(bounds.x1, c.x);
    bounds.y1 = std::max(bounds.y1, c.y);
  });
  return any;
}

// Breadth first over the eight neighbours, entering free cells no farther from s than the limit.
// The start is always in the result, even if blocked or off the grid. Each cell's value starts at
// 0 and later counts the units moved into it.
ReachableCells FloodReachableCells(const TAZ::Terrain* terrain, const PassCell& s, s64 limitSq) {
  ReachableCells cells;
  cells.emplace(s, 0);
  const s32 p = terrain ? terrain->GetPassSize() : 0;
  if (p <= 0) return cells;
  // Cells examined, over the box of the reach clipped to the grid (only grid cells are entered).
  const s64 r = s64(TAZ::ISqrt64(KOB::u64(std::max<s64>(limitSq, 0)))) + 1;
  const s64 bx0 = std::max<s64>(s64(s.x) - r, 0), by0 = std::max<s64>(s64(s.y) - r, 0);
  const s64 bx1 = std::min<s64>(s64(s.x) + r, p - 1), by1 = std::min<s64>(s64(s.y) + r, p - 1);
  if (bx0 > bx1 || by0 > by1) return cells;
  const s64 bw = bx1 - bx0 + 1;
  std::vector<bool> examined(std::size_t(bw * (by1 - by0 + 1)));
  auto mark = [&](s64 x, s64 y) {
    // The element of a vector<bool> is a proxy, so assigning to bit changes the vector itself. The
    // old value must be read out before that.
    auto bit = examined[std::size_t((y - by0) * bw + (x - bx0))];
    const bool was = bit;
    bit = true;
    return !was;
  };
  if (s.x >= bx0 && s.x <= bx1 && s.y >= by0 && s.y <= by1) mark(s.x, s.y);
  std::deque<PassCell> open{s};
  while (!open.empty()) {
    const PassCell c = open.front();
    open.pop_front();
    for (s32 dy = -1; dy <= 1; ++dy)
      for (s32 dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const s64 nx = s64(c.x) + dx, ny = s64(c.y) + dy;
        const s64 ex = nx - s.x, ey = ny - s.y;
        // Beyond the reach (which the box holds) or off the grid: never entered.
        if (ex * ex + ey * ey > limitSq || nx < bx0 || nx > bx1 || ny < by0 || ny > by1) continue;
        if (CellBlocked(terrain, s32(nx), s32(ny)) || !mark(nx, ny)) continue;
        cells.emplace(PassCell{s32(nx), s32(ny)}, 0);
        open.push_back({s32(nx), s32(ny)});
      }
  }
  return cells;
}

// Fixed-point rotation, truncated towards zero: a quarter turn takes (3, 1) to (-1, 3).
PassCell RotateCellOffset(s32 dx, s32 dy, s32 degrees) {
  const s64 c = KOB::Cos(degrees), s = KOB::Sin(degrees);
  return {Wrap((c * dx - s * dy) / KOB::kFixedOne), Wrap((c * dy + s * dx) / KOB::kFixedOne)};
}

void RectWeightCounter(const ReachableCells& cells, const PassCell& s, s32 angle,
                       const CellRect* rects, s32 count, s64* weights) {
  for (s32 i = 0; i < count; ++i) weights[i] = 0;
  for (const auto& [c, counter] : cells) {
    // Turns each cell back into formation space instead of turning the rectangles, which keeps the
    // containment test a plain comparison of bounds.
    const PassCell r = RotateCellOffset(Wrap(s64(c.x) - s.x), Wrap(s64(c.y) - s.y), -angle);
    for (s32 i = 0; i < count; ++i)
      if (rects[i].Contains(r.x, r.y)) ++weights[i];
  }
}

s32 PickHeaviestRect(const s64* weights, s32 count) {
  s32 best = 0;
  for (s32 i = 1; i < count; ++i)
    if (weights[i] > weights[best]) best = i;
  return best;
}

PassCell FindNearestReachableCell(const ReachableCells& cells, const PassCell& t,
                                  const PassCell& s) {
  // Otherwise halves the line from t to s, keeping u on a cell not reachable and moving v to
  // reachable ones, until the two are neighbours. With cells 0 to 5 reachable on a row, s at 0 and
  // t at 8, it tries 4, 6 and 5 and returns 5. This finds an edge on that line, not necessarily
  // the closest cell of all.
  if (cells.count(t)) return t;
  PassCell u = t, v = s;
  auto far = [](const PassCell& a, const PassCell& b) {
    const s64 dx = s64(a.x) - b.x, dy = s64(a.y) - b.y;
    return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) >= 2;
  };
  while (far(u, v)) {
    const PassCell m{Wrap(s64(u.x) + (s64(v.x) - u.x) / 2), Wrap(s64(u.y) + (s64(v.y) - u.y) / 2)};
    if (cells.count(m))
      v = m;
    else
      u = m;
  }
  // If no midpoint was reachable this is s itself, which is not checked against cells.
  return v;
}

Point SpiralPointInCell(s32 k, const PassCell& r) {
  // Each k turns 31 degrees further and lies farther out, so units sent to one cell do not stand
  // on the same point. k = 0 gives the cell's centre, and k = 12 has turned 372 degrees and points
  // to 12.
  const s64 theta = s64(31) * k;
  const s32 deg = s32(theta % 360);
  const s64 x = s64(r.x) * kCell + kCell / 2 + s64(KOB::Cos(deg)) * theta * kCell / 2949120;
  const s64 y = s64(r.y) * kCell + kCell / 2 + s64(KOB::Sin(deg)) * theta * kCell / 2949120;
  return {Wrap(x), Wrap(y), KOB::kNoHeight};
}

void SetSquadTarget(GameObject* unit, const Point& t) {
  TAZ::ClassInstance& m = unit->GetClassInstance();
  // The two members form a short queue, the older target first. After targets A, B and C, they
  // hold A, then A and B, then B and C.
  if (IsUnset(m.GetMemberPoint(N().squadpos1))) {
    m.SetMemberPoint(N().squadpos1, t);
    return;
  }
  const Point latest = m.GetMemberPoint(N().squadpos2);
  if (!IsUnset(latest)) m.SetMemberPoint(N().squadpos1, latest);
  m.SetMemberPoint(N().squadpos2, t);
}

void SquadBuildForm(GameObject* squad, bool flip) {
  const TAZ::IClass* formation = FormationClass(squad);
  if (!formation) return;
  TAZ::ObjList* units = Units(squad);
  const s64 n = units ? s64(units->Size()) : 0;
  const FormationShape shape = ReadFormationShape(formation);
  const std::optional<FormationGrid> grid = ComputeFormationGrid(shape, n);
  if (!grid) return;
  TAZ::ClassInstance& m = squad->GetClassInstance();
  // New offsets are worked out only when the count has changed, so repeated calls do not draw
  // fresh noise and make the units shuffle. The count includes entries whose unit is gone.
  if (m.GetMemberInt(N().lastFormUnits) != n) {
    // A stale entry keeps its index: the others stay where the formation put them.
    for (std::size_t i = 0; units && i < units->Size(); ++i)
      if (GameObject* unit = TAZ::ObjList::LiveObject(units->Handles()[i]))
        unit->GetClassInstance().SetMemberPoint(N().formpos,
                                                JitteredFormationOffset(shape, *grid, s64(i)));
    m.SetMemberInt(N().lastFormUnits, Wrap(n));
  }
  if (!flip) return;
  // The flag is remembered so that SquadGetNewFormPos can turn the position of a unit that joins
  // later; the offsets already stored are turned here.
  m.SetMemberInt(N().flipped, m.GetMemberInt(N().flipped) == 0 ? 1 : 0);
  if (units)
    units->ForEachLive([](GameObject* unit) {
      TAZ::ClassInstance& u = unit->GetClassInstance();
      u.SetMemberPoint(N().formpos, TurnHalf(u.GetMemberPoint(N().formpos)));
    });
}

Point SquadGetNewFormPos(GameObject* squad) {
  TAZ::ClassInstance& m = squad->GetClassInstance();
  const s64 k = s64(m.GetMemberInt(N().lastFormUnits)) + 1;
  const TAZ::IClass* formation = FormationClass(squad);
  if (!formation) return kUnsetSquadPos;
  const FormationShape shape = ReadFormationShape(formation);
  const std::optional<FormationGrid> grid = ComputeFormationGrid(shape, k);
  if (!grid) return kUnsetSquadPos;
  Point p = JitteredFormationOffset(shape, *grid, k);
  if (m.GetMemberInt(N().flipped) != 0) p = TurnHalf(p);
  // Counting the new unit now means that, once it has been added to the list, SquadBuildForm finds
  // the count unchanged and leaves the others in place. The early returns above count nothing.
  m.SetMemberInt(N().lastFormUnits, Wrap(k));
  return p;
}

// Gives every live unit a new target around the squad's present position. An empty list is a
// success; false means that entries exist but none is alive, and then the path is dropped too.
bool SquadPlaceSample(GameObject* squad) {
  TAZ::ObjList* units = Units(squad);
  if (!units || units->Size() == 0) return true;
  CellRect r0;
  if (!SquadFormationBounds(squad, r0)) {
    // Every unit is gone: nothing to spread, and nothing to lead along the path.
    squad->SetPath(nullptr);
    KOB_LOG(g_CatSquad, "Squad %shas no live units: stopped",
            TAZ::DescribeObject(squad).c_str());
    return false;
  }
  const Point P = squad->GetPos();
  const s32 a = squad->GetOrientation();
  PassCell S = TAZ::PointToPassCell(P);
  // Used when the position has no valid pass cell, so the flood still has a start.
  if (!S.IsValid()) S = OffsetCell(P);

  // The three candidates are the formation's own box and the same box moved half its width to
  // either side. A box from x = -4 to 4 gives h = 4 and the candidates -8 to 0 and 0 to 8.
  const s32 h = Wrap((s64(r0.x1) - r0.x0) / 2);
  const CellRect rects[3] = {r0,
                             {Wrap(s64(r0.x0) - h), r0.y0, Wrap(s64(r0.x1) - h), r0.y1},
                             {Wrap(s64(r0.x0) + h), r0.y0, Wrap(s64(r0.x1) + h), r0.y1}};
  const s64 w = s64(r0.x1) - r0.x0, d = s64(r0.y1) - r0.y0;
  const TAZ::Realm* realm = squad->GetRealm();
  ReachableCells cells =
      FloodReachableCells(realm ? realm->GetTerrain() : nullptr, S, w * w + d * d);
  s64 weights[3];
  RectWeightCounter(cells, S, a, rects, 3, weights);
  const s32 best = PickHeaviestRect(weights, 3);
  if (best != 0) {
    // The rectangles are in formation space, so the shift is turned by the orientation before it
    // moves S. S is only where the search for a substitute cell ends; the targets are still laid
    // out around P.
    const PassCell shift = RotateCellOffset(Wrap(s64(rects[best].x0) - r0.x0),
                                            Wrap(s64(rects[best].y0) - r0.y0), a);
    S = {Wrap(s64(S.x) + shift.x), Wrap(s64(S.y) + shift.y)};
  }

  struct Placed {
    GameObject* unit;
    Point target;
    s32 time;
  };
  std::vector<Placed> placed;
  units->ForEachLive([&](GameObject* unit) {
    const Point formpos = unit->GetClassInstance().GetMemberPoint(N().formpos);
    Point T = formpos.Rotate(a) + P;
    const PassCell t = OffsetCell(T);
    const PassCell r = FindNearestReachableCell(cells, t, S);
    // A unit whose own cell is reachable keeps its exact point. The others share cells, and the
    // counter gives each the next place on the spiral, beginning at the centre.
    if (!(r == t)) T = SpiralPointInCell(cells[r]++, r);
    const TAZ::Entity* entity = unit->GetEntity();
    const s32 state = unit->GetState();
    const s64 duration = entity ? entity->GetAnimDuration(state) : 0;
    const s64 step = entity ? entity->GetStepLength(state) : -1;
    const s64 dist = TAZ::Length2D(s64(unit->GetPos().x) - T.x, s64(unit->GetPos().y) - T.y);
    // The time to walk the distance in whole animation steps: 300 units at 100 a step and 1000 a
    // cycle give 3000. The lower limit of 1 prevents a division by zero, and without an entity the
    // time is 0.
    placed.push_back({unit, T, Wrap(dist * duration / std::max<s64>(step, 1))});
  });

  u32 sum = 0;
  for (const Placed& p : placed) sum += u32(p.time);
  // At least one unit was placed, since the bounds above were found, so the divisor is not 0.
  u32 avg = sum / u32(placed.size());
  // The average is a divisor below and must not be 0.
  if (avg < 2) avg = 1;
  for (Placed& p : placed) {
    s64 speed = 100;
    // Units with farther to go move faster, so that they arrive at about the same moment. Against
    // an average of 2000, a time of 1800 gives 90 percent, while 3000 would give 150 and is held
    // at 120.
    if (p.time != 0) speed = std::clamp<s64>(s64(p.time) * 100 / s64(avg), 80, 120);
    // The height is not needed for a ground target, so z carries the speed in percent to whatever
    // reads the target.
    p.target.z = s32(speed);
    SetSquadTarget(p.unit, p.target);
  }
  return true;
}

bool SquadBuildPath(GameObject* squad, const Point& dst) {
  const s32 stat = squad->GetClassInstance().GetMemberInt(N().pfclass);
  const s32 radius = squad->GetRadius();
  const s32 step = squad->GetClassInstance().GetStaticInt(N().step);
  const Point pos = squad->GetPos();
  if (TAZ::IPath* path = squad->GetPath()) {
    const Point current = path->GetCurrentPoint();
    const TAZ::PathParams params = path->GetParams();
    const std::vector<Point> goals = path->GetGoals();
    // The path is kept only if it is under way, stands exactly where the squad does, was made with
    // the same parameters and leads to this one goal. Any difference, such as a squad that has
    // been moved, means a new search.
    if (path->GetState() == TAZ::pfInProgress &&
        Point(current.x, current.y, KOB::kNoHeight) == pos && params.stepLength == step &&
        params.radius == radius && params.stat == stat && goals.size() == 1 && goals[0] == dst)
      return true;
  }
  // The old path goes before the search, so after a failure the squad has none and
  // SquadGetPathStatus reports 4.
  squad->SetPath(nullptr);
  TAZ::Realm* realm = squad->GetRealm();
  TAZ::IPathfinder* pf = realm ? realm->GetPathfinder() : nullptr;
  if (!pf) return false;
  TAZ::PathParams params;
  params.stepLength = step;
  params.stepTime = 0;
  params.radius = radius;
  params.stat = stat;
  squad->SetPath(pf->FindPathTo(pos, dst, params));
  return squad->GetPath() != nullptr;
}

Point SquadGetNextPoint(GameObject* squad) {
  if (TAZ::IPath* path = squad->GetPath()) {
    Point p;
    s32 time = 0;
    if (path->GetNextStep(p, time) == TAZ::pfInProgress) return p;
  }
  // No path, or one no longer in progress: the squad's own position, which means stay.
  return squad->GetPos();
}

// 1 while the path is waiting or under way, 2 when it has finished or its destination is locked,
// and 4 without a path or in any other state.
s32 SquadGetPathStatus(GameObject* squad) {
  const TAZ::IPath* path = squad->GetPath();
  if (!path) return 4;
  switch (path->GetState()) {
    case TAZ::pfNotStarted:
    case TAZ::pfInProgress:
      return 1;
    case TAZ::pfFinished:
    case TAZ::pfDestLocked:
      return 2;
    default:
      return 4;
  }
}

Point SquadGetDestination(GameObject* squad) {
  if (const TAZ::IPath* path = squad->GetPath()) {
    const std::vector<Point> goals = path->GetGoals();
    if (!goals.empty()) return goals[0];
  }
  // Without a path or a goal the squad counts as already being at its destination.
  return squad->GetPos();
}

}  // namespace ZUN
