// The open policies of game dialogs. A game dialog sets its ready flag at the end of construction
// only when its layout loaded and showed; a dialog that is not ready is deleted by its opener at
// once. D provides bool IsReady() const; make() constructs the dialog (null when it cannot).
#pragma once
#include <utility>
#include <vector>

#include "DOKA/uiRect.h"

namespace DOKA {

class CWindow;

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

// Where the game dialogs among a window's children lie against it, noted before the window gets
// a new rectangle, so that they can be placed on the new one as their opening would place them
// there: a dialog that covered the window covers it again (its own SetRect lays out what it
// holds), one centred on it is centred again, and any other keeps the offset of its centre from
// the window's centre. None ends up beyond the window when it fits in it.
class DialogPlaces {
 public:
  explicit DialogPlaces(const CWindow* parent);
  // The noted dialogs that are still children of the parent, placed on its rectangle.
  void PlaceAgain() const;

 private:
  enum class Kind { kCover, kCentre, kOffset };
  struct Place {
    const CWindow* dialog;
    Kind kind;
    Point offset;  // of the dialog's centre from the parent's (kOffset)
  };
  const CWindow* m_Parent;
  std::vector<Place> m_Places;
};

}  // namespace DOKA
