#include "ZUN/screens/LoadingDlg.h"

#include "ZUN/screens/StandInLog.h"

namespace DOKA {

namespace {
bool g_Open = false;
}  // namespace

using ZUN::g_CatScreens;

void CLoadingDlg::Open() {
  KOB_LOG(g_CatScreens, "Loading screen not shown: no loading screen yet");
  g_Open = true;
}

void CLoadingDlg::Close() {
  if (g_Open) KOB_LOG(g_CatScreens, "Loading screen closed");
  g_Open = false;
}

bool CLoadingDlg::IsOpen() { return g_Open; }

}  // namespace DOKA
