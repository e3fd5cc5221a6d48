// The one main window over SDL: creation and placement, its events translated into the terms of
// the game's input (Windows key codes, UTF-16 characters, wheel steps of 120), the cursor, the
// input-method window and the display modes. Video starts with the first call that needs it and
// stops with DestroyMainWindow.
#pragma once
#include <cstdint>
#include <string>

namespace Platform {

struct WindowEvent {
  enum Type {
    kQuit,               // the quit request (PostQuit, or the system asks the program to end)
    kClose,              // the user closed the window
    kKeyDown,            // vk, sideVk, ch
    kKeyUp,              // vk, sideVk, ch
    kChar,               // ch: one UTF-16 unit of typed text
    kCompositionStart,   // an input-method composition begins
    kCompositionUpdate,  // text: the composition so far (UTF-8)
    kCompositionEnd,
    kMouseMove,   // x, y
    kWheel,       // x, y, delta (120 per notch, positive away from the user)
    kButtonDown,  // x, y, button (0 left, 1 right, 2 middle)
    kButtonUp,
    kDoubleClick,  // the second press of a double click, in place of its kButtonDown
    kMoved,        // x, y: the client area's new screen position
    kResized,      // width, height: the client area's new size
    kFocusGained,
    kFocusLost,
    kMinimized,
    kRestored,
  };
  Type type = kQuit;
  std::uint32_t time = 0;  // milliseconds since video started
  int vk = -1;
  int sideVk = 0;
  char16_t ch = 0;
  int x = 0, y = 0;
  int button = 0;
  int delta = 0;
  int width = 0, height = 0;
  std::string text;
};

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

struct DisplayMode {
  int width = 0, height = 0, bits = 0, rate = 0;
  bool operator==(const DisplayMode&) const = default;
};

// Creates and shows the main window with its client area at client (screen coordinates); a
// full-screen window covers the desktop without borders. False with a reason when SDL fails.
bool CreateMainWindow(const char* title, const Rect& client, bool fullscreen, std::string& error);
void DestroyMainWindow();
bool HasMainWindow();
// True when windows are shown to a person: SDL falls back to its off-screen driver when the
// display named in the environment cannot be reached.
bool IsOnScreen();
// The SDL window, for the platform code that renders into it; null without a window.
void* GetMainWindowHandle();
void SetMainWindowTitle(const char* title);
// Restores a minimised window, raises it and gives it the focus.
void RaiseMainWindow();
// Windowed: borders on, client area moved to client. Full screen: borderless over the desktop.
void PlaceMainWindow(const Rect& client, bool fullscreen);
// The frame around the client area (left, top, right, bottom in the fields left, top, width,
// height); all 0 when the window manager does not tell.
Rect GetFrameSize();

// The desktop's size, and the part of it that windows may use (without panels); false when the
// system does not tell.
bool GetDesktopSize(int& width, int& height);
bool GetWorkArea(Rect& area);

// Takes the next translated event; false when none is waiting. The quit request comes only when
// every other event has been taken.
bool PollEvent(WindowEvent& event);
// Asks the event loop to end: the next PollEvent that finds nothing else returns kQuit.
void PostQuit();

void ShowSystemCursor(bool show);
// A colour cursor from BGRA rows top to bottom, hot spot at the top-left corner; null when none
// can be made (no video, or the system refuses). Cursors live until the end of the process.
void* CreateColorCursor(int width, int height, const std::uint8_t* bgra);
// Makes the cursor the pointer's picture and shows it; null hides the pointer.
void SetCursorImage(void* cursor);
// Moves the cursor to a point of the client area.
void WarpCursor(int x, int y);
// Keeps the cursor inside the client area while the window has the focus; false releases it.
void ConfineCursor(bool confine);

// Places the input method's candidate window at this client rectangle.
void SetTextInputRect(const Rect& area);
// Drops the current composition; a kCompositionEnd follows when one was open.
void CancelComposition();

// Display modes of the first display, numbered from 0 in the system's order (largest first).
int GetDisplayModeCount();
bool GetDisplayMode(int index, DisplayMode& mode);
bool GetDesktopDisplayMode(DisplayMode& mode);

}  // namespace Platform
