/*
 * Translates the caller's buttons into SDL's form and shows the box until one of them is chosen.
 */
#include "platform/plAssertBox.h"

#include <SDL.h>

#include "platform/plSystem.h"

namespace platform {

int ShowAssertBox(const char* title, const char* text, const AssertButton* buttons, int count) {
  // Eight is the size of data below. Button ids must differ from -1, which here means no choice.
  if (!Platform::HasDisplay() || count <= 0 || count > 8) return -1;
  SDL_MessageBoxButtonData data[8];
  for (int i = 0; i < count; ++i) data[i] = {0, buttons[i].id, buttons[i].text};
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, nullptr, title, text, count, data, nullptr};
  for (;;) {
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
    if (chosen != -1) return chosen;  // -1: closed without a button, which the dialog ignores
  }
}

}  // namespace platform
