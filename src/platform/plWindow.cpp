/*
 * Keeps one SDL window and a queue of translated events in a single static State that has no lock.
 * PollEvent feeds SDL events through Translate, which may queue none, one or several WindowEvents,
 * and hands out the front of the queue. Queries about the desktop and its modes start video by
 * themselves through EnsureVideo, while calls that change the window do nothing until
 * CreateMainWindow has made one. DestroyMainWindow ends both the window and video.
 */
#include "platform/plWindow.h"

#include <SDL.h>

#include <deque>

#include "platform/plGfx.h"
#include "platform/plKeys.h"

namespace Platform {

namespace {

struct State {
  bool videoStarted = false;
  SDL_Window* window = nullptr;
  std::deque<WindowEvent> queue;  // translated events not yet taken
  // True from a queued kCompositionStart to its kCompositionEnd, which keeps the two paired.
  bool composing = false;
  // A flag and not a queue entry, so that kQuit can wait behind the queued events; several
  // requests before delivery merge into one.
  bool quitPosted = false;
};

State& S() {
  static State state;
  return state;
}

bool EnsureVideo() {
  State& s = S();
  if (s.videoStarted) return true;
  // The game eats the click that activates the window itself, the same way on every driver;
  // closing the window is a request the game answers, not an immediate end.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // SDL counts the starts of a subsystem, so the flag makes one start match the one stop in
  // DestroyMainWindow. It is set only on success, and a failed start is tried again at the next
  // call.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  s.videoStarted = true;
  return true;
}

WindowEvent Make(WindowEvent::Type type, std::uint32_t time) {
  WindowEvent e;
  e.type = type;
  e.time = time;
  return e;
}

void Push(WindowEvent::Type type, std::uint32_t time) { S().queue.push_back(Make(type, time)); }

void PushChar(char16_t ch, std::uint32_t time) {
  WindowEvent e = Make(WindowEvent::kChar, time);
  e.ch = ch;
  S().queue.push_back(e);
}

// Typed text as UTF-16 units; a malformed sequence becomes U+FFFD.
void PushText(const char* text, std::uint32_t time) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    // The lead byte gives its low bits and the number of bytes that follow, each adding six bits.
    // E2 82 AC starts with cp 2 and extra 2, becomes 0x82 and then 0x20AC, the euro sign.
    char32_t cp;
    int extra;
    if (*p < 0x80) {
      cp = *p, extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F, extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F, extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07, extra = 3;
    } else {
      // A continuation byte without a lead, or a byte from F8 up, costs one U+FFFD and is skipped
      // alone.
      PushChar(0xFFFD, time);
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++p) {
      // p stays on the byte that broke the sequence, so the next pass reads it as a new start.
      // This also catches the terminating zero, which keeps a cut-off sequence from reading past
      // the end.
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
    }
    // The smallest code point each length may carry, indexed by extra. C0 80 decodes to 0, which
    // is below 0x80, so this overlong form is refused.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      PushChar(0xFFFD, time);
    } else if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and whose lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      PushChar(char16_t(0xD800 + (cp >> 10)), time);
      PushChar(char16_t(0xDC00 + (cp & 0x3FF)), time);
    } else {
      PushChar(char16_t(cp), time);
    }
  }
}

// The first non-empty text opens a composition and later ones only update it. Empty text closes an
// open composition and queues nothing when none is open.
void Editing(const char* text, std::uint32_t time) {
  State& s = S();
  if (!text || !*text) {
    if (s.composing) Push(WindowEvent::kCompositionEnd, time);
    s.composing = false;
    return;
  }
  if (!s.composing) Push(WindowEvent::kCompositionStart, time);
  s.composing = true;
  WindowEvent e = Make(WindowEvent::kCompositionUpdate, time);
  e.text = text;
  s.queue.push_back(std::move(e));
}

// The characters Windows makes of a key press besides typed text: Backspace, Tab, Enter and
// Escape, and Ctrl with a letter (control codes 1 to 26). Alt turns them off.
char16_t KeyChar(int vk, unsigned mod) {
  if (mod & KMOD_ALT) return 0;
  const bool ctrl = mod & KMOD_CTRL;
  // Ctrl+C gives 67 - 65 + 1 = 3. A letter without Ctrl ends at 0 below, because its character
  // arrives through SDL_TEXTINPUT and would otherwise be queued twice.
  if (ctrl && vk >= 'A' && vk <= 'Z') return char16_t(vk - 'A' + 1);
  switch (vk) {
    case 0x08:
      return ctrl ? 0x7F : 0x08;
    case 0x09:
      return ctrl ? 0 : 0x09;
    case 0x0D:
      return ctrl ? 0x0A : 0x0D;
    case 0x1B:
      return 0x1B;
  }
  return 0;
}

int ButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
  }
  // Translate drops the press and the release of other buttons on this value.
  return -1;
}

void Translate(const SDL_Event& ev) {
  State& s = S();
  const std::uint32_t time = ev.common.timestamp;
  switch (ev.type) {
    case SDL_QUIT:
      s.quitPosted = true;
      break;
    case SDL_WINDOWEVENT: {
      // kMoved is only the starting type, which the other cases replace. The default case returns
      // before the push, or unhandled window events would be queued as moves.
      WindowEvent e = Make(WindowEvent::kMoved, time);
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_MOVED:
          e.x = ev.window.data1, e.y = ev.window.data2;
          break;
        // SDL sends this for size changes made by the program as well as by the user, so
        // PlaceMainWindow also leads to a kResized when the size changes.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          e.type = WindowEvent::kResized;
          e.width = ev.window.data1, e.height = ev.window.data2;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          e.type = WindowEvent::kFocusGained;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          e.type = WindowEvent::kFocusLost;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          e.type = WindowEvent::kMinimized;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          e.type = WindowEvent::kRestored;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          e.type = WindowEvent::kClose;
          break;
        default:
          return;
      }
      s.queue.push_back(std::move(e));
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyCode k = TranslateKey(ev.key.keysym.sym, ev.key.keysym.scancode, ev.key.keysym.mod);
      // A key without a Windows code yields neither a key event nor a character.
      if (k.vk == 0) break;
      WindowEvent e =
          Make(ev.type == SDL_KEYDOWN ? WindowEvent::kKeyDown : WindowEvent::kKeyUp, time);
      e.vk = k.vk, e.sideVk = k.sideVk, e.ch = k.ch;
      // The key event goes in before its character, so a reader meets kKeyDown first and then
      // kChar.
      s.queue.push_back(std::move(e));
      if (ev.type == SDL_KEYDOWN)
        if (char16_t ch = KeyChar(k.vk, ev.key.keysym.mod)) PushChar(ch, time);
      break;
    }
    case SDL_TEXTINPUT:
      PushText(ev.text.text, time);
      // The committed result ends the composition.
      if (s.composing) Push(WindowEvent::kCompositionEnd, time);
      s.composing = false;
      break;
    case SDL_TEXTEDITING:
      Editing(ev.edit.text, time);
      break;
    case SDL_TEXTEDITING_EXT:
      Editing(ev.editExt.text, time);
      // SDL allocates the text of this event and leaves freeing it to the receiver. Editing has
      // already copied it into the queued event.
      SDL_free(ev.editExt.text);
      break;
    case SDL_MOUSEMOTION: {
      WindowEvent e = Make(WindowEvent::kMouseMove, time);
      e.x = ev.motion.x, e.y = ev.motion.y;
      s.queue.push_back(std::move(e));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = ButtonIndex(ev.button.button);
      if (button < 0) break;
      WindowEvent e = Make(WindowEvent::kButtonUp, time);
      // Every second press of a series is a double click, as Windows counts them.
      if (ev.type == SDL_MOUSEBUTTONDOWN)
        e.type = ev.button.clicks % 2 == 0 ? WindowEvent::kDoubleClick : WindowEvent::kButtonDown;
      e.x = ev.button.x, e.y = ev.button.y, e.button = button;
      s.queue.push_back(std::move(e));
      break;
    }
    case SDL_MOUSEWHEEL: {
      // A purely horizontal scroll has y 0 and is dropped.
      if (ev.wheel.y == 0) break;
      WindowEvent e = Make(WindowEvent::kWheel, time);
      e.x = ev.wheel.mouseX, e.y = ev.wheel.mouseY;
      // Two notches towards the user, y -2, give -240. A flipped direction means SDL reports the
      // opposite sign, which the next line turns back.
      e.delta = ev.wheel.y * 120;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) e.delta = -e.delta;
      s.queue.push_back(std::move(e));
      break;
    }
  }
}

}  // namespace

// Only one window can exist, so a second call fails until DestroyMainWindow has run.
bool CreateMainWindow(const char* title, const Rect& client, bool fullscreen, std::string& error) {
  State& s = S();
  if (s.window) {
    error = "the main window exists";
    return false;
  }
  if (!EnsureVideo()) {
    error = SDL_GetError();
    return false;
  }
  Uint32 flags = SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // The renderer draws into the window with OpenGL 3.3 core; a driver without OpenGL (the dummy
  // one) still gets a window.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  // The attributes must be set before SDL_CreateWindow, which reads them when it prepares an
  // OpenGL window.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  s.window = SDL_CreateWindow(title ? title : "", client.left, client.top, client.width,
                              client.height, flags | SDL_WINDOW_OPENGL);
  if (s.window)
    Gfx::PinGraphicsLibraries();
  else
    s.window = SDL_CreateWindow(title ? title : "", client.left, client.top, client.width,
                                client.height, flags);
  // Video stays started after this failure, so another attempt can follow and DestroyMainWindow
  // still stops it.
  if (!s.window) {
    error = SDL_GetError();
    return false;
  }
  // Drops events, composition state and a quit request left from before, so that the new window
  // does not begin with them.
  s.queue.clear();
  s.composing = false;
  s.quitPosted = false;
  SDL_DisableScreenSaver();
  SDL_StartTextInput();
  SDL_RaiseWindow(s.window);
  return true;
}

// May be called without a window. quitPosted is left alone, so PollEvent still delivers a pending
// kQuit afterwards.
void DestroyMainWindow() {
  State& s = S();
  if (s.window) SDL_DestroyWindow(s.window);
  s.window = nullptr;
  s.queue.clear();
  s.composing = false;
  if (s.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s.videoStarted = false;
}

bool HasMainWindow() { return S().window != nullptr; }
void* GetMainWindowHandle() { return S().window; }

bool IsOnScreen() {
  const char* driver = S().videoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

void SetMainWindowTitle(const char* title) {
  if (S().window) SDL_SetWindowTitle(S().window, title ? title : "");
}

void RaiseMainWindow() {
  SDL_Window* w = S().window;
  if (!w) return;
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
  SDL_ShowWindow(w);
  SDL_RaiseWindow(w);
}

void PlaceMainWindow(const Rect& client, bool fullscreen) {
  SDL_Window* w = S().window;
  if (!w) return;
  if (fullscreen) {
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // Full screen is left first, so that the size and position apply to the bordered window.
  SDL_SetWindowFullscreen(w, 0);
  SDL_SetWindowSize(w, client.width, client.height);
  SDL_SetWindowPosition(w, client.left, client.top);
}

Rect GetFrameSize() {
  Rect frame;
  // SDL's order is top, left, bottom, right, so height receives the bottom border and width the
  // right one.
  if (S().window && SDL_GetWindowBordersSize(S().window, &frame.top, &frame.left, &frame.height,
                                             &frame.width) != 0)
    frame = Rect();
  return frame;
}

bool GetDesktopSize(int& width, int& height) {
  SDL_DisplayMode mode;
  if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  width = mode.w, height = mode.h;
  return true;
}

bool GetWorkArea(Rect& area) {
  SDL_Rect r;
  if (!EnsureVideo() || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  area = {r.x, r.y, r.w, r.h};
  return true;
}

// Reads SDL only while the own queue is empty and stops at the first event that yields something;
// the rest wait in SDL. Events that translate to nothing are passed over within the same call.
bool PollEvent(WindowEvent& event) {
  State& s = S();
  if (s.videoStarted) {
    SDL_Event ev;
    while (s.queue.empty() && SDL_PollEvent(&ev)) Translate(ev);
  }
  if (!s.queue.empty()) {
    event = std::move(s.queue.front());
    s.queue.pop_front();
    return true;
  }
  if (s.quitPosted) {
    // Cleared on delivery, so one request gives one kQuit.
    s.quitPosted = false;
    event = Make(WindowEvent::kQuit, s.videoStarted ? SDL_GetTicks() : 0);
    return true;
  }
  return false;
}

void PostQuit() { S().quitPosted = true; }

void ShowSystemCursor(bool show) {
  if (S().videoStarted) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void* CreateColorCursor(int width, int height, const std::uint8_t* bgra) {
  if (!S().videoStarted || width <= 0 || height <= 0 || !bgra) return nullptr;
  // The surface borrows the caller's pixels, with rows of width * 4 bytes and no padding. ARGB8888
  // names a 32-bit value, whose bytes lie as B, G, R, A on a little-endian processor.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(bgra), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  // The cursor gets its own copy of the picture, so the surface can be freed right after.
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, 0, 0);
  SDL_FreeSurface(surface);
  return cursor;
}

void SetCursorImage(void* cursor) {
  if (!S().videoStarted) return;
  // Null leaves the last picture set and only hides the pointer.
  if (cursor) SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
  SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
}

void WarpCursor(int x, int y) {
  if (S().window) SDL_WarpMouseInWindow(S().window, x, y);
}

void ConfineCursor(bool confine) {
  SDL_Window* w = S().window;
  if (!w) return;
  SDL_Rect r = {0, 0, 0, 0};
  // The rectangle is a snapshot of the client size, so a resize needs another call to match. An
  // empty client area releases the cursor, as false does.
  SDL_GetWindowSize(w, &r.w, &r.h);
  SDL_SetWindowMouseRect(w, confine && r.w > 0 && r.h > 0 ? &r : nullptr);
}

void SetTextInputRect(const Rect& area) {
  if (!S().window) return;
  SDL_Rect r = {area.left, area.top, area.width, area.height};
  SDL_SetTextInputRect(&r);
}

void CancelComposition() {
  State& s = S();
  if (!s.window) return;
  // Stopping text input resets the input method, which drops its composition.
  SDL_StopTextInput();
  SDL_StartTextInput();
  // Clearing composing with this event keeps a later empty editing text from queueing a second
  // end.
  if (s.composing) Push(WindowEvent::kCompositionEnd, SDL_GetTicks());
  s.composing = false;
}

int GetDisplayModeCount() {
  if (!EnsureVideo()) return 0;
  int n = SDL_GetNumDisplayModes(0);
  return n < 0 ? 0 : n;
}

namespace {
// A 16-bit 565 format takes 2 bytes and gives 16.
DisplayMode FromSDL(const SDL_DisplayMode& m) {
  // Bits as stored per pixel: an XRGB mode counts 32, as the game's settings expect.
  return {m.w, m.h, int(SDL_BYTESPERPIXEL(m.format)) * 8, m.refresh_rate};
}
}  // namespace

bool GetDisplayMode(int index, DisplayMode& mode) {
  SDL_DisplayMode m;
  // A negative index fails before video is started, and one past the end fails in SDL; mode is
  // then unchanged.
  if (index < 0 || !EnsureVideo() || SDL_GetDisplayMode(0, index, &m) != 0) return false;
  mode = FromSDL(m);
  return true;
}

bool GetDesktopDisplayMode(DisplayMode& mode) {
  SDL_DisplayMode m;
  if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  mode = FromSDL(m);
  return true;
}

}  // namespace Platform
