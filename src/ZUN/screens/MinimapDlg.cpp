#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateMinimapPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kMinimap); }

}  // namespace DOKA
