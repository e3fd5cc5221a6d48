#include "ZUN/screens/ScreenInterfaceDlg.h"

#include "KOB/crDebug.h"
#include "ZUN/screens/GameDialogKeys.h"

namespace DOKA {

namespace {
KOB::Debug::Category g_CatScreenInterface("ScreenInterface", true, 0);
CScreenInterfaceDlg* g_Screen = nullptr;
}  // namespace

void CScreenInterfaceDlg::Create(CWindow* parent) {
  if (g_Screen || !parent) return;
  g_Screen = new CScreenInterfaceDlg(parent);
  if (!g_Screen) return;
  g_Screen->m_LoadResult = g_Screen->Load(kLayout);
  if (g_Screen->m_LoadResult)
    KOB_ERROR(g_CatScreenInterface, "%s not loaded: %s", kLayout, g_Screen->m_LoadResult);
  else
    g_Screen->CUIKOBDialog::Show();
}

CScreenInterfaceDlg* CScreenInterfaceDlg::Get() { return g_Screen; }

void CScreenInterfaceDlg::Destroy() { delete g_Screen; }

CScreenInterfaceDlg::~CScreenInterfaceDlg() {
  if (g_Screen == this) g_Screen = nullptr;
}

s32 CScreenInterfaceDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  return OfferKeyToGameDialogs(this, event);
}

void CScreenInterfaceDlg::Show(bool show) {
  if (show)
    ModifyStyle(kStyleVisible, 0, true);
  else
    ModifyStyle(0, kStyleVisible, true);
}

}  // namespace DOKA
