// Input as a user's devices would produce it, pushed into the main window's event queue: the
// tests drive the event translation with it. Every call returns false when SDL refuses the event.
#pragma once

namespace Platform::Inject {

enum Mod { kShift = 1, kCtrl = 2, kAlt = 4, kNumLock = 8 };

// A key named as SDL names it ("A", "Page Up", "Left Shift", "Keypad 5"), with Mod bits held.
bool Key(const char* sdlKeyName, bool down, unsigned mods = 0);
bool Text(const char* utf8);
// The input method's composition so far; an empty text ends it.
bool Editing(const char* utf8);
bool MouseMove(int x, int y);
// button 0 left, 1 right, 2 middle; clicks counts the presses of a series (2 for a double click).
bool Button(int button, bool down, int x, int y, int clicks = 1);
bool Wheel(int notches, int x, int y, bool flipped = false);

enum WindowChange { kFocusGained, kFocusLost, kMinimized, kRestored, kClose, kMoved, kResized };
// data1, data2: the position of kMoved, the size of kResized.
bool Window(WindowChange change, int data1 = 0, int data2 = 0);
bool Quit();

}  // namespace Platform::Inject
