// Windows virtual-key codes for SDL keys: the game's key bindings and data files store these
// codes, so every key reaches the game in the same vocabulary whatever the keyboard layout.
#pragma once

namespace Platform {

struct KeyCode {
  int vk = 0;       // the code a key message carries (one code for both Shift, Ctrl or Alt keys)
  int sideVk = 0;   // the left or right code of a Shift, Ctrl or Alt key, else 0
  char16_t ch = 0;  // the unshifted character of the key (letters upper case), 0 when none
};

// Translates an SDL key (keycode, scancode and modifier state of the key event). A key the table
// does not know gives vk 0. Keys of the numeric pad follow Num Lock as on Windows.
KeyCode TranslateKey(int sdlKeycode, int sdlScancode, unsigned sdlMod);

}  // namespace Platform
