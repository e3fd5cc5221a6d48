// The built-in operators of points, boxes, arrays, maps and fixed arrays, the string append, the
// conversions of points and boxes to text, and the console output natives.
#pragma once
#include <cstddef>

#include "TAZSC/scInit.h"

namespace TAZSC {

void RegisterOperatorNatives(NativeRegistry& r);
void RegisterPointBoxConversions(NativeRegistry& r);
void RegisterConsoleNatives(NativeRegistry& r);

// Where "Write" and "WriteLn" send their text; null restores the process's standard output.
using ConsoleWriter = void (*)(const char* text, std::size_t length);
void SetConsoleWriter(ConsoleWriter writer);

// Array indexes above this are refused (the default element is used): the storage could not
// grow to them, and their element offsets would not fit a descriptor.
constexpr s32 kMaxArrayIndex = 0x00FFFFFF;

}  // namespace TAZSC
