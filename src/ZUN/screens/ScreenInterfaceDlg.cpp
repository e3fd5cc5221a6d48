/*
 * Manages a single screen window that hosts one mission briefing at a time. Create and Destroy
 * control the window through a file-level pointer, and the free functions at the end do nothing
 * while it is null. The briefing comes from an opener function that must be registered before
 * ShowMissionText is called; without it no briefing appears and the close callback is not stored.
 */
#include "ZUN/screens/ScreenInterfaceDlg.h"

#include "DOKA/uiControl.h"
#include "KOB/crDebug.h"
#include "ZUN/screens/GameDialogKeys.h"

namespace DOKA {

namespace {
KOB::Debug::Category g_CatScreenInterface("ScreenInterface", true, 0);
CScreenInterfaceDlg* g_Screen = nullptr;
CScreenInterfaceDlg::BriefingOpener g_OpenBriefing = nullptr;
}  // namespace

void CScreenInterfaceDlg::SetBriefingOpener(BriefingOpener opener) { g_OpenBriefing = opener; }

void CScreenInterfaceDlg::Create(CWindow* parent) {
  if (g_Screen || !parent) return;
  g_Screen = new CScreenInterfaceDlg(parent);
  if (!g_Screen) return;
  // A window whose layout failed to load stays the current one, unshown, with the error kept in
  // m_LoadResult.
  g_Screen->m_LoadResult = g_Screen->Load(kLayout);
  if (g_Screen->m_LoadResult)
    KOB_ERROR(g_CatScreenInterface, "%s not loaded: %s", kLayout, g_Screen->m_LoadResult);
  else
    g_Screen->CUIKOBDialog::Show();
}

CScreenInterfaceDlg* CScreenInterfaceDlg::Get() { return g_Screen; }

// The destructor resets g_Screen, so Create can build a new window afterwards.
void CScreenInterfaceDlg::Destroy() { delete g_Screen; }

CScreenInterfaceDlg::~CScreenInterfaceDlg() {
  CloseText();
  if (g_Screen == this) g_Screen = nullptr;
}

void CScreenInterfaceDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  // The base class goes first so that the briefing is fitted to the place control's updated
  // bounds.
  CUIKOBDialog::SetRect(rect, redraw, moveChildren);
  if (m_Hosted)
    if (CUIControl* place = GetControl<CUIControl>(kIdPlaceText))
      m_Hosted->SetRect(place->Bounds(), true, true);
  Invalidate(nullptr, true);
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

void CScreenInterfaceDlg::ShowMissionText(const ZUN::Mission* mission, s32 mode,
                                          MissionBriefingDlg::CloseCallback callback) {
  // The previous briefing is deleted first, even when no new one can be opened.
  CloseText();
  m_Hosted = g_OpenBriefing ? g_OpenBriefing(this, mode) : nullptr;
  if (!m_Hosted) return;
  if (CUIControl* place = GetControl<CUIControl>(kIdPlaceText))
    m_Hosted->SetRect(place->Bounds(), true, true);
  // Without its place the briefing stays where its layout put it, but still gets the mission and
  // the callback: the intro ends only through that callback.
  m_Hosted->SetMission(mission);
  m_Hosted->SetCloseCallback(callback);
}

void CScreenInterfaceDlg::HideText() {
  // This only starts the hiding; m_Hosted keeps its pointer until CloseText.
  if (m_Hosted) m_Hosted->StartHide();
}

void CScreenInterfaceDlg::CloseText() {
  // The member is cleared before the deletion, so code that runs during it finds no briefing here.
  MissionBriefingDlg* hosted = m_Hosted;
  m_Hosted = nullptr;
  delete hosted;
}

}  // namespace DOKA

namespace ZUN::ScreenInterface {

void ShowMissionText(const Mission* mission, KOB::s32 mode, void (*closed)()) {
  if (DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get())
    screen->ShowMissionText(mission, mode, closed);
}

void Refresh() {
  if (DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get()) screen->HideText();
}

void ClearText() {
  if (DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get()) screen->CloseText();
}

}  // namespace ZUN::ScreenInterface
