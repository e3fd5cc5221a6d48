// The brushes that paint the terrain's cell grids: terrain types on the 200-unit type cells,
// chosen between a flat and a steep type by the slope under each cell, and road classes on the
// 50-unit road and pass cells, along a drag or, with Shift, in a straight line from where the
// previous stroke ended. Both step through their types with the wheel.
#pragma once
#include <memory>

#include "editor/EditBrush.h"

namespace EDIT {

using KOB::u8;

// Paints both type grids (the displayed one and the base one a saved realm stores); a stroke's
// operation restores both.
class TerrainTypeBrush final : public IEditBrush, public KOB::CRefCounted {
 public:
  // Reads the slope threshold from the constant "VerticalTextureZThreshold".
  TerrainTypeBrush();
  ~TerrainTypeBrush() override { Detach(); }
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Stroke(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Shift held steps the steep type, otherwise the flat one.
  void Cycle(s32 step) override;
  // Every covered cell of the stroke box gets the flat type where the ground normal's |z| is
  // above the threshold, else the steep type.
  void Update() override;

  // One step of the flat or the steep type (wrapping), shown by the editor.
  void StepType(bool steep, bool next);
  // Steep type := flat type.
  void MirrorFlatToSteep();

  s32 GetFlatType() const { return m_Flat; }
  s32 GetSteepType() const { return m_Steep; }
  s32 GetLastTypeIndex() const { return m_LastType; }
  float GetThreshold() const { return m_Threshold; }
  void SetThreshold(float threshold) { m_Threshold = threshold; }
  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }

 private:
  void Stroke(const KOB::Point& p);
  // The types the editor state shows, so that a step starts from what the player sees.
  void TakeStateTypes();

  TAZ::Terrain* m_Terrain = nullptr;
  std::unique_ptr<u8[]> m_Snapshot;      // the displayed grid at the button press
  std::unique_ptr<u8[]> m_BaseSnapshot;  // the base grid at the button press
  std::unique_ptr<float[]> m_Weights;
  std::unique_ptr<u8[]> m_Slopes;  // flat or steep once a cell was covered in this stroke
  KOB::Point m_Older, m_Newer;
  KOB::Box m_StrokeBox;
  bool m_HasBox = false;
  float m_Threshold = 0;
  s32 m_Flat = 0, m_Steep = 0;
  s32 m_Radius = 0;
  s32 m_LastType = -1;
};

// Paints a road class (or clears roads, type -1) on the 50-unit cells. The stroke that follows a
// stroke on this terrain draws, with Shift held, a straight road from the previous stroke's end.
class RoadTypeBrush final : public IEditBrush, public KOB::CRefCounted {
 public:
  // The road class takes two bits of a cell: records past this index cannot be painted.
  static constexpr s32 kMaxRoadIndex = 3;

  RoadTypeBrush() { Attach(nullptr); }
  ~RoadTypeBrush() override { Detach(); }
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override;
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Steps through -1 (clear roads), 0 .. the last road index, -1 again.
  void Cycle(s32 step) override;
  // Every covered cell of the stroke box gets the road bit and class, or is cleared.
  void Update() override;

  void StepType(bool next);

  s32 GetRoadType() const { return m_RoadType; }
  s32 GetLastRoadIndex() const { return m_LastRoad; }
  const KOB::Point& GetLastEnd() const { return m_LastEnd; }
  bool IsLineMode() const { return m_LineMode; }
  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }

 private:
  void Stroke(const KOB::Point& q);
  // The grids changed over the box: roads and passability redrawn, surfaces stamped again.
  void RoadsChanged(const KOB::Box& box);
  // Whether a point stands on this terrain's map.
  bool OnMap(const KOB::Point& p) const;

  TAZ::Terrain* m_Terrain = nullptr;
  std::unique_ptr<u8[]> m_Snapshot;  // the road and pass grid at the button press
  std::unique_ptr<float[]> m_Weights;
  KOB::Point m_LastEnd;  // where the previous stroke ended; no point when none
  KOB::Point m_StrokePoint;
  KOB::Box m_StrokeBox;
  bool m_HasBox = false;
  bool m_LineMode = false;
  bool m_Refused = false;   // the stroke's road index cannot be stored: it paints nothing
  bool m_Deferred = false;  // a Shift line's walk: the grid is painted once at its end
  s32 m_RoadType = 0;
  s32 m_Radius = 0;
  s32 m_LastRoad = -1;
};

KOB::RCPtr<IEditBrush> CreateTerrainTypeBrush();
KOB::RCPtr<IEditBrush> CreateRoadTypeBrush();

// The script natives: "SetPrevRoadType" and "SetNextRoadType"; "SetPrevTerrainType",
// "SetNextTerrainType" and "MirrorVertHorzTerrain".
void RegisterRoadTypeNatives();
void RegisterTerrainTypeNatives();

}  // namespace EDIT
