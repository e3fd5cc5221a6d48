#include "ZUN/screens/GameSavedDlg.h"

#include "KOB/crDebug.h"

namespace DOKA {

namespace {
KOB::Debug::Category g_CatGameSaved("GameSaved", true, 0);
}  // namespace

void CGameSavedDlg::Open(CWindow* parent, const char* saveName) {
  if (!parent) return;
  KOB_LOG(g_CatGameSaved, "CGameSavedDlg::Open(\"%s\"): not built yet", saveName ? saveName : "");
}

}  // namespace DOKA
