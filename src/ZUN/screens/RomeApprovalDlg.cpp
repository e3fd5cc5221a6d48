#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateRomeApprovalPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kRomeApproval); }

}  // namespace DOKA
