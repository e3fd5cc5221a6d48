// Placement requests: filling one from an object on the map, copying, and the checks that run
// the construction data scripts.
#include "ZUN/rules/PlacementRequest.h"

#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"
#include "ZUN/rules/ConstructionCursor.h"

namespace ZUN {

using KOB::Atom;
using KOB::Point;

namespace {

// Stands in for the realm of requests that carry none of their own. The pointer is raw and only
// borrowed, so it has to be replaced through SetConstructionRealm before that realm goes away.
TAZ::Realm* g_ConstructionRealm = nullptr;

const char* const kVerifyScript = "Data/Scripts/Functions/PlaceBuildingVerify.vqs";
const char* const kPlaceholderScript = "Data/Scripts/Functions/PlaceBuildingFindPlaceholder.vqs";

// A plain cell that a script reads and writes through a reference, named by an async handle for
// the length of one call.
class CellOut {
 public:
  CellOut(void* cell, KOB::u32 size) : m_Handle(TAZSC::NewAsyncHandle(cell, size)) {}
  ~CellOut() { TAZSC::ReleaseHandle(m_Handle); }
  CellOut(const CellOut&) = delete;
  CellOut& operator=(const CellOut&) = delete;
  TAZSC::Descriptor Pointer() const { return TAZSC::Descriptor{m_Handle, 0}; }

 private:
  TAZSC::HandleValue m_Handle;
};

// A script string cell behind a reference; the text after the call is what the script left.
class StringOut {
 public:
  // m_Out takes the address of m_Cell, so m_Cell has to stay declared before it, and a copied
  // object would hold a handle to another object's cell.
  explicit StringOut(const char* text)
      : m_Cell(TAZSC::ScriptString::RefOf(TAZSC::ScriptString::New(text))),
        m_Out(&m_Cell, sizeof m_Cell) {}
  // Releases the string the cell names now, which need not be the one made in the constructor once
  // a script has written to the cell.
  ~StringOut() { TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(m_Cell)); }
  StringOut(const StringOut&) = delete;
  StringOut& operator=(const StringOut&) = delete;
  TAZSC::Descriptor Pointer() const { return m_Out.Pointer(); }
  std::string Text() const {
    return TAZSC::ScriptString::TextOf(TAZSC::ScriptString::FromRef(m_Cell));
  }

 private:
  TAZSC::CellRef m_Cell;
  CellOut m_Out;
};

// The list passed to a script; unpacking it gives the script its own reference.
TAZSC::ArgPacker& ListArg(TAZSC::ArgPacker& args, TAZ::ObjList& list) {
  const TAZSC::CellRef ref = list.GetRef();
  return args.Bytes(&ref, sizeof ref);
}

s32 RealmHandle(const PlacementRequest& r) {
  TAZ::Realm* realm = r.GetRealm();
  return realm ? realm->GetHandle() : 0;
}

}  // namespace

void SetConstructionRealm(TAZ::Realm* realm) { g_ConstructionRealm = realm; }

void CopyObjList(const TAZ::ObjList& from, TAZ::ObjList& to) {
  if (&from == &to) return;
  to.Handles() = from.Handles();
}

// The copy constructor runs through here as well, so a field added to the struct but not to this
// list silently keeps its default in copies.
PlacementRequest& PlacementRequest::operator=(const PlacementRequest& o) {
  if (this == &o) return *this;
  className = o.className;
  entity = o.entity;
  realm = o.realm;
  position = o.position;
  orientation = o.orientation;
  scale = o.scale;
  CopyObjList(o.parts, parts);
  reason = o.reason;
  CopyObjList(o.conflicts, conflicts);
  return *this;
}

// The request's own realm wins, then the one set for construction, and the session's comes last.
TAZ::Realm* PlacementRequest::GetRealm() const {
  if (realm) return realm;
  if (g_ConstructionRealm) return g_ConstructionRealm;
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return session ? session->GetRealm() : nullptr;
}

PlacementRequest PlacementRequest::FromObject(TAZ::GameObject* o) {
  PlacementRequest r;
  const TAZ::IClass* cls = o->GetClass();
  if (cls) r.className = cls->GetNameId();
  r.realm = o->GetRealm();
  r.position = o->GetVisualPos();
  r.orientation = o->GetOrientation();
  r.scale = o->GetScale();
  const TAZ::Entity* e = cls ? TAZ::GetClassEntity(cls) : nullptr;
  r.entity = e ? e->GetName() : Atom::Null();
  // An empty or missing "current_entity" leaves the class's entity in place.
  if (cls && cls->IsKindOfName(Atom("Shapeshifter"))) {
    const char* current = o->GetClassInstance().GetMemberString(Atom("current_entity"));
    if (current && *current) r.entity = Atom(current);
  }
  return r;
}

KOB::Point ClampToPlayableGround(const KOB::Point& p) {
  const PlacementRequest none;
  TAZ::Realm* realm = none.GetRealm();
  if (!realm) return p;
  Point out = p;
  const KOB::Box box = realm->GetPlayableBox();
  if (!box.Contains2D(p)) {
    out.x = std::clamp(p.x, box.min.x, box.max.x);
    out.y = std::clamp(p.y, box.min.y, box.max.y);
  }
  // The heights are read at the clamped x and y: with a box ending at x 1000, a point at x 1200
  // gets the height at 1000. Without terrain heights z stays as given.
  if (const TAZ::Terrain* t = realm->GetTerrain(); t && t->GetHeights())
    out.z = std::max(t->InterpolateHeight(out, t->GetHeights()),
                     t->InterpolateHeight(out, t->GetWater()));
  return out;
}

bool PlacementRequest::Verify(PlacementRequest& r) {
  // Cleared before anything can fail, so a missing script returns false without leaving the
  // results of an earlier test.
  r.conflicts.Handles().clear();
  r.reason.clear();
  const KOB::u8* code = TAZSC::ScriptCache::Get(Atom(kVerifyScript), false);
  if (!code) return false;
  StringOut reason("");
  TAZ::ObjList* list = new TAZ::ObjList;
  // This reference keeps the list alive until its entries are copied out; the script gets another
  // one through ListArg.
  list->AddRef();
  bool ok;
  {
    TAZSC::ArgPacker args;
    args.Object(RealmHandle(r)).Int(0).Int(1).String(
        TAZSC::ScriptString::New(r.className.GetText()));
    args.Point(r.position.x, r.position.y, r.position.z).Int(r.orientation).Int(r.scale);
    args.Pointer(reason.Pointer());
    ListArg(args, *list);
    TAZSC::ScriptCall call;
    // A run that returns non-null counts as refused. Only the low byte of the result decides, so
    // 0x100 is a refusal and 0x101 an acceptance.
    ok = call.Run(code, args) == nullptr && (call.GetIntResult() & 0xFF) != 0;
  }
  r.reason = reason.Text();
  CopyObjList(*list, r.conflicts);
  TAZ::ObjList::Release(list);
  return ok;
}

// Parts are still checked after a failure, so the conflicts cover the object and its checked
// parts, while the reason stays that of the first failure.
bool PlacementRequest::VerifyWithParts(PlacementRequest& r) {
  bool ok = Verify(r);
  r.parts.ForEachLive([&](TAZ::GameObject* part) {
    const char* cls = part->GetClassInstance().GetMemberString(Atom("current_class"));
    if (!cls) return;
    PlacementRequest pr = FromObject(part);
    pr.className = Atom(cls);
    // Verify has to stand left of ok: the other way round it would be skipped after the first
    // failure and the part's conflicts lost.
    if (!Verify(pr) && ok) {
      ok = false;
      r.reason = pr.reason;
    }
    for (const TAZ::Handle& h : pr.conflicts.Handles()) r.conflicts.Handles().push_back(h);
  });
  return ok;
}

s32 PlacementRequest::FindPlaceholder(PlacementRequest& pointer, PlacementRequest& placement) {
  placement = pointer;
  const KOB::u8* code = TAZSC::ScriptCache::Get(Atom(kPlaceholderScript), false);
  if (!code) return -1;
  StringOut cls(placement.className.GetText());
  // The script sees the position as three s32 in a row behind one reference, so it is unpacked
  // here and rebuilt after the call.
  s32 pos[3] = {placement.position.x, placement.position.y, placement.position.z};
  s32 orientation = placement.orientation, scale = placement.scale;
  CellOut posOut(pos, sizeof pos), oriOut(&orientation, 4), scaleOut(&scale, 4);
  StringOut reason("");
  TAZ::ObjList* list = new TAZ::ObjList;
  list->AddRef();
  // Stays -1 when the script fails, so a failed run reads as no placeholder.
  s32 result = -1;
  {
    TAZSC::ArgPacker args;
    args.Object(RealmHandle(pointer)).Int(0).Pointer(cls.Pointer()).Pointer(posOut.Pointer());
    args.Pointer(oriOut.Pointer()).Pointer(scaleOut.Pointer()).Pointer(reason.Pointer());
    ListArg(args, *list);
    TAZSC::ScriptCall call;
    if (call.Run(code, args) == nullptr) result = call.GetIntResult();
  }
  placement.className = Atom(cls.Text().c_str());
  placement.position = Point(pos[0], pos[1], pos[2]);
  placement.orientation = orientation;
  placement.scale = scale;
  // The script's reason and conflicts belong to the pointer request, while the adjusted class and
  // numbers go to the placement.
  pointer.reason = reason.Text();
  CopyObjList(*list, pointer.conflicts);
  TAZ::ObjList::Release(list);
  return result;
}

}  // namespace ZUN
