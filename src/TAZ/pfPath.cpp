/*
 * Walks a waypoint path one step per call and keeps it usable while the terrain changes. Waypoints
 * lie end first, so the next one is popped from the back into the target, and the current point
 * moves toward that target. The first step call starts the path; later calls replan it through the
 * pathfinder if it was invalidated or if a partial path has run out. A path enters the
 * pathfinder's live set when built or loaded and leaves it when destroyed, and its bounds allow a
 * quick rejection in box tests.
 */
#include "TAZ/pfPath.h"

#include <algorithm>
#include <climits>

#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"

namespace TAZ {

namespace {

int Sign(s64 v) { return (v > 0) - (v < 0); }

// Strict comparisons treat boxes as half-open: two that share only an edge do not overlap.
bool Overlaps(const KOB::Box& a, const KOB::Box& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

}  // namespace

// First rejects segments whose x or y range misses the box, then asks whether the box corners lie
// on both sides of the line through p and q. A segment of zero length gives 0 for each corner and
// so never intersects.
bool SegmentIntersectsBox(const KOB::Point& p, const KOB::Point& q, const KOB::Box& box) {
  const KOB::Point& lo = box.min;
  const KOB::Point& hi = box.max;
  if (std::min(p.x, q.x) >= hi.x || std::min(p.y, q.y) >= hi.y || lo.x >= std::max(p.x, q.x) ||
      lo.y >= std::max(p.y, q.y))
    return false;
  // Coordinates reach 10^5 and more, so the products need 64 bits.
  const s64 a = s64(q.y) - p.y, b = s64(p.x) - q.x;
  const s64 c = -s64(p.x) * a - s64(p.y) * b;
  auto side = [&](s32 x, s32 y) { return Sign(s64(x) * a + s64(y) * b + c); };
  const int s[4] = {side(lo.x, lo.y), side(hi.x, lo.y), side(hi.x, hi.y), side(lo.x, hi.y)};
  bool pos = false, neg = false;
  for (int v : s) {
    pos |= v > 0;
    neg |= v < 0;
  }
  // The corners lie on both sides of the line exactly when two of them have a negative product.
  return pos && neg;
}

void PersistPoint(KOB::IPersistStream* stream, KOB::Point& p) {
  stream->PersistS32(&p.x);
  stream->PersistS32(&p.y);
  stream->PersistS32(&p.z);
}

void PersistPoints(KOB::IPersistStream* stream, std::vector<KOB::Point>& points) {
  u32 count = u32(points.size());
  stream->PersistU32(&count);
  if (!stream->IsWriting()) {
    // The limit keeps the cast to s32 from turning negative. Both checks come before the vector is
    // sized from the count; 12 is the bytes of one point, three s32.
    if (count > 0x7FFFFFFF) KOB_THROW(KOB::Persist::Exception);
    KOB::Persist::CheckCount(stream, s32(count), 12);
    points.assign(count, KOB::Point());
  }
  for (KOB::Point& p : points) PersistPoint(stream, p);
}

CPath::CPath(AStarPathfinder* pathfinder, std::vector<KOB::Point> goals,
             std::vector<KOB::Point> waypoints, const PathParams& params, bool partial)
    : m_Pathfinder(pathfinder),
      m_Params(params),
      m_Goals(std::move(goals)),
      m_Waypoints(std::move(waypoints)),
      m_CurrentStepTime(params.stepTime),
      m_Partial(partial) {
  // Until the first step the walker stands at the start: the bounds already cover the way.
  if (!m_Waypoints.empty()) m_Current = m_Target = m_Waypoints.back();
  UpdateBounds();
  if (m_Pathfinder) m_Pathfinder->AddLivePath(this);
}

CPath::~CPath() {
  if (m_Pathfinder) m_Pathfinder->RemoveLivePath(this);
}

// The back waypoint is the start itself, so two are popped: the first becomes the current point
// through UpdateSpeed, the second the target. With a single waypoint both points are equal and the
// path is already at its end.
void CPath::Start() {
  if (!m_Waypoints.empty()) {
    m_Target = m_Waypoints.back();
    m_Waypoints.pop_back();
  }
  UpdateSpeed();
  if (!m_Waypoints.empty()) {
    m_Target = m_Waypoints.back();
    m_Waypoints.pop_back();
  }
  UpdateBounds();
  m_Started = true;
}

// Also snaps the current point to the target, so call it only when the target is reached. The base
// step time stays in force off the road, outside the grid or without terrain.
void CPath::UpdateSpeed() {
  m_Current = m_Target;
  m_CurrentStepTime = m_Params.stepTime;
  if (!m_Pathfinder || !m_Pathfinder->GetTerrain()) return;
  const Terrain* t = m_Pathfinder->GetTerrain();
  const PassCell c = PointToPassCell(m_Current);
  if (!c.IsValid() || c.x >= t->GetPassSize() || c.y >= t->GetPassSize()) return;
  const u8 v = t->PassCell(c.x, c.y);
  if (!(v & PASS_ROAD)) return;
  // Classes 0 and 2 walk at the "road0" rate, 1 and 3 at "road1", as the search costs them.
  const PathCosts::Stat& st = m_Pathfinder->GetCosts()->stats[PathCosts::ClampStat(m_Params.stat)];
  const s32 factor = (v & 1) ? st.road1 : st.road0;
  // The factor is a percentage of the step time: 80 with a step time of 500 gives 400 ms. A factor
  // of 0 leaves the base time.
  if (factor != 0) m_CurrentStepTime = s32(s64(factor) * m_Params.stepTime / 100);
}

void CPath::AdvanceWaypoint() {
  if (m_Waypoints.empty()) return;
  m_Target = m_Waypoints.back();
  m_Waypoints.pop_back();
}

void CPath::UpdateBounds() {
  KOB::Box b({m_Current.x, m_Current.y}, {m_Current.x, m_Current.y});
  auto include = [&b](const KOB::Point& p) {
    b.min.x = std::min(b.min.x, p.x);
    b.min.y = std::min(b.min.y, p.y);
    b.max.x = std::max(b.max.x, p.x);
    b.max.y = std::max(b.max.y, p.y);
  };
  include(m_Target);
  for (const KOB::Point& p : m_Waypoints) include(p);
  // Half-open: the box holds its largest coordinates too.
  if (b.max.x < 0x7FFFFFFF) ++b.max.x;
  if (b.max.y < 0x7FFFFFFF) ++b.max.y;
  m_Bounds = b;
}

int CPath::GetNextStep(KOB::Point& point, s32& time) {
  if (!m_Started) Start();
  // A partial path at its end is not finished: it falls through to NeedsReplan, which searches
  // again from where it stopped.
  if (!m_Partial && AtEnd()) return pfFinished;
  if (m_Failed) return pfFailed;
  if (NeedsReplan()) {
    Replan();
    if (m_Failed) return pfFailed;
  }
  if (m_Current == m_Target) AdvanceWaypoint();
  // A step length below 1 (a bad request or record) walks one unit a step. Lengths and products
  // are computed wide enough for any pair of 32-bit points.
  const s64 length = std::max(m_Params.stepLength, 1);
  const bool hasZ = m_Current.z != KOB::kNoHeight && m_Target.z != KOB::kNoHeight;
  const s64 vx = s64(m_Target.x) - m_Current.x, vy = s64(m_Target.y) - m_Current.y;
  s64 d = Length2D(vx, vy);
  // The last stretch is taken whole, up to one and a half lengths, so no tiny step remains. With
  // length 120 and 300 to go, 120 is walked first; the remaining 180 is not above 180 and is taken
  // in one step, lasting 750 ms at a step time of 500.
  if (d > length + length / 2) {
    using Wide = __int128;
    const s64 sx = s64(Wide(vx) * length / d), sy = s64(Wide(vy) * length / d);
    const s64 sz = hasZ ? s64(Wide(s64(m_Target.z) - m_Current.z) * length / d) : 0;
    // Truncation shortens the step slightly, so the distance is measured again for the time to
    // match the way really walked.
    d = Length2D(sx, sy);
    m_Current.x = s32(m_Current.x + sx);
    m_Current.y = s32(m_Current.y + sy);
    if (hasZ) m_Current.z = s32(m_Current.z + sz);
  } else {
    // Runs before the time is computed, so this step is already timed at the speed of the cell it
    // reaches.
    UpdateSpeed();
  }
  point = {m_Current.x, m_Current.y};
  const __int128 t = __int128(d) * m_CurrentStepTime / length;
  time = s32(std::clamp<__int128>(t, INT32_MIN, INT32_MAX));
  return pfInProgress;
}

// The end is the front waypoint while any are left, and the target once the last has been popped.
KOB::Point CPath::GetFinalPoint() const {
  const KOB::Point& p = m_Waypoints.empty() ? m_Target : m_Waypoints.front();
  return {p.x, p.y};
}

int CPath::GetState() const {
  if (!m_Started) return pfNotStarted;
  if (m_Failed) return pfFailed;
  if (!m_Partial && AtEnd()) return pfFinished;
  return pfInProgress;
}

// Tests only the way still ahead: current point to target, then the waypoints from back to front.
bool CPath::IntersectsBox(const KOB::Box& box) {
  if (!Overlaps(m_Bounds, box)) return false;
  KOB::Point from = m_Current;
  KOB::Point to = m_Target;
  if (SegmentIntersectsBox(from, to, box)) return true;
  for (auto it = m_Waypoints.rbegin(); it != m_Waypoints.rend(); ++it) {
    from = to;
    to = *it;
    if (SegmentIntersectsBox(from, to, box)) return true;
  }
  // Steps do not shrink the bounds, so they may still cover ground already walked. Tightening them
  // after a miss lets later calls reject sooner.
  UpdateBounds();
  return false;
}

bool CPath::NeedsReplan() const { return m_Invalid || (m_Partial && AtEnd()); }

// Searches from the current point to the original goals and takes over the result's state, keeping
// this object, its parameters and its place in the live set. No pathfinder, no path or a path of
// another class marks it failed.
void CPath::Replan() {
  IPath* fresh = m_Pathfinder ? m_Pathfinder->FindPath(m_Current, m_Goals.data(),
                                                       m_Goals.data() + m_Goals.size(), m_Params)
                              : nullptr;
  CPath* path = dynamic_cast<CPath*>(fresh);
  if (!path) {
    delete fresh;
    m_Failed = true;
    return;
  }
  m_Waypoints = std::move(path->m_Waypoints);
  m_CurrentStepTime = path->m_CurrentStepTime;
  m_Current = path->m_Current;
  m_Target = path->m_Target;
  m_Bounds = path->m_Bounds;
  m_Partial = path->m_Partial;
  m_Invalid = path->m_Invalid;
  m_Failed = path->m_Failed;
  // The new waypoints still begin with the start point, so they must be popped as on a first
  // start.
  Start();
  // Its waypoints were moved out; the destructor takes the temporary path off the live set.
  delete path;
}

void CPath::GetWaypoints(std::vector<KOB::Point>& out, bool& partial) const {
  if (m_Started) return;
  out = m_Waypoints;
  partial = m_Partial;
}

void CPath::SetWaypoints(const std::vector<KOB::Point>& points, bool partial) {
  if (m_Started) return;
  m_Waypoints = points;
  m_Partial = partial;
  // Current point and target must follow the new start, or the bounds would still include the old
  // one.
  if (!m_Waypoints.empty()) m_Current = m_Target = m_Waypoints.back();
  UpdateBounds();
}

// The order of the calls is the record layout, so reading and writing share it. The flags pass
// through bytes, and any nonzero byte reads as true.
void CPath::Persist(KOB::IPersistStream* stream) {
  AStarPathfinder* pf = PersistShared(stream, m_Pathfinder);
  stream->PersistS32(&m_Params.stepLength);
  stream->PersistS32(&m_Params.stepTime);
  stream->PersistS32(&m_Params.radius);
  stream->PersistS32(&m_Params.stat);
  PersistPoints(stream, m_Goals);
  PersistPoints(stream, m_Waypoints);
  stream->PersistS32(&m_CurrentStepTime);
  PersistPoint(stream, m_Current);
  PersistPoint(stream, m_Target);
  PersistPoint(stream, m_Bounds.min);
  PersistPoint(stream, m_Bounds.max);
  u8 flags[4] = {m_Partial, m_Started, m_Invalid, m_Failed};
  for (u8& f : flags) stream->PersistU8(&f);
  if (stream->IsWriting()) return;
  m_Partial = flags[0] != 0;
  m_Started = flags[1] != 0;
  m_Invalid = flags[2] != 0;
  m_Failed = flags[3] != 0;
  // Entered last, so a record that fails part-way never joins a live set.
  m_Pathfinder = pf;
  if (m_Pathfinder) m_Pathfinder->AddLivePath(this);
}

}  // namespace TAZ
