// A game object's life: construction on a realm, constructor and destructor scripts, the ordered
// destructor, the map coupling, clones, extension and particle objects, and the factory.
#include "TAZ/geObject.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObjList.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"

namespace TAZ {

// At 0, objects still count their destructor scripts as done but none is run.
u8 g_RunDestructorScripts = 1;

namespace {
// Handle slots also name data blocks: only addresses found here are game objects.
std::unordered_set<const GameObject*>& LiveObjects() {
  // Created on first use and never freed, so objects deleted during program exit can still take
  // themselves out.
  static auto* live = new std::unordered_set<const GameObject*>;
  return *live;
}

RenderObjFactory g_RenderObjFactory = nullptr;

std::vector<KeptObject*>& KeptObjects() {
  static auto* kept = new std::vector<KeptObject*>;
  return *kept;
}

struct Names {
  KOB::Atom commandObject{"CommandObject"}, syncHandle{"SyncHandle"}, parSystem{"ParSystem"},
      minimapSize{"minimap_size"}, useBillboards{"use_billboards"}, canSelect{"can_select"},
      enumFlags{"__enumflags"}, extension{"ExtensionObject"};
};
const Names& N() {
  // The atoms are made at the first call, not during static initialisation.
  static const Names* names = new Names;
  return *names;
}

s32 AnimTime() {
  IThreadManager* m = GetThreadManager(kAnimTime);
  return m ? m->GetTime() : 0;
}

// Copies every member a class declares from one instance to another, by kind.
void CopyMembers(IClass* cls, ClassInstance& from, ClassInstance& to) {
  // Covers only the members this class declares itself; Clone calls it again for the parents.
  // Kinds without a case below are not copied.
  for (s32 i = 0; i < cls->GetMemberCount(); ++i) {
    const KOB::Atom& name = cls->GetMemberName(i);
    switch (cls->GetMemberType(i)) {
      case kMemberInt: to.SetMemberInt(name, from.GetMemberInt(name)); break;
      case kMemberString: to.SetMemberString(name, from.GetMemberString(name)); break;
      case kMemberPoint: to.SetMemberPoint(name, from.GetMemberPoint(name)); break;
      case kMemberObject: to.SetMemberObject(name, from.GetMemberObject(name)); break;
      case kMemberObjList: {
        ObjList* source = from.GetMemberObjList(name);
        // The target gets its own list, empty when the source has none, so later edits of one do
        // not show in the other.
        auto* copy = new ObjList;
        if (source) copy->Handles() = source->Handles();
        to.SetMemberObjList(name, copy);
        break;
      }
      case kMemberIntArr: {
        const s32 n = from.GetIntArrSize(name);
        // Copied element by element up to the source's size; elements the target may have beyond
        // it are not touched.
        for (s32 k = 0; k < n; ++k) to.SetMemberIntArr(name, k, from.GetMemberIntArr(name, k));
        break;
      }
      default: break;
    }
  }
}
}  // namespace

void SetRenderObjFactory(RenderObjFactory factory) { g_RenderObjFactory = factory; }
RenderObjFactory GetRenderObjFactory() { return g_RenderObjFactory; }

s32 GameObject::GetTime() {
  IThreadManager* m = GetThreadManager(kGameTime);
  return m ? m->GetTime() : 0;
}

GameObject::GameObject() : m_Scriptable(CScriptable::Create(this)) {
  // Without a handle manager the object has no slot and cannot be found through a handle, though
  // it is still entered as live.
  if (g_HandleManager) {
    s32 slot = g_HandleManager->AllocSyncSlot(this);
    m_Handle.value = Handle::Make(slot, g_HandleManager->GetGeneration(slot));
  }
  LiveObjects().insert(this);
}

// Takes no handle slot, because PersistHandle claims the one in the save. With the scripts marked
// as done, an object deleted in this state runs no destructor script.
GameObject::GameObject(ForLoad)
    : m_Scriptable(CScriptable::Create(this)),
      m_TargetPos(0, 0, KOB::kNoHeight),
      m_StartPos(0, 0, KOB::kNoHeight),
      m_DtorScriptsDone(1) {
  LiveObjects().insert(this);
}

void GameObject::PersistHandle(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    m_Handle.Persist(stream);
    return;
  }
  if (!g_HandleManager) KOB_THROW(KOB::Persist::Exception);
  Handle read;
  stream->PersistS32(&read.value);
  // A saved null means the object had no handle, so it gives up any it holds now.
  if (read.IsNullValue()) {
    m_Handle.Release();
    return;
  }
  // A value that names no slot in use is no handle a save writes (it writes a stale one as 0).
  if (g_HandleManager->IsFree(read.Slot())) KOB_THROW(KOB::Persist::Exception);
  // The slot takes the generation from the save, so other handles loaded with that value name this
  // object again.
  g_HandleManager->SetGeneration(read.Slot(), read.Generation());
  if (!read.IsValid()) KOB_THROW(KOB::Persist::Exception);
  // A slot another loaded object or block already took: two records claim one handle.
  if (g_HandleManager->EntryOf(read.Slot())) KOB_THROW(KOB::Persist::Exception);
  // The current handle goes only after all checks have passed; a throw above leaves the object
  // with the one it had.
  m_Handle.Release();
  m_Handle = read;
  m_Handle.SetObject(this);
}

GameObject* GameObject::ConstructEmpty() { return new GameObject(ForLoad{}); }

GameObject::GameObject(Realm* realm, const char* className)
    : m_Scriptable(CScriptable::Create(this)),
      m_Realm(realm),
      m_TargetPos(0, 0, KOB::kNoHeight),
      m_StartPos(0, 0, KOB::kNoHeight),
      m_WalkState(GetWalkStateIndex()),
      m_IdleState(GetIdleStateIndex()),
      m_BornTime(GetTime()),
      m_AnimTimeAtCreation(AnimTime()) {
  // Comes before the slot is chosen, since the class static read just below decides between a
  // synchronised and an asynchronous slot.
  m_Instance.Init(KOB::Atom(className ? className : ""));
  if (g_HandleManager) {
    const bool sync = m_Instance.GetStaticInt(N().syncHandle) == 1;
    s32 slot = sync ? g_HandleManager->AllocSyncSlot(this) : g_HandleManager->AllocAsyncSlot(this);
    m_Handle.value = Handle::Make(slot, g_HandleManager->GetGeneration(slot));
  }
  LiveObjects().insert(this);
  m_TargetPos = m_StartPos = kOffMapPoint;
  if (IMap* map = GetMap()) {
    map->Detach(this);
    // Set again so the object starts off the map whatever Detach did to its position.
    m_TargetPos = m_StartPos = kOffMapPoint;
  }
  m_State = m_IdleState;
  LoadEntity();
  IClass* cls = GetClass();
  if (cls && cls->FindStaticString(N().parSystem) >= 0)
    m_Particles = KOB::Atom(cls->GetStaticString(N().parSystem).c_str());
  m_HasCommandQueue = cls && cls->IsKindOfName(N().commandObject);
  if (cls) {
    if (cls->GetStaticInt(N().minimapSize) > 0) SetMapFlags(kMapMinimap);
    if (cls->GetStaticInt(N().useBillboards) == 1) SetMapFlags(kMapBillboard);
    if (cls->GetStaticInt(N().canSelect) == 1) SetMapFlags(kMapSelectable);
    const s32 enumFlags = cls->GetStaticInt(N().enumFlags);
    // -1 means the class sets nothing. Without this test it would turn into 0xFFFFFFFF and set
    // every flag.
    if (enumFlags != -1) SetMapFlags(u32(enumFlags));
  }
  // The object joins the class lists last, when its handle, state and flags are in place.
  // Constructor scripts have not run yet; Init does that.
  if (realm) realm->AddToClassLists(this);
}

void GameObject::Init() {
  // A constructor script may destroy the object: it goes when Init is done with it.
  Hold hold(this);
  if (IClass* cls = GetClass()) RunScriptList(cls->GetCtorScripts());
  // While Init holds the object, a destroy request only marks it. No command is started for an
  // object that is about to go.
  if (m_DestroyPending) return;
  m_CommandKilled = 0;
  IClass* cls = GetClass();
  if (cls && m_HasCommandQueue && cls->IsDerivedFromName(N().commandObject)) NextCommand();
}

void GameObject::ReportRunError(const char* piece) {
  const char* error = TAZSC::GetLastRunError();
  KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
  KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "error executing script: %s, file: %s",
                      error ? error : "", piece);
}

// The result tells whether there was code to run, not whether it ran well: a run error is reported
// and still gives true.
bool GameObject::RunScriptFile(const char* path) {
  const u8* code = nullptr;
  try {
    code = TAZSC::ScriptCache::GetByString(path, false);
  } catch (const KOB::Exception&) {
    code = nullptr;
  }
  if (!code) return false;
  if (!TAZSC::RunScript(code, TAZSC::ArgPacker().Object(GetHandle()))) ReportRunError(path);
  return true;
}

void GameObject::RunScriptList(const std::string& list) {
  std::size_t begin = 0;
  // The bound includes the size so that the last piece is handled; after it begin is size + 1 and
  // the loop ends. "a,,b" runs a and b. Pieces are not trimmed, so a space after a comma becomes
  // part of the path.
  while (begin <= list.size()) {
    std::size_t end = list.find(',', begin);
    if (end == std::string::npos) end = list.size();
    const std::string piece = list.substr(begin, end - begin);
    if (!piece.empty()) RunScriptFile(piece.c_str());
    begin = end + 1;
  }
}

void GameObject::RunDtorScripts() {
  if (m_DtorScriptsDone) return;
  // Set before the scripts run, so a script that leads back here does not start them again. The
  // destructor's own call likewise does nothing if they ran earlier.
  m_DtorScriptsDone = 1;
  Hold hold(this);
  if (g_RunDestructorScripts)
    if (IClass* cls = GetClass()) RunScriptList(cls->GetDtorScripts());
}

DestroyResult GameObject::DecideDestroy() const {
  // The order of the tests matters. An object already going stays so, and the session's hold comes
  // before the thread test. A held object on its own thread yields kOwnThread, because that thread
  // must be stopped before the object can be deleted.
  if (m_Dying || m_DestroyPending) return DestroyResult::kGoing;
  if (GameSession* session = GetCurrentSession(); session && session->HoldsObject(this))
    return DestroyResult::kHeld;
  if (m_Scriptable && m_Scriptable->OwnsCurrentThread()) return DestroyResult::kOwnThread;
  return m_Holds ? DestroyResult::kGoing : DestroyResult::kDeleted;
}

// After kDeleted the pointer is dead, so callers may look only at the result.
DestroyResult DestroyObject(GameObject* o) {
  const DestroyResult result = o->DecideDestroy();
  switch (result) {
    case DestroyResult::kDeleted:
      delete o;
      break;
    case DestroyResult::kOwnThread:
      // Its interpreter is on the stack below this call: the thread deletes the object once it
      // has stopped.
      ScriptThread::GetCurrent()->RequestKillDelete();
      break;
    case DestroyResult::kGoing:
      // The mark leaves the deletion to the end of the holds. A dying object gets none, since its
      // destructor is already running.
      if (!o->m_Dying) o->m_DestroyPending = 1;
      break;
    case DestroyResult::kHeld:
      break;
  }
  return result;
}

GameObject::~GameObject() {
  m_Dying = 1;
  m_DestroyPending = 0;  // the holds taken from here on must not delete it again
  if (m_Realm) m_Realm->RemoveFromClassLists(this);
  // Runs while the handle, map and threads still work, because the scripts receive the object by
  // handle and must be able to find it.
  RunDtorScripts();
  SetRenderObj(nullptr);
  Detach();
  // Its threads go without end notifications: no command "_dtor" runs, no next command starts.
  delete m_Scriptable;
  m_Scriptable = nullptr;
  m_Instance.Destroy();
  SetPath(nullptr);
  DeleteAttachments();
  if (IMap* map = GetMap()) {
    // GetMap returned a map, so the realm is not null here. A realm that is closing skips the
    // surface removal.
    if (!m_Realm->IsClosing()) RemoveSurfaces(kAllSurfaces);
    map->Detach(this);
    m_TargetPos = kOffMapPoint;
    map->Unregister(this);
    m_TargetPos = kOffMapPoint;
  }
  ReleaseLinks();
  // Up to here FromHandle still finds the object; afterwards the slot is released and may serve
  // another.
  LiveObjects().erase(this);
  m_Handle.Release();
}

void GameObject::ReleaseHandle() {
  // The lists drop the entry first, while the object still has the handle it is listed under.
  if (m_Realm) m_Realm->RemoveHandleFromClassLists(this);
  m_Handle.Release();
}

IMap* GameObject::GetMap() const { return m_Realm ? m_Realm->GetMap() : nullptr; }

void GameObject::SetMapFlags(u32 bits) {
  // Only bits that are new reach the map: with flags 0110, setting 0011 passes on 0001 and leaves
  // 0111. Without a map the bits are just stored.
  const u32 added = bits & ~m_MapFlags;
  IMap* map = GetMap();
  if (map && added) map->AddFlags(this, added);
  m_MapFlags |= bits;
}

void GameObject::ClearMapFlags(u32 bits) {
  // The mirror of SetMapFlags: with flags 0111, clearing 1001 passes on 0001 and leaves 0110.
  const u32 removed = bits & m_MapFlags;
  IMap* map = GetMap();
  if (map && removed) map->RemoveFlags(this, removed);
  m_MapFlags &= ~bits;
}

void GameObject::DetachFromMap() {
  if (IMap* map = GetMap()) map->Detach(this);
  m_TargetPos = kOffMapPoint;
}

void GameObject::UnregisterFromMap() {
  if (IMap* map = GetMap()) {
    map->Detach(this);
    map->Unregister(this);
  }
  m_TargetPos = kOffMapPoint;
}

void GameObject::SetPlayer(s32 player) {
  // The old player's flags go before the new ones are set; the other way round, bits both players
  // share would be lost.
  if (m_Realm) ClearMapFlags(m_Realm->GetPlayerFlags(m_Player));
  m_Player = player;
  if (m_Realm) SetMapFlags(m_Realm->GetPlayerFlags(player));
}

void GameObject::SetParticles(const KOB::Atom& name) {
  // An object with an entity ignores the name and keeps its render object.
  if (m_Entity) return;
  m_Particles = name;
  SetRenderObj(nullptr);
}

void GameObject::SetRenderObj(IRenderObj* object) {
  IRenderObj* old = m_RenderObj;
  // Setting the same object again must do nothing, or the delete below would destroy the one being
  // kept. The object owns what it is given.
  if (old == object) return;
  // Cleared first: the old object's destructor may ask for it.
  m_RenderObj = object;
  delete old;
}

GameObject* GameObject::FromHandle(s32 handle) {
  Handle h{handle};
  auto* object = static_cast<GameObject*>(h.GetObject());
  // The address is only looked up in the set, not read through, so a slot that holds a data block
  // gives null.
  return object && LiveObjects().count(object) ? object : nullptr;
}

// Entering the list here is what lets ReleaseKeptObjects reach this holder.
KeptObject::KeptObject() { KeptObjects().push_back(this); }

KeptObject::~KeptObject() { std::erase(KeptObjects(), this); }

GameObject* KeptObject::Get() {
  // Not the object its handle names (a script deleted it): only forgotten.
  if (m_Object && GameObject::FromHandle(m_Handle) != m_Object) {
    m_Object = nullptr;
    m_Handle = 0;
  }
  return m_Object;
}

GameObject* KeptObject::Make(const char* className) {
  // An object that still exists is returned whatever class is asked for. After a failed creation
  // the pointer stays null and the next call tries again.
  if (!Get()) {
    m_Handle = CreateObject(nullptr, className);
    m_Object = GameObject::FromHandle(m_Handle);
  }
  return m_Object;
}

void KeptObject::Destroy() {
  // Get returns null for an object a script has already deleted, so it is not deleted twice.
  delete Get();
  m_Object = nullptr;
  m_Handle = 0;
}

void ReleaseKeptObjects() {
  // The holders stay in the list and can make a new object later.
  for (KeptObject* kept : KeptObjects()) kept->Destroy();
}

GameObject* GameObject::Clone() {
  IClass* cls = GetClass();
  GameObject* copy = FromHandle(CreateObject(m_Realm, cls ? cls->GetName() : ""));
  if (!copy) return nullptr;
  // SetMapFlags only adds bits, so the copy keeps this one even if the original lacks it. It is
  // set before the copy is placed.
  copy->SetMapFlags(kMapNoSurfaces);
  copy->SetPos(m_TargetPos);
  copy->SetOrientation(m_TargetAngle, m_TurnStart, m_TurnDuration);
  copy->SetScale(m_Scale);
  copy->SetMapFlags(m_MapFlags);
  copy->SetState(m_State);
  copy->m_Entity = m_Entity;
  // The class, then each dequeued class's parents in order; ancestors met twice copy twice.
  std::deque<IClass*> queue;
  if (cls) queue.push_back(cls);
  while (!queue.empty()) {
    IClass* c = queue.front();
    queue.pop_front();
    // Members are read from the original and written by name, first those of the class and then
    // those of its parents.
    CopyMembers(c, m_Instance, copy->m_Instance);
    for (s32 i = 0; i < c->GetParentCount(); ++i)
      if (IClass* parent = c->GetParent(i)) queue.push_back(parent);
  }
  return copy;
}

GameObject* GameObject::GetExtensionObject() const { return FromHandle(m_Extension.value); }

GameObject* GameObject::GetOrMakeExtensionObject() {
  // A handle whose object is gone reads as null, so a lost extension is made anew. The result may
  // still be null if the creation fails.
  if (GameObject* extension = GetExtensionObject()) return extension;
  m_Extension.value = CreateObject(m_Realm, N().extension.GetText());
  return GetExtensionObject();
}

void GameObject::Persist(KOB::IPersistStream* stream) {
  PersistObject(stream);
  // Done after the record is read, as the lists depend on the class; a newly created object enters
  // them in its constructor.
  if (!stream->IsWriting() && m_Realm) m_Realm->AddToClassLists(this);
}

s32 CreateObject(Realm* realm, const char* className) {
  // An unknown class gives 0 before anything is allocated. Init is not called here, so constructor
  // scripts are left to the caller.
  if (!className || !FindClass(KOB::Atom(className))) return 0;
  try {
    return (new GameObject(realm, className))->GetHandle();
  } catch (const KOB::Exception&) {
    return 0;
  }
}

s32 CreateParSystemObject(Realm* realm, const char* effect) {
  static auto* soundCache = new std::unordered_map<std::string, KOB::Atom>;
  GameObject* o = GameObject::FromHandle(CreateObject(realm, N().parSystem.GetText()));
  if (!o) return 0;
  const std::string name = effect ? effect : "";
  // An object that got an entity from its class keeps it, and the effect name is not applied.
  if (!o->GetEntity()) {
    o->SetParticles(KOB::Atom(name.c_str()));
  }
  auto it = soundCache->find(name);
  if (it == soundCache->end()) {
    KOB::Atom sound = KOB::Atom::Empty();
    const std::size_t slash = name.find('/');
    const std::string path = "Data/Sounds/" + name + ".xml";
    // A name the file system refuses has no sound file.
    if (slash != std::string::npos && KOB::FS::ExistsQuietly(path.c_str()))
      sound = KOB::Atom(name.substr(slash + 1).c_str());
    // Misses are stored as the empty atom too, so the file system is asked once per name.
    it = soundCache->emplace(name, sound).first;
  }
  if (it->second != KOB::Atom::Empty()) o->SetSound(it->second);
  return o->GetHandle();
}

std::string DescribeObject(const GameObject* object) {
  if (!object) return "--invalid-object--";
  IClass* cls = object->GetClass();
  std::string text = "[";
  if (cls) text += cls->GetName();
  text += '#';
  // The low byte is dropped, so handle 4611 (0x1203) of class "A" prints as "[A#18] ", with a
  // space at the end.
  text += std::to_string(object->GetHandle() >> 8);
  text += "] ";
  return text;
}

void RegisterGameObjectFactory() {
  // The factory makes bare objects with no realm or handle; loading fills them in.
  KOB::CPersistFactory::Instance()->RegisterPlain(GameObject::kClassId, [] {
    return static_cast<KOB::IPersistent*>(GameObject::ConstructEmpty());
  });
}

}  // namespace TAZ
