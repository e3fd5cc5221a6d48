// The terminal: the one main window, its input offered to listeners in registration order until
// one consumes it, the window's mode, size and activation, the cursor, display modes and the key
// names that key bindings are stored with.
#pragma once
#include "KOB/crTypes.h"

namespace Platform {
struct WindowEvent;
}

namespace KOB {

namespace RenderWindow {
// Creates and shows the main window with a client area of width x height, centred in the work
// area; flags bit 0 makes it full screen. False when a window exists (or creation fails while
// the "Debug" category is off; with it on, that failure is critical). iconId is not used: the
// window keeps the system's default icon.
bool Init(const char* title, int width, int height, int flags, int iconId);
}  // namespace RenderWindow

namespace Terminal {

enum KeyKind {
  KEY_CHAR = 0,
  KEY_UP = 1,
  KEY_DOWN = 2,
  KEY_COMPOSITION = 3,  // the input method's composition changed
  KEY_COMPOSITION_START = 4,
  KEY_COMPOSITION_END = 5,
};

struct KeyEvent {
  s32 kind;
  s32 vk;  // Windows virtual-key code; -1 for characters and composition events
  u16 ch;  // a UTF-16 unit; for key events the key's unshifted character, 0 when none
};

enum MouseKind {
  MOUSE_MOVE = 0,
  MOUSE_WHEEL = 1,
  MOUSE_LDOWN = 2,
  MOUSE_LUP = 3,
  MOUSE_LDOUBLE = 4,
  MOUSE_RDOWN = 5,
  MOUSE_RUP = 6,
  MOUSE_RDOUBLE = 7,
  MOUSE_MDOWN = 8,
  MOUSE_MUP = 9,
  MOUSE_MDOUBLE = 10,
};

struct MouseEvent {
  s32 kind;
  s32 x, y;   // client pixels
  s32 delta;  // wheel: 120 per notch, positive away from the user; 0 for other kinds
};

enum NotifyCode { NOTIFY_SIZE = 0, NOTIFY_ACTIVE = 1, NOTIFY_INACTIVE = 2 };

// An input listener. Handlers return non-zero to pass the event on, 0 to consume it.
class Target {
 public:
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  virtual ~Target();  // leaves the listener list
  virtual int OnKey(const KeyEvent& event) { return 1; }
  virtual int OnMouse(const MouseEvent& event) { return 1; }
  virtual int OnNotify(int code) { return 1; }
};

// Appends a listener (added twice, it is offered events twice); listeners must not be added or
// removed while an event is being offered.
void AddTarget(Target* target);
// Removes the first occurrence (and ends its key preview).
void RemoveTarget(Target* target);
// A listener offered every key before the list, and not again at its own place in it, so that
// it can take keys from the listeners before it while it wants them; null for none.
void SetKeyPreview(Target* target);
Target* GetKeyPreview();
// The listeners in the order events are offered to them; GetTarget is null out of range.
int GetTargetCount();
Target* GetTarget(int index);
// Offer an event to the listeners in order: 0 when one consumed it, 1 when all passed it on.
int SendKey(int kind, int vk, int ch);
int SendMouse(int kind, int x, int y, int delta);
int SendNotify(int code);

// The window procedure: what one translated window event does.
void WindowProc(const Platform::WindowEvent& event);
// Handles every waiting event; false once the quit request is taken. Also raises the window when
// another copy of the program asked for it.
bool PumpMessages();
// Asks the message pump to end.
void Quit();
void Done();

void SetSize(int width, int height, bool fullscreen);
// Windowed: the window is sized for the client area and centred, and the cursor confined to it.
void PlaceWindow();
void SetActive(bool active);
void SetTitle(const char* title);
// The platform's window (for the renderer's platform code); null without a window.
void* GetHWND();
bool IsActive();
bool IsFullscreen();
// The desktop's size in full screen, else the client size (0 while minimised).
int GetWidth();
int GetHeight();
int GetClientLeft();
int GetClientTop();
int GetDesktopWidth();
int GetDesktopHeight();

void ShowCursor();
void HideCursor();
// Hidden by HideCursor, or the window is inactive.
bool IsCursorHidden();
// Hidden by HideCursor (and not shown again since), whatever the window's state.
bool IsCursorHeldHidden();
// Client coordinates, as the last mouse event or SetCursorPos left them; 0, 0 without a window.
void GetCursorPos(int& x, int& y);
void SetCursorPos(int x, int y);
void CenterCursor();
// -1 to 1 across the client area, 0 at its centre.
void GetCursorNormalized(float& x, float& y);
// Held keys and buttons as the window's events reported them: 0x8001 held, 0 not.
s16 GetKeyState(int vk);
bool IsLeftButtonDown();
bool IsRightButtonDown();
bool IsMiddleButtonDown();
// The system's default beep; silent on this platform.
void Beep();

struct IMERect {
  int left, top, right, bottom;
};
struct IMEPoint {
  int x, y;
};
// Places the input method's window at the point, or over the rectangle when one is given.
void SetIMEWindow(const IMERect* rect, const IMEPoint* point);
void CancelIMEComposition();

// Display modes, numbered from 1 in the system's order; 0 stands for the desktop's mode. The
// desktop's resolution is never switched: full screen is a borderless window over the desktop.
int GetCurrentDisplayMode();
// True only for the current mode (no other mode can be set).
bool SetDisplayMode(int n);
int NextDisplayMode(int i);
bool GetDisplayModeInfo(int n, int& width, int& height, int& bits, int& rate);
// The mode of that size and depth with the given rate, or with rate 0 the best rate: the highest,
// except that once 75 Hz or more is found only a rate below 100 Hz may replace it. -1 when none.
int FindDisplayMode(int width, int height, int bits, int rate);
struct DisplayModeInfo {
  int width, height, bits, rate;
};
// The rule of FindDisplayMode over a list: modes[0] the desktop's mode, modes[i] mode i.
int FindDisplayModeIn(const DisplayModeInfo* modes, int count, int width, int height, int bits,
                      int rate);
int ChangeDisplayMode(int width, int height, int bits, int rate);

// The virtual-key code of a key name, -1 when unknown. A one-character name is taken as it is,
// a longer one ignoring letter case.
int GetKeyCode(const char* name);
// The upper-case name of a key code ("SPACE" for 32); empty when it has none.
const char* GetKeyName(int vk);

}  // namespace Terminal
}  // namespace KOB
