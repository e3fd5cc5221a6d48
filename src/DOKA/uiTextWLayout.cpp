// Line breaking, the line table, hit testing, scrolling into view and painting of the text field.
#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiTextW.h"

namespace DOKA {

namespace {

constexpr char16_t kLF = u'\n';
constexpr char16_t kTab = u'\t';
// The line table grows and shrinks in steps of this many entries, so that small edits rarely
// reallocate it.
constexpr s32 kLineGranule = 256;
// Region arrays above this many entries are given back after each layout.
constexpr s32 kRegionKeep = 4096;
constexpr s32 kBlankClass = 2;

s32 Abs(s32 v) { return v < 0 ? -v : v; }

}  // namespace

// Makes room for count line starts, rounded up to whole granules: 257 asks for 512. On failure the
// old table and its capacity stay in use.
bool CUITextW::ReserveLines(s32 count) {
  if (count <= m_LineCap) return true;
  const s32 cap = (count + kLineGranule - 1) / kLineGranule * kLineGranule;
  void* block = m_Lines;
  if (MemResize(block, std::size_t(m_LineCap) * 4, std::size_t(cap) * 4)) return false;
  m_Lines = static_cast<s32*>(block);
  m_LineCap = cap;
  return true;
}

// Gives back whole unused granules. A failed resize is ignored, as the larger table still serves.
void CUITextW::ShrinkLines() {
  const s32 cap = (m_LineCount + kLineGranule - 1) / kLineGranule * kLineGranule;
  if (cap >= m_LineCap) return;
  void* block = m_Lines;
  if (MemResize(block, std::size_t(m_LineCap) * 4, std::size_t(cap) * 4)) return;
  m_Lines = static_cast<s32*>(block);
  m_LineCap = cap;
}

// All three arrays are allocated before the old ones are freed, so a failure changes nothing.
// Their contents are not carried over, because BreakRegion fills them anew on each run.
bool CUITextW::GrowRegion(s32 count) {
  if (count <= m_RegionCap) return true;
  const std::size_t bytes = std::size_t(count) * 4;
  s32* pos = static_cast<s32*>(MemAlloc(bytes));
  s32* cls = static_cast<s32*>(MemAlloc(bytes));
  s32* lines = static_cast<s32*>(MemAlloc(bytes));
  if (!pos || !cls || !lines) {
    MemFree(pos);
    MemFree(cls);
    MemFree(lines);
    return false;
  }
  MemFree(m_RegionPos);
  MemFree(m_RegionClass);
  MemFree(m_NewLines);
  m_RegionPos = pos;
  m_RegionClass = cls;
  m_NewLines = lines;
  m_RegionCap = count;
  return true;
}

s32 CUITextW::LineOf(s32 position) const {
  // The last line starting at or before the position.
  s32 lo = 0, hi = m_LineCount - 1;
  while (lo < hi) {
    // The middle is rounded up because lo may be set to mid; rounded down, two remaining lines
    // would loop forever.
    const s32 mid = (lo + hi + 1) / 2;
    if (m_Lines[mid] <= position)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// The end is exclusive and takes in the line's LF, if it has one.
s32 CUITextW::LineEnd(s32 line) const {
  return line + 1 < m_LineCount ? m_Lines[line + 1] : m_Length;
}

// Writes to m_NewLines the start of each line after the region's first and returns how many there
// are. The arrays need count + 1 entries, since pos[count] is the right edge of the last
// character. With characters 10 wide and a width of 30, "ab cd" gives one entry, start + 3: the
// d's c overflows, and the break goes back behind the blank.
s32 CUITextW::BreakRegion(s32 start, s32 count, bool lastRegion) {
  s32* pos = m_RegionPos;
  const s32* cls = m_RegionClass;
  const char16_t* t = m_Buf + start;
  m_Font->LayoutText(t, count, nullptr, nullptr, pos, nullptr, m_RegionClass, count + 1);
  const bool wordWrap = !HasStyle(kTextNoWordWrap);
  const s32 width = m_WrapWidth;
  s32 made = 0;
  s32 lineStart = 0, origin = pos[0], candidate = -1, tabs = 0;
  for (s32 i = 0; i < count;) {
    const char16_t c = t[i];
    // An LF ends its line whatever its glyph measures.
    if (c == kLF) {
      if (i + 1 < count || lastRegion) {
        m_NewLines[made++] = start + i + 1;
        lineStart = i + 1;
        origin = pos[i + 1];
        candidate = -1;
        tabs = 0;
      }
      ++i;
      continue;
    }
    if (c == kTab) ++tabs;
    // Without word wrap a line gives up the tab width for each of its tabs, as drawing adds it.
    const s32 room = wordWrap ? width : width - tabs * kTabWidth;
    if (Abs(pos[i + 1] - origin) > room) {
      // A blank that overflows stays at the end of its line rather than open the next one alone.
      const bool hangs = wordWrap && cls[i] == kBlankClass;
      // The break goes behind an overflowing blank, else behind the last blank, else in front of
      // the character that does not fit. A character too wide for an empty line gets that line to
      // itself, so each break moves forward. With characters 10 wide and a width of 25, "abcdef"
      // breaks at 2 and 4.
      s32 at = hangs ? i + 1 : candidate >= 0 ? candidate : i > lineStart ? i : i + 1;
      // A break at the very end of the region would open an empty line, so none is recorded.
      if (at < count) {
        m_NewLines[made++] = start + at;
        lineStart = at;
        origin = pos[at];
        candidate = -1;
        tabs = 0;
        // Scanning resumes at the break, as the characters behind it must be measured against the
        // new origin.
        i = at;
        continue;
      }
    } else if (wordWrap && cls[i] == kBlankClass) {
      candidate = i + 1;
    }
    ++i;
  }
  return made;
}

// Replaces [a, b) by n characters and breaks again only the lines the edit can affect. Null means
// success. The positions must satisfy 0 <= a <= b <= m_Length, and m_Buf must already have room
// for the new length and its terminator, because only the line arrays grow here.
Result CUITextW::Relayout(s32 a, s32 b, const char16_t* text, s32 n) {
  const s32 delta = n - (b - a);
  const s32 la = LineOf(a);
  s32 first = la;
  // A wrapped line above is included, since a word shortened by the edit may now fit at its end.
  if (first > 0 && m_Buf[m_Lines[first] - 1] != kLF) --first;
  const s32 lb = b > a ? LineOf(b) : la;
  s32 next = lb + 1;
  while (next < m_LineCount && m_Buf[m_Lines[next] - 1] != kLF) ++next;
  const s32 regionStart = m_Lines[first];
  // Counted in the text as it will be after the edit, while m_Lines still holds old positions.
  // Replacing 4 to 6 by one character makes delta -1, so an old end of 20 becomes 19.
  const s32 regionEnd = (next < m_LineCount ? m_Lines[next] : m_Length) + delta;
  const s32 regionLength = regionEnd - regionStart;
  // Room first, so that a failure leaves text and lines as they were.
  if (!GrowRegion(regionLength + 1)) return ALLOCFAIL;
  // The worst case is a line for each character of the region, besides the kept lines before and
  // after it.
  if (!ReserveLines(first + 1 + regionLength + (m_LineCount - next))) return ALLOCFAIL;

  // The tail, terminator included, must move before the new text goes in, or a longer insertion
  // would overwrite it.
  if (delta != 0)
    MemMove(m_Buf + a + n, m_Buf + b, std::size_t(m_Length - b + 1) * sizeof(char16_t));
  if (n > 0) MemCopy(m_Buf + a, text, std::size_t(n) * sizeof(char16_t));
  m_Length += delta;
  m_Buf[m_Length] = 0;
  for (s32 i = next; i < m_LineCount; ++i) m_Lines[i] += delta;
  // With a horizontal scroll bar an automatic wrap width is the widest hard line, which the edit
  // may have changed; it is known before the region is broken.
  if (HasStyle(kTextAutoWidth))
    RecomputeWrapWidth();
  else if (m_HScrollId)
    UpdateTextWidth();

  // A region ending in an LF opens the last, empty line only when no line follows it already.
  const s32 made = BreakRegion(regionStart, regionLength, next >= m_LineCount);
  const s32 tail = m_LineCount - next;
  // The starts after the region move to their new slots first; copying the new ones first could
  // overwrite them.
  if (tail > 0 && first + 1 + made != next)
    MemMove(m_Lines + first + 1 + made, m_Lines + next, std::size_t(tail) * 4);
  if (made > 0) MemCopy(m_Lines + first + 1, m_NewLines, std::size_t(made) * 4);
  m_LineCount = first + 1 + made + tail;
  ShrinkLines();
  if (m_RegionCap > kRegionKeep) {
    MemFree(m_RegionPos);
    MemFree(m_RegionClass);
    MemFree(m_NewLines);
    m_RegionPos = m_RegionClass = m_NewLines = nullptr;
    m_RegionCap = 0;
  }
  return nullptr;
}

void CUITextW::LayoutAll() {
  if (!m_Buf) return;
  // A table with one line for the whole text is set up first, so a failed allocation below still
  // leaves valid lines.
  m_Lines[0] = 0;
  m_LineCount = 1;
  // Re-laying out [0, length) in place: the text stays, only the lines change.
  if (!GrowRegion(m_Length + 1) || !ReserveLines(m_Length + 1)) return;
  const s32 made = BreakRegion(0, m_Length, true);
  MemCopy(m_Lines + 1, m_NewLines, std::size_t(made) * 4);
  m_LineCount = 1 + made;
  ShrinkLines();
  if (m_FirstLine >= m_LineCount) m_FirstLine = m_LineCount - 1;
}

// With a horizontal scroll bar the width is that of the widest hard line. Otherwise it follows the
// field, less one pixel.
void CUITextW::RecomputeWrapWidth() {
  if (m_HScrollId) {
    UpdateTextWidth();
    m_WrapWidth = m_TextWidth;
  } else {
    m_WrapWidth = m_Rect.Width() - 1;
  }
}

void CUITextW::UpdateTextWidth() {
  if (!m_Buf || !m_Font) return;
  s32 glyphLeft[kMaxTextChars + 1];
  s32 widest = 0;
  // The bound includes m_Length so that the empty line after a final LF is visited; stepping over
  // the LF then ends the loop.
  for (s32 start = 0; start <= m_Length;) {
    s32 end = start;
    while (end < m_Length && m_Buf[end] != kLF) ++end;
    // A line of kMaxTextChars or more is measured by its first kMaxTextChars - 1 characters, to
    // stay within the array.
    const s32 count = end - start < kMaxTextChars ? end - start : kMaxTextChars - 1;
    m_Font->LayoutText(m_Buf + start, count, nullptr, nullptr, glyphLeft, nullptr, nullptr,
                       kMaxTextChars);
    s32 width = glyphLeft[count];
    for (s32 i = 0; i < count; ++i)
      if (m_Buf[start + i] == kTab) width += kTabWidth;
    if (width > widest) widest = width;
    start = end + 1;
  }
  m_TextWidth = widest;
}

s32 CUITextW::AlignOffset(s32 lineWidth) const {
  if (HasStyle(kTextAlignCenter)) return (m_WrapWidth - lineWidth) / 2;
  if (HasStyle(kTextAlignRight)) return m_WrapWidth - lineWidth;
  return 0;
}

// Measures a line without its LF and returns its character count, or -1 when it is too long for
// the callers' arrays. On success count + 1 entries are filled in each, the last being the line's
// right end.
s32 CUITextW::LayoutLine(s32 line, s32* glyphLeft, s32* cellLeft) const {
  const s32 start = m_Lines[line];
  s32 count = LineEnd(line) - start;
  if (count > 0 && m_Buf[start + count - 1] == kLF) --count;
  if (count >= kMaxTextChars) return -1;
  const char16_t* t = m_Buf + start;
  m_Font->LayoutText(t, count, nullptr, nullptr, glyphLeft, cellLeft, nullptr, kMaxTextChars);
  s32 add = 0;
  // Each tab pushes everything after it by kTabWidth. In "a\tb" the a and the tab stay put, while
  // the b and the end of the line shift.
  for (s32 i = 0; i <= count; ++i) {
    glyphLeft[i] += add;
    cellLeft[i] += add;
    if (i < count && t[i] == kTab) add += kTabWidth;
  }
  return count;
}

// The x values are measured from the left of the text, before scrolling. For a line LayoutLine
// refuses, only line and column are set.
void CUITextW::PosToPoint(s32 position, TextPoint& out) const {
  out = TextPoint{};
  if (!m_Buf || !m_Font) return;
  if (position < 0) position = 0;
  if (position > m_Length) position = m_Length;
  out.line = LineOf(position);
  out.column = position - m_Lines[out.line];
  s32 glyphLeft[kMaxTextChars + 1], cellLeft[kMaxTextChars + 1];
  const s32 count = LayoutLine(out.line, glyphLeft, cellLeft);
  if (count < 0) return;
  const s32 origin = AlignOffset(glyphLeft[count]);
  const s32 column = out.column < count ? out.column : count;
  out.glyphX = origin + glyphLeft[column];
  out.cellX = origin + cellLeft[column];
  out.right = out.glyphX;
  // The middle width returned for the character extends right, so EnsureVisible also brings the
  // character behind the caret into view. At an LF or the end of the text there is none.
  if (position < m_Length && m_Buf[position] != kLF) {
    float a = 0, b = 0, c = 0;
    m_Font->GetCharWidths(a, b, c, m_Buf[position]);
    out.right = out.glyphX + s32(b);
  }
}

s32 CUITextW::PointToPos(Point p) const { return PointToPos(s32(p.x), s32(p.y)); }

// Takes a point relative to the field's top left corner. Lines above the text give 0, lines below
// it m_Length.
s32 CUITextW::PointToPos(s32 px, s32 py) const {
  if (!m_Buf || !m_Font) return 0;
  const s32 line = m_FirstLine + py / m_LineHeight;
  if (line < 0) return 0;
  if (line >= m_LineCount) return m_Length;
  const s32 start = m_Lines[line];
  s32 glyphLeft[kMaxTextChars + 1], cellLeft[kMaxTextChars + 1];
  const s32 count = LayoutLine(line, glyphLeft, cellLeft);
  if (count < 0) return start;
  // The last position on the line: before its LF, before the last character of a wrapped line,
  // or the end of the text.
  s32 last = start + count;
  if (line + 1 < m_LineCount && m_Buf[LineEnd(line) - 1] != kLF) last = LineEnd(line) - 1;
  const s32 x = px + m_ScrollX - AlignOffset(glyphLeft[count]);
  s32 column = count;
  for (s32 i = 0; i < count; ++i) {
    if (cellLeft[i + 1] > x) {
      // The nearer edge of the cell wins: for a cell from 10 to 20, x = 14 goes before the
      // character and x = 15 after it.
      column = 2 * x >= cellLeft[i] + cellLeft[i + 1] ? i + 1 : i;
      break;
    }
  }
  const s32 position = start + column;
  return position > last ? (last > start ? last : start) : position;
}

void CUITextW::SetFirstLine(s32 line) {
  if (line >= m_LineCount) line = m_LineCount - 1;
  if (line < 0) line = 0;
  m_FirstLine = line;
}

void CUITextW::EnsureVisible(s32 position, bool redraw) {
  if (m_Buf && m_Rect.Width() > 0) {
    TextPoint pt;
    PosToPoint(position, pt);
    s32 right = pt.right;
    if (right < pt.cellX + m_CaretWidth) right = pt.cellX + m_CaretWidth;
    const s32 page = m_Rect.Height() / m_LineHeight - 1;
    if (pt.line < m_FirstLine)
      m_FirstLine = pt.line;
    else if (pt.line > m_FirstLine + page)
      m_FirstLine = pt.line - (page > 0 ? page : 0);
    if (pt.cellX < m_ScrollX) m_ScrollX = pt.cellX;
    // Tested after the left side, so the right edge prevails when both cannot fit.
    if (right > m_Rect.Width() + m_ScrollX) {
      m_ScrollX = right - m_Rect.Width();
      if (m_ScrollX < 0) m_ScrollX = 0;
    }
  }
  UpdateScrollBars(redraw);
}

void CUITextW::UpdateCaret() {
  // An empty rectangle stands for no caret; painting and the composition window both test for it.
  // Only rows are checked here, so a caret may lie beyond the right edge.
  m_Caret = Rect{};
  if (!HasStyle(kTextCursor) || !m_Buf || !m_Font || !HasFocus()) return;
  TextPoint pt;
  PosToPoint(m_Cursor, pt);
  const s32 row = pt.line - m_FirstLine;
  if (row < 0 || row * m_LineHeight >= m_Rect.Height()) return;
  const s32 x = m_Rect.left + pt.cellX - m_ScrollX;
  const s32 y = m_Rect.top + row * m_LineHeight;
  m_Caret = Rect{s16(x), s16(y), s16(x + m_CaretWidth - 1), s16(y + m_LineHeight - 1)};
  if (m_Composing) PlaceCompositionWindow();
}

void CUITextW::OnPaint(CDC* dc, const Rect&) {
  if (!m_Font || !m_Buf || HasStyle(kStyleDisabled)) return;
  // Colours are converted to pixel values only when this flag is set, not on each paint. A shadow
  // alpha of exactly 1 means no shadow.
  if (HasStyle(kStyleColorUpdate)) {
    const Color text = Color::FromValue(m_TextColor), selText = Color::FromValue(m_SelTextColor),
                selBack = Color::FromValue(m_SelBackColor),
                shadow = Color::FromValue(m_ShadowColor);
    dc->ColorToPixel(&text, m_TextPixel);
    dc->ColorToPixel(&selText, m_SelTextPixel);
    dc->ColorToPixel(&selBack, m_SelBackPixel);
    m_HasShadow = shadow.alpha != 1;
    if (m_HasShadow) dc->ColorToPixel(&shadow, m_ShadowPixel);
    m_Style &= ~kStyleColorUpdate;
  }
  s32 glyphLeft[kMaxTextChars + 1], cellLeft[kMaxTextChars + 1];
  // One row more than fits, for a line partly visible at the bottom.
  const s32 rows = m_Rect.Height() / m_LineHeight + 1;
  s32 y = m_Rect.top;
  for (s32 line = m_FirstLine; line < m_LineCount && line < m_FirstLine + rows;
       ++line, y += m_LineHeight) {
    const s32 start = m_Lines[line];
    // Only the last line can be empty, as the others hold at least a character or their LF, so
    // painting may stop here.
    if (LineEnd(line) == start) break;
    const s32 count = LayoutLine(line, glyphLeft, cellLeft);
    if (count < 0) continue;
    const s32 x = m_Rect.left - m_ScrollX + AlignOffset(glyphLeft[count]);
    // The selection is clipped to this line's columns. For a line at 10 with 5 characters, 12 to
    // 20 becomes 2 to 5; a selection elsewhere leaves selFrom at or above selTo and draws nothing.
    const s32 selFrom = m_SelStart > start ? m_SelStart - start : 0;
    const s32 selTo = m_SelEnd - start < count ? m_SelEnd - start : count;
    if (selFrom < selTo)
      dc->FillRect(Rect32{x + cellLeft[selFrom], y, x + cellLeft[selTo] - 1, y + m_LineHeight - 1},
                   m_SelBackPixel);
    for (s32 i = 0; i < count; ++i) {
      const char16_t c = m_Buf[start + i];
      if (c <= 0x20 || c == 0x3000) continue;
      if (i >= selFrom && i < selTo) {
        m_Font->DrawChar(dc, x + glyphLeft[i], y, c, m_SelTextPixel);
      } else {
        // The shadow goes first so that its own character covers it.
        if (m_HasShadow) m_Font->DrawChar(dc, x + glyphLeft[i] + 1, y + 1, c, m_ShadowPixel);
        m_Font->DrawChar(dc, x + glyphLeft[i], y, c, m_TextPixel);
      }
    }
  }
  if (HasStyle(kTextCursor | kTextCursorVisible) && m_SelStart == m_SelEnd && HasFocus() &&
      !m_Caret.IsEmpty())
    dc->FillRect(Rect32{m_Caret.left, m_Caret.top, m_Caret.right, m_Caret.bottom}, m_TextPixel);
}

}  // namespace DOKA
