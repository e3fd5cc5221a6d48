/*
 * Edits text held in a caller's buffer of 16-bit characters, beside a table of line starts.
 * Setters, cutting, insertion and number steps all end in DoReplace, which folds line breaks,
 * checks the room, records the edit and lets Relayout change text and lines. The cursor and the
 * selection are character indices into that buffer; SetCursor moves them together and DoReplace
 * clamps them after an edit. Init has to supply buffer and font first, and DoReplace refuses to
 * work without a buffer.
 */
#include "DOKA/uiTextW.h"

#include <utility>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiUTF8.h"

namespace DOKA {

// A Result is one of these texts on failure and null on success, hence the tests for non-null
// throughout.
const char BUFFEROVERFLOW[] = "BUFFEROVERFLOW";
const char REALLOCFAILED[] = "REALLOCFAILED";
const char NOFREEUNDOBUFFERSPACE[] = "NOFREEUNDOBUFFERSPACE";
const char CANNOTUNDO[] = "CANNOTUNDO";
const char CANNOTREDO[] = "CANNOTREDO";

namespace {

constexpr char16_t kLF = u'\n';
constexpr char16_t kCR = u'\r';
constexpr s32 kWorkStart = 32;

s32 Clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

s32 WideLength(const char16_t* text) {
  s32 n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// Copies n units turning CR LF, LF CR and lone CR into LF; the number written. In place works.
s32 NormalizeBreaks(char16_t* out, const char16_t* in, s32 n) {
  s32 w = 0;
  for (s32 i = 0; i < n; ++i) {
    const char16_t c = in[i];
    if (c == kCR || c == kLF) {
      if (i + 1 < n && (in[i + 1] == kCR || in[i + 1] == kLF) && in[i + 1] != c) ++i;
      out[w++] = kLF;
    } else {
      out[w++] = c;
    }
  }
  return w;
}

bool HasCR(const char16_t* text, s32 n) {
  for (s32 i = 0; i < n; ++i)
    if (text[i] == kCR) return true;
  return false;
}

}  // namespace

CUITextW::CUITextW(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
                   ControlReleaseFunc release)
    : CUIControl(parent, rect, style | kStyleTransparent | kTextCursorVisible | kStyleColorUpdate,
                 id, targetId, release) {
  // Even an empty text has one line, starting at 0. If this allocation fails, Init tries again.
  if (ReserveLines(1)) {
    m_Lines[0] = 0;
    m_LineCount = 1;
  }
}

// m_Buf is not freed because it belongs to the caller.
CUITextW::~CUITextW() {
  EndComposition();
  MemFree(m_Undo);
  MemFree(m_Work);
  MemFree(m_Lines);
  MemFree(m_RegionPos);
  MemFree(m_RegionClass);
  MemFree(m_NewLines);
}

Result CUITextW::Init(char16_t* buffer, s32 bufSize, CAbcFont* font, s32 undoBufSize) {
  if (!buffer || bufSize < 2 || !font) return BADPARAMS;
  if (!m_Lines && !ReserveLines(1)) return ALLOCFAIL;
  MemFree(m_Undo);
  // Pointer and size are cleared before the new allocation, so a failure leaves no history instead
  // of a size for a freed block.
  m_Undo = nullptr;
  m_UndoSize = 0;
  if (HasStyle(kTextUndo) && undoBufSize > 0) {
    m_Undo = static_cast<u8*>(MemAlloc(std::size_t(undoBufSize)));
    if (!m_Undo) return ALLOCFAIL;
    m_UndoSize = undoBufSize;
  }
  ClearUndo();
  m_Buf = buffer;
  m_BufSize = bufSize;
  m_Length = 0;
  m_Buf[0] = 0;
  m_Lines[0] = 0;
  m_LineCount = 1;
  m_Font = font;
  AbcFontMetrics metrics;
  font->GetMetrics(metrics);
  for (int i = 0; i < 14; ++i) m_Metrics[i] = metrics.metric[i];
  // A font without metrics still gets a line and a caret one pixel high.
  m_LineHeight = s32(m_Metrics[0] + m_Metrics[4]);
  if (m_LineHeight < 1) m_LineHeight = 1;
  // An eighth of the metric plus one pixel: 16 gives 3, 7 gives 1.
  m_CaretWidth = s32(m_Metrics[2]) / 8 + 1;
  if (m_CaretWidth < 1) m_CaretWidth = 1;
  if (HasStyle(kTextAutoWidth))
    RecomputeWrapWidth();
  else
    m_TextWidth = m_WrapWidth;
  const s32 width = m_Rect.Width();
  // The centre style contains the bit of the right style, so it must be tested first. With a wrap
  // width of 300 and a control 100 wide, centring scrolls to 100 and right alignment to 200.
  if (HasStyle(kTextAlignCenter))
    m_ScrollX = (m_WrapWidth - width) / 2;
  else if (HasStyle(kTextAlignRight))
    m_ScrollX = m_WrapWidth - width;
  else
    m_ScrollX = 0;
  m_FirstLine = m_ReportedFirstLine = 0;
  m_Cursor = m_SelStart = m_SelEnd = 0;
  if (HasStyle(kTextCursor)) {
    Send(kMsgTextSelChanged);
    Send(kMsgTextCursorMoved);
    EnsureVisible(m_Cursor, false);
    if (!m_Blinking && HasFocus()) StartBlink();
  }
  return nullptr;
}

void CUITextW::SetWrapWidth(s32 width) {
  // Before Init only the number is stored, as there is no text to lay out.
  if (width == m_WrapWidth) return;
  m_WrapWidth = width;
  if (m_Buf) LayoutAll();
}

void CUITextW::SetNumberRange(s32 minimum, s32 maximum) {
  m_MinNumber = minimum;
  m_MaxNumber = maximum;
}

void CUITextW::SetScrollIds(s32 hScrollId, s32 vScrollId) {
  m_HScrollId = hScrollId;
  m_VScrollId = vScrollId;
}

void CUITextW::SetColors(const Color* text, const Color* selText, const Color* selBack) {
  if (text) {
    m_TextColor = text->Value();
    // The complement is computed as an int, so each channel is cut back to 8 bits: 0x10 becomes
    // 0xEF.
    const Color shadow{u8(~text->blue), u8(~text->green), u8(~text->red), text->alpha};
    m_ShadowColor = shadow.Value();
  }
  if (selText) m_SelTextColor = selText->Value();
  if (selBack) m_SelBackColor = selBack->Value();
  m_Style |= kStyleColorUpdate;
}

void CUITextW::ExchangeColors(bool redraw) {
  // Colours and pixel values are swapped as pairs, so they still match and kStyleColorUpdate need
  // not be set.
  std::swap(m_TextColor, m_SelTextColor);
  std::swap(m_TextPixel, m_SelTextPixel);
  if (redraw) Invalidate(nullptr, true);
}

void CUITextW::SetShadowColor(const Color& shadow) {
  m_ShadowColor = shadow.Value();
  m_Style |= kStyleColorUpdate;
}

void CUITextW::Send(u32 code) { Notify(m_TargetId, code, 0, 0, 0); }

bool CUITextW::HasFocus() const { return m_Desktop && m_Desktop->GetFocus() == this; }

bool CUITextW::GrowWork(s32 count) {
  if (count <= m_WorkCap) return true;
  // Capacity doubles from 32, so a count of 100 gives 128; above 2^29 it becomes the count itself,
  // since doubling could overflow. The members change only after the resize succeeds, which keeps
  // the old block usable on failure.
  s32 cap = m_WorkCap ? m_WorkCap : kWorkStart;
  while (cap < count) cap = cap > (1 << 29) ? count : cap * 2;
  void* block = m_Work;
  if (MemResize(block, std::size_t(m_WorkCap) * 2, std::size_t(cap) * 2)) return false;
  m_Work = static_cast<char16_t*>(block);
  m_WorkCap = cap;
  return true;
}

void CUITextW::ClampPositions() {
  m_Cursor = Clamp(m_Cursor, 0, m_Length);
  m_SelStart = Clamp(m_SelStart, 0, m_Length);
  m_SelEnd = Clamp(m_SelEnd, 0, m_Length);
  // With no lines the first test yields -1, which the second brings back to 0, so their order
  // matters.
  if (m_FirstLine >= m_LineCount) m_FirstLine = m_LineCount - 1;
  if (m_FirstLine < 0) m_FirstLine = 0;
}

Result CUITextW::Replace(s32 start, s32 end, const char16_t* text, s32 length, bool updateView) {
  return DoReplace(start, end, text, length, updateView, true, nullptr);
}

Result CUITextW::DoReplace(s32 a, s32 b, const char16_t* text, s32 n, bool updateView,
                           bool record, s32* inserted) {
  // Set at once, so a refused or empty edit reports 0 inserted characters.
  if (inserted) *inserted = 0;
  if (!m_Buf) return BADPARAMS;
  a = Clamp(a, 0, m_Length);
  b = Clamp(b, 0, m_Length);
  if (a > b) {
    const s32 t = a;
    a = b;
    b = t;
  }
  // Null text must become length 0 before a negative length is taken to mean "up to the
  // terminator".
  if (!text) n = 0;
  if (n < 0) n = WideLength(text);
  if (a == b && n == 0) return nullptr;
  // A text inside the own buffer moves while it is replaced; CRs are folded in a copy.
  const bool aliases = n > 0 && text + n > m_Buf && text < m_Buf + m_BufSize;
  if (n > 0 && (aliases || HasCR(text, n))) {
    if (!GrowWork(n)) return REALLOCFAILED;
    // SetText passes m_Work itself, already large enough, so GrowWork does not move it and no copy
    // is needed.
    if (text != m_Work) MemMove(m_Work, text, std::size_t(n) * 2);
    n = NormalizeBreaks(m_Work, m_Work, n);
    text = m_Work;
  }
  // Checked after folding, so a CR LF counts once. A buffer of 128 holds at most 126 characters,
  // because a result of 127 is refused.
  if (m_Length - (b - a) + n >= m_BufSize - 1) {
    Send(kMsgTextOverflow);
    return BUFFEROVERFLOW;
  }
  if (record && m_Recording && m_Undo && HasStyle(kTextUndo)) {
    // An edit that cannot be recorded would leave the older records pointing at text that is no
    // longer there, so the history is forgotten instead.
    if (!RecordEdit(a, b, n)) ClearUndo();
  }
  if (Result r = Relayout(a, b, text, n)) return r;
  if (inserted) *inserted = n;
  // Cursor and selection may lie beyond a shortened text, so they are clamped before the target
  // hears of the change.
  ClampPositions();
  Send(kMsgTextChanged);
  if (updateView) UpdateScrollBars(true);
  return nullptr;
}

Result CUITextW::SetText(const char* text, bool redraw) {
  if (!m_Buf) return BADPARAMS;
  if (!text) text = "";
  const s32 count = Utf8Length(text);
  if (count > m_BufSize - 1) return BUFFEROVERFLOW;
  // Empty onto empty ends here, without notifications or a cursor move.
  if (count == 0 && m_Length == 0) return nullptr;
  if (!GrowWork(count + 16)) return REALLOCFAILED;
  // The extra unit is the terminator.
  if (!Utf8ToWide(m_Work, m_WorkCap, text, count + 1)) return REALLOCFAILED;
  // The replacement's refusal is the result: a text of bufSize - 1 characters does not fit.
  m_Recording = false;
  const Result r = DoReplace(0, m_Length, m_Work, count, false, false, nullptr);
  m_Recording = true;
  if (r) return r;
  // Older records refer to positions in the text that was just replaced.
  ClearUndo();
  if (HasStyle(kTextCursor)) SetCursor(0, false, false);
  EnsureVisible(0, redraw);
  return nullptr;
}

Result CUITextW::SetTextW(const char16_t* text, bool redraw) {
  if (!m_Buf) return BADPARAMS;
  // With the cursor at 0 beforehand, its position suits both the old and the new text while the
  // change is notified.
  if (HasStyle(kTextCursor)) SetCursor(0, false, false);
  m_Recording = false;
  const Result r = DoReplace(0, m_Length, text, -1, redraw, false, nullptr);
  m_Recording = true;
  if (HasStyle(kTextCursor)) SetCursor(0, false, false);
  if (!r) ClearUndo();
  EnsureVisible(0, redraw);
  return r;
}

Result CUITextW::GetText(char* out, s32 size) const {
  if (!out || size <= 0) return BUFFEROVERFLOW;
  if (!m_Buf) {
    out[0] = 0;
    return nullptr;
  }
  // The length includes the terminator; if the conversion fails, the last byte is zeroed so that
  // the output still ends.
  if (!WideToUtf8(out, size, m_Buf, m_Length + 1)) {
    out[size - 1] = 0;
    return BUFFEROVERFLOW;
  }
  return nullptr;
}

Result CUITextW::GetSelectedText(char16_t* out, s32 size) const {
  if (!out || size <= 0) return BUFFERTOOSMALL;
  s32 w = 0;
  for (s32 i = m_SelStart; m_Buf && i < m_SelEnd && i < m_Length; ++i) {
    const s32 need = m_Buf[i] == kLF ? 2 : 1;
    // The comparison keeps one unit for the terminator. A selection of a, LF, b is written as four
    // units and needs a size of 5; with 4 the output is emptied, not cut short.
    if (w + need >= size) {
      out[0] = 0;
      return BUFFERTOOSMALL;
    }
    if (m_Buf[i] == kLF) out[w++] = kCR;
    out[w++] = m_Buf[i];
  }
  out[w] = 0;
  return nullptr;
}

Result CUITextW::Cut(char16_t* out, s32 size) {
  // Copying comes first, so an output that is too small leaves the text untouched.
  if (Result r = GetSelectedText(out, size)) return r;
  // Saved because DoReplace clamps the selection to the shortened text.
  const s32 start = m_SelStart, end = m_SelEnd;
  if (start == end) return nullptr;
  if (Result r = DoReplace(start, end, nullptr, 0, true, true, nullptr)) return r;
  SetCursor(start, true, false);
  return nullptr;
}

Result CUITextW::InsertText(const char16_t* text) {
  const s32 start = m_SelStart != m_SelEnd ? m_SelStart : m_Cursor;
  const s32 end = m_SelStart != m_SelEnd ? m_SelEnd : m_Cursor;
  s32 inserted = 0;
  if (Result r = DoReplace(start, end, text, -1, true, true, &inserted)) return r;
  // Uses the stored length, not that of the argument: a, CR, LF, b has four units but moves the
  // cursor by three.
  SetCursor(start + inserted, true, false);
  EnsureVisible(m_Cursor, true);
  return nullptr;
}

void CUITextW::SelectAll() {
  SetCursor(0, false, false);
  SetCursor(m_Length, true, true);
}

void CUITextW::SetCursor(s32 position, bool redraw, bool extend) {
  if (!HasStyle(kTextCursor)) return;
  // Beyond the end means the last character; never before the start, also in an empty text.
  if (position > m_Length) position = m_Length - 1;
  if (position < 0) position = 0;
  // The end at which the cursor stands is moved, so this test needs the old m_Cursor, which is
  // updated only further down. With 3 to 7 selected and the cursor at 3, extending to 9 sets the
  // start to 9, and the swap gives 7 to 9.
  if (extend) {
    if (m_Cursor == m_SelStart)
      m_SelStart = position;
    else
      m_SelEnd = position;
    if (m_SelStart > m_SelEnd) {
      const s32 t = m_SelStart;
      m_SelStart = m_SelEnd;
      m_SelEnd = t;
    }
  } else {
    m_SelStart = m_SelEnd = position;
  }
  Send(kMsgTextSelChanged);
  m_Style |= kTextCursorVisible;
  // Blink messages carry this serial, so one posted before the move no longer matches.
  ++m_BlinkSerial;
  m_Cursor = position;
  UpdateCaret();
  TextPoint pt;
  PosToPoint(m_Cursor, pt);
  // Vertical moves aim for this x, so each placement of the cursor renews it.
  m_DesiredX = pt.cellX;
  Send(kMsgTextCursorMoved);
  if (redraw) Invalidate(nullptr, true);
}

void CUITextW::SetSelection(s32 anchor, s32 position, bool redraw) {
  if (!HasStyle(kTextSelection)) return;
  // Collapsing at the anchor first fixes one end: anchor 8 and position 3 select 3 to 8 with the
  // cursor at 3. SetCursor also needs kTextCursor, without which nothing is selected.
  SetCursor(anchor, false, false);
  SetCursor(position, redraw, true);
}

void CUITextW::NumberStep(s32 step) {
  if (!m_Buf || !HasStyle(kTextNumber)) return;
  s64 value = 0;
  s32 i = 0;
  while (i < m_Length && (m_Buf[i] == u' ' || m_Buf[i] == u'\t')) ++i;
  const bool negative = i < m_Length && m_Buf[i] == u'-';
  if (negative) ++i;
  // Reading stops at the first character that is no digit, so "12ab" counts as 12 and an empty
  // text as 0.
  for (; i < m_Length && m_Buf[i] >= u'0' && m_Buf[i] <= u'9'; ++i) {
    value = value * 10 + (m_Buf[i] - u'0');
    // Stops long before 64 bits overflow; such a value is beyond the 32-bit range whatever the
    // step, so the limits below decide the result.
    if (value > (s64(1) << 40)) break;
  }
  if (negative) value = -value;
  value += step;
  // The minimum is applied last and wins if the two limits cross. For 95 with step 10 and maximum
  // 100 the result is 100.
  if (value > m_MaxNumber) value = m_MaxNumber;
  if (value < m_MinNumber) value = m_MinNumber;
  char digits[16];
  char* p = digits + sizeof digits;
  *--p = 0;
  u64 magnitude = value < 0 ? u64(-value) : u64(value);
  // Digits are written backwards from the end of the array, lowest first; the body runs at least
  // once, so zero gives "0".
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--p = '-';
  SetText(p, true);
}

void CUITextW::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  // The base class goes first because the wrap width is taken from the new rectangle.
  CUIControl::SetRect(rect, redraw, moveChildren);
  if (HasStyle(kTextAutoWidth) && m_Buf) {
    RecomputeWrapWidth();
    LayoutAll();
    UpdateScrollBars(redraw);
  }
}

void CUITextW::SetStyle(u32 style, bool redraw) {
  // Style and width are noted before the base call, so that the text is laid out again only if the
  // width or the word-wrap bit really changed.
  const u32 old = m_Style;
  const s32 oldWidth = m_WrapWidth;
  CUIControl::SetStyle(style | kStyleTransparent, redraw);
  if (!m_Buf) return;
  if (HasStyle(kTextAutoWidth)) RecomputeWrapWidth();
  if (m_WrapWidth != oldWidth || ((old ^ m_Style) & kTextNoWordWrap)) LayoutAll();
  UpdateScrollBars(redraw);
  // A field that already has the focus may only now have gained a cursor, and would otherwise not
  // start blinking.
  if (HasStyle(kTextCursor) && !m_Blinking && HasFocus()) StartBlink();
}

}  // namespace DOKA
