// Errors and traces: the failures that end a run, and the line hook and line ring that every
// executed line reaches.
#include "KOB/crDebug.h"
#include "TAZSC/scIntImpl.h"

namespace TAZSC {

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
  End(kRunFinished);
}

void CInterpreter::RefuseCall() {
  KOB_LOG(g_CatScript, "Script calls nested too deeply - script killed");
  m_Error = kErrStackFault;
  End(kRunFailed);
}

}  // namespace TAZSC
