// The open policies of game dialogs. A game dialog sets its ready flag at the end of construction
// only when its layout loaded and showed; a dialog that is not ready is deleted by its opener at
// once. D provides bool IsReady() const; make() constructs the dialog (null when it cannot).
#pragma once
#include <utility>

namespace DOKA {

// The dialog when it is ready; otherwise it is deleted and null returned.
template <class D>
D* KeepIfReady(D* dialog) {
  if (dialog && !dialog->IsReady()) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

// single: nothing when a dialog is open already (the open one is returned); the slot holds the
// new dialog only when it is ready.
template <class D, class Make>
D* OpenSingle(D*& slot, Make&& make) {
  if (slot) return slot;
  D* dialog = KeepIfReady<D>(std::forward<Make>(make)());
  slot = dialog;
  return dialog;
}

// replace: the open dialog is deleted first, then a new one is opened.
template <class D, class Make>
D* OpenReplace(D*& slot, Make&& make) {
  if (D* old = slot) {
    slot = nullptr;
    delete old;
  }
  return OpenSingle(slot, std::forward<Make>(make));
}

// detached: nothing keeps the dialog; it deletes itself when it closes.
template <class D, class Make>
D* OpenDetached(Make&& make) {
  return KeepIfReady<D>(std::forward<Make>(make)());
}

}  // namespace DOKA
