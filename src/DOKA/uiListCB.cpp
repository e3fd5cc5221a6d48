/*
 * Stores a list's items in one growable array and turns them into measured sizes and painted rows
 * through a pair of procedures installed per list. AddItem and DeleteItems edit the array and tell
 * the base class the new count; GetItemSize and DrawItem check the index and hand over to the
 * installed pair. The painters convert the text to wide characters and pass it to DrawTextWrapped,
 * which both measures and draws, so a pair has to call it with matching flags. Colours are kept as
 * set and become pixels in OnPaint, before the base class paints. FitTextToLine shortens a text by
 * measuring candidates with the same layout.
 */
#include "DOKA/uiListCB.h"

#include <algorithm>
#include <cstring>

#include "DOKA/uiDC.h"
#include "DOKA/uiImage.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiUTF8.h"

namespace DOKA {

namespace {

// The ordinary space and the full-width space U+3000 are where a line may break; tabs and no-break
// spaces do not count.
bool IsBlank(char16_t c) { return c == 32 || c == 0x3000; }

// The distance from one line's top to the next. The font is used unchecked, so callers test it
// first.
s32 LinePitch(CAbcFont* font) {
  AbcFontMetrics m;
  font->GetMetrics(m);
  return s32(m.metric[0] + m.metric[4]);
}

// Leaves out metric[4], which LinePitch adds between lines, as one line needs no gap. A null font
// gives 0 because MeasureIconLeft calls this before it knows whether a font is set.
s32 LineHeight(CAbcFont* font) {
  if (!font) return 0;
  AbcFontMetrics m;
  font->GetMetrics(m);
  return s32(m.metric[0]);
}

// The item's text as wide characters in out (kMaxTextChars + 1 units); its length, 0 without.
s32 WideText(const ListItem* item, char16_t* out) {
  // Returning 0 leaves out unwritten. That is harmless because DrawTextWrapped stops at length 0
  // before it reads the text; a negative length would make it search for a terminator.
  if (!item->text || !*item->text) return 0;
  const s32 n = std::min(Utf8Length(item->text), kMaxTextChars - 1);
  if (!Utf8ToWide(out, kMaxTextChars + 1, item->text, n)) return 0;
  out[n] = 0;
  return n;
}

bool ShowsIcon(CUISList* list, const ListItem* item) {
  return item->icon && list->HasStyle(kListIconOnly);
}

bool ShowsText(CUISList* list, const ListItem* item) {
  return list->HasStyle(kListTextOnly) && list->GetFont() && item->text && *item->text;
}

// With selection images the bitmap holds two halves side by side, so a 64 pixel wide image counts
// as a 32 pixel icon. The item must have an icon, which callers check with ShowsIcon.
s32 IconWidth(CUISList* list, const ListItem* item) {
  const s32 w = item->icon->GetWidth();
  return list->HasSelImage() ? w / 2 : w;
}

void DrawIcon(CUISList* list, const ListItem* item, CDC* dc, s32 x, s32 y) {
  const s32 w = IconWidth(list, item);
  // The selected half starts one icon width into the image, so for a 64 pixel image sx is 32 when
  // the item is marked and 0 otherwise.
  const s32 sx = list->HasSelImage() && (item->flags & kListItemSelected) ? w : 0;
  item->icon->Draw(dc, x, y, w, item->icon->GetHeight(), sx, 0);
}

// Icons on top: the icon centred at the top, the text wrapped and centred below it.
void DrawIconsOnTop(CUISList* list, s32 index, CDC* dc, const Rect& rect) {
  const ListItem* item = list->GetItem(index);
  if (!item) return;
  const s32 state = list->ItemState(index);
  s32 top = rect.top;
  if (ShowsIcon(list, item)) {
    DrawIcon(list, item, dc, rect.left + (rect.Width() - IconWidth(list, item)) / 2,
             rect.top + list->GetIconOffset());
    top += item->icon->GetHeight() + list->GetIconOffset();
  }
  if (!ShowsText(list, item)) return;
  char16_t wide[kMaxTextChars + 1];
  const s32 n = WideText(item, wide);
  // Rect fields are 16 bits wide; capping top first stops a large sum from wrapping to a negative
  // coordinate.
  const Rect area{rect.left, s16(std::min<s32>(top, 0x7FFF)), rect.right, rect.bottom};
  DrawTextWrapped(area, nullptr, list->GetFont(), wide, n, dc, list->GetTextPixel(state),
                  list->GetBkPixel(state), true, false, true, true);
}

void MeasureIconsOnTop(CUISList* list, s32 index, ItemSize& out) {
  out = ItemSize{list->GetItemWidth(), 0};
  const ListItem* item = list->GetItem(index);
  if (!item) return;
  if (ShowsIcon(list, item)) out.height += item->icon->GetHeight() + list->GetIconOffset();
  out.height += list->GetTextOffset();
  if (!ShowsText(list, item)) return;
  char16_t wide[kMaxTextChars + 1];
  const s32 n = WideText(item, wide);
  ItemSize text;
  // A null dc and kNoKey for both pixels make this a measuring pass. The large bottom keeps the
  // layout from stopping early in a text with many line feeds.
  DrawTextWrapped(Rect{0, 0, s16(list->GetItemWidth() - 1), 28671}, &text, list->GetFont(), wide,
                  n, nullptr, kNoKey, kNoKey, false, false, true, true);
  out.height += text.height;
}

// Icon left: the icon at the left, vertically centred; one line of text after it.
void DrawIconLeft(CUISList* list, s32 index, CDC* dc, const Rect& rect) {
  const ListItem* item = list->GetItem(index);
  if (!item) return;
  const s32 state = list->ItemState(index);
  s32 iconWidth = 0;
  if (ShowsIcon(list, item)) {
    iconWidth = IconWidth(list, item);
    DrawIcon(list, item, dc, rect.left + list->GetIconOffset(),
             rect.top + (rect.Height() - item->icon->GetHeight()) / 2);
  }
  if (!ShowsText(list, item)) return;
  char16_t wide[kMaxTextChars + 1];
  const s32 n = WideText(item, wide);
  const s32 left =
      rect.left + iconWidth + list->GetIconOffset() + list->GetTextOffset() + 2;
  // Centres a single line by its height without the line gap. When the font is taller than the row
  // the offset is negative and the text starts above the row.
  const s32 top = rect.top + (rect.Height() - LineHeight(list->GetFont())) / 2;
  const Rect area{s16(std::min<s32>(left, 0x7FFF)), s16(top), rect.right, rect.bottom};
  DrawTextWrapped(area, nullptr, list->GetFont(), wide, n, dc, list->GetTextPixel(state),
                  list->GetBkPixel(state), false, false, false, false);
}

// The height is that of the tallest of font line, icon and text. The width adds the parts up and
// is cut to the item width: text offset 2, icon 16, icon offset 2 and a measured text of 54 give 2
// + 18 + 58 = 78.
void MeasureIconLeft(CUISList* list, s32 index, ItemSize& out) {
  out = ItemSize{};
  const ListItem* item = list->GetItem(index);
  if (!item) return;
  s32 width = list->GetTextOffset();
  s32 height = LineHeight(list->GetFont());
  if (ShowsIcon(list, item)) {
    width += IconWidth(list, item) + list->GetIconOffset();
    height = std::max(height, item->icon->GetHeight());
  }
  if (ShowsText(list, item)) {
    char16_t wide[kMaxTextChars + 1];
    const s32 n = WideText(item, wide);
    ItemSize text;
    DrawTextWrapped(Rect{0, 0, 32766, 32766}, &text, list->GetFont(), wide, n, nullptr, kNoKey,
                    kNoKey, false, false, false, false);
    width += text.width + 4;
    height = std::max(height, text.height);
  }
  out.width = std::min<s32>(width, list->GetItemWidth());
  out.height = height;
}

// Default: as icons on top, each text line broken within the item width and filled first.
void DrawDefault(CUISList* list, s32 index, CDC* dc, const Rect& rect) {
  const ListItem* item = list->GetItem(index);
  if (!item) return;
  const s32 state = list->ItemState(index);
  s32 top = rect.top;
  if (ShowsIcon(list, item)) {
    DrawIcon(list, item, dc, rect.left + (rect.Width() - IconWidth(list, item)) / 2,
             rect.top + list->GetIconOffset());
    top += item->icon->GetHeight() + list->GetIconOffset();
  }
  top += list->GetTextOffset();
  if (!ShowsText(list, item)) return;
  char16_t wide[kMaxTextChars + 1];
  const s32 n = WideText(item, wide);
  const Rect area{rect.left, s16(std::min<s32>(top, 0x7FFF)), rect.right, rect.bottom};
  ItemSize size;
  // A first pass without dc finds the height of the text block, so that one fill can cover the
  // whole width behind all its lines. Its alignment and wrapping flags must equal those of the
  // drawing pass below, or the fill and the lines would differ in height.
  DrawTextWrapped(area, &size, list->GetFont(), wide, n, nullptr, kNoKey, kNoKey, true, false,
                  false, true);
  const u32 bk = list->GetBkPixel(state);
  if (bk != kNoKey && size.height > 0)
    dc->FillRect(Rect32{area.left, area.top, area.right, area.top + size.height - 1}, bk);
  // The background is passed as kNoKey because the block is already filled; line fills here would
  // be painted a second time.
  DrawTextWrapped(area, nullptr, list->GetFont(), wide, n, dc, list->GetTextPixel(state), kNoKey,
                  true, false, false, true);
}

void MeasureDefault(CUISList* list, s32 index, ItemSize& out) {
  out = ItemSize{list->GetItemWidth(), 0};
  const ListItem* item = list->GetItem(index);
  if (!item) return;
  if (ShowsIcon(list, item)) out.height += item->icon->GetHeight() + list->GetIconOffset();
  out.height += list->GetTextOffset();
  if (!ShowsText(list, item)) return;
  char16_t wide[kMaxTextChars + 1];
  const s32 n = WideText(item, wide);
  ItemSize text;
  DrawTextWrapped(Rect{0, 0, s16(list->GetItemWidth() - 1), 28671}, &text, list->GetFont(), wide,
                  n, nullptr, kNoKey, kNoKey, true, false, false, true);
  out.height += text.height;
}

}  // namespace

// The copy includes the terminator and comes from MemAlloc, so it has to be released with MemFree,
// as FreeItemText does.
char* StrDup(const char* text) {
  if (!text) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemAlloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Clearing the pointer makes a second call on the same item do nothing, since MemFree ignores
// null. The icon is left alone.
void FreeItemText(CUISList*, ListItem* item) {
  if (!item) return;
  MemFree(item->text);
  item->text = nullptr;
}

CUISList::CUISList(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
                   s32 scrollId, s16 itemWidth, s16 itemHeight)
    : CUIList(parent, rect, style, id, targetId, scrollId, itemWidth, itemHeight) {
  // The background pixels have no initial value in the class, so they are set here. Alpha 0 marks
  // a background as not filled until SetBkColor gives it another colour.
  for (s32 s = 0; s < kItemStates; ++s) {
    m_TextColors[s] = Color{0, 0, 0, 255};
    m_BkColors[s] = Color{255, 255, 255, 0};
    m_BkPixels[s] = kNoKey;
  }
  UseDefaultPainters();
}

CUISList::~CUISList() {
  // The free procedure receives pointers into the array, so it has to run for the items before the
  // array itself is released.
  if (m_Free)
    for (s32 i = 0; i < GetCount(); ++i) m_Free(this, &m_Items[i]);
  MemFree(m_Items);
}

// Swaps both procedures together, so that sizes and drawing come from the same style. Items
// already laid out are not measured again by this call.
void CUISList::UseDefaultPainters() { SetProcs(DrawDefault, MeasureDefault); }
void CUISList::UseIconsOnTopPainters() { SetProcs(DrawIconsOnTop, MeasureIconsOnTop); }
void CUISList::UseIconLeftPainters() { SetProcs(DrawIconLeft, MeasureIconLeft); }

// Masking keeps the index inside the tables, so state 9 addresses entry 1. Conversion needs a dc
// and therefore waits for the next OnPaint; until then GetTextPixel returns the previous value.
void CUISList::SetTextColor(s32 state, const Color& color) {
  m_TextColors[state & 7] = color;
  m_PixelsReady = false;
}

void CUISList::SetBkColor(s32 state, const Color& color) {
  m_BkColors[state & 7] = color;
  m_PixelsReady = false;
}

// The bits add up to an index from 0 to 7 into the colour tables: an item that is focused and
// selected gives 1 + 4 = 5.
s32 CUISList::ItemState(s32 index) {
  s32 state = 0;
  if (index == GetFocusItem()) state |= kItemFocus;
  if (index == GetRollover()) state |= kItemRollover;
  if (IsSelected(index)) state |= kItemSelected;
  return state;
}

// The text pointer is stored, not copied, so it must stay valid while the item exists, and must
// suit the free procedure if one is installed. On ALLOCFAIL the text still belongs to the caller.
Result CUISList::AddItem(const char* text, CImage* icon, u32 data1, u32 data2, s32 index,
                         bool relayout) {
  const s32 count = GetCount();
  if (count >= m_Capacity) {
    // Rounds up to the next multiple of kGrowthStep above the count: 0 items give room for 32, and
    // 32 items give room for 64. The 64-bit product lets the size check on the next line work
    // without overflow.
    const s64 capacity = s64(kGrowthStep) * (count / kGrowthStep + 1);
    if (capacity > 0x7FFFFFFF / s64(sizeof(ListItem))) return ALLOCFAIL;
    ListItem* grown = static_cast<ListItem*>(MemAlloc(sizeof(ListItem) * std::size_t(capacity)));
    if (!grown) return ALLOCFAIL;
    if (m_Items) MemCopy(grown, m_Items, sizeof(ListItem) * std::size_t(count));
    // The old array is released only after the new one exists and holds the items, so a failed
    // allocation leaves the list as it was.
    MemFree(m_Items);
    m_Items = grown;
    m_Capacity = s32(capacity);
  }
  const s32 at = index >= 0 && index < count ? index : count;
  // Source and destination overlap by all but one item, which MemMove allows and MemCopy does not.
  if (at < count) MemMove(m_Items + at + 1, m_Items + at, sizeof(ListItem) * std::size_t(count - at));
  m_Items[at] = ListItem{const_cast<char*>(text), icon, 0, data1, data2};
  // The count grows before measuring, so that the new item can be measured.
  const s32 first = GetFirstVisible();
  // The visible range is read before the count changes, so that the test at the end compares
  // against the range as it was before the insertion.
  const s32 visible = GetVisibleCount();
  SetCountOnly(count + 1);
  // Automatic sizing only ever enlarges: with an item height of 20, a measured 34 raises it to 34
  // and a measured 12 leaves it at 20. The upper bound keeps the value within 16 bits.
  if (HasStyle(kListAutoCalc)) {
    ItemSize size;
    GetItemSize(at, size);
    if (HasStyle(kListRows))
      SetItemWidth(s16(std::clamp<s32>(size.width, GetItemWidth(), 0x7FFF)));
    else
      SetItemHeight(s16(std::clamp<s32>(size.height, GetItemHeight(), 0x7FFF)));
  }
  // The second argument is true when the item lands before the end of the visible range. With
  // first 10 and 5 visible, position 14 gives true and 15 gives false.
  if (relayout) SetCount(count + 1, first < 0 || at < first + visible);
  return nullptr;
}

Result CUISList::DeleteItems(s32 first, s32 count, bool relayout) {
  const s32 total = GetCount();
  if (first < 0 || first >= total || count <= 0) return nullptr;
  // Subtracting from total avoids overflow in first + count: with 10 items, first 7 and count 5,
  // three items are removed.
  count = std::min(count, total - first);
  // Must come before the move, which overwrites the removed slots and would lose their text
  // pointers.
  if (m_Free)
    for (s32 i = first; i < first + count; ++i) m_Free(this, &m_Items[i]);
  MemMove(m_Items + first, m_Items + first + count,
          sizeof(ListItem) * std::size_t(total - first - count));
  // The count is lowered even without relayout, so that index checks exclude the vacated slots at
  // once. The array keeps its capacity for later additions.
  SetCountOnly(total - count);
  if (relayout) SetCount(total - count, true);
  return nullptr;
}

void CUISList::DrawItem(s32 index, CDC* dc, const Rect& rect) {
  if (m_Items && index >= 0 && index < GetCount() && m_Draw) m_Draw(this, index, dc, rect);
}

// The result is reset first, so an invalid index or a missing procedure gives an empty size
// instead of the caller's old values.
void CUISList::GetItemSize(s32 index, ItemSize& out) {
  out = ItemSize{};
  if (m_Items && index >= 0 && index < GetCount() && m_Measure) m_Measure(this, index, out);
}

// A negative index means all items: selecting marks them all in a multi-selection list, and
// deselecting clears every mark. An index beyond the count changes just the selected index. Items
// whose mark does not change are not invalidated unless redraw asks for it.
void CUISList::SetSelected(s32 index, bool select, bool notify, bool redraw) {
  const s32 count = GetCount();
  if (select) {
    SetSelectedIndex(index);
    if (index >= 0 && index < count) {
      if (!(m_Items[index].flags & kListItemSelected)) {
        m_Items[index].flags |= kListItemSelected;
        InvalidateItem(index);
      }
    } else if (index < 0 && HasStyle(kListMultiSel)) {
      for (s32 i = 0; i < count; ++i)
        if (!(m_Items[i].flags & kListItemSelected)) {
          m_Items[i].flags |= kListItemSelected;
          InvalidateItem(i);
        }
    }
  } else if (index >= 0 && index < count) {
    if (m_Items[index].flags & kListItemSelected) {
      m_Items[index].flags &= ~kListItemSelected;
      InvalidateItem(index);
    }
    // The selected index is reset only if it pointed at this item; clearing another item's mark
    // leaves it in place.
    if (GetSelectedItem() == index) SetSelectedIndex(-1);
  } else {
    SetSelectedIndex(-1);
    if (index < 0)
      for (s32 i = 0; i < count; ++i)
        if (m_Items[i].flags & kListItemSelected) {
          m_Items[i].flags &= ~kListItemSelected;
          InvalidateItem(i);
        }
  }
  if (redraw && index >= 0 && index < count) InvalidateItem(index);
  if (notify) Post(kMsgListSelect, 0);
}

// Reads the item's own mark and not the selected index, so several items can be selected at the
// same time.
bool CUISList::IsSelected(s32 index) {
  return index >= 0 && index < GetCount() && (m_Items[index].flags & kListItemSelected);
}

void CUISList::OnPaint(CDC* dc, const Rect& clip) {
  if (!dc) return;
  // Pixels depend on the dc, so they are converted here, and before the base class paints the
  // items that read them. The update style is cleared after that call, so the base class can still
  // see it.
  if (HasStyle(kStyleColorUpdate) || !m_PixelsReady) {
    for (s32 s = 0; s < kItemStates; ++s) {
      dc->ColorToPixel(&m_TextColors[s], m_TextPixels[s]);
      if (m_BkColors[s].alpha == 0)
        m_BkPixels[s] = kNoKey;
      else
        dc->ColorToPixel(&m_BkColors[s], m_BkPixels[s]);
    }
    m_PixelsReady = true;
  }
  CUIList::OnPaint(dc, clip);
  m_Style &= ~kStyleColorUpdate;
}

void DrawTextWrapped(const Rect& rect, ItemSize* size, CAbcFont* font, const char16_t* text,
                     s32 length, CDC* dc, u32 textPixel, u32 bkPixel, bool centre, bool right,
                     bool newLines, bool wrap) {
  // Cleared before the checks, so that every early return, including a failed layout further down,
  // reports an empty size.
  if (size) *size = ItemSize{};
  if (!text || !font || length == 0 || rect.IsEmpty()) return;
  s32 n = length;
  if (n < 0) {
    n = 0;
    while (text[n]) ++n;
  }
  // Four pixels of the width are kept free and added again to the reported size, so a rect as wide
  // as the measured size holds the same lines.
  const s32 available = rect.Width() - 4;
  const s32 pitch = LinePitch(font);
  s32 top = rect.top;
  s32 widest = 0, height = 0;
  bool any = false;
  // Shared by all calls on a thread to keep the tables off the stack. Each layout overwrites them,
  // so a line must be drawn before the next one is laid out.
  static thread_local s32 glyphLeft[kMaxTextChars + 1];
  static thread_local s32 cellLeft[kMaxTextChars + 1];
  s32 pos = 0;
  // How many characters to lay out for the next line: half as many again as the last line took.
  s32 guess = 64;
  // The bottom is tested between paragraphs only; a paragraph that has been started is laid out to
  // its end.
  while (pos < n && top <= rect.bottom) {
    s32 end = n, next = n;
    if (newLines)
      for (s32 k = pos; k < n; ++k)
        if (text[k] == 10) {
          end = k;
          next = k + 1;
          break;
        }
    // An empty paragraph takes one line of height without any glyph, so a, LF, LF, b gives three
    // lines. A line feed at the very end adds none.
    if (end == pos) {
      top += pitch;
      height += pitch;
      any = true;
      pos = next;
      continue;
    }
    s32 s = pos;
    while (s < end) {
      // The limit leaves room for the closing entry that follows the last character in the tables.
      const s32 chunk = std::min(end - s, kMaxTextChars - 1);
      // Only a prefix of the chunk is laid out, grown until the line's end lies inside it: the
      // entries below a layout's count do not depend on the characters after them, only the
      // closing entry does. cellLeft[i + 1] is the right edge of character i.
      s32 laid = std::min(chunk, guess), fit;
      for (;;) {
        if (!font->LayoutText(text + s, laid, nullptr, nullptr, glyphLeft, cellLeft, nullptr,
                              kMaxTextChars))
          return;
        // With 200 characters left and 64 laid out, entries 0 to 63 can be relied on. If all of
        // these fit, the line may be longer, so the prefix doubles to 128. Once the whole chunk is
        // laid out its closing entry counts too.
        const s32 exact = laid == chunk ? chunk + 1 : laid;  // entries below are final
        fit = 0;
        while (fit + 1 < exact && cellLeft[fit + 1] <= available) ++fit;
        if (fit + 1 < exact || laid == chunk) break;
        laid = std::min(chunk, laid * 2);
      }
      // A line of 40 characters makes the next attempt 40 + 20 + 8 = 68; short lines never go
      // below 32.
      guess = std::max(32, fit + fit / 2 + 8);
      // A character wider than the line still takes a line of its own.
      if (fit == 0) fit = 1;
      s32 cut = fit;
      bool atBlank = false;
      // In "hello world" with 7 characters fitting, the search back from index 7 finds the blank
      // at 5, so the line is "hello" and the next starts at "world". Without a blank the word is
      // cut where the line is full. The last line of a paragraph needs no search.
      if (wrap && s + fit < end) {
        // The blank just after the line counts: the line then ends with a whole word.
        for (s32 k = fit; k > 0; --k)
          if (IsBlank(text[s + k])) {
            cut = k;
            atBlank = true;
            break;
          }
        // The only blank is the first character, before a word that is too long. The cut at 0
        // produces no line, and the blank is skipped below, so the loop still advances and the
        // word starts on the next pass.
        if (!atBlank && IsBlank(text[s])) {
          cut = 0;
          atBlank = true;
        }
      }
      // Blanks before the break are left out of the width, so they affect neither alignment nor
      // fill.
      s32 lineEnd = cut;
      if (atBlank)
        while (lineEnd > 0 && IsBlank(text[s + lineEnd - 1])) --lineEnd;
      const s32 lineWidth = lineEnd > 0 ? cellLeft[lineEnd] : 0;
      s32 x = 0;
      if (centre && lineEnd > 0) {
        s32 a = 0, b = lineEnd;
        while (a < b && IsBlank(text[s + a])) ++a;
        while (b > a && IsBlank(text[s + b - 1])) --b;
        // Centres the visible part without its outer blanks. With 100 available, a blank of 10 and
        // a word of 30, x is 35 - 10 = 25 and the word starts at 35. The limits then keep the
        // whole line inside the width, or at 0 if it is too wide.
        const s32 inner = b > a ? cellLeft[b] - cellLeft[a] : 0;
        x = (available - inner) / 2 - cellLeft[a];
        x = std::max(std::min(x, available - lineWidth), 0);
      } else if (right) {
        x = available - lineWidth;
      }
      x += rect.left;
      if (dc && lineEnd > 0) {
        // The fill goes before the glyphs, which it would otherwise cover, and spans just this
        // line's width.
        if (bkPixel != kNoKey)
          dc->FillRect(Rect32{x, top, x + lineWidth - 1, top + pitch - 1}, bkPixel);
        if (textPixel != kNoKey)
          for (s32 i = 0; i < lineEnd; ++i) font->DrawChar(dc, x + glyphLeft[i], top, text[s + i], textPixel);
      }
      if (lineEnd > 0) {
        widest = std::max(widest, lineWidth);
        height += pitch;
        top += pitch;
        any = true;
      }
      // Blanks after a cut are dropped even when wrap is off. Blanks at the start of a paragraph
      // are kept as indentation.
      s += cut;
      while (s < end && IsBlank(text[s])) ++s;
    }
    pos = next;
  }
  if (size && any) *size = ItemSize{widest + 4, height};
}

std::u16string FitTextToLine(CAbcFont* font, const std::u16string& text, s32 width) {
  if (!font || text.empty()) return text;
  const s32 available = width - 4;
  // The widest line of the text laid out without breaks on a line wider than any row.
  const auto lineWidth = [font](const std::u16string& t) {
    ItemSize size;
    DrawTextWrapped(Rect{0, 0, 0x7FFE, 0x7FFE}, &size, font, t.c_str(), s32(t.size()), nullptr, kNoKey,
                    kNoKey, false, false, false, false);
    // Takes off the 4 that the measured size includes, to compare with the width less 4.
    return size.width - 4;
  };
  if (lineWidth(text) <= available) return text;
  // Blanks before the ellipsis are dropped, so the first 4 characters of "one two" become "one"
  // and the ellipsis.
  const auto cut = [&text](std::size_t n) {
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return text.substr(0, n) + u'\u2026';
  };
  // The longest start that fits with the ellipsis: widths grow with the start's length.
  std::size_t fits = 0, tooLong = text.size();
  // Halves the range between a start taken to fit and one known to be too long. For 10 characters
  // of which 6 fit, it tries 5, 7 and 6 and ends with 6. Length 0 is never measured: the ellipsis
  // alone is returned even if it is too wide.
  while (tooLong - fits > 1) {
    const std::size_t mid = fits + (tooLong - fits) / 2;
    if (lineWidth(cut(mid)) <= available)
      fits = mid;
    else
      tooLong = mid;
  }
  return cut(fits);
}

}  // namespace DOKA
