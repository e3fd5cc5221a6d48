// The text field's input on a memory desktop: typing, cursor and editing keys, selection with
// Shift, what goes on to the parent, the focus and the caret's blinking on the fake clock, the
// mouse, the wheel and the input method's composition.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "MemDesktop.h"
#include "TextWField.h"

namespace {

using namespace DOKA;
using DokaTest::Event;
using DokaTest::FixedFont;
using DokaTest::Probe;
using DokaTest::R;

constexpr u32 kShift = 16, kCtrl = 17;
constexpr u32 kBack = 8, kTab = 9, kEnter = 13, kEsc = 27, kPgUp = 33, kPgDn = 34, kEnd = 35,
              kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDel = 46;
constexpr u32 kNoKey = 0xFFFF;  // characters and composition events carry no key

std::pair<int, int> XY(Point p) { return {p.x, p.y}; }

struct Stroke {
  u32 code, key, ch;
};
using Strokes = std::vector<Stroke>;

Strokes operator+(Strokes a, const Strokes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Each key pressed and released.
Strokes Keys(std::initializer_list<u32> keys) {
  Strokes s;
  for (u32 k : keys) {
    s.push_back({kMsgKeyDown, k, 0});
    s.push_back({kMsgKeyUp, k, 0});
  }
  return s;
}
Strokes Typed(const std::u16string& text) {
  Strokes s;
  for (char16_t c : text) s.push_back({kMsgChar, kNoKey, c});
  return s;
}
Strokes Holding(u32 modifier, const Strokes& inner) {
  return Strokes{{kMsgKeyDown, modifier, 0}} + inner + Strokes{{kMsgKeyUp, modifier, 0}};
}

// A field of 100 x 48 pixels (4 rows of 12) in a parent that records what reaches it, on a
// desktop with the field focused.
struct Rig {
  // Declared before the desktop, which takes the windows down with it.
  FixedFont font;
  std::vector<char16_t> buffer;
  std::vector<Event> log;
  DokaTest::MemDesktop d{200, 120};
  Probe* parent;
  CUITextW* w;

  explicit Rig(u32 style, s32 bufSize = 256, bool focus = true)
      : buffer(std::size_t(bufSize)),
        parent(new Probe(d.desktop, R(0, 0, 199, 119), 1, &log, "parent")),
        w(new CUITextW(parent, nullptr, kStyleVisible | style, 5, 0)) {
    w->SetRect(R(10, 10, 109, 57), false, false);
    EXPECT_EQ(w->Init(buffer.data(), bufSize, &font, 4096), nullptr);
    if (focus) d.desktop->SetFocus(w);
    d.Pass();
    Clear();
  }
  void Clear() {
    log.clear();
    parent->messages.clear();
  }
  void Play(const Strokes& strokes) {
    for (const Stroke& s : strokes) d.os->FeedKey(s.code, s.key, s.ch);
    d.Pass();
  }
  void Mouse(u32 code, int x, int y) {
    d.os->FeedMouse(code, s16(x), s16(y));
    d.Pass();
  }
  // The text notifications that reached the parent, in order.
  std::vector<u32> Notes() const {
    std::vector<u32> out;
    for (const CMessage& m : parent->messages)
      if (m.code >= kMsgTextFirst && m.code <= kMsgTextLast) out.push_back(m.code);
    return out;
  }
  bool Noted(u32 code) const {
    for (u32 c : Notes())
      if (c == code) return true;
    return false;
  }
  // Key events the field passed on to the parent (codes without the child flag).
  std::vector<Event> PassedOn() const {
    std::vector<Event> out;
    for (const Event& e : log)
      if (e.code >= kMsgFromChild + kMsgKeyDown && e.code <= kMsgFromChild + kMsgImeChange)
        out.push_back({"", e.code - kMsgFromChild, e.a, e.b});
    return out;
  }
  int QueuedBlinks() const {
    int n = 0;
    CMessageHeap* q = d.terminal->GetQueue();
    for (u32 i = 1; i <= q->GetCount(); ++i) {
      const CMessage* m = static_cast<const CMessage*>(q->At(i));
      if (m->targetKind == kTargetWindow && m->target == w && m->code == kMsgCaretBlink) ++n;
    }
    return n;
  }
  std::u16string Text() const { return w->GetTextW(); }
};

// Keys and characters on a focused field: the resulting text, cursor and selection.
TEST(TextWInput, KeysEditAndMoveTheCursor) {
  struct Case {
    const char* name;
    u32 style;
    std::u16string text;
    s32 anchor, cursor;  // the selection before the strokes
    Strokes strokes;
    std::u16string expect;
    s32 selStart, selEnd, at;
    s32 bufSize = 256;
  };
  const u32 kMulti = kTextEdit | kTextMultiline;
  const std::vector<Case> cases = {
      {"typing into an empty field", kTextEdit, u"", 0, 0, Typed(u"abc"), u"abc", 3, 3, 3},
      {"a typed character replaces the selection", kTextEdit, u"hello", 1, 4, Typed(u"X"), u"hXo",
       2, 2, 2},
      {"Shift+Right three times from 2 selects 2 to 5", kTextEdit, u"abcdefg", 2, 2,
       Holding(kShift, Keys({kRight, kRight, kRight})), u"abcdefg", 2, 5, 5},
      {"Left then collapses the selection at its start", kTextEdit, u"abcdefg", 2, 2,
       Holding(kShift, Keys({kRight, kRight, kRight})) + Keys({kLeft}), u"abcdefg", 2, 2, 2},
      {"Right collapses a selection at its end", kTextEdit, u"abcdefg", 5, 2, Keys({kRight}),
       u"abcdefg", 5, 5, 5},
      {"Shift+Left shrinks from the cursor side", kTextEdit, u"abcdefg", 2, 5,
       Holding(kShift, Keys({kLeft})), u"abcdefg", 2, 4, 4},
      {"Left and Right stop at the ends", kTextEdit, u"ab", 0, 0,
       Keys({kLeft}) + Keys({kRight, kRight, kRight}), u"ab", 2, 2, 2},
      {"Ctrl+Left goes to word starts", kTextEdit, u"one two  three", 14, 14,
       Holding(kCtrl, Keys({kLeft})), u"one two  three", 9, 9, 9},
      {"Ctrl+Left twice", kTextEdit, u"one two  three", 14, 14,
       Holding(kCtrl, Keys({kLeft, kLeft})), u"one two  three", 4, 4, 4},
      {"Ctrl+Right skips the word and its blanks", kTextEdit, u"one two  three", 4, 4,
       Holding(kCtrl, Keys({kRight})), u"one two  three", 9, 9, 9},
      {"Ctrl+Right gets over a line break", kMulti, u"ab\ncd", 2, 2,
       Holding(kCtrl, Keys({kRight, kRight})), u"ab\ncd", 5, 5, 5},
      {"Ctrl+Left gets over a line break", kMulti, u"ab\ncd", 3, 3,
       Holding(kCtrl, Keys({kLeft, kLeft})), u"ab\ncd", 0, 0, 0},
      {"Ctrl+Shift+Right selects a word", kTextEdit, u"one two", 0, 0,
       Holding(kCtrl, Holding(kShift, Keys({kRight}))), u"one two", 0, 4, 4},
      {"Home goes to the line start", kMulti, u"abc\ndefg", 5, 5, Keys({kHome}), u"abc\ndefg", 4, 4,
       4},
      {"End goes to the end of the last line", kMulti, u"abc\ndefg", 5, 5, Keys({kEnd}),
       u"abc\ndefg", 8, 8, 8},
      {"End stops before a line's LF", kMulti, u"abc\ndefg", 1, 1, Keys({kEnd}), u"abc\ndefg", 3, 3,
       3},
      {"Shift+Home selects to the line start", kMulti, u"abc\ndefg", 6, 6,
       Holding(kShift, Keys({kHome})), u"abc\ndefg", 4, 6, 4},
      {"Ctrl+End and Ctrl+Home", kMulti, u"abc\ndefg", 5, 5,
       Holding(kCtrl, Keys({kEnd})), u"abc\ndefg", 8, 8, 8},
      {"Ctrl+Home", kMulti, u"abc\ndefg", 5, 5, Holding(kCtrl, Keys({kHome})), u"abc\ndefg", 0, 0,
       0},
      {"Up and Down keep the desired column", kMulti, u"abcdef\nab\nabcdef", 5, 5,
       Keys({kDown, kDown}), u"abcdef\nab\nabcdef", 15, 15, 15},
      {"Down on a short line stops before its LF", kMulti, u"abcdef\nab\nabcdef", 5, 5,
       Keys({kDown}), u"abcdef\nab\nabcdef", 9, 9, 9},
      {"Up on the first line stays", kMulti, u"abc\nd", 2, 2, Keys({kUp}), u"abc\nd", 2, 2, 2},
      {"Backspace removes the character before", kTextEdit, u"abc", 2, 2, Keys({kBack}), u"ac", 1,
       1, 1},
      {"Backspace at the start does nothing", kTextEdit, u"abc", 0, 0, Keys({kBack}), u"abc", 0, 0,
       0},
      {"Backspace removes the selection", kTextEdit, u"abcdef", 1, 4, Keys({kBack}), u"aef", 1, 1,
       1},
      {"Delete removes the character at the cursor", kTextEdit, u"abc", 1, 1, Keys({kDel}), u"ac",
       1, 1, 1},
      {"Delete at the end does nothing", kTextEdit, u"abc", 3, 3, Keys({kDel}), u"abc", 3, 3, 3},
      {"Delete removes the selection", kTextEdit, u"abcdef", 4, 1, Keys({kDel}), u"aef", 1, 1, 1},
      {"Shift+Delete leaves the text", kTextEdit, u"abc", 1, 1, Holding(kShift, Keys({kDel})),
       u"abc", 1, 1, 1},
      {"Enter in a multi-line field breaks the line", kMulti, u"abcd", 2, 2, Keys({kEnter}),
       u"ab\ncd", 3, 3, 3},
      {"Ctrl+Enter does not break the line", kMulti, u"abcd", 2, 2, Holding(kCtrl, Keys({kEnter})),
       u"abcd", 2, 2, 2},
      {"Enter in a single-line field leaves the text", kTextEdit, u"abcd", 2, 2, Keys({kEnter}),
       u"abcd", 2, 2, 2},
      {"a letter in a number field is refused", kTextEdit | kTextNumber, u"12", 2, 2, Typed(u"a5"),
       u"125", 3, 3, 3},
      {"minus is accepted anywhere in a number field", kTextEdit | kTextNumber, u"12", 1, 1,
       Typed(u"-"), u"1-2", 2, 2, 2},
      {"Tab is typed with ALLOWTAB", kTextEdit | kTextAllowTab, u"ab", 1, 1, Typed(u"\t"),
       u"a\tb", 2, 2, 2},
      {"Tab is not typed without ALLOWTAB", kTextEdit, u"ab", 1, 1, Typed(u"\t"), u"ab", 1, 1, 1},
      {"Ctrl+Tab is not typed with ALLOWTAB", kTextEdit | kTextAllowTab, u"ab", 1, 1,
       Holding(kCtrl, Typed(u"\t")), u"ab", 1, 1, 1},
      {"control characters are not typed", kTextEdit, u"ab", 1, 1, Typed(u"\x01\x1b"), u"ab", 1, 1,
       1},
      {"a field without EDIT takes no typing", kTextSelection | kTextCursor, u"ab", 1, 1,
       Typed(u"x") + Keys({kBack, kDel}), u"ab", 1, 1, 1},
      {"typing stops at the buffer's limit", kTextEdit, u"", 0, 0, Typed(u"abcd"), u"ab", 2, 2, 2,
       4},
      {"Ctrl+Z undoes the typed run", kTextEdit | kTextUndo, u"", 0, 0, Typed(u"abc\x1a"), u"", 0,
       0, 0},
      {"a cursor key starts a new undo record", kTextEdit | kTextUndo, u"", 0, 0,
       Typed(u"ab") + Keys({kLeft, kRight}) + Typed(u"c\x1a"), u"ab", 2, 2, 2},
      {"Ctrl+Y redoes", kTextEdit | kTextUndo, u"", 0, 0, Typed(u"ab\x1a\x19"), u"ab", 2, 2, 2},
  };
  for (const Case& c : cases) {
    Rig rig(c.style, c.bufSize);
    ASSERT_EQ(rig.w->SetTextW(c.text.c_str(), false), nullptr) << c.name;
    rig.w->SetSelection(c.anchor, c.cursor, false);
    if (!rig.w->HasStyle(kTextSelection)) rig.w->SetCursor(c.cursor, false, false);
    rig.Play(c.strokes);
    EXPECT_EQ(rig.Text(), c.expect) << c.name;
    EXPECT_EQ(rig.w->GetSelStart(), c.selStart) << c.name;
    EXPECT_EQ(rig.w->GetSelEnd(), c.selEnd) << c.name;
    EXPECT_EQ(rig.w->GetCursor(), c.at) << c.name;
  }
}

// Notifications the keys send, and which key events go on to the parent.
TEST(TextWInput, KeysNotifyAndPassOn) {
  struct Case {
    const char* name;
    u32 style;
    Strokes strokes;
    std::vector<u32> notes;   // text notifications other than changes, cursor and selection
    std::vector<Event> passed;  // key events that reached the parent
  };
  const u32 kMulti = kTextEdit | kTextMultiline;
  auto E = [](u32 code, u32 key, u32 ch) { return Event{"", code, s32(key), s32(ch)}; };
  const std::vector<Case> cases = {
      {"Enter in a single-line field", kTextEdit, Keys({kEnter}), {kMsgTextEnter},
       {E(kMsgKeyDown, kEnter, 0), E(kMsgKeyUp, kEnter, 0)}},
      {"Enter in a multi-line field", kMulti, Keys({kEnter}), {},
       {E(kMsgKeyDown, kEnter, 0), E(kMsgKeyUp, kEnter, 0)}},
      {"Escape notifies on release", kTextEdit, Keys({kEsc}), {kMsgTextEscape},
       {E(kMsgKeyDown, kEsc, 0), E(kMsgKeyUp, kEsc, 0)}},
      {"Up and Down in a single-line field", kTextEdit, Keys({kUp, kDown}),
       {kMsgTextUp, kMsgTextDown},
       {E(kMsgKeyDown, kUp, 0), E(kMsgKeyUp, kUp, 0), E(kMsgKeyDown, kDown, 0),
        E(kMsgKeyUp, kDown, 0)}},
      {"Up in a multi-line field", kMulti, Keys({kUp}), {},
       {E(kMsgKeyDown, kUp, 0), E(kMsgKeyUp, kUp, 0)}},
      {"a typed character stays", kTextEdit, Typed(u"a"), {}, {}},
      {"a refused character goes on", kTextEdit | kTextNumber, Typed(u"a"), {},
       {E(kMsgChar, kNoKey, 'a')}},
      {"typing without EDIT goes on", kTextCursor, Typed(u"a"), {}, {E(kMsgChar, kNoKey, 'a')}},
      {"Tab goes on without ALLOWTAB", kTextEdit, Keys({kTab}) + Typed(u"\t"), {},
       {E(kMsgKeyDown, kTab, 0), E(kMsgKeyUp, kTab, 0), E(kMsgChar, kNoKey, '\t')}},
      {"Tab with ALLOWTAB: only the key down goes on", kTextEdit | kTextAllowTab,
       Keys({kTab}) + Typed(u"\t"), {}, {E(kMsgKeyDown, kTab, 0)}},
      {"Ctrl+Tab goes nowhere", kTextEdit, Holding(kCtrl, Keys({kTab}) + Typed(u"\t")), {},
       {E(kMsgKeyDown, kCtrl, 0), E(kMsgKeyUp, kCtrl, 0)}},
      {"undo goes on", kTextEdit | kTextUndo, Typed(u"\x1a"), {}, {E(kMsgChar, kNoKey, 0x1a)}},
  };
  for (const Case& c : cases) {
    Rig rig(c.style);
    rig.Play(c.strokes);
    std::vector<u32> notes;
    for (u32 n : rig.Notes())
      if (n != kMsgTextChanged && n != kMsgTextCursorMoved && n != kMsgTextSelChanged)
        notes.push_back(n);
    EXPECT_EQ(notes, c.notes) << c.name;
    EXPECT_EQ(rig.PassedOn(), c.passed) << c.name;
  }
  // A full buffer refuses the character, tells the target and does not pass it on.
  Rig full(kTextEdit, 3);
  full.Play(Typed(u"ab"));
  EXPECT_EQ(full.Text(), u"a");
  EXPECT_TRUE(full.Noted(kMsgTextOverflow));
  EXPECT_TRUE(full.PassedOn().empty());
}

// Page keys move the view by the rows the field shows; the first visible line never passes the
// last line.
TEST(TextWInput, PageKeysMoveByRows) {
  Rig rig(kTextEdit | kTextMultiline);
  std::u16string text;
  for (int i = 0; i < 10; ++i) text += u"line\n";
  text += u"end";
  rig.w->SetTextW(text.c_str(), false);  // 11 lines, 4 rows shown
  rig.Play(Keys({kPgDn}));
  EXPECT_EQ(rig.w->GetFirstLine(), 4);
  EXPECT_EQ(rig.w->LineOf(rig.w->GetCursor()), 4);
  rig.Play(Keys({kPgDn, kPgDn, kPgDn, kPgDn}));
  EXPECT_EQ(rig.w->GetFirstLine(), 10);
  EXPECT_EQ(rig.w->LineOf(rig.w->GetCursor()), 10);
  rig.Play(Keys({kPgUp}));
  EXPECT_EQ(rig.w->GetFirstLine(), 6);
  EXPECT_EQ(rig.w->LineOf(rig.w->GetCursor()), 6);
  rig.Play(Keys({kPgUp, kPgUp, kPgUp}));
  EXPECT_EQ(rig.w->GetFirstLine(), 0);
  EXPECT_EQ(rig.w->GetCursor(), 0);
}

// A cursor many rows below the first visible line (the view scrolled away) moves by one line:
// the row's offset does not fit 16 bits.
TEST(TextWInput, UpFarBelowTheViewMovesOneLine) {
  Rig rig(kTextEdit | kTextMultiline, 10000);
  std::u16string text;
  for (int i = 0; i < 3000; ++i) text += u"ab\n";
  ASSERT_EQ(rig.w->SetTextW(text.c_str(), false), nullptr);
  rig.w->SetCursor(rig.w->GetLength(), false, false);
  ASSERT_EQ(rig.w->LineOf(rig.w->GetCursor()), 3000);
  rig.w->SetFirstLine(0);
  rig.Play(Keys({kUp}));
  EXPECT_EQ(rig.w->LineOf(rig.w->GetCursor()), 2999);
}

// The caret on the fake clock: visible on focus, turned every 400 ms, kept shown a full period
// after a move and while there is a selection; the blinking ends after the focus goes.
TEST(TextWInput, CaretBlinksWhileFocused) {
  Rig rig(kTextEdit, 256, false);
  rig.w->SetTextW(u"abc", false);
  rig.w->SetCursor(3, false, false);
  rig.d.Pass();
  rig.Clear();
  auto at = [&](u32 ms) {
    rig.d.terminal->SetTime(ms);
    rig.d.Pass();
    return rig.w->HasStyle(kTextCursorVisible);
  };
  rig.d.terminal->SetTime(1000);
  rig.d.desktop->SetFocus(rig.w);
  rig.d.Pass();
  EXPECT_TRUE(rig.w->HasStyle(kTextCursorVisible));
  EXPECT_TRUE(rig.w->IsBlinking());
  EXPECT_FALSE(rig.w->GetCaretRect().IsEmpty());
  EXPECT_EQ(rig.Notes(), std::vector<u32>{kMsgTextFocusGained});
  EXPECT_EQ(rig.QueuedBlinks(), 1);
  EXPECT_TRUE(at(1399));
  EXPECT_FALSE(at(1400));
  EXPECT_TRUE(at(1800));
  rig.d.terminal->SetTime(1850);
  rig.Play(Typed(u"d"));  // a move restarts the phase
  EXPECT_TRUE(at(2200));
  EXPECT_FALSE(at(2600));
  rig.w->SetSelection(1, 3, false);
  EXPECT_TRUE(at(3000));
  EXPECT_TRUE(at(3400));
  EXPECT_EQ(rig.QueuedBlinks(), 1);

  // Losing the focus: cursor and selection back to the start, caret hidden.
  rig.Clear();
  rig.d.desktop->SetFocus(nullptr);
  rig.d.Pass();
  EXPECT_EQ(rig.w->GetCursor(), 0);
  EXPECT_EQ(rig.w->GetSelEnd(), 0);
  EXPECT_FALSE(rig.w->HasStyle(kTextCursorVisible));
  EXPECT_TRUE(rig.w->GetCaretRect().IsEmpty());
  EXPECT_TRUE(rig.Noted(kMsgTextFocusLost));
  EXPECT_TRUE(rig.PassedOn().empty());
  // Back before the pending blink came: shown and announced again, still one blink chain.
  rig.Clear();
  rig.d.desktop->SetFocus(rig.w);
  rig.d.Pass();
  EXPECT_TRUE(rig.w->HasStyle(kTextCursorVisible));
  EXPECT_EQ(rig.Notes(), std::vector<u32>{kMsgTextFocusGained});
  EXPECT_EQ(rig.QueuedBlinks(), 1);
  // Gone again: the next blink ends the chain.
  rig.d.desktop->SetFocus(nullptr);
  at(4000);
  EXPECT_FALSE(rig.w->IsBlinking());
  EXPECT_EQ(rig.QueuedBlinks(), 0);
  // A field that gains CURSOR while focused starts blinking.
  Rig plain(0);
  EXPECT_FALSE(plain.w->IsBlinking());
  plain.w->ModifyStyle(kTextEdit, 0, false);
  EXPECT_TRUE(plain.w->IsBlinking());
  EXPECT_EQ(plain.QueuedBlinks(), 1);
}

// Clicks take the focus and place the cursor, drags select, Shift+click extends, a double click
// selects a word and a drag after it goes by words; a click outside gives the focus back.
TEST(TextWInput, MouseSelects) {
  Rig rig(kTextEdit, 256, false);
  rig.w->SetTextW(u"one two three", false);  // one pixel per character from x = 10
  Probe* other = new Probe(rig.parent, R(150, 10, 180, 30), 2, nullptr, "other");
  rig.d.desktop->SetFocus(other);
  rig.Mouse(kMsgLeftDown, 10 + 5, 15);
  EXPECT_EQ(rig.d.desktop->GetFocus(), rig.w);
  EXPECT_EQ(rig.d.desktop->GetCapture(), rig.w);
  EXPECT_EQ(rig.w->GetCursor(), 5);
  EXPECT_TRUE(rig.Noted(kMsgTextFocusGained));
  rig.Mouse(kMsgMouseMove, 10 + 9, 16);
  EXPECT_EQ(rig.w->GetSelStart(), 5);
  EXPECT_EQ(rig.w->GetSelEnd(), 9);
  rig.Mouse(kMsgLeftUp, 10 + 9, 16);
  EXPECT_EQ(rig.d.desktop->GetCapture(), nullptr);
  // The parent hears every mouse event.
  int seen = 0;
  for (const Event& e : rig.log)
    if (e.code == kMsgLeftDown + kMsgFromChild || e.code == kMsgLeftUp + kMsgFromChild) ++seen;
  EXPECT_EQ(seen, 2);

  // Shift+click extends from the cursor.
  rig.Play(Keys({kHome}));
  rig.d.os->FeedKey(kMsgKeyDown, kShift, 0);
  rig.Mouse(kMsgLeftDown, 10 + 3, 15);
  rig.Mouse(kMsgLeftUp, 10 + 3, 15);
  rig.Play({{kMsgKeyUp, kShift, 0}});
  EXPECT_EQ(rig.w->GetSelStart(), 0);
  EXPECT_EQ(rig.w->GetSelEnd(), 3);

  // Double click on "two", then a drag to "three" and back to "one".
  rig.Mouse(kMsgLeftDown, 10 + 5, 15);
  rig.Mouse(kMsgLeftUp, 10 + 5, 15);
  rig.Mouse(kMsgLeftDoubleClick, 10 + 5, 15);
  EXPECT_TRUE(rig.w->IsWordSelecting());
  EXPECT_EQ(rig.w->GetSelStart(), 4);
  EXPECT_EQ(rig.w->GetSelEnd(), 7);
  rig.Mouse(kMsgMouseMove, 10 + 10, 15);
  EXPECT_EQ(rig.w->GetSelStart(), 4);
  EXPECT_EQ(rig.w->GetSelEnd(), 13);
  EXPECT_EQ(rig.w->GetCursor(), 13);
  rig.Mouse(kMsgMouseMove, 10 + 1, 15);
  EXPECT_EQ(rig.w->GetSelStart(), 0);
  EXPECT_EQ(rig.w->GetSelEnd(), 7);
  EXPECT_EQ(rig.w->GetCursor(), 0);
  rig.Mouse(kMsgLeftUp, 10 + 1, 15);
  EXPECT_FALSE(rig.w->IsWordSelecting());

  // A left press outside while focused gives the focus back to the window that had it.
  rig.Clear();
  rig.w->OnMouse(kMsgLeftDown, Point{160, 20});
  EXPECT_EQ(rig.d.desktop->GetFocus(), other);
  rig.d.Pass();
  EXPECT_TRUE(rig.Noted(kMsgTextFocusLost));
}

// The window that had the focus before a click may be destroyed before the focus goes back.
TEST(TextWInput, FocusReturnsOnlyToALiveWindow) {
  Rig rig(kTextEdit, 256, false);
  Probe* other = new Probe(rig.parent, R(150, 10, 180, 30), 2, nullptr, "other");
  rig.d.desktop->SetFocus(other);
  rig.Mouse(kMsgLeftDown, 12, 15);
  rig.Mouse(kMsgLeftUp, 12, 15);
  ASSERT_EQ(rig.d.desktop->GetFocus(), rig.w);
  delete other;
  rig.w->OnMouse(kMsgLeftDown, Point{160, 20});
  EXPECT_EQ(rig.d.desktop->GetFocus(), nullptr);
}

// Fields that do not take the mouse: a disabled one only lets go of the capture, one without a
// cursor does not take the focus.
TEST(TextWInput, MouseOnFieldsWithoutCursorOrDisabled) {
  Rig noCursor(kTextSelection, 256, false);
  noCursor.w->SetTextW(u"abc", false);
  noCursor.Mouse(kMsgLeftDown, 12, 15);
  EXPECT_EQ(noCursor.d.desktop->GetFocus(), nullptr);
  EXPECT_EQ(noCursor.d.desktop->GetCapture(), nullptr);

  Rig disabled(kTextEdit | kStyleDisabled, 256, false);
  disabled.w->SetTextW(u"abc", false);
  disabled.d.desktop->SetCapture(disabled.w);
  disabled.w->OnMouse(kMsgLeftDown, Point{12, 15});
  EXPECT_EQ(disabled.d.desktop->GetFocus(), nullptr);
  EXPECT_EQ(disabled.d.desktop->GetCapture(), nullptr);
  EXPECT_EQ(disabled.w->GetCursor(), 0);
}

// The wheel scrolls a field with a vertical scroll bar and stops the event only when it moved.
TEST(TextWInput, WheelScrollsWithAScrollBar) {
  Rig rig(kTextEdit | kTextMultiline);
  const Rect vr = R(110, 10, 119, 57);
  new CUIScroll(rig.parent, &vr, kScrollVertical, 21, 0);
  rig.w->SetScrollIds(0, 21);
  std::u16string text;
  for (int i = 0; i < 9; ++i) text += u"x\n";
  rig.w->SetTextW(text.c_str(), false);  // 10 lines
  struct Step {
    s32 notches, firstLine;
    u32 passOn;
  };
  const Step steps[] = {{-3, 3, 0}, {-20, 9, 0}, {-1, 9, 1}, {2, 7, 0}, {50, 0, 0}, {1, 0, 1}};
  for (const Step& s : steps) {
    PassInputOn = 1;
    rig.d.os->FeedMouse(kMsgWheel, 20, 20, s.notches);
    rig.d.Pass();
    EXPECT_EQ(rig.w->GetFirstLine(), s.firstLine) << s.notches;
    EXPECT_EQ(PassInputOn, s.passOn) << s.notches;
  }
  // Without a scroll bar the wheel is not used.
  Rig bare(kTextEdit | kTextMultiline);
  bare.w->SetTextW(text.c_str(), false);
  PassInputOn = 1;
  bare.d.os->FeedMouse(kMsgWheel, 20, 20, -3);
  bare.d.Pass();
  EXPECT_EQ(bare.w->GetFirstLine(), 0);
  EXPECT_EQ(PassInputOn, 1u);
}

// Composition events: start, change and end are consumed, stop the event and place the
// composition window at the caret; the end and the loss of focus close the composition.
TEST(TextWInput, CompositionFollowsTheCaret) {
  Rig rig(kTextEdit);
  rig.w->SetTextW(u"abc", false);
  rig.w->SetCursor(2, false, false);
  struct Step {
    const char* name;
    Strokes strokes;
    bool composing;
    Point point;
  };
  const Step steps[] = {
      {"start", {{kMsgImeStart, kNoKey, 0}}, true, Point{12, 10}},
      {"change", {{kMsgImeChange, kNoKey, 0}}, true, Point{12, 10}},
      {"typing moves the window", Typed(u"xy"), true, Point{14, 10}},
      {"end", {{kMsgImeEnd, kNoKey, 0}}, false, Point{14, 10}},
      {"start again", {{kMsgImeStart, kNoKey, 0}}, true, Point{14, 10}},
  };
  for (const Step& s : steps) {
    PassInputOn = 1;
    rig.Play(s.strokes);
    EXPECT_EQ(rig.w->IsComposing(), s.composing) << s.name;
    EXPECT_EQ(XY(rig.w->GetCompositionPoint()), XY(s.point)) << s.name;
    if (s.strokes[0].code != kMsgChar) {
      EXPECT_EQ(PassInputOn, s.strokes[0].code == kMsgImeEnd ? 1u : 0u) << s.name;
    }
  }
  EXPECT_TRUE(rig.PassedOn().empty());
  // A caret right of the field puts the window at the field's left edge, one pixel below it.
  rig.w->SetScrollX(-200);
  rig.w->UpdateScrollBars(false);
  ASSERT_GT(rig.w->GetCaretRect().left, 109);
  EXPECT_EQ(XY(rig.w->GetCompositionPoint()), XY(Point{10, s16(rig.w->GetCaretRect().bottom + 1)}));
  rig.d.desktop->SetFocus(nullptr);
  EXPECT_FALSE(rig.w->IsComposing());
}

}  // namespace
