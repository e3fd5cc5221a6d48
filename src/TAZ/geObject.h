// The game object: an instance of a data-defined class living on a realm's map, with its script
// threads, command queue, entity state, position and orientation over game time, and its saved
// record. Known across turns only by its handle, which turns stale when the object is destroyed.
#pragma once
#include "KOB/crAtom.h"
#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include <deque>
#include <list>
#include <vector>

#include "KOB/psPersistStream.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geCommand.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geScriptable.h"

namespace TAZ {

class Entity;
class Realm;
class Entity;
class IPath;
class GameObject;

// While 0, class destructor scripts and command "_dtor" functions are not run (the shell clears
// it while it tears down the objects of a game that ends).
extern u8 g_RunDestructorScripts;

// The point an object stands at while it is on no map cell.
inline constexpr KOB::Point kOffMapPoint{-1, -1, -1};

// The renderer's side of a visible thing, as far as the game knows it: owned and deleted here.
class IRenderObj {
 public:
  virtual ~IRenderObj() = default;
};

// The renderer's builder of render objects; null until the renderer sets one.
using RenderObjFactory = IRenderObj* (*)(GameObject* object);
void SetRenderObjFactory(RenderObjFactory factory);
RenderObjFactory GetRenderObjFactory();

// Allocates and constructs an object of the named class on the realm, off the map and not yet
// initialised; 0 when the class is unknown or construction fails.
s32 CreateObject(Realm* realm, const char* className);
// An object of class "ParSystem" showing a particle effect, with the effect's sound; 0 on failure.
s32 CreateParSystemObject(Realm* realm, const char* effect);
// Logs an invalid state once per class and state on "SetStateDbg".
void WarnInvalidState(s32 state, GameObject* object);
// "[class#slot] ", or "--invalid-object--" for null.
std::string DescribeObject(const GameObject* object);
// Registers the empty object's creator under the class id "gobj"; idempotent.
void RegisterGameObjectFactory();

// What became of a request to destroy an object.
enum class DestroyResult : u8 {
  kDeleted,    // deleted now
  kGoing,      // already being destroyed, or it goes when the engine code holding it lets go
  kHeld,       // the session holds it (its realm and its own objects): refused
  kOwnThread,  // the running script thread is its own: it goes when that thread has unwound
};
// Every destruction that scripts can cause is decided here: an object whose destruction has
// begun is left alone, the session's objects are never deleted from under it, and the object
// whose script thread is running is killed and deleted only when that thread has unwound.
DestroyResult DestroyObject(GameObject* object);

class GameObject : public IMapObject, public KOB::IPersistent {
 public:
  static constexpr u32 kClassId = 0x676F626A;  // "gobj"
  // Map flag bits the object itself sets or tests.
  enum MapFlags : u32 {
    kMapNew = 0x20008,
    kMapNoSurfaces = 0x10,
    kMapMinimap = 0x40,
    kMapBillboard = 0x10000,
    kMapSelectable = 0x100000,
  };

  // A free object without class, realm or map; takes a slot of the sync pool when the handle
  // manager exists.
  GameObject();
  // An object of the named class on the realm (null: none): handle from the pool the class's
  // "SyncHandle" picks, registered with the realm's map as detached, entity bound, map flags from
  // the class statics, entered in the realm's class lists. Off the map until placed.
  GameObject(Realm* realm, const char* className);
  // An empty object for a load to fill: no class, handle, realm or map; destructor scripts done.
  static GameObject* ConstructEmpty();
  // Runs the class's constructor scripts and, for a class derived from "CommandObject", starts
  // the first command. Creators call it once.
  void Init();
  // Runs the class destructor scripts once, only while g_RunDestructorScripts is 1; marks them
  // done in every case.
  void RunDtorScripts();
  // Engine code that runs the object's scripts and goes on with the object afterwards holds it:
  // a DestroyObject meanwhile only marks it, and the outermost hold deletes it when it ends.
  class Hold {
   public:
    explicit Hold(GameObject* object) : m_Object(object) { ++object->m_Holds; }
    ~Hold() {
      if (--m_Object->m_Holds == 0 && m_Object->m_DestroyPending) delete m_Object;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    GameObject* m_Object;
  };
  // Its destructor has begun, or a destruction waits for a hold to end.
  bool IsDying() const { return m_Dying != 0; }
  bool IsDestroyPending() const { return m_DestroyPending != 0; }
  // Runs every ','-separated script path of the list with the object as "this"; pieces that do not
  // compile are skipped, failed runs reported.
  void RunScriptList(const std::string& list);
  // False for a script that cannot be compiled (no message); a failed run is reported.
  bool RunScriptFile(const char* path);
  // An uninitialised copy of class, place, orientation, scale, flags, state, entity and members
  // on the same realm; it stamps no surfaces. Null when it cannot be made.
  GameObject* Clone();
  GameObject* GetExtensionObject() const;
  GameObject* GetOrMakeExtensionObject();
  // Deletes the object at once: its threads end without end notifications, its destructor scripts
  // run (once), it leaves the map, its group and its handle slot.
  ~GameObject() override;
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
  KOB::Point GetPos() const override { return m_TargetPos; }
  // The interpolated position with the terrain height filled in (kNoHeight stays without
  // terrain).
  KOB::Point GetPosAt(s32 time) const;
  bool IsOffMap() const { return m_TargetPos == kOffMapPoint; }
  // The current time of the game-time thread manager; 0 without one.
  static s32 GetTime();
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

  // The map: always the realm's current map, null without one. Flag changes are counted by the
  // object's cell.
  IMap* GetMap() const;
  u32 GetMapFlags() const override { return m_MapFlags; }
  // The map is told the newly set bits, then they are set.
  void SetMapFlags(u32 bits);
  // The map is told the bits that were set, then they are cleared.
  void ClearMapFlags(u32 bits);
  s32 GetMapSlotIndex() const override { return m_MapSlotIndex; }
  void SetMapSlotIndex(s32 index) override { m_MapSlotIndex = index; }
  GameObject* AsGameObject() override { return this; }
  // Out of the grid but still known to the map, or forgotten by it; either way at the off-map
  // point. Stamped surfaces stay where they are.
  void DetachFromMap();
  void UnregisterFromMap();

  // Clears the realm's flags of the old player, then sets those of the new one.
  void SetPlayer(s32 player);
  // Recorded for the sound system: the name (empty: none) and the game time it started.
  void SetSound(const KOB::Atom& name) { SetSoundAt(name, GetTime()); }
  void SetSoundAt(const KOB::Atom& name, s32 start) { m_SoundName = name, m_SoundStart = start; }
  void StopSound() { SetSoundAt(KOB::Atom::Empty(), GetTime()); }
  const KOB::Atom& GetSound() const { return m_SoundName; }
  s32 GetSoundStart() const { return m_SoundStart; }
  // Objects without entity only: the effect shown, the render object rebuilt.
  void SetParticles(const KOB::Atom& name);
  const KOB::Atom& GetParticles() const { return m_Particles; }
  // The animation clock's time when the object was made (ms).
  s32 GetAnimTimeAtCreation() const { return m_AnimTimeAtCreation; }

  // Entity and state. A state the entity lacks falls back to the idle state; surfaces are
  // re-stamped only for the types whose hash differs between the old and the new state.
  void LoadEntity();
  void SetState(s32 state);
  s32 GetAnimDuration(s32 state) const;
  s32 GetCurrentAnimDuration() const { return GetAnimDuration(m_State); }
  s32 GetActionMoment(s32 state) const;
  s32 GetCurrentActionMoment() const { return GetActionMoment(m_State); }
  s32 TimeToAnimEnd() const;
  s32 TimeToActionMoment() const;
  s32 GetWalkState() const { return m_WalkState; }
  s32 GetIdleState() const { return m_IdleState; }
  void SetPathExecStates(s32 walk, s32 idle) { m_WalkState = walk, m_IdleState = idle; }
  bool IsDebug() const { return m_Debug; }
  s32 GetLastFrame() const { return m_LastFrame; }
  // The renderer's frame count when the object was last queued for drawing.
  void SetLastFrame(s32 frame) { m_LastFrame = frame; }
  // Frees the object's own handle slot: every handle to it turns stale and leaves the realm's
  // class lists by name; the object lives on.
  void ReleaseHandle();
  s32 GetBornTime() const { return m_BornTime; }
  bool AreDtorScriptsDone() const { return m_DtorScriptsDone != 0; }
  // The path being walked; owned: a new one deletes the one held, and so does the destructor.
  IPath* GetPath() const { return m_Path; }
  void SetPath(IPath* path);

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
  // The persistence factory's entry: after the record, the object joins its realm's class lists.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  // The live game object a handle names; null for a stale handle or one that names anything
  // else (a data block).
  static GameObject* FromHandle(s32 handle);

  IRenderObj* GetRenderObj() const { return m_RenderObj; }
  // Takes ownership; deletes the render object held before.
  void SetRenderObj(IRenderObj* object);

  // ---- Spots, surfaces, attachments and groups (geObjectSpots, geObjectSurfaces,
  // geObjectAttach, geObjectGroup) ----
  const Entity* GetEntity() const { return m_Entity; }
  void SetEntity(const Entity* entity) { m_Entity = entity; }
  // GetPosAt at the game time (GetTime).
  KOB::Point GetVisualPos() const;
  // Entity-local to world with the own scale, the visual position and the angle now.
  KOB::Point LocalToWorld(const KOB::Point& local) const;
  // The x and y bounds of the four turned corners; z bounds are left as given.
  KOB::Box LocalBoxToWorld(const KOB::Box& local) const;
  // Spot n of the entity in world terms; n = -1 (or no entity) stands for the object itself.
  KOB::Point GetSpotPos(s32 n) const;
  s32 GetSpotAngle(s32 n) const;
  s32 GetSpotScale(s32 n) const;
  // Index ranges [begin, end) of the state's spots (of a type); (-1, -1) when empty.
  void GetSpotRange(s32 state, s32 typeId, s32& begin, s32& end) const;
  void GetAllSpotsRange(s32 state, s32& begin, s32& end) const;
  // A spot of the type (else of the "origin" type) drawn from the session generator; -1 when
  // the state has neither (no number is drawn then).
  s32 RandomSpot(s32 state, s32 typeId) const;
  // The spot of the type (else "origin") nearest to a world point in x and y; ties go to the
  // lower index; -1 when there is none.
  s32 NearestSpot(s32 state, s32 typeId, const KOB::Point& world) const;
  s32 GetRadius();
  s32 GetHeight() const;
  // The current state's box as the entity holds it (not moved, turned or scaled).
  void GetBBox(KOB::Point& min, KOB::Point& max) const;
  // Own scale, or for an attached object scaled by the parent's spot and world scale.
  s32 GetWorldScale() const;

  // Surface stamping on the realm's terrain; bit i of the mask selects surface type i (-1: all).
  // Both do nothing while map flag kNoSurfaces is set, off the map, without entity or realm,
  // and while the realm closes.
  virtual void RemoveSurfaces(u32 typeMask);
  virtual void ApplySurfaces(u32 typeMask);
  static constexpr u32 kAllSurfaces = 0x1F;
  static constexpr u32 kNoSurfaces = 0x10;

  // Attachments: children follow this object's moves and turns from a spot of its entity and
  // are destroyed with it. Replace destroys every child already on that spot.
  void Attach(GameObject* child, s32 spot, bool replace);
  void RemoveAttach(GameObject* child);
  void Detach();
  // Moves the last attachment into n's place; null (and no change) for n out of range.
  GameObject* RemoveAttachAt(s32 n);
  GameObject* GetAttach(s32 n) const;
  s32 GetAttachCount() const { return s32(m_Attachments.size()); }
  GameObject* GetParent() const { return m_Parent; }
  s32 GetAttachSpot() const { return m_AttachSpot; }
  bool FollowsBone() const { return m_FollowsBone; }
  void ClearBoneAttach() { m_FollowsBone = false; }
  // For a change to state: each child takes the first spot of that name in the state's own
  // spots (its follows-bone flag recomputed); children without such a spot keep theirs.
  void UpdateAttachSpots(s32 state);
  // SetMapFlags / ClearMapFlags on this object and, recursively, on every attachment.
  void SetMapFlagsDeep(u32 bits);
  void ClearMapFlagsDeep(u32 bits);
  // Passes a move or turn of this object on to every attachment; nothing off the map.
  void MoveAttachments(s32 start, s32 duration, const KOB::Point& pos, s32 angle);

  // Groups: rings through the next-in-group link (TAZ::Group, TAZ::Ungroup).
  class IGroupEnum : public virtual KOB::IRefCounted {
   public:
    // True for the start object first, then for each following member; false once the ring
    // comes back to the start.
    virtual bool Next() = 0;
    // The current member; null before the first Next and after the end.
    virtual GameObject* Get() = 0;
    virtual void Reset() = 0;
  };
  bool IsGrouped() const { return m_NextInGroup != nullptr; }
  GameObject* GetNextInGroup() const { return m_NextInGroup; }
  void SetNextInGroup(GameObject* next) { m_NextInGroup = next; }
  // Holds plain pointers: it must not outlive a change of the group.
  KOB::RCPtr<IGroupEnum> GetGroupEnum();

 protected:
  // An object that a load fills: it takes no handle until PersistHandle reads its saved one.
  struct ForLoad {};
  explicit GameObject(ForLoad);
  // The handle as an s32 (a stale one as 0). Reading takes a null value (0..255) as the stale
  // handle of an object whose handle was released (object::clear): the object loads without one.
  // Any other handle must name a slot in use (else KOB::Persist::Exception), which is pointed at
  // this object.
  void PersistHandle(KOB::IPersistStream* stream);

 protected:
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
  // The saved parent link (parent, attach spot, follows bone) and the attachments. Reading
  // refuses objects that are not game objects, this object, repeated children, a parent chain
  // that loops and links that the other side does not confirm (KOB::Persist::Exception).
  void PersistParentLink(KOB::IPersistStream* stream);
  void PersistAttachments(KOB::IPersistStream* stream);
  // The destructor's parts: destroy the attachments (c0, cn-1, ..., c1); then dissolve the
  // group and drop what the realm and a failed load still hold of the object.
  void DeleteAttachments();
  // Deletes an attachment, or detaches it when DestroyObject keeps it for now.
  void DeleteChild(GameObject* child);
  void ReleaseLinks();

  const Entity* m_Entity = nullptr;
  GameObject* m_Parent = nullptr;
  std::vector<GameObject*> m_Attachments;
  GameObject* m_NextInGroup = nullptr;
  u8 m_LinksRead = 0;  // while loading: 1 parent link read, 2 attachments read

 private:
  void KillCurrent();
  s32 TerrainHeight(s32 x, s32 y) const;
  void ReportRunError(const char* piece);
  void PersistMap(KOB::IPersistStream* stream);
  void PersistPath(KOB::IPersistStream* stream);

  IPath* m_Path = nullptr;
  Handle m_Extension;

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
  IRenderObj* m_RenderObj = nullptr;
  u8 m_Dying = 0;           // set as the destructor begins
  u8 m_DestroyPending = 0;  // destroyed while held: deleted when the last hold ends
  u32 m_Holds = 0;

  friend DestroyResult DestroyObject(GameObject* object);
  // What DestroyObject would do with the object now.
  DestroyResult DecideDestroy() const;

 protected:
  // For a derived destructor that runs scripts before this one does.
  void MarkDying() { m_Dying = 1; }
};

// Scales a local point by percent (a height of kNoHeight, or one whose 32-bit product is
// kNoHeight, stays kNoHeight), turns it by angle degrees and adds base (kNoHeight on either side
// gives kNoHeight).
KOB::Point TransformLocalPoint(s32 scale, const KOB::Point& local, const KOB::Point& base,
                               s32 angle);
// One game object that engine code keeps outside the realms (a script's view of a settings
// record), made on demand. A load refills the handle table, after which the object's handles
// (its own and its members' block) would name what the loaded game put in their slots: every kept
// object goes before that (ReleaseKeptObjects) and is made again at its next use. One a script
// deleted is forgotten.
class KeptObject {
 public:
  KeptObject();
  ~KeptObject();
  KeptObject(const KeptObject&) = delete;
  KeptObject& operator=(const KeptObject&) = delete;

  // The object, made of the class when there is none; null when the class is unknown.
  GameObject* Make(const char* className);
  // The object while it is kept; null otherwise.
  GameObject* Get();
  void Destroy();

 private:
  GameObject* m_Object = nullptr;
  s32 m_Handle = 0;  // the handle it was made with
};
// Destroys every kept object while the handle table still names it; before a load refills the
// table.
void ReleaseKeptObjects();

// Dissolves the groups of the objects of the list; stale handles are set to 0.
void Ungroup(std::deque<Handle>& list);
// Ungroups the list, then links its live objects in list order into one ring.
void Group(std::deque<Handle>& list);

}  // namespace TAZ
