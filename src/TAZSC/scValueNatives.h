// The value callbacks of the built-in types, the literal and descriptor natives, and the report
// of run-time script errors.
#pragma once
#include "TAZSC/scNative.h"

namespace TAZSC {

// Logs a run-time script error with the running script's line; the script goes on.
void ReportScriptError(CInterpreter& in, const char* format, ...);
// Where ReportScriptError sends the formatted text (without the location) instead of the log;
// null restores the log.
using ScriptErrorReporter = void (*)(const char* text);
void SetScriptErrorReporter(ScriptErrorReporter reporter);

s32 PushDescriptorAt(CInterpreter& in);  // copy: the 8 bytes at the call address
s32 DropDescriptor(CInterpreter& in);
s32 PushIntConstant(CInterpreter& in);
s32 PushStringConstant(CInterpreter& in);
s32 PushBoolConstant(CInterpreter& in);
s32 PushNullObject(CInterpreter& in);  // two zero words

}  // namespace TAZSC
