// A diagnostic pathfinder that passes every request to another one and counts the requests by
// distance in classes of doubling width, reporting the counts to the log when it goes away.
#pragma once
#include <vector>

#include "TAZ/pfPathfinder.h"

namespace TAZ {

class StatsPathfinder : public IPathfinder {
 public:
  static constexpr u32 kClassId = 0x70667374;  // "pfst"

  // Null when inner is null; otherwise a wrapper that owns inner.
  static StatsPathfinder* Create(IPathfinder* inner);
  // Deletes the inner pathfinder, then writes the report.
  ~StatsPathfinder() override;
  StatsPathfinder(const StatsPathfinder&) = delete;
  StatsPathfinder& operator=(const StatsPathfinder&) = delete;

  // The inner pathfinder reference, then the counts (u32 count, one int32 per class).
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }
  IPath* FindPath(const KOB::Point& start, const KOB::Point* first, const KOB::Point* last,
                  const PathParams& params) override;
  IPath* FindPathTo(const KOB::Point& start, const KOB::Point& goal,
                    const PathParams& params) override;
  void OnAreaChanged(const KOB::Box& box) override;
  Realm* GetRealm() const override;
  PathCosts* GetCosts() override;

  // 0 below 10 units, else floor(log2(d / 10)) + 1: class k covers [10 * 2^(k-1), 10 * 2^k).
  static s32 DistanceClass(const KOB::Point& a, const KOB::Point& b);
  const std::vector<s32>& GetCounts() const { return m_Counts; }
  void FreeUnclaimedPaths() override {
    if (m_Inner) m_Inner->FreeUnclaimedPaths();
  }
  IPathfinder* GetInner() const { return m_Inner; }
  // The report lines as written to the log channel "PFStats".
  std::vector<std::string> ReportLines() const;

  static StatsPathfinder* CreateForLoad() { return new StatsPathfinder(nullptr); }

 private:
  explicit StatsPathfinder(IPathfinder* inner) : m_Inner(inner) {}
  void Count(const KOB::Point& a, const KOB::Point& b);
  void Report();

  IPathfinder* m_Inner;
  std::vector<s32> m_Counts;
};

}  // namespace TAZ
