// The wide text field: wrapping and incremental re-wrapping, alignment and hit testing,
// selection, clipboard texts, number steps, the buffer limit, undo and redo in the fixed undo
// buffer, notifications and painting with a page font.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "DokaFiles.h"
#include "MemDesktop.h"
#include "TextWField.h"

namespace {

using namespace DOKA;
using DokaTest::Field;
using DokaTest::FixedFont;
using DokaTest::Probe;
using DokaTest::R;

std::u16string Text(const CUITextW* w) { return std::u16string(w->GetTextW()); }

std::vector<std::u16string> Lines(const CUITextW* w) {
  std::vector<std::u16string> out;
  const std::u16string t = Text(w);
  for (s32 i = 0; i < w->GetLineCount(); ++i) {
    const s32 end = i + 1 < w->GetLineCount() ? w->GetLineStart(i + 1) : w->GetLength();
    out.push_back(t.substr(std::size_t(w->GetLineStart(i)), std::size_t(end - w->GetLineStart(i))));
  }
  return out;
}

std::vector<s32> Starts(const CUITextW* w) {
  std::vector<s32> out;
  for (s32 i = 0; i < w->GetLineCount(); ++i) out.push_back(w->GetLineStart(i));
  return out;
}

// Types one character at the cursor as the keyboard does.
void Type(CUITextW* w, char16_t c) {
  const s32 at = w->GetCursor();
  ASSERT_EQ(w->Replace(at, at, &c, 1, true), nullptr);
  w->SetCursor(at + 1, false, false);
}

std::unique_ptr<CPageFont> TinyPageFont() {
  static const DokaTest::Bytes bytes = DokaTest::Fixture("apf-good.apf");
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(u32(bytes.size()));
  block->Write(0, bytes.data(), u32(bytes.size()));
  auto font = std::make_unique<CPageFont>();
  auto* stream = new CFileStream(block.Get());
  if (!font->Load(stream, true)) {
    delete stream;
    return nullptr;
  }
  font->SetDrawer(&CAAPageFontDrawer::Shared());
  return font;
}

// Wrapping of a whole text: blanks as break candidates, words longer than the width, hard
// breaks, the no-word-wrap rule with its tab allowance, and the automatic width.
TEST(TextW, WrapsTextIntoLines) {
  struct Case {
    const char* name;
    std::u16string text;
    u32 style;
    s32 wrap;  // -1: the default
    std::vector<std::u16string> lines;
  };
  const std::vector<Case> cases = {
      {"blank at the edge stays on its line", u"hello world", 0, 5, {u"hello ", u"world"}},
      {"break after the last blank", u"hello world", 0, 8, {u"hello ", u"world"}},
      {"two words on a line", u"ab cd ef gh", 0, 6, {u"ab cd ", u"ef gh"}},
      {"long word broken at the overflow", u"abcdefghij", 0, 4, {u"abcd", u"efgh", u"ij"}},
      {"no word wrap breaks at the character", u"ab cd ef", kTextNoWordWrap, 4,
       {u"ab c", u"d ef"}},
      {"no word wrap gives up the tab width", u"a\tbcdefgh", kTextNoWordWrap, 20,
       {u"a\tbc", u"defgh"}},
      {"word wrap measures a tab as a glyph", u"a\tbcdefgh", 0, 20, {u"a\tbcdefgh"}},
      {"hard breaks and a last empty line", u"ab\ncd\n", 0, -1, {u"ab\n", u"cd\n", u""}},
      {"empty paragraph", u"a\n\nb", 0, -1, {u"a\n", u"\n", u"b"}},
      {"wide characters", u"WW WW", 0, 7, {u"WW ", u"WW"}},
      {"default width never wraps", std::u16string(3000, u'x'), 0, -1,
       {std::u16string(3000, u'x')}},
      {"an LF at the edge ends its line", u"abcd\nef", 0, 4, {u"abcd\n", u"ef"}},
  };
  FixedFont font;
  for (const Case& c : cases) {
    Field f(&font, c.style, 4096, c.wrap);
    ASSERT_EQ(f->SetTextW(c.text.c_str(), false), nullptr) << c.name;
    EXPECT_EQ(Lines(f.w), c.lines) << c.name;
  }
  // The automatic width is the control width - 1: a 6-pixel field wraps like width 5.
  Field autoWidth(&font, kTextAutoWidth, 256, -1, R(0, 0, 5, 23));
  EXPECT_EQ(autoWidth->GetWrapWidth(), 5);
  autoWidth->SetTextW(u"hello world", false);
  EXPECT_EQ(Lines(autoWidth.w), (std::vector<std::u16string>{u"hello ", u"world"}));
  // A wider control lays the text out again.
  autoWidth->SetRect(R(0, 0, 20, 23), false, false);
  EXPECT_EQ(Lines(autoWidth.w), (std::vector<std::u16string>{u"hello world"}));
}

// Edits re-lay out only the paragraph around them, yet give the lines of a full layout: a word
// moves back up when room becomes free, also from a continuation line.
TEST(TextW, EditsRewrapLikeAFullLayout) {
  FixedFont font;
  Field f(&font, 0, 256, 6);
  f->SetTextW(u"xx yyyy zz\nabc", false);
  EXPECT_EQ(Lines(f.w), (std::vector<std::u16string>{u"xx ", u"yyyy ", u"zz\n", u"abc"}));
  ASSERT_EQ(f->Replace(3, 8, nullptr, 0, false), nullptr);
  EXPECT_EQ(Lines(f.w), (std::vector<std::u16string>{u"xx zz\n", u"abc"}));
  ASSERT_EQ(f->Replace(2, 2, u"\n", 1, false), nullptr);
  EXPECT_EQ(Lines(f.w), (std::vector<std::u16string>{u"xx\n", u" zz\n", u"abc"}));
  ASSERT_EQ(f->Replace(2, 3, nullptr, 0, false), nullptr);
  EXPECT_EQ(Lines(f.w), (std::vector<std::u16string>{u"xx zz\n", u"abc"}));
}

// Random edits with a fixed seed: after each one the line table equals that of a full layout of
// the same text, with the fixed-width font and with the page font (negative A, kerning).
TEST(TextW, IncrementalLayoutMatchesFullLayoutOverRandomEdits) {
  FixedFont fixed;
  auto page = TinyPageFont();
  ASSERT_TRUE(page);
  struct Setup {
    CAbcFont* font;
    u32 style;
    s32 wrap;
    const char16_t* alphabet;
  };
  const Setup setups[] = {
      {&fixed, 0, 12, u"abcW  \n"},
      {&fixed, kTextNoWordWrap, 9, u"ab\t  \nW"},
      {page.get(), 0, 14, u"ABC  \n?"},
      {page.get(), kTextNoWordWrap, 11, u"ABCC \n"},
  };
  std::mt19937 rng(20240611);
  for (const Setup& s : setups) {
    Field f(s.font, s.style, 2048, s.wrap);
    Field full(s.font, s.style, 2048, s.wrap);
    const std::u16string alphabet = s.alphabet;
    for (int step = 0; step < 400; ++step) {
      const s32 length = f->GetLength();
      s32 a = s32(rng() % u32(length + 1));
      s32 b = a + s32(rng() % 6);
      if (rng() % 3 == 0) b = a;
      std::u16string insert;
      const int n = rng() % 4 == 0 ? 0 : int(rng() % 12);
      for (int i = 0; i < n; ++i) insert += alphabet[rng() % alphabet.size()];
      if (length > 1500) {
        b = a + 40;
        insert.clear();
      }
      const std::u16string before = Text(f.w);
      f->Replace(a, b, insert.c_str(), s32(insert.size()), false);
      full->SetTextW(f->GetTextW(), false);
      ASSERT_EQ(Starts(f.w), Starts(full.w))
          << "step " << step << " style " << s.style << " edit " << a << ".." << b << " +"
          << std::string(insert.begin(), insert.end()) << " of " << std::string(before.begin(), before.end());
    }
  }
}

// Alignment moves each line within the wrap width; points and positions convert both ways.
TEST(TextW, AlignsLinesAndConvertsPointsAndPositions) {
  FixedFont font;
  struct Case {
    u32 align;
    s32 origin;  // x of "abcd" in a 10-pixel wrap width
  };
  for (const Case& c : {Case{0, 0}, Case{kTextAlignLeft, 0}, Case{kTextAlignCenter, 3},
                        Case{kTextAlignRight, 6}}) {
    Field f(&font, c.align, 256, 10, R(0, 0, 9, 35));
    f->SetTextW(u"abcd\nxy", false);
    CUITextW::TextPoint pt;
    f->PosToPoint(1, pt);
    EXPECT_EQ(pt.line, 0);
    EXPECT_EQ(pt.column, 1);
    EXPECT_EQ(pt.cellX, c.origin + 1) << c.align;
    EXPECT_EQ(pt.right, c.origin + 2) << c.align;
    EXPECT_EQ(f->PointToPos(Point{s16(c.origin + 2), 3}), 2) << c.align;
    EXPECT_EQ(f->PointToPos(Point{s16(c.origin + 1), 3}), 1) << c.align;
  }
  Field f(&font, 0, 256, 5, R(0, 0, 9, 35));
  f->SetTextW(u"abc de\nxy", false);  // lines "abc ", "de\n", "xy"
  struct Hit {
    Point p;
    s32 position;
  };
  const Hit hits[] = {
      {{0, -30}, 0},   // above the first line
      {{0, 5}, 0},     // rounded toward zero: the first line
      {{1, 0}, 1},     // on a boundary
      {{50, 0}, 3},    // right of a wrapped line: before its last character
      {{50, 12}, 6},   // right of a line ending in LF: before the LF
      {{50, 24}, 9},   // right of the last line: the end of the text
      {{0, 200}, 9},   // below the last line
  };
  for (const Hit& h : hits) EXPECT_EQ(f->PointToPos(h.p), h.position) << h.p.x << "," << h.p.y;
  CUITextW::TextPoint pt;
  f->PosToPoint(4, pt);  // the wrap boundary belongs to the following line
  EXPECT_EQ(pt.line, 1);
  EXPECT_EQ(pt.cellX, 0);
  f->PosToPoint(99, pt);  // clamped to the end
  EXPECT_EQ(pt.line, 2);
  EXPECT_EQ(pt.column, 2);
  EXPECT_EQ(pt.right, pt.glyphX);  // no glyph at the end of the text
}

// Selection: extending from the cursor's end, swapping when the ends cross, select-all, and
// positions outside the text (an empty text keeps the cursor at 0, not at -1).
TEST(TextW, SelectsAndHoldsTheCursorInsideTheText) {
  FixedFont font;
  Field f(&font, kTextEdit);
  f->SetTextW(u"abcdef", false);
  f->SetCursor(2, false, false);
  f->SetCursor(4, false, true);
  EXPECT_EQ(f->GetSelStart(), 2);
  EXPECT_EQ(f->GetSelEnd(), 4);
  f->SetCursor(1, false, true);  // crosses the anchor
  EXPECT_EQ(f->GetSelStart(), 1);
  EXPECT_EQ(f->GetSelEnd(), 2);
  EXPECT_EQ(f->GetCursor(), 1);
  f->SetSelection(5, 3, false);
  EXPECT_EQ(f->GetSelStart(), 3);
  EXPECT_EQ(f->GetSelEnd(), 5);
  EXPECT_EQ(f->GetCursor(), 3);
  f->SelectAll();
  EXPECT_EQ(f->GetSelStart(), 0);
  EXPECT_EQ(f->GetSelEnd(), 6);
  f->SetCursor(50, false, false);
  EXPECT_EQ(f->GetCursor(), 5);
  f->SetCursor(-4, false, false);
  EXPECT_EQ(f->GetCursor(), 0);

  Field empty(&font, kTextEdit);
  empty->SetCursor(3, false, false);
  EXPECT_EQ(empty->GetCursor(), 0);
  EXPECT_EQ(empty->GetSelStart(), 0);
  EXPECT_EQ(empty->GetSelEnd(), 0);

  Field plain(&font, kTextSelection);  // no cursor: no selection either
  plain->SetTextW(u"abc", false);
  plain->SetSelection(0, 2, false);
  EXPECT_EQ(plain->GetSelEnd(), 0);

  // A replacement that shortens the text keeps cursor and selection inside it.
  f->SetSelection(2, 6, false);
  ASSERT_EQ(f->Replace(0, 6, u"x", 1, false), nullptr);
  EXPECT_LE(f->GetSelEnd(), 1);
  EXPECT_LE(f->GetCursor(), 1);
}

// Pasting stores LF only; copying gives CR LF back; a buffer too small is refused.
TEST(TextW, CopiesWithCRLFAndPastesWithLF) {
  FixedFont font;
  Field f(&font, kTextEdit | kTextMultiline);
  ASSERT_EQ(f->InsertText(u"a\r\nb\rc\n\rd\ne"), nullptr);
  EXPECT_EQ(Text(f.w), u"a\nb\nc\nd\ne");
  EXPECT_EQ(f->GetCursor(), 9);  // after the stored text, not the pasted one
  f->SelectAll();
  char16_t out[32];
  ASSERT_EQ(f->GetSelectedText(out, 32), nullptr);
  EXPECT_EQ(std::u16string(out), u"a\r\nb\r\nc\r\nd\r\ne");
  EXPECT_EQ(f->GetSelectedText(out, 13), BUFFERTOOSMALL);
  EXPECT_EQ(f->GetSelectedText(out, 14), nullptr);
  f->SetSelection(1, 4, false);
  ASSERT_EQ(f->Cut(out, 32), nullptr);
  EXPECT_EQ(std::u16string(out), u"\r\nb\r\n");
  EXPECT_EQ(Text(f.w), u"ac\nd\ne");
  EXPECT_EQ(f->GetCursor(), 1);
  f->SetCursor(1, false, false);
  ASSERT_EQ(f->GetSelectedText(out, 1), nullptr);  // an empty selection
  EXPECT_EQ(out[0], 0);
  // A whole wide text is normalised the same way.
  ASSERT_EQ(f->SetTextW(u"x\r\n\r\ny", false), nullptr);
  EXPECT_EQ(Text(f.w), u"x\n\ny");
  // UTF-8 in and out.
  ASSERT_EQ(f->SetText("\xC3\xA9\xE2\x82\xAC!", false), nullptr);
  EXPECT_EQ(Text(f.w), u"\u00E9\u20AC!");
  char utf8[7];
  EXPECT_EQ(f->GetText(utf8, 7), nullptr);
  EXPECT_STREQ(utf8, "\xC3\xA9\xE2\x82\xAC!");
  EXPECT_EQ(f->GetText(utf8, 6), BUFFEROVERFLOW);
}

// The text stays shorter than BufSize - 1: a text of exactly BufSize - 1 characters is refused
// with BUFFEROVERFLOW (not reported as success) and the text stays as it was.
TEST(TextW, RefusesTextsThatReachTheBufferLimit) {
  FixedFont font;
  struct Case {
    const char* text;
    Result result;
  };
  const Case cases[] = {
      {"123456", nullptr},          // BufSize - 2
      {"1234567", BUFFEROVERFLOW},  // BufSize - 1
      {"12345678", BUFFEROVERFLOW},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    Field f(&font, kTextEdit, 8);
    ASSERT_EQ(f->SetText("ab", false), nullptr);
    EXPECT_EQ(f->SetText(c.text, false), c.result) << c.text;
    EXPECT_EQ(Text(f.w), c.result ? u"ab" : std::u16string(c.text, c.text + std::strlen(c.text)))
        << c.text;
  }
  // Typing stops at the limit.
  Field f(&font, kTextEdit, 8);
  for (char16_t c : std::u16string(u"abcdef")) Type(f.w, c);
  const char16_t g = u'g';
  EXPECT_EQ(f->Replace(6, 6, &g, 1, false), BUFFEROVERFLOW);
  EXPECT_EQ(Text(f.w), u"abcdef");
  EXPECT_EQ(f->Replace(0, 1, u"xy", 2, false), BUFFEROVERFLOW);
  EXPECT_EQ(f->Replace(0, 2, u"xy", 2, false), nullptr);
}

// Odd arguments are held to the text: reversed and outside ranges, null texts, a text taken
// from the field's own buffer.
TEST(TextW, ReplaceHoldsArgumentsToTheText) {
  FixedFont font;
  Field f(&font, kTextEdit);
  f->SetTextW(u"abcdef", false);
  ASSERT_EQ(f->Replace(4, 2, u"X", 1, false), nullptr);
  EXPECT_EQ(Text(f.w), u"abXef");
  ASSERT_EQ(f->Replace(-3, 1, nullptr, 5, false), nullptr);
  EXPECT_EQ(Text(f.w), u"bXef");
  ASSERT_EQ(f->Replace(3, 99, u"gh", -1, false), nullptr);
  EXPECT_EQ(Text(f.w), u"bXegh");
  ASSERT_EQ(f->Replace(0, 0, f->GetTextW() + 1, 3, false), nullptr);
  EXPECT_EQ(Text(f.w), u"XegbXegh");
  CUITextW bare(nullptr, nullptr, 0, 1, 0);
  EXPECT_EQ(bare.Replace(0, 0, u"a", 1, false), BADPARAMS);
  EXPECT_EQ(bare.SetText("a", false), BADPARAMS);
  char16_t buffer[4];
  EXPECT_EQ(bare.Init(buffer, 4, nullptr, 0), BADPARAMS);
  EXPECT_EQ(bare.Init(buffer, 1, &font, 0), BADPARAMS);
}

// A number field steps its number and holds it to the range.
TEST(TextW, NumberStepsStayInTheRange) {
  FixedFont font;
  struct Case {
    const char* text;
    s32 minimum, maximum, step;
    const char* result;
  };
  const Case cases[] = {
      {"98", 0, 100, 5, "100"}, {"98", 0, 100, -5, "93"}, {"-3", -5, 5, -10, "-5"},
      {"", 0, 100, 1, "1"},     {"x", 10, 20, 1, "10"},   {"99999999999", 0, 100, 1, "100"},
  };
  for (const Case& c : cases) {
    Field f(&font, kTextEdit | kTextNumber);
    f->SetNumberRange(c.minimum, c.maximum);
    f->SetText(c.text, false);
    f->NumberStep(c.step);
    char out[32];
    ASSERT_EQ(f->GetText(out, 32), nullptr);
    EXPECT_STREQ(out, c.result) << c.text << " + " << c.step;
  }
  // Through the spin message, and not without the number style.
  Field f(&font, kTextEdit | kTextNumber);
  f->SetText("98", false);
  CMessage spin;
  spin.code = kMsgSpinStep;
  spin.param1 = MessageParam(5);
  f->HandleMessage(&spin);
  EXPECT_EQ(Text(f.w), u"100");
  Field plain(&font, kTextEdit);
  plain->SetText("98", false);
  plain->NumberStep(5);
  EXPECT_EQ(Text(plain.w), u"98");
}

// Typing merges into one record until the cursor is moved away or a new record is asked for;
// other edits are records of their own; redo replays what undo took back.
TEST(TextW, UndoGroupsTypingAndRedoes) {
  FixedFont font;
  const u32 style = kTextEdit | kTextUndo;
  {
    Field f(&font, style);
    for (char16_t c : std::u16string(u"abc")) Type(f.w, c);
    ASSERT_EQ(f->Undo(), nullptr);
    EXPECT_EQ(Text(f.w), u"");
    EXPECT_EQ(f->Undo(), CANNOTUNDO);
    ASSERT_EQ(f->Redo(), nullptr);
    EXPECT_EQ(Text(f.w), u"abc");
    EXPECT_EQ(f->GetCursor(), 3);
    EXPECT_EQ(f->Redo(), CANNOTREDO);
  }
  {
    Field f(&font, style);
    Type(f.w, 'a');
    Type(f.w, 'b');
    f->SetCursor(1, false, false);  // moved away
    Type(f.w, 'c');
    ASSERT_EQ(f->Undo(), nullptr);
    EXPECT_EQ(Text(f.w), u"ab");
    ASSERT_EQ(f->Undo(), nullptr);
    EXPECT_EQ(Text(f.w), u"");
  }
  {
    Field f(&font, style);
    Type(f.w, 'a');
    Type(f.w, 'b');
    f->StartNewUndoRecord();  // an arrow key at the end
    Type(f.w, 'c');
    ASSERT_EQ(f->Undo(), nullptr);
    EXPECT_EQ(Text(f.w), u"ab");
  }
  {
    Field f(&font, style);
    f->SetText("hello world", false);
    EXPECT_EQ(f->Undo(), CANNOTUNDO);  // a new text empties the history
    ASSERT_EQ(f->Replace(0, 5, u"bye", 3, false), nullptr);
    ASSERT_EQ(f->Replace(4, 8, nullptr, 0, false), nullptr);
    EXPECT_EQ(Text(f.w), u"bye d");
    ASSERT_EQ(f->Undo(), nullptr);
    EXPECT_EQ(Text(f.w), u"bye world");
    EXPECT_EQ(f->GetCursor(), 8);  // after the restored characters
    ASSERT_EQ(f->Undo(), nullptr);
    EXPECT_EQ(Text(f.w), u"hello world");
    ASSERT_EQ(f->Redo(), nullptr);
    EXPECT_EQ(Text(f.w), u"bye world");
    EXPECT_EQ(f->GetCursor(), 3);
    // A new edit drops the redo chain.
    Type(f.w, '!');
    EXPECT_EQ(f->Redo(), CANNOTREDO);
    ASSERT_EQ(f->Undo(), nullptr);
    ASSERT_EQ(f->Undo(), nullptr);
    EXPECT_EQ(Text(f.w), u"hello world");
  }
  Field plain(&font, kTextEdit);
  Type(plain.w, 'a');
  EXPECT_EQ(plain->Undo(), CANNOTUNDO);
  EXPECT_EQ(plain->Redo(), CANNOTREDO);
}

// The history keeps only as many of the latest edits as fit into its bytes (a record is 16
// bytes and two per removed character); an edit too large for the buffer empties the history
// rather than leave records that no longer match the text.
TEST(TextW, UndoBufferForgetsTheOldestEdits) {
  FixedFont font;
  const u32 style = kTextEdit | kTextUndo;
  Field f(&font, style, 256, -1, R(0, 0, 99, 47), nullptr, 64);
  f->SetText("aaaa bbbb cccc dddd eeee", false);
  // Five edits each removing four characters: 24 bytes each, two fit.
  const char16_t* words[] = {u"A", u"B", u"C", u"D", u"E"};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(f->Replace(i * 2, i * 2 + 4, words[i], 1, false), nullptr);
  EXPECT_EQ(Text(f.w), u"A B C D E");
  ASSERT_EQ(f->Undo(), nullptr);
  ASSERT_EQ(f->Undo(), nullptr);
  EXPECT_EQ(Text(f.w), u"A B C dddd eeee");
  EXPECT_EQ(f->Undo(), CANNOTUNDO);
  ASSERT_EQ(f->Redo(), nullptr);
  ASSERT_EQ(f->Redo(), nullptr);
  EXPECT_EQ(Text(f.w), u"A B C D E");
  EXPECT_EQ(f->Redo(), CANNOTREDO);

  // 30 removed characters (76 bytes) do not fit at all: the older record goes too.
  Field g(&font, style, 256, -1, R(0, 0, 99, 47), nullptr, 64);
  g->SetText("abcdefghijklmnopqrstuvwxyz0123", false);
  ASSERT_EQ(g->Replace(0, 1, u"x", 1, false), nullptr);
  ASSERT_EQ(g->Replace(0, 30, u"short", -1, false), nullptr);
  EXPECT_EQ(g->Undo(), CANNOTUNDO);
  EXPECT_EQ(Text(g.w), u"short");
  // A buffer smaller than one record head records nothing.
  Field h(&font, style, 256, -1, R(0, 0, 99, 47), nullptr, 8);
  Type(h.w, 'a');
  EXPECT_EQ(h->Undo(), CANNOTUNDO);
  EXPECT_EQ(Text(h.w), u"a");
}

// Notifications reach the target after the next delivery: text changes, selection and cursor
// moves, a refused replacement.
TEST(TextW, NotifiesItsTarget) {
  DokaTest::MemDesktop d(128, 64);
  auto* parent = new Probe(d.desktop, R(0, 0, 127, 63), 0);
  FixedFont font;
  Field f(&font, kTextEdit, 8, -1, R(0, 0, 99, 47), parent);
  d.Pass();
  parent->messages.clear();
  f->SetCursor(0, false, false);
  Type(f.w, 'a');
  const char16_t* big = u"0123456789";
  EXPECT_EQ(f->Replace(0, 0, big, -1, false), BUFFEROVERFLOW);
  d.Pass();
  std::vector<u32> codes;
  for (const CMessage& m : parent->messages)
    if (m.code >= kMsgTextFirst && m.code <= kMsgTextLast) codes.push_back(m.code);
  const std::vector<u32> expected = {kMsgTextSelChanged, kMsgTextCursorMoved, kMsgTextChanged,
                                     kMsgTextSelChanged, kMsgTextCursorMoved, kMsgTextOverflow};
  EXPECT_EQ(codes, expected);
}

struct CacheScope {
  CacheScope() { InitGlyphCache(); }
  ~CacheScope() { DoneGlyphCache(); }
};

u32 PixelOf(CDC& dc, Color c) {
  u32 p = 0;
  dc.ColorToPixel(&c, p);
  return p;
}

std::unique_ptr<CBitmap> White(s32 w, s32 h) {
  auto b = std::make_unique<CBitmap>();
  EXPECT_EQ(b->Create(w, h, X8R8G8B8, nullptr, 1, 0), nullptr);
  CMemoryDC dc(b.get());
  dc.FillRect(Rect32{0, 0, w - 1, h - 1}, PixelOf(dc, Color{255, 255, 255, 255}));
  return b;
}

// Painting a short text with the page font: the glyphs where the font draws them (aligned in
// the wrap width), the selection filled behind selected-text glyphs, a shadow one pixel right
// and down, the caret in the focused field, and nothing while disabled.
TEST(TextW, PaintsWithAPageFont) {
  CacheScope cache;
  auto font = TinyPageFont();
  ASSERT_TRUE(font);
  const s32 W = 40, H = 14;
  const Color black{0, 0, 0, 255}, white{255, 255, 255, 255}, red{0, 0, 200, 255};
  struct Case {
    const char* name;
    u32 style;
    s32 selFrom, selTo;
    bool shadow;
    bool disabled;
  };
  const Case cases[] = {
      {"left", kTextEdit, 0, 0, false, false},
      {"right", kTextEdit | kTextAlignRight, 0, 0, false, false},
      {"centre", kTextEdit | kTextAlignCenter, 0, 0, false, false},
      {"selection", kTextEdit, 1, 3, false, false},
      {"shadow", kTextEdit, 0, 0, true, false},
      {"disabled", kTextEdit, 0, 0, false, true},
  };
  const std::u16string text = u"ABC A";
  for (const Case& c : cases) {
    Field f(font.get(), c.style, 64, W, R(0, 0, W - 1, H - 1));
    f->SetTextW(text.c_str(), false);
    if (c.selTo > c.selFrom) f->SetSelection(c.selFrom, c.selTo, false);
    if (c.shadow) f->SetColors(&red, nullptr, nullptr);  // the shadow becomes its complement
    if (c.disabled) f->ModifyStyle(kStyleDisabled, 0, false);
    auto got = White(W, H);
    {
      CMemoryDC dc(got.get());
      f->OnPaint(&dc, R(0, 0, W - 1, H - 1));
    }
    // The same drawn by hand.
    auto want = White(W, H);
    if (!c.disabled) {
      CMemoryDC dc(want.get());
      s32 gl[8], cl[8];
      font->LayoutText(text.c_str(), s32(text.size()), nullptr, nullptr, gl, cl, nullptr, 8);
      const s32 width = gl[text.size()];
      // An empty right-aligned field scrolled its caret into view; the text keeps that offset.
      const s32 x = ((c.style & kTextAlignMask) == kTextAlignCenter ? (W - width) / 2
                     : (c.style & kTextAlignMask) == kTextAlignRight ? W - width
                                                                     : 0) -
                    f->GetScrollX();
      if (c.selTo > c.selFrom)
        dc.FillRect(Rect32{x + cl[c.selFrom], 0, x + cl[c.selTo] - 1, 11}, PixelOf(dc, black));
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const bool selected = s32(i) >= c.selFrom && s32(i) < c.selTo;
        if (selected) {
          font->DrawChar(&dc, x + gl[i], 0, text[i], PixelOf(dc, white));
          continue;
        }
        if (c.shadow)
          font->DrawChar(&dc, x + gl[i] + 1, 1, text[i], PixelOf(dc, Color{255, 255, 55, 255}));
        font->DrawChar(&dc, x + gl[i], 0, text[i], PixelOf(dc, c.shadow ? red : black));
      }
    }
    EXPECT_TRUE(DokaTest::SamePixels(*got, *want)) << c.name;
  }
  // The caret of a focused field: one caret width (10 / 8 + 1) by one line height (10 + 2).
  DokaTest::MemDesktop d(64, 32);
  Field f(font.get(), kTextEdit, 64, W, R(4, 2, 4 + W - 1, 2 + H - 1), d.desktop);
  f->SetTextW(u"AB", false);
  d.desktop->SetFocus(f.w);
  f->SetCursor(1, false, false);
  CUITextW::TextPoint pt;
  f->PosToPoint(1, pt);
  EXPECT_EQ(f->GetCaretRect(), R(4 + pt.cellX, 2, 4 + pt.cellX + 1, 2 + 11));
  auto bitmap = White(64, 32);
  CMemoryDC dc(bitmap.get());
  f->OnPaint(&dc, R(0, 0, 63, 31));
  EXPECT_EQ(bitmap->GetPixel(4 + pt.cellX, 13), PixelOf(dc, black));
  EXPECT_EQ(bitmap->GetPixel(4 + pt.cellX + 1, 2), PixelOf(dc, black));
  d.desktop->SetFocus(nullptr);
  f->SetCursor(1, false, false);
  EXPECT_TRUE(f->GetCaretRect().IsEmpty());
}

// Scrolling into view: the first visible line follows a position below the view, the offset a
// position right of it; the cursor-moved notification reports a scroll.
TEST(TextW, KeepsAPositionInView) {
  FixedFont font;
  Field f(&font, kTextEdit | kTextMultiline, 256, -1, R(0, 0, 9, 35));  // three lines of 12
  f->SetTextW(u"0\n1\n2\n3\n4\n5\nabcdefghijklmnop", false);
  f->EnsureVisible(10, false);  // line 5
  EXPECT_EQ(f->GetFirstLine(), 3);
  f->EnsureVisible(0, false);
  EXPECT_EQ(f->GetFirstLine(), 0);
  f->EnsureVisible(12 + 14, false);  // column 14 of the last line, 10 pixels wide
  EXPECT_EQ(f->GetFirstLine(), 4);
  EXPECT_EQ(f->GetScrollX(), 14 + 2 - 10);  // the caret is 2 pixels wide
  f->EnsureVisible(12, false);
  EXPECT_EQ(f->GetScrollX(), 0);
  EXPECT_EQ(f->PointToPos(Point{0, 0}), 8);  // first visible line 4
}

// The scroll bars named by id follow the text: ranges by alignment and the tight styles, the
// positions of the view; their notifications move the view; a bar destroyed first is simply
// no longer found.
TEST(TextW, KeepsItsScrollBarsInStep) {
  FixedFont font;
  const Rect area = R(0, 0, 199, 99);
  CWindow root(nullptr, &area, kStyleVisible);
  const Rect hr = R(0, 40, 9, 44), vr = R(12, 0, 16, 35);
  auto* h = new CUIScroll(&root, &hr, 0, 20, 0);
  auto* v = new CUIScroll(&root, &vr, kScrollVertical, 21, 0);
  struct Case {
    u32 style;
    s32 hMin, hMax, vMax;
  };
  // Ten lines in a three-line, 10-pixel field; the widest line is 12 pixels.
  const Case cases[] = {
      {0, 0, 12, 9},
      {kTextTightHScroll | kTextTightVScroll, 0, 12 - 10, 10 - 3},
      {kTextAlignCenter, -CUITextW::kNoWrapWidth, CUITextW::kNoWrapWidth, 9},
      {kTextAlignRight, 0, CUITextW::kNoWrapWidth, 9},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> buffer(256);
    const Rect r = R(0, 0, 9, 35);
    auto* w = new CUITextW(&root, &r, kTextEdit | kTextMultiline | c.style, 7, 0);
    w->SetScrollIds(20, 21);
    ASSERT_EQ(w->Init(buffer.data(), 256, &font, 0), nullptr);
    w->SetTextW(u"0\n1\n2\n3\n4\nabcdefghijkl\n6\n7\n8\n9", false);
    w->SetScrollX(3);
    w->SetFirstLine(5);
    w->UpdateScrollBars(false);
    EXPECT_EQ(h->GetMin(), c.hMin) << c.style;
    EXPECT_EQ(h->GetMax(), c.hMax) << c.style;
    EXPECT_EQ(h->GetPageStep(), 10);
    EXPECT_EQ(v->GetMax(), c.vMax) << c.style;
    EXPECT_EQ(v->GetPageStep(), 3);
    EXPECT_EQ(v->GetPos(), c.vMax >= 5 ? 5 : c.vMax);
    EXPECT_EQ(h->GetPos(), c.hMax >= 3 ? 3 : c.hMax);
    delete w;
  }

  std::vector<char16_t> buffer(256);
  const Rect r = R(0, 0, 9, 35);
  auto* w = new CUITextW(&root, &r, kTextEdit | kTextMultiline, 7, 0);
  w->SetScrollIds(20, 21);
  ASSERT_EQ(w->Init(buffer.data(), 256, &font, 0), nullptr);
  w->SetTextW(u"0\n1\n2\n3\n4\nabcdefghijkl\n6\n7\n8\n9", false);
  // The dialog-shown message lets the bars move themselves.
  CMessage shown;
  shown.code = kMsgStoreLayoutOnShow;
  w->HandleMessage(&shown);
  EXPECT_TRUE(h->HasStyle(kScrollAutoMove | kScrollAutoDisable));
  EXPECT_TRUE(v->HasStyle(kScrollAutoMove | kScrollAutoDisable));
  // A bar's notification moves the view.
  CMessage drag;
  drag.code = kMsgScrollDrag;
  drag.sourceKind = kSourceWindow;
  drag.source = static_cast<CWindow*>(v);
  drag.param1 = 6;
  w->HandleMessage(&drag);
  EXPECT_EQ(w->GetFirstLine(), 6);
  drag.code = kMsgScrollDrag;  // handing it on raised the code
  drag.source = static_cast<CWindow*>(h);
  drag.param1 = 2;
  w->HandleMessage(&drag);
  EXPECT_EQ(w->GetScrollX(), 2);
  // An edit widens the text and the horizontal range with it.
  ASSERT_EQ(w->Replace(0, 0, u"0123456789abcdefghij", -1, true), nullptr);
  EXPECT_EQ(w->GetTextWidth(), 21);
  EXPECT_EQ(h->GetMax(), 21);
  delete v;
  w->EnsureVisible(w->GetLength(), false);  // no vertical bar any more
  EXPECT_EQ(h->GetPos(), w->GetScrollX());
  delete w;

  // With a horizontal bar an automatic width is the widest hard line: nothing wraps.
  const Rect narrow = R(0, 0, 4, 35);
  auto* a = new CUITextW(&root, &narrow, kTextEdit | kTextAutoWidth, 8, 0);
  a->SetScrollIds(20, 0);
  ASSERT_EQ(a->Init(buffer.data(), 256, &font, 0), nullptr);
  a->SetTextW(u"ab cd ef\nxy", false);
  EXPECT_EQ(a->GetWrapWidth(), 8);
  EXPECT_EQ(Lines(a), (std::vector<std::u16string>{u"ab cd ef\n", u"xy"}));
  ASSERT_EQ(a->Replace(11, 11, u" longer line", -1, false), nullptr);
  EXPECT_EQ(a->GetWrapWidth(), 14);
  EXPECT_EQ(Lines(a), (std::vector<std::u16string>{u"ab cd ef\n", u"xy longer line"}));
  delete a;
}

}  // namespace
