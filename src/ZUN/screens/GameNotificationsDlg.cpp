#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateNotificationsPanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kNotifications); }

CWindow* CreateNotificationMessagePanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kNotificationMessage); }

}  // namespace DOKA
