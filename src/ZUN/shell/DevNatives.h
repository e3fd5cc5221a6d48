// The script natives that print to the console, assert and support script development, and the
// error report raised for a game object while one of its scripts runs.
#pragma once
#include <string>

#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"

namespace KOB::Debug {
class Category;
}

namespace ZUN {

// The log category of failed assertions and object error reports: enabled, echoed to the console.
KOB::Debug::Category& ScriptAssertCategory();

// "(x, y)" for a point on the ground, "(x, y, z)" for one with a height.
std::string FormatPoint(const KOB::Point& pt);

// Writes where the running script stands, the object's class and current command, its last
// executed commands and its call stack to "ScriptAssert", when that category is enabled. A handle
// that names no object writes the location alone.
void ReportObjectScriptError(KOB::s32 object);

// print in all its forms, error, object::print, object::PrintExecutedCommands, Assert,
// object::Assert, Crash, ResetProfile, ResetMemStats, Recompile and ReloadScripts.
void RegisterDevNatives();

}  // namespace ZUN
