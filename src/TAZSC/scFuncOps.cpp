/*
 * Implements point and box operators, their text forms and console output as natives that pop raw
 * values and push a result, and fills the table that lets the interpreter bypass some int and bool
 * natives. Points and boxes travel as plain ints, with a reserved z marking a missing height that
 * arithmetic must carry through. Console text goes through one replaceable writer, shared by the
 * script natives and the C++ callers. The inline table is keyed by native number, so it must be
 * refilled after the built-ins are registered and before scripts add functions of their own.
 */
#include "TAZSC/scFuncOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC {

namespace {

// Marks a point without height. FormatPointText tests for the same value, so the two must agree.
constexpr s32 kNoHeight = 0x7FFFFFFF;

// Mirrors the bytes of a point on the script stack. Its size is what gets popped and pushed, and
// CompareBytes compares it bytewise, so it must stay three ints without padding.
struct PointValue {
  s32 x, y, z;
};
// Same rule for a box: the lower corner's x, y, z in v[0] to v[2], the upper corner's in v[3] to
// v[5].
struct BoxValue {
  s32 v[6];
};
template <typename T>
T PopValue(CInterpreter& in) {
  // Zeroed first, so bytes that Pop might leave unwritten have a defined value.
  T v{};
  in.Pop(&v, sizeof v);
  return v;
}

// Takes over the caller's reference to s. A successful push hands it to the stack; when the push
// fails, it is released here, or the string would leak.
void PushOwnedString(CInterpreter& in, ScriptString* s) {
  if (!in.PushManaged(ScriptString::RefOf(s), kTypeString)) ScriptString::Release(s);
}

// --- points ---

s32 PointAdd(CInterpreter& in) {
  PointValue b = PopValue<PointValue>(in), a = PopValue<PointValue>(in);
  // Coordinates are added unsigned so that overflow wraps instead of being undefined. A height
  // missing on either side makes the result heightless: (1, 2) + (3, 4, 5) gives (4, 6).
  PointValue r{s32(u32(a.x) + u32(b.x)), s32(u32(a.y) + u32(b.y)),
               a.z == kNoHeight || b.z == kNoHeight ? kNoHeight : s32(u32(a.z) + u32(b.z))};
  in.Push(&r, sizeof r);
  return kNativeDone;
}
// First argument minus second, which is why the top of the stack goes to b. Heights follow the
// same rule as in addition.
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
  // The missing height must be tested before multiplying: scaled like a number, 0x7FFFFFFF times 2
  // would wrap to -2 and turn up as a real height.
  PointValue r{s32(u32(a.x) * u32(k)), s32(u32(a.y) * u32(k)),
               a.z == kNoHeight ? kNoHeight : s32(u32(a.z) * u32(k))};
  in.Push(&r, sizeof r);
  return kNativeDone;
}
// Truncating division that cannot trap on INT_MIN / -1.
s32 Quotient(s32 a, s32 k) { return k == -1 ? s32(0u - u32(a)) : a / k; }
// A zero divisor does not stop the script; it gives (0, 0) without height. Otherwise each
// coordinate rounds toward zero, so (-7, 7) / 2 gives (-3, 3).
s32 PointDivide(CInterpreter& in) {
  s32 k = in.PopInt();
  PointValue a = PopValue<PointValue>(in);
  PointValue r{0, 0, kNoHeight};
  if (k != 0)
    r = {Quotient(a.x, k), Quotient(a.y, k), a.z == kNoHeight ? kNoHeight : Quotient(a.z, k)};
  in.Push(&r, sizeof r);
  return kNativeDone;
}
// One body for "==" and "!=", with Equal choosing which outcome counts as true. The missing height
// is compared like any other z, so (1, 2) and (1, 2, 0) differ.
template <typename T, bool Equal>
s32 CompareBytes(CInterpreter& in) {
  T b = PopValue<T>(in), a = PopValue<T>(in);
  in.PushBool((std::memcmp(&a, &b, sizeof(T)) == 0) == Equal);
  return kNativeDone;
}
// --- conversions ---

void PointText(char* out, std::size_t size, const PointValue& p) {
  FormatPointText(out, size, p.x, p.y, p.z);
}
s32 PointToString(CInterpreter& in) {
  PointValue p = PopValue<PointValue>(in);
  // Three ints of at most 11 characters plus brackets and separators come to 39, so 64 bytes hold
  // the longest point.
  char text[64];
  PointText(text, sizeof text, p);
  PushOwnedString(in, ScriptString::New(text));
  return kNativeDone;
}
// Joins the two corners as in "(0, 0, 0)- (10, 20, 30)". Two points of at most 39 characters and
// the separator fit in text.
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

// The text is passed with its length, so a writer must not rely on a terminator. Standard output
// is flushed at each write, so the text shows even if the process stops soon after.
void WriteText(const char* text, std::size_t length) {
  if (g_Writer) {
    g_Writer(text, length);
  } else {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
  }
}
// The longest output, "-2147483648" with a line break and terminator, needs 13 of the 16 bytes.
template <bool Line>
s32 WriteInt(CInterpreter& in) {
  char text[16];
  int n = std::snprintf(text, sizeof text, Line ? "%d\n" : "%d", int(in.PopInt()));
  WriteText(text, std::size_t(n));
  return kNativeDone;
}
// The popped reference belongs to this native, and text points into the string, so the release
// must come last. With Line set, an installed writer is called twice: once for the text, once for
// the line break.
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

// Zero is kInlineNone, so a native that is not listed goes through the normal call.
u8 g_InlineOps[kNativeSlots] = {};
u32 g_InlineOpsGeneration = 0;

void RecordInlineOps(NativeRegistry& r) {
  // Raised before the early return below, because clearing the table also makes decoded code
  // stale.
  ++g_InlineOpsGeneration;
  std::memset(g_InlineOps, 0, sizeof g_InlineOps);
  Compiler* c = r.GetCompiler();
  // Without a compiler there are no native numbers to look up; the cleared table is valid and
  // merely leaves everything to the natives.
  if (!c) return;
  const u16 I = kTypeInt, B = kTypeBool, P = kTypePointer;
  // Each type owns a run of kTypeCallbackSlots consecutive native numbers, so slot k of a type
  // lies k places after the start of its run.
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
  // The native for bool to int has no fixed number, so it is found through the conversion's target
  // type.
  for (u32 k = 0; k < c->m_Types[B].conversionCount; ++k)
    if (c->m_Types[B].conversions[k].target == I)
      g_InlineOps[c->m_Types[B].conversions[k].native] = kInlineBoolToInt;
  // An operator is identified by name and exact parameter types together: "-" is listed with two
  // ints and with one, and "=" with an int or a bool target. The pointer bit marks a left operand
  // that is written through or indexed.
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
      {"[", {u16(kTypeIntArray | P), I}, kInlineIntArrIndex},
      {"&&", {B, B}, kInlineBoolAnd},
      {"||", {B, B}, kInlineBoolOr},
      {"/", {I, I}, kInlineIntDiv},
      {"%", {I, I}, kInlineIntMod},
  };
  // Only the built-ins are registered at this point, so each name and signature is theirs.
  for (const FunctionEntry& e : c->m_Functions)
    for (const Entry& want : entries)
      if (!e.isScript && e.name == want.name && e.paramCount == want.params.size() &&
          std::equal(want.params.begin(), want.params.end(), e.params))
        g_InlineOps[e.native] = want.op;
}

namespace {

// The parameter count comes from the list itself, so the two cannot disagree.
void AddOperator(NativeRegistry& r, NativeHandler h, const char* name, u16 ret,
                 std::initializer_list<u16> types) {
  r.AddNativeTyped(h, name, ret, u32(types.size()), types.begin());
}

}  // namespace

// The registration order matters here, as the operators are numbered in sequence. For "*" and "/"
// the point is the left operand, which is why their handlers pop the int first.
void RegisterPointArithmetic(NativeRegistry& r) {
  AddOperator(r, PointAdd, "+", kTypePoint, {kTypePoint, kTypePoint});
  AddOperator(r, PointSub, "-", kTypePoint, {kTypePoint, kTypePoint});
  AddOperator(r, PointScale, "*", kTypePoint, {kTypePoint, kTypeInt});
  AddOperator(r, PointDivide, "/", kTypePoint, {kTypePoint, kTypeInt});
}

void RegisterPointComparisons(NativeRegistry& r) {
  AddOperator(r, CompareBytes<PointValue, true>, "==", kTypeBool, {kTypePoint, kTypePoint});
  AddOperator(r, CompareBytes<PointValue, false>, "!=", kTypeBool, {kTypePoint, kTypePoint});
}

void RegisterBoxComparisons(NativeRegistry& r) {
  AddOperator(r, CompareBytes<BoxValue, true>, "==", kTypeBool, {kTypeBox, kTypeBox});
  AddOperator(r, CompareBytes<BoxValue, false>, "!=", kTypeBool, {kTypeBox, kTypeBox});
}

void RegisterPointBoxConversions(NativeRegistry& r) {
  r.AddConversion(kTypePoint, kTypeString, PointToString, 50);
  r.AddConversion(kTypeBox, kTypeString, BoxToString, 50);
}

// Write and WriteLn each exist for int and string under one name; the prototype's parameter type
// decides which handler a script call reaches.
void RegisterConsoleNatives(NativeRegistry& r) {
  r.AddNative(WriteInt<false>, "void Write(int nValue)", true);
  r.AddNative(WriteInt<true>, "void WriteLn(int nValue)", true);
  r.AddNative(WriteString<false>, "void Write(string message)", true);
  r.AddNative(WriteString<true>, "void WriteLn(string message)", true);
}

// Writes at most size bytes including the terminator. A z of 0 is a real height and is printed:
// (1, 2, 0) keeps all three numbers.
void FormatPointText(char* out, std::size_t size, s32 x, s32 y, s32 z) {
  if (z == 0x7FFFFFFF)
    std::snprintf(out, size, "(%d, %d)", int(x), int(y));
  else
    std::snprintf(out, size, "(%d, %d, %d)", int(x), int(y), int(z));
}

}  // namespace TAZSC
