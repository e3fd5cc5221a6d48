// The sound listener: places the 3-D listener in front of the camera at most every 40 ms, derives
// a listening radius from its height above the ground, gives channels to the sounds of the game
// objects within that radius, and drives the attached sound types (music, wind) whose volume
// follows the height.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crGeometry.h"
#include "KOB/crStatsSender.h"
#include "KOB/sndSystem.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"

namespace TAZ::Listener {

using KOB::s32;
using KOB::s64;
using KOB::u16;

// Map flags the listener reads.
inline constexpr u32 kFlagLoopSound = 0x1000;  // the sound starts again from 0 when it ends
inline constexpr u32 kFlagNoSound = 0x80000;   // neither the object nor its attachments sound
inline constexpr u32 kAcceptedFlags = 0x1008;

// What the listener reads of the world around the sound system: the session clock, the camera,
// the ground, the map and the game objects on it (identified by their map objects).
class IWorld {
 public:
  virtual ~IWorld() = default;
  virtual bool HasSession() = 0;
  virtual s32 GetRealTime() = 0;   // the session's real time, ms; 0 without session
  virtual bool IsPaused() = 0;
  virtual s32 GetTimeFactor() = 0;  // thousandths
  virtual bool IsWindowActive() = 0;
  // The current camera in renderer units; false without one.
  virtual bool GetCamera(float position[3], float direction[3]) = 0;
  // The larger of the interpolated terrain and water heights; 0 without terrain.
  virtual u16 GetGroundHeight(const KOB::Point& p) = 0;
  virtual void EnumerateCircle(const KOB::Point& centre, s32 radius, IMapEnum* e) = 0;
  virtual s32 SyncRandom(s32 n) = 0;

  // The live object of a handle; null for a stale or null handle.
  virtual IMapObject* FindObject(s32 handle) = 0;
  virtual s32 GetHandle(IMapObject* object) = 0;
  virtual void GetSound(IMapObject* object, KOB::Atom& name, s32& start) = 0;
  virtual void SetSoundAt(IMapObject* object, const KOB::Atom& name, s32 start) = 0;
  // Resets the object's sound to none.
  virtual void StopSound(IMapObject* object) = 0;
  virtual KOB::Point GetVisualPos(IMapObject* object) = 0;
  virtual s32 GetTime(IMapObject* object) = 0;  // the object's game time
  // The sound of the entity the object shows; the empty atom when none.
  virtual KOB::Atom GetEntitySound(IMapObject* object) = 0;
  virtual void GetAttachments(IMapObject* object, std::vector<IMapObject*>& out) = 0;
  // Debug aid: shows the listener's point and radius (scale in percent) for a moment.
  virtual void ShowListener(const KOB::Point& at, s32 scalePercent) {}
};

class SoundStats : public KOB::StatsSender {
 public:
  SoundStats() : KOB::StatsSender(1001) {}
  void OnFrame() override {}
  char* Report(char* out, char*, float, int) override { return out; }

  s32 updateCount = 0;
  std::vector<KOB::Atom> reportedTypes;
  std::map<KOB::Atom, s32, KOB::AtomIdentityLess> played;
  std::map<KOB::Atom, s32, KOB::AtomIdentityLess> refused;
};

class SoundListener;

// Collects the objects in range and the offsets their sounds start at.
class Enumer : public IMapEnum {
 public:
  explicit Enumer(IWorld& world) : m_World(world) {}
  int Visit(IMapObject* object) override;
  u32 GetRequiredFlags() override { return 0; }
  u32 GetAcceptedFlags() override { return kAcceptedFlags; }
  // The object and, recursively, its attachments.
  void CollectObject(IMapObject* object);

  std::map<s32, s32> soundsToStart;  // handle -> start offset, ms
  std::set<s32> objectsInRange;

 private:
  IWorld& m_World;
};

// The offset into a sound at which an object that started it at soundStart hears it at
// objectTime: the game time since it started, less the sound's own offset, in real ms at the
// time factor (thousandths). Computed in 64 bits (a sound runs for hours); game time differences
// wrap as game time does; the result is capped at INT32_MAX.
s32 SoundStartOffset(s32 objectTime, s32 soundStart, s32 soundOffset, s32 timeFactor);

class SoundListener {
 public:
  struct ChannelSlot {
    bool playing = false;
    Handle object;
    KOB::Atom sound = KOB::Atom::Empty();
    s32 soundStart = 0;
  };
  struct AttachedType {
    KOB::Atom sound;
    float referenceHeight = 0;
    float heightRange = 0;
    s32 pause = 0;
    s32 channel = -1;
    s32 dueTime = 0;
    bool stopped = false;
  };

  // The world is not owned and must outlive the listener. One slot per channel that a sound type
  // of the sound system can hand out, and at least one per configured channel.
  explicit SoundListener(IWorld& world);

  void SetHeightRadius(float height1, float radius1, float height2, float radius2);
  void AddAttachedSoundType(const KOB::Atom& sound, float referenceHeight, float heightRange,
                            s32 pause);
  void PlayAttachedSound(const KOB::Atom& sound);
  void StopAttachedSound(const KOB::Atom& sound, bool quick);
  void StopAll();
  void Update();
  void ShowListener();

  void SetCameraDistance(float d) { m_CameraDistance = d; }
  float GetRadius() const { return m_Radius; }
  const float* GetPosition() const { return m_Position; }
  const float* GetForwardPoint() const { return m_Forward; }
  float GetRolloffScale() const { return m_Radius / m_ReferenceRadius; }
  bool IsPaused() const { return m_Paused; }
  const std::vector<ChannelSlot>& GetSlots() const { return m_Slots; }
  const std::vector<AttachedType>& GetAttachedTypes() const { return m_Attached; }
  const std::vector<s32>& GetOutOfRange() const { return m_OutOfRange; }
  SoundStats& GetStats() { return m_Stats; }

 private:
  friend class Enumer;
  // The listener's position as an integer world point.
  KOB::Point WorldPoint() const;
  void UpdateAttached(s32 now, float height);
  void UpdateSlots(Enumer& e);
  void StartSounds(Enumer& e);
  void Count(std::map<KOB::Atom, s32, KOB::AtomIdentityLess>& counts, const KOB::Atom& sound);
  void CountType(std::map<KOB::Atom, s32, KOB::AtomIdentityLess>& counts, const KOB::Atom& type) {
    ++counts[type];
  }
  bool ValidChannel(s32 channel) const { return channel >= 0 && channel < s32(m_Slots.size()); }

  IWorld& m_World;
  s32 m_LastUpdate = 0;
  bool m_Paused = false;
  float m_Position[3] = {0, 0, 0};
  float m_Forward[3] = {0, 0, 0};
  float m_Radius = 50;
  float m_ReferenceRadius = 50;
  float m_CameraDistance = 0;
  float m_RadiusSlope = 0;
  float m_RadiusIntercept = 50;
  std::vector<ChannelSlot> m_Slots;
  std::vector<AttachedType> m_Attached;
  std::vector<s32> m_OutOfRange;
  SoundStats m_Stats;
};

// The camera the listener follows: position and direction in renderer units; false without one.
using CameraSource = std::function<bool(float position[3], float direction[3])>;

// The running game's world: the current session's clock and realm (its terrain and map), the
// main window and the camera the shell names.
std::unique_ptr<IWorld> CreateGameWorld(CameraSource camera);

}  // namespace TAZ::Listener
