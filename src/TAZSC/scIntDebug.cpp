// Errors and traces: the failures that end a run, and the line hook and line ring that every
// executed line reaches.
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZSC/scCode.h"
#include "TAZSC/scIntImpl.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC {

// Null when no hook is set. RunProgram reads this pointer again at each line it runs, so a change
// takes effect at the next line.
CInterpreter::LineHook g_LineHook = nullptr;
bool g_LineHookObserves = false;
ScTrace::LineRing* g_LineRing = nullptr;

CInterpreter* CInterpreter::GetCurrent() { return g_Current; }
void CInterpreter::SetLineHook(LineHook hook, bool observesOnly) {
  g_LineHook = hook;
  g_LineHookObserves = observesOnly;
}
void CInterpreter::SetLineRing(ScTrace::LineRing* ring) { g_LineRing = ring; }

void CInterpreter::InvalidOpcode() {
  KOB_LOG(g_CatScript, "Invalid COP - terminating interpreter\n");
  m_Error = kErrInvalidCop;
  // Ends the run as finished rather than failed: m_Error carries the cause, and FinishScriptCall
  // lets a calling script go on past its call.
  End(kRunFinished);
}

s32 CInterpreter::NativeFailed(u16 f, const char* reason, const char* file, s32 line) {
  const std::string name = GetNativeName(f);
  if (file)
    ReportScriptError(*this, "Exception in %s: %s (%s:%d)", name.c_str(), reason,
                      KOB::ShortFileName(file), int(line));
  else
    ReportScriptError(*this, "Exception in %s: %s", name.c_str(), reason);
  m_Error = kErrUnknown;
  End(kRunFailed);
  return kNativeKill;
}

// LatentScriptCall calls this on the nested interpreter in place of Run; FinishScriptCall then
// finds kRunFailed there and fails the caller too.
void CInterpreter::RefuseCall() {
  KOB_LOG(g_CatScript, "Script calls nested too deeply - script killed");
  m_Error = kErrStackFault;
  End(kRunFailed);
}

}  // namespace TAZSC
