/*
 * Measures how long named parts of the program take and writes the figures as CSV or XML reports.
 * A Profiler owns sections addressed by index: AddSection, then Start, then matching EnterSection
 * and LeaveSection calls, then Save, which stops the run, writes it and begins a new one.
 * GlobalProfile is a separate set of totals kept by name, where callers pass in tick counts they
 * measured themselves. Both divide ticks by the rate found from the run's ticks and milliseconds,
 * and both write through WriteReport, which puts the file in the profile folder.
 */
#include "KOB/crProfiler.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "KOB/fs.h"
#include "platform/plTime.h"

namespace KOB {

namespace {

std::unique_ptr<Profiler> g_Profiler;

u64 MonotonicTicks() { return platform::MonotonicNs(); }

template <class... Args>
void Append(std::string& out, const char* format, Args... args) {
  char line[1024];
  const int n = std::snprintf(line, sizeof line, format, args...);
  // snprintf returns the length the full text would have had, so the count is capped at what the
  // buffer holds: output past 1023 characters is cut.
  if (n > 0) out.append(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
}

std::string Doubled(const std::string& text, char quote) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  return out;
}

// Line ends become the two characters \n or \r, and a backslash is doubled so that a real
// backslash before an n can still be told from a line end.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Ticks per microsecond; the clock ticks in nanoseconds, so at least 1.
u64 TicksPerMicro(u64 ticks, u32 ms) {
  // Run over 5000 ms with 5000000000 ticks, this gives 1000. A zero run time or a slower clock
  // gives 1, because callers divide by the result.
  const u64 perMicro = ms ? ticks / ms / 1000 : 0;
  return perMicro ? perMicro : 1;
}

// One CSV line per timed entry, in the profiler's column layout.
void AppendCSVLine(std::string& out, const std::string& group, const std::string& name, u32 calls,
                   u64 minimum, u64 maximum, u64 total, u64 perMicro, u64 runTicks) {
  // calls must not be zero, since the mean divides by it; callers skip entries without calls.
  const double fraction = runTicks ? double(total) / double(runTicks) : 0.0;
  Append(out, "\"%s\";\"%s\";%d;%lld;%lld;%lld;%lld;%1.5f;%2.2f\n", group.c_str(),
         Doubled(name, '"').c_str(), int(calls), (long long)(minimum / perMicro),
         (long long)(maximum / perMicro), (long long)(total / (u64(calls) * perMicro)),
         (long long)(total / perMicro), fraction, fraction * 100);
}

bool WriteReport(const char* fileName, const std::string& text) {
  try {
    try {
      FS::CreateFolder(kProfileFolder);
    } catch (const Exception&) {
      // Already there, or not creatable: opening the file decides.
    }
    RCPtr<IBlock> file;
    FS::OpenFile(file, ProfileReportPath(fileName).c_str(),
                 FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
    file->SetSize(u32(text.size()));
    if (!text.empty()) file->Write(0, text.data(), u32(text.size()));
    file->Flush();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The extension is compared without regard to case. A name of fewer than four characters also
// counts as XML, so "a.c" gets an XML report and "run.csv" a CSV one.
bool IsXmlName(const std::string& name) {
  if (name.size() < 4) return true;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return tail == ".XML";
}

}  // namespace

// Keeps the last path component and replaces characters outside the allowed set, so the report
// stays inside the profile folder: "../logs/my run.csv" becomes my_run.csv there. A null or empty
// name, or one ending in a slash, becomes "profile".
std::string ProfileReportPath(const char* name) {
  std::string text = name ? name : "";
  const std::size_t slash = text.find_last_of("/\\");
  if (slash != std::string::npos) text = text.substr(slash + 1);
  for (char& c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    if (!safe) c = '_';
  }
  if (!text.empty() && text[0] == '.') text[0] = '_';  // no hidden files, no "." or ".."
  if (text.empty()) text = "profile";
  return std::string(kProfileFolder) + "/" + text;
}

// Returns the existing profiler if there is one. g_Profiler keeps ownership, so the pointer is
// valid until Destroy.
Profiler* Profiler::Create() {
  if (!g_Profiler) g_Profiler = std::make_unique<Profiler>();
  return g_Profiler.get();
}
void Profiler::Destroy() { g_Profiler.reset(); }
Profiler* Profiler::Get() { return g_Profiler.get(); }

// The monotonic clock is consistent across processors, so the process keeps its affinity.
Profiler::Profiler(TickClock ticks, MsClock ms)
    : m_Ticks(ticks ? ticks : MonotonicTicks), m_Ms(ms ? ms : platform::TickMs) {
  m_Sections.reserve(16);
}

// The returned index is the handle for EnterSection and LeaveSection. Names are not compared, so
// adding the same name twice makes two sections.
int Profiler::AddSection(const char* name, const char* group) {
  Section s;
  s.name = name ? name : "";
  s.group = group ? group : "";
  m_Sections.push_back(std::move(s));
  return int(m_Sections.size()) - 1;
}

// Nested entries of one section count as a single call, timed from the outermost entry to the
// matching leave. openCount changes even while stopped, so pairs that span a Start or Stop stay
// balanced.
void Profiler::EnterSection(int index) {
  if (index < 0 || std::size_t(index) >= m_Sections.size()) return;
  Section& s = m_Sections[std::size_t(index)];
  if (++s.openCount == 1 && m_Running) s.entryTicks = m_Ticks();
}

void Profiler::LeaveSection(int index) {
  if (index < 0 || std::size_t(index) >= m_Sections.size()) return;
  Section& s = m_Sections[std::size_t(index)];
  // A leave without an enter is ignored; the unsigned count would otherwise wrap around.
  if (s.openCount == 0) return;
  if (--s.openCount == 0 && m_Running) Account(s, m_Ticks());
}

void Profiler::Account(Section& s, u64 now) {
  const u64 d = now - s.entryTicks;
  if (d < s.minimum) s.minimum = d;
  if (d > s.maximum) s.maximum = d;
  s.total += d;
  ++s.calls;
}

void Profiler::Start() {
  if (m_Running) return;
  // Set before the call, because Reset does nothing while the profiler is stopped.
  m_Running = true;
  Reset();
}

void Profiler::Reset() {
  if (!m_Running) return;
  m_RunStart = m_Ms();
  m_RunStartTicks = m_Ticks();
  m_RunTime = 0;
  m_RunTicks = 0;
  for (Section& s : m_Sections) {
    s.minimum = 0xFFFFFFFFu;
    s.maximum = s.total = 0;
    s.calls = 0;
    // A section that is already open keeps its open count and is timed from the start of the new
    // run.
    s.entryTicks = m_RunStartTicks;
  }
}

// Sections still open are charged up to now as one call each. They stay open, so their later
// LeaveSection lowers the count without adding time again, unless a new run has begun by then.
void Profiler::Stop() {
  if (!m_Running) return;
  const u64 now = m_Ticks();
  for (Section& s : m_Sections)
    if (s.openCount > 0) Account(s, now);
  m_RunTicks += now - m_RunStartTicks;
  m_RunTime += m_Ms() - m_RunStart;
  m_Running = false;
}

// Meant for a stopped profiler: the run time and the time of open sections are added in Stop. A
// run shorter than one millisecond step has no rate to divide by, so it gets a placeholder row and
// no sections.
void Profiler::FormatCSV(std::string& out) const {
  Append(out,
         "%.2g;(name);(called);(min time);(max time);(mean time);(total time);(total "
         "fraction);(percentage)\n",
         m_RunTime / 1000.0);
  if (m_RunTime == 0) {
    out += "1;;;;;;;;\n";
    return;
  }
  // Ticks per microsecond: milliseconds times 1000 are the microseconds of the run.
  Append(out, "%lld;;;;;;;;\n", (long long)(m_RunTicks / (u64(m_RunTime) * 1000)));
  const u64 perMicro = TicksPerMicro(m_RunTicks, m_RunTime);
  for (const Section& s : m_Sections)
    if (s.calls)
      AppendCSVLine(out, s.group, s.name, s.calls, s.minimum, s.maximum, s.total, perMicro,
                    m_RunTicks);
}

// Restarting clears the figures, so each report covers the time since the run began or was last
// reset. The result is true even when writing fails.
bool Profiler::Save(const char* fileName) {
  if (!fileName) return true;
  const bool wasRunning = m_Running;
  Stop();
  const std::string path = ProfileReportPath(fileName);
  // Judged on the cleaned name, the one the file will really have.
  if (IsXmlName(path.substr(path.rfind('/') + 1))) {
    WriteXML(fileName);
  } else {
    std::string text;
    FormatCSV(text);
    WriteReport(fileName, text);
  }
  // Running again even when the file could not be written: a lost report must not end profiling.
  if (wasRunning) {
    m_Running = true;
    Reset();
  }
  return true;
}

bool Profiler::SaveToBlock(RCPtr<IBlock> block) {
  const bool wasRunning = m_Running;
  Stop();
  std::string text;
  FormatCSV(text);
  // Sized to the text exactly, so no older content remains behind it.
  block->SetSize(u32(text.size()));
  if (!text.empty()) block->Write(0, text.data(), u32(text.size()));
  if (wasRunning) Start();
  return true;
}

std::string Profiler::FormatXML() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"profile.xsl\"?>\n"
      "<profile>\n";
  const u64 mhz = m_RunTime ? m_RunTicks / (u64(m_RunTime) * 1000) : 1;
  Append(out, "  <global total=\"%g\" mhz=\"%lld\"/>\n", m_RunTime / 1000.0, (long long)mhz);
  if (m_RunTime) {
    const u64 perMicro = TicksPerMicro(m_RunTicks, m_RunTime);
    for (const Section& s : m_Sections) {
      if (!s.calls) continue;
      // A section in group "AI 2" becomes the element sectionAI2; the fixed prefix also gives an
      // empty group a valid name.
      std::string element = "section";
      for (char c : s.group)  // the group joins the element name: name characters only
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.')
          element += c;
      const double part = double(s.total) / double(m_RunTicks ? m_RunTicks : 1);
      Append(out, "  <%s name=\"%s\" times=\"%u\" min=\"%lld\" max=\"%lld\" avg=\"%lld\" ",
             element.c_str(), XmlEscaped(s.name).c_str(), s.calls,
             (long long)(s.minimum / perMicro), (long long)(s.maximum / perMicro),
             (long long)(s.total / (u64(s.calls) * perMicro)));
      Append(out, "total=\"%lld\" part=\"%g\" part_percent=\"%g\"/>\n",
             (long long)(s.total / perMicro), part, part * 100);
    }
  }
  out += "</profile>\n";
  return out;
}

void Profiler::WriteXML(const char* fileName) { WriteReport(fileName, FormatXML()); }

namespace GlobalProfile {

namespace {
struct Entry {
  std::string name;
  u32 calls = 0;
  // minimum starts at the largest value so that the first AddTicks call always replaces it.
  u64 total = 0, maximum = 0, minimum = ~u64(0);
};
struct State {
  // Starts stopped: AddTicks drops its ticks until SetStopped(false) is called.
  bool stopped = true;
  u64 runTicks = 0, startTicks = 0;
  u32 runMs = 0, startMs = 0;
  std::vector<Entry> entries;
};
State& GetState() {
  static State state;
  return state;
}
}  // namespace

// Clears the figures but keeps the names and the stopped flag. The start marks are renewed so that
// a running measurement continues from this moment.
void Reset() {
  State& s = GetState();
  for (Entry& e : s.entries) e = Entry{e.name};
  s.runTicks = 0;
  s.runMs = 0;
  s.startTicks = platform::MonotonicNs();
  s.startMs = platform::TickMs();
}

// Adds up the running stretches and leaves out the pauses: 200 ms, a stop, then 300 ms give runMs
// = 500. Repeating the current state changes nothing, so no stretch is counted twice.
void SetStopped(bool stopped) {
  State& s = GetState();
  if (stopped == s.stopped) return;
  if (stopped) {
    s.runTicks += platform::MonotonicNs() - s.startTicks;
    s.runMs += platform::TickMs() - s.startMs;
  } else {
    s.startTicks = platform::MonotonicNs();
    s.startMs = platform::TickMs();
  }
  s.stopped = stopped;
}

void AddTicks(const char* name, u64 ticks) {
  State& s = GetState();
  if (s.stopped || !name) return;
  Entry* entry = nullptr;
  for (Entry& e : s.entries)
    if (e.name == name) entry = &e;
  // The pointer is used before entries can grow again; growth may move the elements and leave it
  // dangling.
  if (!entry) entry = &s.entries.emplace_back(Entry{name});
  ++entry->calls;
  entry->total += ticks;
  entry->maximum = std::max(entry->maximum, ticks);
  entry->minimum = std::min(entry->minimum, ticks);
}

// Stops the measurement so that the last stretch is included, and leaves it stopped; the caller
// must call SetStopped(false) to go on.
void FormatCSV(std::string& out) {
  SetStopped(true);
  const State& s = GetState();
  Append(out, "%.2g;;;;;;;;\n", s.runMs / 1000.0);
  if (s.runMs == 0) {
    out += "1;;;;;;;;\n";
    return;
  }
  // Ticks per second here, unlike the ticks per microsecond in the Profiler's second row.
  Append(out, "%lld;;;;;;;;\n", (long long)(s.runTicks * 1000 / s.runMs));
  const u64 perMicro = TicksPerMicro(s.runTicks, s.runMs);
  for (const Entry& e : s.entries)
    if (e.calls)
      AppendCSVLine(out, "", e.name, e.calls, e.minimum, e.maximum, e.total, perMicro, s.runTicks);
}

// A null name writes no file but still stops the measurement, through FormatCSV.
void WriteCSV(const char* fileName) {
  std::string text;
  FormatCSV(text);
  if (fileName) WriteReport(fileName, text);
}

}  // namespace GlobalProfile

}  // namespace KOB
