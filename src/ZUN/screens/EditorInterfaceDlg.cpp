/*
 * Puts the map editor's layer on screen and keeps a minimap panel in step with the layer's size
 * and visibility. The constructor loads the layout, shows the dialog and only then makes the panel
 * through a replaceable pair of functions; a failed load or show leaves the dialog not ready.
 * Whether the minimap is wanted is stored apart from whether it is showing, so hiding the layer
 * and showing it again brings back the earlier choice.
 */
#include "ZUN/screens/EditorInterfaceDlg.h"

#include "DOKA/uiControl.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "ZUN/screens/GameDialogKeys.h"
#include "ZUN/screens/MinimapDlg.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/SessionNatives.h"

namespace DOKA {

namespace {
KOB::Debug::Category g_CatEditorInterface("EditorInterface", true, 0);
CWindow* MakeMinimap(CWindow* parent) {
  // The panel reports through IsReady whether its construction worked; one that did not is deleted
  // here, so the caller gets either a usable panel or null.
  CMinimapDlg* minimap = new CMinimapDlg(parent);
  if (minimap->IsReady()) return minimap;
  delete minimap;
  return nullptr;
}

void ShowMinimapPanel(CWindow* minimap, bool show) { static_cast<CMinimapDlg*>(minimap)->SetShown(show); }

CEditorInterfaceDlg::MinimapHooks g_MinimapHooks = {MakeMinimap, ShowMinimapPanel};
}  // namespace

const CEditorInterfaceDlg::MinimapHooks CEditorInterfaceDlg::kGameMinimap = {MakeMinimap, ShowMinimapPanel};

void CEditorInterfaceDlg::SetMinimapHooks(const MinimapHooks& hooks) { g_MinimapHooks = hooks; }

CEditorInterfaceDlg::CEditorInterfaceDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout);
  if (m_LoadResult) {
    KOB_ERROR(g_CatEditorInterface, "%s not loaded: %s", kLayout, m_LoadResult);
    return;
  }
  if (Show()) return;
  if (g_MinimapHooks.create) m_Minimap = g_MinimapHooks.create(this);
  // Setting the unchanged bounds again lays the new panel on its placeholder; a SetRect before
  // this point found no panel to move.
  SetRect(Bounds(), true, true);
  m_Ready = true;
}

CEditorInterfaceDlg::~CEditorInterfaceDlg() {
  // The member is cleared before the delete, so code reached while the panel is destroyed cannot
  // get at it through GetMinimap or SetRect.
  CWindow* minimap = m_Minimap;
  m_Minimap = nullptr;
  delete minimap;
}

void CEditorInterfaceDlg::ShowGlobal(bool show) {
  if (CEditorInterfaceDlg* editor = ZUN::InGameUI::GetEditorInterface()) editor->Show(show);
}

bool CEditorInterfaceDlg::IsShownGlobal() {
  const CEditorInterfaceDlg* editor = ZUN::InGameUI::GetEditorInterface();
  return editor && editor->HasStyle(kStyleVisible);
}

void CEditorInterfaceDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  CUIKOBDialog::SetRect(rect, redraw, moveChildren);
  if (m_Minimap)
    if (CUIControl* place = GetControl<CUIControl>(kIdPlaceMinimap))
      m_Minimap->SetRect(place->Bounds(), true, true);
  Invalidate(nullptr, true);
}

bool CEditorInterfaceDlg::HitTest(Point p) { return ChildFromPoint(p) != nullptr; }

void CEditorInterfaceDlg::OnMouse(u32, Point) {}

s32 CEditorInterfaceDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  return OfferKeyToGameDialogs(this, event);
}

Result CEditorInterfaceDlg::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  if (KOB::IIni* config = ZUN::Config.Get()) {
    // HideMinimap 0 makes the minimap wanted and another value makes it unwanted; without a
    // configuration the current choice stands.
    m_MinimapWanted = config->GetInt("InGameInterface", "HideMinimap") == 0;
    ShowMinimap(m_MinimapWanted);
  }
  return nullptr;
}

void CEditorInterfaceDlg::Show(bool show) {
  if (show) {
    RefreshLeaveHelp();
    ModifyStyle(kStyleVisible, 0, true);
    if (m_MinimapWanted) ShowMinimap(true);
  } else {
    // The panel is hidden through ShowMinimap and not SetMinimapShown, which leaves
    // m_MinimapWanted as it was for the next Show(true).
    ShowMinimap(false);
    ModifyStyle(0, kStyleVisible, true);
  }
}

MessageResult CEditorInterfaceDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand && s32(u32(message->param1)) == kIdLeave) {
    ZUN::CKeybindings::RunKeyFunction(kLeaveFunction);
    return 0;
  }
  return CUIKOBDialog::HandleMessage(message);
}

void CEditorInterfaceDlg::RefreshLeaveHelp() {
  CUIControl* button = GetControl<CUIControl>(kIdLeave);
  if (!button) return;
  // The key name is looked up at each showing, so a binding changed in the meantime appears in the
  // help text.
  const std::string key = ZUN::SessionNatives::KeyName(kLeaveFunction);
  std::string text;
  if (key.empty())
    KOB::Translate(text, kLeaveHelpUnbound);
  else
    KOB::FormatTranslated(text, kLeaveHelp, {key});
  button->SetHelpText(text.c_str());
}

void CEditorInterfaceDlg::SetMinimapShown(bool show) {
  m_MinimapWanted = show;
  ShowMinimap(show);
}

void CEditorInterfaceDlg::ShowMinimap(bool show) {
  if (!m_Minimap) return;
  if (g_MinimapHooks.setShown)
    g_MinimapHooks.setShown(m_Minimap, show);
  else if (show)
    m_Minimap->ModifyStyle(kStyleVisible, 0, true);
  else
    m_Minimap->ModifyStyle(0, kStyleVisible, true);
}

}  // namespace DOKA
