// The list machinery: an item count, the visible items laid out in lines (rows or columns of a
// grid), a rollover item, a focus item and a selection moved by mouse and keys, an attached scroll
// bar and notifications to the target. It stores and draws no items: a derived class measures
// and draws them (CUISList in uiListCB.h).
#pragma once
#include "DOKA/uiBitmap.h"
#include "DOKA/uiControl.h"

namespace DOKA {

class CUIScroll;

// List styles.
constexpr u32 kListSingle = 0x10000;       // one item per line, as wide as the list
constexpr u32 kListRows = 0x20000;         // lines are rows (vertical scrolling); else columns
constexpr u32 kListMultiSel = 0x40000;
constexpr u32 kListFixed = 0x80000;        // the page is the whole lines that fit
constexpr u32 kListTightScroll = 0x280000; // FIXED, and the range ends when the last page is full
constexpr u32 kListStretch = 0x100000;     // the items of a line take the line's full size
constexpr u32 kListPartialItem = 0x400000; // a partly visible last line is laid out
constexpr u32 kListNoFocus = 0x800000;     // a click does not take the keyboard focus

// Notifications to the target, posted without delay.
constexpr u32 kMsgListLayout = 11;       // a layout with notification ran
constexpr u32 kMsgListRollover = 12;     // parameter 1: the rollover item or -1
constexpr u32 kMsgListFocus = 13;        // parameter 1: the focus item or -1
constexpr u32 kMsgListSelect = 14;       // the selection was set; after every click
constexpr u32 kMsgListClick = 15;        // parameter 1: the clicked item
constexpr u32 kMsgListDoubleClick = 16;  // parameter 1: the selected item double-clicked

// Width and height of an item or a text.
struct ItemSize {
  s32 width = 0;
  s32 height = 0;
};

// Answers the class query as a plain control.
class CUIList : public CUIControl {
 public:
  static constexpr s16 kDefaultGap = 2;

  CUIList(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId, s32 scrollId,
          s16 itemWidth, s16 itemHeight);
  ~CUIList() override;

  // Draws one item; rect is relative to the list's top-left corner, as is the context's origin.
  virtual void DrawItem(s32 index, CDC* dc, const Rect& rect);
  // Makes the item visible (scrolling as little as the list's style allows).
  virtual void ScrollTo(s32 index, bool notify, bool redraw);
  // Repaints a laid-out item, or the whole list for -1.
  virtual void InvalidateItem(s32 index);
  // The laid-out item at p (desktop coordinates), the later one where rectangles overlap; -1 for
  // none. nearest (optional) gets the nearest laid-out item, -1 when none is laid out.
  virtual s32 ItemFromPoint(Point p, s32* nearest);
  // An index at or beyond the count becomes -1.
  virtual void SetFocusItem(s32 index, bool notify, bool redraw);
  virtual void SetRollover(s32 index, bool notify, bool redraw);
  // index -1 stands for every item.
  virtual void SetSelected(s32 index, bool select, bool notify, bool redraw);
  virtual bool IsSelected(s32 index);
  virtual void GetItemSize(s32 index, ItemSize& out);
  // Lays out the visible lines from first; ALLOCFAIL when the rectangle table cannot grow.
  virtual Result Layout(s32 first, bool notify, bool redraw, bool updateScroll);

  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  void SetStyle(u32 style, bool redraw) override;
  void OnPaint(CDC* dc, const Rect& clip) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  void OnMouse(u32 code, Point p) override;

  // Sets the item count, clears the indexes at or beyond it and lays the list out again.
  void SetCount(s32 count, bool redraw);
  s32 GetFirstSelected();
  // Selects index and deselects every other item.
  void SelectOnly(s32 index, bool notify, bool redraw);
  // In desktop coordinates; OUTOFRANGE for an item that is not laid out.
  Result GetItemRect(s32 index, Rect& out) const;
  // Raises the item width (ROWS) or height (columns) to the largest measured item.
  void FitItemSize();

  s32 GetCount() const { return m_Count; }
  s32 GetFirstVisible() const { return m_First; }
  s32 GetVisibleCount() const { return m_VisibleCount; }
  s32 GetRollover() const { return m_Rollover; }
  s32 GetFocusItem() const { return m_Focus; }
  s32 GetSelectedItem() const { return m_Selected; }
  s32 GetScrollId() const { return m_ScrollId; }
  void SetScrollId(s32 id) { m_ScrollId = id; }
  s16 GetItemWidth() const { return m_ItemWidth; }
  s16 GetItemHeight() const { return m_ItemHeight; }
  void SetItemWidth(s16 width) { m_ItemWidth = width; }
  void SetItemHeight(s16 height) { m_ItemHeight = height; }
  s16 GetHGap() const { return m_HGap; }
  s16 GetVGap() const { return m_VGap; }
  void SetGaps(s16 horizontal, s16 vertical) {
    m_HGap = horizontal;
    m_VGap = vertical;
  }
  s16 GetItemsPerLine() const { return m_PerLine; }
  void SetBkColor(const Color& color) {
    m_BkColor = color;
    m_Style |= kStyleColorUpdate;
  }
  // The attached scroll bar: the control with the scroll id found when the enclosing dialog was
  // shown (a bar without a target of its own then reports to the list), looked up again each
  // time so that a destroyed bar is never used. Null when none.
  CUIScroll* GetScrollBar();
  // The scroll range's maximum as the last layout set it.
  s32 GetScrollMax() const { return m_ScrollMax; }
  // For a list whose items differ in size, which the styles' page cannot count: the last first
  // visible index, the one from which the remaining items fill the view. The scroll range and
  // every layout stop there; -1 (the default) leaves the range to the styles.
  void SetScrollEnd(s32 first, bool redraw);
  s32 GetScrollEnd() const { return m_ScrollEnd; }

 protected:
  bool HasItemRects() const { return m_Rects != nullptr; }
  // Notifies the target without delay.
  void Post(u32 code, s32 param);
  // For derived lists that store items: the count without a layout, and the selected index.
  void SetCountOnly(s32 count) { m_Count = count < 0 ? 0 : count; }
  void SetSelectedIndex(s32 index) { m_Selected = index; }

 private:
  void ComputePerLine();
  // The whole lines a page holds; extraGap counts ROWS lines with the gap shared out per item.
  s32 PageItems(bool extraGap) const;
  void UpdateScrollRange(bool extraGap, bool redraw);
  bool KeyDown(s32 key) const;

  s32 m_Count = 0;
  s32 m_First = -1;
  s32 m_VisibleCount = 0;
  s32 m_Rollover = -1;
  s32 m_Focus = -1;
  s32 m_Selected = -1;
  s32 m_ScrollId = 0;
  s16 m_ItemWidth = 0, m_ItemHeight = 0;
  s16 m_HGap = kDefaultGap, m_VGap = kDefaultGap;
  s16 m_PerLine = 1;
  Color m_BkColor{0, 0, 0, 255};
  u32 m_BkPixel = 0;
  bool m_ScrollBound = false;
  s32 m_ScrollMax = 0;
  s32 m_ScrollEnd = -1;
  Rect* m_Rects = nullptr;
  s32 m_RectCapacity = 0;
};

}  // namespace DOKA
