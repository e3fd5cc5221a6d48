// The script type "object", its operators and the natives that read and change game objects,
// entities by name and class lists. Every native leaves exactly its result type on the stack; an
// object argument that names no live object is reported under the native's message name and
// gives the neutral result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geCommand.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncDesc.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scNative.h"

namespace TAZ {

namespace {

using TAZSC::Args::PopHandle;
using TAZSC::Args::PushObject;

using KOB::Point;
using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::ScriptString;
using TAZSC::Args::PopPoint;
using TAZSC::Args::PushBox;
using TAZSC::Args::PushPoint;
using TAZSC::Args::StrArg;

constexpr s32 kMissing = s32(0x80000001);
const Point kInvalidPoint{kMissing, kMissing, kMissing};

// Message names by native number; filled while registering.
std::unordered_map<s32, std::string>& Names() {
  static std::unordered_map<s32, std::string> names;
  return names;
}

const char* Name(CInterpreter& in) {
  auto it = Names().find(in.GetCurrentNative());
  return it == Names().end() ? "" : it->second.c_str();
}

void PushObject(CInterpreter& in, const GameObject* o) { PushObject(in, o ? o->GetHandle() : 0); }

void PushText(CInterpreter& in, const std::string& text) {
  TAZSC::Args::PushText(in, text.c_str(), text.size());
}

void ReportInvalid(CInterpreter& in, const char* name) {
  TAZSC::ReportScriptError(in, "Invalid object in function %s", name);
}

// The object argument "this", popped last; reported under the native's message name when it
// names no live object.
GameObject* This(CInterpreter& in) {
  GameObject* o = GameObject::FromHandle(PopHandle(in));
  if (!o) ReportInvalid(in, Name(in));
  return o;
}

// A further object argument of an operation on o: reported with o's own state when invalid.
GameObject* Other(CInterpreter& in, s32 handle, GameObject* o) {
  GameObject* other = GameObject::FromHandle(handle);
  if (!other && o) {
    ReportInvalid(in, Name(in));
    ReportObjectScriptError(o);
  }
  return other;
}

s32 Now() { return GameObject::GetTime(); }

Realm* CurrentRealm(GameObject* o) {
  if (GameSession* s = GetCurrentSession())
    if (Realm* r = s->GetRealm()) return r;
  return o ? o->GetRealm() : nullptr;
}

s32 WorldSize(Realm* realm) {
  Terrain* t = realm ? realm->GetTerrain() : nullptr;
  return t ? t->GetWorldSize() : 0;
}

// Durations and times at the object's animation speed.
s32 Scaled(const GameObject* o, s32 value) {
  const s32 speed = o->GetAnimSpeedModifier() < 1 ? 1 : o->GetAnimSpeedModifier();
  return s32(KOB::s64(value) * 100 / speed);
}

bool HasMemberOfKind(GameObject* o, const char* name, s32 kind) {
  IClass* cls = o->GetClass();
  if (!cls) return false;
  const KOB::Atom id(name);
  for (s32 i = 0; i < cls->GetMemberCount(); ++i)
    if (cls->GetMemberType(i) == kind && cls->GetMemberName(i) == id) return true;
  return false;
}

Entity* EntityArg(const StrArg& name) { return FindEntity(name.Text()); }

bool EmptyRange(s32 b, s32 e) { return b < 0 || e <= b; }

// ---- operators and the basics

s32 ObjectToString(CInterpreter& in) {
  PushText(in, DescribeObject(GameObject::FromHandle(PopHandle(in))));
  return kNativeDone;
}
s32 ObjectToBool(CInterpreter& in) {
  in.PushBool(GameObject::FromHandle(PopHandle(in)) != nullptr);
  return kNativeDone;
}
// Two live objects are equal by handle; otherwise both must be null or stale.
bool SameObject(s32 a, s32 b) {
  GameObject* oa = GameObject::FromHandle(a);
  GameObject* ob = GameObject::FromHandle(b);
  if (oa && ob) return a == b;
  return !oa && !ob;
}
template <bool Equal>
s32 ObjectCompare(CInterpreter& in) {
  const s32 b = PopHandle(in), a = PopHandle(in);
  in.PushBool(SameObject(a, b) == Equal);
  return kNativeDone;
}
s32 ObjectNot(CInterpreter& in) {
  in.PushBool(GameObject::FromHandle(PopHandle(in)) == nullptr);
  return kNativeDone;
}

// ---- the object list value

ObjList* PopList(CInterpreter& in, TAZSC::CellRef* ref = nullptr) {
  TAZSC::CellRef r = in.PopManaged();
  if (ref) *ref = r;
  return ObjList::FromRef(r);
}
void PushList(CInterpreter& in, ObjList* list) {
  list->AddRef();
  if (!in.PushManaged(list->GetRef(), TAZSC::kTypeObjList)) ObjList::Release(list);
}

// ---- spot and command checks

void SpotTypeCheck(CInterpreter& in, s32 value, const char* name) { CheckSpotTypeArg(in, value, name); }
void SpotIndexCheck(CInterpreter& in, s32 value, const char* name) {
  CheckSpotIndexArg(in, value, name);
}

// ---- FindPlace

struct CountingEnum final : IMapEnum {
  int Visit(IMapObject*) override {
    ++count;
    return kGoOn;
  }
  s32 count = 0;
};

s32 FindPlaceNative(CInterpreter& in) {
  const s32 rad = in.PopInt();
  const Point pt = PopPoint(in);
  PushPoint(in, FindPlace(pt, rad));
  return kNativeDone;
}

// ---- the class-list natives

std::vector<IClass*> LeafClasses(const char* text) { return ExpandClassList(ParseClassList(text)); }

std::string JoinSorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

const u8* CompileInline(const std::string& text) {
  try {
    return TAZSC::ScriptCache::GetByString(text.c_str(), false);
  } catch (const KOB::Exception&) {
    return nullptr;
  }
}

s32 ForEachClassNative(CInterpreter& in) {
  StrArg script(in), list(in);
  if (const u8* code = CompileInline(MakeEvalScript(script.Text())))
    for (IClass* cls : LeafClasses(list.Text()))
      TAZSC::RunScript(code, TAZSC::ArgPacker().String(ScriptString::New(cls->GetName())));
  return kNativeDone;
}

s32 GetClassListNative(CInterpreter& in) {
  StrArg list(in);
  std::vector<std::string> names;
  for (IClass* cls : LeafClasses(list.Text())) names.emplace_back(cls->GetName());
  PushText(in, JoinSorted(std::move(names)));
  return kNativeDone;
}

s32 GetClassListTestNative(CInterpreter& in) {
  StrArg test(in), list(in);
  const u8* code = CompileInline(MakeTestScript(test.Text()));
  std::vector<std::string> names;
  if (code)
    for (IClass* cls : LeafClasses(list.Text()))
      if (RunClassTest(code, cls->GetName())) names.emplace_back(cls->GetName());
  PushText(in, code ? JoinSorted(std::move(names)) : std::string());
  return kNativeDone;
}

// ---- the command natives

using Adder = void (*)(GameObject*, const Command&);
using GuardedAdder = bool (*)(GameObject*, const Command&);

void DoInsert(GameObject* o, const Command& c) { o->InsertCommand(c); }
void DoAppend(GameObject* o, const Command& c) { o->AppendCommand(c); }
bool DoPrepend(GameObject* o, const Command& c) { return o->PrependCommand(c); }
bool DoSet(GameObject* o, const Command& c) { return o->SetCommand(c); }

// The popped command; false when its object argument names no live object (reported).
template <u8 Kind>
bool PopCommand(CInterpreter& in, Command& c, GameObject*& o) {
  s32 intValue = 0, objHandle = 0;
  Point point;
  if constexpr (Kind == Command::kInt || Kind == Command::kObjectInt) intValue = in.PopInt();
  if constexpr (Kind == Command::kPoint) point = PopPoint(in);
  if constexpr (Kind == Command::kObject || Kind == Command::kObjectInt) objHandle = PopHandle(in);
  StrArg name(in);
  o = This(in);
  if (!o) return false;
  CheckCommandObject(in, o, Name(in));
  switch (Kind) {
    case Command::kNone:
      c = Command(name.Text());
      return true;
    case Command::kInt:
      c = Command(name.Text(), intValue);
      return true;
    case Command::kPoint:
      c = Command(name.Text(), point);
      return true;
    default:
      break;
  }
  if (!Other(in, objHandle, o)) return false;
  c = Kind == Command::kObject ? Command(name.Text(), Handle{objHandle})
                               : Command(name.Text(), Handle{objHandle}, intValue);
  return true;
}

template <Adder F, u8 Kind>
s32 AddCommand(CInterpreter& in) {
  Command c;
  GameObject* o = nullptr;
  if (PopCommand<Kind>(in, c, o)) F(o, c);
  return kNativeDone;
}
template <GuardedAdder F, u8 Kind>
s32 AddGuardedCommand(CInterpreter& in) {
  Command c;
  GameObject* o = nullptr;
  if (PopCommand<Kind>(in, c, o) && F(o, c)) return TAZSC::kNativeKill;
  return kNativeDone;
}

// ---- spots

template <bool Begin, bool WithState>
s32 SpotIndex(CInterpreter& in) {
  const s32 type = in.PopInt();
  const s32 state = WithState ? in.PopInt() : 0;
  SpotTypeCheck(in, type, Name(in));
  GameObject* o = This(in);
  s32 b = -1, e = -1;
  if (o) o->GetSpotRange(WithState ? state : o->GetState(), type, b, e);
  in.PushInt(Begin ? b : e);
  return kNativeDone;
}

template <bool WithState>
s32 NearestSpotNative(CInterpreter& in) {
  const Point pt = PopPoint(in);
  const s32 type = in.PopInt();
  const s32 state = WithState ? in.PopInt() : 0;
  SpotTypeCheck(in, type, Name(in));
  GameObject* o = This(in);
  in.PushInt(o ? o->NearestSpot(WithState ? state : o->GetState(), type, pt) : -1);
  return kNativeDone;
}

template <bool WithState>
s32 RandomSpotNative(CInterpreter& in) {
  const s32 type = in.PopInt();
  const s32 state = WithState ? in.PopInt() : 0;
  SpotTypeCheck(in, type, Name(in));
  GameObject* o = This(in);
  in.PushInt(o ? o->RandomSpot(WithState ? state : o->GetState(), type) : -1);
  return kNativeDone;
}

template <bool WithState>
s32 HasSpotNative(CInterpreter& in) {
  const s32 type = in.PopInt();
  const s32 state = WithState ? in.PopInt() : 0;
  SpotTypeCheck(in, type, Name(in));
  GameObject* o = This(in);
  s32 b = -1, e = -1;
  if (o) o->GetSpotRange(WithState ? state : o->GetState(), type, b, e);
  in.PushBool(o && !EmptyRange(b, e));
  return kNativeDone;
}

s32 EntityRandomSpot(CInterpreter& in) {
  const s32 type = in.PopInt();
  const s32 state = in.PopInt();
  StrArg name(in);
  SpotTypeCheck(in, type, Name(in));
  s32 result = -1;
  if (Entity* e = EntityArg(name)) {
    s32 b = -1, end = -1;
    e->GetSpotRange(state, type, b, end);
    if (EmptyRange(b, end))
      TAZSC::ReportScriptError(in, "NearestSpot: No such spot in this entity");
    else
      result = SyncRandomRange(b, end);
  } else {
    TAZSC::ReportScriptError(in, "NearestSpot: No such entity");
  }
  in.PushInt(result);
  return kNativeDone;
}

s32 EntityHasSpot(CInterpreter& in) {
  const s32 type = in.PopInt();
  const s32 state = in.PopInt();
  StrArg name(in);
  SpotTypeCheck(in, type, Name(in));
  s32 b = -1, e = -1;
  Entity* entity = EntityArg(name);
  if (entity) entity->GetSpotRange(state, type, b, e);
  in.PushBool(entity && !EmptyRange(b, e));
  return kNativeDone;
}

template <bool Begin>
s32 ObjectAllSpots(CInterpreter& in) {
  const s32 state = in.PopInt();
  GameObject* o = This(in);
  s32 b = -1, e = -1;
  if (o) o->GetAllSpotsRange(state, b, e);
  in.PushInt(Begin ? b : e);
  return kNativeDone;
}

template <bool Begin>
s32 EntityAllSpots(CInterpreter& in) {
  const s32 state = in.PopInt();
  StrArg name(in);
  s32 b = -1, e = -1;
  if (Entity* entity = EntityArg(name)) {
    entity->GetStateSpotRange(state, b, e);
    if (EmptyRange(b, e)) b = e = -1;
  }
  in.PushInt(Begin ? b : e);
  return kNativeDone;
}

s32 GetStepLengthOf(const GameObject* o, s32 state) {
  const Entity* e = o->GetEntity();
  if (!e) return 0;
  const s32 step = e->GetStepLength(state);
  return step < 0 ? 0 : s32(KOB::s64(o->GetScale()) * step / 100);
}

// Registers one native; name is its message name when it differs from the prototype's.
void Add(TAZSC::NativeHandler h, const char* prototype, const char* name = nullptr) {
  if (const char* error = TAZSC::RegisterNative(h, prototype, true)) {
    KOB_ERROR(g_CatClasses, "Cannot declare the script native %s (%s)", prototype, error);
    return;
  }
  std::string message;
  if (name) {
    message = name;
  } else {
    // The function name: after the result type, up to the parameter list.
    std::string p = prototype;
    const std::size_t open = p.find('(');
    const std::size_t space = p.rfind(' ', open);
    message = p.substr(space + 1, open - space - 1);
  }
  Names()[s32(TAZSC::GetNativeCount()) - 1] = message;
}

void AddOperator(TAZSC::NativeHandler h, const char* op, u16 ret, std::initializer_list<u16> types) {
  TAZSC::RegisterNativeN(h, op, ret, u32(types.size()), types.begin());
}

}  // namespace

// ---- shared helpers

void ReportObjectScriptError(GameObject* object) {
  if (!object) return;
  KOB_ERROR(TAZSC::g_CatScript, "%s%s", DescribeObject(object).c_str(),
            object->GetCallStack().c_str());
}

void CheckSpotTypeArg(CInterpreter& in, s32 value, const char* name) {
  if (value < 0x100000)
    TAZSC::ReportScriptError(
        in, "%s", (std::string("In function ") + name +
                   " probably a spot index was given instead of spot type").c_str());
}

void CheckSpotIndexArg(CInterpreter& in, s32 value, const char* name) {
  if (value > 0xFFFFF)
    TAZSC::ReportScriptError(
        in, "%s", (std::string("In function ") + name +
                   " probably a spot type was given instead of spot index").c_str());
}

void CheckCommandObject(CInterpreter& in, GameObject* object, const char* name) {
  if (!object || object->HasCommandQueue()) return;
  IClass* cls = object->GetClass();
  TAZSC::ReportScriptError(in, "%s", (std::string(name) + " called for a " +
                                      (cls ? cls->GetName() : "") +
                                      " which is not a command object").c_str());
}

std::string MakeEvalScript(const char* script) {
  return std::string(":void eval(string c){") + script + ";}";
}

std::string MakeTestScript(const char* test) {
  const std::string text = test;
  return ":bool test(string c){" + std::string(text.find("return") == std::string::npos
                                                   ? "return "
                                                   : "") +
         text + ";}";
}

bool RunClassTest(const u8* code, const char* className) {
  TAZSC::ScriptCall call;
  if (call.Run(code, TAZSC::ArgPacker().String(ScriptString::New(className)))) return false;
  u8 result = 0;
  call.GetResult(&result);
  return result != 0;
}

Point FindPlace(const Point& pt, s32 rad) {
  Point result{0, 0, KOB::kNoHeight};
  Realm* realm = CurrentRealm(nullptr);
  if (rad <= 0 || !realm) return result;
  Terrain* terrain = realm->GetTerrain();
  const s32 size = WorldSize(realm);
  IMap* map = realm->GetMap();
  const double limit = double(size) * std::sqrt(2.0);
  constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
  for (KOB::s64 r = rad; double(r) < limit; r += 2 * KOB::s64(rad)) {
    const s32 n = s32(kTwoPi * double(r) / rad);
    if (n <= 0) continue;
    const double step = kTwoPi / n, c = std::cos(step), s = std::sin(step);
    double dx = double(r) * c, dy = double(r) * s;
    for (s32 i = 0; i < n; ++i) {
      const double tx = double(s32(dx)) + pt.x, ty = double(s32(dy)) + pt.y;
      const double nx = dx * c - dy * s;
      dy = dx * s + dy * c;
      dx = nx;
      if (tx < 0 || ty < 0 || tx >= size || ty >= size) continue;
      const Point p{s32(tx), s32(ty), KOB::kNoHeight};
      if (terrain && (terrain->GetPassability(p) & 0x8)) continue;
      CountingEnum count;
      if (map) map->EnumerateCircle(p.x, p.y, 0, rad, &count);
      if (count.count == 0)
        return {p.x, p.y, terrain ? s32(terrain->GetHeight(p)) : KOB::kNoHeight};
    }
  }
  return result;
}

void RegisterObjectNatives() {
  RegisterObjectType();
  const u16 O = TAZSC::kTypeObject, B = TAZSC::kTypeBool;
  TAZSC::RegisterConversion(O, TAZSC::kTypeString, ObjectToString, 50);
  TAZSC::RegisterConversion(O, B, ObjectToBool, 15);
  RegisterObjListType();
  ObjList::RegisterFactory();
  TAZSC::RegisterIntConstant("asBlockPass", 1);
  TAZSC::RegisterIntConstant("asTerrain", 2);
  TAZSC::RegisterIntConstant("asRoad", 4);
  TAZSC::RegisterIntConstant("asCollision", 8);

  Add(+[](CInterpreter& in) -> s32 {
        ObjList* list = PopList(in);
        if (list) Group(list->Handles());
        ObjList::Release(list);
        return kNativeDone;
      },
      "void Group(objlist list)");
  Add(+[](CInterpreter& in) -> s32 {
        ObjList* list = PopList(in);
        if (list) Ungroup(list->Handles());
        ObjList::Release(list);
        return kNativeDone;
      },
      "void Ungroup(objlist list)");
  Add(FindPlaceNative, "point FindPlace(point pt, int rad)");
  Add(+[](CInterpreter& in) -> s32 {
        in.PushBool(GameObject::FromHandle(PopHandle(in)) != nullptr);
        return kNativeDone;
      },
      "bool object::IsValid(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) o->ReleaseHandle();
        return kNativeDone;
      },
      "void object::clear(object this)", "object::Clear");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? s32(o->GetMapFlags()) : 0);
        return kNativeDone;
      },
      "int object::GetFlags(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const u32 flags = u32(in.PopInt());
        if (GameObject* o = This(in)) o->SetMapFlags(flags);
        return kNativeDone;
      },
      "void object::SetFlags(object this, int flags)");
  Add(+[](CInterpreter& in) -> s32 {
        const u32 flags = u32(in.PopInt());
        if (GameObject* o = This(in)) o->ClearMapFlags(flags);
        return kNativeDone;
      },
      "void object::ClearFlags(object this, int flags)");

  AddOperator(TAZSC::AssignHandle, "=", 0, {u16(O | TAZSC::kTypePointer), O});
  AddOperator(ObjectCompare<true>, "==", B, {O, O});
  AddOperator(ObjectCompare<false>, "!=", B, {O, O});
  AddOperator(ObjectNot, "!", B, {O});

  // ---- object basics
  Add(+[](CInterpreter& in) -> s32 {
        PushObject(in, 0);
        return kNativeDone;
      },
      "object null()");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        IClass* cls = o ? o->GetClass() : nullptr;
        PushText(in, o ? (cls ? cls->GetName() : "") : "--invalidclass--");
        return kNativeDone;
      },
      "string object::class(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetHandle() : 0);
        return kNativeDone;
      },
      "int ObjToInt(object obj)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = GameObject::FromHandle(in.PopInt());
        if (!o) ReportInvalid(in, Name(in));
        PushObject(in, o);
        return kNativeDone;
      },
      "object IntToObj(int val)");
  Add(+[](CInterpreter& in) -> s32 {
        s32 slot = in.PopInt() & 0xFFFFFF;
        if (slot & 0x800000) slot -= 0x1000000;
        GameObject* o = nullptr;
        if (slot != 0 && g_HandleManager && slot >= g_HandleManager->GetLowestSlot() &&
            slot <= g_HandleManager->GetHighestSlot()) {
          const s32 handle = Handle::Make(slot, g_HandleManager->GetGeneration(slot));
          o = GameObject::FromHandle(handle);
        }
        PushObject(in, o);
        return kNativeDone;
      },
      "object IdxToObj(int val)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushBool(o && o->IsDebug());
        return kNativeDone;
      },
      "bool object::debug(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        in.PopBool();
        This(in);
        return kNativeDone;
      },
      "void object::SetDebug(object this, bool dbg)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushText(in, o ? o->GetCallStack() : std::string());
        return kNativeDone;
      },
      "string object::CallStack(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushObject(in, o ? o->GetOrMakeExtensionObject() : nullptr);
        return kNativeDone;
      },
      "object object::MakeExtensionObject(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushObject(in, o ? o->GetExtensionObject() : nullptr);
        return kNativeDone;
      },
      "object object::GetExtensionObject(object this)", "object::MakeExtensionObject");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg name(in);
        GameObject* o = This(in);
        in.PushBool(o && HasMemberOfKind(o, name.Text(), kMemberString));
        return kNativeDone;
      },
      "bool object::HasStringMember(object this, string name)");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg name(in);
        GameObject* o = This(in);
        in.PushBool(o && HasMemberOfKind(o, name.Text(), kMemberObject));
        return kNativeDone;
      },
      "bool object::HasObjectMember(object this, string name)");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg name(in);
        GameObject* o = This(in);
        in.PushBool(o && o->GetClassInstance().GetMemberInt(KOB::Atom(name.Text())) != kMissingInt);
        return kNativeDone;
      },
      "bool object::HasIntMember(object this, string name)");

  // ---- position, orientation and movement
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushPoint(in, o ? o->GetPos() : kInvalidPoint);
        return kNativeDone;
      },
      "point object::GetMapPos(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushPoint(in, o ? o->GetVisualPos() : kInvalidPoint);
        return kNativeDone;
      },
      "point object::GetMapPosZ(object this)");
  static constexpr auto SetPosAt = [](CInterpreter& in, s32 time) {
    const Point pos = PopPoint(in);
    GameObject* o = This(in);
    if (!o) return;
    const s32 size = WorldSize(CurrentRealm(o));
    if (pos.x < 0 || pos.y < 0 || pos.x >= size || pos.y >= size) {
      TAZSC::ReportScriptError(in, "Invalid position provided in object::SetPos");
      return;
    }
    o->MoveTo(pos, Now(), time);
  };
  Add(+[](CInterpreter& in) -> s32 {
        const s32 time = in.PopInt();
        SetPosAt(in, time);
        return kNativeDone;
      },
      "void object::SetPos(object this, point pos, int time)");
  Add(+[](CInterpreter& in) -> s32 {
        SetPosAt(in, 0);
        return kNativeDone;
      },
      "void object::SetPos(object this, point pos)");
  Add(+[](CInterpreter& in) -> s32 {
        const u32 mask = u32(in.PopInt());
        if (GameObject* o = This(in)) o->ApplySurfaces(mask);
        return kNativeDone;
      },
      "void object::ApplySurfaces(object this, int surface_types)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetOrientation() : 0);
        return kNativeDone;
      },
      "int object::orientation(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 time = in.PopInt(), angle = in.PopInt();
        if (GameObject* o = This(in)) o->SetOrientation(angle, Now(), time);
        return kNativeDone;
      },
      "void object::SetOrientation(object this, int angle, int time)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 angle = in.PopInt();
        if (GameObject* o = This(in)) o->SetOrientation(angle, Now(), 0);
        return kNativeDone;
      },
      "void object::SetOrientation(object this, int angle)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 time = in.PopInt();
        const Point pt = PopPoint(in);
        if (GameObject* o = This(in)) {
          const Point at = o->GetVisualPos();
          if (pt.x != at.x || pt.y != at.y) o->SetOrientation(at.AngleTo(pt), Now(), time);
        }
        return kNativeDone;
      },
      "void object::Face(object this, point pt, int time)", "object::SetOrientation");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 idle = in.PopInt(), walk = in.PopInt();
        if (GameObject* o = This(in)) o->SetPathExecStates(walk, idle);
        return kNativeDone;
      },
      "void object::SetPathExecStates(object this, int walk, int idle)");
  // The path work gives objects no path yet: no lock, and the visual position as destination.
  Add(+[](CInterpreter& in) -> s32 {
        This(in);
        PushObject(in, 0);
        return kNativeDone;
      },
      "object object::GetDestlock(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushPoint(in, o ? o->GetVisualPos() : kInvalidPoint);
        return kNativeDone;
      },
      "point object::destination(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) o->DetachFromMap();
        return kNativeDone;
      },
      "void object::DetachFromMap(object this)", "object::Detach");

  // ---- player, appearance and time
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetPlayer() : -1);
        return kNativeDone;
      },
      "int object::player(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 player = in.PopInt();
        if (GameObject* o = This(in)) o->SetPlayer(player);
        return kNativeDone;
      },
      "void object::SetPlayer(object this, int player)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetScale() : -1);
        return kNativeDone;
      },
      "int object::scale(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 scale = in.PopInt();
        if (GameObject* o = This(in)) o->SetScale(scale);
        return kNativeDone;
      },
      "void object::SetScale(object this, int scale)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetWorldScale() : -1);
        return kNativeDone;
      },
      "int object::wscale(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? s32(o->GetColor1()) : 0);
        return kNativeDone;
      },
      "int object::color1(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? s32(o->GetColor2()) : 0);
        return kNativeDone;
      },
      "int object::color2(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? s32(o->GetOpacity()) : 0);
        return kNativeDone;
      },
      "int object::opacity(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const u32 argb = u32(in.PopInt());
        if (GameObject* o = This(in)) o->SetColor1(argb);
        return kNativeDone;
      },
      "void object::SetColor1(object this, int argb)");
  Add(+[](CInterpreter& in) -> s32 {
        const u32 argb = u32(in.PopInt());
        if (GameObject* o = This(in)) o->SetColor2(argb);
        return kNativeDone;
      },
      "void object::SetColor2(object this, int argb)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 v = in.PopInt();
        if (GameObject* o = This(in)) o->SetOpacity(u8(v < 0 ? 0 : v > 100 ? 100 : v));
        return kNativeDone;
      },
      "void object::SetOpacity(object this, int val)");
  Add(+[](CInterpreter& in) -> s32 {
        const u32 m = u32(in.PopInt());
        if (GameObject* o = This(in)) o->SetColorModifier(m);
        return kNativeDone;
      },
      "void object::SetColorModifier(object this, int colorModifier)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? s32(o->GetColorModifier()) : 0);
        return kNativeDone;
      },
      "int object::GetColorModifier(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetBornTime() : 0);
        return kNativeDone;
      },
      "int object::GetBornTime(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetLastFrame() : -1);
        return kNativeDone;
      },
      "int object::GetLastFrame(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetAnimSpeedModifier() : 0);
        return kNativeDone;
      },
      "int object::GetAnimSpeedModifier(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 m = in.PopInt();
        if (GameObject* o = This(in)) o->SetAnimSpeedModifier(m);
        return kNativeDone;
      },
      "void object::SetAnimSpeedModifier(object this, int modifier)");

  // ---- state, entity and animation
  Add(+[](CInterpreter& in) -> s32 {
        const s32 state = in.PopInt();
        if (GameObject* o = This(in)) o->SetState(state);
        return kNativeDone;
      },
      "void object::SetState(object this, int nState)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetState() : -1);
        return kNativeDone;
      },
      "int object::state(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg entity(in);
        GameObject* o = This(in);
        IClass* cls = o ? o->GetClass() : nullptr;
        if (cls && std::strcmp(cls->GetName(), "Shapeshifter") == 0) {
          o->GetClassInstance().SetMemberString(KOB::Atom("current_entity"), entity.Text());
          o->LoadEntity();
          o->SetRenderObj(nullptr);
        }
        return kNativeDone;
      },
      "void object::ChangeEntity(object this, string newEntity)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 state = in.PopInt();
        GameObject* o = This(in);
        in.PushInt(o ? Scaled(o, o->GetAnimDuration(state)) : -1);
        return kNativeDone;
      },
      "int object::AnimDuration(object this, int state)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? Scaled(o, o->TimeToAnimEnd()) : -1);
        return kNativeDone;
      },
      "int object::TimeToAnimEnd(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? Scaled(o, o->TimeToActionMoment()) : -1);
        return kNativeDone;
      },
      "int object::TimeToActionMoment(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? Scaled(o, o->GetCurrentActionMoment()) : -1);
        return kNativeDone;
      },
      "int object::TimeOfActionMoment(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 state = in.PopInt();
        GameObject* o = This(in);
        in.PushInt(o ? Scaled(o, o->GetActionMoment(state)) : -1);
        return kNativeDone;
      },
      "int object::TimeOfActionMoment(object this, int state)",
      "object::TimeOfActionMoment( state )");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetHeight() : -1);
        return kNativeDone;
      },
      "int object::GetHeight(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        Point min(0, 0, 0), max(0, 0, 0);
        if (o) o->GetBBox(min, max);
        PushBox(in, KOB::Box{min, max});
        return kNativeDone;
      },
      "box object::GetBBox(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetRadius() : 0);
        return kNativeDone;
      },
      "int object::GetRadius(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? GetStepLengthOf(o, o->GetState()) : 0);
        return kNativeDone;
      },
      "int object::GetStepLength(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 state = in.PopInt();
        GameObject* o = This(in);
        in.PushInt(o ? GetStepLengthOf(o, state) : 0);
        return kNativeDone;
      },
      "int object::GetStepLength(object this, int stateID)");
  Add(EntityAllSpots<true>, "int GetAllSpotsBeginIndex(string entity, int state)");
  Add(EntityAllSpots<false>, "int GetAllSpotsEndIndex(string entity, int state)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 spot = in.PopInt();
        StrArg name(in);
        Entity* e = EntityArg(name);
        in.PushInt(e ? GetSpotTypeId(e->GetSpotName(spot)) : -1);
        return kNativeDone;
      },
      "int GetSpotTypeById(string entity, int spotID)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 state = in.PopInt();
        StrArg name(in);
        Entity* e = EntityArg(name);
        in.PushBool(e && e->HasState(state));
        return kNativeDone;
      },
      "bool HasState(string entity, int state)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 state = in.PopInt();
        StrArg name(in);
        Entity* e = EntityArg(name);
        const s32 step = e && e->HasState(state) ? e->GetStepLength(state) : 0;
        in.PushInt(step < 0 ? 0 : step);
        return kNativeDone;
      },
      "int StepLength(string entity, int state)");

  // ---- sound
  Add(+[](CInterpreter& in) -> s32 {
        StrArg sound(in);
        if (GameObject* o = This(in)) o->SetSound(KOB::Atom(sound.Text()));
        return kNativeDone;
      },
      "void object::PlaySound(object this, string soundID)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 start = in.PopInt();
        StrArg sound(in);
        if (GameObject* o = This(in)) o->SetSoundAt(KOB::Atom(sound.Text()), start);
        return kNativeDone;
      },
      "void object::PlaySound(object this, string soundID, int startTime)");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) o->StopSound();
        return kNativeDone;
      },
      "void object::StopSound(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushText(in, o ? o->GetSound().GetText() : "");
        return kNativeDone;
      },
      "string object::PlayingSound(object this)");

  // ---- scripts and life
  static constexpr auto RunThread = [](CInterpreter& in, bool local, const char* native) {
    StrArg file(in), id(in);
    GameObject* o = This(in);
    if (!o) return;
    if (!o->GetScriptable()->StartThread(local, KOB::Atom(id.Text()), file.Text(), 0, 1000,
                                         TAZSC::ArgPacker().Object(o->GetHandle())))
      TAZSC::ReportScriptError(in, "%s",
                               (std::string("Error starting '") + id.Text() + "' : '" +
                                file.Text() + "' in " + native).c_str());
  };
  Add(+[](CInterpreter& in) -> s32 {
        RunThread(in, false, "object::RunScript");
        return kNativeDone;
      },
      "void object::RunScript(object this, string scriptID, string strFileName)");
  Add(+[](CInterpreter& in) -> s32 {
        RunThread(in, true, "object::RunScriptAsync");
        return kNativeDone;
      },
      "void object::RunScriptAsync(object this, string scriptID, string strFileName)");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg file(in);
        GameObject* o = This(in);
        if (!o) return kNativeDone;
        const u8* code = CompileInline(file.Text());
        if (!code) {
          TAZSC::ReportScriptError(in, "Error running immediate script: %s", file.Text());
          return kNativeDone;
        }
        TAZSC::RunScript(code, TAZSC::ArgPacker().Object(o->GetHandle()));
        return kNativeDone;
      },
      "void object::RunScriptImmediate(object this, string strFileName)");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg id(in);
        if (GameObject* o = This(in)) o->GetScriptable()->KillThread(KOB::Atom(id.Text()));
        return kNativeDone;
      },
      "void object::StopScript(object this, string scriptID)");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg id(in);
        GameObject* o = This(in);
        in.PushBool(o && o->GetScriptable()->HasThread(KOB::Atom(id.Text())));
        return kNativeDone;
      },
      "bool object::IsScriptRunning(object this, string scriptID)");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) o->RunDtorScripts();
        return kNativeDone;
      },
      "void object::Destruct(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        if (!o) return kNativeDone;
        if (IClass* cls = o->GetClass()) {
          static const KOB::Atom kUndestructible("undestructible");
          if (cls->FindStaticInt(kUndestructible) != -1 && cls->GetStaticInt(kUndestructible) != 0)
            return kNativeDone;
        }
        switch (DestroyObject(o)) {
          case DestroyResult::kOwnThread:
            return TAZSC::kNativeKillDelete;
          case DestroyResult::kHeld:
            TAZSC::ReportScriptError(
                in, "The session's own object cannot be destroyed in function object::Destroy");
            return kNativeDone;
          default:
            return kNativeDone;
        }
      },
      "void object::Destroy(object this)");

  // ---- attachments and groups
  Add(+[](CInterpreter& in) -> s32 {
        const s32 spot = in.PopInt();
        const s32 child = PopHandle(in);
        SpotIndexCheck(in, spot, "object::Attach");
        GameObject* o = This(in);
        if (!o) return kNativeDone;
        if (GameObject* c = Other(in, child, o)) o->Attach(c, spot, false);
        return kNativeDone;
      },
      "void object::Attach(object this, object child, int spot)");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) o->Detach();
        return kNativeDone;
      },
      "void object::Detach(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetAttachCount() : 0);
        return kNativeDone;
      },
      "int object::GetNumAttaches(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 idx = in.PopInt();
        GameObject* o = This(in);
        PushObject(in, o && idx >= 0 && idx < o->GetAttachCount() ? o->GetAttach(idx) : nullptr);
        return kNativeDone;
      },
      "object object::GetAttach(object this, int idx)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetAttachSpot() : -1);
        return kNativeDone;
      },
      "int object::GetAttachSpot(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushObject(in, o ? o->GetParent() : nullptr);
        return kNativeDone;
      },
      "object object::GetParent(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushBool(o && o->IsGrouped());
        return kNativeDone;
      },
      "bool object::IsGrouped(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = GameObject::FromHandle(PopHandle(in));
        auto* list = new ObjList;
        if (o && o->IsGrouped()) {
          KOB::RCPtr<GameObject::IGroupEnum> e = o->GetGroupEnum();
          while (e->Next())
            if (GameObject* m = e->Get()) list->Handles().push_back(Handle{m->GetHandle()});
        }
        PushList(in, list);
        return kNativeDone;
      },
      "objlist object::GetObjectsInGroup(object this)");

  // ---- commands
  using K = Command::Kind;
  Add(AddCommand<DoInsert, K::kNone>, "void object::InsertCommand(object this, string strCmd)");
  Add(AddCommand<DoInsert, K::kInt>,
      "void object::InsertCommand(object this, string strCmd, int intValue)");
  Add(AddCommand<DoInsert, K::kPoint>,
      "void object::InsertCommand(object this, string strCmd, point pointValue)");
  Add(AddCommand<DoInsert, K::kObject>,
      "void object::InsertCommand(object this, string strCmd, object objValue)");
  Add(AddCommand<DoInsert, K::kObjectInt>,
      "void object::InsertCommand(object this, string strCmd, object objValue, int intValue)");
  Add(AddCommand<DoAppend, K::kNone>, "void object::AppendCommand(object this, string strCmd)");
  Add(AddCommand<DoAppend, K::kInt>,
      "void object::AppendCommand(object this, string strCmd, int intValue)");
  Add(AddCommand<DoAppend, K::kPoint>,
      "void object::AppendCommand(object this, string strCmd, point pointValue)");
  Add(AddCommand<DoAppend, K::kObject>,
      "void object::AppendCommand(object this, string strCmd, object objValue)");
  Add(AddCommand<DoAppend, K::kObjectInt>,
      "void object::AppendCommand(object this, string strCmd, object objValue, int intValue)");
  Add(AddGuardedCommand<DoPrepend, K::kNone>,
      "void object::PrependCommand(object this, string strCmd)");
  Add(AddGuardedCommand<DoPrepend, K::kInt>,
      "void object::PrependCommand(object this, string strCmd, int intValue)");
  Add(AddGuardedCommand<DoPrepend, K::kPoint>,
      "void object::PrependCommand(object this, string strCmd, point pointValue)");
  Add(AddGuardedCommand<DoPrepend, K::kObject>,
      "void object::PrependCommand(object this, string strCmd, object objValue)");
  Add(AddGuardedCommand<DoSet, K::kNone>, "void object::SetCommand(object this, string strCmd)");
  Add(AddGuardedCommand<DoSet, K::kInt>,
      "void object::SetCommand(object this, string strCmd, int intValue)");
  Add(AddGuardedCommand<DoSet, K::kPoint>,
      "void object::SetCommand(object this, string strCmd, point pointValue)");
  Add(AddGuardedCommand<DoSet, K::kObject>,
      "void object::SetCommand(object this, string strCmd, object objValue)");
  Add(AddGuardedCommand<DoSet, K::kObjectInt>,
      "void object::SetCommand(object this, string strCmd, object objValue, int intValue)");
  Add(+[](CInterpreter& in) -> s32 {
        StrArg name(in);
        GameObject* o = This(in);
        if (!o) return kNativeDone;
        CheckCommandObject(in, o, Name(in));
        const KOB::Atom path = o->FindCommandFunction(name.Text());
        if (path != KOB::Atom::Empty()) o->RunScriptFile(path.GetText());
        return kNativeDone;
      },
      "void object::RunCommand(object this, string strCmd)", "object::InsertCommand");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) {
          CheckCommandObject(in, o, Name(in));
          o->ClearCommandQueue();
        }
        return kNativeDone;
      },
      "void object::ClearCommandQueue(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) {
          CheckCommandObject(in, o, Name(in));
          o->LockCommandQueue();
        }
        return kNativeDone;
      },
      "void object::LockCommandQueue(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        if (GameObject* o = This(in)) {
          CheckCommandObject(in, o, Name(in));
          o->UnlockCommandQueue();
        }
        return kNativeDone;
      },
      "void object::UnlockCommandQueue(object this)", "object::LockCommandQueue");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        if (o) CheckCommandObject(in, o, Name(in));
        in.PushInt(o ? o->GetCommandQueueSize() : -1);
        return kNativeDone;
      },
      "int object::GetCommandQueueSize(object this)", "object::CommandQueueSize");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        GameObject* o = This(in);
        if (o) CheckCommandObject(in, o, Name(in));
        PushText(in, o ? o->GetQueueCommandName(u32(n)) : "--invalid command--");
        return kNativeDone;
      },
      "string object::GetQueueCommand(object this, int nIndex)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushText(in, o ? o->GetQueueCommandName(0) : "--invalid command--");
        return kNativeDone;
      },
      "string object::command(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        GameObject* o = This(in);
        in.PushInt(o ? o->GetQueueCommandInt(u32(n)) : -1);
        return kNativeDone;
      },
      "int object::GetQueueCommandInt(object this, int nIndex)",
      "object::GetQueueCommandIntParam");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushInt(o ? o->GetQueueCommandInt(0) : -1);
        return kNativeDone;
      },
      "int object::commandInt(object this)", "object::GetQueueCommandIntParam");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        GameObject* o = This(in);
        PushPoint(in, o ? o->GetQueueCommandPoint(u32(n)) : kInvalidPoint);
        return kNativeDone;
      },
      "point object::GetQueueCommandPoint(object this, int nIndex)",
      "object::GetQueueCommandPointParam");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushPoint(in, o ? o->GetQueueCommandPoint(0) : kInvalidPoint);
        return kNativeDone;
      },
      "point object::commandPoint(object this)", "object::GetQueueCommandPointParam");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        GameObject* o = This(in);
        PushObject(in, o ? o->GetQueueCommandObj(u32(n)) : 0);
        return kNativeDone;
      },
      "object object::GetQueueCommandObj(object this, int nIndex)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        PushObject(in, o ? o->GetQueueCommandObj(0) : 0);
        return kNativeDone;
      },
      "object object::commandObj(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        in.PushBool(o && o->IsCommandKilled());
        return kNativeDone;
      },
      "bool object::IsCommandKilled(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        if (!o) return kNativeDone;
        CheckCommandObject(in, o, Name(in));
        return o->KillCommand() ? TAZSC::kNativeKill : kNativeDone;
      },
      "void object::KillCommand(object this)");
  Add(+[](CInterpreter& in) -> s32 {
        GameObject* o = This(in);
        std::string text;
        if (o && o->HasCommandQueue())
          for (s32 i = 0; i < o->GetCommandQueueSize(); ++i)
            text += o->GetQueueCommandName(u32(i)) + " ";
        PushText(in, text);
        return kNativeDone;
      },
      "string object::DumpCommands(object this)");

  // ---- spots
  Add(SpotIndex<true, false>, "int object::GetSpotBeginIndex(object this, int typeID)",
      "object::GetSpotBeginIndexCurrent");
  Add(SpotIndex<false, false>, "int object::GetSpotEndIndex(object this, int typeID)",
      "object::GetSpotEndIndexDefault");
  Add(SpotIndex<true, true>,
      "int object::GetSpotBeginIndex(object this, int stateID, int typeID)");
  Add(SpotIndex<false, true>, "int object::GetSpotEndIndex(object this, int stateID, int typeID)");
  Add(NearestSpotNative<false>, "int object::NearestSpot(object this, int typeID, point pt)",
      "object::NearestSpotCurrent");
  Add(NearestSpotNative<true>,
      "int object::NearestSpot(object this, int stateID, int typeID, point pt)");
  Add(RandomSpotNative<false>, "int object::RandomSpot(object this, int typeID)",
      "object::RandomSpotCurrent");
  Add(RandomSpotNative<true>, "int object::RandomSpot(object this, int stateID, int typeID)");
  Add(EntityRandomSpot, "int RandomSpot(string entity, int state, int spot_type)");
  Add(HasSpotNative<false>, "bool object::HasSpot(object this, int typeID)",
      "object::HasSpotCurrent");
  Add(HasSpotNative<true>, "bool object::HasSpot(object this, int stateID, int typeID)");
  Add(EntityHasSpot, "bool HasSpot(string entity, int stateID, int typeID)", "RandomSpot");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        SpotIndexCheck(in, n, Name(in));
        GameObject* o = This(in);
        PushPoint(in, o ? o->GetSpotPos(n) : kInvalidPoint);
        return kNativeDone;
      },
      "point object::GetSpotPos(object this, int spotID)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        SpotIndexCheck(in, n, Name(in));
        GameObject* o = This(in);
        in.PushInt(o ? o->GetSpotAngle(n) : 0);
        return kNativeDone;
      },
      "int object::GetSpotAngle(object this, int spotID)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        SpotIndexCheck(in, n, Name(in));
        GameObject* o = This(in);
        const Entity* e = o ? o->GetEntity() : nullptr;
        PushText(in, e ? e->GetSpotName(n).GetText() : "");
        return kNativeDone;
      },
      "string object::GetSpotName(object this, int spotID)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        StrArg name(in);
        SpotIndexCheck(in, n, Name(in));
        Entity* e = EntityArg(name);
        PushText(in, e ? e->GetSpotName(n).GetText() : "");
        return kNativeDone;
      },
      "string GetSpotName(string entity, int spotID)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        StrArg name(in);
        SpotIndexCheck(in, n, Name(in));
        Entity* e = EntityArg(name);
        PushPoint(in, e ? e->GetSpotPos(n) : Point(0, 0, 0));
        return kNativeDone;
      },
      "point GetSpotPos(string entity, int spotID)");
  Add(+[](CInterpreter& in) -> s32 {
        const s32 n = in.PopInt();
        StrArg name(in);
        SpotIndexCheck(in, n, Name(in));
        Entity* e = EntityArg(name);
        in.PushInt(e ? e->GetSpotScale(n) : 0);
        return kNativeDone;
      },
      "int GetSpotScale(string entity, int spotID)");
  Add(ObjectAllSpots<true>, "int object::GetAllSpotsBeginIndex(object this, int state)");
  Add(ObjectAllSpots<false>, "int object::GetAllSpotsEndIndex(object this, int state)");

  // ---- classes
  Add(ForEachClassNative, "void ForEachClass(string class, string script)");
  Add(GetClassListNative, "string GetClassList(string class)");
  Add(GetClassListTestNative, "string GetClassList(string class, string test)");
}

}  // namespace TAZ
