// The script natives of the session: the clocks, the pause flags, the realm and the loop guard.
#include <cstring>

#include "KOB/crDebug.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scTrace.h"

namespace TAZ {

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

// A script that calls the loop guard this often within one game millisecond is taken to loop.
constexpr s32 kLoopRepeats = 5;
constexpr u32 kLoopSleepMs = 1000;
constexpr s32 kLoopTraceLines = 100;

GameSession* Session() { return GetCurrentSession(); }

s32 Now(CInterpreter& in) {
  in.PushInt(Session() ? Session()->GetGameTime() : 0);
  return kNativeDone;
}
s32 RealTime(CInterpreter& in) {
  in.PushInt(Session() ? Session()->GetRealTime() : 0);
  return kNativeDone;
}
s32 RealmObject(CInterpreter& in) {
  Realm* realm = Session() ? Session()->GetRealm() : nullptr;
  Handle h{realm ? realm->GetHandle() : 0};
  s32 value[2] = {h.IsValid() ? h.value : 0, 0};
  in.Push(value, sizeof value);
  return kNativeDone;
}
s32 IsPausedNative(CInterpreter& in) {
  in.PushBool(Session() && Session()->IsPaused());
  return kNativeDone;
}
template <void (GameSession::*Set)(bool), bool Value>
s32 SetFlag(CInterpreter&) {
  if (GameSession* s = Session()) (s->*Set)(Value);
  return kNativeDone;
}

// Latent: the first-call flag sits on top of the stack. The seventh call within one game
// millisecond reports the loop and puts the thread to sleep for a second; the resumed call ends.
s32 PreventInfiniteLoop(CInterpreter& in) {
  u8* top = in.Top();
  if (!top || top - in.DataStart() < 1) {
    in.Fault();
    return TAZSC::kNativeKill;
  }
  if (!top[-1]) {
    in.Drop(1);
    return kNativeDone;
  }
  const s32 now = Session() ? Session()->GetGameTime() : 0;
  if (in.m_LoopGuardTime != now) {
    in.m_LoopGuardTime = now;
    in.m_LoopGuardCount = 0;
    in.Drop(1);
    return kNativeDone;
  }
  if (++in.m_LoopGuardCount <= kLoopRepeats) {
    in.Drop(1);
    return kNativeDone;
  }
  KOB_ERROR(g_CatSession, "Loop detected: %s\n", TAZSC::GetCurrentScriptLocation());
  KOB_LOG(KOB::Debug::g_CatDebug, "vvvvvvvv Infinite Loop Prevention vvvvvvvv\n");
  TAZSC::ScTrace::Dump(kLoopTraceLines);
  in.SetSleepTime(kLoopSleepMs);
  KOB_LOG(KOB::Debug::g_CatDebug, "^^^^^^^^ Infinite Loop Prevention ^^^^^^^^\n");
  return TAZSC::kNativeNotFinished;
}

void Add(TAZSC::NativeHandler handler, const char* prototype) {
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace

void RegisterSessionNatives() {
  Add(Now, "int now()");
  Add(RealTime, "int GetRealTime()");
  // The realm natives need the script type "object", which the object natives declare.
  TAZSC::Compiler* compiler = TAZSC::GetNativeRegistry().GetCompiler();
  if (compiler && compiler->FindType("object", 6)) {
    Add(RealmObject, "object GetCurrentRealm()");
    Add(RealmObject, "object realm()");
  } else {
    KOB_LOG(g_CatSession, "No script type object yet: realm() and GetCurrentRealm() left out\n");
  }
  Add(IsPausedNative, "bool IsPaused()");
  Add(SetFlag<&GameSession::SetPaused, true>, "void Pause()");
  Add(SetFlag<&GameSession::SetPaused, false>, "void Resume()");
  Add(SetFlag<&GameSession::SetLocalPaused, true>, "void PauseLocal()");
  Add(SetFlag<&GameSession::SetLocalPaused, false>, "void ResumeLocal()");
  Add(SetFlag<&GameSession::SetAnimPaused, true>, "void PauseAnim()");
  Add(SetFlag<&GameSession::SetAnimPaused, false>, "void ResumeAnim()");
  if (!TAZSC::RegisterLatentNative(PreventInfiniteLoop, 0, "void PreventInfiniteLoop()"))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared: void PreventInfiniteLoop()\n");
}

}  // namespace TAZ
