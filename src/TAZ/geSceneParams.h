// The realm's lighting and fog: every value a timed ramp that scripts move smoothly from one value
// to another and the renderer evaluates each frame.
#pragma once
#include <string>

#include "KOB/psPersistStream.h"

namespace TAZ {

using KOB::s32;
using KOB::u32;

// A ramp from `from` at `start` to `to` at `end` (times in ms); constant when start equals end.
struct TimedInt {
  s32 from = 0, to = 0, start = 0, end = 0;
  static TimedInt Constant(s32 v) { return {v, v, 0, 0}; }
  s32 ValueAt(s32 time) const;
  void Persist(KOB::IPersistStream* s);
};

// Red, green, blue and alpha ramps, 0 to 255 each.
struct TimedColor {
  TimedInt channel[4];
  static TimedColor Constant(u32 argb);
  // The colour at a time as an ARGB word.
  u32 ValueAt(s32 time) const;
  void Persist(KOB::IPersistStream* s);
};

class SceneParams : public KOB::IPersistent {
 public:
  static constexpr u32 kClassId = 0x7370726D;  // "sprm"
  enum ValueIndex { FogStart, FogEnd, FarPlane, ShadowDarkness, SunDirection, SunHeight, Post0,
                    Post1, Post2, Post3, kValueCount };
  enum ColorIndex { FogColor, SunColor, SunBackColor, SkyColor, SkyColorUnits, kColorCount };

  // The defaults of a realm built from its folder.
  SceneParams();
  // Every ramp 0, every colour channel 255, no sky, not filled: what loading fills in.
  static SceneParams* SceneParamsForLoad();
  static KOB::IPersistent* Create() { return SceneParamsForLoad(); }

  // Writing and reading both leave the parameters filled.
  void Persist(KOB::IPersistStream* s) override;
  u32 GetClassId() override { return kClassId; }

  TimedInt values[kValueCount];
  TimedColor colors[kColorCount];
  std::string skyName;
  bool filled = false;
};

// Registers the creator of saved scene parameters with the persistence factory.
void RegisterSceneParamsFactory();

}  // namespace TAZ
