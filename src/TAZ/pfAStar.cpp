/*
 * Searches the terrain's pass grid for a path from a start point to one of several goals and
 * returns it as a new CPath. FindPath turns points into passable cells, then pops the cheapest
 * open entry and offers its eight neighbours to Visit until a goal is met or the search runs dry.
 * Visit leaves a direction code in each cell it accepts, and BuildPath follows those codes back to
 * the start. The heap, visited grid and goal map are members reused by the next search, so one
 * pathfinder runs one search at a time. Live paths are also tracked here, for invalidation and
 * saving.
 */
#include "TAZ/pfAStar.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfPath.h"

namespace TAZ {

// Indexed by the code Visit stored: the step back to the cell it was reached from. Code 6 marks a
// cell entered by going (+1, -1), so its entry is (-1, 1): from (5, 5) back to (4, 6). Renumbering
// the codes in FindPath means reordering this table.
const s32 kStepBack[9][2] = {{0, 0},  {0, -1}, {1, -1}, {1, 0}, {1, 1},
                             {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};

PassCell PointToPassCell(const KOB::Point& p) {
  if (IsOffMapPoint(p)) return kInvalidCell;
  return {p.x / kPassCellSize, p.y / kPassCellSize};
}

// Gives the centre of the cell, so converting a point to its cell and back does not return the
// same point.
KOB::Point PassCellToPoint(const PassCell& c) {
  return {c.x * kPassCellSize + kPassCellSize / 2, c.y * kPassCellSize + kPassCellSize / 2};
}

// Integer square root, rounded down: 24 gives 4. Since v is at least 2 past the first line, r is
// never 0 when it divides.
u64 ISqrt64(u64 v) {
  if (v < 2) return v;
  // The estimate is within one of the root; the checks divide so that no square overflows.
  u64 r = std::min<u64>(u64(__builtin_sqrtl((long double)v)), 0xFFFFFFFFull);
  while (r > v / r) --r;
  while (r < 0xFFFFFFFFull && r + 1 <= v / (r + 1)) ++r;
  return r;
}

// Length of the vector, rounded down: (3, 4) gives 5 and (1, 1) gives 1. The squares are summed in
// 128 bits, because two large 64-bit differences would overflow; sums that fit 64 bits take the
// shorter route.
s64 Length2D(s64 dx, s64 dy) {
  using Wide = unsigned __int128;
  const u64 ax = dx < 0 ? u64(-dx) : u64(dx), ay = dy < 0 ? u64(-dy) : u64(dy);
  const Wide sq = Wide(ax) * ax + Wide(ay) * ay;
  if (sq >> 64 == 0) return s64(ISqrt64(u64(sq)));
  Wide r = Wide((long double)(sq) > 0 ? __builtin_sqrtl((long double)sq) : 0);
  while (r * r > sq) --r;
  while ((r + 1) * (r + 1) <= sq) ++r;
  return s64(r);
}

void VisitedGrid::Resize(s32 size) {
  m_Size = size > 0 ? size : 0;
  // Two cells share a byte, so an odd width rounds up: 5 cells take 3 bytes a row.
  m_Row = (m_Size + 1) / 2;
  m_Bits.assign(size_t(m_Row) * size_t(m_Size), 0);
  m_MinX = m_MinY = 0;
  m_MaxX = m_MaxY = -1;
}

// Wipes only the rectangle touched since the last clear, so a short search on a large map does not
// pay for the whole grid. A maximum below the minimum means nothing was touched.
void VisitedGrid::Clear() {
  if (m_MaxX >= m_MinX && m_MaxY >= m_MinY) {
    // Whole bytes: a neighbouring nibble outside the rectangle is 0 already.
    const size_t from = size_t(m_MinX >> 1), to = size_t(m_MaxX >> 1);
    for (s32 y = m_MinY; y <= m_MaxY; ++y)
      std::memset(&m_Bits[size_t(y) * size_t(m_Row) + from], 0, to - from + 1);
  }
  m_MinX = m_MinY = 0x7FFFFFFF;
  m_MaxX = m_MaxY = -1;
}

namespace {

bool PassableAt(const Terrain* t, s32 x, s32 y) {
  const s32 p = t->GetPassSize();
  // The unsigned comparison also rejects negative coordinates, so the ring walk may step off the
  // map.
  return u32(x) < u32(p) && u32(y) < u32(p) && !(t->PassCell(x, y) & PASS_BLOCKED);
}

}  // namespace

// Returns the cell itself when passable, else the first passable cell on growing square rings
// around it. Each ring starts at its top-left corner and takes k steps along each of four sides: k
// = 2 visits the 8 direct neighbours. Ties within a ring go to the cell met first. The result is
// kInvalidCell when no ring has one.
PassCell FindNearestPassableCell(const Terrain* terrain, const PassCell& cell, s32 radius) {
  if (!terrain || !cell.IsValid()) return kInvalidCell;
  if (PassableAt(terrain, cell.x, cell.y)) return cell;
  const s32 p = terrain->GetPassSize();
  // Ring k (k cells a side) lies k / 2 cells away.
  const s32 last = std::min(p - 1, 2 * std::clamp(radius, 0, p));
  static constexpr s32 kDir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  s32 cx = cell.x, cy = cell.y;
  for (s32 k = 2; k <= last; k += 2) {
    --cx;
    --cy;
    s32 x = cx, y = cy;
    for (const auto& d : kDir) {
      for (s32 i = 0; i < k; ++i) {
        if (PassableAt(terrain, x, y)) return {x, y};
        x += d[0];
        y += d[1];
      }
    }
  }
  return kInvalidCell;
}

// Ordering by serial instead of by address keeps the walk over a sorted set of paths independent
// of where they were allocated.
bool ByPathSerial::operator()(const CPath* a, const CPath* b) const {
  return a->m_Serial < b->m_Serial;
}

AStarPathfinder::AStarPathfinder(Realm* realm, const char* costFile)
    : m_Realm(realm), m_CostFile(costFile ? costFile : PathCosts::kDefaultFile) {
  Init();
}

AStarPathfinder::~AStarPathfinder() {
  FreeUnclaimedPaths();
  for (CPath* p : m_Live) p->DetachPathfinder();
}

void AStarPathfinder::FreeUnclaimedPaths() {
  // The set is emptied first and the loop runs over a local copy, so deleting a path cannot
  // disturb the iteration.
  const LivePathSet loaded = std::exchange(m_Loaded, {});
  for (CPath* p : loaded)
    if (!p->m_Claimed) delete p;
}

void AStarPathfinder::Init() {
  m_Costs.Load(m_CostFile.c_str());
  // Forgetting the terrain makes Refresh resize the visited grid even if the realm still has the
  // same one.
  m_Terrain = nullptr;
  Refresh();
  m_Open.clear();
  m_Open.reserve(size_t(std::clamp(m_Costs.pqInitSize, 0, 1 << 24)));
}

const Terrain* AStarPathfinder::GetTerrain() const {
  return m_Realm ? m_Realm->GetTerrain() : m_Terrain;
}

// Each search calls this first, so a replaced terrain or pass grid is noticed there; an unchanged
// one keeps the visited grid as it is.
void AStarPathfinder::Refresh() {
  const Terrain* t = m_Realm ? m_Realm->GetTerrain() : nullptr;
  const u8* pass = t ? t->GetPassGrid() : nullptr;
  const s32 size = t && pass ? t->GetPassSize() : 0;
  if (t == m_Terrain && pass == m_Pass && size == m_Size) return;
  m_Terrain = t;
  m_Pass = pass;
  m_Size = size;
  m_Visited.Resize(m_Size);
}

// The standard heap procedures over f as unsigned values, smallest on top: an entry moves up only
// past a parent with a strictly greater f; removal moves the hole down to a leaf along the
// smaller child (the right one on ties) and then moves the last entry up from there.
[[gnu::always_inline]] inline void AStarPathfinder::Push(const Entry& e) {
  m_Open.push_back(e);
  size_t hole = m_Open.size() - 1;
  while (hole > 0) {
    const size_t parent = (hole - 1) / 2;
    if (!(m_Open[parent].f > e.f)) break;
    m_Open[hole] = m_Open[parent];
    hole = parent;
  }
  m_Open[hole] = e;
}

// The heap must not be empty. With f values 3, 5, 4, 9 it returns 3, moves 4 to the top and puts 9
// in the hole, leaving 4, 5, 9.
AStarPathfinder::Entry AStarPathfinder::Pop() {
  const Entry top = m_Open.front();
  const Entry last = m_Open.back();
  m_Open.pop_back();
  const size_t n = m_Open.size();
  if (n == 0) return top;
  size_t hole = 0;
  size_t child = 2;
  for (; child < n; child = 2 * hole + 2) {
    if (m_Open[child].f > m_Open[child - 1].f) --child;
    m_Open[hole] = m_Open[child];
    hole = child;
  }
  // Here the hole has a left child only, the last entry of the heap.
  if (child == n) {
    m_Open[hole] = m_Open[child - 1];
    hole = child - 1;
  }
  while (hole > 0) {
    const size_t parent = (hole - 1) / 2;
    if (!(m_Open[parent].f > last.f)) break;
    m_Open[hole] = m_Open[parent];
    hole = parent;
  }
  m_Open[hole] = last;
  return top;
}

// Accepts a cell once: a later, cheaper way into it is ignored. Returns true as soon as a goal is
// touched, before that cell is ever popped, so the result need not be the cheapest path.
[[gnu::always_inline]] inline bool AStarPathfinder::Visit(s32 x, s32 y, u32 g, u8 code) {
  if (!Inside(x, y)) return false;
  const u8 v = Cell(x, y);
  if ((v & PASS_BLOCKED) || m_Visited.Get(x, y)) return false;
  m_Visited.Set(x, y, code);
  ++m_Info.visited;
  const s32 dx = x > m_Target.x ? x - m_Target.x : m_Target.x - x;
  const s32 dy = y > m_Target.y ? y - m_Target.y : m_Target.y - y;
  // The estimate is the longer axis distance times the diagonal cost of this cell's road class:
  // from (3, 7) to (10, 5) it is 7 diagonal steps.
  const u32 h = u32(dx > dy ? dx : dy) * u32(m_Costs.diagCost[RoadClassOf(v)]);
  Push({x, y, g, g + h});
  if (h < m_BestH) {
    m_Best = {x, y};
    m_BestH = h;
  }
  // With one goal cell m_Target is that cell. With several it is their average, which need not be
  // a goal, so the map decides.
  if (m_Goals.size() == 1) {
    if (m_Best == m_Target) {
      m_Reached = m_Target;
      return true;
    }
    return false;
  }
  if (m_Goals.count({x, y})) {
    m_Best = m_Reached = {x, y};
    return true;
  }
  return false;
}

IPath* AStarPathfinder::FindPath(const KOB::Point& start, const KOB::Point* first,
                                 const KOB::Point* last, const PathParams& params) {
  m_Info = SearchInfo();
  Refresh();
  m_Costs.Select(params.stat);
  const s32 world = m_Terrain ? m_Terrain->GetWorldSize() : 0;
  auto inside = [world](const KOB::Point& p) {
    return p.x >= 0 && p.x < world && p.y >= 0 && p.y < world;
  };
  if (!inside(start) || !first || first >= last) return nullptr;
  const PassCell startOwn = PointToPassCell(start);
  const PassCell searchStart = FindNearestPassableCell(m_Terrain, startOwn, kAnyPassDistance);

  m_Goals.clear();
  s64 sumX = 0, sumY = 0, accepted = 0;
  for (const KOB::Point* g = first; g != last; ++g) {
    if (!inside(*g)) continue;
    const PassCell own = PointToPassCell(*g);
    // A goal in the start's own cell needs no search and wins over the goals after it. Waypoints
    // run from goal to start, as in BuildPath.
    if (own == startOwn) {
      std::vector<KOB::Point> waypoints;
      if (g->x != start.x || g->y != start.y) waypoints.push_back(*g);
      waypoints.push_back(start);
      m_Info.found = true;
      return new CPath(this, std::vector<KOB::Point>(first, last), std::move(waypoints), params,
                       false);
    }
    const PassCell near = FindNearestPassableCell(m_Terrain, own, kGoalReach);
    if (!near.IsValid() || CellDistance(near, own) > kGoalReach) continue;
    // Goals that share a passable cell collapse into one entry, and the last one given is kept.
    m_Goals[near] = *g;
    sumX += near.x;
    sumY += near.y;
    ++accepted;
  }
  if (accepted == 0) return nullptr;
  // Cells (4, 4) and (9, 6) give the target (6, 5).
  m_Target = {s32(sumX / accepted), s32(sumY / accepted)};

  m_Visited.Clear();
  m_Open.clear();
  m_SearchStart = m_Best = searchStart;
  m_BestH = 0xFFFFFFFF;
  m_Reached = kInvalidCell;

  // Code 9 marks the start, where the walk back ends. If no passable start was found, Visit
  // refuses it, the heap stays empty and the loop returns null.
  bool found = Visit(searchStart.x, searchStart.y, 0, 9);
  const s32 depth = m_Costs.stats[m_Costs.selected].depth;
  const s32* hor = m_Costs.horCost;
  const s32* diag = m_Costs.diagCost;
  for (s32 t = 0; !found; ++t) {
    // Out of cells or of expansions: the visited cell with the lowest estimate becomes the end of
    // a partial path, unless that is still the start.
    if (m_Open.empty() || t >= depth) {
      if (m_Best == searchStart) return nullptr;
      break;
    }
    const Entry e = Pop();
    ++m_Info.expanded;
    const s32 c = RoadClassOf(Cell(e.x, e.y));
    // A step is priced by the road class of the cell it leaves, not the one it enters.
    const u32 gh = e.g + u32(hor[c]), gd = e.g + u32(diag[c]);
    const s32 x = e.x, y = e.y;
    found = Visit(x, y - 1, gh, 5) || Visit(x + 1, y - 1, gd, 6) || Visit(x + 1, y, gh, 7) ||
            Visit(x + 1, y + 1, gd, 8) || Visit(x, y + 1, gh, 1) || Visit(x - 1, y + 1, gd, 2) ||
            Visit(x - 1, y, gh, 3) || Visit(x - 1, y - 1, gd, 4);
  }
  m_Info.found = found;
  m_Info.partial = !found;
  return BuildPath(start, first, last, params, found ? m_Reached : m_Best, found);
}

IPath* AStarPathfinder::BuildPath(const KOB::Point& start, const KOB::Point* first,
                                  const KOB::Point* last, const PathParams& params,
                                  const PassCell& end, bool found) {
  m_Cells.clear();
  m_Cells.reserve(size_t(2) * size_t(CellDistance(m_SearchStart, end)) + 1);
  PassCell c = end;
  // Every cell on the way was visited, so each code leads back towards the start; the count
  // bound only guards against a grid changed under the search.
  for (s32 guard = m_Info.visited + 1; guard > 0; --guard) {
    m_Cells.push_back(c);
    const u8 code = m_Visited.Get(c.x, c.y);
    if (code == 9 || code == 0 || code > 9) break;
    c.x += kStepBack[code][0];
    c.y += kStepBack[code][1];
  }
  Smooth(m_Cells);

  std::vector<KOB::Point> waypoints;
  waypoints.reserve(m_Cells.size() + 1);
  for (const PassCell& cell : m_Cells) waypoints.push_back(PassCellToPoint(cell));
  // The path begins at the exact start point, not at the centre of the cell the search began in.
  waypoints.back() = start;
  if (found) {
    const KOB::Point goal = m_Goals[end];
    // If the goal lies in another cell than the front waypoint, as when its own cell is blocked,
    // it is added in front. This also covers a search that ended on its first cell, where front
    // and back are one waypoint and the start must survive.
    if (PointToPassCell(goal) == PointToPassCell(waypoints.front()))
      waypoints.front() = goal;
    else
      waypoints.insert(waypoints.begin(), goal);
  }
  return new CPath(this, std::vector<KOB::Point>(first, last), std::move(waypoints), params,
                   !found);
}

// Paths crossing the box are only marked here, not searched again. Invalidate must not remove a
// path from m_Live while this loop runs.
void AStarPathfinder::OnAreaChanged(const KOB::Box& box) {
  if (box.IsEmpty() || box.max.x < box.min.x || box.max.y < box.min.y) return;
  if (box.Is3D() && box.max.z < box.min.z) return;
  for (CPath* p : m_Live)
    if (p->IntersectsBox(box)) p->Invalidate();
}

void AStarPathfinder::Persist(KOB::IPersistStream* stream) {
  m_Realm = stream->PersistPtr(m_Realm);
  u32 count = u32(m_Live.size());
  stream->PersistU32(&count);
  if (stream->IsWriting()) {
    for (CPath* p : m_Live) stream->PersistPtr(static_cast<IPath*>(p));
    return;
  }
  KOB::Persist::CheckCount(stream, s32(std::min<u32>(count, 0x7FFFFFFF)), 4);
  if (count > 0x7FFFFFFF) KOB_THROW(KOB::Persist::Exception);
  // Init needs the realm just read, and must come before the paths are added.
  Init();
  for (u32 i = 0; i < count; ++i) {
    IPath* p = stream->PersistPtr<IPath>(nullptr);
    CPath* path = dynamic_cast<CPath*>(p);
    if (p && !path) {
      stream->Discard(p);
      KOB_THROW(KOB::Persist::Exception);
    }
    // A path that names another pathfinder would never leave this set.
    if (path && path->GetPathfinder() != this) {
      stream->Discard(p);
      KOB_THROW(KOB::Persist::Exception);
    }
    if (path) {
      m_Live.insert(path);
      // Loaded paths stay in this second set until FreeUnclaimedPaths deletes those that nobody
      // claimed.
      m_Loaded.insert(path);
    }
  }
}

}  // namespace TAZ
