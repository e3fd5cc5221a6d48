/*
 * Keeps an item count and a table of rectangles for the items in view, and turns mouse, key, wheel
 * and scroll bar input into changes of the first visible, rollover, focus and selected index.
 * SetCount works out the items per line and the scroll range, then runs Layout, which fills the
 * table with list-relative rectangles starting at m_First. Painting, hit testing and GetItemRect
 * read that table, so they follow the last layout. The input handlers go through the virtual
 * setters, which repaint the items concerned and post to the target; a derived class supplies the
 * item sizes and the drawing.
 */
#include "DOKA/uiList.h"

#include <algorithm>

#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTerminal.h"

namespace DOKA {

namespace {

constexpr u32 kKeyShift = 16;
constexpr u32 kKeyCtrl = 17;
// OnKey tests the arrows as one range from kKeyLeft to kKeyDown, so these four codes must stay
// consecutive.
constexpr u32 kKeyLeft = 37;
constexpr u32 kKeyUp = 38;
constexpr u32 kKeyRight = 39;
constexpr u32 kKeyDown = 40;

// Rectangles that do not overlap give right < left or bottom < top, which IsEmpty32 recognises.
Rect32 Intersect(const Rect32& a, const Rect32& b) {
  return Rect32{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Edges are inclusive: right equal to left is still one pixel wide, hence the strict comparison.
bool IsEmpty32(const Rect32& r) { return r.right < r.left || r.bottom < r.top; }

// The larger of the gaps to the nearest vertical and the nearest horizontal edge. For x 10 to 30,
// y 10 to 20 and the point (35, 18), the gaps are 5 and 2, so the result is 5.
s32 Distance(const Rect& r, Point p) {
  const s32 dx = std::min(std::abs(s32(r.left) - p.x), std::abs(s32(r.right) - p.x));
  const s32 dy = std::min(std::abs(s32(r.top) - p.y), std::abs(s32(r.bottom) - p.y));
  return std::max(dx, dy);
}

}  // namespace

CUIList::CUIList(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
                 s32 scrollId, s16 itemWidth, s16 itemHeight)
    : CUIControl(parent, rect, style, id, targetId, nullptr),
      m_ScrollId(scrollId),
      m_ItemWidth(itemWidth),
      m_ItemHeight(itemHeight) {
  // Makes the first paint convert m_BkColor to a pixel value, which needs a device context.
  m_Style |= kStyleColorUpdate;
  ComputePerLine();
}

CUIList::~CUIList() { MemFree(m_Rects); }

void CUIList::Post(u32 code, s32 param) {
  Notify(m_TargetId, code, MessageParam(param), 0, 0);
}

bool CUIList::KeyDown(s32 key) const {
  CTerminal* terminal = m_Desktop ? m_Desktop->GetTerminal() : nullptr;
  return terminal && terminal->IsKeyDown(key);
}

// Null until the show message has set m_ScrollBound. The list's own children are searched before
// the parent's; a match that is the list itself or no scroll bar counts as none.
CUIScroll* CUIList::GetScrollBar() {
  if (!m_ScrollBound || m_ScrollId == 0) return nullptr;
  CWindow* w = FindChild(m_ScrollId);
  if (!w && m_Parent) w = m_Parent->FindChild(m_ScrollId);
  return w && w != this ? DOKA::QueryClass<CUIScroll>(w) : nullptr;
}

void CUIList::DrawItem(s32, CDC*, const Rect&) {}

// With a zero size an unstretched item gets an end edge one before its start edge, so it is
// neither painted nor hit, while its line still advances by the default item size.
void CUIList::GetItemSize(s32, ItemSize& out) { out = ItemSize{}; }

// A column 100 high with items of 18 and a gap of 2 holds 100 / 20 = 5. The result is at least 1
// because Layout, PageItems and UpdateScrollRange divide by m_PerLine.
void CUIList::ComputePerLine() {
  s32 n = 1;
  if (!HasStyle(kListSingle)) {
    if (HasStyle(kListRows))
      n = m_Rect.Width() / std::max(1, m_ItemWidth + m_HGap);
    else
      n = m_Rect.Height() / std::max(1, m_ItemHeight + m_VGap);
  }
  m_PerLine = s16(std::clamp<s32>(n, 1, 0x7FFF));
}

// Without kListFixed a page is a single line. With it, rows 18 high, a gap of 2 and one item per
// line in a height of 100 give 100 / 20 = 5 lines, or 100 / 22 = 4 with extraGap.
s32 CUIList::PageItems(bool extraGap) const {
  if (!HasStyle(kListFixed)) return m_PerLine;
  s32 lines;
  if (HasStyle(kListRows)) {
    const s32 size = m_ItemHeight + m_VGap + (extraGap ? m_VGap / m_PerLine : 0);
    lines = m_Rect.Height() / std::max(1, size);
  } else {
    lines = m_Rect.Width() / std::max(1, m_ItemWidth + m_HGap);
  }
  return std::max(lines, 1) * m_PerLine;
}

void CUIList::UpdateScrollRange(bool extraGap, bool redraw) {
  const s32 page = PageItems(extraGap);
  s32 maximum;
  // The range counts items, not lines. With 10 items, 3 per line and a page of 6, the tight
  // maximum is 10 + (1 + 1) - 6 = 6, the start of the third of four lines. With 12 items it is 7,
  // which Layout rounds down to 6.
  if (HasStyle(kListTightScroll))
    maximum = m_Count + (m_PerLine == 1 ? 0 : m_Count % m_PerLine + 1) - page;
  else
    maximum = m_Count - 1;
  if (m_ScrollEnd >= 0) maximum = std::min(maximum, m_ScrollEnd);
  m_ScrollMax = std::max(maximum, 0);
  if (CUIScroll* bar = GetScrollBar()) {
    bar->SetRange(0, m_ScrollMax, page, m_PerLine, redraw);
    bar->SetPos(std::max(m_First, 0), redraw);
  }
}

void CUIList::SetScrollEnd(s32 first, bool redraw) {
  m_ScrollEnd = first < 0 ? -1 : first;
  // The limit takes effect through a new layout, which clamps the first item and passes the range
  // to the bar. A first of -1 is replaced by 0 because Layout would take it for the last item.
  Layout(m_First < 0 ? 0 : m_First, true, redraw, true);
}

void CUIList::SetCount(s32 count, bool redraw) {
  m_Count = std::max(count, 0);
  ComputePerLine();
  UpdateScrollRange(false, redraw);
  const s32 first = m_First;
  // If Layout returns before it stores a new first item, m_First stays -1 and GetItemRect reports
  // no item as laid out.
  m_First = -1;
  // These indexes are cleared directly, not through the setters, so the target gets no rollover,
  // focus or selection message for them.
  if (m_Rollover >= m_Count) m_Rollover = -1;
  if (m_Focus >= m_Count) m_Focus = -1;
  if (m_Selected >= m_Count) m_Selected = -1;
  Layout(first, true, redraw, true);
}

Result CUIList::Layout(s32 first, bool notify, bool redraw, bool updateScroll) {
  if (m_ItemWidth <= 0 || m_ItemHeight <= 0 || m_Rect.IsEmpty()) return nullptr;
  const bool rows = HasStyle(kListRows);
  const s32 extent = rows ? m_Rect.Height() : m_Rect.Width();
  const s32 lines =
      rows ? extent / std::max(1, m_ItemHeight + m_VGap) : extent / std::max(1, m_ItemWidth + m_HGap);
  // Compared unsigned, so a negative first also counts as beyond the end and becomes the last
  // item. With no items the limit wraps to the largest value, first stays as passed and the loop
  // below does not run.
  if (u32(first) > u32(m_Count - 1)) first = m_Count - 1;
  if (m_ScrollEnd >= 0 && first > m_ScrollEnd) first = m_ScrollEnd;
  // Layouts start at the beginning of a line: with 3 items per line, 7 becomes 6.
  if (first > 0) first -= first % m_PerLine;

  // One line more than fits, leaving room for a partly visible one.
  const s32 capacity = (lines + 1) * m_PerLine;
  if (capacity != m_RectCapacity) {
    // The old rectangles are not copied, since the loop below computes them all again. After a
    // failed allocation the table is null, so m_VisibleCount must be 0 to keep readers out of it.
    Rect* grown = static_cast<Rect*>(MemAlloc(sizeof(Rect) * std::size_t(capacity)));
    MemFree(m_Rects);
    m_Rects = grown;
    m_RectCapacity = grown ? capacity : 0;
    if (!grown) {
      m_VisibleCount = 0;
      return ALLOCFAIL;
    }
  }
  m_First = first;
  m_VisibleCount = 0;
  s32 position = 0;
  const bool stretch = HasStyle(kListStretch);
  const bool partial = HasStyle(kListPartialItem);
  bool firstLine = true;
  while (first >= 0 && first + m_VisibleCount < m_Count && m_VisibleCount < m_RectCapacity) {
    const s32 start = first + m_VisibleCount;
    // The last line may be short, and the table's end limits n as well.
    const s32 n = std::min({s32(m_PerLine), m_Count - start, m_RectCapacity - m_VisibleCount});
    Rect* line = m_Rects + m_VisibleCount;
    s32 lineSize = rows ? m_ItemHeight : m_ItemWidth;
    for (s32 k = 0; k < n; ++k) {
      ItemSize size;
      GetItemSize(start + k, size);
      Rect& r = line[k];
      if (rows) {
        lineSize = std::max(lineSize, size.height);
        r.left = s16((m_ItemWidth + m_HGap) * k + m_HGap / 2);
        r.right = s16(r.left + m_ItemWidth - 1);
        r.top = s16(position + m_VGap / 2);
        r.bottom = s16(r.top + size.height - 1);
      } else {
        // An item taller than the item height ends the layout; what was laid out stays.
        if (size.height > m_ItemHeight) return nullptr;
        lineSize = std::max(lineSize, size.width);
        r.top = s16((m_ItemHeight + m_VGap) * k + m_VGap / 2);
        r.bottom = s16(r.top + m_ItemHeight - 1);
        r.left = s16(position + m_HGap / 2);
        r.right = s16(r.left + size.width - 1);
      }
    }
    // Runs after the whole line is measured, because lineSize is its largest item. At position 0
    // with a line size of 20 the far edge becomes 20, the same as for an unstretched item of 20
    // with a gap of 2 (1 + 20 - 1).
    if (stretch)
      for (s32 k = 0; k < n; ++k) (rows ? line[k].bottom : line[k].right) = s16(position + lineSize);
    const s32 advance = lineSize + (rows ? m_VGap : m_HGap);
    // The first line is accepted even when it is larger than the list, so an oversized item can
    // still be seen. A rejected line has already written its rectangles, but they stay outside
    // m_VisibleCount.
    if (!firstLine && (partial ? position > extent : position + advance > extent)) break;
    firstLine = false;
    m_VisibleCount += n;
    position += advance;
  }
  Invalidate(nullptr, true);
  if (notify) Post(kMsgListLayout, 0);
  if (updateScroll) UpdateScrollRange(true, redraw);
  return nullptr;
}

void CUIList::ScrollTo(s32 index, bool notify, bool redraw) {
  if (index < 0 || index >= m_Count) return;
  if (m_First >= 0 && index >= m_First && index < m_First + m_VisibleCount) return;
  s32 first = index;
  // Moving forward in a fixed list brings the item in at the end of the view: with one item per
  // line, 5 visible and index 7, first is 7 - 5 + 1 = 3. Otherwise the item's line becomes the
  // first.
  if (m_First >= 0 && index >= m_First && HasStyle(kListFixed))
    first = std::max(index - m_VisibleCount + 1, 0);
  Layout(first, notify, redraw, true);
}

void CUIList::InvalidateItem(s32 index) {
  if (index < 0) {
    Invalidate(nullptr, true);
    return;
  }
  Rect r;
  // A null result means success, so the negated test is the laid-out case; items out of view need
  // no repaint.
  if (!GetItemRect(index, r)) Invalidate(&r, true);
}

Result CUIList::GetItemRect(s32 index, Rect& out) const {
  if (m_First < 0 || index < m_First || index >= m_First + m_VisibleCount) return OUTOFRANGE;
  const Rect& r = m_Rects[index - m_First];
  out = Rect{s16(r.left + m_Rect.left), s16(r.top + m_Rect.top), s16(r.right + m_Rect.left),
             s16(r.bottom + m_Rect.top)};
  return nullptr;
}

s32 CUIList::ItemFromPoint(Point p, s32* nearest) {
  const Point local{s16(p.x - m_Rect.left), s16(p.y - m_Rect.top)};
  s32 hit = -1, best = -1, bestDistance = 32000;
  for (s32 i = 0; i < m_VisibleCount; ++i) {
    const Rect& r = m_Rects[i];
    if (local.x >= r.left && local.x <= r.right && local.y >= r.top && local.y <= r.bottom)
      hit = m_First + i;
    if (nearest) {
      const s32 d = Distance(r, local);
      // On equal distances the later item wins, in line with the hit test, which also keeps its
      // last match.
      if (d <= bestDistance) {
        bestDistance = d;
        best = m_First + i;
      }
    }
  }
  if (nearest) *nearest = best;
  return hit;
}

void CUIList::SetFocusItem(s32 index, bool notify, bool redraw) {
  if (index >= m_Count || index < 0) index = -1;
  if (index == m_Focus) return;
  if (redraw && m_Focus >= 0) InvalidateItem(m_Focus);
  m_Focus = index;
  if (redraw && m_Focus >= 0) InvalidateItem(m_Focus);
  if (notify) Post(kMsgListFocus, m_Focus);
}

void CUIList::SetRollover(s32 index, bool notify, bool redraw) {
  if (index >= m_Count || index < 0) index = -1;
  // Returning early on an unchanged index matters here: OnMouse sets the rollover on each mouse
  // event, and would otherwise repaint and post each time.
  if (index == m_Rollover) return;
  if (redraw && m_Rollover >= 0) InvalidateItem(m_Rollover);
  m_Rollover = index;
  if (redraw && m_Rollover >= 0) InvalidateItem(m_Rollover);
  if (notify) Post(kMsgListRollover, m_Rollover);
}

// The base list holds one selected index, so deselecting an item other than that one changes
// nothing, and selecting -1 is ignored. Repaint and notification follow even when the selection
// stayed the same.
void CUIList::SetSelected(s32 index, bool select, bool notify, bool redraw) {
  if (select) {
    if (index >= 0 && index < m_Count) m_Selected = index;
  } else if (index < 0 || index == m_Selected) {
    m_Selected = -1;
  }
  if (redraw) InvalidateItem(index < 0 ? -1 : index);
  if (notify) Post(kMsgListSelect, 0);
}

bool CUIList::IsSelected(s32 index) { return index >= 0 && index == m_Selected; }

s32 CUIList::GetFirstSelected() {
  // Asks the virtual IsSelected instead of reading m_Selected, so a derived list with its own
  // selection state gets the right answer.
  for (s32 i = 0; i < m_Count; ++i)
    if (IsSelected(i)) return i;
  return -1;
}

void CUIList::SelectOnly(s32 index, bool notify, bool redraw) {
  // With notify set, the target gets one selection message per item of the list, not one in all.
  for (s32 i = 0; i < m_Count; ++i) SetSelected(i, i == index, notify, redraw);
}

// The current size is the lower bound of the clamp, so the size only grows. Nothing is laid out
// here; a caller must run SetCount afterwards to bring items per line and rectangles up to date.
void CUIList::FitItemSize() {
  const bool rows = HasStyle(kListRows);
  for (s32 i = 0; i < m_Count; ++i) {
    ItemSize size;
    GetItemSize(i, size);
    if (rows)
      m_ItemWidth = s16(std::clamp<s32>(size.width, m_ItemWidth, 0x7FFF));
    else
      m_ItemHeight = s16(std::clamp<s32>(size.height, m_ItemHeight, 0x7FFF));
  }
}

void CUIList::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  CUIControl::SetRect(rect, redraw, moveChildren);
  // Must precede SetCount, whose layout uses the width: a list 200 wide with a gap of 2 gets items
  // of 198.
  if (HasStyle(kListSingle)) m_ItemWidth = s16(m_Rect.Width() - m_HGap);
  SetCount(m_Count, redraw);
}

void CUIList::SetStyle(u32 style, bool redraw) {
  CUIControl::SetStyle(style, redraw);
  // Styles decide direction, items per line and page, so the same count is set again to recompute
  // all of it.
  SetCount(m_Count, redraw);
}

void CUIList::OnPaint(CDC* dc, const Rect& clip) {
  if (!dc) return;
  if (!HasStyle(kStyleTransparent)) {
    if (HasStyle(kStyleColorUpdate)) {
      dc->ColorToPixel(&m_BkColor, m_BkPixel);
      m_Style &= ~kStyleColorUpdate;
    }
    dc->FillRect(Rect32{m_Rect.left, m_Rect.top, m_Rect.right, m_Rect.bottom}, m_BkPixel);
  }
  if (m_VisibleCount <= 0) return;
  Rect32 saved;
  dc->GetClipRect(saved);
  const s32 dx = m_Rect.left, dy = m_Rect.top;
  // The paint clip and the list's own rectangle, relative to the list.
  Rect32 area = Intersect(saved, Rect32{clip.left, clip.top, clip.right, clip.bottom});
  area = Intersect(area, Rect32{m_Rect.left, m_Rect.top, m_Rect.right, m_Rect.bottom});
  area = Rect32{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy};
  dc->OffsetOrigin(dx, dy);
  for (s32 i = 0; i < m_VisibleCount; ++i) {
    const Rect& r = m_Rects[i];
    const Rect32 itemClip = Intersect(area, Rect32{r.left, r.top, r.right, r.bottom});
    if (IsEmpty32(itemClip)) continue;
    dc->SetClipRect(itemClip);
    DrawItem(m_First + i, dc, r);
  }
  // The clip was saved before the origin moved, so the origin goes back first and the clip is
  // restored after it.
  dc->OffsetOrigin(-dx, -dy);
  dc->SetClipRect(saved);
}

MessageResult CUIList::HandleMessage(CMessage* message) {
  const u32 code = message->code;
  if (code == kMsgWheel) {
    if (GetScrollBar()) {
      s32 limit = m_Count - 1;
      if (HasStyle(kListTightScroll)) {
        limit = std::max(m_Count - PageItems(true), 0);
        if (m_PerLine > 1) limit += m_Count % m_PerLine + 1;
      }
      // A positive param2 moves towards the start. The step counts items; Layout then rounds the
      // result to a line start and applies the scroll end.
      const s32 first = std::clamp(std::max(m_First, 0) - s32(message->param2), 0,
                                   std::max(limit, 0));
      Layout(first, true, true, true);
      PassInputOn = 0;
    }
  } else if (code == kMsgStoreLayoutOnShow) {
    if (m_ScrollId) {
      // Must be set before GetScrollBar is called, which answers null until then. SetCount below
      // can then give the bar its range and position.
      m_ScrollBound = true;
      if (CUIScroll* bar = GetScrollBar()) {
        bar->ModifyStyle(kScrollAutoMove, 0, true);
        // A bar that names no target of its own reports its moves to the list it scrolls.
        if (bar->GetTargetId() == 0 && GetId() != 0) bar->SetTargetId(GetId());
      }
    }
    // m_First is -1 before the first layout, and passing that on would make Layout start at the
    // last item.
    if (m_Count && u32(m_First) >= u32(m_Count)) m_First = 0;
    SetCount(m_Count, true);
  } else if (code >= kMsgScrollFirst && code <= kMsgScrollLast) {
    CUIScroll* bar = GetScrollBar();
    // The bar has already moved, so its range and position are left alone (updateScroll false).
    if (bar && message->SourceWindow() == bar) Layout(s32(message->param1), true, true, false);
  }
  return CUIControl::HandleMessage(message);
}

void CUIList::OnKey(u32 code, u32 virtualKey, u32 character) {
  if (code == kMsgFocusLost) {
    SetFocusItem(-1, true, true);
  } else if (code == kMsgChar && character == 32 && m_Focus >= 0) {
    // Cleared without repaint or message; the next call repaints the focus item and posts once.
    if (!HasStyle(kListMultiSel)) SetSelected(-1, false, false, false);
    SetSelected(m_Focus, true, true, true);
  } else if (code == kMsgKeyDown && virtualKey >= kKeyLeft && virtualKey <= kKeyDown) {
    const bool rows = HasStyle(kListRows);
    // Along a line the step is one item; across lines a whole line.
    const bool along = rows ? (virtualKey == kKeyLeft || virtualKey == kKeyRight)
                            : (virtualKey == kKeyUp || virtualKey == kKeyDown);
    const bool back = virtualKey == kKeyLeft || virtualKey == kKeyUp;
    const s32 size = along ? 1 : m_PerLine;
    // A single-item line has nowhere to go along it.
    if (!(along && HasStyle(kListSingle)) && m_Count > 0) {
      const s32 from = m_Focus;
      // From 8 of 10 items with 4 per line, a step across lines gives 12, clamped to 9. Without a
      // focus item, from is -1 and a step of one forward lands on 0. At either end the index stays
      // the same and nothing is posted.
      const s32 to = std::clamp(from + (back ? -size : size), 0, m_Count - 1);
      if (to != from) {
        // Ctrl in a multiple selection list keeps what is selected and adds the new item.
        if (!(HasStyle(kListMultiSel) && KeyDown(kKeyCtrl))) SetSelected(-1, false, false, true);
        SetFocusItem(to, true, true);
        SetSelected(to, true, true, true);
        ScrollTo(to, true, true);
      }
    }
  }
  CUIControl::OnKey(code, virtualKey, character);
}

void CUIList::OnMouse(u32 code, Point p) {
  const s32 item = ItemFromPoint(p, nullptr);
  SetRollover(item, true, true);
  if (item < 0) {
    CUIControl::OnMouse(code, p);
    return;
  }
  if (code == kMsgMouseLeave) {
    SetRollover(-1, true, true);
  } else if (code == kMsgLeftDoubleClick && IsSelected(item)) {
    Post(kMsgListDoubleClick, item);
  } else if (code == kMsgLeftDown || code == kMsgLeftDoubleClick) {
    const bool multi = HasStyle(kListMultiSel);
    const bool ctrl = KeyDown(kKeyCtrl);
    const bool shift = KeyDown(kKeyShift);
    const bool range = multi && shift && m_Focus >= 0;
    // A shift range keeps the focus item as its anchor, so a further shift-click extends from the
    // same place: with the focus on 5, a click on 2 selects 2 to 5 and the focus stays on 5.
    if (!range) SetFocusItem(item, true, true);
    if (!(multi && ctrl)) SetSelected(-1, false, false, true);
    if (range && item != m_Focus) {
      SetSelected(-1, false, false, true);
      for (s32 i = std::min(item, m_Focus); i <= std::max(item, m_Focus); ++i)
        SetSelected(i, true, false, true);
    } else if (!ctrl || !multi) {
      SetSelected(item, true, false, true);
    } else if (IsSelected(item)) {
      SetSelected(item, false, false, true);
      // Undoes the focus set above, so an item switched off with Ctrl does not remain the anchor
      // of a later range.
      SetFocusItem(-1, true, true);
    } else {
      SetSelected(item, true, false, true);
    }
    // The selection calls above pass notify false, so the target gets a single selection message,
    // after the selection is complete and before the click message.
    Post(kMsgListSelect, 0);
    Post(kMsgListClick, item);
    if (!HasStyle(kListNoFocus) && m_Desktop) m_Desktop->SetFocus(this);
  }
  CUIControl::OnMouse(code, p);
}

}  // namespace DOKA
