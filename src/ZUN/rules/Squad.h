// Squads: a game object leading a group of units that stand in a formation around it, follow one
// shared path and are spread over reachable ground on arrival. The formation's shape comes from a
// formation class named by the squad's class; offsets live in the units' members, in the squad's
// own frame.
#pragma once
#include <map>
#include <optional>

#include "KOB/crGeometry.h"
#include "TAZ/pfPathfinder.h"

namespace TAZ {
class GameObject;
class IClass;
class Terrain;
}  // namespace TAZ

namespace ZUN {

using KOB::Point;
using KOB::s32;
using KOB::s64;
using TAZ::PassCell;

// A point member that holds no target yet.
inline constexpr Point kUnsetSquadPos{0, 0, KOB::kNoHeight};

// The statics of a formation class.
struct FormationShape {
  s32 breadth = 0, depth = 0;
  s32 distx = 0, disty = 0;
  s32 noisex = 0, noisey = 0;
};
FormationShape ReadFormationShape(const TAZ::IClass* formation);

// Columns and rows for k units: C = breadth and R = ceil(k / breadth) when breadth is set, else
// R = depth and C = ceil(k / depth). None when both are 0, and none when C comes out 0 (the
// offsets divide by it).
struct FormationGrid {
  s32 columns = 0, rows = 0;
};
std::optional<FormationGrid> ComputeFormationGrid(const FormationShape& shape, s64 k);
// The offset of unit index i before jitter; z is kNoHeight. 32-bit arithmetic that wraps.
Point FormationOffset(const FormationShape& shape, const FormationGrid& grid, s64 i);
// The offset with the jitter drawn from the session's saved generator (x first, then y).
Point JitteredFormationOffset(const FormationShape& shape, const FormationGrid& grid, s64 i);
// (x, y, z) to (-x, -y, z).
Point TurnHalf(const Point& p);

// The cell of a formation offset: coordinates divided by 50, truncating toward zero.
PassCell OffsetCell(const Point& p);

// Inclusive cell rectangle.
struct CellRect {
  s32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Contains(s32 x, s32 y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Reachable cells with the number of units already pushed into each.
using ReachableCells = std::map<PassCell, s32>;

// The cells of the live units' "formpos"; false when no unit is live.
bool SquadFormationBounds(TAZ::GameObject* squad, CellRect& bounds);
// Breadth-first over the eight neighbours from s: open cells (cells off the pass grid count as
// blocked) within the squared distance limit of s; s itself is always entered.
ReachableCells FloodReachableCells(const TAZ::Terrain* terrain, const PassCell& s, s64 limitSq);
// (dx, dy) turned by whole degrees: ((cos dx - sin dy) / 4096, (cos dy + sin dx) / 4096).
PassCell RotateCellOffset(s32 dx, s32 dy, s32 degrees);
// For each rectangle, how many reachable cells (relative to s, turned by -angle) it contains.
void RectWeightCounter(const ReachableCells& cells, const PassCell& s, s32 angle,
                       const CellRect* rects, s32 count, s64* weights);
// The first rectangle with the largest weight.
s32 PickHeaviestRect(const s64* weights, s32 count);
// t when it is reachable; otherwise the last reachable cell of the bisection from t toward s.
PassCell FindNearestReachableCell(const ReachableCells& cells, const PassCell& t,
                                  const PassCell& s);
// Unit k in a crowded cell: a spiral from the centre, 31 degrees per unit, one cell width
// further out every two turns.
Point SpiralPointInCell(s32 k, const PassCell& r);
// Moves the unit's latest target to "squadpos1" and stores t as "squadpos2" (only "squadpos1"
// on the first call).
void SetSquadTarget(TAZ::GameObject* unit, const Point& t);

// The natives' operations; each takes a live squad.
void SquadBuildForm(TAZ::GameObject* squad, bool flip);
Point SquadGetNewFormPos(TAZ::GameObject* squad);
// False when the squad has units but none of them is live: nothing is placed, the squad's path is
// dropped (it stops, and its path status reads failed) and a line says so.
bool SquadPlaceSample(TAZ::GameObject* squad);
bool SquadBuildPath(TAZ::GameObject* squad, const Point& dst);
Point SquadGetNextPoint(TAZ::GameObject* squad);
// 1 walking, 2 arrived, 4 failed or no path.
s32 SquadGetPathStatus(TAZ::GameObject* squad);
Point SquadGetDestination(TAZ::GameObject* squad);

}  // namespace ZUN
