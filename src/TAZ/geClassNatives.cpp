// Script natives over classes: the class queries, one accessor per member and static name (the
// native's own index gives the global id, so a member access costs no name lookup), the generic
// accessors by name, the class-name constants and the member dump.
#include <cstring>
#include <string>
#include <vector>

#include "TAZ/geClass.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"

namespace TAZ {

namespace {

using TAZSC::CInterpreter;
using TAZSC::Descriptor;
using TAZSC::kNativeDone;
using TAZSC::ScriptString;
using TAZSC::Args::PushOwned;
using TAZSC::Args::StrArg;

// Copies the text into a new script string with its length given explicitly, and hands that string
// to the stack through PushOwned.
void PushText(CInterpreter& in, const std::string& text) {
  PushOwned(in, ScriptString::New(text.c_str(), text.size()));
}

// An object argument takes 8 bytes on the stack, and only the first s32 is the handle used for the
// lookup. Both words must be popped or the arguments below would be read from the wrong place.
// Callers test the result for null before using it.
GameObject* PopObject(CInterpreter& in) {
  s32 v[2] = {0, 0};
  in.Pop(v, sizeof v);
  return GameObject::FromHandle(v[0]);
}

// Gives null for a name that is no class, so each caller tests the result or passes it to
// KindOfList, which does.
IClass* ClassArg(const StrArg& name) { return FindClass(KOB::Atom(name.Text())); }

// ---- class queries

s32 ClassExists(CInterpreter& in) {
  StrArg name(in);
  in.PushBool(ClassArg(name) != nullptr);
  return kNativeDone;
}

s32 ClassCount(CInterpreter& in) {
  in.PushInt(GetClassCount());
  return kNativeDone;
}

s32 GetClass(CInterpreter& in) {
  s32 index = in.PopInt();
  // The index comes from the script, so both ends are checked before GetClassSlot; anything
  // outside 0..count-1 gives an empty string.
  PushText(in, index >= 0 && index < GetClassCount() ? GetClassSlot(index).GetText() : "");
  return kNativeDone;
}

s32 GetClassIgnoreCase(CInterpreter& in) {
  StrArg name(in);
  IClass* cls = FindClassNoCase(name.Text());
  // Returns the class's own name, so a script can turn a spelling in any case into the one the
  // case-sensitive queries need.
  PushText(in, cls ? cls->GetName() : "");
  return kNativeDone;
}

// The whole text is tried as one class name first, and is parsed as a list only when no such class
// exists. A null class, or a list that parses to nothing, gives false.
bool KindOfList(IClass* cls, const char* list) {
  if (!cls) return false;
  if (IClass* single = FindClass(KOB::Atom(list))) return cls->IsKindOf(single);
  ClassList classes = ParseClassList(list);
  return !classes.empty() && cls->IsKindOfAny(classes);
}

s32 IsKindOf(CInterpreter& in) {
  // Arguments come off the stack last first, so the class list is popped before the class name.
  // The order of these two declarations therefore matters, as in the other natives with two
  // arguments.
  StrArg list(in), name(in);
  in.PushBool(KindOfList(ClassArg(name), list.Text()));
  return kNativeDone;
}

s32 ObjectIsKindOf(CInterpreter& in) {
  StrArg list(in);
  GameObject* object = PopObject(in);
  if (!object) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::IsKindOf");
    // The prototype promises a bool, so a result is pushed on the error path too; without it the
    // caller's stack would be one value short.
    in.PushBool(false);
    return kNativeDone;
  }
  in.PushBool(KindOfList(object->GetClass(), list.Text()));
  return kNativeDone;
}

s32 CommonAncestor(CInterpreter& in) {
  StrArg second(in), first(in);
  IClass* a = ClassArg(first);
  IClass* b = ClassArg(second);
  // Both classes must exist before the ancestor is asked for; an unknown class, or a pair with no
  // common ancestor, ends as an empty string.
  IClass* common = a && b ? a->GetCommonAncestor(b) : nullptr;
  PushText(in, common ? common->GetName() : "");
  return kNativeDone;
}

s32 StaticInt(CInterpreter& in) {
  StrArg name(in), cls(in);
  IClass* c = ClassArg(cls);
  // An unknown class gives -1, which a real static may also hold; HasStaticInt is the way for a
  // script to tell the two apart.
  in.PushInt(c ? c->GetStaticInt(KOB::Atom(name.Text())) : -1);
  return kNativeDone;
}

s32 StaticString(CInterpreter& in) {
  StrArg name(in), cls(in);
  IClass* c = ClassArg(cls);
  PushText(in, c ? c->GetStaticString(KOB::Atom(name.Text())) : std::string());
  return kNativeDone;
}

s32 HasStaticInt(CInterpreter& in) {
  StrArg name(in), cls(in);
  IClass* c = ClassArg(cls);
  // The find call gives an index, with a negative value for a missing name; an unknown class also
  // counts as not having the static.
  in.PushBool(c && c->FindStaticInt(KOB::Atom(name.Text())) >= 0);
  return kNativeDone;
}

s32 HasStaticString(CInterpreter& in) {
  StrArg name(in), cls(in);
  IClass* c = ClassArg(cls);
  in.PushBool(c && c->FindStaticString(KOB::Atom(name.Text())) >= 0);
  return kNativeDone;
}

// Builds one "name: value" line per static of the class, so an int static Speed of 5 adds "Speed:
// 5" and a line break. An unknown class gives an empty string.
s32 DumpStatic(CInterpreter& in) {
  StrArg name(in);
  std::string out;
  if (IClass* c = ClassArg(name)) {
    for (s32 i = 0; i < c->GetStaticCount(); ++i) {
      const KOB::Atom& s = c->GetStaticName(i);
      out += std::string(s.GetText()) + ": ";
      out += c->GetStaticType(i) == kStaticInt ? std::to_string(c->GetStaticInt(s))
                                               : c->GetStaticString(s);
      out += "\n";
    }
  }
  PushText(in, out);
  return kNativeDone;
}

// ---- the least of the "object" type, until the object API declares the full one

s32 ObjectDefault(CInterpreter& in) {
  in.Reserve(8);
  return kNativeDone;
}
s32 ObjectCopy(CInterpreter& in) {
  // Copies the 8-byte value found at the call address onto the stack; when there is no such
  // address nothing is pushed.
  if (const u8* at = in.GetCallAddress(8)) in.Push(at, 8);
  return kNativeDone;
}
s32 ObjectDrop(CInterpreter& in) {
  in.Drop(8);
  return kNativeDone;
}
// The answer is the native's return value itself, not a pushed bool, unlike the query natives
// above.
s32 ObjectTruth(CInterpreter& in) { return PopObject(in) != nullptr; }
// Saves or restores an object value in place. The handle is copied out, passed through
// PersistHandle, which may change it, and written back, so the value in script memory follows the
// stream. Just the first 4 of the 8 bytes are touched.
s32 ObjectPersist(CInterpreter& in) {
  u8* at = in.GetCallAddress(8);
  if (!at) return TAZSC::kNativeKill;
  s32 handle;
  std::memcpy(&handle, at, 4);
  TAZSC::PersistHandle(handle, in.GetPersistStream());
  std::memcpy(at, &handle, 4);
  return kNativeDone;
}

}  // namespace

// Both registration functions below call this, so it must stand being repeated: it does nothing
// without a compiler or once a type named "object" exists, whoever declared it.
void RegisterObjectType() {
  TAZSC::Compiler* c = TAZSC::GetNativeRegistry().GetCompiler();
  if (!c || c->FindType("object", 6)) return;
  TAZSC::RegisterType("object", TAZSC::kTypeObject, TAZSC::kSizeObject, ObjectDefault,
                      ObjectCopy, ObjectDrop, ObjectTruth, ObjectPersist);
}

namespace {

// ---- member and static accessors

// Declaration order of the accessor groups; a group's natives follow each other from its base.
enum Group { kGroupStaticInt = kMemberKinds, kGroupStaticString, kGroups };
// Maps a native's number back to a global id by position. With base 200 and ids {0, 2, 3}, native
// 201 serves id 2. This holds only while the group's accepted natives are numbered without gaps
// from base.
struct GroupTable {
  s32 base = 0;
  std::vector<s32> ids;  // global id served by native base + i
};
// Indexed by member kind first and then by the two static groups, which start at kMemberKinds. It
// is filled by RegisterClassMemberNatives and read on every call of a per-name accessor.
GroupTable g_Groups[kGroups];

// This and the other tables sized kMemberKinds are indexed by MemberKind, so their entries must
// stay in the order of that enum.
const char* const kKindWord[kMemberKinds] = {"int", "string", "point", "object", "objlist",
                                             "intarr"};
const char* const kGenericName[kMemberKinds] = {"MemberInt",    "MemberString",
                                                "MemberPoint",  "MemberObject",
                                                "MemberObjList", "MemberIntArr"};
const char* const kResultType[kMemberKinds] = {"int*", "string*", "point*", "object*", "objlist*",
                                               "intarrfixed"};

// Gives -1 when the running native lies outside the group's accepted range.
s32 IdOfNative(CInterpreter& in, s32 group) {
  const GroupTable& g = g_Groups[group];
  s32 index = in.GetCurrentNative() - g.base;
  return index >= 0 && std::size_t(index) < g.ids.size() ? g.ids[std::size_t(index)] : -1;
}

// Pushes a result of the same shape as a successful access, with an empty descriptor. An int array
// result is a size followed by a descriptor, so that kind gets a size of 0 first.
void PushNullResult(CInterpreter& in, MemberKind kind) {
  if (kind == kMemberIntArr) in.PushInt(0);
  in.PushDescriptor(Descriptor{});
}

// Pushes a descriptor of where the member lives, not its value. The per-name form takes the id
// from the native's number, and the generic form looks it up from a name argument; from there both
// run the same checks.
template <MemberKind Kind, bool Generic>
s32 MemberAccess(CInterpreter& in) {
  s32 id = -1;
  std::string name;
  if constexpr (Generic) {
    StrArg text(in);
    // The name is copied because the argument object ends with this block, while the error text
    // and the array size lookup below still need it. It is popped before the object, being the
    // last argument.
    name = text.Text();
    id = FindMemberId(Kind, KOB::Atom(name.c_str()));
  } else {
    id = IdOfNative(in, Kind);
    if (id >= 0) name = GetMemberIdName(Kind, id).GetText();
  }
  GameObject* object = PopObject(in);
  if (!object) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::%s",
                             Generic ? kGenericName[Kind] : kKindWord[Kind]);
    PushNullResult(in, Kind);
    return kNativeDone;
  }
  ClassInstance& instance = object->GetClassInstance();
  IClass* cls = instance.GetClass();
  // Ids are global to a kind, so an object's class need not have the member behind a valid id; a
  // negative offset is how that shows here.
  s32 offset = cls ? MemberOffset(cls, Kind, id) : -1;
  u8* block = instance.GetBlock();
  if (offset < 0 || !block) {
    TAZSC::ReportScriptError(in, "Invalid member %s accessed for object of class %s",
                             name.c_str(), cls ? cls->GetName() : "");
    PushNullResult(in, Kind);
    return kNativeDone;
  }
  // The block stores a string member as a 4-byte reference. If it resolves to no string, a new
  // empty one is stored first, so the descriptor pushed below leads to a real string.
  if constexpr (Kind == kMemberString) {
    u32 ref;
    std::memcpy(&ref, block + offset, 4);
    if (!ScriptString::FromRef(ref)) {
      ref = ScriptString::RefOf(ScriptString::New(""));
      std::memcpy(block + offset, &ref, 4);
    }
  }
  // The size goes below the descriptor, in the same order as in PushNullResult.
  if constexpr (Kind == kMemberIntArr) in.PushInt(cls->GetIntArrSizeByName(KOB::Atom(name.c_str())));
  in.PushDescriptor(Descriptor{instance.GetDataHandle(), offset});
  return kNativeDone;
}

// One handler serves every static int name, told apart by native number. The value belongs to the
// object's class, so the result is a plain int and not a descriptor; a missing object or class
// gives -1.
s32 StaticIntAccess(CInterpreter& in) {
  s32 id = IdOfNative(in, kGroupStaticInt);
  GameObject* object = PopObject(in);
  if (!object || !object->GetClass()) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::int");
    in.PushInt(-1);
    return kNativeDone;
  }
  in.PushInt(object->GetClass()->GetStaticIntById(id));
  return kNativeDone;
}

s32 StaticStringAccess(CInterpreter& in) {
  s32 id = IdOfNative(in, kGroupStaticString);
  GameObject* object = PopObject(in);
  if (!object || !object->GetClass()) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::string");
    // This marker text stands in for the value on failure, so a script can tell it from a static
    // that is merely empty.
    PushText(in, "--invalid_static_string--");
    return kNativeDone;
  }
  PushText(in, object->GetClass()->GetStaticStringById(id));
  return kNativeDone;
}

s32 DumpMembers(CInterpreter& in) {
  GameObject* object = PopObject(in);
  if (!object) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::DumpMembers");
    PushText(in, "");
    return kNativeDone;
  }
  PushText(in, object->GetClassInstance().DumpMembers());
  return kNativeDone;
}

using TAZSC::NativeHandler;

const NativeHandler kPerName[kMemberKinds] = {
    MemberAccess<kMemberInt, false>,    MemberAccess<kMemberString, false>,
    MemberAccess<kMemberPoint, false>,  MemberAccess<kMemberObject, false>,
    MemberAccess<kMemberObjList, false>, MemberAccess<kMemberIntArr, false>};
const NativeHandler kGeneric[kMemberKinds] = {
    MemberAccess<kMemberInt, true>,    MemberAccess<kMemberString, true>,
    MemberAccess<kMemberPoint, true>,  MemberAccess<kMemberObject, true>,
    MemberAccess<kMemberObjList, true>, MemberAccess<kMemberIntArr, true>};

// Declares one native; its slot serves global id `id` of the group when it was accepted.
void Declare(s32 group, s32 id, const char* error, const std::string& what) {
  // A refused native adds no id, which keeps ids in step with the natives that were accepted; the
  // group goes on with its next name.
  if (error) {
    KOB_ERROR(g_CatClasses, "Cannot declare the script native %s (%s)", what.c_str(), error);
    return;
  }
  g_Groups[group].ids.push_back(id);
}

}  // namespace

void RegisterClassNatives() {
  // Must come first, since the prototype of object::IsKindOf below names the "object" type.
  RegisterObjectType();
  auto add = [](NativeHandler h, const char* prototype) {
    TAZSC::RegisterNative(h, prototype, true);
  };
  add(ClassExists, "bool ClassExists(string strClassName)");
  add(ClassCount, "int GetClassCount()");
  add(GetClass, "string GetClass(int idx)");
  add(GetClassIgnoreCase, "string GetClassIgnoreCase(string c)");
  add(IsKindOf, "bool IsKindOf(string class, string classlist)");
  add(ObjectIsKindOf, "bool object::IsKindOf(object this, string classlist)");
  add(CommonAncestor, "string GetCommonAncestor(string class1, string class2)");
  add(StaticInt, "int GetStaticInt(string class, string static)");
  add(StaticString, "string GetStaticString(string class, string static)");
  add(HasStaticInt, "bool HasStaticInt(string class, string static)");
  add(HasStaticString, "bool HasStaticString(string class, string static)");
  add(DumpStatic, "string DumpStatic(string class)");
}

// Declares accessors for the member ids, static ids and classes known at the time of the call, so
// the classes have to be loaded before it.
void RegisterClassMemberNatives() {
  TAZSC::Compiler* c = TAZSC::GetNativeRegistry().GetCompiler();
  if (!c) return;
  RegisterObjectType();
  // Lists are accessible once the "objlist" type is declared by the object API.
  const bool lists = c->FindType("objlist", 7) != 0;
  static constexpr MemberKind kOrder[kMemberKinds] = {kMemberInt,    kMemberPoint,
                                                      kMemberString, kMemberObject,
                                                      kMemberObjList, kMemberIntArr};
  for (MemberKind kind : kOrder) {
    GroupTable& g = g_Groups[kind];
    // The base must be read before the group's first native is declared, and no other native may
    // be declared until the group's loop ends, or IdOfNative would pick wrong ids.
    g.base = TAZSC::GetNativeCount();
    g.ids.clear();
    // Skipped only after base and ids are reset, so the group is left empty instead of keeping old
    // entries. The generic list accessor is skipped with it.
    if (kind == kMemberObjList && !lists) continue;
    for (s32 id = 0; id < GetMemberIdCount(kind); ++id) {
      std::string name = GetMemberIdName(kind, id).GetText();
      // Object members are declared by type codes instead of a prototype text: a pointer to object
      // as result and an object as argument.
      if (kind == kMemberObject) {
        std::string fn = "object::" + name;
        Declare(kind, id,
                TAZSC::RegisterNative1(kPerName[kind], fn.c_str(),
                                       TAZSC::kTypePointer | TAZSC::kTypeObject,
                                       TAZSC::kTypeObject),
                fn);
        continue;
      }
      // An int member Speed gives "int* object::Speed(object this)".
      std::string prototype =
          std::string(kResultType[kind]) + " object::" + name + "(object this)";
      Declare(kind, id, TAZSC::RegisterNative(kPerName[kind], prototype.c_str()), prototype);
    }
    std::string generic = std::string(kResultType[kind]) + " object::" + kGenericName[kind] +
                          "(object this, string name)";
    // Declared after the per-name natives and not through Declare: it has no id of its own, and
    // its number falls just past the group's ids.
    if (const char* error = TAZSC::RegisterNative(kGeneric[kind], generic.c_str()))
      KOB_ERROR(g_CatClasses, "Cannot declare the script native %s (%s)", generic.c_str(), error);
  }
  for (StaticType type : {kStaticInt, kStaticString}) {
    s32 group = type == kStaticInt ? kGroupStaticInt : kGroupStaticString;
    GroupTable& g = g_Groups[group];
    // The static groups follow the same rule as the member groups: base first, then one native per
    // id without a break.
    g.base = TAZSC::GetNativeCount();
    g.ids.clear();
    for (s32 id = 0; id < GetStaticIdCount(type); ++id) {
      std::string prototype = std::string(type == kStaticInt ? "int" : "string") + " object::" +
                              GetStaticIdName(type, id).GetText() + "(object this)";
      Declare(group, id,
              TAZSC::RegisterNative(type == kStaticInt ? StaticIntAccess : StaticStringAccess,
                                    prototype.c_str()),
              prototype);
    }
  }
  for (s32 i = 0; i < GetClassCount(); ++i) {
    std::string name = GetClassSlot(i).GetText();
    // A dot cannot stay in the constant's identifier, so class Base.Unit becomes the constant
    // cBase_Unit, while its value keeps the real name "Base.Unit".
    std::string constant = "c" + name;
    for (char& ch : constant)
      if (ch == '.') ch = '_';
    if (const char* error = TAZSC::RegisterStringConstant(constant.c_str(), name.c_str()))
      KOB_ERROR(g_CatClasses, "Cannot declare the class constant %s (%s)", constant.c_str(), error);
  }
  if (const char* error =
          TAZSC::RegisterNative(DumpMembers, "string object::DumpMembers(object this)", true))
    KOB_ERROR(g_CatClasses, "Cannot declare DumpMembers (%s)", error);
}

}  // namespace TAZ
