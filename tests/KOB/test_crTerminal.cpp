/*
 * Checks the window layer: how system events become key, mouse and notification calls, and who
 * receives them in which order. Most tests inject events into SDL's queue, pump messages, and
 * compare the log kept by recording listeners with the expected calls. Injected events have no
 * effect until the pump runs, so a log cleared after injection but before pumping still receives
 * them. The remaining tests cover window size and activation, the cursor, key names and display
 * modes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "KOB/crTerminal.h"
#include "platform/plEventInject.h"

using namespace KOB;
using namespace KOB::Terminal;
namespace Inject = Platform::Inject;

namespace {

// One logged call. The meaning of a, b and c depends on what: code, character and 0 for a key, x,
// y and wheel delta for the mouse, and zeros for a notification, whose code is in kind.
struct Seen {
  std::string who;
  char what;  // 'k' key, 'm' mouse, 'n' notify
  int kind, a, b, c;
  bool operator==(const Seen&) const = default;
};

// Lets the test library print readable entries when two logs differ.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.who << ' ' << s.what << ' ' << s.kind << ' ' << s.a << ' ' << s.b << ' ' << s.c;
}

// A listener that writes what it is offered into a shared log and consumes what it is told to.
class Recorder : public Target {
 public:
  Recorder(std::vector<Seen>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
  // Returning 0 consumes the event and 1 passes it on. A recorder can consume all keys or just one
  // kind, and -1 as the kind is meant to match none.
  int OnKey(const KeyEvent& e) override {
    m_Log.push_back({m_Name, 'k', e.kind, e.vk, e.ch, 0});
    return consumeKeys || e.kind == consumeKeyKind ? 0 : 1;
  }
  int OnMouse(const MouseEvent& e) override {
    m_Log.push_back({m_Name, 'm', e.kind, e.x, e.y, e.delta});
    return consumeMouse ? 0 : 1;
  }
  // Notifications are never consumed, so each listener in the list sees them.
  int OnNotify(int code) override {
    m_Log.push_back({m_Name, 'n', code, 0, 0, 0});
    return 1;
  }
  bool consumeKeys = false, consumeMouse = false;
  int consumeKeyKind = -1;

 private:
  // A reference, so several recorders write into one log and their relative order can be checked.
  std::vector<Seen>& m_Log;
  std::string m_Name;
};

// These builders fill the fields exactly as the recorder does, which keeps the expected logs
// short.
Seen Key(const char* who, int kind, int vk, int ch) { return {who, 'k', kind, vk, ch, 0}; }
Seen Mouse(const char* who, int kind, int x, int y, int delta = 0) {
  return {who, 'm', kind, x, y, delta};
}
Seen Note(const char* who, int code) { return {who, 'n', code, 0, 0, 0}; }

// The main window on SDL's off-screen driver, active, with no listeners; events are pushed into
// SDL's queue and taken by the message pump.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A preset dummy driver is respected and anything else is replaced. This has to happen before
    // the window is created, since SDL picks its driver when it starts up.
    if (!driver || std::string(driver) != "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(RenderWindow::Init("test", 320, 240, 0, 0));
    // Takes the events caused by opening the window out of the queue. No listener is registered
    // yet, so neither these nor the activation reach a test's log.
    Pump();
    SetActive(true);
  }
  void TearDown() override { Done(); }

  bool Pump() {
    bool running = PumpMessages();
    return running;
  }

  std::vector<Seen> log;
};

TEST_F(TerminalTest, ListenersInOrderUntilOneConsumes) {
  Recorder a(log, "A"), b(log, "B"), c(log, "C");
  b.consumeKeys = true;
  AddTarget(&a);
  AddTarget(&b);
  AddTarget(&c);

  // Page Up produces no character, so there is only a key-down entry and it carries 0 as its
  // character.
  ASSERT_TRUE(Inject::Key("PageUp", true));
  ASSERT_TRUE(Inject::MouseMove(3, 4));
  Pump();
  EXPECT_EQ(log, (std::vector<Seen>{Key("A", KEY_DOWN, 0x21, 0), Key("B", KEY_DOWN, 0x21, 0),
                                    Mouse("A", MOUSE_MOVE, 3, 4), Mouse("B", MOUSE_MOVE, 3, 4),
                                    Mouse("C", MOUSE_MOVE, 3, 4)}));

  // The result is 0 because B consumed the key. The mouse and notification calls return 1, since
  // nobody took them.
  EXPECT_EQ(SendKey(KEY_DOWN, 'A', 'A'), 0);
  EXPECT_EQ(SendMouse(MOUSE_MOVE, 0, 0, 0), 1);
  EXPECT_EQ(SendNotify(NOTIFY_SIZE), 1);

  // Removing takes the first occurrence and keeps the others' order; a listener added twice is
  // offered events twice; a destroyed listener leaves the list.
  AddTarget(&a);
  // The list was A, B, C, A after the second add, and removing B leaves A, C, A.
  RemoveTarget(&b);
  log.clear();
  SendNotify(NOTIFY_SIZE);
  EXPECT_EQ(log, (std::vector<Seen>{Note("A", 0), Note("C", 0), Note("A", 0)}));
  {
    Recorder d(log, "D");
    AddTarget(&d);
  }
  // Listener a was added twice and each call takes out one entry, so two calls are needed.
  RemoveTarget(&a);
  RemoveTarget(&a);
  log.clear();
  EXPECT_EQ(SendNotify(NOTIFY_SIZE), 1);
  EXPECT_EQ(log, std::vector<Seen>{Note("C", 0)});
  RemoveTarget(&c);
  EXPECT_EQ(SendKey(KEY_CHAR, -1, 'x'), 1);  // nobody listens: passed on
}

// The key preview is offered every key first, and not again at its place in the list; mouse and
// notifications keep the list's order. Removing it or destroying it ends the preview.
TEST_F(TerminalTest, TheKeyPreviewSeesKeysFirst) {
  Recorder a(log, "A"), p(log, "P"), c(log, "C");
  AddTarget(&a);
  AddTarget(&p);
  AddTarget(&c);
  // P keeps its middle place in the list, and that place still decides when it gets mouse events.
  SetKeyPreview(&p);
  EXPECT_EQ(GetKeyPreview(), &p);
  ASSERT_TRUE(Inject::Key("Escape", true));
  ASSERT_TRUE(Inject::MouseMove(3, 4));
  Pump();
  // Escape yields a key-down and a character event. Each goes to P first and then to A and C,
  // without a second call to P.
  EXPECT_EQ(log, (std::vector<Seen>{Key("P", KEY_DOWN, 0x1B, 0x1B), Key("A", KEY_DOWN, 0x1B, 0x1B),
                                    Key("C", KEY_DOWN, 0x1B, 0x1B), Key("P", KEY_CHAR, -1, 0x1B),
                                    Key("A", KEY_CHAR, -1, 0x1B), Key("C", KEY_CHAR, -1, 0x1B),
                                    Mouse("A", MOUSE_MOVE, 3, 4), Mouse("P", MOUSE_MOVE, 3, 4),
                                    Mouse("C", MOUSE_MOVE, 3, 4)}));
  // What the preview consumes goes no further.
  p.consumeKeys = true;
  log.clear();
  EXPECT_EQ(SendKey(KEY_DOWN, 13, 13), 0);
  EXPECT_EQ(log, std::vector<Seen>{Key("P", KEY_DOWN, 13, 13)});
  // Removing the listener from the list also clears it as the preview, so no pointer to it
  // remains.
  RemoveTarget(&p);
  EXPECT_EQ(GetKeyPreview(), nullptr);
  {
    Recorder d(log, "D");
    // This recorder was never added to the list, so its destructor must clear the preview by
    // itself.
    SetKeyPreview(&d);
  }
  EXPECT_EQ(GetKeyPreview(), nullptr);
  log.clear();
  EXPECT_EQ(SendKey(KEY_DOWN, 13, 13), 1);
  EXPECT_EQ(log, (std::vector<Seen>{Key("A", KEY_DOWN, 13, 13), Key("C", KEY_DOWN, 13, 13)}));
  RemoveTarget(&a);
  RemoveTarget(&c);
}

// Every key the key names cover reaches the listeners with its Windows code; that code's name
// leads back to it.
TEST_F(TerminalTest, SdlKeysArriveWithWindowsCodesAndNames) {
  // The side fields serve the modifier keys, which report a common code to listeners but also keep
  // a separate state for left and right. An empty name marks a key that arrives with a code but
  // has no name.
  struct Case {
    std::string sdlKey;
    unsigned mods;
    int vk;
    std::string name;
    int sideVk = 0;
    const char* sideName = "";
  };
  // Without Num Lock a keypad digit acts as its navigation key, so "Keypad 1" gives END. The
  // keypad's Enter shares its code with the main one, while NUMPADENTER belongs to the separator
  // keys.
  std::vector<Case> cases = {
      {"Keypad *", 0, 0x6A, "NUMPAD*"},
      {"Keypad +", 0, 0x6B, "NUMPAD+"},
      {"Separator", 0, 0x6C, "NUMPADENTER"},
      {"Keypad ,", 0, 0x6C, "NUMPADENTER"},
      {"Keypad -", 0, 0x6D, "NUMPAD-"},
      {"Keypad .", Inject::kNumLock, 0x6E, "NUMPAD."},
      {"Keypad /", 0, 0x6F, "NUMPAD/"},
      {"Keypad 1", 0, 0x23, "END"},  // Num Lock off
      {"Cancel", 0, 0x03, "CONTROLBREAK"},
      {"Backspace", 0, 0x08, "BACKSPACE"},
      {"Tab", 0, 0x09, "TAB"},
      {"Clear", 0, 0x0C, "CLEAR"},
      {"Return", 0, 0x0D, "RETURN"},
      {"Keypad Enter", 0, 0x0D, "RETURN"},
      {"Left Shift", 0, 0x10, "SHIFT", 0xA0, "LSHIFT"},
      {"Right Shift", 0, 0x10, "SHIFT", 0xA1, "RSHIFT"},
      {"Left Ctrl", 0, 0x11, "CONTROL", 0xA2, "LCTRL"},
      {"Right Ctrl", 0, 0x11, "CONTROL", 0xA3, "RCTRL"},
      {"Left Alt", 0, 0x12, "ALT", 0xA4, "LALT"},
      {"Right Alt", 0, 0x12, "ALT", 0xA5, "RALT"},
      {"Pause", 0, 0x13, "PAUSE"},
      {"CapsLock", 0, 0x14, "CAPITAL"},
      {"Escape", 0, 0x1B, "ESC"},
      {"Space", 0, 0x20, "SPACE"},
      {"PageUp", 0, 0x21, "PAGEUP"},
      {"PageDown", 0, 0x22, "PAGEDOWN"},
      {"End", 0, 0x23, "END"},
      {"Home", 0, 0x24, "HOME"},
      {"Left", 0, 0x25, "LEFT"},
      {"Up", 0, 0x26, "UP"},
      {"Right", 0, 0x27, "RIGHT"},
      {"Down", 0, 0x28, "DOWN"},
      {"Select", 0, 0x29, "SELECT"},
      {"Execute", 0, 0x2B, "EXECUTE"},
      {"PrintScreen", 0, 0x2C, "SNAPSHOT"},
      {"Insert", 0, 0x2D, "INSERT"},
      {"Delete", 0, 0x2E, "DELETE"},
      {"Help", 0, 0x2F, "HELP"},
      {"Numlock", 0, 0x90, "NUMLOCK"},
      {"ScrollLock", 0, 0x91, "SCROLL"},
      {";", 0, 0xBA, "SEMICOLON"},
      {"=", 0, 0xBB, "EQUALS"},
      {",", 0, 0xBC, "COMMA"},
      {"-", 0, 0xBD, "MINUS"},
      {".", 0, 0xBE, "DOT"},
      {"/", 0, 0xBF, "SLASH"},
      {"`", 0, 0xC0, "TILDE"},
      {"[", 0, 0xDB, "OPENSQ"},
      {"\\", 0, 0xDC, "BACKSLASH"},
      {"]", 0, 0xDD, "CLOSESQ"},
      {"'", 0, 0xDE, "QUOTE"},
      {"Left GUI", 0, 0x5B, ""},
      {"Application", 0, 0x5D, ""},
  };
  // The codes of letters and digits equal their ASCII values.
  for (char c = 'A'; c <= 'Z'; ++c) cases.push_back({std::string(1, c), 0, c, std::string(1, c)});
  for (char c = '0'; c <= '9'; ++c) cases.push_back({std::string(1, c), 0, c, std::string(1, c)});
  // Function keys follow on from 0x6F, so F1 is 0x70 and F24 is 0x6F + 24 = 0x87.
  for (int i = 1; i <= 24; ++i) {
    const std::string f = "F" + std::to_string(i);
    cases.push_back({f, 0, 0x6F + i, f});
  }
  for (int i = 0; i <= 9; ++i)
    cases.push_back(
        {"Keypad " + std::to_string(i), Inject::kNumLock, 0x60 + i, "NUMPAD" + std::to_string(i)});
  Recorder r(log, "R");
  AddTarget(&r);
  // These codes have names but no keyboard key produces them, so they are entered beforehand to
  // satisfy the last loop.
  std::set<int> reached = {1, 2, 4};  // the mouse buttons
  for (const Case& c : cases) {
    log.clear();
    ASSERT_TRUE(Inject::Key(c.sdlKey.c_str(), true, c.mods)) << c.sdlKey;
    Pump();
    ASSERT_FALSE(log.empty()) << c.sdlKey;
    // The key-down always comes first. A character event may follow it, so only the first entry is
    // examined.
    EXPECT_EQ(log[0].kind, KEY_DOWN) << c.sdlKey;
    EXPECT_EQ(log[0].a, c.vk) << c.sdlKey;
    EXPECT_EQ(GetKeyName(c.vk), c.name) << c.sdlKey;
    if (!c.name.empty()) {
      EXPECT_EQ(GetKeyCode(c.name.c_str()), c.vk) << c.sdlKey;
    }
    // The value sets the highest and the lowest bit. The cast turns it into the negative number
    // that a signed 16-bit result holds, and without it the comparison would fail.
    EXPECT_EQ(GetKeyState(c.vk), s16(0x8001)) << c.sdlKey;
    reached.insert(c.vk);
    if (c.sideVk) {
      EXPECT_EQ(GetKeyState(c.sideVk), s16(0x8001)) << c.sdlKey;
      EXPECT_STREQ(GetKeyName(c.sideVk), c.sideName) << c.sdlKey;
      reached.insert(c.sideVk);
    }
    Inject::Key(c.sdlKey.c_str(), false, c.mods);
    Pump();
    // The release repeats the character that the press carried.
    EXPECT_EQ(log.back(), Key("R", KEY_UP, c.vk, log[0].b)) << c.sdlKey;
    EXPECT_EQ(GetKeyState(c.vk), 0) << c.sdlKey;
    if (c.sideVk) {
      EXPECT_EQ(GetKeyState(c.sideVk), 0) << c.sdlKey;
    }
  }
  // The opposite direction: each named code must have been produced by some key above, so a name
  // that no key can reach is reported.
  for (int vk = 0; vk < 256; ++vk) {
    if (*GetKeyName(vk)) {
      EXPECT_TRUE(reached.count(vk)) << "no key gives " << GetKeyName(vk);
    }
  }
}

TEST(KeyNames, LookUpBothWays) {
  // Lookup ignores case and accepts other spellings, such as "Enter" for RETURN and " " for SPACE.
  // A single letter is a key but "AA" is not, and unknown or empty names give -1.
  struct Case {
    const char* name;
    int vk;
  } cases[] = {
      {"pageup", 33}, {"PageUp", 33},    {"F24", 0x87},   {"f24", 0x87}, {"a", 0x41},
      {"A", 0x41},    {"numpad*", 0x6A}, {"Enter", 13},   {" ", 32},     {"|", 0xDC},
      {"\"", 0xDE},   {"lctrl", 0xA2},   {"unknown", -1}, {"", -1},      {"AA", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(GetKeyCode(c.name), c.vk) << c.name;
  EXPECT_EQ(GetKeyCode(nullptr), -1);
  EXPECT_STREQ(GetKeyName(32), "SPACE");
  EXPECT_STREQ(GetKeyName(0xDC), "BACKSLASH");
  // A code without a name and codes outside the table both give an empty string, never null, so
  // callers can read the first character without a check.
  EXPECT_STREQ(GetKeyName(0xE2), "");
  EXPECT_STREQ(GetKeyName(-1), "");
  EXPECT_STREQ(GetKeyName(4096), "");
  int named = 0;
  for (int vk = 0; vk < 256; ++vk)
    if (*GetKeyName(vk)) {
      ++named;
      // Aliases need not come back the same way, but the name given out for a code must lead to
      // that code.
      EXPECT_EQ(GetKeyCode(GetKeyName(vk)), vk) << GetKeyName(vk);
    }
  // Guards against an empty table, with which the loop above would check nothing.
  EXPECT_GT(named, 100);
}

TEST_F(TerminalTest, TextAndComposition) {
  Recorder r(log, "R");
  AddTarget(&r);
  Inject::Text("\xC3\xA4");                              // a-umlaut
  Inject::Text("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // three Japanese characters
  Pump();
  // One event is sent per character and not per byte: C3 A4 becomes 0xE4, and nine bytes of
  // Japanese text become three events. The key code is -1 because no single key stands behind the
  // text.
  EXPECT_EQ(log,
            (std::vector<Seen>{Key("R", KEY_CHAR, -1, 0xE4), Key("R", KEY_CHAR, -1, 0x65E5),
                               Key("R", KEY_CHAR, -1, 0x672C), Key("R", KEY_CHAR, -1, 0x8A9E)}));

  // Nobody takes the composition start: an end follows at once.
  log.clear();
  Inject::Editing("k");
  Pump();
  // The end comes before the first composition event here, as nobody has agreed to show it.
  EXPECT_EQ(log, (std::vector<Seen>{Key("R", KEY_COMPOSITION_START, -1, 0),
                                    Key("R", KEY_COMPOSITION_END, -1, 0),
                                    Key("R", KEY_COMPOSITION, -1, 0)}));
  // Committing text closes the open composition, so the next part begins with a new start event.
  Inject::Text("x");
  Pump();
  log.clear();

  // A listener that shows the composition consumes the start and sees it through.
  r.consumeKeyKind = KEY_COMPOSITION_START;
  Inject::Editing("k");
  Inject::Editing("ka");
  Inject::Text("\xE3\x81\x8B");
  Pump();
  // The second edit causes no second start. The finished character arrives before the end event,
  // so a listener still shows its composition when the character comes in.
  EXPECT_EQ(log, (std::vector<Seen>{
                     Key("R", KEY_COMPOSITION_START, -1, 0), Key("R", KEY_COMPOSITION, -1, 0),
                     Key("R", KEY_COMPOSITION, -1, 0), Key("R", KEY_CHAR, -1, 0x304B),
                     Key("R", KEY_COMPOSITION_END, -1, 0)}));
}

TEST_F(TerminalTest, WheelAndButtons) {
  Recorder r(log, "R");
  AddTarget(&r);
  // One wheel notch is 120 units, so -3 notches arrive as -360.
  Inject::Wheel(1, 10, 20);
  Inject::Wheel(-3, 11, 21);
  Inject::Button(0, true, 1, 2, 1);
  Inject::Button(0, false, 1, 2, 1);
  // The last argument is the click count. A count of 2 turns the press into a double-click event
  // that replaces the normal press, while the release stays the same.
  Inject::Button(0, true, 1, 2, 2);
  Pump();
  // The second press has no release yet at this pump, so the button counts as held.
  EXPECT_TRUE(IsLeftButtonDown());
  Inject::Button(0, false, 1, 2, 2);
  Inject::Button(1, true, 3, 4, 2);
  Inject::Button(1, false, 3, 4, 2);
  Inject::Button(2, true, 5, 6, 1);
  Pump();
  EXPECT_FALSE(IsLeftButtonDown());
  EXPECT_FALSE(IsRightButtonDown());
  EXPECT_TRUE(IsMiddleButtonDown());
  // The middle button also has a key code, 4, and its state can be read like that of a key.
  EXPECT_EQ(GetKeyState(4), s16(0x8001));
  Inject::Button(2, false, 5, 6, 1);
  Pump();
  EXPECT_EQ(log, (std::vector<Seen>{Mouse("R", MOUSE_WHEEL, 10, 20, 120),
                                    Mouse("R", MOUSE_WHEEL, 11, 21, -360),
                                    Mouse("R", MOUSE_LDOWN, 1, 2), Mouse("R", MOUSE_LUP, 1, 2),
                                    Mouse("R", MOUSE_LDOUBLE, 1, 2), Mouse("R", MOUSE_LUP, 1, 2),
                                    Mouse("R", MOUSE_RDOUBLE, 3, 4), Mouse("R", MOUSE_RUP, 3, 4),
                                    Mouse("R", MOUSE_MDOWN, 5, 6), Mouse("R", MOUSE_MUP, 5, 6)}));
}

TEST_F(TerminalTest, TheClickThatActivatesIsEaten) {
  Recorder r(log, "R");
  AddTarget(&r);

  // A press on the inactive window.
  SetActive(false);
  log.clear();
  Inject::Button(0, true, 5, 5);
  Inject::Button(0, false, 5, 5);
  Inject::Button(0, true, 6, 6);
  Pump();
  EXPECT_TRUE(IsActive());
  // The press at 5,5 only activates the window, and its release is dropped with it. The next press
  // at 6,6 is delivered normally.
  EXPECT_EQ(log, (std::vector<Seen>{Note("R", NOTIFY_ACTIVE), Mouse("R", MOUSE_LDOWN, 6, 6)}));
  // Stays queued until the next pump, which is why the second log begins with this release.
  Inject::Button(0, false, 6, 6);

  // The window manager activates the window, then hands it the click.
  Inject::Window(Inject::kFocusLost);
  Inject::Window(Inject::kFocusGained);
  Inject::Button(1, true, 7, 7);
  Inject::Button(1, false, 7, 7);
  Inject::Button(1, true, 8, 8);
  Inject::Button(1, false, 8, 8);
  log.clear();
  Pump();
  // Focus was regained before the click, yet the click at 7,7 is still dropped because it belongs
  // to the activation. Only one click is lost, and the one at 8,8 gets through.
  EXPECT_EQ(log, (std::vector<Seen>{Mouse("R", MOUSE_LUP, 6, 6), Note("R", NOTIFY_INACTIVE),
                                    Note("R", NOTIFY_ACTIVE), Mouse("R", MOUSE_RDOWN, 8, 8),
                                    Mouse("R", MOUSE_RUP, 8, 8)}));
}

TEST_F(TerminalTest, DeactivationReleasesButtonsAndKeys) {
  Recorder r(log, "R");
  AddTarget(&r);
  Inject::Button(0, true, 1, 1);
  Inject::Key("Left Shift", true);
  Pump();
  EXPECT_TRUE(IsLeftButtonDown());
  EXPECT_EQ(GetKeyState(0x10), s16(0x8001));
  EXPECT_FALSE(IsCursorHidden());

  Inject::Window(Inject::kFocusLost);
  Pump();
  EXPECT_FALSE(IsActive());
  // The inactive notice is the last entry, so the buttons and keys released here send no events of
  // their own. Listeners have to reset their own state on this notice.
  EXPECT_EQ(log.back(), Note("R", NOTIFY_INACTIVE));
  EXPECT_FALSE(IsLeftButtonDown());  // released while another window had the focus
  // Both the common Shift code and the left one must be cleared, or the key would appear stuck
  // after returning to the window.
  EXPECT_EQ(GetKeyState(0x10), 0);
  EXPECT_EQ(GetKeyState(0xA0), 0);
  EXPECT_EQ(GetKeyState(1), 0);
  EXPECT_TRUE(IsCursorHidden());
}

TEST_F(TerminalTest, SizeMoveAndMinimise) {
  Recorder r(log, "R");
  AddTarget(&r);
  Inject::Window(Inject::kMoved, 40, 30);
  Inject::Window(Inject::kResized, 400, 300);
  Pump();
  // Moving updates the position silently, and only the change of size is announced.
  EXPECT_EQ(log, std::vector<Seen>{Note("R", NOTIFY_SIZE)});
  EXPECT_EQ(GetClientLeft(), 40);
  EXPECT_EQ(GetClientTop(), 30);
  EXPECT_EQ(GetWidth(), 400);
  EXPECT_EQ(GetHeight(), 300);

  log.clear();
  Inject::Window(Inject::kMinimized);
  Pump();
  // The window goes inactive before the size notice. A minimised window reports 0 by 0, so code
  // dividing by the size must check for that.
  EXPECT_EQ(log, (std::vector<Seen>{Note("R", NOTIFY_INACTIVE), Note("R", NOTIFY_SIZE)}));
  EXPECT_EQ(GetWidth(), 0);
  EXPECT_EQ(GetHeight(), 0);

  // Focus while minimised does not activate; the restore brings the size back.
  log.clear();
  Inject::Window(Inject::kFocusGained);
  Inject::Window(Inject::kRestored);
  Inject::Window(Inject::kFocusGained);
  Pump();
  // Three events give two notices, as the first focus event is ignored while the window is
  // minimised.
  EXPECT_EQ(log, (std::vector<Seen>{Note("R", NOTIFY_SIZE), Note("R", NOTIFY_ACTIVE)}));
  EXPECT_EQ(GetWidth(), 400);
  EXPECT_TRUE(IsActive());

  log.clear();
  SetSize(640, 480, true);
  EXPECT_EQ(log, std::vector<Seen>{Note("R", NOTIFY_SIZE)});
  EXPECT_TRUE(IsFullscreen());
  // Fullscreen takes the desktop's size and not the requested 640 by 480, so callers must read the
  // size back.
  EXPECT_EQ(GetWidth(), GetDesktopWidth());
  EXPECT_EQ(GetHeight(), GetDesktopHeight());
  EXPECT_EQ(GetClientLeft(), 0);
  SetSize(320, 240, false);
  EXPECT_FALSE(IsFullscreen());
  EXPECT_EQ(GetWidth(), 320);
}

TEST_F(TerminalTest, CloseAndQuitEndThePump) {
  Inject::Window(Inject::kClose);
  // A close request makes one pump return false. The request is used up by that, so the next pump
  // returns true, and Quit behaves the same way.
  EXPECT_FALSE(Pump());
  EXPECT_TRUE(Pump());
  Quit();
  EXPECT_FALSE(Pump());
  EXPECT_TRUE(Pump());
}

TEST_F(TerminalTest, WindowIsCentredAndUnique) {
  // Only one window can exist at a time, and a second attempt fails without disturbing the first.
  EXPECT_FALSE(RenderWindow::Init("again", 100, 100, 0, 0));
  ASSERT_GT(GetDesktopWidth(), 320);
  EXPECT_NE(GetHWND(), nullptr);
  // The off-screen driver draws no frame and has no panels.
  EXPECT_EQ(GetClientLeft(), (GetDesktopWidth() - 320) / 2);
  EXPECT_EQ(GetClientTop(), (GetDesktopHeight() - 240) / 2);
  EXPECT_EQ(GetWidth(), 320);
  EXPECT_EQ(GetHeight(), 240);
}

TEST_F(TerminalTest, AClosedWindowLeavesNoSize) {
  ASSERT_EQ(GetWidth(), 320);
  Done();
  EXPECT_EQ(GetWidth(), 0);
  EXPECT_EQ(GetHeight(), 0);
  EXPECT_FALSE(IsFullscreen());
  // Closing must leave things in a state from which a window can be opened again within the same
  // process.
  ASSERT_TRUE(RenderWindow::Init("again", 200, 100, 0, 0));
  EXPECT_EQ(GetWidth(), 200);
}

TEST_F(TerminalTest, Cursor) {
  EXPECT_FALSE(IsCursorHidden());
  HideCursor();
  // Hiding twice needs only one show, so the cursor state is a flag and not a counter.
  HideCursor();
  EXPECT_TRUE(IsCursorHidden());
  ShowCursor();
  EXPECT_FALSE(IsCursorHidden());

  Inject::MouseMove(80, 60);
  Pump();
  int x, y;
  GetCursorPos(x, y);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 60);
  float fx, fy;
  GetCursorNormalized(fx, fy);
  // The normalised range runs from -1 to 1 across the window: 80 / 320 * 2 - 1 = -0.5, and 60 /
  // 240 * 2 - 1 = -0.5. The centre is 0.
  EXPECT_FLOAT_EQ(fx, -0.5f);
  EXPECT_FLOAT_EQ(fy, -0.5f);
  CenterCursor();
  GetCursorPos(x, y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 120);
  GetCursorNormalized(fx, fy);
  EXPECT_FLOAT_EQ(fx, 0.0f);

  // TearDown calls Done again with no window open, so closing twice has to be harmless.
  Done();
  GetCursorPos(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Key names outlive the window: settings written at shutdown still name their keys.
  EXPECT_EQ(GetKeyCode("PAGEUP"), 33);
}

TEST(DisplayModes, RateRule) {
  // The results are indexes into this table, so its order matters. Entry 0 is the desktop's own
  // mode and repeats entry 1.
  const DisplayModeInfo modes[] = {
      {1024, 768, 32, 60},                                                 // the desktop
      {1024, 768, 32, 60},   {1024, 768, 32, 75},   {1024, 768, 32, 85},   // 1 to 3
      {1024, 768, 32, 100},  {1024, 768, 16, 120},  {800, 600, 32, 60},    // 4 to 6
      {1280, 1024, 32, 100}, {1280, 1024, 32, 120}, {1280, 1024, 32, 85},  // 7 to 9
      {640, 480, 32, 56},    {640, 480, 32, 72},                           // 10, 11
  };
  // A rate of 0 leaves the choice open. The scan keeps the first mode that fits and moves to a
  // higher rate only if the current one is below 75 or the new one is below 100. For 1024x768x32
  // that goes 60, 75, 85 and then refuses 100. A given rate must match exactly, so 70 finds
  // nothing and gives -1.
  struct Case {
    int width, height, bits, rate, expected;
  } cases[] = {
      {1024, 768, 32, 0, 3},  // 85 Hz: 100 Hz may not replace a rate of 75 or more
      {1024, 768, 32, 75, 2},  {1024, 768, 32, 60, 0},  // the desktop's own mode comes first
      {1024, 768, 32, 70, -1}, {1024, 768, 16, 0, 5},
      {1280, 1024, 32, 0, 7},  // 100 Hz first: 120 is not below 100, 85 is not higher
      {640, 480, 32, 0, 11},   // below 75 any higher rate wins
      {640, 480, 24, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindDisplayModeIn(modes, int(std::size(modes)), c.width, c.height, c.bits, c.rate),
              c.expected)
        << c.width << "x" << c.height << "x" << c.bits << "@" << c.rate;
}

TEST_F(TerminalTest, DisplayModesOfTheSystem) {
  int count = 0;
  // Starting from 0 the walk visits each mode after the desktop entry, and a return of 0 marks the
  // end. Valid indexes therefore run from 0 to count, and count + 1 is the first bad one.
  for (int i = NextDisplayMode(0); i != 0; i = NextDisplayMode(i)) ++count;
  ASSERT_GT(count, 0);
  int w, h, bits, rate;
  ASSERT_TRUE(GetDisplayModeInfo(0, w, h, bits, rate));
  EXPECT_EQ(w, GetDesktopWidth());
  EXPECT_EQ(h, GetDesktopHeight());
  EXPECT_FALSE(GetDisplayModeInfo(count + 1, w, h, bits, rate));
  EXPECT_NE(FindDisplayMode(w, h, bits, rate), -1);
  const int current = GetCurrentDisplayMode();
  // Selecting the mode already in use must succeed.
  EXPECT_TRUE(SetDisplayMode(current));
  EXPECT_FALSE(SetDisplayMode(count + 1));
  // No system mode has this size, so the search finds nothing and the result is -1.
  EXPECT_EQ(ChangeDisplayMode(1, 1, 8, 0), -1);
}

}  // namespace
