// Levelling the ground under a new object: which height the samples under its body can be
// flattened to without making the slopes around too steep, whether the ground under it and its
// surroundings is dry and passable, and writing the level and clearing roads.
#pragma once
#include "KOB/crTypes.h"
#include "ZUN/rules/FootprintGrid.h"
#include "ZUN/rules/PlacementRequest.h"

namespace TAZ {
class Terrain;
}

namespace ZUN {

using KOB::u16;
using KOB::u64;

class LevelingPlan {
 public:
  LevelingPlan(const PlacementRequest& request, const Footprint& footprint);

  bool Water() const { return m_Water; }
  bool GroundOk() const { return m_GroundOk; }
  bool HasRange() const { return m_High >= m_Low; }
  bool Accepts(u16 h) const { return HasRange() && m_Low <= h && h <= m_High; }
  u16 Low() const { return m_Low; }
  u16 High() const { return m_High; }
  u16 MinHeight() const { return m_Min; }
  u16 MaxHeight() const { return m_Max; }
  s32 Count() const { return m_Count; }
  s32 Step() const { return m_Step; }
  // (sum + count / 2) / count; 0 without samples.
  u16 MeanHeight() const;

  // Writes the level into the covered body samples and marks the heights changed.
  void Apply(u16 level);
  // Clears the pass cells under the body and re-applies the ground around them.
  void ClearRoads();

  const FootprintGrid& BodyCells() const { return m_Body; }
  const FootprintGrid& GroundCells() const { return m_Ground; }
  const PolygonSet& CellOutline() const { return m_CellOutline; }
  const PolygonSet& Contour() const { return m_Contour; }
  const PolygonSet& GroundOutline() const { return m_GroundOutline; }

 private:
  void ConstrainByNeighbour(s32 covered, s32 outside);
  void CheckGround(const TAZ::Terrain& t);

  FootprintGrid m_Body;
  FootprintGrid m_Ground;
  PlacementRequest m_Request;
  Footprint m_Footprint;
  PolygonSet m_CellOutline, m_Contour, m_GroundOutline;
  u16 m_Min = 0, m_Max = 0;
  u64 m_Sum = 0;
  s32 m_Count = 0;
  u16 m_Low = 1, m_High = 0;
  s32 m_Step = 0;
  s32 m_Slope = 0;
  bool m_GroundOk = false;
  bool m_Water = false;
};

// Whether a terrain triangle's height spread stays below the passable step of
// "MaxPassableTerrainSlope" (read once per run).
bool IsPassableTriangle(u16 h1, u16 h2, u16 h3);
// Forgets the passable step so that the next use reads the constant again (tests).
void ResetPassableStep();

}  // namespace ZUN
