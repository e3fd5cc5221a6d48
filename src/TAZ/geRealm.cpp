/*
 * Holds a realm's world: terrain, map, scene parameters, pathfinders and object lists. LoadFolder
 * builds the world from grid files, and Persist writes it to a stream or reads it back. Objects
 * are indexed by their exact class as pointers, and by the names of their class and ancestors as
 * handles where a class asks for it; AddToClassLists and RemoveFromClassLists update both indexes.
 * During a read, pathfinders can arrive ahead of the realm's own slots and wait in
 * m_LoadedPathfinders until claimed. The pathfinders depend on terrain and map, so they are
 * created after them and destroyed before them.
 */
#include "TAZ/geRealm.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "KOB/blkPageCompress.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZ/geClass.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfStraightLine.h"

namespace TAZ {

Realm::Realm(const char* folder) : GameObject(nullptr, "Realm"), m_Folder(folder ? folder : "") {
  // The folder ends in '/' from here on, so file names can be appended directly. A null or empty
  // folder becomes "/".
  if (m_Folder.empty() || m_Folder.back() != '/') m_Folder += '/';
}

Realm::~Realm() {
  // The objects deleted here run destructor scripts, which must not destroy the realm again.
  MarkDying();
  m_Closing = true;
  m_PassEditsSuspended = true;
  // Newest first; each destructor takes its object out of the lists.
  for (;;) {
    // The search starts over after every delete, because a destructor changes the lists and would
    // upset a running iteration. "Newest" holds within one class list, not across classes.
    GameObject* last = nullptr;
    for (auto& [cls, list] : m_ClassLists)
      if (!list.empty()) {
        last = list.back();
        break;
      }
    if (!last) break;
    delete last;
  }
  m_SceneParams.reset();
  // The pathfinders look at the terrain and the map: they go first.
  m_Pathfinder.reset();
  m_StraightLine.reset();
  m_LoadedPathfinders.clear();
  // Objects the map still holds unlink themselves from the lists while it deletes them.
  m_Map.reset();
  // Cleared after the map, whose objects still look themselves up here while being deleted.
  m_ClassLists.clear();
  m_GlobalLists.clear();
}

// The script gets the realm's handle as its one argument. A missing script also answers false.
bool Realm::RunAutorun() {
  const std::string path = m_Folder + "autorun.vqs";
  if (!KOB::FS::Exists(path.c_str())) return false;
  return TAZSC::RunScriptFile(path.c_str(), TAZSC::ArgPacker().Object(GetHandle()));
}

void Realm::CreatePathfinders(const char* costFile) {
  // The A* finder is wrapped in the DestlockPF, which becomes the realm's main pathfinder. An
  // earlier one is deleted by the reset.
  m_Pathfinder.reset(new DestlockPF(new AStarPathfinder(this, costFile)));
  m_StraightLine.reset(new StraightLinePF(this));
}

namespace {
KOB::Debug::Category g_CatRealm("realm", true, 0);

// Takes a read reference only when it is of the expected kind.
template <class T>
T* TakeRef(KOB::IPersistStream* stream, KOB::IPersistent* read) {
  // A reference of another kind is discarded through the stream and treated as null, so the
  // caller's slot ends up empty.
  T* typed = read ? dynamic_cast<T*>(read) : nullptr;
  if (read && !typed) stream->Discard(read);
  return typed;
}
}  // namespace

// The specific file errors are tested before the general KOB::FS::Exception, which would otherwise
// hide those derived from it. Anything else is described by the place that threw it.
std::string DescribeGridFailure(const KOB::Exception& e) {
  if (dynamic_cast<const KOB::CPageCompressBlock::ExInvalidFormat*>(&e))
    return "damaged or truncated (neither the raw grid nor a whole compressed block of it)";
  if (dynamic_cast<const KOB::FS::ExNotFound*>(&e)) return "not found";
  if (dynamic_cast<const KOB::FS::ExAccessDenied*>(&e)) return "access denied";
  if (dynamic_cast<const KOB::FS::Exception*>(&e)) return "cannot be read";
  char where[160];
  std::snprintf(where, sizeof where, "cannot be read (%s line %d)", KOB::ShortFileName(e.GetFile()),
                int(e.GetLine()));
  return where;
}

void Realm::LoadFolder(const char* folder) {
  std::string f = folder ? folder : "";
  if (f.empty() || f.back() != '/') f += '/';
  static const struct {
    const char* file;
    const char* message;
  } kFiles[] = {{"realm.terrain", "Missing realm-heightmap file."},
                {"realm.type", "Missing realm-typemap files."},
                {"realm.road", "Missing realm-roadmap files."},
                {"realm.water", "Missing realm-watermap files."}};
  // All four files are looked for before any member changes, so a missing one leaves the realm as
  // it was.
  for (const auto& need : kFiles)
    if (!KOB::FS::Exists((f + need.file).c_str())) {
      KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
      KOB::Debug::Error(g_CatRealm, "(%d) : %s", 0, need.message);
      KOB_THROW(ExRealmFolder, std::string(need.message) + " (" + f + need.file + ")");
    }
  m_Folder = f;
  // Terrain::Create, one grid at a time so that a failure names its file.
  static const struct {
    const char* file;
    void (Terrain::*load)(const char*);
  } kGrids[] = {{"realm.terrain", &Terrain::LoadHeights},
                {"realm.water", &Terrain::LoadWater},
                {"realm.type", &Terrain::LoadTypes},
                {"realm.road", &Terrain::LoadRoads}};
  // Built in a local and moved into m_Terrain after the last grid has loaded, so a grid that
  // throws leaves the current terrain and map in place.
  auto terrain = std::make_unique<Terrain>();
  terrain->Allocate(257);
  for (const auto& grid : kGrids) {
    const std::string path = f + grid.file;
    try {
      (terrain.get()->*grid.load)(path.c_str());
    } catch (const KOB::Exception& e) {
      KOB_THROW(ExRealmFolder, path + ": " + DescribeGridFailure(e));
    }
  }
  const KOB::Box whole = terrain->WholeMap();
  terrain->RecomputePassability(whole);
  terrain->InvalidatePassability(whole);
  // Read before the move below, which leaves the local pointer null.
  const s32 size = terrain->GetWorldSize();
  m_Terrain = std::move(terrain);
  m_Map.reset(CreateMap(KOB::Point(size, size, KOB::kNoHeight)));
  m_SceneParams = std::make_unique<SceneParams>();
  CreatePathfinders();
}

void Realm::ResumePassEdits(const KOB::Box& box) {
  // Cleared first, so the surfaces are reapplied with pass edits no longer suspended.
  m_PassEditsSuspended = false;
  if (m_Terrain) ReapplySurfaces(box, 0);
}

// Without terrain the size is 0 and both corners fall on the origin.
KOB::Box Realm::GetMapBox() const {
  const s32 size = m_Terrain ? m_Terrain->GetWorldSize() : 0;
  return KOB::Box(KOB::Point(0, 0, KOB::kNoHeight), KOB::Point(size, size, KOB::kNoHeight));
}

// Leaves a margin of 1000 on all four sides: a world size of 10000 gives 1000 to 9000. The size
// must exceed 2000 for the box to have an extent.
KOB::Box Realm::GetPlayableBox() const {
  const s32 size = m_Terrain ? m_Terrain->GetWorldSize() : 0;
  return KOB::Box(KOB::Point(1000, 1000, KOB::kNoHeight),
                  KOB::Point(size - 1000, size - 1000, KOB::kNoHeight));
}

// Reading must follow the order of writing: object, terrain, map, folder, straight-line
// pathfinder, main pathfinder, suspension flag, scene parameters.
void Realm::Persist(KOB::IPersistStream* stream) {
  stream->Label("Realm");
  const bool writing = stream->IsWriting();
  // Drops m_Reading on every way out, including a throw, since KeepLoadedPathfinder takes
  // pathfinders while it is set.
  struct Reading {
    bool& flag;
    explicit Reading(bool& f, bool on) : flag(f) { flag = on; }
    ~Reading() { flag = false; }
  } reading(m_Reading, !writing);
  PersistObject(stream);
  if (writing && !m_Terrain) {
    // A realm without terrain writes an empty one, so the layout stays the same. The reader
    // recognises it by its zero samples and drops it again.
    Terrain none;
    none.Persist(stream);
  } else {
    if (!writing) m_Terrain = std::make_unique<Terrain>();
    m_Terrain->Persist(stream);
  }
  if (writing) {
    stream->PersistPtr(dynamic_cast<KOB::IPersistent*>(m_Map.get()));
    KOB::PersistString(stream, m_Folder);
    stream->PersistPtr(static_cast<KOB::IPersistent*>(m_StraightLine.get()));
    stream->PersistPtr(static_cast<KOB::IPersistent*>(m_Pathfinder.get()));
    stream->PersistBool(&m_PassEditsSuspended);
    stream->PersistPtr(static_cast<KOB::IPersistent*>(m_SceneParams.get()));
    return;
  }
  m_Map.reset(TakeRef<IMap>(stream, stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr))));
  KOB::PersistString(stream, m_Folder);
  // A pathfinder this read made, or one a walker's path brought in earlier; any other seen
  // before belongs to another holder.
  auto ownPathfinder = [&](std::unique_ptr<IPathfinder>& slot) {
    // Taken before the read to tell new from old. With 7 here, a pathfinder with serial 8 was made
    // by this read and is taken directly; one with serial 5 existed before and must be in
    // m_LoadedPathfinders, or the read throws. A null reference leaves the slot empty.
    const u64 before = LastPathObjectSerial();
    IPathfinder* pf =
        TakeRef<IPathfinder>(stream, stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr)));
    if (pf && pf->m_Serial <= before && !ReleaseLoadedPathfinder(pf))
      KOB_THROW(KOB::Persist::Exception);
    slot.reset(pf);
  };
  ownPathfinder(m_StraightLine);
  ownPathfinder(m_Pathfinder);
  stream->PersistBool(&m_PassEditsSuspended);
  m_SceneParams.reset(
      TakeRef<SceneParams>(stream, stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr))));
  // The walkers' paths would outlive a pathfinder no one owns.
  if (!m_LoadedPathfinders.empty()) KOB_THROW(KOB::Persist::Exception);
  if (m_Terrain->GetSamples() == 0) {
    m_Terrain.reset();  // a realm saved without terrain
  } else {
    m_Terrain->InvalidateHeights(GetMapBox());
  }
}

// True means the realm now owns the pathfinder. False, outside a read or for null, leaves
// ownership with the caller.
bool Realm::KeepLoadedPathfinder(IPathfinder* pathfinder) {
  if (!m_Reading || !pathfinder) return false;
  m_LoadedPathfinders.emplace_back(pathfinder);
  return true;
}

// On true, ownership passes to the caller. The pointer is released before its entry is erased, as
// erasing alone would delete the pathfinder.
bool Realm::ReleaseLoadedPathfinder(IPathfinder* pathfinder) {
  for (auto it = m_LoadedPathfinders.begin(); it != m_LoadedPathfinders.end(); ++it)
    if (it->get() == pathfinder) {
      (void)it->release();
      m_LoadedPathfinders.erase(it);
      return true;
    }
  return false;
}

// Finds the realm through the pathfinder itself, so the caller needs no realm at hand. The claim
// below works the same way.
bool AdoptLoadedPathfinder(IPathfinder* pathfinder) {
  Realm* realm = pathfinder ? pathfinder->GetRealm() : nullptr;
  return realm && realm->KeepLoadedPathfinder(pathfinder);
}

bool ClaimLoadedPathfinder(IPathfinder* pathfinder) {
  Realm* realm = pathfinder ? pathfinder->GetRealm() : nullptr;
  return realm && realm->ReleaseLoadedPathfinder(pathfinder);
}

bool KeepsGlobalList(const IClass* cls) {
  static const KOB::Atom keep("keep_global_list");
  return cls && cls->GetStaticInt(keep) > 0;
}

namespace {
// Calls f with the class of the object and every ancestor, breadth first through the direct
// parents (a class reached twice is visited twice).
template <class F>
void ForClassAndAncestors(IClass* cls, F f) {
  // If D has parents B and C, and both have parent A, the visits run D, B, C, A, A. Callers must
  // bear the repeat; inserting into or erasing from a set does.
  std::deque<IClass*> queue;
  if (cls) queue.push_back(cls);
  // A parent graph that loops would never empty the queue: stop at a generous bound.
  for (int guard = 0; !queue.empty() && guard < 4096; ++guard) {
    IClass* c = queue.front();
    queue.pop_front();
    f(c);
    for (s32 i = 0; i < c->GetParentCount(); ++i)
      if (IClass* p = c->GetParent(i)) queue.push_back(p);
  }
}
}  // namespace

void Realm::AddToClassLists(GameObject* object) {
  AddToOwnList(object);
  const s32 h = object->GetHandle();
  // An object with a null handle stays in its own class list but gets no entry by handle.
  if (Handle{h}.IsNullValue()) return;
  ForClassAndAncestors(object->GetClass(), [&](IClass* c) {
    if (KeepsGlobalList(c)) m_GlobalLists[c->GetName()].insert(h);
  });
}

void Realm::RemoveFromClassLists(GameObject* object) {
  RemoveFromOwnList(object);
  RemoveHandleFromClassLists(object);
}

// Walks the ancestry again to find the sets, so the object's class and handle must still be those
// it was added with.
void Realm::RemoveHandleFromClassLists(GameObject* object) {
  const s32 h = object->GetHandle();
  if (Handle{h}.IsNullValue()) return;
  ForClassAndAncestors(object->GetClass(), [&](IClass* c) {
    if (!KeepsGlobalList(c)) return;
    auto it = m_GlobalLists.find(c->GetName());
    if (it != m_GlobalLists.end()) it->second.erase(h);
  });
}

// Removal erases handles but keeps the entry, so a class whose objects are all gone still answers
// true, with an empty set.
bool Realm::HasClassList(const KOB::Atom& name) const {
  return m_GlobalLists.count(name.GetText()) != 0;
}

// Returns a reference to the live set, which changes as objects come and go; copy it before
// creating or deleting objects in a loop. An unknown name gives a shared empty set.
const std::set<s32>& Realm::GetClassList(const KOB::Atom& name) const {
  static const std::set<s32> none;
  auto it = m_GlobalLists.find(name.GetText());
  return it == m_GlobalLists.end() ? none : it->second;
}

// The diplomacy's mask wins for players it knows. With 8 players there, player 3 is answered by
// it, while player 8 falls through to m_PlayerFlags, and 0 is the answer if that has no entry.
u32 Realm::GetPlayerFlags(s32 player) const {
  if (m_Diplomacy && player >= 0 && player < m_Diplomacy->GetPlayerCount())
    return m_Diplomacy->PlayerMask(player);
  auto it = m_PlayerFlags.find(player);
  return it == m_PlayerFlags.end() ? 0 : it->second;
}

void Realm::AddToOwnList(GameObject* object) {
  std::vector<GameObject*>& list = m_ClassLists[object->GetClass()];
  // Adding twice has no effect. New objects go to the back, the order the destructor relies on.
  if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

void Realm::RemoveFromOwnList(GameObject* object) {
  auto it = m_ClassLists.find(object->GetClass());
  if (it == m_ClassLists.end()) return;
  std::vector<GameObject*>& list = it->second;
  // Searched from the back: recent objects are the likelier ones to go.
  auto at = std::find(list.rbegin(), list.rend(), object);
  // A reverse iterator's base lies one past its element. In {a, b, c} with b found, at.base() is
  // c, and stepping once more gives b, the one to erase.
  if (at != list.rend()) list.erase(std::next(at).base());
}

// Lists objects of exactly this class, without descendants. Adding or removing objects can
// invalidate iterators into the result.
const std::vector<GameObject*>& Realm::GetClassList(const IClass* cls) const {
  static const std::vector<GameObject*> none;
  auto it = m_ClassLists.find(cls);
  return it == m_ClassLists.end() ? none : it->second;
}

// Every listed object sits under its own class alone, so the sum counts none twice.
std::size_t Realm::GetObjectCount() const {
  std::size_t n = 0;
  for (const auto& entry : m_ClassLists) n += entry.second.size();
  return n;
}

// Ties the class id to a creator, so a stream can make the realm that Persist then fills. Needed
// before a realm is read through the factory.
void RegisterRealmFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(
      Realm::kClassId, [] { return static_cast<KOB::IPersistent*>(Realm::CreateForLoad()); });
}

}  // namespace TAZ
