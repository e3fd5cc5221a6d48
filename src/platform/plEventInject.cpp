/*
 * Builds SDL events by hand and puts them in SDL's queue, so that the program's event loop reads
 * them like input from the system. Each entry point fills a zeroed event, stamps it with the main
 * window's id where the type has one, and hands it to one shared push. Nothing is kept between
 * calls, and SDL's own record of held keys, modifiers and mouse position doesn't change: the state
 * travels in the event alone.
 */
#include "platform/plEventInject.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/plWindow.h"

namespace Platform::Inject {

namespace {

// 0 when there is no main window; SDL gives no real window that id.
Uint32 WindowId() {
  auto* w = static_cast<SDL_Window*>(GetMainWindowHandle());
  return w ? SDL_GetWindowID(w) : 0;
}

// SDL_PushEvent returns 0 when an event filter drops the event and a negative value on error: both
// count as failure here.
bool PushEvent(SDL_Event& ev) { return SDL_PushEvent(&ev) == 1; }

// Left-hand modifiers stand for either side: kShift | kCtrl gives KMOD_LSHIFT | KMOD_LCTRL, which
// tests against KMOD_SHIFT and KMOD_CTRL also match.
Uint16 SdlMods(unsigned mods) {
  Uint16 m = 0;
  if (mods & kShift) m |= KMOD_LSHIFT;
  if (mods & kCtrl) m |= KMOD_LCTRL;
  if (mods & kAlt) m |= KMOD_LALT;
  if (mods & kNumLock) m |= KMOD_NUM;
  return m;
}

}  // namespace

bool Key(const char* sdlKeyName, bool down, unsigned mods) {
  SDL_Keycode key = SDL_GetKeyFromName(sdlKeyName);
  if (key == SDLK_UNKNOWN) return false;
  SDL_Event ev = {};
  ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  ev.key.windowID = WindowId();
  ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = key;
  // Found through the current keyboard layout, so it can differ between machines for the same
  // name.
  ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  ev.key.keysym.mod = SdlMods(mods);
  return PushEvent(ev);
}

bool Text(const char* utf8) {
  // One event holds fewer bytes than its buffer: a longer text goes as several, each cut before a
  // character's lead byte, as a keyboard's input method sends a long commit.
  const std::size_t length = std::strlen(utf8);
  std::size_t at = 0;
  // Runs at least once: an empty text still sends one empty event.
  do {
    SDL_Event ev = {};
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = WindowId();
    std::size_t n = std::min(length - at, sizeof ev.text.text - 1);
    // With a 32-byte buffer, 42 bytes of three-byte characters start at n = 31, step back to 30,
    // and leave 12 for the second event.
    if (at + n < length)
      while (n > 0 && (static_cast<unsigned char>(utf8[at + n]) & 0xC0) == 0x80) --n;
    if (n == 0) n = std::min(length - at, sizeof ev.text.text - 1);  // no lead byte in reach
    std::memcpy(ev.text.text, utf8 + at, n);
    // Pieces pushed before a failure stay in the queue.
    if (!PushEvent(ev)) return false;
    at += n;
  } while (at < length);
  return true;
}

bool Editing(const char* utf8) {
  SDL_Event ev = {};
  ev.type = SDL_TEXTEDITING;
  ev.edit.windowID = WindowId();
  if (std::strlen(utf8) >= sizeof ev.edit.text) return false;
  std::strcpy(ev.edit.text, utf8);
  ev.edit.start = int(std::strlen(utf8));
  return PushEvent(ev);
}

bool MouseMove(int x, int y) {
  SDL_Event ev = {};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.windowID = WindowId();
  ev.motion.x = x, ev.motion.y = y;
  return PushEvent(ev);
}

bool Button(int button, bool down, int x, int y, int clicks) {
  // Callers count left, right, middle from 0; SDL numbers the middle button before the right,
  // hence the table.
  static constexpr Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  if (button < 0 || button > 2) return false;
  SDL_Event ev = {};
  ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  ev.button.windowID = WindowId();
  ev.button.button = kButtons[button];
  ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = Uint8(clicks);
  ev.button.x = x, ev.button.y = y;
  return PushEvent(ev);
}

bool Wheel(int notches, int x, int y, bool flipped) {
  SDL_Event ev = {};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.windowID = WindowId();
  ev.wheel.y = notches;
  ev.wheel.preciseY = float(notches);
  ev.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  ev.wheel.mouseX = x, ev.wheel.mouseY = y;
  return PushEvent(ev);
}

bool Window(WindowChange change, int data1, int data2) {
  // Indexed by WindowChange, so the order must follow its enumerators.
  static constexpr Uint8 kEvents[] = {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST,
                                      SDL_WINDOWEVENT_MINIMIZED,    SDL_WINDOWEVENT_RESTORED,
                                      SDL_WINDOWEVENT_CLOSE,        SDL_WINDOWEVENT_MOVED,
                                      SDL_WINDOWEVENT_SIZE_CHANGED};
  SDL_Event ev = {};
  ev.type = SDL_WINDOWEVENT;
  ev.window.windowID = WindowId();
  ev.window.event = kEvents[change];
  ev.window.data1 = data1, ev.window.data2 = data2;
  return PushEvent(ev);
}

bool Quit() {
  SDL_Event ev = {};
  ev.type = SDL_QUIT;
  return PushEvent(ev);
}

}  // namespace Platform::Inject
