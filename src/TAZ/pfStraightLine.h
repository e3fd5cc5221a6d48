// The pathfinder without search: a straight line from the start to the goal, walked one step
// length at a time.
#pragma once
#include "TAZ/pfPathfinder.h"

namespace TAZ {

class Terrain;

// One walk along a line fixed by its two ends. As no search stands behind it, the overrides for
// locking, replanning and box tests do nothing or give a fixed answer.
class StraightLinePath : public IPath {
 public:
  static constexpr u32 kClassId = 0x736C7074;  // "slpt"

  StraightLinePath(const KOB::Point& start, const KOB::Point& goal, const PathParams& params);

  // Started (byte); start, goal; the four parameters; current point; step vector.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  int GetNextStep(KOB::Point& point, s32& time) override;
  KOB::Point GetCurrentPoint() const override { return m_Current; }
  bool IsPartial() const override { return false; }
  KOB::Point GetFinalPoint() const override { return m_Goal; }
  std::vector<KOB::Point> GetGoals() const override { return {m_Goal}; }
  int GetState() const override;
  PathParams GetParams() const override { return m_Params; }
  s32 GetDestLock() const override { return 0; }
  void LockDestination(s32) override {}
  bool IntersectsBox(const KOB::Box&) override { return false; }
  void Invalidate() override {}
  bool NeedsReplan() const override { return false; }
  void Replan() override {}
  void GetWaypoints(std::vector<KOB::Point>& out, bool& partial) const override;
  void SetWaypoints(const std::vector<KOB::Point>& points, bool partial) override;

  KOB::Point GetStepVector() const { return m_Step; }
  // The object has no meaningful ends until Persist has read them.
  static StraightLinePath* CreateForLoad() { return new StraightLinePath; }

 private:
  StraightLinePath() = default;
  void ComputeStep();

  // Set by the first GetNextStep, even one that finds the walk already at its goal. From then on
  // the waypoints can be neither read nor replaced.
  bool m_Started = false;
  KOB::Point m_Start;
  KOB::Point m_Goal;
  PathParams m_Params;
  KOB::Point m_Current;
  // Offset of the next full step, derived from the current point, the goal and the step length. It
  // keeps its last value after the landing on the goal.
  KOB::Point m_Step;
};

// Creates a new StraightLinePath for each request it accepts and keeps no pointer to it.
class StraightLinePF : public IPathfinder {
 public:
  static constexpr u32 kClassId = 0x736C7066;  // "slpf"

  explicit StraightLinePF(Realm* realm);

  // The realm reference; loading takes the terrain from the realm.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }
  IPath* FindPath(const KOB::Point& start, const KOB::Point* first, const KOB::Point* last,
                  const PathParams& params) override;
  IPath* FindPathTo(const KOB::Point& start, const KOB::Point& goal,
                    const PathParams& params) override;
  // Nothing is cached from the terrain's cells, so a changed area needs no refresh.
  void OnAreaChanged(const KOB::Box&) override {}
  Realm* GetRealm() const override { return m_Realm; }
  // Costs play no part in a straight line; callers must expect null.
  PathCosts* GetCosts() override { return nullptr; }

  // Without a realm it refuses requests until Persist supplies one.
  static StraightLinePF* CreateForLoad() { return new StraightLinePF(nullptr); }

 private:
  bool Inside(const KOB::Point& p) const;
  Realm* m_Realm;
  // Taken from the realm and not saved; null when there is no realm.
  Terrain* m_Terrain;
};

}  // namespace TAZ
