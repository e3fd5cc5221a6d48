// The built-in value operators of points and boxes, the conversions of points and boxes to text,
// and the console output natives.
#pragma once
#include <cstddef>

#include "TAZSC/scInit.h"

namespace TAZSC {

// Operators on points and boxes by value, in groups, so that the built-ins can number them in
// their operator table's order.
void RegisterPointArithmetic(NativeRegistry& r);   // "+", "-" (point, point); "*", "/" (point, int)
void RegisterPointComparisons(NativeRegistry& r);  // "==", "!=" (point, point)
void RegisterBoxComparisons(NativeRegistry& r);    // "==", "!=" (box, box)
void RegisterPointBoxConversions(NativeRegistry& r);
void RegisterConsoleNatives(NativeRegistry& r);

// Where "Write" and "WriteLn" send their text; null restores the process's standard output.
using ConsoleWriter = void (*)(const char* text, std::size_t length);
void SetConsoleWriter(ConsoleWriter writer);
// Writes to where "Write" and "WriteLn" write.
void WriteConsoleText(const char* text, std::size_t length);

// Built-in natives that the interpreter runs inline, without the call through the native table.
// Each does exactly what its native does; the interpreter falls back to the native whenever the
// inline form cannot apply (a descriptor outside the running frame, too few stack bytes).
enum InlineOp : u8 {
  kInlineNone = 0,
  kInlineIntAdd,
  kInlineIntSub,
  kInlineIntMul,
  kInlineIntAnd,
  kInlineIntOr,
  kInlineIntEq,
  kInlineIntNe,
  kInlineIntLt,
  kInlineIntGt,
  kInlineIntLe,
  kInlineIntGe,
  kInlineIntNegate,
  kInlineIntNot,
  kInlineIntAssign,
  kInlineIntAccPlus,
  kInlineIntAccMinus,
  kInlineBoolAssign,
  kInlineBoolToInt,
  kInlineIntDefault,
  kInlineIntCopy,
  kInlineIntDiscard,
  kInlineIntTruth,
  kInlineBoolCopy,
  kInlineBoolDiscard,
  kInlineBoolTruth,
  kInlineIntArrIndex,  // "[" of an intarray in the running frame, at an index it already holds
  kInlineBoolAnd,
  kInlineBoolOr,
  kInlineIntDiv,  // "/" and "%" of ints; a zero divisor and INT_MIN / -1 stay with the native
  kInlineIntMod,
  // Reached through CONS_I and CONS_B, not CALL: last, past the ops a decoded CALL names.
  kInlineIntConst,
  kInlineBoolConst,
};
// Native number -> InlineOp; rebuilt with the built-ins at every start of the script system.
extern u8 g_InlineOps[kNativeSlots];
// Raised whenever the table above is filled again: decoded code built from it is then stale.
extern u32 g_InlineOpsGeneration;
void RecordInlineOps(NativeRegistry& r);

// "(x, y)" for a point without height (z 0x7FFFFFFF), else "(x, y, z)".
void FormatPointText(char* out, std::size_t size, s32 x, s32 y, s32 z);

}  // namespace TAZSC
