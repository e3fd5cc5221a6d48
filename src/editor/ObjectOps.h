// The object edit operations: descriptions of objects (class, place, turn, scale, selection and
// member values) under an editor id that finds the same object again after it was deleted and
// re-created under a new handle; placing, deleting, selecting, scaling, moving up and down and
// rotating objects.
#pragma once
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include "TAZ/geClass.h"
#include "editor/EditOp.h"

namespace TAZ {
class GameObject;
class ObjList;
class Realm;
}  // namespace TAZ

namespace EDIT {

using KOB::u32;

// Editor ids: given to an object when it is first described, handed on to the object that
// re-creates it. 0 is no id. An id names at most one live object.
u32 GetEditorId(TAZ::GameObject* object);  // gives one when the object has none
u32 FindEditorId(const TAZ::GameObject* object);  // 0 when it has none
TAZ::GameObject* FindByEditorId(u32 id);
void BindEditorId(u32 id, TAZ::GameObject* object);
// Forgets every id (the objects keep existing).
void ClearEditorIds();

// The member values of an object, by the members its class and its ancestors declare.
struct MemberValues {
  struct Value {
    KOB::Atom name = KOB::Atom::Empty();
    TAZ::MemberKind kind = TAZ::kMemberInt;
    s32 number = 0;             // int, object handle
    KOB::Point point;           // point
    std::string text;           // string
    bool hasText = false;
    std::vector<s32> numbers;   // int array, object list handles
  };
  std::vector<Value> values;
  void Read(TAZ::GameObject* object);
  void Write(TAZ::GameObject* object) const;
};

struct ObjectDesc {
  KOB::Atom className = KOB::Atom::Empty();
  KOB::Point pos{0, 0, KOB::kNoHeight};
  s32 orientation = 0;
  s32 scale = 0;
  bool selected = false;
  u32 id = 0;  // 0: no object (a stale handle)
  MemberValues members;
  // The editor ids of its group, round the ring from the object itself; empty when ungrouped.
  std::vector<u32> group;
};
// A stale handle's description: empty class, id 0; it creates and matches nothing.
ObjectDesc DescribeObject(TAZ::GameObject* object);

// Descriptions of the list's objects ordered by x, and the box of (x +- 1, y +- 1) around them.
struct ObjectDescs {
  std::vector<ObjectDesc> descs;
  KOB::Box box;
  void Build(TAZ::ObjList* list);
};

// Creates the described objects on the realm with their place, turn, scale, members and the
// editor's mark 0x20 (and the selection when they were selected), under their recorded ids; then
// links each recorded group again from its members that exist.
void RecreateObjects(const ObjectDescs& descs, TAZ::Realm* realm);
// The live objects on the realm that carry one of the descriptions' ids.
void FindMatchingObjects(const ObjectDescs& descs, TAZ::Realm* realm,
                         std::vector<TAZ::GameObject*>& out);
void SelectMatchingObjects(TAZ::Realm* realm, const ObjectDescs& descs);
void DeselectMatchingObjects(TAZ::Realm* realm, const ObjectDescs& descs);
// Deselects and deletes them.
void DeleteMatchingObjects(TAZ::Realm* realm, const ObjectDescs& descs);

}  // namespace EDIT
