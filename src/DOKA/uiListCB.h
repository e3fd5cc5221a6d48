// The list that stores its items: a text, an icon and two caller values each, with a selected
// mark per item. Measuring, drawing and freeing items are procedures installed per list; two
// ready-made painter pairs put the icon above or left of the text. Also the wrapped text layout
// the painters and other text users share with its one-line fit, and the string helpers lists are
// filled with.
#pragma once

#include <string>

#include "DOKA/uiList.h"

namespace DOKA {

class CAbcFont;
class CImage;
class CUISList;

// Styles of stored lists.
constexpr u32 kListIconOnly = 0x1000000;    // icons are drawn and measured
constexpr u32 kListTextOnly = 0x2000000;    // texts are drawn and measured
constexpr u32 kListAutoCalc = 0x4000000;    // added items widen (ROWS) or heighten the item size
constexpr u32 kListSelImage = 0x8000000;    // icons hold an unselected and a selected half
constexpr u32 kListIconsOnTop = 0x10000000; // layout files: the icons-on-top painters

// Item states, the index into the colour tables.
constexpr s32 kItemFocus = 1;
constexpr s32 kItemRollover = 2;
constexpr s32 kItemSelected = 4;
constexpr s32 kItemStates = 8;

struct ListItem {
  char* text = nullptr;  // UTF-8; owned by whoever installs the free procedure
  CImage* icon = nullptr;
  u32 flags = 0;         // kListItemSelected
  u32 data1 = 0;
  u32 data2 = 0;
};
constexpr u32 kListItemSelected = 1;

using ListDrawProc = void (*)(CUISList* list, s32 index, CDC* dc, const Rect& rect);
using ListMeasureProc = void (*)(CUISList* list, s32 index, ItemSize& out);
using ListFreeProc = void (*)(CUISList* list, ListItem* item);

class CUISList : public CUIList {
  DOKA_CLASS(CUISList, CUIList)
 public:
  static constexpr s32 kGrowthStep = 32;

  // No items and no fonts, the default painters, no free procedure.
  CUISList(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId, s32 scrollId,
           s16 itemWidth, s16 itemHeight);
  // Calls the free procedure for every item.
  ~CUISList() override;

  // Inserts at index, or appends for an index at or beyond the count (-1). ALLOCFAIL (nothing
  // changed) when the array cannot grow.
  virtual Result AddItem(const char* text, CImage* icon, u32 data1, u32 data2, s32 index,
                         bool relayout);
  // Removes count items from first (cut to the end); nothing beyond the list.
  virtual Result DeleteItems(s32 first, s32 count, bool relayout);

  void DrawItem(s32 index, CDC* dc, const Rect& rect) override;
  void GetItemSize(s32 index, ItemSize& out) override;
  void SetSelected(s32 index, bool select, bool notify, bool redraw) override;
  bool IsSelected(s32 index) override;
  void OnPaint(CDC* dc, const Rect& clip) override;

  // The painter pairs.
  void UseDefaultPainters();
  void UseIconsOnTopPainters();
  void UseIconLeftPainters();
  void SetProcs(ListDrawProc draw, ListMeasureProc measure) {
    m_Draw = draw;
    m_Measure = measure;
  }
  void SetFreeProc(ListFreeProc free) { m_Free = free; }

  // Fonts are not owned.
  void SetFont(CAbcFont* font) { m_Font = font; }
  void SetBoldFont(CAbcFont* font) { m_BoldFont = font; }
  CAbcFont* GetFont() const { return m_Font; }
  CAbcFont* GetBoldFont() const { return m_BoldFont; }
  void SetOffsets(s16 icon, s16 text) {
    m_IconOffset = icon;
    m_TextOffset = text;
  }
  s16 GetIconOffset() const { return m_IconOffset; }
  s16 GetTextOffset() const { return m_TextOffset; }
  void SetTextColor(s32 state, const Color& color);
  void SetBkColor(s32 state, const Color& color);
  const Color& GetTextColor(s32 state) const { return m_TextColors[state & 7]; }
  const Color& GetItemBkColor(s32 state) const { return m_BkColors[state & 7]; }
  // The converted pixels; a background of alpha 0 is kNoKey (no fill).
  u32 GetTextPixel(s32 state) const { return m_TextPixels[state & 7]; }
  u32 GetBkPixel(s32 state) const { return m_BkPixels[state & 7]; }

  // The item state (kItemFocus | kItemRollover | kItemSelected) of an index.
  s32 ItemState(s32 index);
  const ListItem* GetItem(s32 index) const {
    return index >= 0 && index < GetCount() ? &m_Items[index] : nullptr;
  }
  ListItem* GetItem(s32 index) { return index >= 0 && index < GetCount() ? &m_Items[index] : nullptr; }
  s32 GetCapacity() const { return m_Capacity; }
  // Icons hold an unselected and a selected half, as with kListSelImage (which the layout reader
  // takes out of the style).
  void SetSelImage(bool on) { m_SelImage = on; }
  bool HasSelImage() const { return m_SelImage || HasStyle(kListSelImage); }

 private:
  ListItem* m_Items = nullptr;
  s32 m_Capacity = 0;
  s16 m_IconOffset = 2;
  s16 m_TextOffset = 2;
  CAbcFont* m_Font = nullptr;
  CAbcFont* m_BoldFont = nullptr;
  Color m_TextColors[kItemStates];
  u32 m_TextPixels[kItemStates] = {};
  Color m_BkColors[kItemStates];
  u32 m_BkPixels[kItemStates];
  bool m_PixelsReady = false;
  bool m_SelImage = false;
  ListDrawProc m_Draw = nullptr;
  ListMeasureProc m_Measure = nullptr;
  ListFreeProc m_Free = nullptr;
};

// A copy of text from the system allocator; null for a null text or when memory runs out.
char* StrDup(const char* text);
// The free procedure of lists filled with StrDup copies.
void FreeItemText(CUISList* list, ListItem* item);

// Lays out, draws (with dc) and measures (with size) a wide text in rect: length -1 runs to the
// terminator; textPixel or bkPixel kNoKey skip the glyphs or the line fill. centre and right
// align each line in the rect's width less 4; newLines breaks paragraphs at LF; wrap cuts lines
// at their last blank. Every line takes at least one character, so the layout always ends. size
// gets the widest line + 4 and the lines' total height.
void DrawTextWrapped(const Rect& rect, ItemSize* size, CAbcFont* font, const char16_t* text,
                     s32 length, CDC* dc, u32 textPixel, u32 bkPixel, bool centre, bool right,
                     bool newLines, bool wrap);

// The text as one line of a rect width pixels wide drawn by DrawTextWrapped: unchanged when it
// fits; otherwise its longest start that fits with an ellipsis (U+2026) after it (trailing
// blanks dropped), or the ellipsis alone.
std::u16string FitTextToLine(CAbcFont* font, const std::u16string& text, s32 width);

}  // namespace DOKA
