// The built-in types, operator symbols, operators and conversions, and the natives that the
// interpreter itself relies on.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "KOB/crDebug.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scFuncDesc.h"
#include "TAZSC/scFuncFile.h"
#include "TAZSC/scFuncNum.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scPersist.h"
#include "TAZSC/scTrace.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC {

// Stack handlers for the built-in script values: how each type is defaulted, copied, discarded and
// tested for truth, the operators on int, bool and string, two conversions, and the natives that
// pause or end a script. A handler pops its operands from the interpreter with the rightmost
// first, pushes its result and returns a status telling the interpreter whether it is done, must
// be called again or ends the script. Plain values travel as raw bytes, while strings and
// containers travel as references whose ownership moves with the stack slot. RegisterBuiltins ties
// the handlers to type ids, operator symbols and signatures.
constexpr s32 kReportedLines = 5;

namespace {
// Null until a reporter is set, and while it is null errors go straight to the log.
ScriptErrorReporter g_ErrorReporter = nullptr;
}  // namespace

void SetScriptErrorReporter(ScriptErrorReporter reporter) { g_ErrorReporter = reporter; }

void ReportScriptError(CInterpreter& in, const char* format, ...) {
  // vsnprintf cuts a longer message to 1023 characters and still terminates it.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  (void)in;
  // The running script's name and line, then the last lines it executed.
  if (g_ErrorReporter) {
    // The reporter puts it on the console, which writes it to the log: logging it here as well
    // would give every error twice.
    g_ErrorReporter(text);
  } else {
    KOB_ERROR(g_CatScript, "%s %s", GetCurrentScriptLocation(), text);
  }
  // Runs on both paths, so the executed lines follow the message whichever way it was sent.
  ScTrace::Dump(kReportedLines);
}

namespace {

constexpr s32 kNoHeight = 0x7FFFFFFF;

// Raw copy, fit only for types that own nothing: a reference copied this way would not be counted.
// Without a valid address nothing is pushed, yet the status is still done.
template <u32 N>
s32 CopyBytes(CInterpreter& in) {
  if (const u8* at = in.GetCallAddress(N)) in.Push(at, N);
  return kNativeDone;
}

// The 4-byte reference at the call address; 0 (and a fault) without one.
CellRef RefAtCallAddress(CInterpreter& in) {
  CellRef r = 0;
  if (const u8* at = in.GetCallAddress(4)) std::memcpy(&r, at, 4);
  return r;
}
template <u32 N>
s32 DropBytes(CInterpreter& in) {
  in.Drop(N);
  return kNativeDone;
}
// Writes nothing itself, so the zero value depends on Reserve clearing the bytes it adds.
template <u32 N>
s32 PushZeros(CInterpreter& in) {
  in.Reserve(N);
  return kNativeDone;
}

// int
s32 IntTruth(CInterpreter& in) { return in.PopInt() != 0; }

// bool: the default is written as 0; a saved data block holds it raw, so it is never left
// uninitialised.
s32 BoolCopy(CInterpreter& in) {
  // A missing address pushes false, so one value is pushed either way, unlike CopyBytes. Any
  // nonzero byte counts as true.
  const u8* at = in.GetCallAddress(1);
  in.PushBool(at && *at != 0);
  return kNativeDone;
}
s32 BoolTruth(CInterpreter& in) { return in.PopBool(); }

// point and box
s32 PointDefault(CInterpreter& in) {
  s32 v[3] = {0, 0, kNoHeight};
  in.Push(v, sizeof v);
  return kNativeDone;
}
s32 BoxDefault(CInterpreter& in) {
  // Minimum corner first, then maximum, each as x, y, z; Args::PopBox reads the six numbers in
  // this same order.
  s32 v[6] = {0, 0, kNoHeight, 0, 0, kNoHeight};
  in.Push(v, sizeof v);
  return kNativeDone;
}

// string
// Pushes a string the caller holds one reference of; a full stack drops the reference.
void PushOwned(CInterpreter& in, ScriptString* s) {
  // Unlike Args::PushOwned, a null string is handed on as it is, not replaced by the shared empty
  // string.
  if (!in.PushManaged(ScriptString::RefOf(s), kTypeString)) ScriptString::Release(s);
}

s32 StringDefault(CInterpreter& in) {
  // The empty string is shared, so the stack slot takes a reference of its own for StringDiscard
  // to release later.
  PushOwned(in, ScriptString::AddRef(GetDefaultEmptyString()));
  return kNativeDone;
}
// Copying shares the text and only raises its count, so code that changes a string must go through
// MakeWritable first, as StringConcat does.
s32 StringCopy(CInterpreter& in) {
  CellRef r = RefAtCallAddress(in);
  PushOwned(in, ScriptString::AddRef(ScriptString::FromRef(r)));
  return kNativeDone;
}
s32 StringDiscard(CInterpreter& in) {
  ScriptString::Release(in.PopString());
  return kNativeDone;
}

// Containers: each value owns its container.
template <typename T, u16 Id>
s32 ContainerDefault(CInterpreter& in) {
  T* made = new T();
  // The stack owns the container once the push succeeds; on failure it is still ours to delete. T
  // and Id must name the same type, which the compiler cannot check.
  if (!in.PushManaged(made->GetRef(), Id)) delete made;
  return kNativeDone;
}
template <typename T, u16 Id>
s32 ContainerCopy(CInterpreter& in) {
  CellRef r = RefAtCallAddress(in);
  T* source = T::FromRef(r);
  // Needs a new object, because ContainerDiscard deletes without counting: two values sharing one
  // container would delete it twice. A null source becomes an empty container, so there is still a
  // value to push.
  T* copy = source ? new T(*source) : new T();
  if (!in.PushManaged(copy->GetRef(), Id)) delete copy;
  return kNativeDone;
}
template <typename T>
s32 ContainerDiscard(CInterpreter& in) {
  delete T::FromRef(in.PopManaged());
  return kNativeDone;
}

// int operators: the arithmetic wraps like the machine's; division and remainder by zero, and
// INT_MIN / -1, give a defined result and a script error instead of a trap.
s32 IntBinary(CInterpreter& in, s32 (*op)(CInterpreter&, s32, s32)) {
  // The right operand was pushed last and comes off first: for 7 - 2, b is 2 and a is 7.
  s32 b = in.PopInt();
  s32 a = in.PopInt();
  in.PushInt(op(in, a, b));
  return kNativeDone;
}
s32 IntAnd(CInterpreter& in) {
  return IntBinary(in, [](CInterpreter&, s32 a, s32 b) { return a & b; });
}
s32 IntOr(CInterpreter& in) {
  return IntBinary(in, [](CInterpreter&, s32 a, s32 b) { return a | b; });
}
s32 IntPlus(CInterpreter& in) {
  // Signed overflow is undefined in C++, so the sum is taken unsigned: 2147483647 + 1 gives
  // -2147483648.
  return IntBinary(in, [](CInterpreter&, s32 a, s32 b) { return s32(u32(a) + u32(b)); });
}
s32 IntMinus(CInterpreter& in) {
  return IntBinary(in, [](CInterpreter&, s32 a, s32 b) { return s32(u32(a) - u32(b)); });
}
s32 IntTimes(CInterpreter& in) {
  return IntBinary(in, [](CInterpreter&, s32 a, s32 b) { return s32(u32(a) * u32(b)); });
}
s32 IntDivide(CInterpreter& in) {
  return IntBinary(in, [](CInterpreter& in, s32 a, s32 b) {
    if (b == 0) {
      ReportScriptError(in, "Division by zero!");
      return s32(0);
    }
    // The true quotient, 2147483648, is one more than s32 can hold; returning a gives the wrapped
    // value.
    if (a == INT_MIN && b == -1) {
      ReportScriptError(in, "integer division overflow");
      return a;
    }
    // Rounds toward zero: -7 / 2 is -3.
    return a / b;
  });
}
s32 IntModulo(CInterpreter& in) {
  return IntBinary(in, [](CInterpreter& in, s32 a, s32 b) {
    if (b == 0) {
      ReportScriptError(in, "integer remainder by zero");
      return s32(0);
    }
    // The remainder by -1 is 0 for every a, so no error is due, but INT_MIN % -1 can trap in the
    // processor's divide instruction.
    if (b == -1) return s32(0);
    // The sign follows the left operand: -7 % 3 is -1.
    return a % b;
  });
}
s32 IntNegate(CInterpreter& in) {
  // Negating INT_MIN gives INT_MIN again, without an error.
  in.PushInt(s32(0u - u32(in.PopInt())));
  return kNativeDone;
}
s32 IntNot(CInterpreter& in) {
  in.PushBool(in.PopInt() == 0);
  return kNativeDone;
}
template <typename Cmp>
s32 IntCompare(CInterpreter& in) {
  s32 b = in.PopInt();
  s32 a = in.PopInt();
  in.PushBool(Cmp()(a, b));
  return kNativeDone;
}
// bool operators
s32 BoolNot(CInterpreter& in) {
  in.PushBool(!in.PopBool());
  return kNativeDone;
}
// Op 0 is and, 1 is or, and 2 is exclusive or. Both operands are popped into locals first, because
// popping inside && or || could skip the second pop and leave a value on the stack.
template <int Op>
s32 BoolBinary(CInterpreter& in) {
  bool b = in.PopBool();
  bool a = in.PopBool();
  in.PushBool(Op == 0 ? (a && b) : Op == 1 ? (a || b) : (a != b));
  return kNativeDone;
}

// string operators
s32 StringConcat(CInterpreter& in) {
  ScriptString* b = in.PopString();
  ScriptString* a = in.PopString();
  std::size_t la = a ? a->Length() : 0, lb = b ? b->Length() : 0;
  // The result starts as a copy of the left text, so a string shared with other values is not
  // changed. An empty right operand leaves just that copy.
  ScriptString* r = ScriptString::New(ScriptString::TextOf(a), la);
  if (r && lb) {
    // MakeWritable may return a different string, so r must be reassigned before its text is used.
    r = ScriptString::MakeWritable(r, la + lb);
    // Copies the terminator too: for "ab" + "cde", 4 bytes go to offset 2. A nonzero lb implies
    // that b is not null.
    if (r) std::memcpy(r->Text() + la, b->Text(), lb + 1);
  }
  // The operands can go only now, since the copy above still reads b's text.
  ScriptString::Release(a);
  ScriptString::Release(b);
  PushOwned(in, r);
  return kNativeDone;
}
template <bool Equal>
s32 StringCompare(CInterpreter& in) {
  ScriptString* b = in.PopString();
  ScriptString* a = in.PopString();
  // Compares bytes, so case matters, and a null string equals an empty one.
  bool same = std::strcmp(ScriptString::TextOf(a), ScriptString::TextOf(b)) == 0;
  ScriptString::Release(a);
  ScriptString::Release(b);
  in.PushBool(same == Equal);
  return kNativeDone;
}

// conversions
s32 BoolToInt(CInterpreter& in) {
  in.PushInt(in.PopBool() ? 1 : 0);
  return kNativeDone;
}
s32 IntToString(CInterpreter& in) {
  // The longest result, -2147483648, takes 11 characters and a terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(in.PopInt()));
  PushOwned(in, ScriptString::New(text));
  return kNativeDone;
}

// interpreter-level natives
s32 Sleep(CInterpreter& in) {
  // Stack: the int argument, then the one-byte state block holding the first-call flag.
  u8* top = in.Top();
  // Four bytes of argument and one of state must be present before anything below the top is read.
  if (!top || top - in.DataStart() < 5) {
    in.Fault();
    return kNativeKill;
  }
  // On the first call the stack stays untouched, so the next call finds the same argument and
  // state byte. This handler only reads the flag; the sleep finishes when a later call finds it
  // zero.
  if (top[-1]) {
    s32 ms;
    std::memcpy(&ms, top - 5, 4);
    // Sleep(0) still waits, with a time of 1.
    in.SetSleepTime(ms == 0 ? 1u : u32(ms));
    return kNativeNotFinished;
  }
  // The state byte lies above the argument, so it must be dropped first.
  in.Drop(1);
  in.PopInt();
  return kNativeDone;
}
s32 KillScript(CInterpreter&) { return kNativeKill; }

}  // namespace

// Copies the 8-byte descriptor itself, not the data it refers to.
s32 PushDescriptorAt(CInterpreter& in) { return CopyBytes<8>(in); }
s32 DropDescriptor(CInterpreter& in) { return DropBytes<8>(in); }
s32 PushIntConstant(CInterpreter& in) {
  // An int constant is held in the call value itself, while a string constant is read from the
  // call address.
  in.PushInt(in.GetCallValue());
  return kNativeDone;
}
s32 PushStringConstant(CInterpreter& in) {
  const u8* text = in.GetCallAddress(1);
  if (!text) return kNativeDone;
  // Each execution makes a new string, whose one reference passes to the stack.
  PushOwned(in, ScriptString::New(reinterpret_cast<const char*>(text)));
  return kNativeDone;
}
s32 PushBoolConstant(CInterpreter& in) {
  in.PushBool(in.GetCallValue() != 0);
  return kNativeDone;
}
s32 PushNullObject(CInterpreter& in) { return PushZeros<8>(in); }

void RegisterBuiltins(NativeRegistry& r) {
  r.SetDescriptorNatives(PushDescriptorAt, DropDescriptor);
  r.SetConstantNatives(PushIntConstant, PushStringConstant, PushBoolConstant);

  // The handlers after the size are default, copy, discard, truth test and persist. The string and
  // container types supply a persist function, as their cell holds only a reference; plain types
  // pass null.
  r.AddType("int", kTypeInt, kSizeInt, PushZeros<4>, CopyBytes<4>, DropBytes<4>, IntTruth, nullptr);
  r.AddType("point", kTypePoint, kSizePoint, PointDefault, CopyBytes<12>, DropBytes<12>, nullptr,
            nullptr);
  r.AddType("bool", kTypeBool, kSizeBool, PushZeros<1>, BoolCopy, DropBytes<1>, BoolTruth, nullptr);
  r.AddType("box", kTypeBox, kSizeBox, BoxDefault, CopyBytes<24>, DropBytes<24>, nullptr, nullptr);
  r.AddType("string", kTypeString, kSizeManaged, StringDefault, StringCopy, StringDiscard, nullptr,
            PersistStringValue);
  r.AddType("intarray", kTypeIntArray, kSizeManaged, ContainerDefault<CKQSCArrayInt, kTypeIntArray>,
            ContainerCopy<CKQSCArrayInt, kTypeIntArray>, ContainerDiscard<CKQSCArrayInt>, nullptr,
            PersistIntArrayValue);
  r.AddType("stringarray", kTypeStrArray, kSizeManaged,
            ContainerDefault<CKQSCArrayStr, kTypeStrArray>,
            ContainerCopy<CKQSCArrayStr, kTypeStrArray>, ContainerDiscard<CKQSCArrayStr>, nullptr,
            PersistStrArrayValue);
  r.AddType("stringmap", kTypeStrMap, kSizeManaged, ContainerDefault<CKQSCStrMap, kTypeStrMap>,
            ContainerCopy<CKQSCStrMap, kTypeStrMap>, ContainerDiscard<CKQSCStrMap>, nullptr,
            PersistStrMapValue);
  // The 12 bytes are a count and a descriptor of the first element, so a copy refers to the same
  // elements and discarding it frees nothing.
  r.AddType("intarrfixed", kTypeIntArrFixed, kSizeIntArrFixed, PushZeros<12>, CopyBytes<12>,
            DropBytes<12>, nullptr, nullptr);

  // The number is the binding level, lower binding tighter: 2 + 3 * 4 groups as 2 + (3 * 4), as *
  // has 2 and + has 3.
  r.AddOperatorSymbol("[", 0, kOpBracket, kAssocLeft, "]");
  r.AddOperatorSymbol("*", 2, kOpInfix, kAssocLeft);
  r.AddOperatorSymbol("/", 2, kOpInfix, kAssocLeft);
  r.AddOperatorSymbol("%", 2, kOpInfix, kAssocLeft);
  r.AddOperatorSymbol("-", 2, kOpPrefix, kAssocLeft);
  r.AddOperatorSymbol("+", 2, kOpPrefix, kAssocLeft);
  r.AddOperatorSymbol("+", 3, kOpInfix, kAssocLeft);
  r.AddOperatorSymbol("-", 3, kOpInfix, kAssocLeft);
  for (const char* cmp : {"==", "!=", "<", ">", "<=", ">="})
    r.AddOperatorSymbol(cmp, 4, kOpInfix, kAssocLeft);
  // Looser than the comparisons, as in C: a & b == c groups as a & (b == c).
  r.AddOperatorSymbol("&", 5, kOpInfix, kAssocLeft);
  r.AddOperatorSymbol("|", 6, kOpInfix, kAssocLeft);
  r.AddOperatorSymbol("!", 7, kOpPrefix, kAssocLeft);
  r.AddOperatorSymbol("&&", 8, kOpInfix, kAssocLeft);
  r.AddOperatorSymbol("||", 9, kOpInfix, kAssocLeft);
  // Shares its level with || and groups from the left, so a || b ^ c is (a || b) ^ c.
  r.AddOperatorSymbol("^", 9, kOpInfix, kAssocLeft);
  // Assignments group from the right, and = is looser still than += and -=.
  r.AddOperatorSymbol("+=", 10, kOpInfix, kAssocRight);
  r.AddOperatorSymbol("-=", 10, kOpInfix, kAssocRight);
  r.AddOperatorSymbol("=", 11, kOpInfix, kAssocRight);

  const u16 I = kTypeInt, B = kTypeBool, S = kTypeString;
  auto add = [&r](NativeHandler h, const char* name, u16 ret, std::initializer_list<u16> types) {
    r.AddNativeTyped(h, name, ret, u32(types.size()), types.begin());
  };
  // The operator natives, numbered in the order of the operator table: by type, then symbol.
  RegisterDescriptorOperator(r, kIntAccPlus);
  RegisterDescriptorOperator(r, kIntAccMinus);
  add(IntAnd, "&", I, {I, I});
  add(IntOr, "|", I, {I, I});
  add(IntPlus, "+", I, {I, I});
  add(IntMinus, "-", I, {I, I});
  // Shares its name with subtraction; the single operand type tells them apart.
  add(IntNegate, "-", I, {I});
  RegisterDescriptorOperator(r, kIntAssign);
  add(IntTimes, "*", I, {I, I});
  add(IntDivide, "/", I, {I, I});
  add(IntModulo, "%", I, {I, I});
  add(IntCompare<std::equal_to<s32>>, "==", B, {I, I});
  add(IntCompare<std::not_equal_to<s32>>, "!=", B, {I, I});
  add(IntCompare<std::less<s32>>, "<", B, {I, I});
  add(IntCompare<std::greater<s32>>, ">", B, {I, I});
  add(IntCompare<std::less_equal<s32>>, "<=", B, {I, I});
  add(IntCompare<std::greater_equal<s32>>, ">=", B, {I, I});
  add(IntNot, "!", B, {I});
  RegisterDescriptorOperator(r, kBoolAssign);
  add(BoolNot, "!", B, {B});
  add(BoolBinary<0>, "&&", B, {B, B});
  add(BoolBinary<1>, "||", B, {B, B});
  add(BoolBinary<2>, "^", B, {B, B});
  RegisterDescriptorOperator(r, kCStrAssign);
  add(StringConcat, "+", S, {S, S});
  RegisterDescriptorOperator(r, kCStrCat);
  add(StringCompare<true>, "==", B, {S, S});
  add(StringCompare<false>, "!=", B, {S, S});
  RegisterPointArithmetic(r);
  RegisterDescriptorOperator(r, kPointCopy);
  RegisterPointComparisons(r);
  RegisterDescriptorOperator(r, kBoxCopy);
  RegisterBoxComparisons(r);
  // Covers only the containers' operators; named functions such as resize and find are registered
  // by RegisterContainerNatives.
  RegisterContainerOperators(r);

  r.AddConversion(kTypeBool, kTypeInt, BoolToInt, 15);
  r.AddConversion(kTypeInt, kTypeString, IntToString, 50);
  RegisterPointBoxConversions(r);

  const u16 sleepArgs[1] = {I};
  // Needs the latent form, because the handler can return unfinished and expects a state byte
  // above its argument.
  r.AddNativeTypedLatent(Sleep, "Sleep", 0, 1, sleepArgs, 0);
  r.AddNativeTyped(KillScript, "KillScript", 0, 0, nullptr);
  RegisterConsoleNatives(r);
  RegisterNumberTextNatives(r);
  RegisterDescriptorNatives(r);
  RegisterFileNatives(r);
  RecordInlineOps(r);
}

}  // namespace TAZSC
