// The section profiler with its CSV and XML reports, and the global tick profile.
#pragma once
#include <string>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crTypes.h"

namespace KOB {

// Report files are written through the file system's mount "write" into this folder, under the
// given name reduced to its last path component with unsafe characters replaced.
constexpr const char* kProfileFolder = "write/profiles";
// "write/profiles/" + the safe form of name ("profile" when nothing is left of it).
std::string ProfileReportPath(const char* name);

// Times named sections with the monotonic clock in nanosecond ticks. Main thread only; entering
// and leaving allocate nothing (sections are added beforehand).
class Profiler {
 public:
  using TickClock = u64 (*)();
  using MsClock = u32 (*)();

  // The global instance, between Create and Destroy.
  static Profiler* Create();
  static void Destroy();
  static Profiler* Get();

  // Null clocks: the monotonic clock.
  explicit Profiler(TickClock ticks = nullptr, MsClock ms = nullptr);

  int AddSection(const char* name, const char* group);
  void EnterSection(int index);
  void LeaveSection(int index);
  void Start();
  void Reset();
  void Stop();
  bool IsRunning() const { return m_Running; }

  void FormatCSV(std::string& out) const;
  // XML when the name is shorter than 4 characters or ends in ".xml" (any case), else CSV; see
  // ProfileReportPath for where it goes. A file that cannot be written is skipped.
  bool Save(const char* fileName);
  bool SaveToBlock(RCPtr<IBlock> block);
  void WriteXML(const char* fileName);

  struct Section {
    std::string name, group;
    u32 openCount = 0;
    u64 minimum = 0xFFFFFFFFu, maximum = 0, total = 0, entryTicks = 0;
    u32 calls = 0;
  };
  const std::vector<Section>& GetSections() const { return m_Sections; }

 private:
  void Account(Section& s, u64 now);
  std::string FormatXML() const;

  std::vector<Section> m_Sections;
  u32 m_RunStart = 0, m_RunTime = 0;
  u64 m_RunStartTicks = 0, m_RunTicks = 0;
  bool m_Running = false;
  TickClock m_Ticks;
  MsClock m_Ms;
};

// A simpler process-wide profile of named tick totals, reported in the profiler's CSV columns.
namespace GlobalProfile {
void Reset();
void SetStopped(bool stopped);
// Counts one call of the named entry taking ticks.
void AddTicks(const char* name, u64 ticks);
void FormatCSV(std::string& out);
void WriteCSV(const char* fileName);
}  // namespace GlobalProfile

}  // namespace KOB
