// The game object as far as script threads and classes need it: the owner of a scriptable, told
// when one of its threads ends, deleted by a script that ends with "delete the owner", known by
// a handle and carrying the instance of its class.
#pragma once
#include "KOB/crAtom.h"
#include "KOB/crGeometry.h"
#include <deque>
#include <list>

#include "TAZ/geClassInstance.h"
#include "TAZ/geCommand.h"
#include "TAZ/geHandle.h"
#include "TAZ/geScriptable.h"

namespace TAZ {

class Realm;

// While 0, class destructor scripts and command "_dtor" functions are not run (the shell clears
// it while it tears down the objects of a game that ends).
extern u8 g_RunDestructorScripts;

// The point an object stands at while it is on no map cell.
inline constexpr KOB::Point kOffMapPoint{-1, -1, -1};

class GameObject {
 public:
  // Takes a slot of the sync pool when the handle manager exists.
  GameObject();
  // Deletes the object at once: its threads end without end notifications.
  virtual ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  CScriptable* GetScriptable() const { return m_Scriptable; }
  // One of the object's script threads has ended; called once per thread.
  // Ends the command on "CommandQueue"; other names are ignored.
  virtual void OnScriptThreadEnd(KOB::Atom name);
  // Whether the script thread running now is one of this object's.
  bool OwnsCurrentThread() const { return m_Scriptable->OwnsCurrentThread(); }

  s32 GetHandle() const { return m_Handle.value; }
  ClassInstance& GetClassInstance() { return m_Instance; }
  IClass* GetClass() const { return m_Instance.GetClass(); }

  // Position and orientation. A move or turn is kept as start, target, start time and duration;
  // readers interpolate on demand in integer arithmetic. Times are game milliseconds.
  enum ChangeFlags : u32 { kChangedPos = 1, kChangedOrientation = 2, kChangedScale = 4 };
  void SetPos(const KOB::Point& p);
  void MoveTo(const KOB::Point& p, s32 start, s32 duration);
  // The target as stored: z may be kNoHeight (on the terrain).
  KOB::Point GetPos() const { return m_TargetPos; }
  // The interpolated position with the terrain height filled in (kNoHeight stays without
  // terrain).
  KOB::Point GetPosAt(s32 time) const;
  bool IsOffMap() const { return m_TargetPos == kOffMapPoint; }
  void SetOrientation(s32 angle, s32 start, s32 duration);
  s32 GetOrientation() const { return m_TargetAngle; }
  // Takes the shorter way; the result is reduced by rem 360 and may be negative.
  s32 GetOrientationAt(s32 time) const;
  bool IsPosChanging() const { return m_MoveDuration > 0 || (m_ChangeFlags & kChangedPos); }
  bool IsOrientationChanging() const {
    return m_TurnDuration > 0 || (m_ChangeFlags & kChangedOrientation);
  }
  u32 GetChangeFlags() const { return m_ChangeFlags; }
  void SetChangeFlags(u32 bits) { m_ChangeFlags |= bits; }
  void ClearChangeFlags(u32 bits) { m_ChangeFlags &= ~bits; }
  void SetScale(s32 percent);
  s32 GetScale() const { return m_Scale; }

  // Appearance, recorded for the renderer.
  void SetColor1(u32 argb) { m_Color1 = argb; }
  void SetColor2(u32 argb) { m_Color2 = argb; }
  void SetColorModifier(u32 argb) { m_ColorModifier = argb; }
  void SetOpacity(u8 percent) { m_Opacity = percent; }
  void SetAnimSpeedModifier(s32 percent) { m_AnimSpeed = percent < 1 ? 1 : percent; }
  u32 GetColor1() const { return m_Color1; }
  u32 GetColor2() const { return m_Color2; }
  u32 GetColorModifier() const { return m_ColorModifier; }
  u8 GetOpacity() const { return m_Opacity; }
  s32 GetAnimSpeedModifier() const { return m_AnimSpeed; }

  // The realm whose terrain gives heights; null for a free object.
  Realm* GetRealm() const { return m_Realm; }
  void SetRealm(Realm* realm) { m_Realm = realm; }

  // Command queue. Objects without a queue ignore the changes and answer the queries with their
  // empty values. The "...Now" forms act at once; the guarded forms return true when the change
  // waits for the calling command script (the object's own thread "CommandQueue") to stop.
  void NextCommand();
  void InsertCommand(const Command& c);
  void AppendCommand(const Command& c);
  bool PrependCommand(const Command& c);
  void PrependCommandNow(const Command& c);
  bool SetCommand(const Command& c);
  void SetCommandNow(const Command& c);
  bool KillCommand();
  void KillCommandNow();
  void ClearCommandQueue() { m_CommandQueue.clear(); }
  void LockCommandQueue() { if (m_HasCommandQueue) m_QueueLocked = 1; }
  void UnlockCommandQueue() { if (m_HasCommandQueue) m_QueueLocked = 0; }
  bool HasCommandQueue() const { return m_HasCommandQueue; }
  bool IsCommandKilled() const { return m_CommandKilled != 0; }
  // Queued commands plus the current one; 0 without queue.
  s32 GetCommandQueueSize() const;
  // Command n: 0 the current one, 1 the front of the queue...; null past the end or without
  // queue.
  const Command* GetQueueCommand(u32 n) const;
  std::string GetQueueCommandName(u32 n) const;
  s32 GetQueueCommandInt(u32 n) const;
  KOB::Point GetQueueCommandPoint(u32 n) const;
  s32 GetQueueCommandObj(u32 n) const;
  void OnCommandThreadEnd();
  // The script path of the class function for a command; the idle fallback (with an error
  // report) when the class and its ancestors have none.
  KOB::Atom FindCommandFunction(const std::string& name);
  // The last min(n, count) history texts oldest first joined by "\n"; n = 0: all of them.
  std::string GetCommandHistory(u32 n) const;
  std::string GetCallStack() const;
  // Killed, pending, has queue, locked, the current command, the count, the queued commands.
  // Reading refuses a negative count or one the stream cannot hold.
  void PersistCommands(KOB::IPersistStream* stream);

  u32 GetMapFlags() const { return m_MapFlags; }
  s32 GetPlayer() const { return m_Player; }
  s32 GetState() const { return m_State; }
  s32 GetStateStartTime() const { return m_StateStart; }

  // The saved record: label "GameObject", the handle, map flags and slot index, target and start
  // position, the move, the turn, scale, sound, debug, command history, player, realm, map and
  // path references, walk and idle state, state and its start, class instance, script threads,
  // command queue, parent, attach spot, follows bone, attachments, destructor-scripts-done,
  // colours, opacity, born and animation times, particle effect, colour modifier, animation
  // speed, command killed and the extension object. Reading refuses a bad count or handle and
  // references to objects this object cannot hold (KOB::Persist::Exception); it leaves change
  // flags 7 and last frame -1.
  void PersistObject(KOB::IPersistStream* stream);

  // The live game object a handle names; null for a stale handle or one that names anything
  // else (a data block).
  static GameObject* FromHandle(s32 handle);

 protected:
  // An object that a load fills: it takes no handle until PersistHandle reads its saved one.
  struct ForLoad {};
  explicit GameObject(ForLoad);
  // The handle as an s32. Reading refuses a handle that names no slot in use
  // (KOB::Persist::Exception) and points the slot at this object.
  void PersistHandle(KOB::IPersistStream* stream);

 protected:
  // Surface stamping on the terrain; the mask selects surface types (bit i = type i). The base
  // object stamps nothing.
  virtual void RemoveSurfaces(u32 typeMask) {}
  virtual void ApplySurfaces(u32 typeMask) {}
  static constexpr u32 kAllSurfaces = 0x1F;

  // Set at creation for classes of kind "CommandObject".
  void SetHasCommandQueue(bool on) { m_HasCommandQueue = on; }
  // The thread "CommandQueue": started, killed (its end notification runs at once unless it is
  // the thread executing now, which is only asked to stop) and asked whether it executes now.
  virtual void StartCommandThread(const Command& c, s32 delay, u32 sleep) {
    c.Start(this, delay, sleep);
  }
  virtual void KillCommandThread();
  virtual bool IsCommandThreadCurrent();
  virtual void RunCommandDtor(const Command& c) { c.RunDtor(this); }

 private:
  void KillCurrent();
  s32 TerrainHeight(s32 x, s32 y) const;

  CScriptable* m_Scriptable;
  Realm* m_Realm = nullptr;
  KOB::Point m_TargetPos = kOffMapPoint;
  KOB::Point m_StartPos = kOffMapPoint;
  s32 m_MoveStart = 0;
  s32 m_MoveDuration = 0;
  s32 m_TargetAngle = 0;
  s32 m_StartAngle = 0;
  s32 m_TurnStart = 0;
  s32 m_TurnDuration = 0;
  s32 m_Scale = 100;
  u32 m_Color1 = 0xFFFFFFFF;
  u32 m_Color2 = 0xFFFFFFFF;
  u8 m_Opacity = 100;
  u32 m_ColorModifier = 0xFF646464;
  u32 m_ChangeFlags = kChangedPos | kChangedOrientation | kChangedScale;
  s32 m_AnimSpeed = 100;
  u32 m_MapFlags = 0x20008;
  s32 m_MapSlotIndex = -1;
  KOB::Atom m_SoundName = KOB::Atom::Empty();
  s32 m_SoundStart = 0;
  bool m_Debug = false;
  s32 m_Player = 0;
  s32 m_WalkState = 0;
  s32 m_IdleState = 0;
  s32 m_State = 0;
  s32 m_StateStart = 0;
  s32 m_AttachSpot = -1;
  bool m_FollowsBone = false;
  u8 m_DtorScriptsDone = 0;
  s32 m_BornTime = 0;
  s32 m_AnimTimeAtCreation = 0;
  KOB::Atom m_Particles = KOB::Atom::Empty();
  s32 m_LastFrame = -1;
  std::list<Command> m_CommandQueue;
  Command m_CurrentCommand;
  bool m_HasCommandQueue = false;
  u8 m_CommandKilled = 0;
  u8 m_InterruptionPending = 0;
  u8 m_QueueLocked = 0;
  std::deque<std::string> m_CommandHistory;
  Handle m_Handle;
  ClassInstance m_Instance;
};

}  // namespace TAZ
