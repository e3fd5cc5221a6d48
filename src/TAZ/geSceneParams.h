// A realm's scene parameters: timed values that move linearly between two values over a span of
// the animation clock (fog, far plane, shadow darkness, sun angles, colours) and the sky's name.
#pragma once
#include <cstdint>
#include <string>

namespace TAZ {

struct TimedInt {
  std::int32_t from = 0, to = 0;
  std::int32_t startTime = 0, endTime = 0;
  // from before the start, to after the end, linear in between (64-bit products).
  std::int32_t ValueAt(std::int32_t time) const;
  void SetConstant(std::int32_t value) { from = to = value, startTime = endTime = 0; }
};

// Four byte ramps packed as ARGB.
struct TimedColor {
  TimedInt red, green, blue, alpha;
  std::uint32_t ValueAt(std::int32_t time) const;
  void SetConstant(std::uint32_t argb);
};

struct SceneParams {
  TimedInt fogStart, fogEnd, farPlane;  // world units
  TimedInt shadowDarkness;              // percent
  TimedInt sunWidthAngle, sunHeightAngle;  // thousandths of a degree
  TimedColor fogColor, sunColor, sunBackColor, skyColor, skyColorUnits;
  std::int32_t postprocParams[4] = {};
  std::string skyName;
  bool set = false;
};

}  // namespace TAZ
