#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateEconomyPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kEconomy); }

CWindow* CreateEconomyMinPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kEconomyMin); }

}  // namespace DOKA
