// The particle behaviour classes (32 registered types) and the readers of the parameter value
// kinds. Emission, placement and forces are in xjParticleBehaviors.cpp; facing and appearance in
// xjParticleLooks.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "XJ/xjParticles.h"

namespace XJ::Particles {

// Parameter values of one element: missing attributes read as 0 or empty.
namespace Read {
// Seconds times 8, truncated toward zero and held to the int range; exactly -1 stays -1.
std::int32_t TimeTicks(float seconds);
// The value in ticks of an eighth of a second, by the rule of TimeTicks: 1.5 gives 12, 0.1 gives 0
// (0.8 truncated), and -1 gives -1 where plain scaling would give -8.
std::int32_t Time(KOB::IXmlElement* e);
void TimeRange(KOB::IXmlElement* e, std::int32_t& min, std::int32_t& max);
float Float(KOB::IXmlElement* e);
// Both ends are outputs. As a missing attribute reads as 0, an element with only a max of 5 gives
// the range 0 to 5, not 5 to 5; the same holds for TimeRange and IntRange.
void FloatRange(KOB::IXmlElement* e, float& min, float& max);
std::int32_t Int(KOB::IXmlElement* e);
void IntRange(KOB::IXmlElement* e, std::int32_t& min, std::int32_t& max);
bool Bool(KOB::IXmlElement* e);
Vec3 Vector(KOB::IXmlElement* e);
std::uint32_t Color(KOB::IXmlElement* e);
// Has the same signature as Color, because ColorRampOf takes either one as its ReadColor template
// argument. Changing the signature of one breaks the colouriser built on it.
std::uint32_t HsbColor(KOB::IXmlElement* e);
std::uint32_t BinsOf(const char* text);
std::uint32_t Bins(KOB::IXmlElement* e);
std::string Text(KOB::IXmlElement* e);
int AnimMode(KOB::IXmlElement* e);
// Leaves mode alone for an unknown text.
void BlendMode(KOB::IXmlElement* e, int& mode);
}  // namespace Read

// The interned names of the file vocabulary.
struct Names {
  KOB::Atom behavior, type, particleSystem, friction;
  KOB::Atom value, min, max, x, y, z, r, g, b;
  KOB::Atom timeStart, timeStop, timePeriod, bins, targetBins, removeBins, addBins, resetNewFlag;
  KOB::Atom partsPerSec, maxLiveCount, lifetime, pos, pos1, pos2, normal, direction, center;
  KOB::Atom radius, radiusInner, segments, size, alpha, startAngle, texture, shader, texFramesX,
      texFramesY, global, acceleration, maxVelocity, velocity, sprayAngle, rpm, midRpm, finalRpm,
      midPos, startSize, midSize, endSize, midSpos, startColorMin, startColorMax, midColor,
      endColor, colorType, fadeInTime, fadeOutTime, fadeInAlpha, fadeOutAlpha, startRpm, endRpm,
      textureAnim, textureFps, copyPos, copyRot, copySize, copyVel, copyRotvel, copyColor,
      copyAlpha;
  // Hands out a reference to a const set, so callers read the names in place and cannot change
  // them.
  static const Names& Get();
};

// Every behaviour class with the type name its files give it: GetName and the factory table both
// read this list.
#define XJ_PARTICLE_BEHAVIORS(X)                        \
  X(PlainEmitter, "emitter")                            \
  X(Emanate, "emanate")                                 \
  X(DisplacerCircle, "displacer-circle")                \
  X(DisplacerCircleRegular, "displacer-circle-regular") \
  X(DisplacerSphere, "displacer-sphere")                \
  X(DisplacerLine, "displacer-line")                    \
  X(DisplacerTerrainBirth, "displacer-terrain-birth")   \
  X(DisplacerWaterBirth, "displacer-water-birth")       \
  X(DisplacerSurfaceBirth, "displacer-surface-birth")   \
  X(DisplacerTerrain, "displacer-terrain")              \
  X(DisplacerWater, "displacer-water")                  \
  X(DisplacerSurface, "displacer-surface")              \
  X(Rename, "rename")                                   \
  X(Friction, "friction")                               \
  X(Gravity, "gravity")                                 \
  X(GravityWell, "gravity-well")                        \
  X(Tornado, "tornado")                                 \
  X(RandomSpeed, "random-speed")                        \
  X(RandomSpeedSpray, "random-speed-spray")             \
  X(Wind, "wind")                                       \
  X(FaceMovement, "face-movement")                      \
  X(FacePoint, "face-point")                            \
  X(FaceTerrain, "face-terrain")                        \
  X(FaceDirection, "face-direction")                    \
  X(FaceAlongConstDir, "face-along-const-dir")          \
  X(Resize, "resize")                                   \
  X(Colorize, "colorize")                               \
  X(ColorizeHsb, "colorize-hsb")                        \
  X(FadeInOut, "fade-in-out")                           \
  X(Rotate, "rotate")                                   \
  X(TexturePickFrame, "texture-pick-frame")             \
  X(TextureAnimate, "texture-animation")

// The fallback for a class that is missing from XJ_PARTICLE_BEHAVIORS: its GetName returns null. A
// new behaviour therefore needs an entry in the list as well as a class definition.
template <class Derived>
inline constexpr const char* kBehaviorName = nullptr;
// The forward declaration lets the specialization name a class that is defined further down. The
// specialization has to come before anything instantiates kBehaviorName for that class, which is
// why the list is expanded above BehaviorOf and not after the classes.
#define XJ_PARTICLE_NAME(Class, Name) \
  class Class;                        \
  template <>                         \
  inline constexpr const char* kBehaviorName<Class> = Name;
XJ_PARTICLE_BEHAVIORS(XJ_PARTICLE_NAME)
#undef XJ_PARTICLE_NAME

// The name, Clone and CopyFrom for a class: CopyFrom takes the base fields always and, from the
// same class, everything else but the owner and what KeepState restores.
template <class Derived, int Kind>
class BehaviorOf : public Behavior {
 public:
  int GetKind() const override { return Kind; }
  const char* GetName() const override { return kBehaviorName<Derived>; }
  // Goes through the copy constructor of Derived, not through CopyFrom, so KeepState plays no
  // part: the clone of an emitter starts with the liveCount of its source. The object comes from
  // new and is handed to the caller as a raw pointer. The static_cast is valid only while each
  // class passes itself as Derived.
  Behavior* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
  // The type test is made on other, not on the kind, so two behaviours that are both kBirth but of
  // different classes share only the base fields. In that case the parameters of this class keep
  // their values. The owner is saved before the assignment, which would otherwise point this
  // behaviour at the system of the source.
  void CopyFrom(const Behavior& other) override {
    IRenderObj* keepOwner = owner;
    if (const auto* same = dynamic_cast<const Derived*>(&other)) {
      // A full snapshot taken before the assignment overwrites the object; KeepState needs it to
      // put back running state. Taken one line later, it would already hold the values of the
      // source.
      Derived old = static_cast<const Derived&>(*this);
      // Brings over computed and placed values as well as those read from the file, for example
      // PlainEmitter::transform. They describe the placement of the source until SetTransform is
      // called on this object again.
      static_cast<Derived&>(*this) = *same;
      // The cast makes the call find a KeepState declared in Derived, which hides the empty one
      // below. The function is not virtual, so without the cast the empty version would run for
      // every class.
      static_cast<Derived*>(this)->KeepState(old);
    } else {
      timeStart = other.timeStart, timeStop = other.timeStop, timePeriod = other.timePeriod;
      bins = other.bins, index = other.index, batch = other.batch;
    }
    owner = keepOwner;
  }
  // The default restores nothing. A class with running state that must survive CopyFrom declares
  // its own version with its own type as the parameter, as PlainEmitter does. Without one, running
  // values such as DisplacerCircleRegular::counter are taken from the source.
  void KeepState(const Derived&) {}
};

class PlainEmitter : public BehaviorOf<PlainEmitter, kEmitter> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void Emit(ParticleArray& particles, int stateIndex, int tick) override;
  // The count has no lower bound here, so the call must come exactly once for each particle that
  // was counted in; a second call for the same particle would leave liveCount too low.
  void OnParticleRemoved() override { --liveCount; }
  void SetTransform(const Matrix& m) override;
  int GetMaxLifetimeMs() const override;
  // Points at the member itself, so the pointer is good only as long as the emitter lives.
  // SetRenderSettings and CopyFrom assign in place, so their changes show through a pointer
  // obtained earlier.
  const RenderSettings* GetRenderSettings() const override { return &settings; }
  void SetRenderSettings(const RenderSettings& s) override { settings = s; }
  // Particles already in the air belong to this emitter and will still report their removal here.
  // With 5 of them alive and a source whose count is 0, taking the source's count would bring
  // liveCount to -5 once they are gone.
  void KeepState(const PlainEmitter& old) { liveCount = old.liveCount; }
  void PrepareRate();
  int CountToEmit(int tick);
  void SpawnParticle(Particle& p, int stateIndex, int tick);

  std::int32_t liveCount = 0, maxLiveCount = 0;
  float rate = 0;
  std::int32_t wholePerSecond = 0;
  float fractionPerSecond = 0, fractionAccumulator = 0;
  std::int32_t detailUsed = -1;
  std::int32_t lifetimeMin = 0, lifetimeMax = 0;
  Vec3 position;
  float sizeMin = 0, sizeMax = 0;
  std::int32_t alphaMin = 0, alphaMax = 0;
  float angleMin = 0, angleMax = 0;
  // Identity until the first SetTransform, so a point put through it stays where it is instead of
  // collapsing to the origin as with a zero matrix.
  Matrix transform = Matrix::Identity();
  Vec3 worldPosition;
  RenderSettings settings;
};

class Emanate : public BehaviorOf<Emanate, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  std::uint32_t targetBins = 0;
  // Position and rotation start switched on and the other five switched off, so a file has to name
  // only the flags it wants to change. A flag element without its value reads as 0.
  bool copyPos = true, copyRot = true, copySize = false, copyVel = false, copyRotvel = false,
       copyColor = false, copyAlpha = false;
};

// Circle, sphere and line placement share the centre and the scale of the transform.
class DisplacerCircle : public BehaviorOf<DisplacerCircle, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void SetTransform(const Matrix& m) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  Vec3 position, normal;
  float radius = 0, radiusInner = 0;
  // u and v have no name in the file vocabulary: they are computed, not read, and go stale if
  // normal changes without the computation being repeated.
  Vec3 u, v, worldPosition;
  float scale = 1;
};

class DisplacerCircleRegular : public BehaviorOf<DisplacerCircleRegular, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  // Resets only the scale. The counter and worldPosition keep what they held, so preparing again
  // does not restart the counter, unlike in TexturePickFrame.
  void Prepare() override { scale = 1; }
  void SetTransform(const Matrix& m) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  Vec3 position;
  float radius = 0;
  std::int32_t segments = 0;
  // One counter for the behaviour, shared by the particles it places, and not a value stored per
  // particle. Clone and a CopyFrom of the same class carry it over.
  std::int32_t counter = 0;
  Vec3 worldPosition;
  float scale = 1;
};

class DisplacerSphere : public BehaviorOf<DisplacerSphere, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void SetTransform(const Matrix& m) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  Vec3 position;
  float radiusInner = 0, radius = 0;
  Vec3 worldPosition;
  float scale = 1;
};

class DisplacerLine : public BehaviorOf<DisplacerLine, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  // Gives the world points usable values for a system that never sets a transform. It overwrites
  // whatever they held, so a transform has to be set after Prepare to have an effect. pos1 and
  // pos2 are left untouched, which allows Prepare to run again.
  void Prepare() override { worldPos1 = pos1, worldPos2 = pos2; }
  void SetTransform(const Matrix& m) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  Vec3 pos1, pos2, worldPos1, worldPos2;
};

// The height sources of the displacers: world units in, world units out.
struct TGetTerrainHeight {
  // The three height structs have the same static signature because Displacer calls Source::Height
  // without an object. Another height source needs only this one function.
  static float Height(int x, int y);
};
struct TGetWaterHeight {
  static float Height(int x, int y);
};
struct TGetSurfaceHeight {
  static float Height(int x, int y);
};
// The timing argument of Displacer: kKind becomes the behaviour's kind and the two flags say which
// hook does the placing. They have to agree, since a kind that does not match the flags would lead
// the system to a hook that does nothing.
struct TBirthOnly {
  static constexpr int kKind = kBirth;
  static constexpr bool kBirthSets = true, kLifeSets = false;
};
// The counterpart of TBirthOnly: InitParticle leaves the height alone and each UpdateParticle sets
// it anew, so a moving particle follows the height under it.
struct TLifeTime {
  static constexpr int kKind = kLife;
  static constexpr bool kBirthSets = false, kLifeSets = true;
};

// Lifts particles onto the ground, the water or the higher of both. A local particle is placed
// through its system's matrix (also when the system has no global emitter and so passes none).
template <class Source, class Timing, class Derived>
class Displacer : public BehaviorOf<Derived, Timing::kKind> {
 public:
  // Used by Place only when there is no owner; with an owner, its current transform is asked for
  // at each placement and this copy is ignored.
  void SetTransform(const Matrix& m) override { matrix = m; }
  void InitParticle(Particle& p, int i, ParticleArray&, Behavior*) override {
    if (Timing::kBirthSets) Place(p, i);
  }
  void UpdateParticle(Particle& p, int i, IRenderObj*) override {
    if (Timing::kLifeSets) Place(p, i);
  }
  // Looks up the height below the particle's position in state i and changes only z. A local
  // position is first taken through the system's matrix, because the height source expects world
  // coordinates; a global particle is already there and must not be transformed again.
  void Place(Particle& p, int i) {
    Vec3 q = p.state[i].position;
    // The this-> is required: owner comes from a base class that depends on a template parameter,
    // and the plain name would not be found.
    if (!p.global) q = TransformPoint(q, this->owner ? this->owner->GetTransform() : matrix);
    const float h = Source::Height(ToWorld(q.x), ToWorld(q.y));
    // Height comes in world units, 100 to one renderer unit, and the 0.05 lifts the particle 5
    // world units clear of the surface: a height of 250 gives 2.5 + 0.05 = 2.55. Both states get
    // the value, so neither is left with the old height.
    p.state[0].position.z = p.state[1].position.z = h * 0.01f + 0.05f;
  }
  // Renderer units to whole world units, held to the int range.
  static int ToWorld(float v);
  Matrix matrix = Matrix::Identity();
};

// The last argument must be the class itself. Clone creates that type and GetName looks its name
// up by it, so a copied line with the wrong class would clone and report another behaviour.
class DisplacerTerrainBirth
    : public Displacer<TGetTerrainHeight, TBirthOnly, DisplacerTerrainBirth> {};
class DisplacerWaterBirth : public Displacer<TGetWaterHeight, TBirthOnly, DisplacerWaterBirth> {};
class DisplacerSurfaceBirth
    : public Displacer<TGetSurfaceHeight, TBirthOnly, DisplacerSurfaceBirth> {};
// Does a height lookup for each particle on each update, where DisplacerTerrainBirth does a single
// one at birth.
class DisplacerTerrain : public Displacer<TGetTerrainHeight, TLifeTime, DisplacerTerrain> {};
class DisplacerWater : public Displacer<TGetWaterHeight, TLifeTime, DisplacerWater> {};
class DisplacerSurface : public Displacer<TGetSurfaceHeight, TLifeTime, DisplacerSurface> {};

class Rename : public BehaviorOf<Rename, kLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  float fraction = 0;
  std::uint32_t removeBins = 0, addBins = 0;
  std::int32_t resetNewFlag = 0;
};

class Friction : public BehaviorOf<Friction, kLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  float factor = 0;
};

class Gravity : public BehaviorOf<Gravity, kLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void SetTransform(const Matrix& m) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  Vec3 direction, worldDirection;
  float acceleration = 0, maxVelocity = 0;
  Vec3 step, worldStep;
  std::int32_t globalValue = 0;
  bool transformToWorld = true;
};

class GravityWell : public BehaviorOf<GravityWell, kLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void SetTransform(const Matrix& m) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  Vec3 position, worldPosition;
  float acceleration = 0, maxVelocity = 0;
};

class Tornado : public BehaviorOf<Tornado, kLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void SetTransform(const Matrix& m) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  Vec3 point, axis;
  float rpm = 0, midRpm = 0, finalRpm = 0, midPos = 0;
  Vec3 worldPoint;
  // Valid indices are 0 to 20. The matrices are stored in the object, so Clone copies all 21, and
  // a CopyFrom between tornadoes copies them twice, once for the snapshot and once for the
  // assignment.
  Matrix steps[21];
};

class RandomSpeed : public BehaviorOf<RandomSpeed, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  float velocityMin = 0, velocityMax = 0;
};

class RandomSpeedSpray : public BehaviorOf<RandomSpeedSpray, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void SetTransform(const Matrix& m) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  Vec3 direction;
  float sprayAngle = 0, velocityMin = 0, velocityMax = 0;
  Vec3 u, v, worldDirection, worldU, worldV;
};

class Wind : public BehaviorOf<Wind, kLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void SetTransform(const Matrix& m) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  // Starts at 1, not 0, so this is the strength that stands when nothing sets another.
  float strength = 1;
  Vec3 wind;
};

// The engine's frame time the wind reads (ms); none set: 0.
void SetWindClock(int (*clock)());

// Has no parameters and no fields of its own; its elements are handled by the base ReadParams
// alone.
class FaceMovement : public BehaviorOf<FaceMovement, kLife> {
 public:
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
};

class FacePoint : public BehaviorOf<FacePoint, kBirthAndLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  Vec3 center;
};

class FaceTerrain : public BehaviorOf<FaceTerrain, kLife> {
 public:
  // Keeps a copy, so the caller's matrix does not have to outlive the call. Until the first call
  // the matrix is identity.
  void SetTransform(const Matrix& m) override { matrix = m; }
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  Matrix matrix = Matrix::Identity();
};

class FaceDirection : public BehaviorOf<FaceDirection, kBirthAndLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  // Files may give a vector of any length: (0, 3, 4) becomes (0, 0.6, 0.8). This has to run after
  // ReadParams and before the first particle is handled. Running it twice does no harm, as a unit
  // vector keeps its length.
  void Prepare() override { direction = Normalize(direction); }
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  Vec3 direction;
};

// Although its kind is kBirth, it overrides neither InitParticle nor UpdateParticle. Its work is
// done in Link, on the system as a whole and not on single particles.
class FaceAlongConstDir : public BehaviorOf<FaceAlongConstDir, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override { direction = Normalize(direction); }
  // Sees a unit direction only if Prepare has run before it; otherwise it gets the vector as the
  // file gave it.
  void Link(IRenderObj* system) override;
  Vec3 direction;
};

class Resize : public BehaviorOf<Resize, kBirthAndLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  // Only the start size is a range, so particles can differ at birth but share the same middle and
  // end size.
  float startSizeMin = 0, startSizeMax = 0, midSize = 0, midPos = 0, endSize = 0;
  std::int32_t midPoint = -1;
};

// The colour ramp of the colourisers: a start range, a middle and an end colour, and the three
// components of each (red, green, blue; or hue, saturation, brightness).
struct ColorRamp {
  // One parameter element of the ramp; color reads the packed colours.
  void ReadRamp(KOB::IXmlElement* e, std::uint32_t (*color)(KOB::IXmlElement*));
  std::uint32_t startMin = 0, startMax = 0, midColor = 0, endColor = 0;
  std::int32_t colorType = 0;
  float midPos = 0;
  // The separate components of the four colours above, in the same order for each. They repeat the
  // packed values, so a change to a packed colour has to be followed by unpacking it again.
  int minC[3] = {}, maxC[3] = {}, midC[3] = {}, endC[3] = {};
  int type = 0;
};

// The reader is a template argument, so the choice between the two colour notations is fixed at
// compile time and the parsing exists once. ColorRamp is a second base of Derived, so Clone and
// CopyFrom copy the ramp together with the rest.
template <class Derived, std::uint32_t (*ReadColor)(KOB::IXmlElement*)>
class ColorRampOf : public BehaviorOf<Derived, kBirthAndLife>, public ColorRamp {
 public:
  // Each element is offered to both readers: first to the base for the fields shared by all
  // behaviours, then to the ramp. Leaving out the first call would lose times and bins for both
  // colourisers.
  void ReadParams(KOB::IXmlElement* e) override {
    Behavior::ReadParams(e);
    ReadRamp(e, ReadColor);
  }
};

class Colorize : public ColorRampOf<Colorize, Read::Color> {
 public:
  void Prepare() override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  int mid = 1, rest = 2047;
};

class ColorizeHsb : public ColorRampOf<ColorizeHsb, Read::HsbColor> {
 public:
  void Prepare() override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
};

class FadeInOut : public BehaviorOf<FadeInOut, kBirthAndLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  float fadeInTime = 0, fadeOutTime = 0, fadeInAlpha = 0, fadeOutAlpha = 0;
  // None of these has a name in the file vocabulary: they are working values computed from the
  // four floats above and must be computed again when those change.
  int in = 1, out = 1, outStart = 2047, middle = 1, alphaIn = 0, alphaOut = 0, alphaChange = 0;
};

class Rotate : public BehaviorOf<Rotate, kBirthAndLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void Prepare() override;
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  // Both the start and the end are ranges, unlike in Resize, where only the start is.
  float startMin = 0, startMax = 0, endMin = 0, endMax = 0;
};

// The frame grid of the particle's emitter: columns, rows and their product, each at least 1.
struct FrameGrid {
  // With 4 columns and 2 rows the count is 8. The lower bound of 1 keeps a division or remainder
  // by columns or count defined even for an emitter without a frame grid.
  int columns = 1, rows = 1, count = 1;
};
// The grid belongs to the emitter, not to the texture behaviour, so it is looked up for each
// particle: one behaviour can handle particles from emitters with different grids.
FrameGrid GridOf(const Particle& p, IRenderObj* system);
void SetFrame(Particle& p, const FrameGrid& grid, int frame);

class TexturePickFrame : public BehaviorOf<TexturePickFrame, kBirth> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  // Restarts the frame count. A clone, or a behaviour filled by CopyFrom from the same class, goes
  // on from the source's counter until this runs.
  void Prepare() override { counter = 0; }
  void InitParticle(Particle& p, int i, ParticleArray& particles, Behavior* emitter) override;
  int mode = 0;
  std::int32_t counter = 0;
};

// Keeps no counter, only settings, so particles do not influence each other's frames through this
// object, unlike in TexturePickFrame.
class TextureAnimate : public BehaviorOf<TextureAnimate, kLife> {
 public:
  void ReadParams(KOB::IXmlElement* e) override;
  void UpdateParticle(Particle& p, int i, IRenderObj* system) override;
  int mode = 0;
  std::int32_t fps = 0;
};

// Enters all 32 classes in the factory table (done before the first file is read).
void RegisterAllBehaviors();

}  // namespace XJ::Particles
