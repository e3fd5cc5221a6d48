// The class manager: loading all class files, rejecting classes whose ancestry is incomplete,
// resolving the rest, numbering members and statics, and the queries over all classes.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

#include "KOB/fsUtil.h"
#include "TAZ/geClassImpl.h"

namespace TAZ {

namespace {

// Hashes the address of the text, not its characters, so it relies on equal atoms returning the
// same pointer.
struct AtomHash {
  std::size_t operator()(const KOB::Atom& a) const {
    return std::hash<const void*>()(a.GetText());
  }
};
using AtomIdMap = std::unordered_map<KOB::Atom, s32, AtomHash>;

// Owns the classes: the map holds the pointers that get deleted, and sorted borrows them. Load
// fills loadOrder first and sorted after rejection, then derives the name tables, whose index is
// the global id, and the reverse maps. Clear leaves the name tables alone, so a second Load adds
// to them and ids can shift.
struct CClassManager {
  std::unordered_map<KOB::Atom, IClass*, AtomHash> classes;
  std::vector<IClass*> sorted;        // by name, as strcmp
  std::vector<KOB::Atom> loadOrder;   // the order class files were accepted in
  std::vector<KOB::Atom> memberNames[kMemberKinds];
  AtomIdMap memberIds[kMemberKinds];
  std::vector<KOB::Atom> staticNames[2];
  AtomIdMap staticIds[2];

  ~CClassManager() { Clear(); }
  void Clear() {
    for (auto& entry : classes) delete entry.second;
    classes.clear();
    sorted.clear();
    loadOrder.clear();
  }
  void Load(const char* folder, PostLoadStep step);
  void AddClassFile(const char* path);
  void RejectIncompleteAncestry();
  void Remove(const KOB::Atom& name);
  void BuildIdMaps();
  void NumberMembers(MemberKind kind);
  void NumberStatics(StaticType type);
};

CClassManager* g_Manager = nullptr;

bool ByName(const IClass* a, const IClass* b) { return std::strcmp(a->GetName(), b->GetName()) < 0; }

// Sorting by text makes ids independent of load order, and it brings equal names together for
// unique: {b, a, b} becomes {a, b} with ids 0 and 1.
void SortUnique(std::vector<KOB::Atom>& names) {
  std::sort(names.begin(), names.end(), [](const KOB::Atom& a, const KOB::Atom& b) {
    return std::strcmp(a.GetText(), b.GetText()) < 0;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

void CClassManager::AddClassFile(const char* path) {
  IClass* cls = LoadClassFile(path);
  if (!cls) return;
  // emplace keeps an existing entry, so the first class of a name stays and the later one is
  // reported and deleted.
  if (classes.emplace(cls->GetNameId(), cls).second) {
    loadOrder.push_back(cls->GetNameId());
    return;
  }
  KOB_ERROR(g_CatClasses, "%s", (std::string(cls->GetName()) + "(1) : ERROR: already registered class").c_str());
  delete cls;
}

// name must not refer into the class or loadOrder, because it is still used after the class is
// deleted and while loadOrder is being shifted. sorted is not updated, so this has to run before
// Load fills it.
void CClassManager::Remove(const KOB::Atom& name) {
  auto it = classes.find(name);
  if (it == classes.end()) return;
  delete it->second;
  classes.erase(it);
  loadOrder.erase(std::remove(loadOrder.begin(), loadOrder.end(), name), loadOrder.end());
}

// A class whose parent is missing cannot be resolved: it is dropped, and so is every class that
// derives from it, so the rest of the game still starts.
void CClassManager::RejectIncompleteAncestry() {
  std::unordered_set<KOB::Atom, AtomHash> rejected;
  // Repeats until a pass rejects nothing, since a child may load before its parent. With C(B),
  // then B(A), and A missing, the first pass rejects B, the second C, and the third ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (const KOB::Atom& name : loadOrder) {
      if (rejected.count(name)) continue;
      IClass* cls = classes[name];
      for (s32 i = 0; i < cls->GetParentCount(); ++i) {
        // Checked by name, because Resolve has not run yet.
        const KOB::Atom& parent = cls->GetParentName(i);
        if (!classes.count(parent)) {
          KOB_ERROR(g_CatClasses, "Parent class not found: %s", parent.GetText());
          KOB_ERROR(g_CatClasses, "Class %s rejected: its parent %s is missing", name.GetText(),
                    parent.GetText());
        } else if (rejected.count(parent)) {
          KOB_ERROR(g_CatClasses, "Class %s rejected: its parent %s was rejected",
                    name.GetText(), parent.GetText());
        } else {
          continue;
        }
        rejected.insert(name);
        changed = true;
        // One bad parent settles the matter, so each rejected class is reported for its first one.
        break;
      }
    }
  }
  // Removal waits until the loop is done, as the loop walks loadOrder and Remove edits it. It also
  // lets a child report that its parent was rejected rather than missing.
  for (const KOB::Atom& name : std::vector<KOB::Atom>(rejected.begin(), rejected.end()))
    Remove(name);
}

// Inverts the name tables. The maps are emptied first because sorting in new names can give an old
// name another id.
void CClassManager::BuildIdMaps() {
  for (s32 k = 0; k < kMemberKinds; ++k) {
    memberIds[k].clear();
    for (std::size_t i = 0; i < memberNames[k].size(); ++i) memberIds[k][memberNames[k][i]] = s32(i);
  }
  for (s32 t = 0; t < 2; ++t) {
    staticIds[t].clear();
    for (std::size_t i = 0; i < staticNames[t].size(); ++i) staticIds[t][staticNames[t][i]] = s32(i);
  }
}

// First gathers the names of this kind from the classes, then gives each class a map from global
// id to its local index. With the table {hp, mana}, a class that has just mana gets -1 for id 0
// and a count of 1.
void CClassManager::NumberMembers(MemberKind kind) {
  std::vector<KOB::Atom>& table = memberNames[kind];
  for (IClass* cls : sorted)
    for (s32 i = 0; i < cls->GetMemberCount(); ++i)
      if (cls->GetMemberType(i) == kind) table.push_back(cls->GetMemberName(i));
  SortUnique(table);
  for (IClass* cls : sorted) {
    std::vector<s32> map(table.size(), -1);
    s32 count = 0;
    for (std::size_t id = 0; id < table.size(); ++id) {
      const KOB::Atom& name = table[id];
      s32 local = -1;
      switch (kind) {
        case kMemberInt: local = cls->GetLocalIntIndex(name); break;
        case kMemberPoint: local = cls->GetLocalPointIndex(name); break;
        case kMemberString: local = cls->GetLocalStringIndex(name); break;
        case kMemberObject: local = cls->GetLocalObjectIndex(name); break;
        case kMemberObjList: local = cls->GetLocalObjListIndex(name); break;
        default: local = cls->GetLocalIntArrIndex(name); break;
      }
      map[id] = local;
      if (local >= 0) ++count;
    }
    switch (kind) {
      case kMemberInt: cls->SetIntMemberMap(std::move(map), count); break;
      case kMemberPoint: cls->SetPointMemberMap(std::move(map), count); break;
      case kMemberString: cls->SetStringMemberMap(std::move(map), count); break;
      case kMemberObject: cls->SetObjectMemberMap(std::move(map), count); break;
      case kMemberObjList: cls->SetObjListMemberMap(std::move(map), count); break;
      default: cls->SetIntArrMemberMap(std::move(map), count); break;
    }
  }
}

// Works like NumberMembers but passes no count, since statics take no room in the object block.
void CClassManager::NumberStatics(StaticType type) {
  std::vector<KOB::Atom>& table = staticNames[type];
  for (IClass* cls : sorted)
    for (s32 i = 0; i < cls->GetStaticCount(); ++i)
      if (cls->GetStaticType(i) == type) table.push_back(cls->GetStaticName(i));
  SortUnique(table);
  for (IClass* cls : sorted) {
    std::vector<s32> map(table.size(), -1);
    for (std::size_t id = 0; id < table.size(); ++id)
      map[id] = type == kStaticInt ? cls->FindStaticInt(table[id])
                                   : cls->FindStaticString(table[id]);
    if (type == kStaticInt)
      cls->SetStaticIntMap(std::move(map));
    else
      cls->SetStaticStringMap(std::move(map));
  }
}

void CClassManager::Load(const char* folder, PostLoadStep step) {
  // Deletes the classes of an earlier load, so class pointers obtained before this call must not
  // be used afterwards.
  Clear();
  std::vector<std::string> paths;
  try {
    KOB::FS::FindFilesRecursive(paths, folder, "*.sc.xml");
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatClasses, "Cannot list the class folder %s (%s line %d)", folder,
              e.GetFile() ? e.GetFile() : "", e.GetLine());
    // Drops whatever was listed before the failure; loading goes on with no class files instead of
    // stopping.
    paths.clear();
  }
  // Makes the load order, and with it which of two classes with the same name is kept, depend on
  // the paths alone.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) AddClassFile(path.c_str());
  RejectIncompleteAncestry();

  for (auto& entry : classes) sorted.push_back(entry.second);
  std::sort(sorted.begin(), sorted.end(), ByName);
  // Needs the rejection above, after which the parents of the remaining classes can be found by
  // name.
  for (IClass* cls : sorted) cls->Resolve();
  BuildIdMaps();
  (step ? step : PrepareClasses)();
  // Numbering follows the step because the step may add statics: the flags that PrepareClasses
  // stores get a global id only if they exist by now.
  for (MemberKind kind : {kMemberInt, kMemberPoint, kMemberString, kMemberObject, kMemberObjList,
                          kMemberIntArr})
    NumberMembers(kind);
  NumberStatics(kStaticInt);
  NumberStatics(kStaticString);
  // The tables have just grown and been sorted, so lookups by name need fresh maps before the
  // natives are registered.
  BuildIdMaps();
  RegisterClassMemberNatives();
}

void CreateClassManager() {
  DestroyClassManager();
  g_Manager = new CClassManager;
}

void DestroyClassManager() {
  delete g_Manager;
  g_Manager = nullptr;
}

bool HasClassManager() { return g_Manager != nullptr; }

// A given step replaces PrepareClasses rather than adding to it, so a custom step has to call
// PrepareClasses itself if it wants the flags and script lists.
void LoadClasses(const char* folder, PostLoadStep step) {
  if (!g_Manager) CreateClassManager();
  g_Manager->Load(folder, step);
}

// Registers the class without resolving or numbering it. FindClass and GetClassCount see it at
// once, while VisitClasses, which walks sorted, does not.
void AddClassFile(const char* path) {
  if (!g_Manager) CreateClassManager();
  g_Manager->AddClassFile(path);
}

IClass* FindClass(const KOB::Atom& name) {
  if (!g_Manager) return nullptr;
  auto it = g_Manager->classes.find(name);
  return it == g_Manager->classes.end() ? nullptr : it->second;
}

// A linear search in load order, so among names that differ just in case the first one loaded is
// returned.
IClass* FindClassNoCase(const char* name) {
  if (!g_Manager || !name) return nullptr;
  for (const KOB::Atom& n : g_Manager->loadOrder)
    if (strcasecmp(n.GetText(), name) == 0) return FindClass(n);
  return nullptr;
}

s32 GetClassCount() { return g_Manager ? s32(g_Manager->loadOrder.size()) : 0; }

// Needs an existing manager and an index from 0 to GetClassCount() - 1; neither is tested.
const KOB::Atom& GetClassSlot(s32 index) { return g_Manager->loadOrder[std::size_t(index)]; }

// Visits in name order. The visitor must not reload the classes, as that would empty the list
// being walked.
void VisitClasses(IClassEnum& visitor) {
  if (!g_Manager) return;
  for (IClass* cls : g_Manager->sorted) visitor.Visit(cls);
}

void EnumDerivedClasses(const KOB::Atom& name, IClassEnum& visitor) {
  IClass* base = FindClass(name);
  // Also covers the case without a manager, where FindClass returns null.
  if (!base) return;
  for (IClass* cls : g_Manager->sorted)
    if (cls->IsDerivedFrom(base)) visitor.Visit(cls);
}

// Commas and spaces both separate, empty pieces are skipped and unknown names dropped: "Orc, ,Elf"
// gives Orc and Elf if both exist. Repeated names stay repeated.
ClassList ParseClassList(const char* text) {
  ClassList out;
  if (!text) return out;
  std::string piece;
  for (const char* p = text;; ++p) {
    // The closing zero counts as a separator too, otherwise the last name would be lost.
    if (*p == ',' || *p == ' ' || *p == 0) {
      if (!piece.empty())
        if (IClass* cls = FindClass(KOB::Atom(piece.c_str()))) out.push_back(cls);
      piece.clear();
      if (*p == 0) break;
    } else {
      piece += *p;
    }
  }
  return out;
}

ClassList ExpandClassList(const ClassList& list) {
  // A single leaf class would expand to itself, so the scan over all classes is skipped.
  if (list.size() == 1 && !list[0]->HasChildren()) return list;
  ClassList out;
  if (list.empty() || !g_Manager) return out;
  // Walking the classes instead of the list gives each leaf once, in load order, even if several
  // entries of the list lead to it.
  for (const KOB::Atom& name : g_Manager->loadOrder) {
    IClass* cls = FindClass(name);
    if (!cls->HasChildren() && cls->IsKindOfAny(list)) out.push_back(cls);
  }
  return out;
}

// Gives 0 without a manager, so loops over the ids simply do not run.
s32 GetMemberIdCount(MemberKind kind) {
  return g_Manager ? s32(g_Manager->memberNames[kind].size()) : 0;
}
const KOB::Atom& GetMemberIdName(MemberKind kind, s32 id) {
  return g_Manager->memberNames[kind][std::size_t(id)];
}
// Returns -1 for an unknown name; ClassInstance::At hands that on and expects a negative offset
// back.
s32 FindMemberId(MemberKind kind, const KOB::Atom& name) {
  if (!g_Manager) return -1;
  auto it = g_Manager->memberIds[kind].find(name);
  return it == g_Manager->memberIds[kind].end() ? -1 : it->second;
}
s32 GetStaticIdCount(StaticType type) {
  return g_Manager ? s32(g_Manager->staticNames[type].size()) : 0;
}
// Ids are numbered per type, so the same id names different statics for ints and strings. The
// manager and the range are not checked.
const KOB::Atom& GetStaticIdName(StaticType type, s32 id) {
  return g_Manager->staticNames[type][std::size_t(id)];
}
s32 FindStaticId(StaticType type, const KOB::Atom& name) {
  if (!g_Manager) return -1;
  auto it = g_Manager->staticIds[type].find(name);
  return it == g_Manager->staticIds[type].end() ? -1 : it->second;
}

}  // namespace TAZ
