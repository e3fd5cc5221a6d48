// Picking under the cursor: the terrain point the mouse points at, found once a rendered frame
// by a ray from the camera, and on request the object nearest that ray.
#pragma once
#include <cstdint>

#include "KOB/crGeometry.h"
#include "TAZ/geMap.h"
#include "XJ/xjSceneMath.h"

namespace TAZ {
class Realm;
class Terrain;
}

namespace XJ {

// The world point of a renderer point: (int)(value x 100 + 0.1) per coordinate.
KOB::Point ToWorldPoint(const Vec3& p);
// The ray through the normalised cursor (-1 to 1 from the client centre) from a camera frame.
Vec3 CursorRayDirection(const Frame& frame, const Camera& camera, float cx, float cy);

// One candidate of the pick, in world units: eye e, cursor point q, the object's centre c, its
// picking radius and height. True when the ray passes within the radius; score is then the
// distance from the eye to the object's middle plus five times the ray's horizontal miss. A ray
// straight down (eye above the cursor point) is measured at the eye's x and y.
bool ScorePick(const KOB::Point& e, const KOB::Point& q, const KOB::Point& c, std::int32_t radius,
               std::int32_t height, std::int32_t& score);

class TEnumTerrainCursor : public TAZ::IMapEnum {
 public:
  TEnumTerrainCursor(const KOB::Point& eye, const KOB::Point& cursor, bool selectableOnly)
      : m_Eye(eye), m_Cursor(cursor), m_SelectableOnly(selectableOnly) {}
  int Visit(TAZ::IMapObject* object) override;
  TAZ::u32 GetRequiredFlags() override { return m_SelectableOnly ? 0x100000u : 0u; }
  std::int32_t GetBestHandle() const { return m_BestHandle; }
  std::int32_t GetBestScore() const { return m_BestScore; }

 private:
  KOB::Point m_Eye, m_Cursor;
  std::int32_t m_BestScore = 1000000000;
  std::int32_t m_BestHandle = 0;
  bool m_SelectableOnly;
};

class TerrainCursor {
 public:
  static constexpr std::int32_t kNone = 0x7FFFFFFF;

  void SetMap(TAZ::Realm* realm);
  // Casts the ray through the cursor; a missed ray or an inactive window leaves no point.
  void Update(const Frame& frame, const Camera& camera);
  // In renderer units; 1 on a hit.
  int Raycast(const Vec3& start, const Vec3& direction, Vec3& hit) const;
  const KOB::Point& GetPosition() const { return m_Cursor; }
  const KOB::Point& GetEye() const { return m_Eye; }
  std::int32_t GetObject() const { return Pick(false); }
  std::int32_t GetObjectFlagged() const { return Pick(true); }
  void DrawMarker() const;
  // The ray from a renderer point along a direction, as Update casts it (tests, tools).
  void CastRay(const Vec3& eye, const Vec3& direction);

 private:
  std::int32_t Pick(bool selectableOnly) const;

  TAZ::Realm* m_Realm = nullptr;
  const TAZ::Terrain* m_Terrain = nullptr;
  KOB::Point m_Cursor{0, 0, kNone};
  KOB::Point m_Eye{0, 0, kNone};
};

}  // namespace XJ
