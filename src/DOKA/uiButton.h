// Push buttons. So far only the class itself: dialogs look their Esc and Enter buttons up by its
// class record and press them by notifying the button's target with kMsgCommand.
#pragma once
#include "DOKA/uiControl.h"

namespace DOKA {

class CUIButton : public CUIControl {
  DOKA_CLASS(CUIButton, CUIControl)
 public:
  using CUIControl::CUIControl;
};

}  // namespace DOKA
