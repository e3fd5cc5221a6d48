// The main menu as the interface host reaches it. There is no main menu yet: both operations do
// what they do while none is open, which is nothing.
#pragma once
#include "DOKA/uiRect.h"

namespace DOKA {

class CMainMenuDlg {
 public:
  // Closes a dialog opened over the main menu.
  static void CloseSubDialog() {}
  // Gives the main menu a new rectangle.
  static void SetRect(const Rect&, bool /*redraw*/, bool /*moveChildren*/) {}
  // A message box over the open main menu (title, text, layout or null).
  static void ShowMessage(const char* /*title*/, const char* /*text*/, const char* /*layout*/) {}
};

}  // namespace DOKA
