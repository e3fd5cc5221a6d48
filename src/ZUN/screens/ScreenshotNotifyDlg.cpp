#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateScreenshotNoticePanel(CInGameInterfaceDlg* owner) { return CreatePanelStandIn(owner, CInGameInterfaceDlg::kScreenshotNotice); }

}  // namespace DOKA
