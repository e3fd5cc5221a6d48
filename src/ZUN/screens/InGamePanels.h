#pragma once

// The panels of the in-game interface. Each panel module makes its own window; the interface
// asks through CreateInGamePanel and keeps what it answers. A maker answers null when its layout
// does not load or show: the panel is then not kept.

#include "ZUN/screens/InGameInterfaceDlg.h"

namespace DOKA {

extern const char* const kInGamePanelNames[CInGameInterfaceDlg::kPanelCount];

CWindow* CreateInGamePanel(CInGameInterfaceDlg* owner, CInGameInterfaceDlg::Panel panel);

CWindow* CreateNotificationsPanel(CInGameInterfaceDlg* owner);
CWindow* CreateNotificationMessagePanel(CInGameInterfaceDlg* owner);
CWindow* CreateTradeRoutesPanel(CInGameInterfaceDlg* owner);
CWindow* CreateMinimapPanel(CInGameInterfaceDlg* owner);
CWindow* CreateInfoPanel(CInGameInterfaceDlg* owner);
CWindow* CreateScreenshotNoticePanel(CInGameInterfaceDlg* owner);
CWindow* CreateEconomyPanel(CInGameInterfaceDlg* owner);
CWindow* CreateEconomyMinPanel(CInGameInterfaceDlg* owner);
CWindow* CreateSettlementPanel(CInGameInterfaceDlg* owner);
CWindow* CreateGoalsPanel(CInGameInterfaceDlg* owner);
CWindow* CreateRomeApprovalPanel(CInGameInterfaceDlg* owner);
// Always a window, shown empty when its layout is missing (InGameMenuDlg.h).
CWindow* CreateInGameMainMenuPanel(CInGameInterfaceDlg* owner);
CWindow* CreateGameOverPanel(CInGameInterfaceDlg* owner);
// The quest window, shown (MissionDescrDlg.h); null when it does not show.
CWindow* CreateQuestPanel(CInGameInterfaceDlg* owner);
CWindow* CreateMissionSwitchPanel(CInGameInterfaceDlg* owner);

// A panel not built yet; null for a value that names no panel.
inline CWindow* CreatePanelStandIn(CInGameInterfaceDlg* owner, CInGameInterfaceDlg::Panel panel) {
  if (panel < 0 || panel >= CInGameInterfaceDlg::kPanelCount) return nullptr;
  return new CPanelStandIn(owner, kInGamePanelNames[panel]);
}

}  // namespace DOKA
