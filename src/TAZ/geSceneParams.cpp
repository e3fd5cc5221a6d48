/*
 * Computes scene values that glide from one number to another over time, and saves them. A
 * TimedInt holds one ramp and works out its value on demand, so nothing has to be updated between
 * reads. A TimedColor runs four such ramps and packs them into one ARGB number. SceneParams groups
 * the ramps with the sky's name: a load starts from the blank state of Create, which Persist then
 * fills.
 */
#include "TAZ/geSceneParams.h"

#include <algorithm>

namespace TAZ {

std::int32_t TimedInt::ValueAt(std::int32_t time) const {
  // A constant has equal times; returning here also keeps the division below from dividing by
  // zero.
  if (startTime == endTime) return from;
  // The end time can lie below the start after a wrap, and std::clamp needs its lower bound first.
  const std::int32_t lo = std::min(startTime, endTime), hi = std::max(startTime, endTime);
  const std::int64_t t = std::clamp(time, lo, hi);
  // Ramp 100 to 200 from time 1000 to 3000, read at 1500: 100 + 500 * 100 / 2000 = 125.
  return std::int32_t(from + (t - startTime) * (std::int64_t(to) - from) /
                                 (std::int64_t(endTime) - startTime));
}

void TimedInt::Set(std::int32_t value, std::int32_t now, std::int32_t time) {
  // Must come first: ValueAt still needs the old ramp, which the next lines overwrite. A new
  // target set halfway from 0 to 100 starts at 50, without a jump.
  from = time != 0 ? ValueAt(now) : value;
  to = value;
  startTime = now;
  // Game time wraps at 32 bits: the end does too.
  endTime = std::int32_t(std::uint32_t(now) + std::uint32_t(time));
}

void TimedInt::Persist(KOB::IPersistStream* s) {
  s->PersistS32(&from);
  s->PersistS32(&to);
  s->PersistS32(&startTime);
  s->PersistS32(&endTime);
}

std::uint32_t TimedColor::ValueAt(std::int32_t time) const {
  // Each channel is held to 0..255 before packing, or a value such as 300 would spill into the
  // channel above it.
  auto byte = [time](const TimedInt& v) { return std::uint32_t(std::clamp(v.ValueAt(time), 0, 255)); };
  return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

void TimedColor::SetConstant(std::uint32_t argb) {
  alpha.SetConstant(std::int32_t(argb >> 24));
  red.SetConstant(std::int32_t((argb >> 16) & 0xFF));
  green.SetConstant(std::int32_t((argb >> 8) & 0xFF));
  blue.SetConstant(std::int32_t(argb & 0xFF));
}

void TimedColor::Set(std::uint32_t argb, std::int32_t now, std::int32_t time) {
  red.Set(std::int32_t((argb >> 16) & 0xFF), now, time);
  green.Set(std::int32_t((argb >> 8) & 0xFF), now, time);
  blue.Set(std::int32_t(argb & 0xFF), now, time);
  alpha.Set(std::int32_t(argb >> 24), now, time);
}

void TimedColor::Persist(KOB::IPersistStream* s) {
  red.Persist(s);
  green.Persist(s);
  blue.Persist(s);
  alpha.Persist(s);
}

void SceneParams::SetForLoad() {
  for (TimedInt* v : {&fogStart, &fogEnd, &farPlane, &shadowDarkness, &sunWidthAngle,
                      &sunHeightAngle, &postprocParams[0], &postprocParams[1], &postprocParams[2],
                      &postprocParams[3]})
    *v = TimedInt{};
  for (TimedColor* c : {&fogColor, &sunColor, &sunBackColor, &skyColor, &skyColorUnits})
    c->SetConstant(0xFFFFFFFF);
  skyName.clear();
  set = false;
}

void SceneParams::SetNewRealmDefaults() {
  // Clears everything first, so what is not named below keeps its load value and "set" stays
  // false.
  SetForLoad();
  fogStart.SetConstant(50);
  fogEnd.SetConstant(200);
  farPlane.SetConstant(500);
  shadowDarkness.SetConstant(50);
  sunHeightAngle.SetConstant(70000);
}

KOB::IPersistent* SceneParams::Create() {
  auto* p = new SceneParams;
  p->SetForLoad();
  return p;
}

// The same calls write and read, so the order of these lists is the layout of the record;
// reordering them would make existing records load into the wrong fields.
void SceneParams::Persist(KOB::IPersistStream* s) {
  for (TimedInt* v : {&fogStart, &fogEnd, &farPlane, &shadowDarkness, &sunWidthAngle,
                      &sunHeightAngle, &postprocParams[0], &postprocParams[1], &postprocParams[2],
                      &postprocParams[3]})
    v->Persist(s);
  for (TimedColor* c : {&fogColor, &sunColor, &sunBackColor, &skyColor, &skyColorUnits})
    c->Persist(s);
  KOB::PersistString(s, skyName);
  set = true;
}

void RegisterSceneParamsFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(SceneParams::kClassId, &SceneParams::Create);
}

}  // namespace TAZ
