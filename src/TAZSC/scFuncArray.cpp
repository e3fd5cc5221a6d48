// The natives of "intarray", "stringarray", "stringmap" and "intarrfixed": assignment, indexing,
// size, search, and the element-wise operators of fixed int arrays.
#include <algorithm>
#include <climits>
#include <cstring>

#include "TAZSC/scArray.h"
#include "TAZSC/scFuncDesc.h"

namespace TAZSC {

using namespace Desc;

namespace {

constexpr const char* kOutsideFixed =
    "Trying to access element with index outside of array boundaries";

s32 Load32(const u8* at) {
  s32 v;
  std::memcpy(&v, at, 4);
  return v;
}
void Store32(u8* at, s32 v) { std::memcpy(at, &v, 4); }

// The container a descriptor names: the descriptor points at the value cell holding its CellRef.
template <typename T>
T* ContainerAt(CInterpreter& in, Descriptor d, const char* name) {
  u8* at = d.IsNull() ? nullptr : static_cast<u8*>(d.Resolve(4));
  T* c = at ? T::FromRef(CellRef(Load32(at))) : nullptr;
  if (!c) ReportScriptError(in, "Invalid descriptor in %s", name);
  return c;
}

// --- arrays and maps ---

// Both operands are descriptors; the target keeps its own handle.
template <typename T>
s32 ContainerAssign(CInterpreter& in, const char* name) {
  Descriptor src = in.PopDescriptor();
  Descriptor dst = in.PopDescriptor();
  if (src.IsNull() || dst.IsNull()) {
    ReportScriptError(in, "Invalid descriptor in %s", name);
    return kNativeDone;
  }
  T* to = ContainerAt<T>(in, dst, name);
  T* from = to ? ContainerAt<T>(in, src, name) : nullptr;
  if (to && from && to != from) Guarded(in, name, false, [&] { return *to = *from, true; });
  return kNativeDone;
}
s32 IntArrAssign(CInterpreter& in) { return ContainerAssign<CKQSCArrayInt>(in, "IntArrAssign"); }
s32 StrArrAssign(CInterpreter& in) { return ContainerAssign<CKQSCArrayStr>(in, "StrArrAssign"); }
s32 StrMapAssign(CInterpreter& in) { return ContainerAssign<CKQSCStrMap>(in, "StrMapAssign"); }

// Element descriptors, growing the array; a negative index names the default element. On a bad
// descriptor the null descriptor keeps the stack balanced: a write through it reports, a read ends
// the script.
template <typename T, u32 ElementSize>
s32 ArrayIndex(CInterpreter& in, const char* name) {
  s32 i = in.PopInt();
  Descriptor d = in.PopDescriptor();
  Descriptor r;
  if (T* a = ContainerAt<T>(in, d, name)) {
    if (i > kMaxArrayIndex) {
      ReportScriptError(in, "Array index %d is too large", int(i));
      i = -1;
    }
    r = Guarded(in, name, Descriptor{}, [&] {
      s32 element = a->ElementIndex(i);
      return Descriptor{a->GetHandle(), element * s32(ElementSize)};
    });
  }
  in.PushDescriptor(r);
  return kNativeDone;
}
s32 IntArrIndex(CInterpreter& in) { return ArrayIndex<CKQSCArrayInt, 4>(in, "IntArrIndex"); }
s32 StrArrIndex(CInterpreter& in) {
  return ArrayIndex<CKQSCArrayStr, sizeof(StringCell)>(in, "StrArrIndex");
}

// A negative size gives 0; a size beyond the largest index is refused and leaves the array as it
// was.
template <typename T>
s32 ArrayResize(CInterpreter& in, const char* name) {
  s32 n = in.PopInt();
  if (T* a = ContainerAt<T>(in, in.PopDescriptor(), name)) {
    if (n > kMaxArrayIndex + 1)
      ReportScriptError(in, "Array size %d is too large", int(n));
    else
      Guarded(in, name, false, [&] { return a->Resize(n), true; });
  }
  return kNativeDone;
}

template <typename T>
s32 ArraySize(CInterpreter& in, const char* name) {
  T* a = ContainerAt<T>(in, in.PopDescriptor(), name);
  in.PushInt(a ? a->Size() : -1);
  return kNativeDone;
}

// Slot 0 (the default element) is compared first: a match there gives -1, as does no match.
s32 IntArrFind(CInterpreter& in) {
  s32 v = in.PopInt();
  s32 result = -1;
  if (CKQSCArrayInt* a = ContainerAt<CKQSCArrayInt>(in, in.PopDescriptor(), "IntArrFind")) {
    const std::vector<s32>& s = a->Storage();
    auto it = std::find(s.begin(), s.end(), v);
    if (it != s.end()) result = s32(it - s.begin()) - 1;
  }
  in.PushInt(result);
  return kNativeDone;
}

// Unlike intarray::find the result is the slot itself: the script index + 1, 0 for the default.
s32 StrArrFind(CInterpreter& in) {
  ScriptString* v = in.PopString();
  s32 result = -1;
  if (CKQSCArrayStr* a = ContainerAt<CKQSCArrayStr>(in, in.PopDescriptor(), "StrArrFind")) {
    const char* text = ScriptString::TextOf(v);
    const std::vector<StringCell>& s = a->Storage();
    for (std::size_t k = 0; k < s.size(); ++k)
      if (std::strcmp(ScriptString::TextOf(s[k].Get()), text) == 0) {
        result = s32(k);
        break;
      }
  }
  ScriptString::Release(v);
  in.PushInt(result);
  return kNativeDone;
}

// A missing key is entered first with the empty text.
s32 StrMapIndex(CInterpreter& in) {
  ScriptString* key = in.PopString();
  Descriptor r;
  if (CKQSCStrMap* m = ContainerAt<CKQSCStrMap>(in, in.PopDescriptor(), "StrMapIndex")) {
    r = Guarded(in, "StrMapIndex", Descriptor{}, [&] {
      s32 index = m->IndexOf(key);
      return Descriptor{m->GetHandle(), index * s32(sizeof(StringCell))};
    });
  }
  ScriptString::Release(key);
  in.PushDescriptor(r);
  return kNativeDone;
}

s32 StrMapErase(CInterpreter& in) {
  ScriptString* key = in.PopString();
  if (CKQSCStrMap* m = ContainerAt<CKQSCStrMap>(in, in.PopDescriptor(), "StrMapErase"))
    m->Remove(ScriptString::TextOf(key));
  ScriptString::Release(key);
  return kNativeDone;
}

s32 StrMapExists(CInterpreter& in) {
  ScriptString* key = in.PopString();
  bool found = false;
  if (CKQSCStrMap* m = ContainerAt<CKQSCStrMap>(in, in.PopDescriptor(), "StrMapExists"))
    found = m->Find(ScriptString::TextOf(key)) >= 0;
  ScriptString::Release(key);
  in.PushBool(found);
  return kNativeDone;
}

// --- fixed int arrays ---

struct FixedView {
  s32 count;
  Descriptor first;
};
static_assert(sizeof(FixedView) == 12);

// The first n elements of a view, or null after the bounds message when they do not all lie in
// the block the view's descriptor names. n <= 0 needs no storage and gives a non-null address.
const u8 kNoElements = 0;
u8* Elements(CInterpreter& in, FixedView& v, s32 n) {
  if (n <= 0) return const_cast<u8*>(&kNoElements);
  u8* at = n <= INT_MAX / 4 ? static_cast<u8*>(v.first.Resolve(u32(n) * 4)) : nullptr;
  if (!at) ReportScriptError(in, "%s", kOutsideFixed);
  return at;
}

s32 FixedIndex(CInterpreter& in) {
  s32 i = in.PopInt();
  FixedView v = PopValue<FixedView>(in);
  Descriptor r = v.first;
  if (i >= 0 && i < v.count)
    r.offset = s32(u32(r.offset) + u32(i) * 4u);
  else
    ReportScriptError(in, "%s", kOutsideFixed);
  in.PushDescriptor(r);
  return kNativeDone;
}

s32 IntArrFixedAssign(CInterpreter& in) {
  FixedView v = PopValue<FixedView>(in);
  if (u8* at = Target(in, in.PopDescriptor(), sizeof v, "IntArrFixedAssign"))
    std::memcpy(at, &v, sizeof v);
  return kNativeDone;
}

s32 FixedCount(CInterpreter& in) {
  in.PushInt(PopValue<FixedView>(in).count);
  return kNativeDone;
}

// left[i] += right[i] (or -=) below the smaller count, in the left view's storage.
template <int Sign>
s32 FixedAccumulate(CInterpreter& in) {
  FixedView b = PopValue<FixedView>(in), a = PopValue<FixedView>(in);
  s32 n = std::min(a.count, b.count);
  u8* pa = Elements(in, a, n);
  u8* pb = pa ? Elements(in, b, n) : nullptr;
  if (pa && pb)
    for (s32 i = 0; i < n; ++i) {
      u32 x = u32(Load32(pa + 4 * i)), y = u32(Load32(pb + 4 * i));
      Store32(pa + 4 * i, s32(Sign > 0 ? x + y : x - y));
    }
  in.Push(&a, sizeof a);
  return kNativeDone;
}

enum FixedCmp { kEq, kNe, kGt, kGe, kLt, kLe };

template <FixedCmp Op>
bool Holds(s64 x, s64 y) {
  return Op == kGt ? x > y : Op == kGe ? x >= y : Op == kLt ? x < y : x <= y;
}

// Equality needs equal counts; the orderings hold when they hold for every element below the
// smaller count (so for none at all). A view outside its storage gives false.
template <FixedCmp Op>
s32 FixedCompare(CInterpreter& in) {
  FixedView b = PopValue<FixedView>(in), a = PopValue<FixedView>(in);
  bool result = false;
  if ((Op == kEq || Op == kNe) && a.count != b.count) {
    result = Op == kNe;
  } else {
    s32 n = std::max(std::min(a.count, b.count), 0);
    u8* pa = Elements(in, a, n);
    u8* pb = pa ? Elements(in, b, n) : nullptr;
    if (pa && pb) {
      if (Op == kEq || Op == kNe) {
        bool equal = n == 0 || std::memcmp(pa, pb, std::size_t(n) * 4) == 0;
        result = Op == kEq ? equal : !equal;
      } else {
        result = true;
        for (s32 i = 0; i < n && result; ++i)
          result = Holds<Op>(Load32(pa + 4 * i), Load32(pb + 4 * i));
      }
    }
  }
  in.PushBool(result);
  return kNativeDone;
}

// ia[i] against ia1[i] + ia2[i] below the smallest count; the sum is taken in 64 bits, so it never
// wraps.
template <FixedCmp Op>
s32 CompareSum(CInterpreter& in) {
  FixedView c = PopValue<FixedView>(in), b = PopValue<FixedView>(in), a = PopValue<FixedView>(in);
  s32 n = std::max(std::min({a.count, b.count, c.count}), 0);
  u8* pa = Elements(in, a, n);
  u8* pb = pa ? Elements(in, b, n) : nullptr;
  u8* pc = pb ? Elements(in, c, n) : nullptr;
  bool result = pc != nullptr;
  for (s32 i = 0; i < n && result; ++i)
    result = Holds<Op>(Load32(pa + 4 * i), s64(Load32(pb + 4 * i)) + Load32(pc + 4 * i));
  in.PushBool(result);
  return kNativeDone;
}

s32 IntArrFixedSum(CInterpreter& in) {
  FixedView v = PopValue<FixedView>(in);
  u32 sum = 0;
  if (u8* p = Elements(in, v, v.count))
    for (s32 i = 0; i < v.count; ++i) sum += u32(Load32(p + 4 * i));
  in.PushInt(s32(sum));
  return kNativeDone;
}

// Searches from *idx for the first element equal to v (Find) or different from it (FindDiff);
// *idx is left at the hit, or set to the count when there is none. A negative start searches from
// the first element.
template <bool Equal>
s32 FixedFind(CInterpreter& in) {
  s32 v = in.PopInt();
  Descriptor d = in.PopDescriptor();
  FixedView arr = PopValue<FixedView>(in);
  bool found = false;
  if (u8* idx = Target(in, d, 4, Equal ? "Find" : "FindDiff")) {
    s32 i = std::max(Load32(idx), 0);
    if (i < arr.count) {
      if (u8* p = Elements(in, arr, arr.count)) {
        for (; i < arr.count && !found; ++i) found = (Load32(p + 4 * i) == v) == Equal;
        Store32(idx, found ? i - 1 : arr.count);
      }
    }
  }
  in.PushBool(found);
  return kNativeDone;
}

}  // namespace

void RegisterContainerOperators(NativeRegistry& r) {
  const u16 I = kTypeInt, B = kTypeBool, S = kTypeString, IA = kTypeIntArray, SA = kTypeStrArray,
            SM = kTypeStrMap, F = kTypeIntArrFixed, P = kTypePointer;
  auto add = [&r](NativeHandler h, const char* name, u16 ret, std::initializer_list<u16> types) {
    r.AddNativeTyped(h, name, ret, u32(types.size()), types.begin());
  };
  add(IntArrAssign, "=", 0, {u16(IA | P), u16(IA | P)});
  add(IntArrIndex, "[", u16(I | P), {u16(IA | P), I});
  add(StrArrAssign, "=", 0, {u16(SA | P), u16(SA | P)});
  add(StrArrIndex, "[", u16(S | P), {u16(SA | P), I});
  add(StrMapAssign, "=", 0, {u16(SM | P), u16(SM | P)});
  add(StrMapIndex, "[", u16(S | P), {u16(SM | P), S});
  add(FixedIndex, "[", u16(I | P), {F, I});
  add(IntArrFixedAssign, "=", 0, {u16(F | P), F});
  add(FixedAccumulate<-1>, "-=", F, {F, F});
  add(FixedAccumulate<1>, "+=", F, {F, F});
  add(FixedCompare<kEq>, "==", B, {F, F});
  add(FixedCompare<kNe>, "!=", B, {F, F});
  add(FixedCompare<kGt>, ">", B, {F, F});
  add(FixedCompare<kGe>, ">=", B, {F, F});
  add(FixedCompare<kLt>, "<", B, {F, F});
  add(FixedCompare<kLe>, "<=", B, {F, F});
}

void RegisterContainerNatives(NativeRegistry& r) {
  auto proto = [&r](NativeHandler h, const char* prototype) { r.AddNative(h, prototype, true); };
  proto([](CInterpreter& in) { return ArrayResize<CKQSCArrayInt>(in, "IntArrSize"); },
        "void intarray::resize(intarray *intArr, int nSize)");
  proto([](CInterpreter& in) { return ArraySize<CKQSCArrayInt>(in, "IntArrSize"); },
        "int intarray::size(intarray *intArr)");
  proto(IntArrFind, "int intarray::find(intarray *intArr, int nValue)");
  proto([](CInterpreter& in) { return ArrayResize<CKQSCArrayStr>(in, "StrArrResize"); },
        "void stringarray::resize(stringarray *strArr, int nSize)");
  proto([](CInterpreter& in) { return ArraySize<CKQSCArrayStr>(in, "StrArrSize"); },
        "int stringarray::size(stringarray *strArr)");
  proto(StrArrFind, "int stringarray::find(stringarray *strArr, string strValue)");
  proto(StrMapErase, "void stringmap::erase(stringmap *map, string strKey)");
  proto(StrMapExists, "bool stringmap::exists(stringmap* this, string strKey)");
  proto([](CInterpreter& in) { return ArraySize<CKQSCStrMap>(in, "StrMapSize"); },
        "int stringmap::size(stringmap *map)");
  proto(FixedCount, "int intarrfixed::count(intarrfixed this)");
  proto(CompareSum<kGt>, "bool GreaterThanSum(intarrfixed ia, intarrfixed ia1, intarrfixed ia2)");
  proto(CompareSum<kGe>,
        "bool GreaterEqualThanSum(intarrfixed ia, intarrfixed ia1, intarrfixed ia2)");
  proto(CompareSum<kLt>, "bool LessThanSum(intarrfixed ia, intarrfixed ia1, intarrfixed ia2)");
  proto(CompareSum<kLe>, "bool LessEqualThanSum(intarrfixed ia, intarrfixed ia1, intarrfixed ia2)");
  proto(IntArrFixedSum, "int IntArrFixedSum(intarrfixed ia)");
  proto(FixedFind<true>, "bool Find(intarrfixed arr, int *idx, int v)");
  proto(FixedFind<false>, "bool FindDiff(intarrfixed arr, int *idx, int v)");
}

}  // namespace TAZSC
