// The query natives: one generated family over result kind (collect, count, minimum), class
// text, area (whole map, box, circle, detached), player mask and condition text, then the name
// lookup and the nearest-object search.
#include <string>
#include <unordered_map>

#include "TAZ/geQuery.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scValueNatives.h"

namespace TAZ {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

namespace {

using TAZSC::Args::PopHandle;

enum Kind { kCollect, kCount, kMinimum };
enum Area { kWhole, kBox, kCircle, kDetached };
// One query signature: what kind of answer it gives and which arguments it carries. Prototype
// writes the parameters from these fields and QueryNative pops by them, so a new field needs a
// change in both.
struct Form {
  Kind kind;
  Area area;
  bool cls;
  bool mask;
  bool cond;
};
// Keyed by the native's registration number. The map is allocated once and not freed, so it stays
// valid through static destruction.
std::unordered_map<s32, Form>& Forms() {
  static auto* forms = new std::unordered_map<s32, Form>;
  return *forms;
}

// An object value goes on the stack as two s32 words, the handle and a zero.
void PushHandle(CInterpreter& in, s32 h) {
  s32 v[2] = {h, 0};
  in.Push(v, sizeof v);
}
// The reference added here belongs to the pushed value. If the push fails it is given back at
// once, so callers must not release the list themselves.
void PushList(CInterpreter& in, ObjList* list) {
  list->AddRef();
  if (!in.PushManaged(list->GetRef(), TAZSC::kTypeObjList)) ObjList::Release(list);
}
// Answers a query whose realm argument was bad, so that the script still finds a result of the
// promised type on the stack.
void PushEmpty(CInterpreter& in, Kind kind) {
  if (kind == kCollect) PushList(in, new ObjList);
  else if (kind == kCount) in.PushInt(0);
  else PushHandle(in, 0);
}

// The realm a handle names: a live game object that is a realm; else a script error.
Realm* RealmArg(CInterpreter& in, s32 handle, const char* native) {
  auto* realm = dynamic_cast<Realm*>(GameObject::FromHandle(handle));
  if (!realm) TAZSC::ReportScriptError(in, "Invalid realm in function object::%s", native);
  return realm;
}

// Q is one of the three visitors and R its result type. For CQuery, R is a reference to the list
// inside q, so q must outlive the use of the result.
template <class Q, class R>
R RunForm(Q& q, const Form& f, Realm* realm, const char* cls, const KOB::Box& box,
          const KOB::Point& centre, s32 radius, s32 mask, const char* cond) {
  switch (f.area) {
    case kWhole: return q.Run(realm, cls, mask, cond);
    case kBox: return q.RunBox(realm, cls, box, mask, cond);
    case kCircle: return q.RunCircle(realm, cls, centre, radius, mask, cond);
    case kDetached: break;
  }
  return q.RunDetached(realm, cls, mask, cond);
}

// Class, area and mask do not show in the name, apart from detached: those forms share a name and
// differ by parameter list. A filtered count in a box is still CountObjectsFilter.
const char* NameOf(const Form& f) {
  if (f.kind == kMinimum) return f.area == kDetached ? "FindMinDetachedObject" : "FindMinObject";
  if (f.kind == kCount)
    return f.area == kDetached ? (f.cond ? "CountDetachedObjectsFilter" : "CountDetachedObjects")
                               : (f.cond ? "CountObjectsFilter" : "CountObjects");
  return f.area == kDetached ? (f.cond ? "GetDetachedObjectsFilter" : "GetDetachedObjects")
                             : (f.cond ? "GetObjectsFilter" : "GetObjects");
}

// The single handler behind the generated family: the number of the running native selects the
// form, and the form decides what is popped. The popped strings are released after the query,
// which reads their text.
s32 QueryNative(CInterpreter& in) {
  auto it = Forms().find(in.GetCurrentNative());
  if (it == Forms().end()) return TAZSC::kNativeKill;
  const Form f = it->second;
  // Arguments come off the stack last first.
  TAZSC::ScriptString* cond = f.cond ? in.PopString() : nullptr;
  // Without a mask argument all 32 bits are set, which narrows nothing.
  const s32 mask = f.mask ? in.PopInt() : -1;
  KOB::Box box;
  KOB::Point centre;
  s32 radius = 0;
  if (f.area == kBox) box = TAZSC::Args::PopBox(in);
  if (f.area == kCircle) {
    // The radius follows the centre in the prototype, so it comes off first.
    radius = in.PopInt();
    centre = TAZSC::Args::PopPoint(in);
  }
  TAZSC::ScriptString* cls = f.cls ? in.PopString() : nullptr;
  Realm* realm = RealmArg(in, PopHandle(in), NameOf(f));
  // A null text stands for an argument the form does not have.
  const char* clsText = f.cls ? TAZSC::ScriptString::TextOf(cls) : nullptr;
  const char* condText = f.cond ? TAZSC::ScriptString::TextOf(cond) : nullptr;
  if (!realm) {
    PushEmpty(in, f.kind);
  } else if (f.kind == kCollect) {
    CQuery q;
    ObjList& found = RunForm<CQuery, ObjList&>(q, f, realm, clsText, box, centre, radius, mask,
                                                condText);
    // The found list lives inside q and ends with this block, so the script gets a heap copy of
    // the handles.
    auto* out = new ObjList;
    out->Handles() = found.Handles();
    PushList(in, out);
  } else if (f.kind == kCount) {
    CCount q;
    in.PushInt(RunForm<CCount, s32>(q, f, realm, clsText, box, centre, radius, mask, condText));
  } else {
    CMinObjEnum q;
    PushHandle(in, RunForm<CMinObjEnum, s32>(q, f, realm, clsText, box, centre, radius, mask,
                                             condText));
  }
  TAZSC::ScriptString::Release(cls);
  TAZSC::ScriptString::Release(cond);
  return kNativeDone;
}

s32 GetObjectsByName(CInterpreter& in) {
  TAZSC::ScriptString* name = in.PopString();
  Realm* realm = RealmArg(in, PopHandle(in), "GetObjectsByName");
  // Made before the realm is tested, so a bad realm still yields an empty list.
  auto* out = new ObjList;
  if (realm && realm->GetMap()) {
    CQueryNamed q(*out, TAZSC::ScriptString::TextOf(name));
    realm->GetMap()->EnumerateAll(&q);
  }
  PushList(in, out);
  TAZSC::ScriptString::Release(name);
  return kNativeDone;
}

s32 FindNearestNative(CInterpreter& in) {
  const s32 radius = in.PopInt();
  const KOB::Point centre = TAZSC::Args::PopPoint(in);
  TAZSC::ScriptString* list = in.PopString();
  Realm* realm = RealmArg(in, PopHandle(in), "FindNearest");
  s32 best = 0;
  const ClassList classes = ParseClassList(TAZSC::ScriptString::TextOf(list));
  if (realm && realm->GetMap() && !classes.empty()) {
    // The search keeps a reference to classes, which must therefore outlive it.
    FindNearest q(classes, centre);
    realm->GetMap()->EnumerateCircle(centre.x, centre.y, centre.z, radius, &q);
    if (q.GetBest()) best = q.GetBest()->GetHandle();
  }
  PushHandle(in, best);
  TAZSC::ScriptString::Release(list);
  return kNativeDone;
}

// The parameter order must be the reverse of the popping order in QueryNative. A count with class,
// circle, mask and condition gives "int object::CountObjectsFilter(object realm, string class,
// point center, int radius, int playermask, string filter)".
std::string Prototype(const Form& f) {
  std::string s = f.kind == kCollect ? "objlist" : f.kind == kCount ? "int" : "object";
  s += " object::";
  s += NameOf(f);
  s += "(object realm";
  if (f.cls) s += ", string class";
  if (f.area == kBox) s += ", box area";
  if (f.area == kCircle) s += ", point center, int radius";
  if (f.mask) s += ", int playermask";
  if (f.cond) s += f.kind == kMinimum ? ", string eval" : ", string filter";
  return s + ")";
}

void Register(const Form& f) {
  // The count before registering is the number the new native receives. The form is stored only
  // when RegisterNative returns zero.
  const s32 number = TAZSC::GetNativeCount();
  if (!TAZSC::RegisterNative(QueryNative, Prototype(f).c_str())) Forms()[number] = f;
}

}  // namespace

// Two mask choices times four areas give 8 combinations. Collect and count have 4 forms in each,
// 64 together, the minimum has 2, so 16, and the two natives below make 82. The loop order decides
// the native numbers.
void RegisterQueryNatives() {
  Forms().clear();
  for (Kind kind : {kCollect, kCount, kMinimum})
    for (bool mask : {false, true})
      for (Area area : {kWhole, kBox, kCircle, kDetached}) {
        // A minimum needs an evaluation to compare by, so its condition text is not optional.
        if (kind == kMinimum) {
          for (bool cls : {false, true}) Register({kind, area, cls, mask, true});
          continue;
        }
        for (bool cls : {false, true})
          for (bool cond : {false, true}) Register({kind, area, cls, mask, cond});
      }
  TAZSC::RegisterNative(GetObjectsByName, "objlist object::GetObjectsByName(object realm, string name)");
  TAZSC::RegisterNative(FindNearestNative,
                        "object object::FindNearest(object realm, string classlist, point center, int radius)");
}

}  // namespace TAZ
