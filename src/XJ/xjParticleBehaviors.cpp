// Particle behaviours: the parameter readers, the base, the emitter, placement and forces, and the
// factory registration of all 32 types.
#include "XJ/xjParticleBehaviors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "KOB/dtXMLParser.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"

namespace XJ::Particles {

namespace {

// A float held to the int range before it is truncated (NaN gives 0).
std::int32_t ClampToInt(double v) {
  if (!(v == v)) return 0;
  // Both limits are exact in a double, so the cast below never sees a value outside int, which
  // would be undefined behaviour.
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return std::int32_t(v);
}

bool Is(KOB::IXmlElement* e, const KOB::Atom& name) {
  KOB::Atom n;
  e->GetName(n);
  return n == name;
}

// Not of unit length: a point in the cube from -1 to 1 on each axis, and possibly zero.
// DisplacerSphere replaces the zero case and normalises the rest.
Vec3 RandomUnit3() {
  return {RandomInRange(-1, 1), RandomInRange(-1, 1), RandomInRange(-1, 1)};
}

}  // namespace

// ---- value kinds ----

namespace Read {

std::int32_t TimeTicks(float seconds) {
  // -1 is the "no limit" mark that IsActive tests on timeStop, so it must pass through unscaled;
  // every other value is multiplied and truncated.
  if (seconds == -1.0f) return -1;
  return ClampToInt(double(seconds) * kTicksPerSecond);
}

std::int32_t Time(KOB::IXmlElement* e) { return TimeTicks(e->GetAttributeFloat(Names::Get().value)); }

void TimeRange(KOB::IXmlElement* e, std::int32_t& min, std::int32_t& max) {
  min = TimeTicks(e->GetAttributeFloat(Names::Get().min));
  max = TimeTicks(e->GetAttributeFloat(Names::Get().max));
}

float Float(KOB::IXmlElement* e) { return e->GetAttributeFloat(Names::Get().value); }

void FloatRange(KOB::IXmlElement* e, float& min, float& max) {
  min = e->GetAttributeFloat(Names::Get().min);
  max = e->GetAttributeFloat(Names::Get().max);
}

std::int32_t Int(KOB::IXmlElement* e) { return e->GetAttributeInt(Names::Get().value); }

void IntRange(KOB::IXmlElement* e, std::int32_t& min, std::int32_t& max) {
  min = e->GetAttributeInt(Names::Get().min);
  max = e->GetAttributeInt(Names::Get().max);
}

// Only 1 is true; any other number, such as 2 or -1, reads as false.
bool Bool(KOB::IXmlElement* e) { return Int(e) == 1; }

Vec3 Vector(KOB::IXmlElement* e) {
  const Names& n = Names::Get();
  return {e->GetAttributeFloat(n.x), e->GetAttributeFloat(n.y), e->GetAttributeFloat(n.z)};
}

// Each channel keeps its low 8 bits, so 256 becomes 0, and alpha is always full: 255, 128, 0 gives
// 0xFFFF8000.
std::uint32_t Color(KOB::IXmlElement* e) {
  const Names& n = Names::Get();
  const auto c = [&](const KOB::Atom& a) { return std::uint32_t(e->GetAttributeInt(a)) & 0xFF; };
  return 0xFF000000u | c(n.r) << 16 | c(n.g) << 8 | c(n.b);
}

// Takes three percentages from the r, g and b attributes and packs them as 10-bit fields at bits
// 20, 10 and 0. 50 becomes 50 x 1023 / 100 = 511 and 100 becomes 1023. The product is 64-bit so
// that it cannot overflow, and the mask keeps a value above 100 out of the neighbouring field.
std::uint32_t HsbColor(KOB::IXmlElement* e) {
  const Names& n = Names::Get();
  const auto c = [&](const KOB::Atom& a) {
    return std::uint32_t(std::uint64_t(std::uint32_t(e->GetAttributeInt(a))) * 1023u / 100u) & 0x3FF;
  };
  return c(n.r) << 20 | c(n.g) << 10 | c(n.b);
}

// Turns letters into a bit set, a as bit 0 up to i as bit 8. Case is folded and other characters
// are skipped, so "A,c" gives 1 + 4 = 5; null or empty text gives no bins.
std::uint32_t BinsOf(const char* text) {
  std::uint32_t set = 0;
  for (const char* s = text; s && *s; ++s) {
    const char c = char(*s | 0x20);
    if (c >= 'a' && c <= 'i') set |= 1u << (c - 'a');
  }
  return set;
}

std::uint32_t Bins(KOB::IXmlElement* e) { return BinsOf(e->GetAttribute(Names::Get().value)); }

std::string Text(KOB::IXmlElement* e) {
  std::string s;
  e->GetAttributeString(s, Names::Get().value);
  return s;
}

// Text that matches none of the three names gives mode 0.
int AnimMode(KOB::IXmlElement* e) {
  const std::string s = Text(e);
  if (s == "cycle") return 1;
  if (s == "pingpong") return 2;
  if (s == "cycleonce") return 3;
  return 0;
}

// Unlike AnimMode, unknown text leaves the caller's mode as it was, so the default set beforehand
// survives.
void BlendMode(KOB::IXmlElement* e, int& mode) {
  const std::string s = Text(e);
  if (s == "blend") mode = 0;
  else if (s == "add") mode = 1;
  else if (s == "overlay") mode = 2;
}

}  // namespace Read

const Names& Names::Get() {
  // Built once, on first use, and shared from then on. The readers compare atoms taken from here,
  // so an element name must match with its "my:" prefix.
  static const Names names = [] {
    Names n;
    const auto a = [](const char* s) { return KOB::Atom(s); };
    n.behavior = a("my:behavior"), n.type = a("my:type"), n.particleSystem = a("my:particle-system");
    n.friction = a("my:friction");
    n.value = a("my:value"), n.min = a("my:min"), n.max = a("my:max");
    n.x = a("my:x"), n.y = a("my:y"), n.z = a("my:z"), n.r = a("my:r"), n.g = a("my:g"), n.b = a("my:b");
    n.timeStart = a("my:time-start"), n.timeStop = a("my:time-stop"), n.timePeriod = a("my:time-period");
    n.bins = a("my:bins"), n.targetBins = a("my:target-bins"), n.removeBins = a("my:remove-bins");
    n.addBins = a("my:add-bins"), n.resetNewFlag = a("my:reset-new-flag");
    n.partsPerSec = a("my:parts-per-sec"), n.maxLiveCount = a("my:max-live-count");
    n.lifetime = a("my:lifetime"), n.pos = a("my:pos"), n.pos1 = a("my:pos1"), n.pos2 = a("my:pos2");
    n.normal = a("my:normal"), n.direction = a("my:direction"), n.center = a("my:center");
    n.radius = a("my:radius"), n.radiusInner = a("my:radius-inner"), n.segments = a("my:segments");
    n.size = a("my:size"), n.alpha = a("my:alpha"), n.startAngle = a("my:start-angle");
    n.texture = a("my:texture"), n.shader = a("my:shader"), n.texFramesX = a("my:tex-frames-x");
    n.texFramesY = a("my:tex-frames-y"), n.global = a("my:global"), n.acceleration = a("my:acceleration");
    n.maxVelocity = a("my:max-velocity"), n.velocity = a("my:velocity"), n.sprayAngle = a("my:spray-angle");
    n.rpm = a("my:rpm"), n.midRpm = a("my:mid-rpm"), n.finalRpm = a("my:final-rpm"), n.midPos = a("my:mid-pos");
    n.startSize = a("my:start-size"), n.midSize = a("my:mid-size"), n.endSize = a("my:end-size");
    n.midSpos = a("my:mid-spos"), n.startColorMin = a("my:start-color-min");
    n.startColorMax = a("my:start-color-max"), n.midColor = a("my:mid-color"), n.endColor = a("my:end-color");
    n.colorType = a("my:color-type"), n.fadeInTime = a("my:fade-in-time"), n.fadeOutTime = a("my:fade-out-time");
    n.fadeInAlpha = a("my:fade-in-alpha"), n.fadeOutAlpha = a("my:fade-out-alpha");
    n.startRpm = a("my:start-rpm"), n.endRpm = a("my:end-rpm"), n.textureAnim = a("my:texture-anim");
    n.textureFps = a("my:texture-fps"), n.copyPos = a("my:emanate-copy-pos"), n.copyRot = a("my:emanate-copy-rot");
    n.copySize = a("my:emanate-copy-size"), n.copyVel = a("my:emanate-copy-vel");
    n.copyRotvel = a("my:emanate-copy-rotvel"), n.copyColor = a("my:emanate-copy-color");
    n.copyAlpha = a("my:emanate-copy-alpha");
    return n;
  }();
  return names;
}

// ---- base ----

void Behavior::ReadParams(KOB::IXmlElement* e) {
  // Called with one element at a time. The derived readers call this first and then test their own
  // names; an element that nothing matches changes nothing, so missing parameters keep their
  // defaults.
  const Names& n = Names::Get();
  if (Is(e, n.timeStart)) timeStart = Read::Time(e);
  else if (Is(e, n.timeStop)) timeStop = Read::Time(e);
  else if (Is(e, n.timePeriod)) timePeriod = Read::Time(e);
  else if (Is(e, n.bins)) bins = Read::Bins(e);
}

bool Behavior::IsActive(int t) const {
  // With a period, t is first wrapped into it, so the start and stop times repeat. For period 40,
  // start 8 and stop 16, t = 50 wraps to 10 and is active. The 64-bit remainder also avoids the
  // overflow of INT_MIN % -1.
  if (timePeriod != 0) {
    std::int64_t r = std::int64_t(t) % timePeriod;
    // C++ remainders take the sign of t, so a negative one is lifted by the size of the period:
    // -35 in a period of 40 becomes 5.
    if (r < 0) r += timePeriod < 0 ? -std::int64_t(timePeriod) : timePeriod;
    t = int(r);
  }
  // The start is included and the stop is not; a stop of -1 never ends.
  return t >= timeStart && (timeStop == -1 || t < timeStop);
}

// Blends from min to max in steps of 1/2^20 of the range. The bounds may be given in either order,
// and equal bounds give that value exactly.
float RandomInRange(float min, float max) {
  const int r = TAZ::AsyncRandomRange(0, 1 << 20);
  return min + ((max - min) * float(r)) * (1.0f / float(1 << 20));
}

// ---- emitter ----

void PlainEmitter::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.partsPerSec)) rate = Read::Float(e);
  else if (Is(e, n.maxLiveCount)) maxLiveCount = Read::Int(e);
  else if (Is(e, n.lifetime)) Read::TimeRange(e, lifetimeMin, lifetimeMax);
  else if (Is(e, n.pos)) position = Read::Vector(e);
  else if (Is(e, n.size)) Read::FloatRange(e, sizeMin, sizeMax);
  else if (Is(e, n.alpha)) Read::IntRange(e, alphaMin, alphaMax);
  else if (Is(e, n.startAngle)) Read::FloatRange(e, angleMin, angleMax);
  else if (Is(e, n.texture)) settings.texture = Read::Text(e);
  else if (Is(e, n.shader)) Read::BlendMode(e, settings.blendMode);
  else if (Is(e, n.texFramesX)) settings.frameColumns = Read::Int(e);
  else if (Is(e, n.texFramesY)) settings.frameRows = Read::Int(e);
  else if (Is(e, n.global)) settings.global = Read::Bool(e);
}

void PlainEmitter::Prepare() {
  // Sets up the per-second counts here; CountToEmit calls it again so that a later change of
  // detail is picked up.
  PrepareRate();
  maxLiveCount = std::clamp(maxLiveCount, 0, kMaxLiveParticles);
  lifetimeMin = std::max(lifetimeMin, 0);
  lifetimeMax = std::max(lifetimeMax, 0);
  // Written as a negated test so that NaN also ends up as 0; the sizes below use the same form.
  if (!(rate > 0)) rate = 0;
  if (!(sizeMin > 0)) sizeMin = 0;
  if (!(sizeMax > 0)) sizeMax = 0;
  // The alphas must fit one byte, because SpawnParticle shifts the result into the top 8 bits of
  // the colour.
  alphaMin = std::clamp(alphaMin, 0, 255);
  alphaMax = std::clamp(alphaMax, 0, 255);
  // Until the first SetTransform, world space and the system's own space are taken as the same.
  worldPosition = position;
}

// Affects only later births: SpawnParticle reads worldPosition for global particles, and those
// already alive are not moved here.
void PlainEmitter::SetTransform(const Matrix& m) {
  transform = m;
  worldPosition = TransformPoint(position, m);
}

int PlainEmitter::GetMaxLifetimeMs() const {
  // A maximum lifetime of 0 is reported as three seconds. Otherwise the ticks are converted in 64
  // bits and capped, since the product with 1000 passes the int range above about 2.1 million
  // ticks.
  if (lifetimeMax == 0) return 3000;
  return int(std::min<std::int64_t>(std::int64_t(lifetimeMax) * 1000 / kTicksPerSecond, INT_MAX));
}

void PlainEmitter::PrepareRate() {
  const int d = GetDetail();
  // The split below is redone only when the detail setting differs from the one last used; this
  // also keeps the fraction gathered so far from being reset on every tick.
  if (d == detailUsed) return;
  detailUsed = d;
  float r = rate;
  // Rate times lifetime in seconds estimates how many particles live at once, and only emitters
  // above 12 are thinned. Rate 20 with lifetime 40 gives 100, so detail 50 lowers the rate to 10.
  // The floor 96 / lifetimeMax, an integer division, is 2 here: detail 5 would give 1 and is
  // raised to 2, which still keeps about 10 alive.
  if (r * float(lifetimeMax) * 0.125f > 12.0f && lifetimeMax != 0) {
    r = r * float(d) / 100.0f;
    const float m = float(96 / lifetimeMax);
    if (!(r > m)) r = m;
  }
  // The rate is split into a whole part, spread over each second by CountToEmit, and a fraction
  // that is saved up across seconds: 2.25 becomes 2 and 0.25.
  const double whole = std::floor(double(r));
  wholePerSecond = ClampToInt(whole);
  fractionPerSecond = r - float(wholePerSecond);
  fractionAccumulator = fractionPerSecond;
}

int PlainEmitter::CountToEmit(int tick) {
  PrepareRate();
  // The place of this tick within its second, 0 to 7, also for negative ticks.
  int s = tick % 8;
  if (s < 0) s += 8;
  std::int64_t c = wholePerSecond;
  // The accumulator changes only at step 0 of a second. Once it reaches 1, steps 1 to 7 of that
  // second count with one particle more, and the next step 0 takes the 1 back off. A fraction of
  // 0.25 therefore raises every fourth second.
  if (fractionAccumulator >= 1.0f) {
    if (s == 0) fractionAccumulator = fractionAccumulator - 1.0f + fractionPerSecond;
    else c += 1;
  } else if (s == 0) {
    fractionAccumulator += fractionPerSecond;
  }
  // The difference of two rounded-down running totals, so the eight steps of a second add up to
  // exactly c when c stays the same. For c = 3 the totals are 0, 0, 1, 1, 1, 2, 2, 3, and one
  // particle is born at each of steps 2, 5 and 7.
  std::int64_t n = (c * (s + 1)) / 8 - (c * s) / 8;
  // Fills up to the limit at most: 98 alive, a limit of 100 and n = 5 give 2. If the limit is
  // already exceeded the result is negative and is returned as 0.
  if (std::int64_t(liveCount) + n >= maxLiveCount) n = std::int64_t(maxLiveCount) - liveCount;
  return n < 0 ? 0 : int(n);
}

void PlainEmitter::Emit(ParticleArray& particles, int stateIndex, int tick) {
  const int n = CountToEmit(tick);
  if (n <= 0) return;
  // The array grows once, before any particle is filled, because resizing can move it and would
  // invalidate references already handed out. During the loop the later new entries are therefore
  // present but not yet spawned.
  const std::size_t first = particles.size();
  particles.resize(first + std::size_t(n));
  for (std::size_t k = first; k < particles.size(); ++k) {
    SpawnParticle(particles[k], stateIndex, tick);
    // Birth behaviours add to what SpawnParticle wrote, so they must come after it. An emitter
    // without an owner skips them.
    if (owner) owner->ApplyBirthBehaviors(particles[k], stateIndex);
  }
  liveCount += n;
}

void PlainEmitter::SpawnParticle(Particle& p, int i, int tick) {
  p.emitter = std::uint8_t(index);
  // A batch not yet assigned is negative and is stored as 0, since the field holds a single byte.
  p.batch = std::uint8_t(batch < 0 ? 0 : batch);
  p.bins = bins;
  p.birthTick = tick;
  const int r = TAZ::AsyncRandomRange(0, 1 << 20);
  // Interpolated in 64 bits because range times r would overflow an int. From 8 to 24 with r at
  // half of 2^20 the lifetime is 16 ticks.
  p.lifetime = lifetimeMin + int((std::int64_t(lifetimeMax) - lifetimeMin) * r / (1 << 20));
  p.frameColumn = p.frameRow = 0;
  p.global = settings.global ? 1 : 0;
  ParticleState& s = p.state[i];
  // A global particle starts in world space; the others stay in the system's space. The displacers
  // and forces make the same choice from p.global, so the two must agree.
  s.position = settings.global ? worldPosition : position;
  s.facing = {0, 0, 1};
  s.size = RandomInRange(sizeMin, sizeMax);
  const int r2 = TAZ::AsyncRandomRange(0, 1 << 20);
  const int alpha = alphaMin + int((std::int64_t(alphaMax) - alphaMin) * r2 / (1 << 20));
  // White with the drawn alpha in the top byte.
  s.color = std::uint32_t(alpha) << 24 | 0xFFFFFFu;
  s.angle = RandomInRange(angleMin, angleMax);
  s.velocity = {0, 0, 0};
  s.angularSpeed = 0;
  // Both halves of the state pair start out equal, so neither holds leftovers; birth behaviours
  // then alter the half they are given.
  p.state[1 - i] = s;
  p.baseColor = s.color;
}

// ---- emanate ----

void Emanate::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.targetBins)) targetBins = Read::Bins(e);
  else if (Is(e, n.copyPos)) copyPos = Read::Bool(e);
  else if (Is(e, n.copyRot)) copyRot = Read::Bool(e);
  else if (Is(e, n.copySize)) copySize = Read::Bool(e);
  else if (Is(e, n.copyVel)) copyVel = Read::Bool(e);
  else if (Is(e, n.copyRotvel)) copyRotvel = Read::Bool(e);
  else if (Is(e, n.copyColor)) copyColor = Read::Bool(e);
  else if (Is(e, n.copyAlpha)) copyAlpha = Read::Bool(e);
}

void Emanate::InitParticle(Particle& p, int i, ParticleArray& particles, Behavior*) {
  // The new particle itself is normally in the array, so n is at least 1; an empty array would
  // give the draw an upper bound of -1.
  const int n = int(std::min<std::size_t>(particles.size(), INT_MAX));
  int k = 0;
  bool match = false;
  // Looks for a random source particle sharing a bin with targetBins. The cap of 1000 draws bounds
  // the cost when few or none match. The draw may also land on the new particle itself, which then
  // copies its own values.
  for (int draw = 0; draw < 1000 && !match; ++draw) {
    k = TAZ::AsyncRandomRange(0, n - 1);
    match = (particles[std::size_t(k)].bins & targetBins) != 0;
  }
  if (!match) {
    // With no source the particle is made older than its lifetime. INT_MAX is kept as it is
    // because adding 1 would overflow.
    p.age = p.lifetime == INT_MAX ? INT_MAX : p.lifetime + 1;
    return;
  }
  const ParticleState& from = particles[std::size_t(k)].state[i];
  ParticleState& to = p.state[i];
  if (copyPos) to.position = from.position;
  if (copyRot) to.angle = from.angle;
  if (copySize) to.size = from.size;
  if (copyVel) to.velocity = from.velocity;
  if (copyRotvel) to.angularSpeed = from.angularSpeed;
  // Colour and alpha share one word and are copied through separate masks: 0x80FFFFFF taking only
  // the colour of 0x40123456 becomes 0x80123456.
  if (copyColor) to.color = (to.color & 0xFF000000u) | (from.color & 0xFFFFFFu);
  if (copyAlpha) to.color = (to.color & 0xFFFFFFu) | (from.color & 0xFF000000u);
}

// ---- placement ----

namespace {

// The scale a transform gives a radius: 1 over the length of its first row (0 for length 0).
float InverseRowScale(const Matrix& m) {
  const float len = Length({m.m[0][0], m.m[0][1], m.m[0][2]});
  return len == 0 ? 0.0f : 1.0f / len;
}

// Leaves 0 <= inner <= outer whatever was read: 5 and 2 become 2 and 5, and -3 and -1 both become
// 0.
void SortRadii(float& inner, float& outer) {
  if (inner > outer) std::swap(inner, outer);
  inner = std::max(inner, 0.0f);
  outer = std::max(outer, 0.0f);
}

}  // namespace

void DisplacerCircle::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.pos)) position = Read::Vector(e);
  else if (Is(e, n.normal)) normal = Read::Vector(e);
  else if (Is(e, n.radius)) radius = Read::Float(e);
  else if (Is(e, n.radiusInner)) radiusInner = Read::Float(e);
}

void DisplacerCircle::Prepare() {
  if (normal.x == 0 && normal.y == 0 && normal.z == 0) normal = {0, 0, 1};
  normal = Normalize(normal);
  // The helper axis must not be parallel to the normal, or the cross product vanishes. It is x,
  // except when the normal lies within 0.01 of the x axis, where y is used. The resulting u and v
  // span the plane of the circle.
  const Vec3 h = std::fabs(std::fabs(normal.x) - 1.0f) <= 0.01f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  u = Normalize(Cross(normal, h));
  v = Normalize(Cross(normal, u));
  SortRadii(radiusInner, radius);
  scale = 1;
  worldPosition = position;
}

void DisplacerCircle::SetTransform(const Matrix& m) {
  // Turned as a direction, without the translation: InitParticle adds this to a birth position
  // that already contains it through the emitter's worldPosition. The other displacers here do the
  // same.
  worldPosition = TransformNormal(position, m);
  scale = InverseRowScale(m);
}

void DisplacerCircle::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  float a = RandomInRange(-1, 1);
  const float b = RandomInRange(-1, 1);
  // Two zero draws give no direction to normalise, so one is forced off zero.
  if (a == 0 && b == 0) a = 0.2f;
  const Vec3 d = Normalize(u * a + v * b);
  // The distance is uniform between the radii, not the area, so particles lie denser towards the
  // inner edge. The offset is added to the position, which lets several displacers work together.
  float r = radiusInner + (radius - radiusInner) * RandomInRange(0, 1);
  Vec3 centre = position;
  if (p.global) r *= scale, centre = worldPosition;
  p.state[i].position = p.state[i].position + centre + d * r;
}

void DisplacerCircleRegular::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  // Both copies are set so that global particles have a valid centre before the first
  // SetTransform.
  if (Is(e, n.pos)) position = worldPosition = Read::Vector(e);
  else if (Is(e, n.radius)) radius = Read::Float(e);
  else if (Is(e, n.segments)) segments = Read::Int(e);
}

void DisplacerCircleRegular::SetTransform(const Matrix& m) {
  worldPosition = TransformNormal(position, m);
  scale = InverseRowScale(m);
}

void DisplacerCircleRegular::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  // Zero segments would divide by zero in the angle and in the wrap of the counter; the particle
  // then stays where it is.
  if (segments == 0) return;
  // Successive births step round the circle in the xy plane. With 4 segments they land at 0, 90,
  // 180 and 270 degrees, and the counter then returns to 0.
  const float theta = float(counter) * 6.2831855f / float(segments);
  counter = int((std::int64_t(counter) + 1) % segments);
  float r = radius;
  Vec3 centre = position;
  if (p.global) r *= scale, centre = worldPosition;
  p.state[i].position = p.state[i].position + centre + Vec3{r * std::cos(theta), r * std::sin(theta), 0};
}

void DisplacerSphere::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.pos)) position = Read::Vector(e);
  else if (Is(e, n.radius)) radius = Read::Float(e);
  else if (Is(e, n.radiusInner)) radiusInner = Read::Float(e);
}

void DisplacerSphere::Prepare() {
  SortRadii(radiusInner, radius);
  scale = 1;
  worldPosition = position;
}

void DisplacerSphere::SetTransform(const Matrix& m) {
  worldPosition = TransformNormal(position, m);
  scale = InverseRowScale(m);
}

void DisplacerSphere::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  Vec3 d = RandomUnit3();
  // Guards the normalisation against three zero draws.
  if (d.x == 0 && d.y == 0 && d.z == 0) d.x = 1;
  d = Normalize(d);
  float r = radiusInner + (radius - radiusInner) * RandomInRange(0, 1);
  Vec3 centre = position;
  if (p.global) r *= scale, centre = worldPosition;
  p.state[i].position = p.state[i].position + centre + d * r;
}

void DisplacerLine::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.pos1)) pos1 = Read::Vector(e);
  else if (Is(e, n.pos2)) pos2 = Read::Vector(e);
}

void DisplacerLine::SetTransform(const Matrix& m) {
  worldPos1 = TransformNormal(pos1, m);
  worldPos2 = TransformNormal(pos2, m);
}

// Puts the birth at a uniformly random point of the segment, using the world or the local end
// points as a pair.
void DisplacerLine::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  const float t = RandomInRange(0, 1);
  const Vec3& a = p.global ? worldPos1 : pos1;
  const Vec3& b = p.global ? worldPos2 : pos2;
  p.state[i].position = p.state[i].position + a + (b - a) * t;
}

// ---- height sources ----

namespace {

// Looked up on each call, so no pointer outlives a change of session or realm. Null at any stage
// makes the height sources below return 0.
const TAZ::Terrain* CurrentTerrain() {
  const TAZ::GameSession* session = TAZ::GetCurrentSession();
  const TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
  return realm ? realm->GetTerrain() : nullptr;
}

}  // namespace

float TGetTerrainHeight::Height(int x, int y) {
  const TAZ::Terrain* t = CurrentTerrain();
  return t ? float(t->GetHeight(KOB::Point(x, y))) : 0.0f;
}

float TGetWaterHeight::Height(int x, int y) {
  const TAZ::Terrain* t = CurrentTerrain();
  return t ? float(t->GetWaterHeight(KOB::Point(x, y))) : 0.0f;
}

float TGetSurfaceHeight::Height(int x, int y) {
  const TAZ::Terrain* t = CurrentTerrain();
  return t ? float(t->GetSurfaceHeight(KOB::Point(x, y))) : 0.0f;
}

template <class Source, class Timing, class Derived>
int Displacer<Source, Timing, Derived>::ToWorld(float v) {
  // Scales a coordinate by 100 for the integer height lookup. The 0.1 offsets floats stored
  // slightly low before truncation: 1.15f x 100 is about 114.999998 and becomes 115 instead of
  // 114.
  return ClampToInt(double(v) * 100.0 + 0.1);
}

// ToWorld is defined only in this source file, so each pairing of height source and timing is
// instantiated here; a new pairing used elsewhere needs its own line to link.
template class Displacer<TGetTerrainHeight, TBirthOnly, DisplacerTerrainBirth>;
template class Displacer<TGetWaterHeight, TBirthOnly, DisplacerWaterBirth>;
template class Displacer<TGetSurfaceHeight, TBirthOnly, DisplacerSurfaceBirth>;
template class Displacer<TGetTerrainHeight, TLifeTime, DisplacerTerrain>;
template class Displacer<TGetWaterHeight, TLifeTime, DisplacerWater>;
template class Displacer<TGetSurfaceHeight, TLifeTime, DisplacerSurface>;

// ---- life behaviours ----

void Rename::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.lifetime)) fraction = Read::Float(e);
  else if (Is(e, n.removeBins)) removeBins = Read::Bins(e);
  else if (Is(e, n.addBins)) addBins = Read::Bins(e);
  else if (Is(e, n.resetNewFlag)) resetNewFlag = Read::Int(e);
}

void Rename::Prepare() { fraction = std::clamp(fraction, 0.0f, 1.0f); }

void Rename::UpdateParticle(Particle& p, int i, IRenderObj* system) {
  const float x = float(p.lifetime) * fraction;
  // True only in the step where the age passes x, so the change happens once per pass. Lifetime 40
  // and fraction 0.5 give x = 20, which fires at age 20 and not at 21; lifetime 5 gives 2.5 and
  // fires at age 3.
  if (!(float(p.age) >= x && x > float(p.age - 1))) return;
  // Removal comes first, so a bin named in both sets ends up set.
  p.bins = (p.bins & ~removeBins) | addBins;
  // The age is reset before the birth behaviours run, so an Emanate that finds no source can still
  // age the particle out. A restarted particle can reach the threshold again.
  if (resetNewFlag != 0) p.age = 0;
  // Births are applied to the half being written in this step, 1 - i, not to the current one.
  if (system) system->ApplyBirthBehaviors(p, 1 - i);
}

void Friction::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  if (Is(e, Names::Get().acceleration)) factor = Read::Float(e);
}

void Friction::Prepare() {
  if (!(factor > 0)) factor = 0;
}

void Friction::UpdateParticle(Particle& p, int i, IRenderObj*) {
  ParticleState& next = p.state[1 - i];
  // The factor applies per simulation step and compounds: 0.9 leaves about 43% of the speed after
  // eight steps.
  next.velocity = next.velocity * factor;
}

void Gravity::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.direction)) direction = Read::Vector(e);
  else if (Is(e, n.acceleration)) acceleration = Read::Float(e);
  else if (Is(e, n.maxVelocity)) maxVelocity = Read::Float(e);
  else if (Is(e, n.global)) globalValue = Read::Int(e);
}

void Gravity::Prepare() {
  direction = Normalize(direction);
  // The velocity added in one step of an eighth of a second: an acceleration of 9.8 gives 1.225.
  // It needs the direction normalised on the line above.
  step = direction * (acceleration * 0.125f);
  if (acceleration < 0) maxVelocity = -maxVelocity;
  worldDirection = direction;
  worldStep = step;
  // A value of 0 means the direction is given in the system's space and turns with it; otherwise
  // global particles use it unturned.
  transformToWorld = globalValue == 0;
}

void Gravity::SetTransform(const Matrix& m) {
  // Normalised again so that a scale in the transform does not change the strength of the pull.
  worldDirection = Normalize(TransformNormal(direction, m));
  worldStep = worldDirection * (acceleration * 0.125f);
}

void Gravity::UpdateParticle(Particle& p, int i, IRenderObj*) {
  const bool world = p.global && transformToWorld;
  const Vec3& d = world ? worldDirection : direction;
  const Vec3& s = world ? worldStep : step;
  ParticleState& next = p.state[1 - i];
  // Only the speed along the pull is limited, not sideways motion. The test comes before the
  // addition, so the limit can be passed by up to one step: with limit 5 and step 1.225, a speed
  // of 4.9 becomes 6.125 and then stays.
  if (maxVelocity > Dot(next.velocity, d)) next.velocity = next.velocity + s;
}

void GravityWell::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.pos)) position = worldPosition = Read::Vector(e);
  else if (Is(e, n.acceleration)) acceleration = Read::Float(e);
  else if (Is(e, n.maxVelocity)) maxVelocity = Read::Float(e);
}

void GravityWell::Prepare() {
  // Converts to velocity per step in place, so Prepare must run only once after reading; a second
  // run would divide by eight again.
  acceleration *= 0.125f;
  worldPosition = position;
}

void GravityWell::SetTransform(const Matrix& m) { worldPosition = TransformPoint(position, m); }

void GravityWell::UpdateParticle(Particle& p, int i, IRenderObj*) {
  const Vec3& c = p.global ? worldPosition : position;
  // Only the direction to the centre is kept, so the pull is equally strong at every distance.
  const Vec3 d = Normalize(c - p.state[i].position);
  ParticleState& next = p.state[1 - i];
  if (maxVelocity > Dot(next.velocity, d)) next.velocity = next.velocity + d * acceleration;
}

void Tornado::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.pos)) point = worldPoint = Read::Vector(e);
  else if (Is(e, n.direction)) axis = Read::Vector(e);
  else if (Is(e, n.rpm)) rpm = Read::Float(e);
  else if (Is(e, n.midRpm)) midRpm = Read::Float(e);
  else if (Is(e, n.finalRpm)) finalRpm = Read::Float(e);
  else if (Is(e, n.midPos)) midPos = Read::Float(e);
}

void Tornado::Prepare() {
  midPos = std::clamp(midPos, 0.0f, 1.0f);
  axis = Normalize(axis);
  const float p = midPos;
  // Tabulates the turn of one step at 21 points of a particle's life. The speed runs linearly from
  // rpm to midRpm at midPos, then on to finalRpm. With 0, 60, 0 and midPos 0.5, entry 5 lies at
  // 0.25 and gets 30 rpm. A speed of 60 rpm turns 45 degrees per step. The tests on p keep both
  // divisions away from zero.
  for (int j = 0; j <= 20; ++j) {
    const float e = float(j) / 20.0f;
    float speed;
    if (p >= e && p > 0) speed = rpm + (midRpm - rpm) * e / p;
    else speed = p < 1.0f ? midRpm + (finalRpm - midRpm) * (e - p) / (1.0f - p) : midRpm;
    steps[j] = MatrixRotationAxis(axis, speed * 6.2831855f / 60.0f * 0.125f);
  }
  worldPoint = point;
}

void Tornado::SetTransform(const Matrix& m) { worldPoint = TransformPoint(point, m); }

void Tornado::UpdateParticle(Particle& p, int i, IRenderObj*) {
  int j = 0;
  // Maps age to a table entry: age 10 of 40 gives 5. The clamp holds particles past their lifetime
  // on the last entry, and a zero lifetime uses the first.
  if (p.lifetime != 0) j = int(std::clamp<std::int64_t>(std::int64_t(p.age) * 20 / p.lifetime, 0, 20));
  const Vec3& c = p.global ? worldPoint : point;
  ParticleState& next = p.state[1 - i];
  const Vec3 q = next.position;
  const Vec3 target = TransformNormal(q - c, steps[j]) + axis * (Dot(axis, next.velocity) * 0.125f);
  // The target is the offset turned by one step plus the travel along the axis. Its distance from
  // where straight flight would end, times 8, corrects the velocity so that one step arrives
  // there. This replaces any motion across the axis, including what earlier behaviours added in
  // this step.
  next.velocity = next.velocity + (target - (q + next.velocity * 0.125f - c)) * 8.0f;
}

void RandomSpeed::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  if (Is(e, Names::Get().velocity)) Read::FloatRange(e, velocityMin, velocityMax);
}

void RandomSpeed::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  Vec3 d{float(TAZ::AsyncRandomRange(-50, 50)), float(TAZ::AsyncRandomRange(-50, 50)),
         float(TAZ::AsyncRandomRange(-50, 50))};
  if (d.x == 0 && d.y == 0 && d.z == 0) d.x = 1;
  const float s = RandomInRange(velocityMin, velocityMax);
  // Dividing by the length gives exactly the drawn speed, whatever the size of the random
  // direction. It is added to the velocity already there.
  p.state[i].velocity = p.state[i].velocity + d * (s / Length(d));
}

void RandomSpeedSpray::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  const Names& n = Names::Get();
  if (Is(e, n.direction)) direction = Read::Vector(e);
  else if (Is(e, n.sprayAngle)) sprayAngle = Read::Float(e);
  else if (Is(e, n.velocity)) Read::FloatRange(e, velocityMin, velocityMax);
}

void RandomSpeedSpray::Prepare() {
  // A direction shorter than 0.1, or one with NaN, falls back to straight up the z axis.
  if (!(Dot(direction, direction) >= 0.01f)) direction = {0, 0, 1};
  direction = Normalize(direction);
  const Vec3 h = std::fabs(std::fabs(direction.x) - 1.0f) <= 0.01f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  u = Normalize(Cross(direction, h));
  v = Normalize(Cross(direction, u));
  sprayAngle = std::clamp(sprayAngle, 0.0f, 90.0f);
  // The angle is the full opening, so half of it sets the spread: 60 degrees scales u and v by tan
  // 30, about 0.577. The clamp to 90 keeps the factor at 1 or below.
  const float t = std::tan(sprayAngle * 0.5f * kDegToRad);
  u = u * t;
  v = v * t;
  worldDirection = direction, worldU = u, worldV = v;
}

void RandomSpeedSpray::SetTransform(const Matrix& m) {
  worldDirection = TransformNormal(direction, m);
  worldU = TransformNormal(u, m);
  worldV = TransformNormal(v, m);
}

void RandomSpeedSpray::InitParticle(Particle& p, int i, ParticleArray&, Behavior*) {
  const bool w = p.global != 0;
  const float a = RandomInRange(-1, 1);
  const float b = RandomInRange(-1, 1);
  // The two draws are independent, so the spray fills a square rather than a round cone, and its
  // corners reach beyond the half angle. Normalising also removes a uniform scale brought in by
  // the transform.
  const Vec3 dir = Normalize((w ? worldDirection : direction) + (w ? worldU : u) * b + (w ? worldV : v) * a);
  const float s = RandomInRange(velocityMin, velocityMax);
  p.state[i].velocity = p.state[i].velocity + dir * s;
}

namespace {
// Shared by all Wind behaviours; while it is null the wind is sampled at time 0 and does not
// change with time.
int (*g_WindClock)() = nullptr;
}

void SetWindClock(int (*clock)()) { g_WindClock = clock; }

void Wind::ReadParams(KOB::IXmlElement* e) {
  Behavior::ReadParams(e);
  if (Is(e, Names::Get().acceleration)) strength = Read::Float(e);
}

void Wind::Prepare() {
  strength = std::clamp(strength, 0.0f, 1.0f);
  // There is no wind until the first SetTransform samples it.
  wind = {0, 0, 0};
}

void Wind::SetTransform(const Matrix& m) {
  // Sampled at the translation row of the transform, so all particles of the system share the wind
  // at its origin, renewed with each SetTransform.
  wind = WindAt(m.m[3][0], m.m[3][1], g_WindClock ? g_WindClock() : 0) * strength;
}

void Wind::UpdateParticle(Particle& p, int i, IRenderObj*) {
  // Particles in the system's own space are not blown.
  if (!p.global) return;
  ParticleState& next = p.state[1 - i];
  next.velocity = next.velocity + wind;
}

// Each axis is the difference of two sums of half-clipped sines whose weights add up to 1, so it
// stays within -1 to 1 and the result within 0.1. The pattern repeats every 20 seconds, and the
// two sums run in opposite directions over the 1024-unit span. At x = 0 and time 0 the first sum
// is 0 and the second, at 0.5, about 0.943, giving roughly -0.094.
Vec3 WindAt(float x, float y, int timeMs) {
  const float t = float(timeMs) / 1000.0f;
  const auto frac = [](float v) { return v - std::floor(v); };
  const auto g3 = [](float w) {
    static const float f[3] = {1, 4, 7}, g[3] = {5.0f / 11, 4.0f / 11, 2.0f / 11};
    float s = 0;
    for (int j = 0; j < 3; ++j) s += std::max(0.0f, std::sin(w * f[j]) * g[j]);
    return s;
  };
  const auto g2 = [](float w) {
    static const float f[2] = {3, 4}, g[2] = {5.0f / 13, 8.0f / 13};
    float s = 0;
    for (int j = 0; j < 2; ++j) s += std::max(0.0f, std::sin(w * f[j]) * g[j]);
    return s;
  };
  const auto axis = [&](float p) {
    return g3(frac((50 * p + t) / 20)) - g2(frac((50 * (1 - p) + t) / 20));
  };
  return Vec3{axis(x / 1024), axis(y / 1024), 0} * 0.1f;
}

// ---- registration ----

namespace {
template <class T>
Behavior* Make() {
  // The caller receives the new object as a raw pointer and has to take ownership.
  return new T;
}
}  // namespace

void RegisterAllBehaviors() {
  struct Entry {
    const char* name;
    BehaviorFactory make;
  };
  // The table is expanded from the list macro, so adding a class and name there is enough to
  // register it here.
  static const Entry kAll[] = {
#define XJ_PARTICLE_ENTRY(Class, Name) {Name, Make<Class>},
      XJ_PARTICLE_BEHAVIORS(XJ_PARTICLE_ENTRY)
#undef XJ_PARTICLE_ENTRY
  };
  for (const Entry& e : kAll) RegisterBehavior(e.name, e.make);
}

}  // namespace XJ::Particles
