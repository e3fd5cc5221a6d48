// The script type "objlist" and its natives: counting, searching, editing, sorting, set
// operations, random draws and the statement and expression texts run over live objects.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "TAZ/geClass.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/scEnv.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scValueNatives.h"

namespace TAZ {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::kTypeObjList;
using TAZSC::Args::StrArg;

namespace {

using TAZSC::Args::PopHandle;

// The list an "objlist" argument passed; its reference is released with the scope. A value
// that holds no list reads as an empty list.
class ListArg {
 public:
  // Popping takes over the reference the argument value carried, so a list that is found gets no
  // AddRef here; the destructor gives that one reference back.
  explicit ListArg(CInterpreter& in) : m_List(ObjList::FromRef(in.PopManaged())) {
    if (!m_List) {
      // A new list starts at count 0. Raising it to 1 lets the destructor's Release bring it back
      // to 0 and delete the stand-by list.
      m_List = new ObjList;
      m_List->AddRef();
    }
  }
  ~ListArg() { ObjList::Release(m_List); }
  // A copy would release the same single reference twice.
  ListArg(const ListArg&) = delete;
  ListArg& operator=(const ListArg&) = delete;
  ObjList* operator->() const { return m_List; }
  ObjList& operator*() const { return *m_List; }
  ObjList* Get() const { return m_List; }

 private:
  ObjList* m_List;
};

// An object value fills two 4-byte words on the stack: the handle first, then a zero.
void PushHandle(CInterpreter& in, s32 handle) {
  s32 v[2] = {handle, 0};
  in.Push(v, sizeof v);
}
// Pushes a list with one more reference.
void PushList(CInterpreter& in, ObjList* list) {
  // The reference is taken before the push, and a refused push gives it back. For a list still at
  // count 0 that goes 0, 1, 0 and deletes it, so callers need no cleanup.
  list->AddRef();
  if (!in.PushManaged(list->GetRef(), kTypeObjList)) ObjList::Release(list);
}
// Hands over a list nobody references yet: its count goes from 0 to 1 and the pushed value becomes
// its only owner.
void PushNewList(CInterpreter& in, ObjList* list) { PushList(in, list); }

// Compares raw values in a linear scan. A stale entry still matches its old handle, and 0 matches
// a null entry.
bool HasEntry(const ObjList& l, s32 value) {
  return std::any_of(l.Handles().begin(), l.Handles().end(),
                     [value](const Handle& h) { return h.value == value; });
}

// Squared distance: three-dimensional when both heights are given, else planar.
KOB::u64 DistSquared(const KOB::Point& a, const KOB::Point& b) {
  // From (0,0,0) to (3,4,12) the result is 25 + 144 = 169; if either point has no height it is 25.
  // The height difference is widened to 64 bits before the subtraction, so it cannot overflow.
  KOB::s64 d = a.DistSq2D(b);
  if (a.z != KOB::kNoHeight && b.z != KOB::kNoHeight) {
    const KOB::s64 dz = KOB::s64(a.z) - b.z;
    d += dz * dz;
  }
  return KOB::u64(d);
}

// The classes a class text names: one class and its descendants, or a ", " separated list.
struct ClassMatch {
  // The whole text is tried as one class name first and is split as a list only when that fails,
  // so just one of the two members is ever filled.
  IClass* single = nullptr;
  ClassList list;
  explicit ClassMatch(const char* text) {
    single = FindClass(KOB::Atom(text));
    if (!single) list = ParseClassList(text);
  }
  bool Empty() const { return !single && list.empty(); }
  bool Matches(GameObject* o) const {
    // An object without a class matches nothing, whichever form the text had.
    IClass* cls = o->GetClass();
    if (!cls) return false;
    return single ? cls->IsKindOf(single) : cls->IsKindOfAny(list);
  }
};

// Compiles an inline script text once (the cache keeps it); null when it does not compile.
const u8* CompileInline(const std::string& text) {
  // A thrown error and a null result end the same way: one log line and a null block, on which the
  // callers skip their walk over the list.
  const u8* block = nullptr;
  try {
    block = TAZSC::ScriptCache::GetByString(text.c_str(), false);
  } catch (const KOB::Exception&) {
    block = nullptr;
  }
  if (!block)
    KOB::Debug::Log(TAZSC::g_CatScript, "Script text does not compile: %s", text.c_str());
  return block;
}

// ---- type operations

s32 ListDefault(CInterpreter& in) {
  // The default value is a real empty list with its own reference, not a zero cell.
  PushNewList(in, new ObjList);
  return kNativeDone;
}
s32 ListCopy(CInterpreter& in) {
  // Copying a value shares the list and adds a reference; the entries are not duplicated. That is
  // why natives that edit in place change the list the script variable holds. Assign is the
  // operation that copies the entries.
  TAZSC::CellRef r = 0;
  if (const u8* at = in.GetCallAddress(4)) std::memcpy(&r, at, 4);
  ObjList* list = ObjList::FromRef(r);
  if (list) {
    PushList(in, list);
  } else {
    in.PushManaged(0, kTypeObjList);
  }
  return kNativeDone;
}
s32 ListDiscard(CInterpreter& in) {
  ObjList::Release(ObjList::FromRef(in.PopManaged()));
  return kNativeDone;
}
s32 ListTruth(CInterpreter& in) {
  // Truth goes by the number of entries, not by live objects: a list holding one null or stale
  // entry is still true.
  ListArg l(in);
  return l->Size() > 0;
}
// The list through the stream's plain-pointer persistence: shared lists are written once, and
// the environment's lists by reference.
s32 ListPersist(CInterpreter& in) {
  KOB::IPersistStream* stream = in.GetPersistStream();
  u8* at = in.GetCallAddress(4);
  if (!stream || !at) return TAZSC::kNativeKill;
  TAZSC::CellRef r = 0;
  std::memcpy(&r, at, 4);
  // When writing, the list comes from the cell in the variable. When reading, it starts as null
  // and the persistence call supplies it.
  ObjList* list = stream->IsWriting() ? ObjList::FromRef(r) : nullptr;
  TAZSC::PersistObjListValue(stream, list);
  if (stream->IsWriting()) return kNativeDone;
  // The variable being loaded is a holder too, so it takes its own reference before its cell is
  // filled in.
  if (list) list->AddRef();
  r = list ? list->GetRef() : 0;
  std::memcpy(at, &r, 4);
  return kNativeDone;
}
// Packs a list argument for a call from C++ code. The value pushed gets a reference of its own, so
// the caller keeps the one it has. False when the arguments hold fewer than the 4 bytes needed.
bool ListPack(CInterpreter& in, TAZSC::ArgReader& args) {
  TAZSC::CellRef r = 0;
  if (!args.Read(&r, 4)) return false;
  ObjList* list = ObjList::FromRef(r);
  if (!list) return in.PushManaged(0, kTypeObjList);
  PushList(in, list);
  return true;
}
bool ListResultCopy(const u8*, void*) { return false; }
s32 ListToString(CInterpreter& in) {
  ListArg l(in);
  const std::string text = l->ToString();
  TAZSC::Args::PushText(in, text.c_str(), text.size());
  return kNativeDone;
}

// ---- natives

s32 Count(CInterpreter& in) {
  // Null and stale entries count too: one live object, one null and one stale entry give 3.
  ListArg l(in);
  in.PushInt(s32(l->Size()));
  return kNativeDone;
}
s32 Find(CInterpreter& in) {
  // Arguments come off the stack last one first, so each native pops in the reverse order of its
  // prototype.
  s32 h = PopHandle(in);
  ListArg l(in);
  // A handle that names no game object is searched for as 0 and so finds the first null entry, or
  // -1 if there is none. ContainsObject does not do this and compares the raw value.
  if (!GameObject::FromHandle(h)) h = 0;
  s32 found = -1;
  for (std::size_t i = 0; i < l->Size(); ++i)
    if (l->Handles()[i].value == h) {
      found = s32(i);
      break;
    }
  in.PushInt(found);
  return kNativeDone;
}
s32 Shuffle(CInterpreter& in) {
  ListArg l(in);
  auto& e = l->Handles();
  for (std::size_t k = 1; k < e.size(); ++k) {
    // A swap shuffle from the front: entry k trades places with one of the entries 0 to k. A list
    // of n entries takes n - 1 synchronised draws, so three entries use SyncRandom(2) and
    // SyncRandom(3). The unsigned remainder keeps j within 0 to k even if a draw were negative.
    const s32 r = SyncRandom(s32(k + 1));
    std::size_t j = std::size_t(KOB::u32(r) % KOB::u32(k + 1));
    std::swap(e[k], e[j]);
  }
  return kNativeDone;
}
s32 Reverse(CInterpreter& in) {
  ListArg l(in);
  std::reverse(l->Handles().begin(), l->Handles().end());
  return kNativeDone;
}
s32 ContainsObject(CInterpreter& in) {
  s32 h = PopHandle(in);
  ListArg l(in);
  in.PushBool(HasEntry(*l, h));
  return kNativeDone;
}
s32 ContainsList(CInterpreter& in) {
  ListArg b(in);
  ListArg a(in);
  // Each entry of b is looked up by itself, so repeats need no matching number in a, and an empty
  // b is contained in every list.
  bool all = std::all_of(b->Handles().begin(), b->Handles().end(),
                         [&](const Handle& h) { return HasEntry(*a, h.value); });
  in.PushBool(all);
  return kNativeDone;
}
s32 AddList(CInterpreter& in) {
  ListArg b(in);
  ListArg a(in);
  const std::deque<Handle> from = b->Handles();  // a and b may be one list
  // The test runs against a as it grows, so repeats inside b are added once: {1} with {2, 2, 1}
  // added becomes {1, 2}.
  for (const Handle& h : from)
    if (!HasEntry(*a, h.value)) a->Handles().push_back(h);
  return kNativeDone;
}
s32 AddObject(CInterpreter& in) {
  s32 h = PopHandle(in);
  ListArg l(in);
  if (!HasEntry(*l, h)) l->Handles().push_back(Handle{h});
  return kNativeDone;
}
s32 InsertFront(CInterpreter& in) {
  s32 h = PopHandle(in);
  ListArg l(in);
  // An object already in the list stays where it is; it is not moved to the front.
  if (!HasEntry(*l, h)) l->Handles().push_front(Handle{h});
  return kNativeDone;
}
s32 RemoveObject(CInterpreter& in) {
  s32 h = PopHandle(in);
  ListArg l(in);
  l->Remove(h);
  return kNativeDone;
}
s32 RemoveClass(CInterpreter& in) {
  StrArg text(in);
  ListArg l(in);
  ClassMatch match(text.Text());
  // A text that names no class leaves the list untouched, stale entries included.
  if (match.Empty()) return kNativeDone;
  ObjList kept;
  l->ForEachLive([&](GameObject* o) {
    // Only live objects with a class outside the match are kept, so null entries, stale entries
    // and objects without a class go as well.
    if (o->GetClass() && !match.Matches(o)) kept.Handles().push_back(Handle{o->GetHandle()});
  });
  // Swapping the entries keeps the list's identity and count, so every variable that shares it
  // sees the result.
  l->SwapHandles(kept);
  return kNativeDone;
}
s32 RemoveList(CInterpreter& in) {
  ListArg b(in);
  ListArg a(in);
  // Copied because both arguments may be one list, and Remove would then change the deque being
  // walked. Each entry of b takes out at most one of a: {1, 1, 2} without {1} leaves {1, 2}.
  const std::deque<Handle> from = b->Handles();
  for (const Handle& h : from) a->Remove(h.value);
  return kNativeDone;
}
s32 Clear(CInterpreter& in) {
  ListArg l(in);
  // Swapping with a fresh deque also gives the storage back, which clear() need not do.
  std::deque<Handle>().swap(l->Handles());
  return kNativeDone;
}
s32 Destroy(CInterpreter& in) {
  static const KOB::Atom undestructible("undestructible");
  // The handles are gathered first and the list reference is dropped at the end of the inner
  // scope. Destructor scripts may then edit or release the list without disturbing the loop below.
  std::vector<s32> handles;
  {
    ListArg l(in);
    l->ForEachLive([&](GameObject* o) { handles.push_back(o->GetHandle()); });
  }
  bool own = false;
  for (s32 h : handles) {
    // Looked up again: a destructor may have taken later objects with it.
    GameObject* o = GameObject::FromHandle(h);
    if (!o) continue;
    IClass* cls = o->GetClass();
    // Presence is tested before the value, so a class that lacks the static is not taken for
    // protected.
    if (cls && cls->FindStaticInt(undestructible) >= 0 && cls->GetStaticInt(undestructible) != 0)
      continue;
    switch (DestroyObject(o)) {
      case DestroyResult::kOwnThread:
        // Only noted here, so the remaining objects are still destroyed; the return value stops
        // the calling thread after the loop.
        own = true;
        break;
      case DestroyResult::kHeld:
        TAZSC::ReportScriptError(
            in, "The session's own object cannot be destroyed in function objlist::Destroy");
        break;
      default:
        break;
    }
  }
  return own ? TAZSC::kNativeKillDelete : kNativeDone;
}
s32 SortByPoint(CInterpreter& in) {
  KOB::Point p = TAZSC::Args::PopPoint(in);
  ListArg l(in);
  l->SortByDistance(p);
  return kNativeDone;
}
template <ObjList::SetOp Op>
s32 SetOperation(CInterpreter& in) {
  // The second operand is on top of the stack. The order matters for subtraction, which must take
  // list2 from list1. Both operands stay as they are and the result is a new list.
  ListArg b(in);
  ListArg a(in);
  PushNewList(in, ObjList::Combine(*a, *b, Op));
  return kNativeDone;
}
s32 ForEachValid(CInterpreter& in) {
  StrArg script(in);
  ListArg l(in);
  const u8* block = CompileInline(MakeObjListEvalText(script.Text()));
  if (block)
    l->ForEachLive([&](GameObject* o) {
      // Each object gets a fresh call, and a failed one does not stop the walk. The argument's
      // reference keeps the list alive even if a script drops its own, and objects a script
      // appends are visited too.
      TAZSC::ScriptCall call;
      call.Run(block, TAZSC::ArgPacker().Object(o->GetHandle()));
    });
  return kNativeDone;
}
s32 RemoveInvalid(CInterpreter& in) {
  ListArg l(in);
  l->RemoveInvalid();
  return kNativeDone;
}
s32 FindMin(CInterpreter& in) {
  StrArg eval(in);
  ListArg l(in);
  s32 best = 0;
  if (const u8* block = CompileInline(MakeObjListTestText(eval.Text()))) {
    s32 bestValue = 0x7FFFFFFF;
    l->ForEachLive([&](GameObject* o) {
      TAZSC::ScriptCall call;
      // An object whose call returns nonzero is passed over and cannot win.
      if (call.Run(block, TAZSC::ArgPacker().Object(o->GetHandle()))) return;
      const s32 v = call.GetIntResult();
      // The strict comparison keeps the first of equal results: 5, 3, 3 picks the second object. A
      // result of 0x7FFFFFFF never wins, so null comes back if nothing is lower.
      if (v < bestValue) {
        bestValue = v;
        best = o->GetHandle();
      }
    });
  }
  PushHandle(in, best);
  return kNativeDone;
}
s32 SortByMember(CInterpreter& in) {
  StrArg member(in);
  ListArg l(in);
  const KOB::Atom name(member.Text());
  std::vector<std::pair<s32, s32>> keyed;
  l->ForEachLive([&](GameObject* o) {
    IClass* cls = o->GetClass();
    if (!cls) return;
    // A class static takes precedence over a member of the instance. Objects with neither are left
    // out of the result.
    if (cls->FindStaticInt(name) >= 0)
      keyed.emplace_back(cls->GetStaticInt(name), o->GetHandle());
    else if (cls->GetLocalIntIndex(name) >= 0)
      keyed.emplace_back(o->GetClassInstance().GetMemberInt(name), o->GetHandle());
  });
  // Pairs compare by key and then by handle, so equal keys have a fixed order: keys 5, 2, 2 with
  // handles 256, 768, 512 give 512, 768, 256.
  std::sort(keyed.begin(), keyed.end());
  auto* out = new ObjList;
  for (const auto& [key, h] : keyed) out->Handles().push_back(Handle{h});
  PushNewList(in, out);
  return kNativeDone;
}
s32 SortByWorkers(CInterpreter& in) {
  KOB::Point p = TAZSC::Args::PopPoint(in);
  ListArg l(in);
  l->SortByWorkersCountAndPos(p);
  return kNativeDone;
}
s32 SortByNeed(CInterpreter& in) {
  KOB::Point p = TAZSC::Args::PopPoint(in);
  ListArg l(in);
  l->SortByNeedDistanceFactor(p);
  return kNativeDone;
}
s32 RandomizeScalesColors(CInterpreter& in) {
  static const KOB::Atom scaleDev("scale_dev"), colorDev("color_dev");
  ListArg l(in);
  l->ForEachLive([](GameObject* o) {
    IClass* cls = o->GetClass();
    s32 s = cls ? cls->GetStaticInt(scaleDev) : -1;
    s32 c = cls ? cls->GetStaticInt(colorDev) : -1;
    // -1 stands for a static that is not set and counts as no deviation.
    if (s == -1) s = 0;
    if (c == -1) c = 0;
    const s32 hs = s / 2, hc = c / 2;
    // A deviation of 20 gives the bounds 90 and 111, and none gives 100 and 101. Both draws are
    // made for each live object even without a deviation, so the use of the synchronised sequence
    // does not depend on the class.
    const s32 scale = SyncRandomRange(100 - hs, 101 + hs);
    const s32 g = SyncRandomRange(100 - hc, 101 + hc);
    o->SetScale(scale);
    // The low byte of g goes into all three lower bytes: 100 is 0x64 and gives 0xFF646464.
    o->SetColorModifier(0xFF000000u + KOB::u32(g & 0xFF) * 0x010101u);
  });
  return kNativeDone;
}
s32 FilterByDist(CInterpreter& in) {
  const s32 radius = in.PopInt();
  KOB::Point p = TAZSC::Args::PopPoint(in);
  ListArg l(in);
  // Squared in 64 bits, so a large radius does not overflow. A radius of -5 acts like 5, and an
  // object exactly on the limit is kept.
  const KOB::u64 limit = KOB::u64(KOB::s64(radius) * radius);
  auto* out = new ObjList;
  l->ForEachLive([&](GameObject* o) {
    if (DistSquared(o->GetPos(), p) <= limit) out->Handles().push_back(Handle{o->GetHandle()});
  });
  PushNewList(in, out);
  return kNativeDone;
}
s32 FilterClass(CInterpreter& in) {
  StrArg text(in);
  ListArg l(in);
  ClassMatch match(text.Text());
  auto* out = new ObjList;
  // An unknown class yields an empty list here, whereas RemoveClass leaves its list whole.
  if (!match.Empty())
    l->ForEachLive([&](GameObject* o) {
      if (match.Matches(o)) out->Handles().push_back(Handle{o->GetHandle()});
    });
  PushNewList(in, out);
  return kNativeDone;
}
s32 FindNearestInList(CInterpreter& in) {
  KOB::Point p = TAZSC::Args::PopPoint(in);
  ListArg l(in);
  s32 best = 0;
  KOB::u64 bestD = 0;
  for (ObjList::LiveIterator it(*l, 0); !it.AtEnd(); it.Next()) {
    const KOB::u64 d = DistSquared(it.Get()->GetPos(), p);
    // While best is 0 the first object is taken whatever its distance; later ones must be strictly
    // nearer, so ties keep the earlier entry. Distance 0 cannot be beaten and ends the walk.
    if (!best || d < bestD) {
      best = it.Get()->GetHandle();
      bestD = d;
      if (d == 0) break;
    }
  }
  PushHandle(in, best);
  return kNativeDone;
}

// ---- operators

s32 Assign(CInterpreter& in) {
  ListArg right(in);
  TAZSC::Descriptor d = in.PopDescriptor();
  if (d.IsNull()) return kNativeDone;
  u8* at = static_cast<u8*>(d.Resolve(4));
  if (!at) {
    TAZSC::ReportScriptError(in, "Invalid descriptor in objlist assignment");
    return kNativeDone;
  }
  TAZSC::CellRef old = 0;
  std::memcpy(&old, at, 4);
  // The variable gets a list of its own, so later edits of the source do not show in it. The new
  // cell is stored before the old list is released, and right still holds its reference, so
  // assigning a list to itself works.
  auto* copy = new ObjList;
  copy->Handles() = right->Handles();
  copy->AddRef();
  const TAZSC::CellRef r = copy->GetRef();
  std::memcpy(at, &r, 4);
  ObjList::Release(ObjList::FromRef(old));
  return kNativeDone;
}
s32 Index(CInterpreter& in) {
  const s32 i = in.PopInt();
  ListArg l(in);
  // A negative or too large index gives the null object instead of an error. The value is returned
  // raw, without a check that it is live.
  PushHandle(in, i >= 0 && std::size_t(i) < l->Size() ? l->Handles()[std::size_t(i)].value : 0);
  return kNativeDone;
}


}  // namespace

bool RegisterObjListType() {
  TAZSC::Compiler* c = TAZSC::GetNativeRegistry().GetCompiler();
  // This test makes a second call a no-op, which matters because two registration functions call
  // it. It also ends the call when there is no compiler.
  if (!c || c->FindType("objlist", 7)) return false;
  TAZSC::RegisterType("objlist", kTypeObjList, TAZSC::kSizeManaged, ListDefault, ListCopy,
                      ListDiscard, ListTruth, ListPersist);
  TAZSC::SetTypeMarshalling(kTypeObjList, ListPack, ListResultCopy);
  TAZSC::RegisterConversion(kTypeObjList, TAZSC::kTypeString, ListToString, 50);
  // The left operand is declared as a pointer to a list, which is why Assign pops a descriptor for
  // it.
  TAZSC::RegisterNative2(Assign, "=", TAZSC::kTypeVoid, u16(kTypeObjList | TAZSC::kTypePointer),
                         kTypeObjList);
  return true;
}

std::string MakeObjListEvalText(const char* script) {
  // The text "A(this)" becomes ":void eval(object this){A(this);}". The added semicolon lets the
  // last statement go without one.
  return std::string(":void eval(object this){") + script + ";}";
}
std::string MakeObjListTestText(const char* text) {
  std::string s = ":int test(object this){";
  // A bare expression gets its "return" here: "5" becomes ":int test(object this){return 5;}". A
  // text that contains the word is used as it is.
  if (!std::strstr(text, "return")) s += "return ";
  return s + text + ";}";
}

void RegisterObjListNatives() {
  // The type must exist first, since the prototypes below name it.
  RegisterObjListType();
  struct Entry {
    TAZSC::NativeHandler handler;
    const char* prototype;
  };
  // Contains, Add, Remove and Sort appear more than once; the entries differ in their parameter
  // types and each has its own handler.
  static const Entry kNatives[] = {
      {Count, "int objlist::count(objlist this)"},
      {Find, "int objlist::Find(objlist this, object o)"},
      {Shuffle, "void objlist::Shuffle(objlist this)"},
      {Reverse, "void objlist::Reverse(objlist this)"},
      {ContainsObject, "bool objlist::Contains(objlist this, object object)"},
      {ContainsList, "bool objlist::Contains(objlist this, objlist list2)"},
      {AddList, "void objlist::Add(objlist this, objlist list2)"},
      {AddObject, "void objlist::Add(objlist this, object object)"},
      {InsertFront, "void objlist::InsertFront(objlist this, object object)"},
      {RemoveObject, "void objlist::Remove(objlist this, object object)"},
      {RemoveClass, "void objlist::Remove(objlist this, string class)"},
      {RemoveList, "void objlist::Remove(objlist this, objlist list2)"},
      {Clear, "void objlist::Clear(objlist this)"},
      {Destroy, "void objlist::Destroy (objlist this)"},
      {SortByPoint, "void objlist::Sort(objlist this, point pt)"},
      {SetOperation<ObjList::SetOp::kUnion>, "objlist Union       (objlist list1, objlist list2)"},
      {SetOperation<ObjList::SetOp::kIntersection>,
       "objlist Intersection(objlist list1, objlist list2)"},
      {SetOperation<ObjList::SetOp::kSubtraction>,
       "objlist Subtraction (objlist list1, objlist list2)"},
      {ForEachValid, "void objlist::ForEachValid(objlist this, string script)"},
      {RemoveInvalid, "void objlist::RemoveInvalid(objlist this)"},
      {FindMin, "object objlist::FindMin(objlist this, string eval)"},
      {SortByMember, "objlist objlist::Sort(objlist this, string member)"},
      {SortByWorkers, "void objlist::SortByWorkersCountAndPos(objlist this, point pt)"},
      {SortByNeed, "void objlist::SortByNeedDistanceFactor(objlist this, point pt)"},
      {RandomizeScalesColors, "void objlist::RandomizeScalesColors(objlist this)"},
      {FilterByDist, "objlist objlist::FilterByDist(objlist this, point pt, int radius)"},
      {FilterClass, "objlist objlist::FilterClass(objlist this, string class)"},
      {FindNearestInList, "object FindNearest(objlist list, point pt)"},
  };
  for (const Entry& e : kNatives) TAZSC::RegisterNative(e.handler, e.prototype);
  using namespace TAZSC;
  const u16 L = kTypeObjList, O = kTypeObject, I = kTypeInt;
  RegisterNative2(Index, "[", O, L, I);
  // The operators reuse the handlers of Union and Subtraction, so "+" merges the lists as a sorted
  // union and does not append.
  RegisterNative2(SetOperation<ObjList::SetOp::kUnion>, "+", L, L, L);
  RegisterNative2(SetOperation<ObjList::SetOp::kSubtraction>, "-", L, L, L);
}

}  // namespace TAZ
