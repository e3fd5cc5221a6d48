/*
 * Turns platform window events into calls on registered listeners and keeps the window, focus,
 * mouse and key state that the query functions read. PumpMessages drains the event queue into
 * WindowProc, which updates the shared TerminalState and offers events through SendKey, SendMouse
 * and SendNotify; a listener that returns 0 ends the round. RenderWindow::Init must come first: it
 * resets the state and creates the window, which PlaceWindow then positions and Done destroys. The
 * remaining functions answer display-mode queries and translate between key names and key codes.
 */
#include "KOB/crTerminal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crMain.h"
#include "platform/plWindow.h"

namespace KOB {

namespace {

Debug::Category g_CatTerminal("Terminal", true, 0);

// A button press this soon after the window gained the focus is the click that activated it.
// The window manager hands focus and click over within a few milliseconds; a keyboard switch
// followed by a click this fast is not a human's.
constexpr u32 kActivationClickMs = 100;

struct TerminalState {
  int flags = 0;  // bit 0: full screen
  int clientWidth = 0, clientHeight = 0;
  // The screen position of the client area itself, inside the frame.
  int clientLeft = 0, clientTop = 0;
  int desktopWidth = 0, desktopHeight = 0;
  bool active = false;
  int buttons = 0;  // bit 0 left, 1 right, 2 middle
  bool cursorHidden = false;
  std::string title;
  std::vector<Terminal::Target*> targets;
  Terminal::Target* keyPreview = nullptr;  // offered every key before the list

  bool minimized = false;
  int restoreWidth = 0, restoreHeight = 0;  // the client size before minimising
  bool eatArmed = false;                    // the next press may be the activating click
  // The time of the focus event; it has a meaning only while eatArmed is set.
  u32 activatedAt = 0;
  int eatenButtons = 0;  // presses eaten; their releases are eaten too
  int cursorX = 0, cursorY = 0;
  // Indexed by key code. The left and right variants of a key, such as 0xA0 for LSHIFT, have slots
  // of their own beside the general code.
  u8 keys[256] = {};
};

// Never destroyed: a listener that outlives static destruction may still leave the list.
TerminalState& T() {
  static TerminalState* state = new TerminalState;
  return *state;
}

bool Fullscreen() { return T().flags & 1; }

void ReadDesktopSize() {
  TerminalState& t = T();
  // Both values are zeroed on failure, so no half-filled size is left behind.
  if (!Platform::GetDesktopSize(t.desktopWidth, t.desktopHeight))
    t.desktopWidth = t.desktopHeight = 0;
}

// Centres a window rectangle of the given size in the work area (the screen when the work area
// is unknown); the top-left corner never goes negative.
void CenterWindow(int width, int height, int& left, int& top) {
  Platform::Rect area;
  if (!Platform::GetWorkArea(area)) area = {0, 0, T().desktopWidth, T().desktopHeight};
  // A window wider than the area would start off the screen: width 2000 in an area of 1920 at 0
  // gives -40, which is raised to 0.
  left = std::max(0, area.left + (area.width - width) / 2);
  top = std::max(0, area.top + (area.height - height) / 2);
}

// Once the focus is gone, releases may go to another window, so held keys and buttons are
// forgotten here or they would seem held on return. Listeners get no up events for them;
// NOTIFY_INACTIVE is their sign to let go.
void ReleaseInput() {
  TerminalState& t = T();
  t.buttons = 0;
  t.eatenButtons = 0;
  t.eatArmed = false;
  std::memset(t.keys, 0, sizeof t.keys);
  Platform::ConfineCursor(false);
}

void MouseButton(const Platform::WindowEvent& e) {
  TerminalState& t = T();
  const int bit = 1 << e.button;
  t.cursorX = e.x, t.cursorY = e.y;
  if (e.type == Platform::WindowEvent::kButtonUp) {
    // The listeners were not given this button's press, so its release is kept from them too.
    if (t.eatenButtons & bit) {
      t.eatenButtons &= ~bit;
      return;
    }
    t.buttons &= ~bit;
    // The kinds of each button must lie three after those of the button before: for button 2 the
    // value sent is MOUSE_LUP + 6. The down and double-click kinds below rely on the same spacing.
    Terminal::SendMouse(Terminal::MOUSE_LUP + 3 * e.button, e.x, e.y, 0);
    return;
  }
  // A press on the inactive window activates it; that press, and one that closely follows the
  // window's activation, is not delivered.
  bool eat = false;
  if (!t.active) {
    Terminal::SetActive(true);
    eat = true;
  } else if (t.eatArmed && e.time - t.activatedAt <= kActivationClickMs) {
    // With the focus gained at 5000, a first press at 5080 is eaten and one at 5150 is delivered.
    eat = true;
  }
  // Whatever became of this press, it disarms the check, so at most one press is eaten for each
  // focus event.
  t.eatArmed = false;
  if (eat) {
    t.eatenButtons |= bit;
    return;
  }
  t.buttons |= bit;
  const int first = e.type == Platform::WindowEvent::kDoubleClick ? Terminal::MOUSE_LDOUBLE
                                                                  : Terminal::MOUSE_LDOWN;
  Terminal::SendMouse(first + 3 * e.button, e.x, e.y, 0);
}

// Key names of the bindings, in the order a code's preferred name comes first.
struct KeyName {
  const char* name;
  int vk;
};
// The first name listed for a code is the one GetKeyName gives back: code 13 reads as RETURN,
// though ENTER is accepted too. Names longer than one character must be in upper case, because
// GetKeyCode raises its argument before comparing.
constexpr KeyName kKeyNames[] = {
    {"LBUTTON", 1},        {"RBUTTON", 2},      {"CONTROLBREAK", 3}, {"MBUTTON", 4},
    {"BACKSPACE", 8},      {"TAB", 9},          {"CLEAR", 12},       {"RETURN", 13},
    {"ENTER", 13},         {"SHIFT", 16},       {"CONTROL", 17},     {"ALT", 18},
    {"PAUSE", 19},         {"CAPITAL", 20},     {"CAPSLOCK", 20},    {"ESC", 27},
    {"SPACE", 32},         {" ", 32},           {"PAGEUP", 33},      {"PAGEDOWN", 34},
    {"END", 35},           {"HOME", 36},        {"LEFT", 37},        {"UP", 38},
    {"RIGHT", 39},         {"DOWN", 40},        {"SELECT", 41},      {"EXECUTE", 43},
    {"SNAPSHOT", 44},      {"INSERT", 45},      {"DELETE", 46},      {"HELP", 47},
    {"NUMPAD*", 0x6A},     {"MULTIPLY", 0x6A},  {"NUMPAD+", 0x6B},   {"ADD", 0x6B},
    {"NUMPADENTER", 0x6C}, {"SEPARATOR", 0x6C}, {"NUMPAD-", 0x6D},   {"SUBTRACT", 0x6D},
    {"NUMPAD.", 0x6E},     {"DECIMAL", 0x6E},   {"NUMPAD/", 0x6F},   {"DIVIDE", 0x6F},
    {"NUMLOCK", 0x90},     {"SCROLL", 0x91},    {"LSHIFT", 0xA0},    {"RSHIFT", 0xA1},
    {"LCTRL", 0xA2},       {"LCONTROL", 0xA2},  {"RCTRL", 0xA3},     {"RCONTROL", 0xA3},
    {"LALT", 0xA4},        {"RALT", 0xA5},      {"SEMICOLON", 0xBA}, {":", 0xBA},
    {";", 0xBA},           {"EQUALS", 0xBB},    {"PLUS", 0xBB},      {"+", 0xBB},
    {"=", 0xBB},           {"COMMA", 0xBC},     {"<", 0xBC},         {",", 0xBC},
    {"MINUS", 0xBD},       {"_", 0xBD},         {"-", 0xBD},         {"DOT", 0xBE},
    {">", 0xBE},           {".", 0xBE},         {"SLASH", 0xBF},     {"?", 0xBF},
    {"/", 0xBF},           {"TILDE", 0xC0},     {"~", 0xC0},         {"OPENSQ", 0xDB},
    {"{", 0xDB},           {"[", 0xDB},         {"BACKSLASH", 0xDC}, {"|", 0xDC},
    {"\\", 0xDC},          {"CLOSESQ", 0xDD},   {"}", 0xDD},         {"]", 0xDD},
    {"QUOTE", 0xDE},       {"\"", 0xDE},        {"'", 0xDE},
};

// Names that follow a pattern: letters, digits, function keys and the numeric pad.
struct KeyNameTable {
  // GetKeyCode searches this list from name to code; byCode serves the other direction with one
  // name per code.
  std::vector<std::pair<std::string, int>> names;
  std::string byCode[256];

  KeyNameTable() {
    // The first name added for a code becomes its display name, in upper case; later ones are only
    // accepted as input. The code indexes byCode directly and so must lie in 0 to 255.
    auto add = [&](std::string name, int vk) {
      if (byCode[vk].empty()) {
        byCode[vk] = name;
        for (char& c : byCode[vk])
          if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      }
      names.emplace_back(std::move(name), vk);
    };
    // Both cases of each letter are listed because GetKeyCode compares a single character as it
    // stands. Either one gives the same code, 0x41 for "a" and "A".
    for (int i = 0; i < 26; ++i) add(std::string(1, char('a' + i)), 0x41 + i);
    for (int i = 0; i < 26; ++i) add(std::string(1, char('A' + i)), 0x41 + i);
    for (int i = 0; i < 10; ++i) add(std::string(1, char('0' + i)), 0x30 + i);
    // Counting starts at 1, so F1 is 0x70 and F24 is 0x87.
    for (int i = 1; i <= 24; ++i) add(std::string("F").append(std::to_string(i)), 0x6F + i);
    for (int i = 0; i < 10; ++i) add(std::string("NUMPAD").append(std::to_string(i)), 0x60 + i);
    for (const KeyName& k : kKeyNames) add(k.name, k.vk);
  }
};

const KeyNameTable& KeyNames() {
  static const KeyNameTable table;
  return table;
}

}  // namespace

// ---- Listeners

namespace Terminal {

// Unlinking here keeps the list and the key preview from pointing at a destroyed listener.
Target::~Target() { RemoveTarget(this); }

// The list does not own its targets. Add a target only once: RemoveTarget takes out a single
// entry, so a second one would stay behind when the object dies.
void AddTarget(Target* target) { T().targets.push_back(target); }

int GetTargetCount() { return int(T().targets.size()); }

Target* GetTarget(int index) {
  const auto& list = T().targets;
  return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : nullptr;
}

// The preview target need not be in the list, and null turns the preview off.
void SetKeyPreview(Target* target) { T().keyPreview = target; }

Target* GetKeyPreview() { return T().keyPreview; }

// Also drops the target as key preview. A target that is not in the list is ignored.
void RemoveTarget(Target* target) {
  if (T().keyPreview == target) T().keyPreview = nullptr;
  auto& list = T().targets;
  auto it = std::find(list.begin(), list.end(), target);
  if (it != list.end()) list.erase(it);
}

namespace {
template <typename Offer>
int Send(Offer offer) {
  // The loop goes by index and reads the size again each time, because a listener may add or
  // remove targets from inside its handler, which would invalidate iterators. A target added
  // during the round is still reached.
  auto& list = T().targets;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (offer(*list[i]) == 0) return 0;
  return 1;
}
}  // namespace

int SendKey(int kind, int vk, int ch) {
  const KeyEvent e = {kind, vk, u16(ch)};
  Target* const preview = T().keyPreview;
  if (preview && preview->OnKey(e) == 0) return 0;
  // The preview target has already been offered this key, so it is passed over with a 1 when its
  // turn in the list comes. The local copy keeps that true even if its handler changed the
  // preview.
  return Send([&](Target& t) { return &t == preview ? 1 : t.OnKey(e); });
}

int SendMouse(int kind, int x, int y, int delta) {
  const MouseEvent e = {kind, x, y, delta};
  return Send([&](Target& t) { return t.OnMouse(e); });
}

int SendNotify(int code) {
  return Send([&](Target& t) { return t.OnNotify(code); });
}

// ---- Window

void WindowProc(const Platform::WindowEvent& e) {
  using E = Platform::WindowEvent;
  TerminalState& t = T();
  switch (e.type) {
    case E::kQuit:
      break;
    case E::kClose:
      // The window is not destroyed here; closing only asks for a quit, which ends PumpMessages
      // when its event arrives.
      Platform::PostQuit();
      break;
    case E::kMoved:
      t.clientLeft = e.x, t.clientTop = e.y;
      break;
    case E::kResized:
      t.clientWidth = e.width, t.clientHeight = e.height;
      SendNotify(NOTIFY_SIZE);
      break;
    case E::kMinimized:
      // A second minimise event would otherwise save the zeroed size as the one to restore.
      if (t.minimized) break;
      // Comes before the size is zeroed, so listeners hear NOTIFY_INACTIVE while the old size can
      // still be read.
      SetActive(false);
      t.minimized = true;
      t.restoreWidth = t.clientWidth, t.restoreHeight = t.clientHeight;
      t.clientWidth = t.clientHeight = 0;
      SendNotify(NOTIFY_SIZE);
      break;
    case E::kRestored:
      if (!t.minimized) break;
      // Cleared before the notification, since GetWidth and GetHeight return 0 as long as it is
      // set. Activation is left to the focus event.
      t.minimized = false;
      t.clientWidth = t.restoreWidth, t.clientHeight = t.restoreHeight;
      SendNotify(NOTIFY_SIZE);
      break;
    case E::kFocusGained:
      // If a press has already activated the window, the focus event that follows must not arm the
      // check, or a quick second press would be lost as well.
      if (t.minimized || t.active) break;
      SetActive(true);
      t.eatArmed = true;
      t.activatedAt = e.time;
      break;
    case E::kFocusLost:
      SetActive(false);
      break;
    case E::kKeyDown:
    case E::kKeyUp: {
      const bool down = e.type == E::kKeyDown;
      // The table is updated before the key is sent, so a listener that calls GetKeyState sees the
      // new state. The range tests keep codes outside the table from writing past it.
      if (e.vk > 0 && e.vk < 256) t.keys[e.vk] = down;
      if (e.sideVk > 0 && e.sideVk < 256) t.keys[e.sideVk] = down;
      SendKey(down ? KEY_DOWN : KEY_UP, e.vk, e.ch);
      break;
    }
    case E::kChar:
      // A character event has no key code, so -1 is sent in its place and the character travels in
      // ch.
      SendKey(KEY_CHAR, -1, e.ch);
      break;
    case E::kCompositionStart:
      // Nobody shows the composition: it ends at once, and the input method shows its own.
      if (SendKey(KEY_COMPOSITION_START, -1, 0) != 0) SendKey(KEY_COMPOSITION_END, -1, 0);
      break;
    case E::kCompositionUpdate:
      SendKey(KEY_COMPOSITION, -1, 0);
      break;
    case E::kCompositionEnd:
      SendKey(KEY_COMPOSITION_END, -1, 0);
      break;
    case E::kMouseMove:
      t.cursorX = e.x, t.cursorY = e.y;
      SendMouse(MOUSE_MOVE, e.x, e.y, 0);
      break;
    case E::kWheel:
      SendMouse(MOUSE_WHEEL, e.x, e.y, e.delta);
      break;
    case E::kButtonDown:
    case E::kDoubleClick:
    case E::kButtonUp:
      MouseButton(e);
      break;
  }
}

bool PumpMessages() {
  if (PollActivationRequest()) {
    KOB_LOG(g_CatTerminal, "Another copy asked to raise the window");
    Platform::RaiseMainWindow();
  }
  Platform::WindowEvent e;
  while (Platform::PollEvent(e)) {
    // Returns at once, leaving events queued behind the quit unread.
    if (e.type == Platform::WindowEvent::kQuit) return false;
    WindowProc(e);
  }
  return true;
}

void Quit() { Platform::PostQuit(); }

// Sends no notification itself and keeps the listeners, the title and the desktop size; the next
// Init drops the listeners.
void Done() {
  Platform::DestroyMainWindow();
  TerminalState& t = T();
  // No window, no size: nothing sizes itself after a window that is gone.
  t.flags = 0;
  t.clientWidth = t.clientHeight = 0;
  t.restoreWidth = t.restoreHeight = 0;
  t.active = false;
  t.minimized = false;
  t.cursorHidden = false;
  t.cursorX = t.cursorY = 0;
  t.buttons = t.eatenButtons = 0;
  t.eatArmed = false;
  std::memset(t.keys, 0, sizeof t.keys);
}

// Only records the size and tells the listeners; the window itself changes when PlaceWindow is
// called.
void SetSize(int width, int height, bool fullscreen) {
  TerminalState& t = T();
  // Read before the notification because in full screen GetWidth and GetHeight answer with the
  // desktop size.
  ReadDesktopSize();
  if (fullscreen) {
    t.flags |= 1;
    t.clientLeft = t.clientTop = 0;
  } else {
    t.flags &= ~1;
  }
  t.clientWidth = width, t.clientHeight = height;
  SendNotify(NOTIFY_SIZE);
}

void PlaceWindow() {
  TerminalState& t = T();
  if (Fullscreen()) {
    t.clientLeft = t.clientTop = 0;
    Platform::PlaceMainWindow({0, 0, t.clientWidth, t.clientHeight}, true);
    return;
  }
  // left and top hold the frame's thickness on those sides, width and height that on the right and
  // bottom. With 8, 31, 8, 8 an 800 x 600 client needs 816 x 639; in a 1920 x 1040 work area at 0,
  // 0 the window lands at 552, 200 and the client at 560, 231.
  const Platform::Rect frame = Platform::GetFrameSize();
  int left, top;
  CenterWindow(t.clientWidth + frame.left + frame.width, t.clientHeight + frame.top + frame.height,
               left, top);
  t.clientLeft = left + frame.left, t.clientTop = top + frame.top;
  Platform::PlaceMainWindow({t.clientLeft, t.clientTop, t.clientWidth, t.clientHeight}, false);
  if (t.clientWidth != 0 && t.clientHeight != 0) Platform::ConfineCursor(true);
}

// On deactivation the listeners are told first, so held keys and buttons can still be read during
// NOTIFY_INACTIVE; on activation the flag is raised first, so IsActive is already true for them. A
// call that changes nothing sends nothing.
void SetActive(bool active) {
  TerminalState& t = T();
  if (active == t.active) return;
  if (!active) {
    SendNotify(NOTIFY_INACTIVE);
    t.active = false;
    ReleaseInput();
    return;
  }
  t.active = true;
  SendNotify(NOTIFY_ACTIVE);
  // An empty client area has no room to hold the cursor, and in full screen the cursor is left
  // free.
  if (!Fullscreen() && t.clientWidth != 0 && t.clientHeight != 0) Platform::ConfineCursor(true);
}

void SetTitle(const char* title) {
  T().title = title ? title : "";
  Platform::SetMainWindowTitle(T().title.c_str());
}

void* GetHWND() { return Platform::GetMainWindowHandle(); }
bool IsActive() { return T().active; }
bool IsFullscreen() { return Fullscreen(); }

int GetWidth() {
  if (T().minimized) return 0;
  // In full screen the desktop's size counts, not the one passed to SetSize.
  return Fullscreen() ? T().desktopWidth : T().clientWidth;
}

int GetHeight() {
  if (T().minimized) return 0;
  return Fullscreen() ? T().desktopHeight : T().clientHeight;
}

int GetClientLeft() { return T().clientLeft; }
int GetClientTop() { return T().clientTop; }
int GetDesktopWidth() { return T().desktopWidth; }
int GetDesktopHeight() { return T().desktopHeight; }

// ---- Cursor, keyboard and mouse

void ShowCursor() {
  // Calls do not nest: one ShowCursor undoes several HideCursor calls in a row.
  if (!T().cursorHidden) return;
  Platform::ShowSystemCursor(true);
  T().cursorHidden = false;
}

void HideCursor() {
  if (T().cursorHidden) return;
  Platform::ShowSystemCursor(false);
  T().cursorHidden = true;
}

// An inactive window counts as hidden here, whereas IsCursorHeldHidden tells only whether
// HideCursor is in force.
bool IsCursorHidden() { return T().cursorHidden || !T().active; }
bool IsCursorHeldHidden() { return T().cursorHidden; }

void GetCursorPos(int& x, int& y) {
  if (!Platform::HasMainWindow()) {
    x = y = 0;
    return;
  }
  x = T().cursorX, y = T().cursorY;
}

void SetCursorPos(int x, int y) {
  if (!Platform::HasMainWindow()) return;
  Platform::WarpCursor(x, y);
  // Stored at once, so GetCursorPos gives the new place before a move event arrives.
  T().cursorX = x, T().cursorY = y;
}

void CenterCursor() { SetCursorPos(GetWidth() / 2, GetHeight() / 2); }

// Maps the client area to about -1 to 1 with 0 at the centre: in a window 800 wide, x = 600 gives
// (600 - 400) / 400 = 0.5.
void GetCursorNormalized(float& x, float& y) {
  int cx, cy;
  GetCursorPos(cx, cy);
  const int hw = GetWidth() / 2, hh = GetHeight() / 2;
  // A window narrower than two pixels (or minimised) has no extent to measure against.
  x = hw ? float(cx - hw) / float(hw) : 0.0f;
  y = hh ? float(cy - hh) / float(hh) : 0.0f;
}

s16 GetKeyState(int vk) {
  // Negative as an s16, so testing the high bit, the low bit or the sign finds a held key.
  constexpr s16 kHeld = s16(0x8001);
  // Mouse codes are answered from the button bits, since key events fill the table; an eaten press
  // therefore does not count as held.
  switch (vk) {
    case 1:
      return IsLeftButtonDown() ? kHeld : 0;
    case 2:
      return IsRightButtonDown() ? kHeld : 0;
    case 4:
      return IsMiddleButtonDown() ? kHeld : 0;
  }
  if (vk <= 0 || vk >= 256) return 0;
  return T().keys[vk] ? kHeld : 0;
}

bool IsLeftButtonDown() { return T().buttons & 1; }
bool IsRightButtonDown() { return T().buttons & 2; }
bool IsMiddleButtonDown() { return T().buttons & 4; }

void Beep() {}

void SetIMEWindow(const IMERect* rect, const IMEPoint* point) {
  if (!Platform::HasMainWindow() || (!rect && !point)) return;
  // The input method places its candidates beside the text being edited: the rectangle when
  // given, else the point.
  Platform::Rect area;
  // The edges become a size: left 10 and right 110 give a width of 100. A point gives an empty
  // rectangle.
  if (rect)
    area = {rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
  else
    area = {point->x, point->y, 0, 0};
  Platform::SetTextInputRect(area);
}

void CancelIMEComposition() { Platform::CancelComposition(); }

// ---- Display modes

namespace {
DisplayModeInfo Info(const Platform::DisplayMode& m) { return {m.width, m.height, m.bits, m.rate}; }

// Entry 0 is the desktop's mode, entry i mode number i.
std::vector<DisplayModeInfo> ListModes() {
  std::vector<DisplayModeInfo> modes;
  Platform::DisplayMode m;
  // Entry 0 must be the desktop's mode, so without it the list stays empty.
  if (!Platform::GetDesktopDisplayMode(m)) return modes;
  modes.push_back(Info(m));
  const int count = Platform::GetDisplayModeCount();
  // Stops at the first mode that cannot be read; skipping it would shift the later entries away
  // from their mode numbers.
  for (int i = 0; i < count && Platform::GetDisplayMode(i, m); ++i) modes.push_back(Info(m));
  return modes;
}
}  // namespace

int GetCurrentDisplayMode() {
  const std::vector<DisplayModeInfo> modes = ListModes();
  // Starts at 1 to find the numbered mode equal to the desktop's; 0 is returned when there is
  // none.
  for (std::size_t i = 1; i < modes.size(); ++i) {
    const DisplayModeInfo &a = modes[i], &d = modes[0];
    if (a.width == d.width && a.height == d.height && a.bits == d.bits && a.rate == d.rate)
      return int(i);
  }
  return 0;
}

// Switches nothing: it accepts the desktop's mode under either of its two numbers and refuses the
// rest.
bool SetDisplayMode(int n) { return n == 0 || n == GetCurrentDisplayMode(); }

int NextDisplayMode(int i) {
  // With three modes the sequence runs 0, 1, 2, 3 and back to 0; a negative number also gives 0.
  return i >= 0 && i + 1 <= Platform::GetDisplayModeCount() ? i + 1 : 0;
}

bool GetDisplayModeInfo(int n, int& width, int& height, int& bits, int& rate) {
  Platform::DisplayMode m;
  // Numbers from 1 up are shifted down by one, because 0 is taken by the desktop. On failure the
  // outputs keep their old values.
  const bool ok = n == 0 ? Platform::GetDesktopDisplayMode(m) : Platform::GetDisplayMode(n - 1, m);
  if (!ok) return false;
  width = m.width, height = m.height, bits = m.bits, rate = m.rate;
  return true;
}

int FindDisplayModeIn(const DisplayModeInfo* modes, int count, int width, int height, int bits,
                      int rate) {
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const DisplayModeInfo& m = modes[i];
    if (m.width != width || m.height != height || m.bits != bits) continue;
    // A rate other than 0 must match exactly; 0 leaves the choice to the comparison below.
    if (rate != 0) {
      if (m.rate == rate) return i;
      continue;
    }
    if (best < 0) {
      best = i;
      continue;
    }
    const int bestRate = modes[best].rate;
    // A higher rate wins, except that one of 100 or more does not replace a rate already at 75 or
    // above: 60, 75, 85, 120 ends at 85. The order matters, as 60, 120, 85 ends at 120.
    if (m.rate > bestRate && (bestRate < 75 || m.rate < 100)) best = i;
  }
  return best;
}

int FindDisplayMode(int width, int height, int bits, int rate) {
  const std::vector<DisplayModeInfo> modes = ListModes();
  return FindDisplayModeIn(modes.data(), int(modes.size()), width, height, bits, rate);
}

int ChangeDisplayMode(int width, int height, int bits, int rate) {
  const int n = FindDisplayMode(width, height, bits, rate);
  // The number returned says that a matching mode was found, not that SetDisplayMode accepted it.
  if (n != -1) SetDisplayMode(n);
  return n;
}

// ---- Key names

int GetKeyCode(const char* name) {
  if (!name || !*name) return -1;
  std::string key = name;
  // Longer names match in either case, so "Enter" finds ENTER.
  if (key.size() > 1)
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const auto& [n, vk] : KeyNames().names)
    if (n == key) return vk;
  return -1;
}

const char* GetKeyName(int vk) {
  if (vk == 32) return "SPACE";
  // A code outside the table gives an empty string, as does one without a name.
  if (vk < 0 || vk >= 256) return "";
  return KeyNames().byCode[vk].c_str();
}

}  // namespace Terminal

// ---- Creation

bool RenderWindow::Init(const char* title, int width, int height, int flags, int iconId) {
  // Only one main window can exist at a time; a second call fails without touching the state.
  if (Platform::HasMainWindow()) return false;
  TerminalState& t = T();
  // Listeners added earlier are dropped, so they must be registered after Init.
  t.targets.clear();
  t.keyPreview = nullptr;
  t.flags = 0;
  t.active = false;
  t.minimized = false;
  t.desktopWidth = t.desktopHeight = 0;
  t.title = title ? title : "";
  ReadDesktopSize();

  // The frame is known only once the window exists: PlaceWindow centres it again with it.
  int left = 0, top = 0;
  CenterWindow(width, height, left, top);
  std::string error;
  if (!Platform::CreateMainWindow(t.title.c_str(), {left, top, width, height}, flags & 1, error)) {
    KOB_ERROR(g_CatTerminal, "Main window: %s", error.c_str());
    // With this debug category enabled a failure is thrown as ExCritical; otherwise the caller
    // sees only false.
    if (Debug::g_CatDebug.enabled)
      KOB_THROW(ExCritical, ShownEnd("The main window cannot open at " + std::to_string(width) +
                                     " x " + std::to_string(height) + ": " + error + ".")
                                .c_str());
    return false;
  }
  // The state is filled in before PlaceWindow, which reads the full-screen bit and the client size
  // from it.
  t.flags = flags;
  t.clientWidth = width, t.clientHeight = height;
  t.clientLeft = left, t.clientTop = top;
  Terminal::PlaceWindow();
  return true;
}

}  // namespace KOB
