#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "platform/plEventInject.h"
#include "platform/plWindow.h"

using namespace Platform;
using E = WindowEvent;

namespace {

// A real main window on SDL's off-screen driver; events pushed into SDL's queue come back
// translated.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetEnv("SDL_VIDEODRIVER") != "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    ASSERT_TRUE(CreateMainWindow("test", {10, 20, 320, 200}, false, error)) << error;
    Drain();
  }
  void TearDown() override { DestroyMainWindow(); }

  static std::string GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
  }

  static std::vector<WindowEvent> Drain() {
    std::vector<WindowEvent> events;
    WindowEvent e;
    while (PollEvent(e)) events.push_back(e);
    return events;
  }

  static std::vector<E::Type> Types(const std::vector<WindowEvent>& events) {
    std::vector<E::Type> types;
    for (const WindowEvent& e : events) types.push_back(e.type);
    return types;
  }

  static std::u16string Chars(const std::vector<WindowEvent>& events) {
    std::u16string s;
    for (const WindowEvent& e : events)
      if (e.type == E::kChar) s += e.ch;
    return s;
  }
};

TEST_F(MainWindowTest, TextArrivesAsUtf16Units) {
  struct Case {
    const char* utf8;
    std::u16string units;
  } cases[] = {
      {"a", u"a"},
      {"\xC3\xA4", u"\u00E4"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", u"\u65E5\u672C\u8A9E"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // outside the basic plane: a surrogate pair
      {"\xFF"
       "b",
       u"\xFFFD"
       u"b"},  // not a lead byte
      {"\xE6\x97"
       "c",
       u"\xFFFD"
       u"c"},                           // cut short
      {"\xC0\xAF", u"\xFFFD"},          // overlong '/'
      {"\xED\xA0\x80", u"\xFFFD"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Inject::Text(c.utf8));
    auto events = Drain();
    EXPECT_EQ(Chars(events), c.units) << c.utf8;
    EXPECT_EQ(Chars(events).size(), events.size()) << c.utf8;
  }
  // Longer than one event holds: typed whole, no character cut in two.
  std::string letters, mixed;
  std::u16string letterUnits, mixedUnits;
  for (int i = 0; i < 100; ++i) letters += char('a' + i % 26), letterUnits += char16_t('a' + i % 26);
  for (int i = 0; i < 30; ++i) mixed += "x\xE6\x97\xA5", mixedUnits += u"x\u65E5";
  for (const auto& [text, units] : {std::pair{letters, letterUnits}, std::pair{mixed, mixedUnits}}) {
    ASSERT_TRUE(Inject::Text(text.c_str()));
    EXPECT_EQ(Chars(Drain()), units) << text.size() << " bytes";
  }
}

TEST_F(MainWindowTest, CompositionStartsUpdatesAndEnds) {
  // Typed through the input method and committed.
  Inject::Editing("\xE3\x81\xAB");
  Inject::Editing("\xE6\x97\xA5\xE6\x9C\xAC");
  Inject::Text("\xE6\x97\xA5\xE6\x9C\xAC");
  Inject::Editing("");  // the input method's own end after the commit changes nothing
  auto events = Drain();
  EXPECT_EQ(Types(events),
            (std::vector<E::Type>{E::kCompositionStart, E::kCompositionUpdate,
                                  E::kCompositionUpdate, E::kChar, E::kChar, E::kCompositionEnd}));
  EXPECT_EQ(events[2].text, "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(Chars(events), u"\u65E5\u672C");

  // Abandoned: the composition empties.
  Inject::Editing("x");
  Inject::Editing("");
  EXPECT_EQ(Types(Drain()), (std::vector<E::Type>{E::kCompositionStart, E::kCompositionUpdate,
                                                  E::kCompositionEnd}));

  // Cancelled by the game.
  Inject::Editing("y");
  Drain();
  CancelComposition();
  EXPECT_EQ(Types(Drain()), std::vector<E::Type>{E::kCompositionEnd});
  CancelComposition();
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MainWindowTest, KeysMakeTheCharactersWindowsTypes) {
  struct Case {
    const char* key;
    unsigned mods;
    int vk;
    std::u16string chars;  // besides the key-down event
  } cases[] = {
      {"Return", 0, 0x0D, u"\r"},
      {"Keypad Enter", Inject::kNumLock, 0x0D, u"\r"},
      {"Backspace", 0, 0x08, u"\b"},
      {"Tab", 0, 0x09, u"\t"},
      {"Escape", 0, 0x1B, u"\x1B"},
      {"A", 0, 'A', u""},  // typed text comes from the text event
      {"C", Inject::kCtrl, 'C', u"\x03"},
      {"V", Inject::kCtrl | Inject::kShift, 'V', u"\x16"},
      {"Return", Inject::kCtrl, 0x0D, u"\n"},
      {"Backspace", Inject::kCtrl, 0x08, u"\x7F"},
      {"Tab", Inject::kCtrl, 0x09, u""},
      {"F4", Inject::kAlt, 0x73, u""},
      {"X", Inject::kCtrl | Inject::kAlt, 'X', u""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Inject::Key(c.key, true, c.mods)) << c.key;
    ASSERT_TRUE(Inject::Key(c.key, false, c.mods)) << c.key;
    auto events = Drain();
    ASSERT_EQ(events.size(), 2 + c.chars.size()) << c.key;
    EXPECT_EQ(events.front().type, E::kKeyDown) << c.key;
    EXPECT_EQ(events.front().vk, c.vk) << c.key;
    EXPECT_EQ(Chars(events), c.chars) << c.key;
    EXPECT_EQ(events.back().type, E::kKeyUp) << c.key;
    EXPECT_EQ(events.back().vk, c.vk) << c.key;
  }
}

TEST_F(MainWindowTest, WheelStepsAndDoubleClicks) {
  Inject::Wheel(1, 30, 40);
  Inject::Wheel(-2, 31, 41);
  Inject::Wheel(1, 32, 42, true);  // "natural" scrolling reports the other way round
  auto wheel = Drain();
  ASSERT_EQ(wheel.size(), 3u);
  EXPECT_EQ(wheel[0].delta, 120);
  EXPECT_EQ(wheel[1].delta, -240);
  EXPECT_EQ(wheel[2].delta, -120);
  EXPECT_EQ(wheel[1].x, 31);
  EXPECT_EQ(wheel[1].y, 41);

  // SDL counts the presses of a series; Windows makes every second one a double click.
  struct Case {
    int button, clicks;
    E::Type type;
  } cases[] = {{0, 1, E::kButtonDown},  {0, 2, E::kDoubleClick}, {0, 3, E::kButtonDown},
               {0, 4, E::kDoubleClick}, {1, 2, E::kDoubleClick}, {2, 1, E::kButtonDown}};
  for (const Case& c : cases) {
    Inject::Button(c.button, true, 5, 6, c.clicks);
    Inject::Button(c.button, false, 5, 6, c.clicks);
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, c.type) << c.button << " " << c.clicks;
    EXPECT_EQ(events[0].button, c.button);
    EXPECT_EQ(events[1].type, E::kButtonUp);
    EXPECT_EQ(events[0].x, 5);
    EXPECT_EQ(events[0].y, 6);
  }
}

TEST_F(MainWindowTest, WindowChanges) {
  Inject::Window(Inject::kMoved, 100, 50);
  Inject::Window(Inject::kResized, 640, 480);
  Inject::Window(Inject::kFocusGained);
  Inject::Window(Inject::kFocusLost);
  Inject::Window(Inject::kMinimized);
  Inject::Window(Inject::kRestored);
  Inject::Window(Inject::kClose);
  auto events = Drain();
  EXPECT_EQ(Types(events),
            (std::vector<E::Type>{E::kMoved, E::kResized, E::kFocusGained, E::kFocusLost,
                                  E::kMinimized, E::kRestored, E::kClose}));
  EXPECT_EQ(events[0].x, 100);
  EXPECT_EQ(events[0].y, 50);
  EXPECT_EQ(events[1].width, 640);
  EXPECT_EQ(events[1].height, 480);
}

// As on Windows, the quit request waits until the queue is otherwise empty.
TEST_F(MainWindowTest, QuitComesLast) {
  PostQuit();
  Inject::MouseMove(7, 8);
  auto events = Drain();
  EXPECT_EQ(Types(events), (std::vector<E::Type>{E::kMouseMove, E::kQuit}));

  Inject::Quit();  // the system asks the program to end
  EXPECT_EQ(Types(Drain()), std::vector<E::Type>{E::kQuit});
}

TEST(MainWindow, OneWindowAtATime) {
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  ASSERT_TRUE(CreateMainWindow("one", {0, 0, 64, 64}, false, error)) << error;
  EXPECT_FALSE(CreateMainWindow("two", {0, 0, 64, 64}, false, error));
  EXPECT_TRUE(HasMainWindow());
  EXPECT_FALSE(IsOnScreen());  // nobody sees an off-screen window
  DestroyMainWindow();
  EXPECT_FALSE(HasMainWindow());
  // Without a window nothing is waiting, and the calls that need one do nothing.
  WindowEvent e;
  EXPECT_FALSE(PollEvent(e));
  WarpCursor(1, 1);
  ConfineCursor(true);
  CancelComposition();
}

}  // namespace
