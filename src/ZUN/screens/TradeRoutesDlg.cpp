#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateTradeRoutesPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kTradeRoutes); }

}  // namespace DOKA
