#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateSettlementPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kSettlement); }

}  // namespace DOKA
