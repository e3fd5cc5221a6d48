// Loads arbitrary bytes as a saved game session. The load either succeeds or is refused and
// leaves no game behind; either way the session then runs for a simulated second and ends.
#include <cstdint>

#include "KOB/crDebug.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geRandom.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"

namespace {

TAZ::GameSession* Init() {
  KOB::Debug::SetOutputDebugString(false);
  // The handle pools of the seed corpus's saves.
  TAZ::CreateHandleManager(4096, 2048);
  const TAZSC::Registrar registrars[] = {TAZ::RegisterSessionNatives,
                                         TAZ::RegisterConstantNatives};
  TAZSC::InitScriptSystem(registrars, 2);
  TAZ::CreateThreadManagers();
  TAZ::InitAsyncRandom();
  return new TAZ::GameSession;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TAZ::GameSession* session = Init();
  if (size > 0x1000000) return 0;
  session->LoadBytes(data, TAZ::u32(size), "fuzz input");
  for (int pass = 0; pass < 100; ++pass) session->Update(session->GetRealTime() + 10);
  session->End();
  // Every load starts from an empty handle table: what the input allocated is gone with its game.
  TAZ::g_HandleManager->Reset();
  return 0;
}
