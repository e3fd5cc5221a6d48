#include "ZUN/screens/InGameInterfaceDlg.h"

#include "DOKA/kqHelpDlg.h"
#include "KOB/crDebug.h"
#include "ZUN/screens/GameDialogKeys.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatInGameInterface("InGameInterface", true, 0);

void NotBuilt(const char* operation) {
  KOB_LOG(g_CatInGameInterface, "CInGameInterfaceDlg::%s: not built yet", operation);
}

}  // namespace

CInGameInterfaceDlg::CInGameInterfaceDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout);
  if (m_LoadResult)
    KOB_ERROR(g_CatInGameInterface, "%s not loaded: %s", kLayout, m_LoadResult);
  else
    Show();
}

CInGameInterfaceDlg::~CInGameInterfaceDlg() = default;

bool CInGameInterfaceDlg::HitTest(Point p) {
  if (HasStyle(kStyleInactive)) return false;
  return ChildFromPoint(p) != nullptr;
}

void CInGameInterfaceDlg::OnMouse(u32, Point) {}

s32 CInGameInterfaceDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  return OfferKeyToGameDialogs(this, event);
}

Result CInGameInterfaceDlg::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  m_PausedShown = false;
  return nullptr;
}

void CInGameInterfaceDlg::Show(bool show) {
  if (show) {
    ModifyStyle(kStyleVisible, 0, true);
    return;
  }
  HideInfoPanel();
  ModifyStyle(0, kStyleVisible, true);
}

void CInGameInterfaceDlg::Toggle(Window window, bool open, const char* operation) {
  if (m_Open[window] == open) return;
  m_Open[window] = open;
  NotBuilt(operation);
}

void CInGameInterfaceDlg::Update() { NotBuilt("Update"); }
void CInGameInterfaceDlg::UpdateModeButtons() { NotBuilt("UpdateModeButtons"); }
void CInGameInterfaceDlg::UpdateSpeedButton() { NotBuilt("UpdateSpeedButton"); }
void CInGameInterfaceDlg::ToggleQuestWindow() { NotBuilt("ToggleQuestWindow"); }

void CInGameInterfaceDlg::ShowNotifications(bool show) {
  if (!show) CloseNotificationMessage();
  Toggle(kNotifications, show, "ShowNotifications");
}

void CInGameInterfaceDlg::StopNotificationSound() {
  if (m_Open[kNotifications]) NotBuilt("StopNotificationSound");
}

void CInGameInterfaceDlg::ShowMinimap(bool) { NotBuilt("ShowMinimap"); }
void CInGameInterfaceDlg::EnableInfoPanel(bool enable) {
  m_InfoPanelsEnabled = enable;
  NotBuilt("EnableInfoPanel");
}

void CInGameInterfaceDlg::OpenNotificationMessage(s32 notification) {
  Toggle(kNotificationMessage, true, "OpenNotificationMessage");
  m_MessageOf = notification;
}

void CInGameInterfaceDlg::CloseNotificationMessage() {
  Toggle(kNotificationMessage, false, "CloseNotificationMessage");
  m_MessageOf = 0;
}

bool CInGameInterfaceDlg::IsNotificationMessageOf(s32 notification) const {
  return m_Open[kNotificationMessage] && m_MessageOf == notification;
}

void CInGameInterfaceDlg::ShowTradeRoutes(s32) { Toggle(kTradeRoutes, true, "ShowTradeRoutes"); }
void CInGameInterfaceDlg::ViewTradeRoutes(s32) { Toggle(kTradeRoutes, true, "ViewTradeRoutes"); }
void CInGameInterfaceDlg::CloseTradeRoutes() { Toggle(kTradeRoutes, false, "CloseTradeRoutes"); }

void CInGameInterfaceDlg::ShowMessageBox(const ZUN::MessageBoxRequest& request) {
  CloseMessageBox();
  m_MessageBox = request;
  m_MessageBoxOpen = true;
  NotBuilt("ShowMessageBox");
}

void CInGameInterfaceDlg::CloseMessageBox() {
  if (!m_MessageBoxOpen) return;
  m_MessageBoxOpen = false;
  m_MessageBox = {};
  NotBuilt("CloseMessageBox");
}

const ZUN::MessageBoxRequest* CInGameInterfaceDlg::GetMessageBox() const {
  return m_MessageBoxOpen ? &m_MessageBox : nullptr;
}

void CInGameInterfaceDlg::ShowQuestWindow(bool show) { Toggle(kQuest, show, "ShowQuestWindow"); }
void CInGameInterfaceDlg::ShowGoalsWindow(bool show) { Toggle(kGoals, show, "ShowGoalsWindow"); }

void CInGameInterfaceDlg::ShowObjectInfo(s32, bool) {
  if (m_InfoPanelsEnabled) Toggle(kInfoPanel, true, "ShowObjectInfo");
}

void CInGameInterfaceDlg::ShowInfoText(const char*, const char*, const char*, bool) {
  if (m_InfoPanelsEnabled) Toggle(kInfoPanel, true, "ShowInfoText");
}

void CInGameInterfaceDlg::HideInfoPanel() { Toggle(kInfoPanel, false, "HideInfoPanel"); }
void CInGameInterfaceDlg::ShowOptions(bool show) { Toggle(kOptions, show, "ShowOptions"); }
void CInGameInterfaceDlg::ShowEconomy(bool show) { Toggle(kEconomy, show, "ShowEconomy"); }
void CInGameInterfaceDlg::SetEconomyMinimized(bool) { NotBuilt("SetEconomyMinimized"); }
void CInGameInterfaceDlg::StartChooseTarget(s32, const char*) { NotBuilt("StartChooseTarget"); }
void CInGameInterfaceDlg::ShowSettlement(bool show) { Toggle(kSettlement, show, "ShowSettlement"); }

void CInGameInterfaceDlg::ShowResolutionConfirm() {
  m_Open[kResolutionConfirm] = true;
  NotBuilt("ShowResolutionConfirm");
}

void CInGameInterfaceDlg::CloseResolutionConfirm() {
  Toggle(kResolutionConfirm, false, "CloseResolutionConfirm");
}

void CInGameInterfaceDlg::ShowHelp(const char* page) {
  if (GetHelpDialog()) return;
  if (Result r = DOKA::ShowHelp(this, page && *page ? page : nullptr, nullptr))
    KOB_ERROR(g_CatInGameInterface, "The help cannot be shown: %s", r);
}

void CInGameInterfaceDlg::HideHelp() { CloseHelp(); }

void CInGameInterfaceDlg::ShowInGameMainMenu(bool show) {
  Toggle(kMainMenu, show, "ShowInGameMainMenu");
}

void CInGameInterfaceDlg::ShowMissionSwitchConfirm(bool show) {
  Toggle(kMissionSwitch, show, "ShowMissionSwitchConfirm");
}

void CInGameInterfaceDlg::OpenLoadGame() { NotBuilt("OpenLoadGame"); }
void CInGameInterfaceDlg::ShowPaused(bool show) { m_PausedShown = show; }
void CInGameInterfaceDlg::NotifyScreenshot() { NotBuilt("NotifyScreenshot"); }

void CInGameInterfaceDlg::ShowRomeApproval(bool show) {
  Toggle(kRomeApproval, show, "ShowRomeApproval");
}

void CInGameInterfaceDlg::ShowGameOver(bool show) { Toggle(kGameOver, show, "ShowGameOver"); }

}  // namespace DOKA
