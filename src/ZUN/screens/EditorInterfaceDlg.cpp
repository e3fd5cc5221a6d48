#include "ZUN/screens/EditorInterfaceDlg.h"

#include "KOB/crDebug.h"
#include "ZUN/screens/GameDialogKeys.h"

namespace DOKA {

namespace {
KOB::Debug::Category g_CatEditorInterface("EditorInterface", true, 0);
}  // namespace

CEditorInterfaceDlg::CEditorInterfaceDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout);
  if (m_LoadResult)
    KOB_ERROR(g_CatEditorInterface, "%s not loaded: %s", kLayout, m_LoadResult);
  else
    CUIKOBDialog::Show();
}

bool CEditorInterfaceDlg::HitTest(Point p) { return ChildFromPoint(p) != nullptr; }

void CEditorInterfaceDlg::OnMouse(u32, Point) {}

s32 CEditorInterfaceDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  return OfferKeyToGameDialogs(this, event);
}

void CEditorInterfaceDlg::Show(bool show) {
  if (show)
    ModifyStyle(kStyleVisible, 0, true);
  else
    ModifyStyle(0, kStyleVisible, true);
}

}  // namespace DOKA
