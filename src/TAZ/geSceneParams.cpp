#include "TAZ/geSceneParams.h"

#include <algorithm>

namespace TAZ {

using KOB::s64;

s32 TimedInt::ValueAt(s32 time) const {
  if (start == end) return from;
  const s64 t = std::clamp(time, std::min(start, end), std::max(start, end));
  return s32(from + (t - start) * (s64(to) - from) / (s64(end) - start));
}

void TimedInt::Persist(KOB::IPersistStream* s) {
  s->PersistS32(&from);
  s->PersistS32(&to);
  s->PersistS32(&start);
  s->PersistS32(&end);
}

TimedColor TimedColor::Constant(u32 argb) {
  TimedColor c;
  c.channel[0] = TimedInt::Constant(s32((argb >> 16) & 255));
  c.channel[1] = TimedInt::Constant(s32((argb >> 8) & 255));
  c.channel[2] = TimedInt::Constant(s32(argb & 255));
  c.channel[3] = TimedInt::Constant(s32(argb >> 24));
  return c;
}

u32 TimedColor::ValueAt(s32 time) const {
  auto c = [&](int k) { return u32(std::clamp(channel[k].ValueAt(time), 0, 255)); };
  return c(3) << 24 | c(0) << 16 | c(1) << 8 | c(2);
}

void TimedColor::Persist(KOB::IPersistStream* s) {
  for (TimedInt& c : channel) c.Persist(s);
}

SceneParams::SceneParams() {
  values[FogStart] = TimedInt::Constant(50);
  values[FogEnd] = TimedInt::Constant(200);
  values[FarPlane] = TimedInt::Constant(500);
  values[ShadowDarkness] = TimedInt::Constant(50);
  values[SunHeight] = TimedInt::Constant(70000);
  for (TimedColor& c : colors) c = TimedColor::Constant(0xFFFFFFFF);
}

SceneParams* SceneParams::SceneParamsForLoad() {
  auto* p = new SceneParams;
  for (TimedInt& v : p->values) v = TimedInt{};
  return p;
}

void SceneParams::Persist(KOB::IPersistStream* s) {
  for (TimedInt& v : values) v.Persist(s);
  for (TimedColor& c : colors) c.Persist(s);
  KOB::PersistString(s, skyName);
  filled = true;
}

void RegisterSceneParamsFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(SceneParams::kClassId, &SceneParams::Create);
}

}  // namespace TAZ
