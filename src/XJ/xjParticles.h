// Particle systems: the manager that reads every "*.par.xml" below a folder into one prototype
// per file and hands out registered instances, the system that steps its particles in ticks of
// 1/8 second with two states per particle, and the behaviour base class. Behaviour classes are in
// xjParticleBehaviors.h, the render object and renderer in xjParRenderer.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crException.h"
#include "XJ/xjSceneMath.h"

namespace KOB {
class IXmlElement;
}

namespace XJ::Particles {

class IRenderObj;
class Behavior;

// Ticks of the simulation per second, and one tick in milliseconds.
constexpr int kTicksPerSecond = 8;
constexpr int kTickMs = 125;
// No emitter keeps more particles alive than the particle renderer can draw at once (its 16-bit
// quad indices); a larger "my:max-live-count" is held to it.
constexpr int kMaxLiveParticles = 16384;
// A system holds at most this many behaviours and render batches (the batch is a byte).
constexpr int kMaxBehaviors = 80;
constexpr int kMaxBatches = 256;

struct ParticleState {
  Vec3 position;
  Vec3 facing;
  Vec3 velocity;  // units per second
  float size = 0;
  float angle = 0;         // degrees
  float angularSpeed = 0;  // degrees per second
  std::uint32_t color = 0; // ARGB
};

struct Particle {
  ParticleState state[2];
  std::int32_t birthTick = 0;
  std::int32_t lifetime = 0;  // ticks; 0: endless
  std::int32_t age = 0;
  float startSize = 0;
  std::uint32_t baseColor = 0;
  std::int32_t reserved = 0;
  float angularSpeedChange = 0;
  std::uint32_t bins = 0;  // bits 0-8: bins "a" to "i"
  std::uint8_t emitter = 0;
  std::uint8_t batch = 0;
  std::uint8_t frameColumn = 0;
  std::uint8_t frameRow = 0;
  std::uint8_t global = 0;
  std::uint8_t facingSet = 0;
};

using ParticleArray = std::vector<Particle>;

// An emitter's drawing settings.
struct RenderSettings {
  int blendMode = 0;  // 0 blend, 1 add, 2 overlay
  std::string texture;
  int frameColumns = 1, frameRows = 1;
  bool global = false;
  bool alignToDirection = false;
  Vec3 direction;
};

// An unknown or missing behaviour type.
class ExInvalidBehavior : public KOB::Exception {};

// Behaviour kinds.
enum BehaviorKind { kEmitter = 0, kLife = 1, kBirth = 2, kBirthAndLife = 3 };

class Behavior {
 public:
  virtual ~Behavior() = default;
  virtual int GetKind() const = 0;
  virtual const char* GetName() const = 0;
  virtual Behavior* Clone() const = 0;
  // Base fields always; the own parameters when other is of the same class.
  virtual void CopyFrom(const Behavior& other) = 0;
  // One parameter element: the base reads the time window and the bins.
  virtual void ReadParams(KOB::IXmlElement* element);
  virtual void Prepare() {}
  virtual void Emit(ParticleArray& particles, int stateIndex, int tick) {}
  virtual void UpdateParticle(Particle& p, int stateIndex, IRenderObj* system) {}
  virtual void InitParticle(Particle& p, int stateIndex, ParticleArray& particles, Behavior* emitter) {}
  virtual void OnParticleRemoved() {}
  virtual void SetTransform(const Matrix& m) {}
  virtual void Link(IRenderObj* system) {}
  virtual int GetMaxLifetimeMs() const { return 0; }
  virtual const RenderSettings* GetRenderSettings() const { return nullptr; }
  virtual void SetRenderSettings(const RenderSettings& settings) {}

  // The time window, t in ticks since the system's start.
  bool IsActive(int t) const;
  bool IsTimeLimited() const { return timePeriod != 0 || timeStop != -1; }
  bool HasEnded(int t) const { return IsTimeLimited() && t > timeStop; }

  std::int32_t timeStart = 0;
  std::int32_t timeStop = -1;
  std::int32_t timePeriod = 0;
  std::uint32_t bins = 0;
  IRenderObj* owner = nullptr;
  std::int32_t index = 0;
  std::int32_t batch = -1;
};

// The system interface; RenderObj is the one implementation.
class IRenderObj {
 public:
  virtual ~IRenderObj() = default;
  // False (the behaviour deleted) when refused: an emitter without render settings, or a system
  // that already holds kMaxBehaviors. Takes ownership.
  virtual bool AddBehavior(Behavior* behavior) = 0;
  virtual IRenderObj* Clone() const = 0;
  virtual void ResetFrom(IRenderObj* other) = 0;
  virtual void Reset() = 0;
  virtual void Update(int tick, int timeMs) = 0;
  virtual void ApplyBirthBehaviors(Particle& p, int stateIndex) = 0;
  virtual void SetStartTick(int tick) = 0;
  virtual void SetCreationTime(int ms) = 0;
  virtual void Stop(bool shorten) = 0;
  virtual ParticleArray& GetParticles() = 0;
  virtual int GetUpdateTime() const = 0;
  virtual int GetPreviousUpdateTime() const = 0;
  virtual int GetStateIndex() const = 0;
  // 0 ended, 1 playing out, 2 runs forever.
  virtual int GetLifeState() const = 0;
  virtual int GetBehaviorCount() const = 0;
  virtual Behavior* GetBehavior(int index) const = 0;
  virtual void LinkBehaviors() = 0;
  // 3 unchanged, 4 parameters reloaded, 5 behaviours rebuilt.
  virtual int GetChangeState() const = 0;
  virtual void AcknowledgeChange() = 0;
  virtual int GetParticleCount() const = 0;
  virtual void SetTransform(const Matrix& m) = 0;
  virtual const Matrix& GetTransform() const = 0;
  virtual void AssignBatches() = 0;
  virtual int GetBatchCount() const = 0;
  virtual int GetBehaviorBatch(int index) const = 0;
  virtual int GetBatchOf(const Behavior* behavior) const = 0;
  // Keeps about keep of every outOf particles.
  virtual void Thin(int keep, int outOf) = 0;
  virtual void SetPosition(float x, float y, float z) = 0;
};

// The system: behaviours in file order and the particle array.
class RenderObj : public IRenderObj {
 public:
  RenderObj() = default;
  ~RenderObj() override;
  RenderObj(const RenderObj&) = delete;
  RenderObj& operator=(const RenderObj&) = delete;

  bool AddBehavior(Behavior* behavior) override;
  IRenderObj* Clone() const override;
  void ResetFrom(IRenderObj* other) override;
  void Reset() override;
  void Update(int tick, int timeMs) override;
  void ApplyBirthBehaviors(Particle& p, int stateIndex) override;
  void SetStartTick(int tick) override { m_StartTick = tick; }
  void SetCreationTime(int ms) override { m_CreationTime = ms; }
  void Stop(bool shorten) override;
  ParticleArray& GetParticles() override { return m_Particles; }
  int GetUpdateTime() const override { return m_UpdateTime; }
  int GetPreviousUpdateTime() const override { return m_PreviousUpdateTime; }
  int GetStateIndex() const override { return m_StateIndex; }
  int GetLifeState() const override;
  int GetBehaviorCount() const override { return int(m_Behaviors.size()); }
  Behavior* GetBehavior(int index) const override;
  void LinkBehaviors() override;
  int GetChangeState() const override { return m_ChangeState; }
  void AcknowledgeChange() override { m_ChangeState = 3; }
  int GetParticleCount() const override { return int(m_Particles.size()); }
  void SetTransform(const Matrix& m) override;
  const Matrix& GetTransform() const override { return m_Transform; }
  void AssignBatches() override;
  int GetBatchCount() const override { return m_BatchCount; }
  int GetBehaviorBatch(int index) const override;
  int GetBatchOf(const Behavior* behavior) const override { return behavior ? behavior->batch : -1; }
  void Thin(int keep, int outOf) override;
  void SetPosition(float x, float y, float z) override { m_Position = {x, y, z}; }

  const Vec3& GetPosition() const { return m_Position; }
  int GetStartTick() const { return m_StartTick; }
  int GetElapsed() const { return m_Elapsed; }
  bool IsEmitting() const { return m_Emitting; }
  bool HasGlobalEmitter() const { return m_HasGlobalEmitter; }
  const IRenderObj* GetPrototype() const { return m_Prototype; }

 private:
  void CatchUp(int tick, int timeMs, int windowMs);
  void RemoveAt(std::size_t index);
  void DestroyBehaviors();

  std::vector<Behavior*> m_Behaviors;
  std::vector<Behavior*> m_ActiveEmitters, m_ActiveBirth, m_ActiveLife;
  IRenderObj* m_Prototype = nullptr;
  ParticleArray m_Particles;
  int m_StateIndex = 0;
  int m_StartTick = 0;
  int m_CreationTime = 0;
  int m_UpdateTime = 0;
  int m_PreviousUpdateTime = 0;
  int m_Elapsed = 0;
  bool m_Emitting = true;
  int m_ChangeState = 3;
  int m_BatchCount = 0;
  bool m_HasGlobalEmitter = false;
  Matrix m_Transform = Matrix::Identity();
  bool m_TransformSet = false;
  int m_PrewarmWindow = 0;
  Vec3 m_Position;
};

// The one manager. Init creates it and loads every "*.par.xml" below the folder; Done destroys
// it with its prototypes and placed systems and forgets the instances still registered (their
// owners destroy them). Without a manager CreateSystem gives null and the other calls do
// nothing; the detail level is kept apart (100 until set).
void Init(const char* folder);
void Done();
bool IsInitialized();
// A new registered instance owned by the caller (its destructor unregisters it); null when no
// prototype has that name (lower case, '/' separators, no extension).
IRenderObj* CreateSystem(const KOB::Atom& name);
bool HasSystem(const KOB::Atom& name);
// Steps every registered instance once, then advances the tick counter.
void UpdateAll(int timeMs);
// Empties the registry without destroying the instances (the placed systems go).
void Clear();
// A new instance placed on its own at a point (renderer units), created now on the manager's
// clock; the manager owns it until the particle renderer takes it to draw (TakePlacedSystems),
// Clear or Done. Null when no prototype has that name.
IRenderObj* PlaceSystem(const KOB::Atom& name, float x, float y, float z);
const std::vector<std::unique_ptr<IRenderObj>>& GetPlacedSystems();
std::vector<std::unique_ptr<IRenderObj>> TakePlacedSystems();
void ForgetInstance(IRenderObj* instance);
// Rereads every file; a file that no longer yields a system keeps its old prototype (logged).
void ReloadAll();
int GetDetail();
void SetDetail(int detail);
int GetTickCounter();
int GetInstanceCount();

// One file read into a new system (what was complete before a failure stays; failures logged).
IRenderObj* LoadSystem(const char* path);
// Reads a document given as text, path naming it in messages.
IRenderObj* LoadSystemFromText(const std::string& text, const char* path);
// The system name of a file path: lower case, without ".par.xml"; empty for a shorter path.
std::string SystemNameOf(const std::string& path);

using BehaviorFactory = Behavior* (*)();
// A later registration under the same name replaces the earlier one.
void RegisterBehavior(const char* typeName, BehaviorFactory factory);
// Throws ExInvalidBehavior for an unknown (or null) name.
Behavior* CreateBehavior(const char* typeName);
// The registered type names in order.
std::vector<std::string> GetBehaviorNames();

// The batch test AssignBatches uses (null: every emitter its own batch).
using BatchTest = bool (*)(Behavior* a, Behavior* b);
void SetBatchTest(BatchTest test);
BatchTest GetBatchTest();

// The clock the pre-warm of a new instance measures against (ms); the real-time manager's time
// unless set (null restores that).
using ClockSource = int (*)();
void SetClockSource(ClockSource source);
int NowMs();

// min + (max - min) x r / 2^20 with r an unsaved random draw of 0..2^20-1.
float RandomInRange(float min, float max);
// The wind at a point (renderer units) at a time (ms).
Vec3 WindAt(float x, float y, int timeMs);

}  // namespace XJ::Particles
