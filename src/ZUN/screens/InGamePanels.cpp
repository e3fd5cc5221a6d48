/*
 * Turns a panel value into a window by passing the interface dialog to the maker of that panel, so
 * the interface needs to know none of the panel modules. It keeps no state and hands back what the
 * maker answers, null included.
 */
#include "ZUN/screens/InGamePanels.h"

#include "ZUN/screens/OptionsDlg.h"

namespace DOKA {

CWindow* CreateInGamePanel(CInGameInterfaceDlg* owner, CInGameInterfaceDlg::Panel panel) {
  using P = CInGameInterfaceDlg;
  switch (panel) {
    case P::kNotifications:
      return CreateNotificationsPanel(owner);

    case P::kNotificationMessage:
      return CreateNotificationMessagePanel(owner);

    case P::kTradeRoutes:
      return CreateTradeRoutesPanel(owner);

    case P::kMinimap:
      return CreateMinimapPanel(owner);

    case P::kInfoPanel:
      return CreateInfoPanel(owner);

    case P::kScreenshotNotice:
      return CreateScreenshotNoticePanel(owner);

    case P::kEconomy:
      return CreateEconomyPanel(owner);

    case P::kEconomyMin:
      return CreateEconomyMinPanel(owner);

    case P::kSettlement:
      return CreateSettlementPanel(owner);

    case P::kGoals:
      return CreateGoalsPanel(owner);

    case P::kRomeApproval:
      return CreateRomeApprovalPanel(owner);

    case P::kMainMenu:
      return CreateInGameMainMenuPanel(owner);

    case P::kGameOver:
      return CreateGameOverPanel(owner);

    case P::kOptions:
      return CreateOptionsPanel(owner);

    case P::kResolutionConfirm:
      return CreateResolutionConfirmPanel(owner);

    case P::kQuest:
      return CreateQuestPanel(owner);

    case P::kMissionSwitch:
      return CreateMissionSwitchPanel(owner);

    default:
      return CreatePanelStandIn(owner, panel);
  }
}

}  // namespace DOKA
