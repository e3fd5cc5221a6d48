// A realm's scene parameters: timed values that move linearly between two values over a span of
// the animation clock (fog, far plane, shadow darkness, sun angles, post-processing values,
// colours) and the sky's name. The realm owns and saves them; the renderer evaluates them.
#pragma once
#include <cstdint>
#include <string>

#include "KOB/psPersistStream.h"

namespace TAZ {

struct TimedInt {
  std::int32_t from = 0, to = 0;
  std::int32_t startTime = 0, endTime = 0;
  // from before the start, to after the end, linear in between (64-bit products).
  std::int32_t ValueAt(std::int32_t time) const;
  void SetConstant(std::int32_t value) { from = to = value, startTime = endTime = 0; }
  // A transition to value over time ms from now, starting from the value reached at now; a time
  // of 0 sets the value at once.
  void Set(std::int32_t value, std::int32_t now, std::int32_t time);
  // from, to, start time, end time.
  void Persist(KOB::IPersistStream* s);
};

// Four byte ramps packed as ARGB.
struct TimedColor {
  TimedInt red, green, blue, alpha;
  std::uint32_t ValueAt(std::int32_t time) const;
  void SetConstant(std::uint32_t argb);
  // Each channel's transition (TimedInt::Set) to its byte of argb.
  void Set(std::uint32_t argb, std::int32_t now, std::int32_t time);
  // Red, green, blue, alpha.
  void Persist(KOB::IPersistStream* s);
};

struct SceneParams : KOB::IPersistent {
  static constexpr KOB::u32 kClassId = 0x7370726D;  // "sprm"

  // The values of a realm built from its folder: fog 50 to 200, far plane 500, shadow darkness
  // 50, sun height 70000, white colours, no sky.
  void SetNewRealmDefaults();
  // What a load starts from: every ramp 0, every colour channel 255, no sky, not set.
  void SetForLoad();
  // The persistence factory's creator.
  static KOB::IPersistent* Create();

  // Writing and reading both leave the parameters set.
  void Persist(KOB::IPersistStream* s) override;
  KOB::u32 GetClassId() override { return kClassId; }

  TimedInt fogStart, fogEnd, farPlane;  // world units
  TimedInt shadowDarkness;              // percent
  TimedInt sunWidthAngle, sunHeightAngle;  // thousandths of a degree
  TimedInt postprocParams[4];
  TimedColor fogColor, sunColor, sunBackColor, skyColor, skyColorUnits;
  std::string skyName;
  bool set = false;  // filled from the render configuration, saved or loaded
};

// Registers the creator of saved scene parameters with the persistence factory.
void RegisterSceneParamsFactory();

}  // namespace TAZ
