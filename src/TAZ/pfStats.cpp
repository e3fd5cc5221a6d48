/*
 * Counts pathfinding requests by distance and hands them on to an inner pathfinder, whose answer
 * goes back unchanged. Both request methods pass through Count, which turns the distance into a
 * class and grows the count table on demand. The destructor logs the table as text, and Persist
 * carries it across a save together with the inner pathfinder.
 */
#include "TAZ/pfStats.h"

#include <cstdio>
#include <string>

#include "KOB/crDebug.h"

namespace TAZ {

namespace {

KOB::Debug::Category g_CatPFStats("PFStats", true, 0);

}  // namespace

StatsPathfinder* StatsPathfinder::Create(IPathfinder* inner) {
  return inner ? new StatsPathfinder(inner) : nullptr;
}

StatsPathfinder::~StatsPathfinder() {
  delete m_Inner;
  Report();
}

s32 StatsPathfinder::DistanceClass(const KOB::Point& a, const KOB::Point& b) {
  using Wide = unsigned __int128;
  // Height enters the distance only when both points have one.
  const bool is3D = a.z != KOB::kNoHeight && b.z != KOB::kNoHeight;
  // Two coordinates can differ by up to 2^32 - 1, so a sum of squares may not fit 64 bits and is
  // built in 128.
  auto sq = [](s64 d) { return Wide(d < 0 ? u64(-d) : u64(d)) * (d < 0 ? u64(-d) : u64(d)); };
  Wide s = sq(s64(a.x) - b.x) + sq(s64(a.y) - b.y);
  if (is3D) s += sq(s64(a.z) - b.z);
  // The squared distance saturates at 64 bits, as the distance itself is at most 2^32.
  const u64 d = ISqrt64(s >> 64 ? ~u64(0) : u64(s));
  if (d < 10) return 0;
  // The halvings count the class: d = 45 gives q = 4, halved twice to 1, so k = 2 and the class is
  // 3, which covers [40, 80).
  u64 q = d / 10;
  s32 k = 0;
  while (q > 1) {
    q >>= 1;
    ++k;
  }
  return k + 1;
}

void StatsPathfinder::Count(const KOB::Point& a, const KOB::Point& b) {
  const size_t k = size_t(DistanceClass(a, b));
  if (m_Counts.size() < k + 1) m_Counts.resize(k + 1, 0);
  ++m_Counts[k];
}

IPath* StatsPathfinder::FindPath(const KOB::Point& start, const KOB::Point* first,
                                 const KOB::Point* last, const PathParams& params) {
  // Just the first goal of the range is counted, however many follow it; an empty range is passed
  // on uncounted.
  if (first && first != last) Count(start, *first);
  return m_Inner ? m_Inner->FindPath(start, first, last, params) : nullptr;
}

IPath* StatsPathfinder::FindPathTo(const KOB::Point& start, const KOB::Point& goal,
                                   const PathParams& params) {
  Count(start, goal);
  return m_Inner ? m_Inner->FindPathTo(start, goal, params) : nullptr;
}

void StatsPathfinder::OnAreaChanged(const KOB::Box& box) {
  if (m_Inner) m_Inner->OnAreaChanged(box);
}

Realm* StatsPathfinder::GetRealm() const { return m_Inner ? m_Inner->GetRealm() : nullptr; }

PathCosts* StatsPathfinder::GetCosts() { return m_Inner ? m_Inner->GetCosts() : nullptr; }

std::vector<std::string> StatsPathfinder::ReportLines() const {
  std::vector<std::string> lines;
  if (m_Counts.empty()) return lines;
  s64 total = 0;
  char text[128];
  for (size_t k = 0; k < m_Counts.size(); ++k) {
    total += m_Counts[k];
    if (m_Counts[k] == 0) continue;
    // Inverts DistanceClass: k = 3 gives lo = 10 << 2 = 40 and hi = 10 << 3 = 80. Class 0 is
    // apart, as its shift would be negative.
    const s64 lo = k == 0 ? 0 : s64(10) << (k - 1), hi = s64(10) << k;
    std::snprintf(text, sizeof text, "%d pathfinding requests in range [%lld,%lld)",
                  int(m_Counts[k]), (long long)lo, (long long)hi);
    lines.push_back(text);
  }
  std::snprintf(text, sizeof text, "TOTAL pathfinding requests: %lld", (long long)total);
  lines.push_back(text);
  return lines;
}

void StatsPathfinder::Report() {
  for (const std::string& line : ReportLines()) KOB::Debug::Log(g_CatPFStats, "%s", line.c_str());
}

void StatsPathfinder::Persist(KOB::IPersistStream* stream) {
  IPathfinder* inner = PersistOwned(stream, m_Inner);
  if (!stream->IsWriting()) m_Inner = inner;
  u32 count = u32(m_Counts.size());
  stream->PersistU32(&count);
  if (!stream->IsWriting()) {
    // Classes reach 30 at most (distances below 2^33): more is a corrupt record.
    if (count > 64) KOB_THROW(KOB::Persist::Exception);
    KOB::Persist::CheckCount(stream, s32(count), 4);
    m_Counts.assign(count, 0);
  }
  // Serves both directions, since loading has just sized the table to the stored count.
  for (s32& c : m_Counts) stream->PersistS32(&c);
}

}  // namespace TAZ
