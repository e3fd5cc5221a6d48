#include "TAZSC/scFuncOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "TAZSC/scArray.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC {

namespace {

constexpr s32 kNoHeight = 0x7FFFFFFF;

struct PointValue {
  s32 x, y, z;
};
struct BoxValue {
  s32 v[6];
};
struct FixedView {
  s32 count;
  Descriptor first;
};
static_assert(sizeof(FixedView) == 12);

template <typename T>
T PopValue(CInterpreter& in) {
  T v{};
  in.Pop(&v, sizeof v);
  return v;
}

void PushOwnedString(CInterpreter& in, ScriptString* s) {
  if (!in.PushManaged(ScriptString::RefOf(s), kTypeString)) ScriptString::Release(s);
}

// The target of a descriptor operand: null (after the message) for the null descriptor or a block
// that is gone.
void* Target(CInterpreter& in, Descriptor d, const char* name) {
  void* at = d.IsNull() ? nullptr : d.Resolve();
  if (!at) ReportScriptError(in, "Invalid descriptor in %s", name);
  return at;
}

CellRef RefAt(const void* at) {
  CellRef r;
  std::memcpy(&r, at, 4);
  return r;
}

// --- string append ---

s32 CStrCat(CInterpreter& in) {
  ScriptString* s = in.PopString();
  Descriptor d = in.PopDescriptor();
  if (void* at = Target(in, d, "CStrCat")) {
    ScriptString* t = ScriptString::FromRef(RefAt(at));
    std::size_t lt = t ? t->Length() : 0, ls = s ? s->Length() : 0;
    // The cell's reference passes to MakeWritable, which copies a shared string.
    ScriptString* w = ScriptString::MakeWritable(t, lt + ls);
    if (w && ls) std::memcpy(w->Text() + lt, s->Text(), ls + 1);
    CellRef r = ScriptString::RefOf(w);
    std::memcpy(at, &r, 4);
  }
  ScriptString::Release(s);
  return kNativeDone;
}

// --- points ---

s32 PointAdd(CInterpreter& in) {
  PointValue b = PopValue<PointValue>(in), a = PopValue<PointValue>(in);
  PointValue r{s32(u32(a.x) + u32(b.x)), s32(u32(a.y) + u32(b.y)),
               a.z == kNoHeight || b.z == kNoHeight ? kNoHeight : s32(u32(a.z) + u32(b.z))};
  in.Push(&r, sizeof r);
  return kNativeDone;
}
s32 PointSub(CInterpreter& in) {
  PointValue b = PopValue<PointValue>(in), a = PopValue<PointValue>(in);
  PointValue r{s32(u32(a.x) - u32(b.x)), s32(u32(a.y) - u32(b.y)),
               a.z == kNoHeight || b.z == kNoHeight ? kNoHeight : s32(u32(a.z) - u32(b.z))};
  in.Push(&r, sizeof r);
  return kNativeDone;
}
s32 PointScale(CInterpreter& in) {
  s32 k = in.PopInt();
  PointValue a = PopValue<PointValue>(in);
  PointValue r{s32(u32(a.x) * u32(k)), s32(u32(a.y) * u32(k)),
               a.z == kNoHeight ? kNoHeight : s32(u32(a.z) * u32(k))};
  in.Push(&r, sizeof r);
  return kNativeDone;
}
// Truncating division that cannot trap on INT_MIN / -1.
s32 Quotient(s32 a, s32 k) { return k == -1 ? s32(0u - u32(a)) : a / k; }
s32 PointDivide(CInterpreter& in) {
  s32 k = in.PopInt();
  PointValue a = PopValue<PointValue>(in);
  PointValue r{0, 0, kNoHeight};
  if (k != 0)
    r = {Quotient(a.x, k), Quotient(a.y, k), a.z == kNoHeight ? kNoHeight : Quotient(a.z, k)};
  in.Push(&r, sizeof r);
  return kNativeDone;
}
template <typename T, bool Equal>
s32 CompareBytes(CInterpreter& in) {
  T b = PopValue<T>(in), a = PopValue<T>(in);
  in.PushBool((std::memcmp(&a, &b, sizeof(T)) == 0) == Equal);
  return kNativeDone;
}
// The assignments of plain values: PointCopy, BoxCopy, IntArrFixedAssign.
template <typename T>
s32 StoreValue(CInterpreter& in, const char* name) {
  T v = PopValue<T>(in);
  Descriptor d = in.PopDescriptor();
  if (void* at = Target(in, d, name)) std::memcpy(at, &v, sizeof v);
  return kNativeDone;
}
s32 PointCopy(CInterpreter& in) { return StoreValue<PointValue>(in, "PointCopy"); }
s32 BoxCopy(CInterpreter& in) { return StoreValue<BoxValue>(in, "BoxCopy"); }
s32 IntArrFixedAssign(CInterpreter& in) { return StoreValue<FixedView>(in, "IntArrFixedAssign"); }

// --- arrays and maps ---

// The container a descriptor names: the descriptor points at the value cell holding its CellRef.
template <typename T>
T* ContainerAt(CInterpreter& in, Descriptor d, const char* name) {
  void* at = Target(in, d, name);
  if (!at) return nullptr;
  T* c = T::FromRef(RefAt(at));
  if (!c) ReportScriptError(in, "Invalid descriptor in %s", name);
  return c;
}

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
  if (to && from && to != from) *to = *from;
  return kNativeDone;
}
s32 IntArrAssign(CInterpreter& in) { return ContainerAssign<CKQSCArrayInt>(in, "IntArrAssign"); }
s32 StrArrAssign(CInterpreter& in) { return ContainerAssign<CKQSCArrayStr>(in, "StrArrAssign"); }
s32 StrMapAssign(CInterpreter& in) { return ContainerAssign<CKQSCStrMap>(in, "StrMapAssign"); }

// Element descriptors; on a bad descriptor the null descriptor is pushed, so the stack stays
// balanced and the caller's use of it reports or stops the script.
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
    r.handle = a->GetHandle();
    r.offset = a->ElementIndex(i) * s32(ElementSize);
  }
  in.PushDescriptor(r);
  return kNativeDone;
}
s32 IntArrIndex(CInterpreter& in) { return ArrayIndex<CKQSCArrayInt, 4>(in, "IntArrIndex"); }
s32 StrArrIndex(CInterpreter& in) {
  return ArrayIndex<CKQSCArrayStr, sizeof(StringCell)>(in, "StrArrIndex");
}
s32 StrMapIndex(CInterpreter& in) {
  ScriptString* key = in.PopString();
  Descriptor d = in.PopDescriptor();
  Descriptor r;
  if (CKQSCStrMap* m = ContainerAt<CKQSCStrMap>(in, d, "StrMapIndex")) {
    s32 index = m->IndexOf(key);
    r.handle = m->GetHandle();
    r.offset = index * s32(sizeof(StringCell));
  }
  ScriptString::Release(key);
  in.PushDescriptor(r);
  return kNativeDone;
}

// --- fixed arrays ---

s32* FixedElements(FixedView& v) {
  if (v.count <= 0 || v.first.IsNull()) return nullptr;
  return static_cast<s32*>(v.first.Resolve());
}

s32 FixedIndex(CInterpreter& in) {
  s32 i = in.PopInt();
  FixedView v = PopValue<FixedView>(in);
  Descriptor r = v.first;
  if (i >= 0 && i < v.count) {
    r.offset = s32(u32(r.offset) + u32(i) * 4u);
  } else {
    ReportScriptError(in, "Trying to access element with index outside of array boundaries");
  }
  in.PushDescriptor(r);
  return kNativeDone;
}

template <int Sign>
s32 FixedAccumulate(CInterpreter& in) {
  FixedView b = PopValue<FixedView>(in), a = PopValue<FixedView>(in);
  s32* pa = FixedElements(a);
  s32* pb = FixedElements(b);
  if (pa && pb) {
    s32 n = std::min(a.count, b.count);
    for (s32 i = 0; i < n; ++i) {
      s32 x, y;
      std::memcpy(&x, pa + i, 4);
      std::memcpy(&y, pb + i, 4);
      x = s32(Sign > 0 ? u32(x) + u32(y) : u32(x) - u32(y));
      std::memcpy(pa + i, &x, 4);
    }
  }
  in.Push(&a, sizeof a);
  return kNativeDone;
}

enum FixedCmp { kEq, kNe, kGt, kGe, kLt, kLe };
template <FixedCmp Op>
s32 FixedCompare(CInterpreter& in) {
  FixedView b = PopValue<FixedView>(in), a = PopValue<FixedView>(in);
  s32* pa = FixedElements(a);
  s32* pb = FixedElements(b);
  s32 n = std::min(a.count, b.count);
  if (n < 0 || !pa || !pb) n = 0;
  bool result;
  if (Op == kEq || Op == kNe) {
    bool equal = a.count == b.count;
    for (s32 i = 0; i < n && equal; ++i) equal = std::memcmp(pa + i, pb + i, 4) == 0;
    result = Op == kEq ? equal : !equal;
  } else {
    result = true;
    for (s32 i = 0; i < n && result; ++i) {
      s32 x, y;
      std::memcpy(&x, pa + i, 4);
      std::memcpy(&y, pb + i, 4);
      result = Op == kGt ? x > y : Op == kGe ? x >= y : Op == kLt ? x < y : x <= y;
    }
  }
  in.PushBool(result);
  return kNativeDone;
}

// --- conversions ---

void PointText(char* out, std::size_t size, const PointValue& p) {
  if (p.z == kNoHeight)
    std::snprintf(out, size, "(%d, %d)", int(p.x), int(p.y));
  else
    std::snprintf(out, size, "(%d, %d, %d)", int(p.x), int(p.y), int(p.z));
}
s32 PointToString(CInterpreter& in) {
  PointValue p = PopValue<PointValue>(in);
  char text[64];
  PointText(text, sizeof text, p);
  PushOwnedString(in, ScriptString::New(text));
  return kNativeDone;
}
s32 BoxToString(CInterpreter& in) {
  BoxValue b = PopValue<BoxValue>(in);
  char lo[64], hi[64], text[140];
  PointText(lo, sizeof lo, {b.v[0], b.v[1], b.v[2]});
  PointText(hi, sizeof hi, {b.v[3], b.v[4], b.v[5]});
  std::snprintf(text, sizeof text, "%s- %s", lo, hi);
  PushOwnedString(in, ScriptString::New(text));
  return kNativeDone;
}

// --- console ---

ConsoleWriter g_Writer = nullptr;

void WriteText(const char* text, std::size_t length) {
  if (g_Writer) {
    g_Writer(text, length);
  } else {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
  }
}
template <bool Line>
s32 WriteInt(CInterpreter& in) {
  char text[16];
  int n = std::snprintf(text, sizeof text, Line ? "%d\n" : "%d", int(in.PopInt()));
  WriteText(text, std::size_t(n));
  return kNativeDone;
}
template <bool Line>
s32 WriteString(CInterpreter& in) {
  ScriptString* s = in.PopString();
  const char* text = ScriptString::TextOf(s);
  WriteText(text, std::strlen(text));
  if (Line) WriteText("\n", 1);
  ScriptString::Release(s);
  return kNativeDone;
}

}  // namespace

void SetConsoleWriter(ConsoleWriter writer) { g_Writer = writer; }
void WriteConsoleText(const char* text, std::size_t length) { WriteText(text, length); }

u8 g_InlineOps[kNativeSlots] = {};

void RecordInlineOps(NativeRegistry& r) {
  std::memset(g_InlineOps, 0, sizeof g_InlineOps);
  Compiler* c = r.GetCompiler();
  if (!c) return;
  const u16 I = kTypeInt, B = kTypeBool, P = kTypePointer;
  auto slot = [](u16 type, u32 k) { return kTypeCallbackSlots * type + k; };
  g_InlineOps[slot(I, kSlotDefault)] = kInlineIntDefault;
  g_InlineOps[slot(I, kSlotCopy)] = kInlineIntCopy;
  g_InlineOps[slot(I, kSlotDiscard)] = kInlineIntDiscard;
  g_InlineOps[slot(I, kSlotTruth)] = kInlineIntTruth;
  g_InlineOps[slot(B, kSlotCopy)] = kInlineBoolCopy;
  g_InlineOps[slot(B, kSlotDiscard)] = kInlineBoolDiscard;
  g_InlineOps[slot(B, kSlotTruth)] = kInlineBoolTruth;
  g_InlineOps[c->m_IntConstNative] = kInlineIntConst;
  g_InlineOps[c->m_BoolConstNative] = kInlineBoolConst;
  for (u32 k = 0; k < c->m_Types[B].conversionCount; ++k)
    if (c->m_Types[B].conversions[k].target == I)
      g_InlineOps[c->m_Types[B].conversions[k].native] = kInlineBoolToInt;
  struct Entry {
    const char* name;
    std::initializer_list<u16> params;
    InlineOp op;
  };
  const Entry entries[] = {
      {"+", {I, I}, kInlineIntAdd},
      {"-", {I, I}, kInlineIntSub},
      {"*", {I, I}, kInlineIntMul},
      {"&", {I, I}, kInlineIntAnd},
      {"|", {I, I}, kInlineIntOr},
      {"==", {I, I}, kInlineIntEq},
      {"!=", {I, I}, kInlineIntNe},
      {"<", {I, I}, kInlineIntLt},
      {">", {I, I}, kInlineIntGt},
      {"<=", {I, I}, kInlineIntLe},
      {">=", {I, I}, kInlineIntGe},
      {"-", {I}, kInlineIntNegate},
      {"!", {I}, kInlineIntNot},
      {"=", {u16(I | P), I}, kInlineIntAssign},
      {"+=", {u16(I | P), I}, kInlineIntAccPlus},
      {"-=", {u16(I | P), I}, kInlineIntAccMinus},
      {"=", {u16(B | P), B}, kInlineBoolAssign},
  };
  // Only the built-ins are registered at this point, so each name and signature is theirs.
  for (const FunctionEntry& e : c->m_Functions)
    for (const Entry& want : entries)
      if (!e.isScript && e.name == want.name && e.paramCount == want.params.size() &&
          std::equal(want.params.begin(), want.params.end(), e.params))
        g_InlineOps[e.native] = want.op;
}

void RegisterOperatorNatives(NativeRegistry& r) {
  const u16 I = kTypeInt, B = kTypeBool, S = kTypeString, Pt = kTypePoint, Bx = kTypeBox,
            IA = kTypeIntArray, SA = kTypeStrArray, SM = kTypeStrMap, F = kTypeIntArrFixed,
            P = kTypePointer;
  auto add = [&r](NativeHandler h, const char* name, u16 ret, std::initializer_list<u16> types) {
    r.AddNativeTyped(h, name, ret, u32(types.size()), types.begin());
  };
  add(CStrCat, "+=", 0, {u16(S | P), S});
  add(PointAdd, "+", Pt, {Pt, Pt});
  add(PointSub, "-", Pt, {Pt, Pt});
  add(PointScale, "*", Pt, {Pt, I});
  add(PointDivide, "/", Pt, {Pt, I});
  add(PointCopy, "=", 0, {u16(Pt | P), Pt});
  add(CompareBytes<PointValue, true>, "==", B, {Pt, Pt});
  add(CompareBytes<PointValue, false>, "!=", B, {Pt, Pt});
  add(BoxCopy, "=", 0, {u16(Bx | P), Bx});
  add(CompareBytes<BoxValue, true>, "==", B, {Bx, Bx});
  add(CompareBytes<BoxValue, false>, "!=", B, {Bx, Bx});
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

void RegisterPointBoxConversions(NativeRegistry& r) {
  r.AddConversion(kTypePoint, kTypeString, PointToString, 50);
  r.AddConversion(kTypeBox, kTypeString, BoxToString, 50);
}

void RegisterConsoleNatives(NativeRegistry& r) {
  r.AddNative(WriteInt<false>, "void Write(int nValue)", true);
  r.AddNative(WriteInt<true>, "void WriteLn(int nValue)", true);
  r.AddNative(WriteString<false>, "void Write(string message)", true);
  r.AddNative(WriteString<true>, "void WriteLn(string message)", true);
}

}  // namespace TAZSC
