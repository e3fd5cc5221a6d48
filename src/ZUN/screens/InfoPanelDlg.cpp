#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateInfoPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kInfoPanel); }

}  // namespace DOKA
