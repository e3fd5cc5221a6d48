// Position, orientation and scale of a game object.
#include <algorithm>

#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"

namespace TAZ {

namespace {
using KOB::s64;
// a + (b - a) * e / d in 64 bits: a long move's difference times the elapsed milliseconds
// overflows 32 bits. The result lies between a and b, so it fits again.
s32 Lerp(s32 a, s32 b, s32 e, s32 d) {
  // The division cuts toward zero: from 100 to 50 with 1 of 3 elapsed it gives 100 - 16 = 84. The
  // duration d must not be zero, which GetPosAt tests first.
  return s32(s64(a) + (s64(b) - s64(a)) * s64(e) / s64(d));
}

// Clamps to 0..duration, so a time before the start yields the starting value and a time after the
// end the target.
s32 Elapsed(s32 time, s32 start, s32 duration) {
  s64 e = s64(time) - s64(start);
  if (e < 0) return 0;
  if (e > duration) return duration;
  return s32(e);
}

s32 Now() {
  IThreadManager* game = GetThreadManager(kGameTime);
  return game ? game->GetTime() : 0;
}
}  // namespace

s32 GameObject::TerrainHeight(s32 x, s32 y) const {
  Terrain* terrain = m_Realm ? m_Realm->GetTerrain() : nullptr;
  if (!terrain) return KOB::kNoHeight;
  return s32(terrain->GetHeight(KOB::Point(x, y, 0)));
}

KOB::Point GameObject::GetPosAt(s32 time) const {
  // An attached object takes its place from the parent, which recurses up to the root; its own
  // stored target and move are not consulted.
  if (m_Parent) {
    const KOB::Point p = m_Parent->GetPosAt(time);
    if (m_FollowsBone) return p;
    const Entity* e = m_Parent->m_Entity;
    const KOB::Point offset = e ? e->GetSpotPos(m_AttachSpot) : KOB::Point(0, 0, 0);
    KOB::Point q =
        TransformLocalPoint(m_Parent->m_Scale, offset, p, m_Parent->GetOrientationAt(time));
    if (q.z == KOB::kNoHeight) q.z = p.z;
    return q;
  }
  // kNoHeight stands for the ground and is resolved at the end points. The heights in between are
  // interpolated, not read from the terrain under the path.
  s32 zt = m_TargetPos.z;
  if (zt == KOB::kNoHeight) zt = TerrainHeight(m_TargetPos.x, m_TargetPos.y);
  if (m_MoveDuration == 0) return KOB::Point(m_TargetPos.x, m_TargetPos.y, zt);
  const s32 e = Elapsed(time, m_MoveStart, m_MoveDuration);
  s32 zs = m_StartPos.z;
  if (zs == KOB::kNoHeight) zs = TerrainHeight(m_StartPos.x, m_StartPos.y);
  return KOB::Point(Lerp(m_StartPos.x, m_TargetPos.x, e, m_MoveDuration),
                    Lerp(m_StartPos.y, m_TargetPos.y, e, m_MoveDuration),
                    Lerp(zs, zt, e, m_MoveDuration));
}

void GameObject::SetPos(const KOB::Point& p) {
  // The surfaces are taken off under the old position and put back under the new one, so the two
  // calls must stay around the change.
  RemoveSurfaces(kAllSurfaces);
  // The map finds the old cell by the position still stored.
  if (IMap* map = GetMap()) map->Move(this, p);
  m_StartPos = m_TargetPos = p;
  m_ChangeFlags |= kChangedPos;
  m_MoveDuration = 0;
  ApplySurfaces(kAllSurfaces);
  if (!m_Attachments.empty()) MoveAttachments(Now(), 0, p, m_TargetAngle);
}

void GameObject::MoveTo(const KOB::Point& p, s32 start, s32 duration) {
  RemoveSurfaces(kAllSurfaces);
  if (IMap* map = GetMap()) map->Move(this, p);
  // Must come before the fields below change: GetPosAt still reads the old move, so the new one
  // continues from where the object is at the start time.
  m_StartPos = duration != 0 ? GetPosAt(start) : p;
  m_TargetPos = p;
  m_ChangeFlags |= kChangedPos;
  m_MoveStart = start;
  m_MoveDuration = duration < 0 ? 0 : duration;
  ApplySurfaces(kAllSurfaces);
  if (!m_Attachments.empty()) MoveAttachments(start, duration, p, m_TargetAngle);
}

s32 GameObject::GetOrientationAt(s32 time) const {
  if (m_Parent) {
    const s32 a = m_Parent->GetOrientationAt(time);
    if (m_FollowsBone) return a;
    const Entity* e = m_Parent->m_Entity;
    return s32(u32(e ? e->GetSpotAngle(m_AttachSpot) : 0) + u32(a));
  }
  if (m_TurnDuration == 0) return m_TargetAngle;
  const s32 e = Elapsed(time, m_TurnStart, m_TurnDuration);
  // Takes the shorter way round: from 350 to 10 the difference -340 becomes 20, and half way the
  // angle is 360 % 360 = 0.
  s64 d = (s64(m_TargetAngle) - s64(m_StartAngle)) % 360;
  if (d < -180) d += 360;
  if (d > 180) d -= 360;
  return s32((s64(m_StartAngle) + s64(e) * d / m_TurnDuration) % 360);
}

void GameObject::SetOrientation(s32 angle, s32 start, s32 duration) {
  RemoveSurfaces(kAllSurfaces);
  const s32 target = angle % 360;
  m_StartAngle = duration != 0 ? GetOrientationAt(start) : target;
  m_TargetAngle = target;
  m_ChangeFlags |= kChangedOrientation;
  m_TurnStart = start;
  m_TurnDuration = duration < 0 ? 0 : duration;
  if (m_MapFlags & kMapBillboard)
    if (IMap* map = GetMap()) map->AddMovedPoint(m_TargetPos);
  ApplySurfaces(kAllSurfaces);
  if (!m_Attachments.empty()) {
    // Children turn with this object but must not outrun its current move.
    s32 d = duration;
    // A move ending at 1500 and a turn from 1200 lasting 1000 leave the children 300; if the move
    // is already over they get 0.
    const s64 moveEnd = s64(m_MoveStart) + m_MoveDuration;
    if (moveEnd < s64(start) + duration) d = s32(std::max<s64>(moveEnd - start, 0));
    MoveAttachments(start, d, m_TargetPos, angle);
  }
}

void GameObject::SetScale(s32 percent) {
  if (percent == m_Scale) return;
  RemoveSurfaces(kAllSurfaces);
  m_ChangeFlags |= kChangedScale;
  m_Scale = percent;
  if (m_MapFlags & kMapBillboard)
    if (IMap* map = GetMap()) map->AddMovedPoint(m_TargetPos);
  ApplySurfaces(kAllSurfaces);
}

}  // namespace TAZ
