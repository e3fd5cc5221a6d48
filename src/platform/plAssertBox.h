// The assertion dialog: a modal box with four buttons over the platform's message box.
#pragma once

namespace platform {

struct AssertButton {
  const char* text;
  int id;
};

// Shows text under title with the buttons (left to right) and returns the chosen button's id.
// Closing the box chooses nothing, so it comes back. -1 without a display or when the box cannot
// be shown.
int ShowAssertBox(const char* title, const char* text, const AssertButton* buttons, int count);

}  // namespace platform
