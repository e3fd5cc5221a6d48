/*
 * Reading the next sibling ahead also means a sibling opened or reordered by a key handler does
 * not change which window is asked next.
 */
#include "ZUN/screens/GameDialogKeys.h"

#include "DOKA/uiSDialog.h"

namespace DOKA {

int OfferKeyToGameDialogs(CWindow* parent, const KOB::Terminal::KeyEvent& event, CWindow* stop) {
  if (!parent) return 1;
  for (CWindow* child = parent->GetFirstChild(); child && child != stop;) {
    CWindow* next = child->GetNextSibling();
    if (CUIKOBDialog* dialog = QueryClass<CUIKOBDialog>(child)) {
      const int r = dialog->OnTerminalKey(event);
      if (r != 1) return r;
    }
    child = next;
  }
  return 1;
}

}  // namespace DOKA
