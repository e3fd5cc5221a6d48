/*
 * Keeps one unowned host pointer and answers realm, parameter and selection queries through it,
 * falling back to the current session's realm, default parameters or null while none is set.
 */
#include "editor/EditHost.h"

#include "TAZ/geGameSession.h"

namespace EDIT {

namespace {
IEditHost* g_Host = nullptr;
}

void SetEditHost(IEditHost* host) { g_Host = host; }
IEditHost* GetEditHost() { return g_Host; }

TAZ::Realm* GetEditRealm() {
  if (g_Host) return g_Host->GetRealm();
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return session ? session->GetRealm() : nullptr;
}

BrushParams GetEditBrushParams() { return g_Host ? g_Host->GetBrushParams() : BrushParams{}; }

TAZ::ObjList* GetEditSelection() { return g_Host ? g_Host->GetSelection() : nullptr; }

}  // namespace EDIT
