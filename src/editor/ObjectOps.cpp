// Object descriptions, editor ids and the object edit operations.
#include "editor/ObjectOps.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>

#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "editor/EditHost.h"

namespace EDIT {

namespace {

// ---- editor ids ----

// An id stays with one object: the entry keeps the handle and the object, and the id is found
// only while the handle still names that same object.
struct IdEntry {
  s32 handle;
  // Only compared, never dereferenced, because the object may have been destroyed since the entry
  // was made.
  const TAZ::GameObject* object;
};
struct IdTable {
  std::unordered_map<u32, IdEntry> byId;
  std::unordered_map<s32, u32> byHandle;
  u32 next = 1;
  std::size_t pruneAt = 1024;

  // A handle that now resolves to another object fails the pointer comparison. The null test is
  // needed because a dead handle and a null entry would otherwise compare equal.
  bool Live(const IdEntry& e) const {
    return TAZ::GameObject::FromHandle(e.handle) == e.object && e.object != nullptr;
  }
  void Erase(u32 id) {
    auto it = byId.find(id);
    if (it == byId.end()) return;
    auto h = byHandle.find(it->second.handle);
    if (h != byHandle.end() && h->second == id) byHandle.erase(h);
    byId.erase(it);
  }
  // Drops the entries of objects that are gone, once the table has doubled since the last time.
  void Prune() {
    if (byId.size() < pruneAt) return;
    std::vector<u32> gone;
    for (const auto& [id, e] : byId)
      if (!Live(e)) gone.push_back(id);
    for (u32 id : gone) Erase(id);
    // The next limit is twice the survivors but at least 1024: with 900 live entries left the next
    // sweep waits for 1800, with 300 left it is 1024 again.
    pruneAt = std::max<std::size_t>(1024, byId.size() * 2);
  }
};

IdTable& Ids() {
  static IdTable table;
  return table;
}

// ---- selection ----

bool InList(TAZ::ObjList* list, s32 handle) {
  if (!list) return false;
  for (const TAZ::Handle& h : list->Handles())
    if (h.value == handle) return true;
  return false;
}

// The flag is set even when there is no selection list; the handle is added only if absent, so
// selecting twice leaves one entry.
void Select(TAZ::GameObject* o) {
  o->SetMapFlags(kMapSelected);
  TAZ::ObjList* selection = GetEditSelection();
  if (selection && !InList(selection, o->GetHandle()))
    selection->Handles().push_back(TAZ::Handle{o->GetHandle()});
}

void Deselect(TAZ::GameObject* o) {
  o->ClearMapFlags(kMapSelected);
  if (TAZ::ObjList* selection = GetEditSelection())
    while (selection->Remove(o->GetHandle())) {
    }
}

// Class and ancestors, each once, in the order a breadth-first walk meets them.
template <class F>
void ForEachMember(TAZ::IClass* cls, F&& f) {
  std::deque<TAZ::IClass*> queue;
  std::set<TAZ::IClass*> seen;
  if (cls) queue.push_back(cls);
  while (!queue.empty()) {
    TAZ::IClass* c = queue.front();
    queue.pop_front();
    // Duplicates are dropped here rather than when queued, so an ancestor reached through two
    // parents may wait in the queue twice but reports its members once.
    if (!seen.insert(c).second) continue;
    for (s32 i = 0; i < c->GetMemberCount(); ++i)
      f(c->GetMemberName(i), TAZ::MemberKind(c->GetMemberType(i)));
    for (s32 i = 0; i < c->GetParentCount(); ++i)
      if (TAZ::IClass* parent = c->GetParent(i)) queue.push_back(parent);
  }
}

}  // namespace

u32 FindEditorId(const TAZ::GameObject* object) {
  if (!object) return 0;
  IdTable& t = Ids();
  auto h = t.byHandle.find(object->GetHandle());
  if (h == t.byHandle.end()) return 0;
  auto e = t.byId.find(h->second);
  // A handle can pass to a new object after the old one is destroyed. The entry then holds a
  // different pointer, and its id is dropped instead of being given to the newcomer.
  if (e == t.byId.end() || e->second.object != object || !t.Live(e->second)) {
    t.Erase(h->second);
    return 0;
  }
  return h->second;
}

u32 GetEditorId(TAZ::GameObject* object) {
  if (!object || TAZ::Handle{object->GetHandle()}.IsNullValue()) return 0;
  if (u32 id = FindEditorId(object)) return id;
  IdTable& t = Ids();
  t.Prune();
  const u32 id = t.next++;
  BindEditorId(id, object);
  return id;
}

TAZ::GameObject* FindByEditorId(u32 id) {
  IdTable& t = Ids();
  auto e = t.byId.find(id);
  if (e == t.byId.end()) return nullptr;
  if (!t.Live(e->second)) {
    t.Erase(id);
    return nullptr;
  }
  return TAZ::GameObject::FromHandle(e->second.handle);
}

// Makes id and object a pair, ending whatever pairing either had before, so that an id leads to
// one object and an object has one id. Id 0 or a null object changes nothing.
void BindEditorId(u32 id, TAZ::GameObject* object) {
  if (id == 0 || !object) return;
  IdTable& t = Ids();
  t.Erase(id);
  if (u32 old = FindEditorId(object)) t.Erase(old);
  t.byId[id] = {object->GetHandle(), object};
  t.byHandle[object->GetHandle()] = id;
  // Keeps fresh ids above any bound one: binding 12 while next is 5 makes next 13, and binding 3
  // leaves it at 5.
  t.next = std::max(t.next, id + 1);
}

void ClearEditorIds() {
  // The counter next is left as it is: ids recorded in edit operations made earlier must not be
  // given to unrelated objects.
  IdTable& t = Ids();
  t.byId.clear();
  t.byHandle.clear();
  t.pruneAt = 1024;
}

// ---- members ----

void MemberValues::Read(TAZ::GameObject* object) {
  values.clear();
  if (!object) return;
  TAZ::ClassInstance& in = object->GetClassInstance();
  ForEachMember(object->GetClass(), [&](const KOB::Atom& name, TAZ::MemberKind kind) {
    Value v;
    v.name = name;
    v.kind = kind;
    switch (kind) {
      case TAZ::kMemberInt: v.number = in.GetMemberInt(name); break;
      case TAZ::kMemberString:
        // hasText keeps a null string apart from an empty one, so Write can put back null.
        if (const char* text = in.GetMemberString(name)) v.text = text, v.hasText = true;
        break;
      case TAZ::kMemberPoint: v.point = in.GetMemberPoint(name); break;
      case TAZ::kMemberObject: {
        TAZ::GameObject* o = in.GetMemberObject(name);
        v.number = o ? o->GetHandle() : 0;
        break;
      }
      // A missing list and an empty one are both recorded as no numbers; Write then sets an empty
      // list for either.
      case TAZ::kMemberObjList:
        if (TAZ::ObjList* list = in.GetMemberObjList(name))
          for (const TAZ::Handle& h : list->Handles()) v.numbers.push_back(h.value);
        break;
      case TAZ::kMemberIntArr: {
        const s32 n = in.GetIntArrSize(name);
        for (s32 k = 0; k < n; ++k) v.numbers.push_back(in.GetMemberIntArr(name, k));
        break;
      }
      // Leaves the lambda before the push_back, so a kind not handled here is not recorded and
      // Write leaves that member alone.
      default: return;
    }
    values.push_back(std::move(v));
  });
}

void MemberValues::Write(TAZ::GameObject* object) const {
  if (!object) return;
  TAZ::ClassInstance& in = object->GetClassInstance();
  for (const Value& v : values) {
    switch (v.kind) {
      case TAZ::kMemberInt: in.SetMemberInt(v.name, v.number); break;
      case TAZ::kMemberString: in.SetMemberString(v.name, v.hasText ? v.text.c_str() : nullptr); break;
      case TAZ::kMemberPoint: in.SetMemberPoint(v.name, v.point); break;
      // A member naming an object that is gone reads as null, as a stale handle would.
      case TAZ::kMemberObject: in.SetMemberObject(v.name, TAZ::GameObject::FromHandle(v.number)); break;
      case TAZ::kMemberObjList: {
        // A new list is made at every write, so objects re-created by repeated undo and redo do
        // not share one.
        auto* list = new TAZ::ObjList;
        for (s32 h : v.numbers) list->Handles().push_back(TAZ::Handle{h});
        in.SetMemberObjList(v.name, list);
        break;
      }
      case TAZ::kMemberIntArr: {
        // The shorter length wins: with 5 recorded values and an array of 3, elements 0 to 2 are
        // written; with 2 recorded values, element 2 keeps what it had.
        const s32 n = std::min<s32>(in.GetIntArrSize(v.name), s32(v.numbers.size()));
        for (s32 k = 0; k < n; ++k) in.SetMemberIntArr(v.name, k, v.numbers[std::size_t(k)]);
        break;
      }
      default: break;
    }
  }
}

// ---- descriptions ----

ObjectDesc DescribeObject(TAZ::GameObject* o) {
  ObjectDesc d;
  if (!o || !o->GetClass()) return d;
  d.className = o->GetClass()->GetNameId();
  d.pos = o->GetPos();
  d.orientation = o->GetOrientation();
  d.scale = o->GetScale();
  d.selected = (o->GetMapFlags() & kMapSelected) != 0;
  // Gives the object an id if it has none, which is what lets an edit operation find its successor
  // later.
  d.id = GetEditorId(o);
  d.members.Read(o);
  // Group members get ids too, even those outside the list being described, so RecreateObjects can
  // link back to members that were not deleted.
  if (o->IsGrouped()) {
    KOB::RCPtr<TAZ::GameObject::IGroupEnum> e = o->GetGroupEnum();
    while (e->Next())
      if (TAZ::GameObject* m = e->Get()) d.group.push_back(GetEditorId(m));
  }
  return d;
}

void ObjectDescs::Build(TAZ::ObjList* list) {
  descs.clear();
  box = KOB::Box();
  if (!list) return;
  for (TAZ::Handle& h : list->Handles()) descs.push_back(DescribeObject(TAZ::ObjList::LiveObject(h)));
  if (descs.empty()) return;
  // After the sort an index into descs no longer matches the list's order; the sort is stable, so
  // objects with equal x keep their list order.
  std::stable_sort(descs.begin(), descs.end(),
                   [](const ObjectDesc& a, const ObjectDesc& b) { return a.pos.x < b.pos.x; });
  // The first object sets the box outright and later ones widen it: (10, 20) gives (9, 19) to (11,
  // 21), and adding (30, 5) makes it (9, 4) to (31, 21).
  bool first = true;
  for (const ObjectDesc& d : descs) {
    if (!d.id) continue;
    const KOB::Box around({d.pos.x - 1, d.pos.y - 1}, {d.pos.x + 1, d.pos.y + 1});
    if (first)
      box = around;
    else
      box.Union(around);
    first = false;
  }
}

void RecreateObjects(const ObjectDescs& descs, TAZ::Realm* realm) {
  // Without a realm the objects would stand on no map, out of reach of any later undo.
  if (!realm) return;
  for (const ObjectDesc& d : descs.descs) {
    if (!d.id) continue;
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm, d.className.GetText()));
    if (!o) continue;
    d.members.Write(o);
    o->SetPos(d.pos);
    o->SetOrientation(d.orientation, TAZ::GameObject::GetTime(), 0);
    o->SetScale(d.scale);
    o->SetMapFlags(kMapPlacedByEditor);
    if (d.selected) Select(o);
    // The new object takes over the recorded id, so the undo of this step and other operations
    // that name the id reach it despite its new handle.
    BindEditorId(d.id, o);
  }
  // Re-created objects come without their group: each recorded ring is linked again from the
  // members that exist now, whether re-created here or never deleted.
  std::set<u32> linked;
  // Members of one group carry the same ring, each starting from itself: A records A, B, C and B
  // records B, C, A. The first description links the ring and marks its ids, so the others are
  // skipped.
  for (const ObjectDesc& d : descs.descs) {
    if (d.group.size() < 2 || linked.count(d.id)) continue;
    std::deque<TAZ::Handle> ring;
    for (u32 id : d.group) {
      linked.insert(id);
      TAZ::GameObject* m = FindByEditorId(id);
      // Members that are gone or stand on another realm are left out, and a single survivor is not
      // linked at all.
      if (m && m->GetRealm() == realm) ring.push_back(TAZ::Handle{m->GetHandle()});
    }
    if (ring.size() > 1) TAZ::Group(ring);
  }
}

void FindMatchingObjects(const ObjectDescs& descs, TAZ::Realm* realm,
                         std::vector<TAZ::GameObject*>& out) {
  out.clear();
  for (const ObjectDesc& d : descs.descs) {
    if (!d.id) continue;
    TAZ::GameObject* o = FindByEditorId(d.id);
    if (o && o->GetRealm() == realm && std::find(out.begin(), out.end(), o) == out.end())
      out.push_back(o);
  }
}

void SelectMatchingObjects(TAZ::Realm* realm, const ObjectDescs& descs) {
  // Only the objects described as selected join the selection.
  for (const ObjectDesc& d : descs.descs) {
    TAZ::GameObject* o = d.id && d.selected ? FindByEditorId(d.id) : nullptr;
    if (o && o->GetRealm() == realm) Select(o);
  }
}

void DeselectMatchingObjects(TAZ::Realm* realm, const ObjectDescs& descs) {
  std::vector<TAZ::GameObject*> found;
  FindMatchingObjects(descs, realm, found);
  for (TAZ::GameObject* o : found) Deselect(o);
}

void DeleteMatchingObjects(TAZ::Realm* realm, const ObjectDescs& descs) {
  std::vector<TAZ::GameObject*> found;
  FindMatchingObjects(descs, realm, found);
  // Handles, not pointers: deleting one object may take its attachments with it.
  std::vector<s32> handles;
  for (TAZ::GameObject* o : found) {
    // Deselecting comes first, while the object still exists, so the selection list is not left
    // with a dead entry.
    Deselect(o);
    handles.push_back(o->GetHandle());
  }
  for (s32 h : handles)
    if (TAZ::GameObject* o = TAZ::GameObject::FromHandle(h)) TAZ::DestroyObject(o);
}

// ---- operations ----

namespace {

class PlaceObjectsEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  explicit PlaceObjectsEditOp(TAZ::ObjList* list) { m_Descs.Build(list); }
  void Apply(TAZ::Realm* realm) override { RecreateObjects(m_Descs, realm); }
  void Undo(TAZ::Realm* realm) override { DeleteMatchingObjects(realm, m_Descs); }

 private:
  ObjectDescs m_Descs;
};

class DeleteObjectsEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  // Must be built before the objects are destroyed: a dead handle is described with id 0, and Undo
  // would then bring nothing back for it.
  explicit DeleteObjectsEditOp(TAZ::ObjList* list) { m_Descs.Build(list); }
  void Apply(TAZ::Realm* realm) override { DeleteMatchingObjects(realm, m_Descs); }
  void Undo(TAZ::Realm* realm) override { RecreateObjects(m_Descs, realm); }

 private:
  ObjectDescs m_Descs;
};

class ChangeSelectionEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  // first is the selection that Apply sets up, second the one Undo returns to. A null list stands
  // for an empty selection.
  ChangeSelectionEditOp(TAZ::ObjList* first, TAZ::ObjList* second) {
    m_First.Build(first);
    m_Second.Build(second);
    // SelectMatchingObjects passes over descriptions not marked selected, so the mark is set
    // whatever the objects' flags said when described.
    for (ObjectDesc& d : m_First.descs) d.selected = true;
    for (ObjectDesc& d : m_Second.descs) d.selected = true;
  }
  void Apply(TAZ::Realm* realm) override {
    // Deselecting goes first, so an object in both selections ends up selected.
    DeselectMatchingObjects(realm, m_Second);
    SelectMatchingObjects(realm, m_First);
  }
  void Undo(TAZ::Realm* realm) override {
    DeselectMatchingObjects(realm, m_First);
    SelectMatchingObjects(realm, m_Second);
  }

 private:
  ObjectDescs m_First, m_Second;
};

// The objects by editor id (0 for an entry whose object was gone; it keeps its place and is
// skipped when values are written), with the values before and after.
class ObjectValuesEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  enum class Kind { kScale, kHeight, kOrientation };
  // old must follow the list's order, one value per handle including stale ones, because values
  // and ids are paired by index. The new values are read now, so the change must already have been
  // made.
  ObjectValuesEditOp(Kind kind, TAZ::ObjList* list, const std::vector<s32>& old)
      : m_Kind(kind), m_Old(old) {
    if (!list) return;
    for (TAZ::Handle& h : list->Handles()) {
      TAZ::GameObject* o = TAZ::ObjList::LiveObject(h);
      m_Ids.push_back(GetEditorId(o));
      m_New.push_back(o ? Read(o) : 0);
    }
  }
  void Apply(TAZ::Realm*) override { Write(m_New); }
  void Undo(TAZ::Realm*) override { Write(m_Old); }

 private:
  s32 Read(TAZ::GameObject* o) const {
    switch (m_Kind) {
      case Kind::kScale: return o->GetScale();
      case Kind::kHeight: return o->GetPosAt(TAZ::GameObject::GetTime()).z;
      case Kind::kOrientation: return o->GetOrientation();
    }
    return 0;
  }
  void Write(const std::vector<s32>& values) {
    const std::size_t n = std::min(values.size(), m_Ids.size());
    for (std::size_t i = 0; i < n; ++i) {
      TAZ::GameObject* o = m_Ids[i] ? FindByEditorId(m_Ids[i]) : nullptr;
      if (!o) continue;
      const s32 now = TAZ::GameObject::GetTime();
      switch (m_Kind) {
        case Kind::kScale: o->SetScale(values[i]); break;
        case Kind::kHeight: {
          // Only the height is replaced; the present x and y are kept, so a sideways move made
          // since is not undone.
          KOB::Point p = o->GetPosAt(now);
          p.z = values[i];
          o->SetPos(p);
          break;
        }
        case Kind::kOrientation: o->SetOrientation(values[i], now, 0); break;
      }
    }
  }

  Kind m_Kind;
  std::vector<u32> m_Ids;
  std::vector<s32> m_Old, m_New;
};

class TupleEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  TupleEditOp(const KOB::RCPtr<IEditOp>& a, const KOB::RCPtr<IEditOp>& b,
              const KOB::RCPtr<IEditOp>& c)
      : m_Ops{a, b, c} {}
  void Apply(TAZ::Realm* realm) override {
    for (auto& op : m_Ops)
      if (op) op->Apply(realm);
  }
  void Undo(TAZ::Realm* realm) override {
    // Reverse order, because a later operation may rest on an earlier one: for a placed object
    // with its selection change, the selection is restored before the object is deleted.
    for (auto it = std::rbegin(m_Ops); it != std::rend(m_Ops); ++it)
      if (*it) (*it)->Undo(realm);
  }

 private:
  KOB::RCPtr<IEditOp> m_Ops[3];
};

}  // namespace

KOB::RCPtr<IEditOp> MakePlaceObjectsEditOp(TAZ::ObjList* list) {
  return new PlaceObjectsEditOp(list);
}
KOB::RCPtr<IEditOp> MakeDeleteObjectsEditOp(TAZ::ObjList* list) {
  return new DeleteObjectsEditOp(list);
}
KOB::RCPtr<IEditOp> MakeChangeSelectionEditOp(TAZ::ObjList* first, TAZ::ObjList* second) {
  return new ChangeSelectionEditOp(first, second);
}
KOB::RCPtr<IEditOp> MakeScaleObjectsEditOp(TAZ::ObjList* list, const std::vector<s32>& old) {
  return new ObjectValuesEditOp(ObjectValuesEditOp::Kind::kScale, list, old);
}
KOB::RCPtr<IEditOp> MakeVertMoveObjectsEditOp(TAZ::ObjList* list, const std::vector<s32>& old) {
  return new ObjectValuesEditOp(ObjectValuesEditOp::Kind::kHeight, list, old);
}
KOB::RCPtr<IEditOp> MakeRotateObjectsEditOp(TAZ::ObjList* list, const std::vector<s32>& old) {
  return new ObjectValuesEditOp(ObjectValuesEditOp::Kind::kOrientation, list, old);
}
KOB::RCPtr<IEditOp> MakeTupleEditOp(const KOB::RCPtr<IEditOp>& a, const KOB::RCPtr<IEditOp>& b) {
  return new TupleEditOp(a, b, nullptr);
}
KOB::RCPtr<IEditOp> MakeTupleEditOp3(const KOB::RCPtr<IEditOp>& a, const KOB::RCPtr<IEditOp>& b,
                                     const KOB::RCPtr<IEditOp>& c) {
  return new TupleEditOp(a, b, c);
}

}  // namespace EDIT
