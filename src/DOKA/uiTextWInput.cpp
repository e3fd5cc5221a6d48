// The text field's input: keys and typed characters, the focus and the caret's blinking, the
// mouse (clicks, drags, word selection by double click), the wheel and the input method's
// composition window.
#include "DOKA/uiDesktop.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiTerminal.h"
#include "DOKA/uiTextW.h"
#include "KOB/crTerminal.h"

namespace DOKA {

namespace {

constexpr char16_t kLF = u'\n';
constexpr char16_t kTab = u'\t';
// The class value LayoutText reports for blank glyphs; IsBreakChar counts such characters as word
// separators.
constexpr s32 kBlankClass = 2;
// Home and End hit-test at these x offsets, so PointToPos settles on the first or last position of
// the cursor's line and the key handling needs no measuring of its own.
constexpr s32 kFarLeft = -32000;
constexpr s32 kFarRight = 32000;

// Virtual keys.
constexpr u32 kKeyBack = 8;
constexpr u32 kKeyTab = 9;
constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyShift = 16;
constexpr u32 kKeyCtrl = 17;
constexpr u32 kKeyEscape = 27;
constexpr u32 kKeyPageUp = 33;
constexpr u32 kKeyPageDown = 34;
constexpr u32 kKeyEnd = 35;
constexpr u32 kKeyHome = 36;
constexpr u32 kKeyLeft = 37;
constexpr u32 kKeyUp = 38;
constexpr u32 kKeyRight = 39;
constexpr u32 kKeyDown = 40;
constexpr u32 kKeyDelete = 46;

// Typed control characters.
constexpr char16_t kCharUndo = 0x1A;  // Ctrl+Z
constexpr char16_t kCharRedo = 0x19;  // Ctrl+Y

// Searches the whole subtree below root, not root itself. It only compares w as a pointer and
// never reads through it, so w may belong to a window that has since been destroyed.
bool InTree(const CWindow* root, const CWindow* w) {
  for (const CWindow* c = root->GetFirstChild(); c; c = c->GetNextSibling())
    if (c == w || InTree(c, w)) return true;
  return false;
}

}  // namespace

bool CUITextW::IsKeyDown(s32 virtualKey) const {
  CTerminal* terminal = m_Desktop ? m_Desktop->GetTerminal() : nullptr;
  return terminal && terminal->IsKeyDown(virtualKey);
}

// Without kTextSelection the Shift key counts as released, so neither the keys nor a click can
// extend a selection.
bool CUITextW::ShiftExtends() const { return HasStyle(kTextSelection) && IsKeyDown(kKeyShift); }

bool CUITextW::CtrlByWord() const { return HasStyle(kTextSelection) && IsKeyDown(kKeyCtrl); }

// Control characters, the space and the ideographic space are decided without a font; anything
// else is a break only when the font classes it as blank. An LF is a break too, which is why the
// word walks below test for it separately.
bool CUITextW::IsBreakChar(char16_t c) const {
  if (c <= 0x20 || c == 0x3000) return true;
  if (!m_Font) return false;
  s32 classes[2] = {0, 0};
  return m_Font->LayoutText(&c, 1, nullptr, nullptr, nullptr, nullptr, classes, 2) &&
         classes[0] == kBlankClass;
}

// Going back by words skips the blanks before the position, then the word before them. In "ab
// cd", position 6 goes to 4 and position 4 goes to 0. The blank loop stops behind an LF, so
// indentation leads to the start of its line first and not into the line above.
s32 CUITextW::PrevWordPos(s32 position, bool byWord) const {
  if (position > m_Length) position = m_Length;
  if (position <= 0 || !m_Buf) return 0;
  if (!byWord) return position - 1;
  s32 i = position;
  // At the start of a line the step goes over the line break alone, so the cursor gets on.
  if (m_Buf[i - 1] == kLF) return i - 1;
  while (i > 0 && m_Buf[i - 1] != kLF && IsBreakChar(m_Buf[i - 1])) --i;
  while (i > 0 && !IsBreakChar(m_Buf[i - 1])) --i;
  return i;
}

// The mirror of PrevWordPos: it passes the rest of the word, then the blanks after it, and so
// lands on the start of the next word. In "ab  cd", position 0 goes to 4. Trailing blanks end in
// front of the LF, which takes a step of its own.
s32 CUITextW::NextWordPos(s32 position, bool byWord) const {
  if (position < 0) position = 0;
  if (position >= m_Length || !m_Buf) return m_Length;
  if (!byWord) return position + 1;
  s32 i = position;
  if (m_Buf[i] == kLF) return i + 1;
  while (i < m_Length && !IsBreakChar(m_Buf[i])) ++i;
  while (i < m_Length && m_Buf[i] != kLF && IsBreakChar(m_Buf[i])) ++i;
  return i;
}

// Widens in both directions to the nearest break characters. A position touching a word's edge
// takes that word: in "ab cd", position 2 gives 0 to 2. With a break on both sides, or without
// text, start equals end, which callers read as no word.
void CUITextW::WordAt(s32 position, s32& start, s32& end) const {
  if (position < 0) position = 0;
  if (position > m_Length) position = m_Length;
  start = end = position;
  if (!m_Buf) return;
  while (start > 0 && !IsBreakChar(m_Buf[start - 1])) --start;
  while (end < m_Length && !IsBreakChar(m_Buf[end])) ++end;
}

void CUITextW::DragSelect(s32 position) {
  if (!m_WordSelect) {
    SetCursor(position, true, true);
    return;
  }
  s32 anchorStart, anchorEnd, start, end;
  // Both ends snap to whole words, and the word under the anchor stays selected whichever way the
  // drag goes. In "one two three" with the anchor at 5, dragging to 10 selects from 4 to 13;
  // dragging back to 1 selects from 7 down to 0.
  WordAt(m_DragAnchor, anchorStart, anchorEnd);
  WordAt(position, start, end);
  const bool forward = position > m_DragAnchor;
  const s32 from = forward ? anchorStart : anchorEnd;
  const s32 to = forward ? end : start;
  // The anchor side is the selection end the cursor does not stand at.
  const s32 anchorSide = m_Cursor == m_SelStart ? m_SelEnd : m_SelStart;
  // The fixed end is set anew only when it has to switch to the other edge of the anchor word or
  // when there is no selection yet. The call after this one then extends from it.
  if (anchorSide != from || m_SelStart == m_SelEnd) SetCursor(from, false, false);
  SetCursor(to, true, true);
}

// Gives a point relative to the field that PointToPos can take back. The x comes from the
// remembered column, not from the cursor's present one, and y is a whole number of rows, negative
// when the cursor stands above the view.
void CUITextW::CursorPoint(s32& x, s32& y) const {
  x = m_DesiredX - m_ScrollX;
  y = (LineOf(m_Cursor) - m_FirstLine) * m_LineHeight;
}

void CUITextW::MoveToPoint(s32 x, s32 y, bool keepDesiredX) {
  // Paging changes m_FirstLine without checking its range, and PointToPos counts rows from it, so
  // it has to be clamped before the hit test.
  SetFirstLine(m_FirstLine);
  const s32 desired = m_DesiredX;
  SetCursor(PointToPos(x, y), false, ShiftExtends());
  // Vertical moves put the remembered x back after SetCursor, so that crossing a short line does
  // not pull the column in for the moves that follow.
  if (keepDesiredX) m_DesiredX = desired;
  EnsureVisible(m_Cursor, true);
}

// Deletes [a, b) and leaves the cursor at a. A result other than null from Replace means failure,
// and then the cursor stays where it was.
void CUITextW::RemoveRange(s32 a, s32 b) {
  if (a >= b) return;
  if (Replace(a, b, nullptr, 0, true)) return;
  SetCursor(a, false, false);
  EnsureVisible(m_Cursor, true);
}

void CUITextW::OnKeyDown(u32 key) {
  const bool edit = HasStyle(kTextEdit);
  // Counts whole rows only. The division runs for every key, so m_LineHeight must not be zero by
  // the time keys arrive.
  const s32 page = m_Rect.Height() / m_LineHeight;
  s32 x = 0, y = 0;
  switch (key) {
    case kKeyEnter:
      // Only an editable multiline field takes Enter as a line break. With Ctrl held, or in any
      // other field, the target gets kMsgTextEnter instead.
      if (HasStyle(kTextMultiline) && edit && !IsKeyDown(kKeyCtrl)) {
        const char16_t lf = kLF;
        const s32 at = m_Cursor;
        if (Replace(at, at, &lf, 1, true)) break;
        SetCursor(at + 1, false, false);
        EnsureVisible(m_Cursor, true);
      } else {
        Send(kMsgTextEnter);
      }
      break;
    case kKeyBack:
      if (!edit) break;
      if (m_SelStart != m_SelEnd)
        RemoveRange(m_SelStart, m_SelEnd);
      else if (m_Cursor > 0)
        RemoveRange(m_Cursor - 1, m_Cursor);
      break;
    case kKeyDelete:
      if (!edit || ShiftExtends()) break;
      if (m_SelStart != m_SelEnd)
        RemoveRange(m_SelStart, m_SelEnd);
      else if (m_Cursor < m_Length)
        RemoveRange(m_Cursor, m_Cursor + 1);
      break;
    case kKeyLeft:
    case kKeyRight: {
      StartNewUndoRecord();
      const bool extend = ShiftExtends();
      const bool left = key == kKeyLeft;
      // An arrow without Shift collapses an existing selection to the edge on its side instead of
      // stepping: with 3 to 7 selected, Left goes to 3 and Right to 7.
      if (extend || m_SelStart == m_SelEnd)
        SetCursor(left ? PrevWordPos(m_Cursor, CtrlByWord()) : NextWordPos(m_Cursor, CtrlByWord()),
                  false, extend);
      else
        SetCursor(left ? m_SelStart : m_SelEnd, false, false);
      EnsureVisible(m_Cursor, true);
      break;
    }
    case kKeyUp:
      // The target hears of the key even when the cursor can still move, and the move below
      // happens as well. An editable multiline field keeps the key to itself.
      if (!HasStyle(kTextMultiline) || !edit) Send(kMsgTextUp);
      if (LineOf(m_Cursor) > 0) {
        CursorPoint(x, y);
        MoveToPoint(x, y - m_LineHeight, true);
      }
      break;
    case kKeyDown:
      if (!HasStyle(kTextMultiline) || !edit) Send(kMsgTextDown);
      if (LineOf(m_Cursor) < m_LineCount - 1) {
        CursorPoint(x, y);
        MoveToPoint(x, y + m_LineHeight, true);
      }
      break;
    case kKeyPageUp:
      CursorPoint(x, y);
      // With less than a page above, the view goes to the top and the cursor to the first line.
      if (m_FirstLine < page) {
        m_FirstLine = 0;
        y = 0;
      } else {
        m_FirstLine -= page;
      }
      MoveToPoint(x, y, true);
      break;
    case kKeyPageDown:
      CursorPoint(x, y);
      // This may run past the last line; MoveToPoint clamps it. With 30 lines, 25 plus a page of
      // 10 becomes 29, and a row below the text resolves to the end of the text.
      m_FirstLine += page;
      MoveToPoint(x, y, true);
      break;
    case kKeyHome:
    case kKeyEnd:
      if (IsKeyDown(kKeyCtrl)) {
        SetCursor(key == kKeyHome ? 0 : m_Length, false, ShiftExtends());
        EnsureVisible(m_Cursor, true);
      } else {
        CursorPoint(x, y);
        MoveToPoint(key == kKeyHome ? kFarLeft : kFarRight, y, false);
      }
      break;
    default:
      break;
  }
}

// True means the character is used up and OnKey keeps it from the base class. Undo, redo and
// refused characters return false and are passed on.
bool CUITextW::OnChar(char16_t c) {
  if (!HasStyle(kTextEdit)) return false;
  if (c == kCharUndo) {
    Undo();
    return false;
  }
  if (c == kCharRedo) {
    Redo();
    return false;
  }
  bool accepted;
  // The number style is tested first, so such a field refuses tabs even where kTextAllowTab is
  // set. Otherwise control characters below 0x20 are refused, which keeps Backspace and Enter from
  // acting a second time when they also arrive as characters.
  if (HasStyle(kTextNumber))
    accepted = (c >= u'0' && c <= u'9') || c == u'-';
  else if (c == kTab)
    accepted = HasStyle(kTextAllowTab) && !IsKeyDown(kKeyCtrl);
  else
    accepted = c >= 0x20;
  if (!accepted) return false;
  const bool selected = m_SelStart != m_SelEnd;
  const s32 a = selected ? m_SelStart : m_Cursor;
  const s32 b = selected ? m_SelEnd : m_Cursor;
  // A failed Replace still counts as handled: the text lacks the character, but the base class
  // does not get it either.
  if (Replace(a, b, &c, 1, true)) return true;
  SetCursor(a + 1 < m_Length ? a + 1 : m_Length, false, false);
  EnsureVisible(m_Cursor, true);
  return true;
}

// Shows the caret at once and keeps at most one blink message pending, with m_Blinking as the
// guard.
bool CUITextW::StartBlink() {
  m_Style |= kTextCursorVisible;
  UpdateCaret();
  Invalidate(nullptr, true);
  if (m_Blinking) return true;
  // A nonzero result means the message was not posted. m_Blinking then stays false, so the next
  // call tries again.
  if (PostMessage(this, kMsgCaretBlink, MessageParam(m_BlinkSerial), 0, kBlinkPeriod)) return false;
  m_Blinking = true;
  return true;
}

void CUITextW::PlaceCompositionWindow() {
  Point at{m_Caret.left, m_Caret.top};
  if (m_Caret.IsEmpty())
    at = Point{m_Rect.left, m_Rect.top};
  else if (m_Caret.left > m_Rect.right)
    at = Point{m_Rect.left, s16(m_Caret.bottom + 1)};
  m_CompositionPoint = at;
  const KOB::Terminal::IMERect area{m_Rect.left, m_Rect.top, m_Rect.right, m_Rect.bottom};
  const KOB::Terminal::IMEPoint point{at.x, at.y};
  KOB::Terminal::SetIMEWindow(&area, &point);
}

void CUITextW::EndComposition() {
  if (!m_Composing) return;
  // The flag is cleared before the cancel, so an end message that follows from it finds nothing
  // left to do.
  m_Composing = false;
  if (m_Desktop && m_Desktop->GetOSWindow()) KOB::Terminal::CancelIMEComposition();
}

// A case that breaks hands the message on to CUIControl::OnKey; one that returns keeps it.
void CUITextW::OnKey(u32 code, u32 virtualKey, u32 character) {
  // Ctrl+Tab neither types nor moves the focus.
  const bool tab = (code == kMsgChar ? character : virtualKey) == kKeyTab;
  if (tab && (code == kMsgKeyDown || code == kMsgKeyUp || code == kMsgChar) && IsKeyDown(kKeyCtrl))
    return;
  switch (code) {
    case kMsgKeyDown:
      OnKeyDown(virtualKey);
      break;
    case kMsgKeyUp:
      if (virtualKey == kKeyEscape) Send(kMsgTextEscape);
      // Where Tab is a character to type, its release is kept from the base class.
      if (tab && HasStyle(kTextAllowTab)) return;
      break;
    case kMsgChar:
      if (OnChar(char16_t(character))) return;
      break;
    case kMsgFocusGained:
      // A blink still pending from the last focus carries on: a second one would double the
      // rate. The caret shows and the target hears of the focus either way.
      if (HasStyle(kTextCursor)) {
        StartBlink();
        Send(kMsgTextFocusGained);
      }
      break;
    case kMsgFocusLost:
      // A field without the focus shows neither selection nor caret, and a composition still open
      // is ended with it.
      SetSelection(0, 0, true);
      m_Style &= ~kTextCursorVisible;
      UpdateCaret();
      Invalidate(nullptr, true);
      Send(kMsgTextFocusLost);
      EndComposition();
      return;
    case kMsgImeStart:
      PassInputOn = 0;
      // While this is set, UpdateCaret moves the composition window along whenever it finds a
      // caret to place.
      m_Composing = true;
      PlaceCompositionWindow();
      return;
    case kMsgImeEnd:
      EndComposition();
      return;
    case kMsgImeChange:
      PassInputOn = 0;
      return;
    default:
      break;
  }
  CUIControl::OnKey(code, virtualKey, character);
}

void CUITextW::OnMouse(u32 code, Point p) {
  if (HasStyle(kStyleDisabled)) {
    // A field disabled in the middle of a drag still holds the capture and has to give it up here.
    if (m_Desktop && m_Desktop->GetCapture() == this) m_Desktop->SetCapture(nullptr);
    CUIControl::OnMouse(code, p);
    return;
  }
  const bool captured = m_Desktop && m_Desktop->GetCapture() == this;
  // Computed for points outside the field too. With a line height of 16, a y of -20 hits the line
  // above the view, so a drag past the edge reaches hidden lines and EnsureVisible scrolls to
  // them.
  const s32 position = PointToPos(s32(p.x) - m_Rect.left, s32(p.y) - m_Rect.top);
  switch (code) {
    case kMsgMouseMove:
      if (captured) {
        DragSelect(position);
        EnsureVisible(m_Cursor, true);
      }
      break;
    case kMsgLeftDown: {
      const bool inside = p.x >= m_Rect.left && p.x <= m_Rect.right && p.y >= m_Rect.top &&
                          p.y <= m_Rect.bottom;
      // A press outside ends the editing: the focus returns to the window that had it before the
      // click which brought it here.
      if (!inside && HasFocus()) {
        // The window remembered may have gone meanwhile; it gets the focus only while it exists.
        CWindow* back = m_FocusBefore && InTree(m_Desktop, m_FocusBefore) ? m_FocusBefore : nullptr;
        m_FocusBefore = nullptr;
        m_Desktop->SetFocus(back);
        Send(kMsgTextFocusLost);
        break;
      }
      if (!HasFocus()) {
        if (!HasStyle(kTextCursor)) {
          m_WordSelect = false;
          UpdateScrollBars(true);
          break;
        }
        if (m_Desktop) {
          // The former holder must be read before SetFocus replaces it.
          m_FocusBefore = m_Desktop->GetFocus();
          m_Desktop->SetFocus(this);
        }
        m_Style |= kTextCursorVisible;
        Send(kMsgTextFocusGained);
      }
      SetCursor(position, true, ShiftExtends());
      // With the capture the drag goes on after the pointer has left the field.
      if (m_Desktop) m_Desktop->SetCapture(this);
      m_WordSelect = false;
      UpdateScrollBars(true);
      break;
    }
    case kMsgLeftUp:
      if (captured) m_Desktop->SetCapture(nullptr);
      m_WordSelect = false;
      UpdateScrollBars(true);
      break;
    case kMsgLeftDoubleClick: {
      s32 start, end;
      WordAt(position, start, end);
      if (start < end) {
        if (position < start || position > end)
          SetCursor(position, true, false);
        else
          SetSelection(start, end, true);
      }
      // Moves that follow select by whole words around this position until the button is released.
      m_DragAnchor = position;
      if (m_Desktop) m_Desktop->SetCapture(this);
      m_WordSelect = true;
      break;
    }
    default:
      break;
  }
  CUIControl::OnMouse(code, p);
}

}  // namespace DOKA
