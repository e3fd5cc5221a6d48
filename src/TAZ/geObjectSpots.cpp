// Entity-local data in world terms: the local-to-world transform, spots, sizes and world scale.
#include <algorithm>

#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geTimeManager.h"

namespace TAZ {

namespace {
// Products wrap at 32 bits: the fixed-point arithmetic of the rest of the engine does the same.
s32 Mul(s32 a, s32 b) { return s32(u32(a) * u32(b)); }
// Truncating division that wraps instead of trapping on the largest negative value over -1.
s32 Div(s32 a, s32 b) { return s32(u32(KOB::u64(KOB::s64(a) / KOB::s64(b)))); }

// Game time in the clock's own units; with no game-time thread manager the clock reads 0, so
// positions are those of time 0.
s32 Now() {
  IThreadManager* game = GetThreadManager(kGameTime);
  return game ? game->GetTime() : 0;
}

// Equality covers both an empty range and the (-1, -1) the callers write for "no spots".
bool EmptyRange(s32 b, s32 e) { return b == e; }
}  // namespace

// Scale is a percentage. The order is fixed: scale, then rotate about the entity's origin, then
// shift by base; shifting earlier would scale and turn the world position too. Multiplying before
// dividing keeps the fraction: x 45 at scale 150 gives 6750 / 100 = 67, truncated towards zero.
KOB::Point TransformLocalPoint(s32 scale, const KOB::Point& local, const KOB::Point& base,
                               s32 angle) {
  // kNoHeight is a marker, not a height, so it passes through unscaled. A product that happens to
  // equal the marker also leaves z at kNoHeight.
  s32 z = KOB::kNoHeight;
  if (local.z != KOB::kNoHeight) {
    const s32 product = Mul(scale, local.z);
    if (product != KOB::kNoHeight) z = product / 100;
  }
  const KOB::Point scaled(Mul(scale, local.x) / 100, Mul(scale, local.y) / 100, z);
  return scaled.Rotate(angle) + base;
}

KOB::Point GameObject::GetVisualPos() const { return GetPosAt(Now()); }

KOB::Point GameObject::LocalToWorld(const KOB::Point& local) const {
  // The clock is read once, so that position and angle belong to the same moment.
  const s32 now = Now();
  return TransformLocalPoint(m_Scale, local, GetPosAt(now), GetOrientationAt(now));
}

// All four corners are transformed because a rotation can make any of them the extreme one; taking
// only min and max would give a wrong box at most angles. The z bounds stay those of the local
// box.
KOB::Box GameObject::LocalBoxToWorld(const KOB::Box& local) const {
  const s32 xs[2] = {local.min.x, local.max.x}, ys[2] = {local.min.y, local.max.y};
  KOB::Box out = local;
  bool first = true;
  for (s32 x : xs) {
    for (s32 y : ys) {
      const KOB::Point p = LocalToWorld(KOB::Point(x, y, KOB::kNoHeight));
      // The first corner sets both ends. Without it the untransformed local bounds would still
      // take part in the min and max.
      if (first) {
        out.min.x = out.max.x = p.x;
        out.min.y = out.max.y = p.y;
        first = false;
      }
      out.min.x = std::min(out.min.x, p.x);
      out.min.y = std::min(out.min.y, p.y);
      out.max.x = std::max(out.max.x, p.x);
      out.max.y = std::max(out.max.y, p.y);
    }
  }
  return out;
}

// Spot -1 stands for the object itself, which matches what RandomSpot and NearestSpot return when
// they find nothing.
KOB::Point GameObject::GetSpotPos(s32 n) const {
  if (m_Entity && n != -1) return LocalToWorld(m_Entity->GetSpotPos(n));
  return GetPosAt(Now());
}

s32 GameObject::GetSpotAngle(s32 n) const {
  if (m_Entity && n != -1) return m_Entity->GetSpotAngle(n) + m_TargetAngle;
  return GetOrientationAt(Now());
}

s32 GameObject::GetSpotScale(s32 n) const {
  if (!m_Entity || n == -1) return GetWorldScale();
  return Mul(m_Entity->GetSpotScale(n), GetWorldScale()) / 100;
}

// Recurses up the parents until one is missing or has no entity. With own scale 50, spot scale 200
// and a parent at 150, the inner product is 200 * 150 / 100 = 300 and the result 50 * 300 / 100 =
// 150. Each step truncates, so regrouping the factors can change the result.
s32 GameObject::GetWorldScale() const {
  if (!m_Parent || !m_Parent->m_Entity) return m_Scale;
  const s32 spot = m_Parent->m_Entity->GetSpotScale(m_AttachSpot);
  return Mul(m_Scale, Mul(spot, m_Parent->GetWorldScale()) / 100) / 100;
}

// The range is half open, begin to end - 1. Every case without spots comes back as (-1, -1), so
// callers need only test begin < end.
void GameObject::GetSpotRange(s32 state, s32 typeId, s32& begin, s32& end) const {
  begin = end = -1;
  if (!m_Entity) return;
  m_Entity->GetSpotRange(state, typeId, begin, end);
  if (EmptyRange(begin, end)) begin = end = -1;
}

void GameObject::GetAllSpotsRange(s32 state, s32& begin, s32& end) const {
  begin = end = -1;
  if (!m_Entity) return;
  m_Entity->GetStateSpotRange(state, begin, end);
  if (EmptyRange(begin, end)) begin = end = -1;
}

s32 GameObject::RandomSpot(s32 state, s32 typeId) const {
  s32 b, e;
  GetSpotRange(state, typeId, b, e);
  if (b < e) return SyncRandomRange(b, e);
  // A type the state lacks falls back to the origin type. When the origin type itself was asked
  // for, b and e are already -1 and a second lookup would find the same.
  if (typeId != GetOriginSpotType()) GetSpotRange(state, GetOriginSpotType(), b, e);
  return b < e ? SyncRandomRange(b, e) : -1;
}

s32 GameObject::NearestSpot(s32 state, s32 typeId, const KOB::Point& world) const {
  if (!m_Entity) return -1;
  s32 b, e;
  m_Entity->GetSpotRange(state, typeId, b, e);
  if (EmptyRange(b, e)) b = e = -1;
  if (b >= e && typeId != GetOriginSpotType()) GetSpotRange(state, GetOriginSpotType(), b, e);
  if (b >= e) return -1;

  // The point in the entity's frame at the object's target.
  KOB::Point d = (world - m_TargetPos).Rotate(-m_TargetAngle);
  // At scale 0 the division below is impossible, so the spot nearest the entity's origin is
  // chosen.
  if (m_Scale == 0) {
    d = KOB::Point(0, 0, KOB::kNoHeight);
  } else {
    // Undoes the percentage scale: an offset of 30 at scale 50 becomes 3000 / 50 = 60 in entity
    // units. Converting the one point spares transforming every spot.
    d = KOB::Point(Div(Mul(d.x, 100), m_Scale), Div(Mul(d.y, 100), m_Scale),
                   d.z == KOB::kNoHeight ? KOB::kNoHeight : Div(Mul(d.z, 100), m_Scale));
  }
  s32 best = -1;
  u32 bestDist = 0;
  for (s32 i = b; i < e; ++i) {
    const KOB::Point s = m_Entity->GetSpotPos(i);
    const s32 dx = s32(u32(s.x) - u32(d.x)), dy = s32(u32(s.y) - u32(d.y));
    const u32 dist = u32(Mul(dx, dx)) + u32(Mul(dy, dy));
    // Strictly less, so the lowest index wins a tie. Only x and y are compared.
    if (best < 0 || dist < bestDist) {
      best = i;
      bestDist = dist;
    }
  }
  return best;
}

// A positive "radius" member of the script class wins over the bounding sphere of the current
// state; either is then scaled, so 120 at scale 50 gives 60.
s32 GameObject::GetRadius() {
  static const KOB::Atom kRadius("radius");
  s32 r = GetClass() ? m_Instance.GetMemberInt(kRadius) : 0;
  if (r <= 0) {  // also a class without the member (0x80000001)
    r = 0;
    if (m_Entity) {
      KOB::Point centre;
      m_Entity->GetBSphere(m_State, centre, r);
    }
  }
  return Mul(r, m_Scale) / 100;
}

s32 GameObject::GetHeight() const {
  if (!m_Entity) return 0;
  KOB::Point centre;
  s32 r = 0;
  m_Entity->GetBSphere(m_State, centre, r);
  // The top of the bounding sphere: centre at 80 with radius 100 gives 180, and 90 at scale 50.
  return Mul(s32(u32(centre.z) + u32(r)), m_Scale) / 100;
}

void GameObject::GetBBox(KOB::Point& min, KOB::Point& max) const {
  if (!m_Entity) {
    min = max = KOB::Point(0, 0, KOB::kNoHeight);
    return;
  }
  m_Entity->GetStateBBox(m_State, min, max);
}

}  // namespace TAZ
