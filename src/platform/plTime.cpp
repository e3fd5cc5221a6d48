/*
 * Reads the system clocks and converts times to calendar fields or text. TickMs counts from a
 * start value that is fixed once per process, on the monotonic clock, which setting the system
 * time does not move. Calendar times go through localtime_r and then FromTm.
 */
#include "platform/plTime.h"

#include <sys/time.h>
#include <time.h>

#include <cstring>

namespace platform {

namespace {
timespec Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

void FromTm(const tm& t, int millisecond, LocalTime& out) {
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year 2024,
  // month 1.
  out.year = t.tm_year + 1900;
  out.month = t.tm_mon + 1;
  out.dayOfWeek = t.tm_wday;
  out.day = t.tm_mday;
  out.hour = t.tm_hour;
  out.minute = t.tm_min;
  out.second = t.tm_sec;
  out.millisecond = millisecond;
}

std::uint64_t MonotonicMs() {
  timespec ts = Monotonic();
  return std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
}

// The monotonic clock in milliseconds when the program started: at the first use of the clock,
// which static initialisation makes.
std::uint64_t StartMs() {
  static const std::uint64_t start = MonotonicMs();
  return start;
}
[[maybe_unused]] const std::uint64_t g_Started = StartMs();
}  // namespace

std::uint32_t TickMs() {
  return std::uint32_t(MonotonicMs() - StartMs());
}

std::uint64_t MonotonicNs() {
  timespec ts = Monotonic();
  return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

void GetLocalTime(LocalTime& out) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  time_t s = ts.tv_sec;
  localtime_r(&s, &t);
  FromTm(t, int(ts.tv_nsec / 1000000), out);
}

void ToLocalTime(std::int64_t unixSeconds, LocalTime& out) {
  tm t{};
  time_t s = time_t(unixSeconds);
  // A time whose year does not fit in tm gives all zeros, including month 0 and day 0, which no
  // real date has.
  if (!localtime_r(&s, &t)) {
    out = LocalTime{};
    return;
  }
  FromTm(t, 0, out);
}

void FormatCTime(std::int64_t unixSeconds, char* out, std::size_t size) {
  if (!size) return;
  out[0] = 0;
  char text[64];
  time_t s = time_t(unixSeconds);
  if (!ctime_r(&s, text)) return;
  std::size_t n = std::strlen(text);
  if (n && text[n - 1] == '\n') text[--n] = 0;
  // Longer text is cut to leave room for the terminator: size 11 keeps 10 characters.
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace platform
