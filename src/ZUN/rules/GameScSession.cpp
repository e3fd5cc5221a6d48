// The natives that hand the session objects to scripts.
#include "KOB/crDebug.h"
#include "TAZ/geObject.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/rules/ZUNGameSession.h"

namespace ZUN {

namespace {

// The object's handle, or the null handle without a session or object.
template <TAZ::GameObject* (ZUNGameSession::*Get)() const>
KOB::s32 SessionObject(TAZSC::CInterpreter& in) {
  ZUNGameSession* session = GameState::GetSession();
  TAZ::GameObject* object = session ? (session->*Get)() : nullptr;
  const KOB::s32 v[2] = {object ? object->GetHandle() : 0, 0};
  in.Push(v, sizeof v);
  return TAZSC::kNativeDone;
}

}  // namespace

void RegisterSessionNatives() {
  static const struct {
    TAZSC::NativeHandler handler;
    const char* prototype;
  } kNatives[] = {
      {SessionObject<&ZUNGameSession::GetMissionObject>, "object mission()"},
      {SessionObject<&ZUNGameSession::GetBonusObject>, "object bonus()"},
      {SessionObject<&ZUNGameSession::GetChallengeObject>, "object challenge()"},
  };
  for (const auto& n : kNatives)
    if (const char* error = TAZSC::RegisterNative(n.handler, n.prototype, true))
      KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, n.prototype);
}

}  // namespace ZUN
