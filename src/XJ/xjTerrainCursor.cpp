// The terrain point and the object under the mouse cursor.
#include "XJ/xjTerrainCursor.h"

#include <cmath>

#include "KOB/crTerminal.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjImm.h"

namespace XJ {

namespace {

// The differences are taken in double, so far-apart 32-bit coordinates cannot overflow. The result
// is cut to a whole unit: a distance of 89.9 returns 89.
std::int64_t Dist2D(const KOB::Point& a, const KOB::Point& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return std::int64_t(std::sqrt(dx * dx + dy * dy));
}

// e + (q - e) x num / den per coordinate, in 64 bits (den != 0).
KOB::Point RayAt(const KOB::Point& e, const KOB::Point& q, std::int64_t num, std::int64_t den) {
  // num / den is not held between 0 and 1, so the point may lie beyond q or behind e. The product
  // is formed before the division to keep the fraction.
  auto at = [&](std::int32_t a, std::int32_t b) {
    return std::int32_t(a + (std::int64_t(b) - a) * num / den);
  };
  return KOB::Point(at(e.x, q.x), at(e.y, q.y), at(e.z, q.z));
}

}  // namespace

KOB::Point ToWorldPoint(const Vec3& p) {
  // The cast cuts towards zero, so the 0.1 rescues a product that float rounding left just short:
  // 122.99999 becomes 123.
  return KOB::Point(std::int32_t(p.x * 100 + 0.1f), std::int32_t(p.y * 100 + 0.1f),
                    std::int32_t(p.z * 100 + 0.1f));
}

Vec3 CursorRayDirection(const Frame& frame, const Camera& camera, float cx, float cy) {
  const float n = camera.nearZ;
  // The result is not a unit vector: its part along f is the near distance, and cx = 1 adds
  // tan(fovX / 2) times that sideways. Positive cy points against rotation[1], hence the
  // subtraction.
  const Vec3 f = Normalize(frame.rotation[2]);
  return f * n + frame.rotation[0] * (cx * std::tan(camera.fovX / 2) * n) -
         frame.rotation[1] * (cy * std::tan(camera.fovY / 2) * n);
}

// Measures the horizontal miss at up to three points of the ray: at the object's base height, at
// its top height and where the ray passes nearest in plan. score is written only when the result
// is true.
bool ScorePick(const KOB::Point& e, const KOB::Point& q, const KOB::Point& c, std::int32_t h,
               std::int32_t t, std::int32_t& score) {
  std::int64_t best = 1000000000;
  bool hit = false;
  // A level ray has no single crossing with the base or top height, and den would be zero.
  if (e.z != q.z) {
    const std::int64_t den = std::int64_t(q.z) - e.z;
    // With e.z 1000, q.z 0 and c.z 200 the fraction is -800 / -1000, so the point lies 0.8 of the
    // way from eye to cursor.
    const std::int64_t d1 = Dist2D(RayAt(e, q, std::int64_t(c.z) - e.z, den), c);
    if (d1 < h) {
      hit = true;
      best = d1;
    }
    const std::int64_t d2 = Dist2D(RayAt(e, q, std::int64_t(c.z) + t - e.z, den), c);
    if (d2 < h) {
      hit = true;
      best = std::min(best, d2);
    }
  }
  const double vx = double(q.x) - e.x, vy = double(q.y) - e.y, vz = double(q.z) - e.z;
  const double wx = double(c.x) - e.x, wy = double(c.y) - e.y;
  const double len2 = vx * vx + vy * vy;
  // A vertical ray has no nearest point of its own: every point of it lies at the eye's x and y.
  const double s = len2 > 0 ? (vx * wx + vy * wy) / len2 : 0.0;
  const KOB::Point m(std::int32_t(e.x + vx * s), std::int32_t(e.y + vy * s), std::int32_t(e.z + vz * s));
  const std::int64_t dm = Dist2D(m, c);
  // The nearest point counts only between base and top. It then replaces the earlier distances,
  // while a failure here still leaves a base or top hit standing.
  if (dm < h && c.z <= m.z && std::int64_t(m.z) <= std::int64_t(c.z) + t) {
    best = dm;
  } else if (!hit) {
    return false;
  }
  const double dx = double(c.x) - e.x, dy = double(c.y) - e.y, dz = double(c.z) + t / 2 - e.z;
  // An object whose middle is 1000 from the eye, missed by 40, scores 1000 + 5 x 40 = 1200; lower
  // is better.
  score = std::int32_t(std::int64_t(std::sqrt(dx * dx + dy * dy + dz * dz)) + 5 * best);
  return true;
}

// Every path returns kGoOn, so one hit does not end the enumeration and later candidates can still
// beat it.
int TEnumTerrainCursor::Visit(TAZ::IMapObject* mapObject) {
  static const KOB::Atom kEntity("entity"), kBuildingClass("building_class"), kScaffolding("Scaffolding"),
      kUnit("Unit"), kSelection("Selection");
  TAZ::GameObject* object = mapObject->AsGameObject();
  if (!object) return kGoOn;
  // The idle state stays in use for scaffolding, which is measured by the entity of the building
  // it names rather than its own.
  TAZ::s32 state = TAZ::GetIdleStateIndex();
  const TAZ::Entity* entity = nullptr;
  TAZ::IClass* cls = object->GetClass();
  if (cls && cls->IsDerivedFromName(kScaffolding)) {
    const char* building = object->GetClassInstance().GetMemberString(kBuildingClass);
    TAZ::IClass* bc = building ? TAZ::FindClass(KOB::Atom(building)) : nullptr;
    entity = bc ? TAZ::FindEntity(bc->GetStaticString(kEntity).c_str()) : nullptr;
  } else {
    entity = object->GetEntity();
    state = object->GetState();
  }
  if (!entity) return kGoOn;
  KOB::Point boxMin, boxMax;
  entity->GetStateBBox(state, boxMin, boxMax);
  const TAZ::s32 worldScale = object->GetWorldScale();
  KOB::Point centre;
  std::int32_t radius;
  TAZ::s32 first = -1, end = -1;
  const TAZ::s32 selection = TAZ::GetSpotTypeId(kSelection);
  if (selection != -1) entity->GetSpotRange(state, selection, first, end);
  // Without a selection spot both indices keep -1 and the shape comes from the fallbacks below.
  if (first >= 0 && end > first) {
    centre = object->LocalToWorld(entity->GetSpotPos(first));
    // Scale 50 at world scale 100 gives a radius of 300.
    radius = std::int32_t(std::int64_t(entity->GetSpotScale(first)) * worldScale * 6 / 100);
  } else if (cls && cls->IsDerivedFromName(kUnit)) {
    centre = object->GetVisualPos();
    radius = 90;
  } else {
    const KOB::Point a = object->LocalToWorld(boxMin), b = object->LocalToWorld(boxMax);
    centre = KOB::Point(std::int32_t((std::int64_t(a.x) + b.x) / 2), std::int32_t((std::int64_t(a.y) + b.y) / 2),
                        object->GetVisualPos().z);
    // Half the box's diagonal in plan: world corners (0, 0) and (600, 800) give centre (300, 400)
    // and radius 500.
    radius = std::int32_t(Dist2D(centre, b));
  }
  const std::int32_t height = std::int32_t(std::int64_t(worldScale) * boxMax.z / 100);
  std::int32_t score = 0;
  if (!ScorePick(m_Eye, m_Cursor, centre, radius, height, score)) return kGoOn;
  // On equal scores the object visited last wins.
  if (score <= m_BestScore) {
    m_BestScore = score;
    m_BestHandle = object->GetHandle();
  }
  return kGoOn;
}

// The stored eye and cursor point are left as they are until the next cast.
void TerrainCursor::SetMap(TAZ::Realm* realm) {
  m_Realm = realm;
  m_Terrain = realm ? realm->GetTerrain() : nullptr;
}

// Use hit only when the result is 1; without a terrain it is not written.
int TerrainCursor::Raycast(const Vec3& start, const Vec3& direction, Vec3& hit) const {
  if (!m_Terrain) return 0;
  const TAZ::Vec3 origin{start.x * 100, start.y * 100, start.z * 100};
  const TAZ::Vec3 dir{direction.x * 100, direction.y * 100, direction.z * 100};
  TAZ::Vec3 out;
  const int result = m_Terrain->IntersectRay(origin, dir, out, 1.0f, true);
  hit = {out.x * 0.01f, out.y * 0.01f, out.z * 0.01f};
  return result;
}

void TerrainCursor::CastRay(const Vec3& eye, const Vec3& direction) {
  // The eye is stored even when the ray misses, whereas an inactive window in Update leaves the
  // previous eye.
  m_Eye = ToWorldPoint(eye);
  Vec3 hit;
  if (Raycast(eye, direction, hit) == 1) m_Cursor = ToWorldPoint(hit);
  else m_Cursor = KOB::Point(kNone, kNone, kNone);
}

void TerrainCursor::Update(const Frame& frame, const Camera& camera) {
  if (!KOB::Terminal::IsActive()) {
    m_Cursor = KOB::Point(kNone, kNone, kNone);
    return;
  }
  float cx = 0, cy = 0;
  KOB::Terminal::GetCursorNormalized(cx, cy);
  CastRay(frame.position, CursorRayDirection(frame, camera, cx, cy));
}

// Returns 0 when there is no point, no map or no object hit. It works from the last cast, so
// Update or CastRay must come first.
std::int32_t TerrainCursor::Pick(bool selectableOnly) const {
  if (m_Cursor == KOB::Point(kNone, kNone, kNone) || !m_Realm || !m_Realm->GetMap()) return 0;
  const std::int32_t r = TAZ::GetEntitiesMaxRadius();
  // Widened by the largest entity radius, so objects centred away from the cursor point but
  // reaching it are enumerated.
  KOB::Box box(KOB::Point(m_Cursor.x - r, m_Cursor.y - r), KOB::Point(m_Cursor.x + r + 1, m_Cursor.y + r + 1));
  // Taking in the eye adds the ground under the whole ray, where a tall object may stand in front
  // of the cursor point.
  box.Include(m_Eye);
  TEnumTerrainCursor e(m_Eye, m_Cursor, selectableOnly);
  m_Realm->GetMap()->EnumerateBox(box.min.x, box.min.y, KOB::kNoHeight, box.max.x, box.max.y,
                                       KOB::kNoHeight, &e);
  return e.GetBestHandle();
}

void TerrainCursor::DrawMarker() const {
  if (m_Cursor.x == kNone && m_Cursor.y == kNone && m_Cursor.z == kNone) return;
  DebugDraw::Sphere({m_Cursor.x * 0.01f, m_Cursor.y * 0.01f, m_Cursor.z * 0.01f, 1.2f}, 0xFFFFFFFF);
}

}  // namespace XJ
