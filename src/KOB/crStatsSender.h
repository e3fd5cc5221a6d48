// Statistics senders: objects that count per frame and report over the elapsed period.
#pragma once
#include <cstddef>

namespace KOB {

// Senders link themselves into one list in ascending priority (equal priorities keep their order
// of construction) and unlink on destruction. Main thread only.
class StatsSender {
 public:
  explicit StatsSender(int priority);
  virtual ~StatsSender();
  StatsSender(const StatsSender&) = delete;
  StatsSender& operator=(const StatsSender&) = delete;

  virtual void OnFrame() {}
  // Appends the report for the period to [out, end) (NUL-terminated, cut to fit; end > out) and
  // returns the end of the appended text.
  virtual char* Report(char* out, char* end, float seconds, int frames) = 0;

  // Every sender's OnFrame, then one more frame counted.
  static void FrameAll();
  // Every report in list order into out (size bytes); clears the frame count; returns the length.
  static int ReportAll(char* out, std::size_t size, float seconds);
};

}  // namespace KOB
