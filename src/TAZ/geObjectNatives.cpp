// The script type "object", its operators and the natives that read and change game objects,
// entities by name and class lists. Every native leaves exactly its result type on the stack; an
// object argument that names no live object is reported under the native's message name and
// gives the neutral result.
#include "TAZ/geObjectNatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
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

// One above the lowest s32, that is -2147483647. kInvalidPoint uses it for each coordinate, so a
// script can tell the neutral point from a real map position, whose coordinates start at 0.
constexpr s32 kMissing = s32(0x80000001);
constexpr Point kInvalidPoint{kMissing, kMissing, kMissing};

// Message names by native number; filled while registering.
std::unordered_map<s32, std::string>& Names() {
  static std::unordered_map<s32, std::string> names;
  return names;
}

// Looks up the native now running by its number. The pointer refers to the string in the map, so
// it stays good while that entry is left alone; a native without an entry, such as an operator,
// gives an empty text.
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
  // o must be the object already found by This. With a null o the bad handle is not reported, but
  // the result is still null.
  GameObject* other = GameObject::FromHandle(handle);
  if (!other && o) {
    ReportInvalid(in, Name(in));
    ReportObjectScriptError(o);
  }
  return other;
}

s32 Now() { return GameObject::GetTime(); }

// The session's realm comes before the object's own. o may be null, as in FindPlace, and the
// result is then null when there is no session realm.
Realm* CurrentRealm(GameObject* o) {
  if (GameSession* s = GetCurrentSession())
    if (Realm* r = s->GetRealm()) return r;
  return o ? o->GetRealm() : nullptr;
}

// Gives 0 when there is no realm or terrain. The bounds tests compare with >= size, so no position
// passes in that case.
s32 WorldSize(Realm* realm) {
  Terrain* t = realm ? realm->GetTerrain() : nullptr;
  return t ? t->GetWorldSize() : 0;
}

// Durations and times at the object's animation speed.
s32 Scaled(const GameObject* o, s32 value) {
  // The divisor is held at 1 or more, which rules out a division by zero. A speed of 200 turns
  // 1000 into 500; the product is formed in 64 bits so that long times do not overflow before the
  // division.
  const s32 speed = o->GetAnimSpeedModifier() < 1 ? 1 : o->GetAnimSpeedModifier();
  return s32(KOB::s64(value) * 100 / speed);
}

// Both the type and the name must match in the same member, so a member of that name with another
// type does not count. An object without a class has no members.
bool HasMemberOfKind(GameObject* o, const char* name, s32 kind) {
  IClass* cls = o->GetClass();
  if (!cls) return false;
  const KOB::Atom id(name);
  for (s32 i = 0; i < cls->GetMemberCount(); ++i)
    if (cls->GetMemberType(i) == kind && cls->GetMemberName(i) == id) return true;
  return false;
}

Entity* EntityArg(const StrArg& name) { return FindEntity(name.Text()); }

// Spot ranges run from b up to but not including e: 3 and 5 hold spots 3 and 4, while 3 and 3, or
// the starting values -1 and -1, are empty.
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
  // Arguments come off the stack last one first, so b is the right operand. The natives below pop
  // in the same reverse order of their prototypes, and the object "this" comes last.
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
  // Takes the reference that the value on the stack will hold. When the push fails nothing there
  // holds it, so it is given back at once.
  list->AddRef();
  if (!in.PushManaged(list->GetRef(), TAZSC::kTypeObjList)) ObjList::Release(list);
}

// ---- spot and command checks

void SpotTypeCheck(CInterpreter& in, s32 value, const char* name) {
  CheckSpotTypeArg(in, value, name);
}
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

// Turns a KOB::Exception from loading or compiling the text into null, so that a bad script
// argument does not throw out of the native. Other exception types still pass.
const u8* CompileInline(const std::string& text) {
  try {
    return TAZSC::ScriptCache::GetByString(text.c_str(), false);
  } catch (const KOB::Exception&) {
    return nullptr;
  }
}

s32 ForEachClassNative(CInterpreter& in) {
  // The script is the last parameter, so it is popped before the list. It is compiled once and run
  // for each class with the class name as its argument; if it does not compile, no class is
  // visited.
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

// These four give the member functions one plain signature, so that they can be template arguments
// of the command natives. The bool of the last two says that the running command thread must end.
void DoInsert(GameObject* o, const Command& c) { o->InsertCommand(c); }
void DoAppend(GameObject* o, const Command& c) { o->AppendCommand(c); }
bool DoPrepend(GameObject* o, const Command& c) { return o->PrependCommand(c); }
bool DoSet(GameObject* o, const Command& c) { return o->SetCommand(c); }

// The popped command; false when its object argument names no live object (reported).
template <u8 Kind>
bool PopCommand(CInterpreter& in, Command& c, GameObject*& o) {
  // Which arguments are popped is fixed at compile time by Kind, in reverse order of the
  // prototype: for kObjectInt the integer, the object, the name, then "this". A pop too many or
  // too few would shift the stack for what follows.
  s32 intValue = 0, objHandle = 0;
  Point point;
  if constexpr (Kind == Command::kInt || Kind == Command::kObjectInt) intValue = in.PopInt();
  if constexpr (Kind == Command::kPoint) point = PopPoint(in);
  if constexpr (Kind == Command::kObject || Kind == Command::kObjectInt) objHandle = PopHandle(in);
  StrArg name(in);
  o = This(in);
  if (!o) return false;
  // Reports an object without a queue but does not stop. The command is still built, and the queue
  // methods ignore it because they test m_HasCommandQueue.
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
  // The two kinds left carry an object. It is checked when the command is made, so a stale one is
  // refused now instead of being put in the queue.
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
  // F returns true when the native was called from the command thread it has just killed.
  // kNativeKill passes that on to the interpreter, and the command placed at the front starts once
  // OnCommandThreadEnd is reached.
  if (PopCommand<Kind>(in, c, o) && F(o, c)) return TAZSC::kNativeKill;
  return kNativeDone;
}

// ---- spots

template <bool Begin, bool WithState>
s32 SpotIndex(CInterpreter& in) {
  // The type is the last parameter and the state comes before it. When the prototype has no state,
  // nothing is popped for it and the object's current state is used.
  const s32 type = in.PopInt();
  const s32 state = WithState ? in.PopInt() : 0;
  // The check reports a suspicious value but does not end the native, so the lookup goes on and
  // the result is still pushed.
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
  // Stays -1 unless the entity exists and has spots of the type in that state; the two failures
  // are reported apart. The range is tested first so that SyncRandomRange is not given an empty
  // one.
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
    // Both natives made from this template must agree on an empty range: for 4 and 4 the begin and
    // the end are each given as -1, so a loop from begin to end does not run.
    if (EmptyRange(b, e)) b = e = -1;
  }
  in.PushInt(Begin ? b : e);
  return kNativeDone;
}

s32 GetStepLengthOf(const GameObject* o, s32 state) {
  const Entity* e = o->GetEntity();
  if (!e) return 0;
  // A negative step counts as no step. The rest is scaled by the object's scale in percent: a step
  // of 40 at scale 150 gives 60, with the product in 64 bits.
  const s32 step = e->GetStepLength(state);
  return step < 0 ? 0 : s32(KOB::s64(o->GetScale()) * step / 100);
}

// ---- the shapes most natives share

// Neutral text results; named so that they can be template arguments.
constexpr char kNoText[] = "";
constexpr char kInvalidClass[] = "--invalidclass--";
constexpr char kInvalidCommand[] = "--invalid command--";

// An int argument that is a spot index: checked as soon as it is popped.
struct SpotIndexArg {};

// One argument popped before the object, alive until the native returns: an int as s32 or as
// its u32 bits, a bool, a text (const char*) or a checked spot index (s32).
template <typename A>
struct Popped {
  // A bool is popped as a bool; the other types take the popped int and convert it, so -1 arrives
  // as 4294967295 for u32.
  explicit Popped(CInterpreter& in) {
    if constexpr (std::is_same_v<A, bool>)
      value = in.PopBool();
    else
      value = A(in.PopInt());
  }
  A value{};
};
template <>
struct Popped<const char*> {
  explicit Popped(CInterpreter& in) : text(in), value(text.Text()) {}
  // Must stay declared before value: members are set up in this order, and value is read from this
  // one.
  StrArg text;
  const char* value;
};
template <>
struct Popped<SpotIndexArg> {
  // The check needs the popped value, so it runs in the body, before "this" is popped. A wrong
  // value is reported but kept.
  explicit Popped(CInterpreter& in) : value(in.PopInt()) { SpotIndexCheck(in, value, Name(in)); }
  s32 value;
};

// Pops the argument A (none or one), runs body with its value and finishes the native.
template <typename... A, typename Body>
s32 WithArg(CInterpreter& in, Body&& body) {
  // With a single argument there is no question of pop order; a pack of several would have to be
  // popped in reverse, so it is refused at compile time.
  static_assert(sizeof...(A) <= 1, "natives of more arguments are written out");
  if constexpr (sizeof...(A) == 0) {
    body();
  } else {
    Popped<A...> a(in);
    body(a.value);
  }
  return kNativeDone;
}

// Pushes a result by its type: a Handle or a GameObject* as an object, other integers as int.
template <typename R>
void Push(CInterpreter& in, const R& v) {
  // bool is tested before the integers because is_integral holds for it as well, and it would
  // otherwise be pushed as an int. Whatever matches none of the cases must convert to std::string.
  if constexpr (std::is_same_v<R, bool>)
    in.PushBool(v);
  else if constexpr (std::is_integral_v<R>)
    in.PushInt(s32(v));
  else if constexpr (std::is_same_v<R, Point>)
    PushPoint(in, v);
  else if constexpr (std::is_same_v<R, Handle>)
    PushObject(in, v.value);
  else if constexpr (std::is_same_v<R, GameObject*>)
    PushObject(in, v);
  else
    PushText(in, std::string(v));
}

// The object of a command-queue native: reported under the native's name when it has no queue.
GameObject* QueueOwner(CInterpreter& in) {
  // A missing queue is reported but the object is still returned, so the member call goes ahead
  // and gives its own result, such as 0 from GetCommandQueueSize.
  GameObject* o = This(in);
  if (o) CheckCommandObject(in, o, Name(in));
  return o;
}

// Pops the argument A, then the object with Self; pushes F(o, argument) for a live object and
// Neutral otherwise.
template <auto Self, auto F, auto Neutral, typename... A>
s32 GetOf(CInterpreter& in) {
  // WithArg pops A before this body runs, and Self pops the object inside it, which is the order
  // on the stack.
  return WithArg<A...>(in, [&in](const auto&... a) {
    GameObject* o = Self(in);
    using R = std::decay_t<std::invoke_result_t<decltype(F), GameObject*, decltype(a)...>>;
    // R is the plain type F returns. A value is pushed in both cases, so the script gets its
    // result even when the object is missing; Neutral must convert to R without narrowing, as the
    // braces demand.
    Push<R>(in, o ? R(std::invoke(F, o, a...)) : R{Neutral});
  });
}
// Pops the argument A, then the object with Self; calls F(o, argument) for a live object.
template <auto Self, auto F, typename... A>
s32 DoOf(CInterpreter& in) {
  return WithArg<A...>(in, [&in](const auto&... a) {
    if (GameObject* o = Self(in)) std::invoke(F, o, a...);
  });
}
// Names for the handler templates with the way of finding the object filled in. Get and Do use
// This; QueueGet and QueueDo use QueueOwner, which also reports an object without a command queue.
template <auto F, auto Neutral, typename... A>
constexpr TAZSC::NativeHandler Get = GetOf<This, F, Neutral, A...>;
template <auto F, typename... A>
constexpr TAZSC::NativeHandler Do = DoOf<This, F, A...>;
template <auto F, auto Neutral, typename... A>
constexpr TAZSC::NativeHandler QueueGet = GetOf<QueueOwner, F, Neutral, A...>;
template <auto F>
constexpr TAZSC::NativeHandler QueueDo = DoOf<QueueOwner, F>;

// (string entity, A): pushes F(entity, argument) for a known entity and Neutral otherwise.
template <auto F, auto Neutral, typename A>
s32 EntityGet(CInterpreter& in) {
  // The argument is popped before the entity name, as it follows it in the prototype. An unknown
  // name gives Neutral and is not reported here.
  Popped<A> a(in);
  StrArg name(in);
  const Entity* e = EntityArg(name);
  using R = std::decay_t<std::invoke_result_t<decltype(F), const Entity*, decltype(a.value)>>;
  Push<R>(in, e ? R(std::invoke(F, e, a.value)) : R{Neutral});
  return kNativeDone;
}

// Group and Ungroup over an object list.
template <void (*F)(std::deque<Handle>&)>
s32 ListNative(CInterpreter& in) {
  ObjList* list = PopList(in);
  // F works on the handles of the list itself, not on a copy, so stale entries become 0 in the
  // script's list. The list is released after F is done with them.
  if (list) F(list->Handles());
  ObjList::Release(list);
  return kNativeDone;
}

// ---- readers and changers longer than one member call

const char* ClassName(GameObject* o) {
  IClass* cls = o->GetClass();
  return cls ? cls->GetName() : "";
}
GameObject* NoObject(GameObject*) { return nullptr; }
void NoDebugChange(GameObject*, bool) {}
bool HasStringMember(GameObject* o, const char* name) {
  return HasMemberOfKind(o, name, kMemberString);
}
bool HasObjectMember(GameObject* o, const char* name) {
  return HasMemberOfKind(o, name, kMemberObject);
}
bool HasIntMember(GameObject* o, const char* name) {
  // Unlike the two tests above this one reads the value: kMissingInt is taken to mean that the
  // member does not exist.
  return o->GetClassInstance().GetMemberInt(KOB::Atom(name)) != kMissingInt;
}
void Orient(GameObject* o, s32 angle) { o->SetOrientation(angle, Now(), 0); }
// Clamped to 0..100 before the cast, because u8 would wrap: 300 would become 44 instead of 100.
void SetOpacity(GameObject* o, s32 v) { o->SetOpacity(u8(v < 0 ? 0 : v > 100 ? 100 : v)); }
void ChangeEntity(GameObject* o, const char* entity) {
  IClass* cls = o->GetClass();
  // Objects of other classes, or without one, are left as they are. For this class the new name is
  // stored in the member first, then the entity is loaded and the render object is set to null.
  if (cls && std::strcmp(cls->GetName(), "Shapeshifter") == 0) {
    o->GetClassInstance().SetMemberString(KOB::Atom("current_entity"), entity);
    o->LoadEntity();
    o->SetRenderObj(nullptr);
  }
}
s32 AnimDuration(GameObject* o, s32 state) { return Scaled(o, o->GetAnimDuration(state)); }
s32 TimeToAnimEnd(GameObject* o) { return Scaled(o, o->TimeToAnimEnd()); }
s32 TimeToActionMoment(GameObject* o) { return Scaled(o, o->TimeToActionMoment()); }
s32 CurrentActionMoment(GameObject* o) { return Scaled(o, o->GetCurrentActionMoment()); }
s32 ActionMoment(GameObject* o, s32 state) { return Scaled(o, o->GetActionMoment(state)); }
s32 CurrentStepLength(GameObject* o) { return GetStepLengthOf(o, o->GetState()); }
s32 SpotTypeById(const Entity* e, s32 spot) { return GetSpotTypeId(e->GetSpotName(spot)); }
s32 EntityStepLength(const Entity* e, s32 state) {
  // The state is tested before its step length is read. The result is the entity's own value; it
  // is not scaled as it is for an object in GetStepLengthOf.
  const s32 step = e->HasState(state) ? e->GetStepLength(state) : 0;
  return step < 0 ? 0 : step;
}
void PlaySound(GameObject* o, const char* sound) { o->SetSound(KOB::Atom(sound)); }
std::string PlayingSound(GameObject* o) { return o->GetSound().GetText(); }
void StopScript(GameObject* o, const char* id) { o->GetScriptable()->KillThread(KOB::Atom(id)); }
bool IsScriptRunning(GameObject* o, const char* id) {
  return o->GetScriptable()->HasThread(KOB::Atom(id));
}
GameObject* AttachAt(GameObject* o, s32 idx) {
  // The index comes from a script, so both ends are tested: with two attachments 0 and 1 are
  // valid, and -1 or 2 give the null object.
  return idx >= 0 && idx < o->GetAttachCount() ? o->GetAttach(idx) : nullptr;
}
// A negative index from the script arrives as a huge u32, which GetQueueCommand rejects as past
// the end, so the result is handle 0.
Handle QueueCommandObj(GameObject* o, u32 n) { return Handle{o->GetQueueCommandObj(n)}; }
Handle CurrentCommandObj(GameObject* o) { return Handle{o->GetQueueCommandObj(0)}; }
std::string CurrentCommand(GameObject* o) { return o->GetQueueCommandName(0); }
s32 CurrentCommandInt(GameObject* o) { return o->GetQueueCommandInt(0); }
Point CurrentCommandPoint(GameObject* o) { return o->GetQueueCommandPoint(0); }
// Lists the running command first and then the waiting ones. A space follows each name, the last
// one too, as in "walk idle ".
std::string DumpCommands(GameObject* o) {
  std::string text;
  if (o->HasCommandQueue())
    for (s32 i = 0; i < o->GetCommandQueueSize(); ++i) text += o->GetQueueCommandName(u32(i)) + " ";
  return text;
}
std::string SpotName(GameObject* o, s32 n) {
  const Entity* e = o->GetEntity();
  return e ? e->GetSpotName(n).GetText() : "";
}
std::string EntitySpotName(const Entity* e, s32 n) { return e->GetSpotName(n).GetText(); }

// ---- natives of their own shape

s32 NullObject(CInterpreter& in) {
  PushObject(in, 0);
  return kNativeDone;
}

s32 IntToObj(CInterpreter& in) {
  // An unusable number is reported here, since the value is an int and not an object argument that
  // This could pop. The null object is pushed in its place.
  GameObject* o = GameObject::FromHandle(in.PopInt());
  if (!o) ReportInvalid(in, Name(in));
  PushObject(in, o);
  return kNativeDone;
}

s32 IdxToObj(CInterpreter& in) {
  // Keeps the low 24 bits and extends their sign: 5 stays 5, while 0xFFFFFF becomes -1. Slots can
  // therefore be negative, and 0 gives the null object.
  s32 slot = in.PopInt() & 0xFFFFFF;
  if (slot & 0x800000) slot -= 0x1000000;
  GameObject* o = nullptr;
  // The slot is checked against the manager's limits before its generation is read. A slot outside
  // them gives the null object without a report.
  if (slot != 0 && g_HandleManager && slot >= g_HandleManager->GetLowestSlot() &&
      slot <= g_HandleManager->GetHighestSlot()) {
    // A handle holds a slot and a generation. Taking the current generation finds whatever object
    // is in the slot now, even if the script meant an earlier one.
    const s32 handle = Handle::Make(slot, g_HandleManager->GetGeneration(slot));
    o = GameObject::FromHandle(handle);
  }
  PushObject(in, o);
  return kNativeDone;
}

void SetPosAt(CInterpreter& in, s32 time) {
  const Point pos = PopPoint(in);
  GameObject* o = This(in);
  if (!o) return;
  // Valid coordinates are 0 to size - 1: with a size of 1000, 999 passes and 1000 is reported. The
  // object then stays where it is.
  const s32 size = WorldSize(CurrentRealm(o));
  if (pos.x < 0 || pos.y < 0 || pos.x >= size || pos.y >= size) {
    TAZSC::ReportScriptError(in, "Invalid position provided in object::SetPos");
    return;
  }
  // A time of 0 makes MoveTo place the object at once; it still goes through the map and moves the
  // attachments.
  o->MoveTo(pos, Now(), time);
}
s32 SetPosTimed(CInterpreter& in) {
  const s32 time = in.PopInt();
  SetPosAt(in, time);
  return kNativeDone;
}
s32 SetPosNow(CInterpreter& in) {
  SetPosAt(in, 0);
  return kNativeDone;
}

s32 SetOrientationTimed(CInterpreter& in) {
  const s32 time = in.PopInt(), angle = in.PopInt();
  if (GameObject* o = This(in)) o->SetOrientation(angle, Now(), time);
  return kNativeDone;
}

s32 Face(CInterpreter& in) {
  const s32 time = in.PopInt();
  const Point pt = PopPoint(in);
  if (GameObject* o = This(in)) {
    const Point at = o->GetVisualPos();
    // A target right at the object gives no direction, so the present angle is kept; a difference
    // in height alone does not count.
    if (pt.x != at.x || pt.y != at.y) o->SetOrientation(at.AngleTo(pt), Now(), time);
  }
  return kNativeDone;
}

s32 SetPathExecStates(CInterpreter& in) {
  // Popped as idle, then walk, but passed on as walk, then idle.
  const s32 idle = in.PopInt(), walk = in.PopInt();
  if (GameObject* o = This(in)) o->SetPathExecStates(walk, idle);
  return kNativeDone;
}

s32 GetBBox(CInterpreter& in) {
  GameObject* o = This(in);
  Point min(0, 0, 0), max(0, 0, 0);
  if (o) o->GetBBox(min, max);
  PushBox(in, KOB::Box{min, max});
  return kNativeDone;
}

s32 PlaySoundAt(CInterpreter& in) {
  const s32 start = in.PopInt();
  StrArg sound(in);
  if (GameObject* o = This(in)) o->SetSoundAt(KOB::Atom(sound.Text()), start);
  return kNativeDone;
}

template <bool Local>
s32 RunThread(CInterpreter& in) {
  const char* native = Local ? "object::RunScriptAsync" : "object::RunScript";
  StrArg file(in), id(in);
  GameObject* o = This(in);
  if (!o) return kNativeDone;
  if (!o->GetScriptable()->StartThread(Local, KOB::Atom(id.Text()), file.Text(), 0, 1000,
                                       TAZSC::ArgPacker().Object(o->GetHandle())))
    TAZSC::ReportScriptError(
        in, "%s",
        (std::string("Error starting '") + id.Text() + "' : '" + file.Text() + "' in " + native)
            .c_str());
  return kNativeDone;
}

s32 RunScriptImmediate(CInterpreter& in) {
  StrArg file(in);
  GameObject* o = This(in);
  if (!o) return kNativeDone;
  // CompileInline gives null for a script that cannot be loaded, which is reported here. RunScript
  // then runs the code directly, without a thread id that StopScript could name.
  const u8* code = CompileInline(file.Text());
  if (!code) {
    TAZSC::ReportScriptError(in, "Error running immediate script: %s", file.Text());
    return kNativeDone;
  }
  TAZSC::RunScript(code, TAZSC::ArgPacker().Object(o->GetHandle()));
  return kNativeDone;
}

s32 Destroy(CInterpreter& in) {
  GameObject* o = This(in);
  if (!o) return kNativeDone;
  if (IClass* cls = o->GetClass()) {
    // A class can forbid the destruction by a static "undestructible" other than 0. It is looked
    // up first because a class without it counts as destructible; the refusal is silent.
    static const KOB::Atom kUndestructible("undestructible");
    if (cls->FindStaticInt(kUndestructible) != -1 && cls->GetStaticInt(kUndestructible) != 0)
      return kNativeDone;
  }
  // For kOwnThread the native returns kNativeKillDelete, so the interpreter has to act on it after
  // the native ends. A held object is reported, and the script goes on.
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
}

s32 Attach(CInterpreter& in) {
  // The spot and the child come off first. The child is kept as a number until o is known, because
  // Other reports a bad child together with the state of o.
  const s32 spot = in.PopInt();
  const s32 child = PopHandle(in);
  SpotIndexCheck(in, spot, "object::Attach");
  GameObject* o = This(in);
  if (!o) return kNativeDone;
  if (GameObject* c = Other(in, child, o)) o->Attach(c, spot, false);
  return kNativeDone;
}

s32 GetObjectsInGroup(CInterpreter& in) {
  // The handle is resolved directly and not by This, so a missing object is not reported; it gives
  // an empty list, as does an object outside a group.
  GameObject* o = GameObject::FromHandle(PopHandle(in));
  auto* list = new ObjList;
  if (o && o->IsGrouped()) {
    KOB::RCPtr<GameObject::IGroupEnum> e = o->GetGroupEnum();
    // The members form a ring, and the enumerator stops when it is back at the start, so each is
    // listed once: from B in A, B, C the list is B, C, A.
    while (e->Next())
      if (GameObject* m = e->Get()) list->Handles().push_back(Handle{m->GetHandle()});
  }
  PushList(in, list);
  return kNativeDone;
}

s32 RunCommand(CInterpreter& in) {
  StrArg name(in);
  GameObject* o = This(in);
  if (!o) return kNativeDone;
  CheckCommandObject(in, o, Name(in));
  // The command's script is run directly and the queue is left as it is. For an unknown name
  // FindCommandFunction reports the error and returns the idle script, which is then what runs.
  const KOB::Atom path = o->FindCommandFunction(name.Text());
  if (path != KOB::Atom::Empty()) o->RunScriptFile(path.GetText());
  return kNativeDone;
}

s32 KillCommand(CInterpreter& in) {
  GameObject* o = This(in);
  if (!o) return kNativeDone;
  CheckCommandObject(in, o, Name(in));
  // true means that the script killed its own command thread, so the interpreter is told to end
  // it; the next command starts when that end is reported.
  return o->KillCommand() ? TAZSC::kNativeKill : kNativeDone;
}

// Registers one native; name is its message name when it differs from the prototype's.
void Add(TAZSC::NativeHandler h, const char* prototype, const char* name = nullptr) {
  // RegisterNative returns an error text or null. On an error the native is logged and gets no
  // name entry, and the registration of the others goes on.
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
    // In "void Group(objlist list)" the bracket is at 10 and the last space before it at 4, so the
    // name is the 5 characters from 5 on: "Group". The search for the space must start at the
    // bracket, as the parameters contain spaces too.
    const std::size_t open = p.find('(');
    const std::size_t space = p.rfind(' ', open);
    message = p.substr(space + 1, open - space - 1);
  }
  // The native just registered has the highest number, the count less one, so this must follow
  // RegisterNative before another one is added. Name looks the entry up by the same number.
  Names()[s32(TAZSC::GetNativeCount()) - 1] = message;
}

void AddOperator(TAZSC::NativeHandler h, const char* op, u16 ret,
                 std::initializer_list<u16> types) {
  TAZSC::RegisterNativeN(h, op, ret, u32(types.size()), types.begin());
}

// One native: its handler, its prototype and its message name when that differs from the
// function name of the prototype. The tables keep the registration order, which numbers the
// natives.
struct ObjectNative {
  // The handler must pop exactly the parameters of the prototype and push its result type. Its
  // template arguments are not derived from the text, so the two have to be changed together.
  TAZSC::NativeHandler handler;
  const char* prototype;
  const char* name = nullptr;
};

using G = GameObject;
using E = Entity;
// The neutral result of GetSpotPos for an unknown entity, where the object natives give
// kInvalidPoint.
constexpr Point kOrigin{0, 0, 0};

// Registered before the object operators.
const ObjectNative kListAndFlagNatives[] = {
    {ListNative<Group>, "void Group(objlist list)"},
    {ListNative<Ungroup>, "void Ungroup(objlist list)"},
    {FindPlaceNative, "point FindPlace(point pt, int rad)"},
    {ObjectToBool, "bool object::IsValid(object this)"},
    {Do<&G::ReleaseHandle>, "void object::clear(object this)", "object::Clear"},
    {Get<&G::GetMapFlags, 0>, "int object::GetFlags(object this)"},
    {Do<&G::SetMapFlags, u32>, "void object::SetFlags(object this, int flags)"},
    {Do<&G::ClearMapFlags, u32>, "void object::ClearFlags(object this, int flags)"},
};

using K = Command::Kind;
// Overloads share a name and differ in their parameters, each with template arguments or a handler
// of its own. In Get the neutral value stands second and the type of the extra argument, where
// there is one, third.
const ObjectNative kObjectNatives[] = {
    // ---- object basics
    {NullObject, "object null()"},
    {Get<ClassName, kInvalidClass>, "string object::class(object this)"},
    {Get<&G::GetHandle, 0>, "int ObjToInt(object obj)"},
    {IntToObj, "object IntToObj(int val)"},
    {IdxToObj, "object IdxToObj(int val)"},
    {Get<&G::IsDebug, false>, "bool object::debug(object this)"},
    {Do<NoDebugChange, bool>, "void object::SetDebug(object this, bool dbg)"},
    {Get<&G::GetCallStack, kNoText>, "string object::CallStack(object this)"},
    {Get<&G::GetOrMakeExtensionObject, nullptr>, "object object::MakeExtensionObject(object this)"},
    {Get<&G::GetExtensionObject, nullptr>, "object object::GetExtensionObject(object this)",
     "object::MakeExtensionObject"},
    {Get<HasStringMember, false, const char*>,
     "bool object::HasStringMember(object this, string name)"},
    {Get<HasObjectMember, false, const char*>,
     "bool object::HasObjectMember(object this, string name)"},
    {Get<HasIntMember, false, const char*>, "bool object::HasIntMember(object this, string name)"},

    // ---- position, orientation and movement
    {Get<&G::GetPos, kInvalidPoint>, "point object::GetMapPos(object this)"},
    {Get<&G::GetVisualPos, kInvalidPoint>, "point object::GetMapPosZ(object this)"},
    {SetPosTimed, "void object::SetPos(object this, point pos, int time)"},
    {SetPosNow, "void object::SetPos(object this, point pos)"},
    {Do<&G::ApplySurfaces, u32>, "void object::ApplySurfaces(object this, int surface_types)"},
    {Get<&G::GetOrientation, 0>, "int object::orientation(object this)"},
    {SetOrientationTimed, "void object::SetOrientation(object this, int angle, int time)"},
    {Do<Orient, s32>, "void object::SetOrientation(object this, int angle)"},
    {Face, "void object::Face(object this, point pt, int time)", "object::SetOrientation"},
    {SetPathExecStates, "void object::SetPathExecStates(object this, int walk, int idle)"},
    // The path work gives objects no path yet: no lock, and the visual position as destination.
    {Get<NoObject, nullptr>, "object object::GetDestlock(object this)"},
    {Get<&G::GetVisualPos, kInvalidPoint>, "point object::destination(object this)"},
    {Do<&G::DetachFromMap>, "void object::DetachFromMap(object this)", "object::Detach"},

    // ---- player, appearance and time
    {Get<&G::GetPlayer, -1>, "int object::player(object this)"},
    {Do<&G::SetPlayer, s32>, "void object::SetPlayer(object this, int player)"},
    {Get<&G::GetScale, -1>, "int object::scale(object this)"},
    {Do<&G::SetScale, s32>, "void object::SetScale(object this, int scale)"},
    {Get<&G::GetWorldScale, -1>, "int object::wscale(object this)"},
    {Get<&G::GetColor1, 0>, "int object::color1(object this)"},
    {Get<&G::GetColor2, 0>, "int object::color2(object this)"},
    {Get<&G::GetOpacity, 0>, "int object::opacity(object this)"},
    {Do<&G::SetColor1, u32>, "void object::SetColor1(object this, int argb)"},
    {Do<&G::SetColor2, u32>, "void object::SetColor2(object this, int argb)"},
    {Do<SetOpacity, s32>, "void object::SetOpacity(object this, int val)"},
    {Do<&G::SetColorModifier, u32>,
     "void object::SetColorModifier(object this, int colorModifier)"},
    {Get<&G::GetColorModifier, 0>, "int object::GetColorModifier(object this)"},
    {Get<&G::GetBornTime, 0>, "int object::GetBornTime(object this)"},
    {Get<&G::GetLastFrame, -1>, "int object::GetLastFrame(object this)"},
    {Get<&G::GetAnimSpeedModifier, 0>, "int object::GetAnimSpeedModifier(object this)"},
    {Do<&G::SetAnimSpeedModifier, s32>,
     "void object::SetAnimSpeedModifier(object this, int modifier)"},

    // ---- state, entity and animation
    {Do<&G::SetState, s32>, "void object::SetState(object this, int nState)"},
    {Get<&G::GetState, -1>, "int object::state(object this)"},
    {Do<ChangeEntity, const char*>, "void object::ChangeEntity(object this, string newEntity)"},
    {Get<AnimDuration, -1, s32>, "int object::AnimDuration(object this, int state)"},
    {Get<TimeToAnimEnd, -1>, "int object::TimeToAnimEnd(object this)"},
    {Get<TimeToActionMoment, -1>, "int object::TimeToActionMoment(object this)"},
    {Get<CurrentActionMoment, -1>, "int object::TimeOfActionMoment(object this)"},
    {Get<ActionMoment, -1, s32>, "int object::TimeOfActionMoment(object this, int state)",
     "object::TimeOfActionMoment( state )"},
    {Get<&G::GetHeight, -1>, "int object::GetHeight(object this)"},
    {GetBBox, "box object::GetBBox(object this)"},
    {Get<&G::GetRadius, 0>, "int object::GetRadius(object this)"},
    {Get<CurrentStepLength, 0>, "int object::GetStepLength(object this)"},
    {Get<GetStepLengthOf, 0, s32>, "int object::GetStepLength(object this, int stateID)"},
    {EntityAllSpots<true>, "int GetAllSpotsBeginIndex(string entity, int state)"},
    {EntityAllSpots<false>, "int GetAllSpotsEndIndex(string entity, int state)"},
    {EntityGet<SpotTypeById, -1, s32>, "int GetSpotTypeById(string entity, int spotID)"},
    {EntityGet<&E::HasState, false, s32>, "bool HasState(string entity, int state)"},
    {EntityGet<EntityStepLength, 0, s32>, "int StepLength(string entity, int state)"},

    // ---- sound
    {Do<PlaySound, const char*>, "void object::PlaySound(object this, string soundID)"},
    {PlaySoundAt, "void object::PlaySound(object this, string soundID, int startTime)"},
    {Do<&G::StopSound>, "void object::StopSound(object this)"},
    {Get<PlayingSound, kNoText>, "string object::PlayingSound(object this)"},

    // ---- scripts and life
    {RunThread<false>, "void object::RunScript(object this, string scriptID, string strFileName)"},
    {RunThread<true>,
     "void object::RunScriptAsync(object this, string scriptID, string strFileName)"},
    {RunScriptImmediate, "void object::RunScriptImmediate(object this, string strFileName)"},
    {Do<StopScript, const char*>, "void object::StopScript(object this, string scriptID)"},
    {Get<IsScriptRunning, false, const char*>,
     "bool object::IsScriptRunning(object this, string scriptID)"},
    {Do<&G::RunDtorScripts>, "void object::Destruct(object this)"},
    {Destroy, "void object::Destroy(object this)"},

    // ---- attachments and groups
    {Attach, "void object::Attach(object this, object child, int spot)"},
    {Do<&G::Detach>, "void object::Detach(object this)"},
    {Get<&G::GetAttachCount, 0>, "int object::GetNumAttaches(object this)"},
    {Get<AttachAt, nullptr, s32>, "object object::GetAttach(object this, int idx)"},
    {Get<&G::GetAttachSpot, -1>, "int object::GetAttachSpot(object this)"},
    {Get<&G::GetParent, nullptr>, "object object::GetParent(object this)"},
    {Get<&G::IsGrouped, false>, "bool object::IsGrouped(object this)"},
    {GetObjectsInGroup, "objlist object::GetObjectsInGroup(object this)"},

    // ---- commands
    {AddCommand<DoInsert, K::kNone>, "void object::InsertCommand(object this, string strCmd)"},
    {AddCommand<DoInsert, K::kInt>,
     "void object::InsertCommand(object this, string strCmd, int intValue)"},
    {AddCommand<DoInsert, K::kPoint>,
     "void object::InsertCommand(object this, string strCmd, point pointValue)"},
    {AddCommand<DoInsert, K::kObject>,
     "void object::InsertCommand(object this, string strCmd, object objValue)"},
    {AddCommand<DoInsert, K::kObjectInt>,
     "void object::InsertCommand(object this, string strCmd, object objValue, int intValue)"},
    {AddCommand<DoAppend, K::kNone>, "void object::AppendCommand(object this, string strCmd)"},
    {AddCommand<DoAppend, K::kInt>,
     "void object::AppendCommand(object this, string strCmd, int intValue)"},
    {AddCommand<DoAppend, K::kPoint>,
     "void object::AppendCommand(object this, string strCmd, point pointValue)"},
    {AddCommand<DoAppend, K::kObject>,
     "void object::AppendCommand(object this, string strCmd, object objValue)"},
    {AddCommand<DoAppend, K::kObjectInt>,
     "void object::AppendCommand(object this, string strCmd, object objValue, int intValue)"},
    {AddGuardedCommand<DoPrepend, K::kNone>,
     "void object::PrependCommand(object this, string strCmd)"},
    {AddGuardedCommand<DoPrepend, K::kInt>,
     "void object::PrependCommand(object this, string strCmd, int intValue)"},
    {AddGuardedCommand<DoPrepend, K::kPoint>,
     "void object::PrependCommand(object this, string strCmd, point pointValue)"},
    {AddGuardedCommand<DoPrepend, K::kObject>,
     "void object::PrependCommand(object this, string strCmd, object objValue)"},
    {AddGuardedCommand<DoSet, K::kNone>, "void object::SetCommand(object this, string strCmd)"},
    {AddGuardedCommand<DoSet, K::kInt>,
     "void object::SetCommand(object this, string strCmd, int intValue)"},
    {AddGuardedCommand<DoSet, K::kPoint>,
     "void object::SetCommand(object this, string strCmd, point pointValue)"},
    {AddGuardedCommand<DoSet, K::kObject>,
     "void object::SetCommand(object this, string strCmd, object objValue)"},
    {AddGuardedCommand<DoSet, K::kObjectInt>,
     "void object::SetCommand(object this, string strCmd, object objValue, int intValue)"},
    {RunCommand, "void object::RunCommand(object this, string strCmd)", "object::InsertCommand"},
    {QueueDo<&G::ClearCommandQueue>, "void object::ClearCommandQueue(object this)"},
    {QueueDo<&G::LockCommandQueue>, "void object::LockCommandQueue(object this)"},
    {QueueDo<&G::UnlockCommandQueue>, "void object::UnlockCommandQueue(object this)",
     "object::LockCommandQueue"},
    {QueueGet<&G::GetCommandQueueSize, -1>, "int object::GetCommandQueueSize(object this)",
     "object::CommandQueueSize"},
    {QueueGet<&G::GetQueueCommandName, kInvalidCommand, u32>,
     "string object::GetQueueCommand(object this, int nIndex)"},
    {Get<CurrentCommand, kInvalidCommand>, "string object::command(object this)"},
    {Get<&G::GetQueueCommandInt, -1, u32>,
     "int object::GetQueueCommandInt(object this, int nIndex)", "object::GetQueueCommandIntParam"},
    {Get<CurrentCommandInt, -1>, "int object::commandInt(object this)",
     "object::GetQueueCommandIntParam"},
    {Get<&G::GetQueueCommandPoint, kInvalidPoint, u32>,
     "point object::GetQueueCommandPoint(object this, int nIndex)",
     "object::GetQueueCommandPointParam"},
    {Get<CurrentCommandPoint, kInvalidPoint>, "point object::commandPoint(object this)",
     "object::GetQueueCommandPointParam"},
    {Get<QueueCommandObj, Handle{}, u32>,
     "object object::GetQueueCommandObj(object this, int nIndex)"},
    {Get<CurrentCommandObj, Handle{}>, "object object::commandObj(object this)"},
    {Get<&G::IsCommandKilled, false>, "bool object::IsCommandKilled(object this)"},
    {KillCommand, "void object::KillCommand(object this)"},
    {Get<DumpCommands, kNoText>, "string object::DumpCommands(object this)"},

    // ---- spots
    {SpotIndex<true, false>, "int object::GetSpotBeginIndex(object this, int typeID)",
     "object::GetSpotBeginIndexCurrent"},
    {SpotIndex<false, false>, "int object::GetSpotEndIndex(object this, int typeID)",
     "object::GetSpotEndIndexDefault"},
    {SpotIndex<true, true>, "int object::GetSpotBeginIndex(object this, int stateID, int typeID)"},
    {SpotIndex<false, true>, "int object::GetSpotEndIndex(object this, int stateID, int typeID)"},
    {NearestSpotNative<false>, "int object::NearestSpot(object this, int typeID, point pt)",
     "object::NearestSpotCurrent"},
    {NearestSpotNative<true>,
     "int object::NearestSpot(object this, int stateID, int typeID, point pt)"},
    {RandomSpotNative<false>, "int object::RandomSpot(object this, int typeID)",
     "object::RandomSpotCurrent"},
    {RandomSpotNative<true>, "int object::RandomSpot(object this, int stateID, int typeID)"},
    {EntityRandomSpot, "int RandomSpot(string entity, int state, int spot_type)"},
    {HasSpotNative<false>, "bool object::HasSpot(object this, int typeID)",
     "object::HasSpotCurrent"},
    {HasSpotNative<true>, "bool object::HasSpot(object this, int stateID, int typeID)"},
    {EntityHasSpot, "bool HasSpot(string entity, int stateID, int typeID)", "RandomSpot"},
    {Get<&G::GetSpotPos, kInvalidPoint, SpotIndexArg>,
     "point object::GetSpotPos(object this, int spotID)"},
    {Get<&G::GetSpotAngle, 0, SpotIndexArg>, "int object::GetSpotAngle(object this, int spotID)"},
    {Get<SpotName, kNoText, SpotIndexArg>, "string object::GetSpotName(object this, int spotID)"},
    {EntityGet<EntitySpotName, kNoText, SpotIndexArg>,
     "string GetSpotName(string entity, int spotID)"},
    {EntityGet<&E::GetSpotPos, kOrigin, SpotIndexArg>,
     "point GetSpotPos(string entity, int spotID)"},
    {EntityGet<&E::GetSpotScale, 0, SpotIndexArg>, "int GetSpotScale(string entity, int spotID)"},
    {ObjectAllSpots<true>, "int object::GetAllSpotsBeginIndex(object this, int state)"},
    {ObjectAllSpots<false>, "int object::GetAllSpotsEndIndex(object this, int state)"},

    // ---- classes
    {ForEachClassNative, "void ForEachClass(string class, string script)"},
    {GetClassListNative, "string GetClassList(string class)"},
    {GetClassListTestNative, "string GetClassList(string class, string test)"},
};

}  // namespace

// ---- shared helpers

void ReportObjectScriptError(GameObject* object) {
  if (!object) return;
  KOB_ERROR(TAZSC::g_CatScript, "%s%s", DescribeObject(object).c_str(),
            object->GetCallStack().c_str());
}

void CheckSpotTypeArg(CInterpreter& in, s32 value, const char* name) {
  // Spot indexes lie below 0x100000 and spot types from there on, so the two can be told apart by
  // size: 3 is reported as a likely index, 0x100002 is accepted. The check reports and returns;
  // stopping is up to the caller.
  if (value < 0x100000)
    TAZSC::ReportScriptError(in, "%s",
                             (std::string("In function ") + name +
                              " probably a spot index was given instead of spot type")
                                 .c_str());
}

void CheckSpotIndexArg(CInterpreter& in, s32 value, const char* name) {
  // The counterpart of CheckSpotTypeArg with the same border: 0xFFFFF is still an index and
  // 0x100000 is reported. Negative values pass here.
  if (value > 0xFFFFF)
    TAZSC::ReportScriptError(in, "%s",
                             (std::string("In function ") + name +
                              " probably a spot type was given instead of spot index")
                                 .c_str());
}

void CheckCommandObject(CInterpreter& in, GameObject* object, const char* name) {
  if (!object || object->HasCommandQueue()) return;
  IClass* cls = object->GetClass();
  TAZSC::ReportScriptError(in, "%s",
                           (std::string(name) + " called for a " + (cls ? cls->GetName() : "") +
                            " which is not a command object")
                               .c_str());
}

std::string MakeEvalScript(const char* script) {
  // Wraps the statements in a function with the class name as c, so "Print(c)" becomes ":void
  // eval(string c){Print(c);}". The added semicolon allows the last statement to come without one.
  return std::string(":void eval(string c){") + script + ";}";
}

std::string MakeTestScript(const char* test) {
  const std::string text = test;
  // A bare expression gets a "return" in front, so "c == x" becomes "return c == x;". A text that
  // has the word anywhere is taken as a full body and left as it is.
  return ":bool test(string c){" +
         std::string(text.find("return") == std::string::npos ? "return " : "") + text + ";}";
}

bool RunClassTest(const u8* code, const char* className) {
  TAZSC::ScriptCall call;
  // A nonzero result of Run counts as a failed test, so the class is left out and the result is
  // not read.
  if (call.Run(code, TAZSC::ArgPacker().String(ScriptString::New(className)))) return false;
  u8 result = 0;
  call.GetResult(&result);
  return result != 0;
}

Point FindPlace(const Point& pt, s32 rad) {
  // What the caller gets when no place is found: the point 0, 0 with no height. It is also the
  // answer for a radius of 0 or less, with which the rings could not grow.
  Point result{0, 0, KOB::kNoHeight};
  Realm* realm = CurrentRealm(nullptr);
  if (rad <= 0 || !realm) return result;
  Terrain* terrain = realm->GetTerrain();
  const s32 size = WorldSize(realm);
  IMap* map = realm->GetMap();
  // The diagonal of the square map. No two points on the map are farther apart, so for a pt on it
  // larger rings hold no candidates. A size of 0 gives 0 and the search does not start.
  const double limit = double(size) * std::sqrt(2.0);
  constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
  // The rings lie 2 * rad apart: with rad 100 and size 1000 the limit is about 1414 and r runs
  // 100, 300 up to 1300. The 64-bit r keeps the step from overflowing for a large radius.
  for (KOB::s64 r = rad; double(r) < limit; r += 2 * KOB::s64(rad)) {
    // Spaces the points about rad apart along the ring: 6 on the first ring, where r equals rad,
    // and 18 on the second, where it is three times that.
    const s32 n = s32(kTwoPi * double(r) / rad);
    if (n <= 0) continue;
    // The sine and cosine are taken once per ring; each further point comes from turning the last
    // offset by step. The first point is at one step, the last about at angle 0 again.
    const double step = kTwoPi / n, c = std::cos(step), s = std::sin(step);
    double dx = double(r) * c, dy = double(r) * s;
    for (s32 i = 0; i < n; ++i) {
      // The sum is made in double, so a pt near the limits of s32 cannot overflow before the
      // bounds test below. The offset is cut to whole units first.
      const double tx = double(s32(dx)) + pt.x, ty = double(s32(dy)) + pt.y;
      // The offset is turned before any continue, so a rejected point still leads to the next one.
      // nx is kept apart because the line for dy needs the old dx.
      const double nx = dx * c - dy * s;
      dy = dx * s + dy * c;
      dx = nx;
      if (tx < 0 || ty < 0 || tx >= size || ty >= size) continue;
      const Point p{s32(tx), s32(ty), KOB::kNoHeight};
      if (terrain && (terrain->GetPassability(p) & 0x8)) continue;
      CountingEnum count;
      // Counts the map objects within rad of the candidate. The first candidate with a count of 0
      // is returned, so nearer rings win; without a map the count stays 0.
      if (map) map->EnumerateCircle(p.x, p.y, 0, rad, &count);
      if (count.count == 0)
        return {p.x, p.y, terrain ? s32(terrain->GetHeight(p)) : KOB::kNoHeight};
    }
  }
  return result;
}

void RegisterObjectNatives() {
  // The object type comes first and the list type before the tables, since the conversions and
  // prototypes below name them.
  RegisterObjectType();
  const u16 O = TAZSC::kTypeObject, B = TAZSC::kTypeBool;
  TAZSC::RegisterConversion(O, TAZSC::kTypeString, ObjectToString, 50);
  TAZSC::RegisterConversion(O, B, ObjectToBool, 15);
  RegisterObjListType();
  ObjList::RegisterFactory();
  // Each constant is a bit of its own, so a script can join them for ApplySurfaces: asBlockPass
  // and asRoad make 5.
  TAZSC::RegisterIntConstant("asBlockPass", 1);
  TAZSC::RegisterIntConstant("asTerrain", 2);
  TAZSC::RegisterIntConstant("asRoad", 4);
  TAZSC::RegisterIntConstant("asCollision", 8);

  // This order fixes the native numbers: first the list and flag natives, then the operators, then
  // the main table. Moving a line changes the numbers of the natives after it.
  for (const ObjectNative& n : kListAndFlagNatives) Add(n.handler, n.prototype, n.name);
  AddOperator(TAZSC::AssignHandle, "=", 0, {u16(O | TAZSC::kTypePointer), O});
  AddOperator(ObjectCompare<true>, "==", B, {O, O});
  AddOperator(ObjectCompare<false>, "!=", B, {O, O});
  AddOperator(ObjectNot, "!", B, {O});
  for (const ObjectNative& n : kObjectNatives) Add(n.handler, n.prototype, n.name);
}

}  // namespace TAZ
