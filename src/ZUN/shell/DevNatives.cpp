/*
 * Gives scripts their console printing, assertions and developer commands. RegisterDevNatives
 * binds C++ handlers to script prototypes; a handler pops its arguments from the interpreter, last
 * parameter first, does its work and returns kNativeDone even after bad input. Printed text goes
 * through PrintMessage and complaints about arguments through ReportScriptError. Failed assertions
 * go instead to the ScriptAssert log category, with the place where the running script stands.
 */
#include "ZUN/shell/DevNatives.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <exception>

#include "KOB/crAllocator.h"
#include "KOB/crDebug.h"
#include "KOB/crProfiler.h"
#include "TAZ/geClass.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncDesc.h"
#include "TAZSC/scFuncFile.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scTrace.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameRequests.h"

namespace ZUN {

KOB::Debug::Category& ScriptAssertCategory() {
  // Built on the first call and shared by every later one, so the enabled flag tested below is the
  // same for all reports.
  static KOB::Debug::Category category("ScriptAssert", true, 1);
  return category;
}

std::string FormatPoint(const KOB::Point& pt) {
  // Large enough for the longest result: three numbers of up to 11 characters with sign, six
  // characters of punctuation and the terminator make 40.
  char text[48];
  if (pt.z == KOB::kNoHeight)
    std::snprintf(text, sizeof text, "(%d, %d)", int(pt.x), int(pt.y));
  else
    std::snprintf(text, sizeof text, "(%d, %d, %d)", int(pt.x), int(pt.y), int(pt.z));
  return text;
}

namespace {

constexpr char kUnknownScript[] = "-- unknown script --";

// Where the running script stands: its location for a file script, the text itself for an
// inline one; null without a running script.
const char* ScriptWhere() {
  const char* name = TAZSC::GetCurrentScriptName();
  if (!name) return nullptr;
  // An inline script's name is its own source text, so it serves as the location.
  if (TAZSC::IsInlineScript(name)) return name;
  const char* where = TAZSC::GetCurrentScriptLocation();
  return where && *where ? where : kUnknownScript;
}

void WriteAssertion() {
  KOB::Debug::Category& cat = ScriptAssertCategory();
  if (!cat.enabled) return;
  const char* where = ScriptWhere();
  // The location may be script text containing percent signs, so it is passed as an argument and
  // not as the format.
  KOB::Debug::Error(cat, "%s", where ? where : "Assertion failed outside a script");
}

}  // namespace

void ReportObjectScriptError(KOB::s32 object) {
  KOB::Debug::Category& cat = ScriptAssertCategory();
  if (!cat.enabled) return;
  const TAZ::GameObject* o = TAZ::GameObject::FromHandle(object);
  const char* where = ScriptWhere();
  if (!where) where = kUnknownScript;
  // Without an object there is no class, command or history to ask for, so the report stops at the
  // location.
  if (!o) {
    KOB::Debug::Error(cat, "%s", where);
    return;
  }
  const TAZ::IClass* cls = o->GetClass();
  KOB::Debug::Error(cat, "%s[class %s; cur cmd : %s]\n", where, cls ? cls->GetName() : "",
                    o->GetQueueCommandName(0).c_str());
  // The temporary strings live until the call ends, so their c_str() pointers stay valid while the
  // message is formatted.
  KOB::Debug::Error(cat, "\n%s\n%s", o->GetCommandHistory(5).c_str(), o->GetCallStack().c_str());
}

namespace {

using KOB::s32;
using TAZSC::CInterpreter;
using TAZSC::Descriptor;
using TAZSC::kNativeDone;
using TAZSC::Args::PopHandle;
using TAZSC::Args::PopText;

s32 PrintInt(CInterpreter& in) {
  PrintMessage(std::to_string(in.PopInt()));
  return kNativeDone;
}
s32 PrintPInt(CInterpreter& in) {
  Descriptor d = TAZSC::Desc::PopValue<Descriptor>(in);
  if (d.IsNull()) {
    ReportScriptError("Invalid descriptor in PrintPInt");
    return kNativeDone;
  }
  // Resolve is asked for the full size of the value; when it gives null, nothing is printed. The
  // bytes are then copied out, so the address needs no particular alignment.
  if (const void* at = d.Resolve(sizeof(s32))) {
    s32 v;
    std::memcpy(&v, at, sizeof v);
    PrintMessage(std::to_string(v));
  }
  return kNativeDone;
}
s32 PrintPoint(CInterpreter& in) {
  PrintMessage(FormatPoint(TAZSC::Args::PopPoint(in)));
  return kNativeDone;
}
s32 PrintPPoint(CInterpreter& in) {
  Descriptor d = TAZSC::Desc::PopValue<Descriptor>(in);
  if (d.IsNull()) {
    ReportScriptError("Invalid descriptor in PrintPPoint");
    return kNativeDone;
  }
  if (const void* at = d.Resolve(sizeof(KOB::Point))) {
    KOB::Point pt;
    std::memcpy(&pt, at, sizeof pt);
    PrintMessage(FormatPoint(pt));
  }
  return kNativeDone;
}
s32 PrintObject(CInterpreter& in) {
  PrintMessage(TAZ::DescribeObject(TAZ::GameObject::FromHandle(PopHandle(in))));
  return kNativeDone;
}
s32 PrintObjList(CInterpreter& in) {
  TAZ::ObjList* list = TAZ::ObjList::FromRef(in.PopManaged());
  if (list) {
    PrintMessage(list->ToString());
    // The reference obtained from FromRef is given back here, after the text has been made from
    // the list.
    TAZ::ObjList::Release(list);
  } else {
    PrintMessage("[]");
  }
  return kNativeDone;
}
s32 ObjectPrint(CInterpreter& in) {
  // The string is the last parameter and so comes off the stack before the object handle.
  const std::string text = PopText(in);
  const TAZ::GameObject* o = TAZ::GameObject::FromHandle(PopHandle(in));
  if (!o)
    ReportScriptError("Invalid object in function object::print");
  else if (o->IsDebug())
    PrintMessage(text);
  return kNativeDone;
}
s32 PrintExecutedCommands(CInterpreter& in) {
  const TAZ::GameObject* o = TAZ::GameObject::FromHandle(PopHandle(in));
  if (!o)
    ReportScriptError("Invalid object in function object::PrintExecutedCommands");
  else if (o->IsDebug())
    PrintMessage(o->GetCommandHistory(0));
  return kNativeDone;
}
s32 Assert(CInterpreter& in) {
  if (!in.PopBool()) WriteAssertion();
  return kNativeDone;
}
s32 ObjectAssert(CInterpreter& in) {
  const bool cond = in.PopBool();
  // The handle is popped even when the condition holds, so that both arguments have left the stack
  // before the early return.
  const s32 h = PopHandle(in);
  if (cond) return kNativeDone;
  // A handle that no longer names an object still reports the failure, as a plain assertion.
  if (TAZ::GameObject::FromHandle(h))
    ReportObjectScriptError(h);
  else
    WriteAssertion();
  return kNativeDone;
}
// Ends the program through the critical-error path, which writes the crash report.
s32 Crash(CInterpreter&) {
  KOB::Debug::CriticalShown(KOB::Debug::g_CatDebug, "Crash requested by a script (%s).",
                            TAZSC::GetCurrentScriptLocation());
}
s32 ResetProfile(CInterpreter& in) {
  const std::string file = PopText(in);
  if (KOB::Profiler* p = KOB::Profiler::Get()) {
    // Saving comes before the reset, which would otherwise discard the figures to be written. An
    // empty name only resets.
    if (!file.empty()) p->Save(file.c_str());
    p->Reset();
  }
  return kNativeDone;
}
s32 ResetMemStats(CInterpreter&) {
  KOB::CStatsAllocator::ResetStats();
  return kNativeDone;
}
s32 Recompile(CInterpreter& in) {
  const std::string name = PopText(in);
  try {
    TAZSC::ScriptCache::GetByString(name.c_str(), true);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    ReportScriptError(std::string("Recompile: ") + TAZSC::FileErrorReason(e));
  } catch (const std::exception& e) {
    ReportScriptError(std::string("Recompile: ") + e.what());
  }
  return kNativeDone;
}
s32 ReloadScripts(CInterpreter&) {
  // Only a request is made here; Game::RunPass processes requests after the session's update, not
  // in the middle of the calling script.
  GameRun::RequestReloadCycle();
  return kNativeDone;
}

}  // namespace

void RegisterDevNatives() {
  // Called for its side effect: the category exists from registration on, before any assertion
  // fails.
  ScriptAssertCategory();
  struct Native {
    TAZSC::NativeHandler handler;
    const char* prototype;
  };
  // The parameter order in a prototype must mirror the pops of its handler. The print entries
  // share one name and differ by parameter type.
  static constexpr Native kNatives[] = {
      {PrintInt, "void print(int i)"},
      {PrintPInt, "void print(int *i)"},
      {PrintPoint, "void print(point pt)"},
      {PrintPPoint, "void print(point* pt)"},
      {PrintObject, "void print(object o)"},
      {PrintObjList, "void print(objlist ol)"},
      {ObjectPrint, "void object::print(object this, string s)"},
      {PrintExecutedCommands, "void object::PrintExecutedCommands(object this)"},
      {Assert, "void Assert(bool cond)"},
      {ObjectAssert, "void object::Assert(object this, bool cond)"},
      {Crash, "void Crash()"},
      {ResetProfile, "void ResetProfile(string file_name)"},
      {ResetMemStats, "void ResetMemStats()"},
      {Recompile, "void Recompile(string filename)"},
      {ReloadScripts, "void ReloadScripts()"},
  };
  // A non-null result is the reason for a refusal; it is logged and the remaining natives are
  // still registered.
  for (const Native& n : kNatives)
    if (const char* err = TAZSC::RegisterNative(n.handler, n.prototype, true))
      KOB_ERROR(KOB::Debug::g_CatDebug, "Cannot register %s: %s", n.prototype, err);
}

}  // namespace ZUN
