// The waypoint path the grid search makes: walked one step of at most one and a half step lengths
// per call, slower or faster on roads, marked for replanning when the terrain under it changes.
#pragma once
#include "TAZ/pfPathfinder.h"

namespace TAZ {

class AStarPathfinder;

// Whether the segment p-q meets the box (x and y); products in 64 bits.
bool SegmentIntersectsBox(const KOB::Point& p, const KOB::Point& q, const KOB::Box& box);

class CPath : public IPath {
 public:
  static constexpr u32 kClassId = 0x70617468;  // "path"

  // Waypoints end first; enters itself in the pathfinder's live paths.
  CPath(AStarPathfinder* pathfinder, std::vector<KOB::Point> goals,
        std::vector<KOB::Point> waypoints, const PathParams& params, bool partial);
  ~CPath() override;
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // Pathfinder reference, the four parameters, goals and waypoints (u32 count, x y z each),
  // current step time, current point, target, bounds, then partial, started, invalid, failed.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  int GetNextStep(KOB::Point& point, s32& time) override;
  KOB::Point GetCurrentPoint() const override { return {m_Current.x, m_Current.y}; }
  bool IsPartial() const override { return m_Partial; }
  KOB::Point GetFinalPoint() const override;
  std::vector<KOB::Point> GetGoals() const override { return m_Goals; }
  int GetState() const override;
  PathParams GetParams() const override { return m_Params; }
  s32 GetDestLock() const override { return 0; }
  void LockDestination(s32) override {}
  bool IntersectsBox(const KOB::Box& box) override;
  void Invalidate() override { m_Invalid = true; }
  bool NeedsReplan() const override;
  void Replan() override;
  void GetWaypoints(std::vector<KOB::Point>& out, bool& partial) const override;
  void SetWaypoints(const std::vector<KOB::Point>& points, bool partial) override;

  // The pathfinder is going away: the path stays walkable but cannot replan.
  void DetachPathfinder() { m_Pathfinder = nullptr; }
  AStarPathfinder* GetPathfinder() const { return m_Pathfinder; }
  bool IsStarted() const { return m_Started; }
  bool IsInvalid() const { return m_Invalid; }
  KOB::Point GetTarget() const { return m_Target; }
  const KOB::Box& GetBounds() const { return m_Bounds; }
  s32 GetCurrentStepTime() const { return m_CurrentStepTime; }

  static CPath* CreateForLoad() { return new CPath; }

 private:
  CPath() = default;
  void Start();
  void UpdateSpeed();
  void AdvanceWaypoint();
  void UpdateBounds();
  bool AtEnd() const { return m_Waypoints.empty() && m_Current == m_Target; }

  AStarPathfinder* m_Pathfinder = nullptr;
  PathParams m_Params;
  std::vector<KOB::Point> m_Goals;
  std::vector<KOB::Point> m_Waypoints;
  s32 m_CurrentStepTime = 0;
  KOB::Point m_Current;
  KOB::Point m_Target;
  KOB::Box m_Bounds;
  bool m_Partial = false;
  bool m_Started = false;
  bool m_Invalid = false;
  bool m_Failed = false;
};

// Points as a u32 count followed by x, y, z each; reading checks the count against the bytes
// left.
void PersistPoints(KOB::IPersistStream* stream, std::vector<KOB::Point>& points);
void PersistPoint(KOB::IPersistStream* stream, KOB::Point& p);

}  // namespace TAZ
