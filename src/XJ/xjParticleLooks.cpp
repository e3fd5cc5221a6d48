// Particle behaviours that decide how particles look: facing, size, colour, transparency,
// rotation and texture frames.
#include <algorithm>
#include <climits>
#include <cmath>

#include "KOB/crColor.h"
#include "KOB/dtXMLParser.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjParticleBehaviors.h"

namespace XJ::Particles {

namespace {

// Gives single particles their facing, size, colour, alpha, spin and texture frame. Parameters
// arrive one XML element at a time in ReadParams, and several behaviours convert them in Prepare
// to the units their per-step code works in. InitParticle writes to state[i] at birth;
// UpdateParticle writes to state[1 - i], which the system has already filled with a copy of the
// current state. Behaviours acting on one particle share these fields, so a later one sees, and
// can overwrite, what an earlier one wrote. Values drawn at birth, such as startSize and
// baseColor, stay in the particle as the starting point for later steps.
bool Is(KOB::IXmlElement* e, const KOB::Atom& name) {
  KOB::Atom n;
  e->GetName(n);
  return n == name;
}

// Truncation held to the int range (NaN gives 0).
int ToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  // In range by now: converting NaN or a value outside int would be undefined in C++.
  return int(v);
}

// Swaps the top byte and keeps the lower 24 bits: 0x00102030 with alpha 0x80 gives 0x80102030.
std::uint32_t WithAlpha(std::uint32_t color, std::uint32_t alpha) {
  return (color & 0xFFFFFFu) | (alpha & 0xFF) << 24;
}

// Unlike %, this stays in 0..n-1 for negative a as well: Mod(-1, 4) is 3. n must be above zero.
int Mod(std::int64_t a, std::int64_t n) {
  const std::int64_t r = a % n;
  return int(r < 0 ? r + n : r);
}

}  // namespace

// ---- facing ----

void FaceMovement::UpdateParticle(Particle& p, int i, IRenderObj*) {
  ParticleState& next = p.state[1 - i];
  // Reads the velocity of the state being built, so changes made by behaviours earlier in this
  // step already count.
  next.facing = Normalize(next.velocity);
  p.facingSet = 1;
}

void FacePoint::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  if (Is(e, Names::Get().center)) center = Read::Vector(e);
}

void FacePoint::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  p.state[i].facing = Normalize(center - p.state[i].position);
  p.facingSet = 1;
}

void FacePoint::UpdateParticle(Particle& p, int i, IRenderObj*) {
  // The direction is measured from the position before this step's movement, and written to the
  // state after it.
  p.state[1 - i].facing = Normalize(center - p.state[i].position);
  p.facingSet = 1;
}

void FaceTerrain::UpdateParticle(Particle& p, int i, IRenderObj*) {
  ParticleState& next = p.state[1 - i];
  Vec3 q = next.position;
  // The terrain needs world coordinates. Particles not marked global are stored relative to the
  // system, so they go through the owner's transform, or through this behaviour's own matrix when
  // it has no owner.
  if (!p.global) q = TransformPoint(q, owner ? owner->GetTransform() : matrix);
  const TAZ::GameSession* session = TAZ::GetCurrentSession();
  const TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
  const TAZ::Terrain* terrain = realm ? realm->GetTerrain() : nullptr;
  if (terrain) {
    // Terrain points are integers in hundredths. The added 0.1 keeps float error from dropping a
    // unit: 0.29f * 100 is 28.999999, which would truncate to 28, but with 0.1 added gives 29.
    const auto w = [](float v) { return ToInt(double(v) * 100.0 + 0.1); };
    const TAZ::Vec3 n = terrain->GetSurfaceNormal(KOB::Point(w(q.x), w(q.y), w(q.z)));
    next.facing = {n.x, n.y, n.z};
  } else {
    next.facing = {0, 0, 1};
  }
  p.facingSet = 1;
}

void FaceDirection::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  if (Is(e, Names::Get().direction)) direction = Read::Vector(e);
}

void FaceDirection::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  p.state[i].facing = direction;
  p.facingSet = 1;
}

void FaceDirection::UpdateParticle(Particle& p, int i, IRenderObj*) {
  p.state[1 - i].facing = direction;
  p.facingSet = 1;
}

void FaceAlongConstDir::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  if (Is(e, Names::Get().direction)) direction = Read::Vector(e);
}

// Has no per-particle work: it writes the direction into the render settings of the behaviours
// that share a bin with this one. It looks through the whole system, so it must run after all
// behaviours have been added.
void FaceAlongConstDir::Link(IRenderObj* system) {
  if (!system) return;
  for (int k = 0; k < system->GetBehaviorCount(); ++k) {
    Behavior* b = system->GetBehavior(k);
    if (!b || !(b->bins & bins)) continue;
    const RenderSettings* s = b->GetRenderSettings();
    if (!s) continue;
    // The getter gives read-only settings, so a changed copy is handed back.
    RenderSettings copy = *s;
    copy.alignToDirection = true;
    copy.direction = direction;
    b->SetRenderSettings(copy);
  }
}

// ---- size ----

void Resize::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.startSize)) Read::FloatRange(e, startSizeMin, startSizeMax);
  else if (Is(e, n.midSize)) midSize = Read::Float(e);
  else if (Is(e, n.midSpos)) midPos = Read::Float(e);
  else if (Is(e, n.endSize)) endSize = Read::Float(e);
}

// A midPos of exactly -1 means no middle size, marked by midPoint -1. Otherwise it is held to
// 0.01..0.99 and stored in thousandths, 0.5 becoming 500. The negated comparisons also catch NaN,
// which ends up at 0.01.
void Resize::Prepare() {
  if (midPos == -1.0f) {
    midPoint = -1;
    return;
  }
  if (!(midPos > 0.01f)) midPos = 0.01f;
  if (!(midPos < 0.99f)) midPos = 0.99f;
  midPoint = int(midPos * 1000.0f);
}

void Resize::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  const float s = RandomInRange(startSizeMin, startSizeMax);
  p.startSize = s;
  p.state[i].size = s;
}

// Interpolates from the size drawn at birth instead of adding to the last size, so errors don't
// build up. With no middle, start 1, end 3 and lifetime 40, age 10 gives 1 + 2 * 10 / 40 = 1.5.
// Endless particles (lifetime 0) keep their size.
void Resize::UpdateParticle(Particle& p, int i, IRenderObj*) {
  const std::int64_t L = p.lifetime;
  if (L == 0) return;
  const float a = float(p.age), start = p.startSize;
  float& next = p.state[1 - i].size;
  if (midPoint < 0) {
    next = start + (endSize - start) * a / float(L);
    return;
  }
  // Age of the middle size: lifetime 40 and midPoint 500 give 20. The two corrections below keep
  // both divisors from being zero. For lifetime 1, M goes from 0 to 1 and back to 0, so the second
  // half is used and divides by 1.
  std::int64_t M = L * midPoint / 1000;
  if (M == 0) M = 1;
  if (M == L) M = L - 1;
  if (a < float(M)) next = start + (midSize - start) * a / float(M);
  else next = midSize + (endSize - midSize) * (a - float(M)) / float(L - M);
}

// ---- colour ----

namespace {

void Channels(std::uint32_t c, int out[3]) {
  out[0] = int(c >> 16 & 0xFF), out[1] = int(c >> 8 & 0xFF), out[2] = int(c & 0xFF);
}

void HsbParts(std::uint32_t c, int out[3]) {
  out[0] = int(c >> 20 & 0x3FF), out[1] = int(c >> 10 & 0x3FF), out[2] = int(c & 0x3FF);
}

// Type 1 blends from start to end, type 2 goes through the middle colour, and other values count
// as 0, which keeps the birth colour.
int TypeOf(std::int32_t colorType) { return colorType == 1 || colorType == 2 ? colorType : 0; }

}  // namespace

// The caller supplies the function that turns an element into a packed colour, so one reader
// serves ramps with different packings.
void ColorRamp::ReadRamp(KOB::IXmlElement* e, std::uint32_t (*color)(KOB::IXmlElement*)) {
  const Names& n = Names::Get();
  if (Is(e, n.startColorMin)) startMin = color(e);
  else if (Is(e, n.startColorMax)) startMax = color(e);
  else if (Is(e, n.midColor)) midColor = color(e);
  else if (Is(e, n.endColor)) endColor = color(e);
  else if (Is(e, n.colorType)) colorType = Read::Int(e);
  else if (Is(e, n.midPos)) midPos = Read::Float(e);
}

// Unpacks the colours once so that the per-step code needs no shifting for them. Times are in
// 2048ths of the life: midPos 0.5 gives mid 1024 and rest 1024.
void Colorize::Prepare() {
  Channels(startMin, minC);
  Channels(startMax, maxC);
  Channels(midColor, midC);
  Channels(endColor, endC);
  type = TypeOf(colorType);
  // Held inside the life, so that neither half has zero length.
  mid = std::clamp(ToInt(double(midPos) * 2048.0), 1, 2047);
  rest = 2048 - mid;
}

void Colorize::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  // One draw supplies three bytes, so each channel gets its own random weight. With minimum 100,
  // maximum 200 and weight 51 a channel becomes 100 + 100 * 51 / 255 = 120.
  const std::uint32_t r = std::uint32_t(TAZ::AsyncRandom(1 << 24));
  const int k[3] = {int(r >> 16 & 0xFF), int(r >> 8 & 0xFF), int(r & 0xFF)};
  std::uint32_t base = 0xFF000000u;
  for (int c = 0; c < 3; ++c)
    base |= std::uint32_t(minC[c] + (maxC[c] - minC[c]) * k[c] / 255) << (16 - 8 * c);
  p.baseColor = base;
  // Leaves the alpha byte alone, as another behaviour may have set it.
  p.state[i].color = (p.state[i].color & 0xFF000000u) | (base & 0xFFFFFFu);
}

void Colorize::UpdateParticle(Particle& p, int i, IRenderObj*) {
  ParticleState& next = p.state[1 - i];
  const std::uint32_t A = next.color >> 24;
  if (type == 0 || p.lifetime == 0) {
    next.color = WithAlpha(p.baseColor, A);
    return;
  }
  // Age in 2048ths of the life, widened to 64 bits before multiplying. Age 10 of 40 gives 512, so
  // type 1 takes a channel from 100 a quarter of the way to 200, which is 125.
  const std::int64_t l = std::int64_t(p.age) * 2048 / p.lifetime;
  int base[3];
  Channels(p.baseColor, base);
  std::uint32_t rgb = 0;
  for (int c = 0; c < 3; ++c) {
    std::int64_t v;
    if (type == 1) v = base[c] + (endC[c] - base[c]) * l / 2048;
    else if (l < mid) v = base[c] + (midC[c] - base[c]) * l / mid;
    else v = midC[c] + (endC[c] - midC[c]) * (l - mid) / rest;
    // The last update comes at age lifetime + 1, where the blend overshoots: at age 41 of 40, a
    // ramp from 0 to 255 reaches 261. Unclamped, the extra bit would spill into the neighbouring
    // channel.
    rgb |= std::uint32_t(std::clamp<std::int64_t>(v, 0, 255)) << (16 - 8 * c);
  }
  next.color = WithAlpha(rgb, A);
}

// Each component has 10 bits (0..1023), with hue on top, then saturation, then brightness.
void ColorizeHsb::Prepare() {
  HsbParts(startMin, minC);
  HsbParts(startMax, maxC);
  HsbParts(midColor, midC);
  HsbParts(endColor, endC);
  type = TypeOf(colorType);
}

void ColorizeHsb::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  // Brightness is drawn first, then saturation, then hue. Changing this order changes the colours
  // a given random sequence produces.
  const std::int64_t r1 = TAZ::AsyncRandomRange(0, 1 << 20), r2 = TAZ::AsyncRandomRange(0, 1 << 20),
                     r3 = TAZ::AsyncRandomRange(0, 1 << 20);
  const auto part = [](int min, int max, std::int64_t r) { return int(min + (max - min) * r / (1 << 20)); };
  const int b = part(minC[2], maxC[2], r1), s = part(minC[1], maxC[1], r2), h = part(minC[0], maxC[0], r3);
  // Here baseColor holds packed HSB, not RGB, and must be unpacked with HsbParts. Blending happens
  // in HSB, and the result is converted just before it is stored.
  p.baseColor = std::uint32_t(h) << 20 | std::uint32_t(s) << 10 | std::uint32_t(b);
  p.state[i].color = (p.state[i].color & 0xFF000000u) | (KOB::Color::HSVToRGB(p.baseColor) & 0xFFFFFFu);
}

void ColorizeHsb::UpdateParticle(Particle& p, int i, IRenderObj*) {
  ParticleState& next = p.state[1 - i];
  const std::uint32_t A = next.color >> 24;
  if (type == 0 || p.lifetime == 0) {
    next.color = WithAlpha(KOB::Color::HSVToRGB(p.baseColor), A);
    return;
  }
  int base[3];
  HsbParts(p.baseColor, base);
  const double age = p.age, life = p.lifetime, m = midPos;
  int parts[3];
  for (int c = 0; c < 3; ++c) {
    double v;
    // The branch dividing by m is reached only when m is above zero, because age is not negative.
    if (type == 1) v = base[c] + (endC[c] - base[c]) * (age / life);
    else if (life * m > age) v = base[c] + (midC[c] - base[c]) / m * age / life;
    else v = midC[c] + (endC[c] - midC[c]) / (1 - m) * (age - m * life) / life;
    parts[c] = std::clamp(ToInt(v), 0, 1023);
  }
  const std::uint32_t hsv = std::uint32_t(parts[0]) << 20 | std::uint32_t(parts[1]) << 10 | std::uint32_t(parts[2]);
  next.color = WithAlpha(KOB::Color::HSVToRGB(hsv), A);
}

// ---- transparency ----

void FadeInOut::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.fadeInTime)) fadeInTime = Read::Float(e);
  else if (Is(e, n.fadeOutTime)) fadeOutTime = Read::Float(e);
  else if (Is(e, n.fadeInAlpha)) fadeInAlpha = Read::Float(e);
  else if (Is(e, n.fadeOutAlpha)) fadeOutAlpha = Read::Float(e);
}

// Converts times to 2048ths. Both 0.25 gives in 512, out 512, outStart 1536 and middle 1024. The
// minimum of 1 protects the divisors. If the fades overlap, outStart lies before in and the middle
// stretch is not used.
void FadeInOut::Prepare() {
  fadeInTime = std::clamp(fadeInTime, 0.0f, 1.0f);
  fadeOutTime = std::clamp(fadeOutTime, 0.0f, 1.0f);
  in = std::max(ToInt(double(fadeInTime) * 2048), 1);
  out = std::max(ToInt(double(fadeOutTime) * 2048), 1);
  outStart = 2048 - out;
  middle = std::max(outStart - in, 1);
  alphaIn = std::clamp(ToInt(fadeInAlpha), 0, 255);
  alphaOut = std::clamp(ToInt(fadeOutAlpha), 0, 255);
  alphaChange = alphaOut - alphaIn;
}

void FadeInOut::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  p.state[i].color &= 0xFFFFFFu;
}

// Alpha rises from 0 to alphaIn, drifts to alphaOut, then falls to 0. With the times 0.25 and
// 0.25, alphaIn 200 and alphaOut 100, c = 256 gives 100, c = 1024 gives 150 and c = 1792 gives 50.
void FadeInOut::UpdateParticle(Particle& p, int i, IRenderObj*) {
  if (p.lifetime == 0) return;
  // Capped because age can pass lifetime by one, which would make the fade-out negative.
  const int c = int(std::min<std::int64_t>(std::int64_t(p.age) * 2048 / p.lifetime, 2048));
  int alpha;
  if (c < in) alpha = c * alphaIn / in;
  else if (c > outStart) alpha = (2048 - c) * alphaOut / out;
  else alpha = (c - in) * alphaChange / middle + alphaIn;
  ParticleState& next = p.state[1 - i];
  next.color = WithAlpha(next.color, std::uint32_t(std::clamp(alpha, 0, 255)));
}

// ---- rotation ----

void Rotate::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.startRpm)) Read::FloatRange(e, startMin, startMax);
  else if (Is(e, n.endRpm)) Read::FloatRange(e, endMin, endMax);
}

// One turn a minute is 360 / 60 = 6 degrees a second. The fields are scaled in place, so a second
// call would scale them again; the file reader calls this once per behaviour.
void Rotate::Prepare() {
  startMin *= 6, startMax *= 6, endMin *= 6, endMax *= 6;
}

void Rotate::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  const float a = RandomInRange(startMin, startMax);
  const float b = RandomInRange(endMin, endMax);
  // Added to the speed the particle already has, not assigned.
  p.state[i].angularSpeed += a;
  p.angularSpeedChange = a - b;
}

void Rotate::UpdateParticle(Particle& p, int i, IRenderObj*) {
  // An endless particle has no lifetime to spread the change over.
  if (p.lifetime == 0) return;
  p.state[1 - i].angularSpeed += p.angularSpeedChange / float(p.lifetime);
}

// ---- texture frames ----

FrameGrid GridOf(const Particle& p, IRenderObj* system) {
  FrameGrid g;
  // The frame layout belongs to the emitter that made the particle, found by its index in the
  // system.
  const Behavior* e = system ? system->GetBehavior(p.emitter) : nullptr;
  const RenderSettings* s = e ? e->GetRenderSettings() : nullptr;
  if (!s) return g;
  // A grid without columns or rows shows the whole texture as one frame.
  g.columns = std::max(s->frameColumns, 1);
  g.rows = std::max(s->frameRows, 1);
  // The cap leaves room for 2 * count in an int, which the back-and-forth modes need.
  g.count = int(std::min<std::int64_t>(std::int64_t(g.columns) * g.rows, INT_MAX / 2));
  return g;
}

// Frames run along a row first. With 4 columns and 2 rows, frame 5 is column 1, row 1, and frame 9
// wraps to column 1, row 0.
void SetFrame(Particle& p, const FrameGrid& grid, int frame) {
  p.frameColumn = std::uint8_t(Mod(frame, grid.columns));
  p.frameRow = std::uint8_t(Mod(frame / grid.columns, grid.rows));
}

void TexturePickFrame::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  if (Is(e, Names::Get().textureAnim)) mode = Read::AnimMode(e);
}

// The counter belongs to the behaviour, so in modes 1 and 2 successive particles get successive
// frames. It restarts at INT_MAX instead of overflowing.
void TexturePickFrame::InitParticle(Particle& p, int, ParticleArray&, Behavior*) {
  const FrameGrid g = GridOf(p, owner);
  const int n = g.count;
  switch (mode) {
    case 0:
      SetFrame(p, g, TAZ::AsyncRandom(n));
      break;
    case 1:
      SetFrame(p, g, Mod(counter, n));
      counter = counter == INT_MAX ? 0 : counter + 1;
      break;
    case 2: {
      int f = Mod(counter, 2 * std::int64_t(n));
      // Folds the second half back: 4 frames give 0 1 2 3 3 2 1 0, each end showing twice.
      if (f >= n) f = 2 * n - 1 - f;
      SetFrame(p, g, f);
      counter = counter == INT_MAX ? 0 : counter + 1;
      break;
    }
    default:
      break;
  }
}

void TextureAnimate::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.textureAnim)) mode = Read::AnimMode(e);
  else if (Is(e, n.textureFps)) fps = Read::Int(e);
}

void TextureAnimate::UpdateParticle(Particle& p, int, IRenderObj* system) {
  // Eight steps make a second: at 4 fps, ages 2 and 3 both give frame 1, and age 4 gives frame 2.
  const std::int64_t f64 = std::int64_t(p.age) * fps / 8;
  // No new frame is due in this step. Without this return, mode 0 would pick a random frame in
  // every step.
  if (f64 == (std::int64_t(p.age) - 1) * fps / 8) return;
  const FrameGrid g = GridOf(p, system ? system : owner);
  const int n = g.count;
  int f = int(std::clamp<std::int64_t>(f64, INT_MIN / 2, INT_MAX / 2));
  switch (mode) {
    case 0:
      SetFrame(p, g, TAZ::AsyncRandom(n));
      break;
    case 2:
      f = Mod(f, 2 * std::int64_t(n));
      if (f >= n) f = 2 * n - 1 - f;
      SetFrame(p, g, f);
      break;
    case 3:
      // Mode 3 stops at the last frame; the default mode passes f on unbounded and lets SetFrame
      // wrap it.
      if (f >= n) f = n - 1;
      [[fallthrough]];
    default:
      SetFrame(p, g, f);
      break;
  }
}

}  // namespace XJ::Particles
