// Clocks: the monotonic clock behind ticks and the profiler, and the local calendar time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock since the program started; wraps after 49.7 days, so
// compare by difference.
std::uint32_t TickMs();
// Nanoseconds of the monotonic clock: the profiler's tick counter.
std::uint64_t MonotonicNs();

// A calendar time in the local time zone.
struct LocalTime {
  int year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0,
      millisecond = 0;
};

void GetLocalTime(LocalTime& out);
// Seconds since 1970 (UTC) in the local time zone.
void ToLocalTime(std::int64_t unixSeconds, LocalTime& out);
// The C library's ctime text of a time, without its line feed ("" when out of range).
void FormatCTime(std::int64_t unixSeconds, char* out, std::size_t size);

}  // namespace platform
