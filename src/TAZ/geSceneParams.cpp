#include "TAZ/geSceneParams.h"

#include <algorithm>

namespace TAZ {

std::int32_t TimedInt::ValueAt(std::int32_t time) const {
  if (startTime == endTime) return from;
  const std::int32_t lo = std::min(startTime, endTime), hi = std::max(startTime, endTime);
  const std::int64_t t = std::clamp(time, lo, hi);
  return std::int32_t(from + (t - startTime) * (std::int64_t(to) - from) /
                                 (std::int64_t(endTime) - startTime));
}

std::uint32_t TimedColor::ValueAt(std::int32_t time) const {
  auto byte = [time](const TimedInt& v) { return std::uint32_t(std::clamp(v.ValueAt(time), 0, 255)); };
  return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

void TimedColor::SetConstant(std::uint32_t argb) {
  alpha.SetConstant(std::int32_t(argb >> 24));
  red.SetConstant(std::int32_t((argb >> 16) & 0xFF));
  green.SetConstant(std::int32_t((argb >> 8) & 0xFF));
  blue.SetConstant(std::int32_t(argb & 0xFF));
}

}  // namespace TAZ
