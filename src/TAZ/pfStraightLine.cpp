/*
 * Makes and walks paths that run straight to the goal, whatever the ground between. StraightLinePF
 * checks that both ends lie in the world, fills in a height that one end lacks and returns a
 * StraightLinePath. The path advances its current point by a step vector and derives the vector
 * anew after each full step, until the rest fits in one step and the point lands on the goal.
 */
#include "TAZ/pfStraightLine.h"

#include <algorithm>
#include <climits>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfPath.h"

namespace TAZ {

StraightLinePath::StraightLinePath(const KOB::Point& start, const KOB::Point& goal,
                                   const PathParams& params)
    : m_Start(start), m_Goal(goal), m_Params(params), m_Current(start) {
  ComputeStep();
}

void StraightLinePath::ComputeStep() {
  // A length below 1 counts as 1 here and in GetNextStep, so the walk moves on and the division
  // there has no zero divisor.
  const s64 length = std::max(m_Params.stepLength, 1);
  const s64 dx = s64(m_Goal.x) - m_Current.x, dy = s64(m_Goal.y) - m_Current.y;
  const bool hasZ = m_Goal.z != KOB::kNoHeight && m_Current.z != KOB::kNoHeight;
  const s64 d = Length2D(dx, dy);
  if (d == 0) {
    m_Step = {0, 0, hasZ ? 0 : KOB::kNoHeight};
    return;
  }
  using Wide = __int128;
  // Scales the remaining offset to one step: (30, 40) with d = 50 and length 10 gives (6, 8).
  // Height changes in proportion to the ground distance.
  m_Step = {s32(Wide(dx) * length / d), s32(Wide(dy) * length / d),
            hasZ ? s32(Wide(s64(m_Goal.z) - m_Current.z) * length / d) : KOB::kNoHeight};
}

int StraightLinePath::GetNextStep(KOB::Point& point, s32& time) {
  m_Started = true;
  // At the goal, point and time are left unwritten.
  if (m_Current == m_Goal) return pfFinished;
  const s64 length = std::max(m_Params.stepLength, 1);
  const s64 d = Length2D(s64(m_Goal.x) - m_Current.x, s64(m_Goal.y) - m_Current.y);
  if (length < d) {
    m_Current.x = s32(s64(m_Current.x) + m_Step.x);
    m_Current.y = s32(s64(m_Current.y) + m_Step.y);
    if (m_Current.z != KOB::kNoHeight && m_Step.z != KOB::kNoHeight)
      m_Current.z = s32(s64(m_Current.z) + m_Step.z);
    point = m_Current;
    time = m_Params.stepTime;
    // The division drops fractions; starting afresh from the rounded point keeps that loss from
    // adding up along the way.
    ComputeStep();
  } else {
    point = m_Current = m_Goal;
    // The last step costs only its share of the time: 3 units left at length 10 and step time 100
    // give 30.
    const __int128 t = __int128(d) * m_Params.stepTime / length;
    time = s32(std::clamp<__int128>(t, INT32_MIN, INT32_MAX));
  }
  return pfInProgress;
}

int StraightLinePath::GetState() const {
  if (!m_Started) return pfNotStarted;
  return m_Current == m_Goal ? pfFinished : pfInProgress;
}

void StraightLinePath::GetWaypoints(std::vector<KOB::Point>& out, bool& partial) const {
  if (m_Started) return;
  // Goal first, start last, the order that SetWaypoints reads back.
  out = {m_Goal, m_Start};
  partial = false;
}

void StraightLinePath::SetWaypoints(const std::vector<KOB::Point>& points, bool) {
  // A walk under way can't be redirected. Points between the two ends are ignored, and a single
  // point becomes both start and goal.
  if (m_Started || points.empty()) return;
  m_Goal = points.front();
  m_Start = m_Current = points.back();
  ComputeStep();
}

void StraightLinePath::Persist(KOB::IPersistStream* stream) {
  u8 started = m_Started;
  stream->PersistU8(&started);
  m_Started = started != 0;
  PersistPoint(stream, m_Start);
  PersistPoint(stream, m_Goal);
  stream->PersistS32(&m_Params.stepLength);
  stream->PersistS32(&m_Params.stepTime);
  stream->PersistS32(&m_Params.radius);
  stream->PersistS32(&m_Params.stat);
  PersistPoint(stream, m_Current);
  PersistPoint(stream, m_Step);
}

StraightLinePF::StraightLinePF(Realm* realm)
    : m_Realm(realm), m_Terrain(realm ? realm->GetTerrain() : nullptr) {}

bool StraightLinePF::Inside(const KOB::Point& p) const {
  // Without a terrain the world has size 0, so no point is inside and FindPathTo returns before it
  // uses m_Terrain.
  const s32 world = m_Terrain ? m_Terrain->GetWorldSize() : 0;
  return p.x >= 0 && p.x < world && p.y >= 0 && p.y < world;
}

IPath* StraightLinePF::FindPath(const KOB::Point& start, const KOB::Point* first,
                                const KOB::Point* last, const PathParams& params) {
  if (!Inside(start) || !first) return nullptr;
  // The first goal inside the world wins, not the nearest.
  for (const KOB::Point* g = first; g != last; ++g)
    if (Inside(*g)) return FindPathTo(start, *g, params);
  return nullptr;
}

IPath* StraightLinePF::FindPathTo(const KOB::Point& start, const KOB::Point& goal,
                                  const PathParams& params) {
  if (!Inside(start) || !Inside(goal)) return nullptr;
  KOB::Point s = start, g = goal;
  // ComputeStep moves the height only when both ends have one, so a single missing height is taken
  // from the terrain. With both missing the path stays flat.
  if ((s.z == KOB::kNoHeight) != (g.z == KOB::kNoHeight)) {
    KOB::Point& p = s.z == KOB::kNoHeight ? s : g;
    p.z = m_Terrain->GetHeight(p);
  }
  return new StraightLinePath(s, g, params);
}

void StraightLinePF::Persist(KOB::IPersistStream* stream) {
  Realm* realm = stream->PersistPtr(m_Realm);
  if (stream->IsWriting()) return;
  m_Realm = realm;
  m_Terrain = realm ? realm->GetTerrain() : nullptr;
}

}  // namespace TAZ
