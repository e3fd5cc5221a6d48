// The world natives: the road tools and road queries, object positions, clearing a realm's
// objects and their duplicates, the demolish list and state names.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/RoadTools.h"

namespace ZUN {

using KOB::Point;
using TAZ::GameObject;
using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

namespace {

using TAZSC::Args::PopHandle;
using TAZSC::Args::PushObject;
using TAZSC::Args::PopText;

// World queries and edits for scripts: handlers pop their arguments last first, resolve the object
// or realm handle, do the work and push a result if the prototype has one. A handle that fails to
// resolve is reported as a script error and the handler still returns normally. Mass deletion runs
// in two phases, first collecting handles during a map walk and then destroying, so the map does
// not change under the walk. The demolish list lives as comma-separated text in a member of the
// realm and is parsed and rebuilt on each change. This constant fills the point that pos gives for
// a missing object.
constexpr s32 kBadCoordinate = s32(0x80000001u);

void PushText(CInterpreter& in, const std::string& text) {
  in.PushString(TAZSC::ScriptString::New(text.c_str(), text.size()));
}
// A dynamic_cast of null gives null, so one null check in the caller covers both a dead handle and
// a live object that is not a realm.
TAZ::Realm* AsRealm(s32 handle) { return dynamic_cast<TAZ::Realm*>(GameObject::FromHandle(handle)); }

// ---- roads ----

s32 RoadConstructionStartNative(CInterpreter&) {
  // While a construction preview is active the call changes nothing; the other tool is not
  // cancelled either.
  if (IsConstructionPreviewActive()) return kNativeDone;
  // The opposite tool is cancelled before this one is activated. That happens even if
  // RoadConstructor::Get() then gives null and nothing starts.
  RoadDestructor::CancelActive();
  if (RoadConstructor* tool = RoadConstructor::Get()) tool->Activate();
  return kNativeDone;
}

// Mirror image of the construction start: same preview test, with the constructor cancelled and
// the destructor activated.
s32 RoadDestructionStartNative(CInterpreter&) {
  if (IsConstructionPreviewActive()) return kNativeDone;
  RoadConstructor::CancelActive();
  if (RoadDestructor* tool = RoadDestructor::Get()) tool->Activate();
  return kNativeDone;
}

s32 RoadToRoadNative(CInterpreter& in) {
  // Reverse of the prototype order (pt, RoadSearchRadius, trType, width); the point comes off
  // last.
  const s32 width = in.PopInt();
  const s32 type = in.PopInt();
  const s32 radius = in.PopInt();
  const Point pt = TAZSC::Args::PopPoint(in);
  in.PushBool(RoadToRoad(pt.x, pt.y, radius, type, width));
  return kNativeDone;
}

// The pass value under pt, or -1 after an error report (the realm or its terrain is missing).
// A point off the world reads 0.
s32 PassValueAt(CInterpreter& in, s32 handle, const Point& pt, const char* function) {
  TAZ::Realm* realm = AsRealm(handle);
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function %s", function);
    return -1;
  }
  const TAZ::Terrain* t = realm->GetTerrain();
  if (!t || t->GetPassSize() <= 0) {
    TAZSC::ReportScriptError(in, "No terrain in the realm given as this param in %s", function);
    return -1;
  }
  const s32 size = t->GetWorldSize();
  // The upper edge is exclusive: a coordinate equal to the world size is already off the world.
  if (pt.x < 0 || pt.y < 0 || pt.x >= size || pt.y >= size) return 0;
  // The last 24 units round up into a cell past the grid: they read as the last cell.
  const s32 last = t->GetPassSize() - 1;
  // Adding 24 before dividing by 50 picks the nearest multiple of 50, with the halfway point going
  // down: 75 gives 99 / 50 = 1 and 76 gives 100 / 50 = 2. In a grid of 8 cells, 376 would give
  // cell 8 and is held at 7.
  return t->PassCell(std::min((pt.x + 24) / 50, last), std::min((pt.y + 24) / 50, last));
}

s32 IsRoadNative(CInterpreter& in) {
  const Point pt = TAZSC::Args::PopPoint(in);
  // The point has been popped already, and PopHandle is the only pop among these arguments, so
  // their evaluation order does not matter.
  const s32 v = PassValueAt(in, PopHandle(in), pt, "object::IsRoad");
  // Both 0 (no road or off the world) and -1 (reported error) read as false.
  in.PushBool(v > 0);
  return kNativeDone;
}

s32 RoadTypeNative(CInterpreter& in) {
  const Point pt = TAZSC::Args::PopPoint(in);
  const s32 v = PassValueAt(in, PopHandle(in), pt, "object::RoadType");
  // Turns the error value -1 into 0, so a script gets the same number for an error as for a point
  // without a road.
  in.PushInt(std::max(v, 0));
  return kNativeDone;
}

// ---- objects ----

s32 PosNative(CInterpreter& in) {
  GameObject* o = GameObject::FromHandle(PopHandle(in));
  if (!o) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::pos");
    TAZSC::Args::PushPoint(in, {kBadCoordinate, kBadCoordinate, kBadCoordinate});
    return kNativeDone;
  }
  // An object whose "holder" member is set answers with the holder's position; otherwise its own
  // visual position is used.
  GameObject* holder = o->GetClassInstance().GetMemberObject(KOB::Atom("holder"));
  TAZSC::Args::PushPoint(in, holder ? holder->GetPos() : o->GetVisualPos());
  return kNativeDone;
}

// Collects the game objects of a map walk and destroys those still alive when it goes, so the
// map is never changed while it is walked. The caller's own object goes when its thread has
// unwound (TAZ::DestroyObject).
class DelObjects : public TAZ::IMapEnum {
 public:
  // The deletion happens here, so the enumerator must go out of scope only after the walk has
  // ended.
  ~DelObjects() override {
    for (s32 h : m_Handles)
      if (GameObject* o = GameObject::FromHandle(h)) TAZ::DestroyObject(o);
  }
  int Visit(TAZ::IMapObject* object) override {
    if (auto* o = dynamic_cast<GameObject*>(object)) m_Handles.push_back(o->GetHandle());
    return kGoOn;
  }

 private:
  // Handles rather than pointers, so an object that has gone before its turn is found missing and
  // skipped instead of being reached through a dangling pointer.
  std::vector<s32> m_Handles;
};

// A copy of what makes two objects duplicates, plus the handle to delete by. The handle takes no
// part in the comparison.
struct CleanupRecord {
  s32 x, y, z;
  const TAZ::IClass* cls;
  s32 scale, orientation;
  s32 object;  // handle
};

// Orders by x, y, z, class, scale and orientation; the first difference decides, and 0 means a
// duplicate. Two records with x 5 and 5, y 0 and 3 give -1 from y, and the later fields are not
// looked at.
int CompareCleanupRecords(const CleanupRecord& a, const CleanupRecord& b) {
  const auto cmp = [](auto u, auto v) { return u < v ? -1 : (v < u ? 1 : 0); };
  if (int c = cmp(a.x, b.x)) return c;
  if (int c = cmp(a.y, b.y)) return c;
  if (int c = cmp(a.z, b.z)) return c;
  // std::less gives a total order over unrelated pointers, which a plain < does not promise and
  // the sort depends on. Which class sorts first has no meaning; equal records only need to end up
  // side by side.
  if (a.cls != b.cls) return std::less<const TAZ::IClass*>()(a.cls, b.cls) ? -1 : 1;
  if (int c = cmp(a.scale, b.scale)) return c;
  return cmp(a.orientation, b.orientation);
}

// Used in two steps: walk the map with it, then call RemoveDuplicates. Unlike DelObjects, it
// destroys nothing when it goes out of scope.
class CleanupDataCollectEnum : public TAZ::IMapEnum {
 public:
  int Visit(TAZ::IMapObject* object) override {
    if (auto* o = dynamic_cast<GameObject*>(object)) {
      const Point p = o->GetPos();
      m_Records.push_back({p.x, p.y, p.z, o->GetClass(), o->GetScale(), o->GetOrientation(),
                           o->GetHandle()});
    }
    return kGoOn;
  }
  KOB::u32 GetRequiredFlags() override { return 0x20; }

  // Of each group of equal records the first collected stays; the others are deleted.
  void RemoveDuplicates() {
    // Stability keeps equal records in the order they were collected, which is what leaves the
    // first one at the head of its group.
    std::stable_sort(m_Records.begin(), m_Records.end(), [](const auto& a, const auto& b) {
      return CompareCleanupRecords(a, b) < 0;
    });
    std::vector<s32> doomed;
    // A record equal to the one before it is doomed: in A, A, A, B the second and third A go.
    // Starting at 1 also makes an empty or single-record list fall straight through.
    for (std::size_t i = 1; i < m_Records.size(); ++i)
      if (CompareCleanupRecords(m_Records[i], m_Records[i - 1]) == 0)
        doomed.push_back(m_Records[i].object);
    for (s32 h : doomed)
      if (GameObject* o = GameObject::FromHandle(h)) TAZ::DestroyObject(o);
  }

 private:
  std::vector<CleanupRecord> m_Records;
};

s32 ClearObjectsNative(CInterpreter& in) {
  TAZ::Realm* realm = AsRealm(PopHandle(in));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::ClearObjects");
    return kNativeDone;
  }
  if (realm->GetMap()) {
    // Kept in this inner block: its destructor deletes the collected objects at the closing brace,
    // after EnumerateAll has returned.
    DelObjects e;
    realm->GetMap()->EnumerateAll(&e);
  }
  return kNativeDone;
}

s32 CleanDuplicatesNative(CInterpreter& in) {
  TAZ::Realm* realm = AsRealm(PopHandle(in));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::CleanDuplicates");
    return kNativeDone;
  }
  if (realm->GetMap()) {
    CleanupDataCollectEnum e;
    realm->GetMap()->EnumerateAll(&e);
    e.RemoveDuplicates();
  }
  return kNativeDone;
}

// The member lists forbidden classes, so enabling a class removes its name and disabling it adds
// the name.
s32 EnableDemolishNative(CInterpreter& in) {
  const bool enable = in.PopBool();
  const std::string cls = PopText(in);
  TAZ::Realm* realm = AsRealm(PopHandle(in));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function EnableDemolish");
    return kNativeDone;
  }
  const KOB::Atom member("demolish_forbidden_classes");
  const char* text = realm->GetClassInstance().GetMemberString(member);
  std::set<std::string> names;
  std::string name;
  // The terminating zero counts as a separator too, so the last name is stored before the loop
  // breaks. Empty names are dropped, which lets "A, B" with its comma and space give just A and B.
  // A null member reads as an empty list.
  for (const char* c = text ? text : "";; ++c) {
    if (*c == ',' || *c == ' ' || *c == 0) {
      if (!name.empty()) names.insert(name);
      name.clear();
      if (*c == 0) break;
    } else {
      name += *c;
    }
  }
  // Leaves without writing when the set did not change: enabling a class that was not listed, or
  // forbidding one that already was.
  if (enable ? names.erase(cls) == 0 : !names.insert(cls).second) return kNativeDone;
  std::string joined;
  // The set is sorted and free of repeats, so the text comes back normalised: forbidding "Barn" in
  // "Tower, House" stores "Barn,House,Tower".
  for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
  realm->GetClassInstance().SetMemberString(member, joined.c_str());
  return kNativeDone;
}

// ---- entities and states ----

s32 GetEntityStatesNative(CInterpreter& in) {
  const std::string name = PopText(in);
  std::string out;
  if (const TAZ::Entity* e = TAZ::FindEntity(name.c_str())) {
    // -1 both starts the iteration and ends it. An unknown entity skips the loop, and the script
    // gets an empty string.
    for (s32 s = e->GetNextState(-1); s != -1; s = e->GetNextState(s)) {
      const char* n = e->GetStateName(s);
      if (!out.empty()) out += ", ";
      // Appending a null pointer to a std::string is undefined, so a state without a name adds an
      // empty text.
      out += n ? n : "";
    }
  }
  PushText(in, out);
  return kNativeDone;
}

s32 GetStateNameNative(CInterpreter& in) {
  PushText(in, TAZ::GetStateName(in.PopInt()));
  return kNativeDone;
}

s32 GetStateNameFormatNative(CInterpreter& in) {
  std::string name = TAZ::GetStateName(in.PopInt());
  // The empty test guards name[0]. The cast is needed because toupper is undefined for negative
  // char values. "idle" becomes "esIdle" below, and an empty name gives just "es".
  if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
  PushText(in, "es" + name);
  return kNativeDone;
}

s32 GetStateIdxNative(CInterpreter& in) {
  const std::string name = PopText(in);
  in.PushInt(TAZ::GetStateIndex(name.c_str()));
  return kNativeDone;
}

}  // namespace

// Each prototype fixes the pop order of its handler: EnableDemolish(realm, class, bEnable) is read
// as bEnable, class, realm. Changing a parameter list means changing the pops with it.
void RegisterWorldNatives() {
  TAZSC::RegisterNative(RoadConstructionStartNative, "void RoadConstructionStart()");
  TAZSC::RegisterNative(RoadDestructionStartNative, "void RoadDestructionStart()");
  TAZSC::RegisterNative(RoadToRoadNative,
                        "bool RoadToRoad(point pt, int RoadSearchRadius, int trType, int width)");
  TAZSC::RegisterNative(IsRoadNative, "bool object::IsRoad(object this, point pt)");
  TAZSC::RegisterNative(RoadTypeNative, "int object::RoadType(object this, point pt)");
  TAZSC::RegisterNative(PosNative, "point object::pos(object this)");
  TAZSC::RegisterNative(ClearObjectsNative, "void object::ClearObjects(object this)");
  TAZSC::RegisterNative(CleanDuplicatesNative, "void object::CleanDuplicates(object realm)");
  TAZSC::RegisterNative(EnableDemolishNative,
                        "void object::EnableDemolish(object realm, string class, bool bEnable)");
  TAZSC::RegisterNative(GetEntityStatesNative, "string GetEntityStates(string entity)");
  TAZSC::RegisterNative(GetStateNameNative, "string GetStateName(int state)");
  TAZSC::RegisterNative(GetStateNameFormatNative, "string GetStateNameFormat(int state)");
  TAZSC::RegisterNative(GetStateIdxNative, "int GetStateIdx(string state)");
}

}  // namespace ZUN
