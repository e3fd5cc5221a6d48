/*
 * Draws the decorative controls of a dialog at their own rectangles. Setters record bitmaps,
 * colours, cell sizes and style bits; OnPaint later turns that state into pixels through the CDC
 * it is given. Background colours take one step more: kStyleColorUpdate marks them as unmapped,
 * and the next paint converts them to device values and clears the mark. The dark frame is the
 * exception that edits the target bitmap's pixels directly, unless it has a picture to draw.
 */
#include "DOKA/uiFrame.h"

#include <algorithm>

#include "DOKA/uiDC.h"
#include "DOKA/uiImage.h"

namespace DOKA {

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
s16 ClampS16(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }
Rect32 ToRect32(const Rect& r) { return Rect32{r.left, r.top, r.right, r.bottom}; }

// The middle band [at, at + width) of a cell of the given size: inside the cell, or empty at its
// far edge when it starts beyond it. Negative values count as 0.
void FitBand(s32 at, s32 width, s32 cell, s16& outAt, s16& outWidth) {
  // A negative start moves to 0 without shortening the band: at -5 with width 10 becomes 0 with
  // width 10.
  at = std::max(at, 0);
  width = std::max(width, 0);
  // In a cell of 20, a band at 15 of width 10 is cut to width 5; one at 25 becomes position 20
  // with width 0.
  if (at < cell) {
    outAt = ClampS16(at);
    outWidth = ClampS16(std::min(width, cell - at));
  } else {
    outAt = ClampS16(cell);
    outWidth = 0;
  }
}

}  // namespace

// Frame.

CUIFrame::CUIFrame(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUIControl(parent, rect, style, id, targetId, nullptr) {}

// The order matters: the row count is needed for the cell height, and both cell sizes must be
// known before an empty rectangle is filled out and the dividers are fitted. The current row goes
// back to 0, since the new image may have fewer rows.
Result CUIFrame::SetImage(CBitmap* bitmap, s32 keyX, s32 keyY, s32 rows, s32 dividerX,
                          s32 dividerWidth, s32 dividerY, s32 dividerHeight) {
  m_Image = bitmap;
  m_Key = bitmap ? bitmap->GetPixel(keyX, keyY) : 0xFFFFFFFFu;
  // At least 1, because the bitmap height is divided by it below.
  m_RowCount = rows > 0 ? ClampS16(rows) : s16(1);
  m_Row = 0;
  m_CellWidth = bitmap ? ClampS16(bitmap->GetWidth()) : s16(0);
  // Integer division: 100 lines in 3 rows give cells of 33, and the last line is not used.
  m_CellHeight = bitmap ? ClampS16(bitmap->GetHeight() / m_RowCount) : s16(0);
  Rect r = m_Rect;
  // Edges are inclusive, so an empty span has right == left - 1. With left 10, right 9 and a cell
  // width of 24, right becomes 33, which is 24 columns. Width and height are tested separately, so
  // one may be given and the other taken from the image.
  if (r.right == r.left - 1) r.right = ClampS16(s32(r.right) + m_CellWidth);
  if (r.bottom == r.top - 1) r.bottom = ClampS16(s32(r.bottom) + m_CellHeight);
  SetRect(r, false, false);
  FitBand(dividerX, dividerWidth, m_CellWidth, m_DividerX, m_DividerWidth);
  FitBand(dividerY, dividerHeight, m_CellHeight, m_DividerY, m_DividerHeight);
  return nullptr;
}

s32 CUIFrame::SetRow(s32 row, bool redraw) {
  // Before an image there is one row.
  const s16 row16 = s16(row % std::max<s16>(m_RowCount, 1));
  if (row16 != m_Row) {
    m_Row = row16;
    if (redraw) Invalidate(nullptr, true);
  }
  return row16;
}

void CUIFrame::OnPaint(CDC* dc, const Rect&) {
  if (!m_Image || !dc) return;
  const s32 top = s32(m_CellHeight) * m_Row;
  const Rect32 source{0, top, m_Image->GetWidth() - 1, top + m_CellHeight - 1};
  dc->DrawFrame(ToRect32(m_Rect), m_Image, source, m_DividerX, m_DividerWidth, m_DividerY,
                m_DividerHeight, m_Key, nullptr);
}

// The three frame messages are acted on here but not consumed: the cases break, so they reach
// CUIControl like the others.
MessageResult CUIFrame::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgFrameShow:
      ModifyStyle(kStyleVisible, 0, true);
      break;
    case kMsgFrameHide:
      ModifyStyle(0, kStyleVisible, true);
      break;
    case kMsgFrameRaise:
      if (m_Parent) m_Parent->MoveChildToTop(this, true);
      break;
    default:
      break;
  }
  return CUIControl::HandleMessage(message);
}

// Background.

CUIBkgnd::CUIBkgnd(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUIControl(parent, rect, style, id, targetId, nullptr) {}

Result CUIBkgnd::SetColors(const Color* fill, const Color* outerTopLeft,
                           const Color* outerBottomRight, const Color* innerTopLeft,
                           const Color* innerBottomRight) {
  if (fill) {
    m_Fill = *fill;
    m_HasFill = true;
    ModifyStyle(0, kStyleTransparent, true);
  } else {
    ModifyStyle(kStyleTransparent, 0, true);
  }
  // The top-left colour has to be handled before the bottom-right one. It fills both entries, so
  // in the other order it would overwrite the bottom-right colour.
  if (outerTopLeft) {
    m_Border[0] = m_Border[1] = *outerTopLeft;
    m_HasOuter = true;
  }
  if (outerBottomRight) {
    m_Border[1] = *outerBottomRight;
    m_HasOuter = true;
  }
  if (innerTopLeft) {
    m_Border[2] = m_Border[3] = *innerTopLeft;
    m_HasInner = true;
  }
  if (innerBottomRight) {
    m_Border[3] = *innerBottomRight;
    m_HasInner = true;
  }
  return nullptr;
}

Result CUIBkgnd::SetColorsAndRedraw(const Color* fill, const Color* outerTopLeft,
                                    const Color* outerBottomRight, const Color* innerTopLeft,
                                    const Color* innerBottomRight) {
  SetColors(fill, outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight);
  // Without this mark OnPaint would draw again with the device values of the old colours.
  ModifyStyle(kStyleColorUpdate, 0, false);
  Invalidate(nullptr, true);
  return nullptr;
}

void CUIBkgnd::OnPaint(CDC* dc, const Rect&) {
  if (!dc) return;
  // Mapping waits until here because it needs the CDC. Later paints reuse m_Device until the mark
  // is set again.
  if (HasStyle(kStyleColorUpdate)) {
    if (m_HasFill) dc->ColorToPixel(&m_Fill, m_Device[0]);
    if (m_HasOuter) {
      dc->ColorToPixel(&m_Border[0], m_Device[1]);
      const Color& a = m_Border[0];
      const Color& b = m_Border[1];
      // Equal red, green and blue share one mapping; alpha is not compared.
      if (a.red == b.red && a.green == b.green && a.blue == b.blue)
        m_Device[2] = m_Device[1];
      else
        dc->ColorToPixel(&m_Border[1], m_Device[2]);
    }
    if (m_HasInner) {
      dc->ColorToPixel(&m_Border[2], m_Device[3]);
      dc->ColorToPixel(&m_Border[3], m_Device[4]);
    }
    ModifyStyle(0, kStyleColorUpdate, false);
  }
  const Rect32 r = ToRect32(m_Rect);
  // The fill comes first because it covers the whole rectangle, including the edge pixels where
  // the bevels go. The inner bevel lies one pixel further in: for edges 10 and 50 it uses 11 and
  // 49.
  if (m_HasFill) dc->FillRect(r, m_Device[0]);
  if (m_HasOuter) dc->DrawBevel(r, m_Device[1], m_Device[2]);
  if (m_HasInner)
    dc->DrawBevel(Rect32{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, m_Device[3],
                  m_Device[4]);
}

// Dark frame.

CUIDarkFrame::CUIDarkFrame(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUIControl(parent, rect, style | kStyleTransparent, id, targetId, nullptr) {}

void CUIDarkFrame::SetImage(CBitmap* picture) {
  m_Picture = picture;
  Invalidate(nullptr, true);
}

s32 CUIDarkFrame::GetImageWidth() const { return m_Picture ? m_Picture->GetWidth() : 0; }
s32 CUIDarkFrame::GetImageHeight() const { return m_Picture ? m_Picture->GetHeight() : 0; }

void CUIDarkFrame::OnPaint(CDC* dc, const Rect&) {
  // The middle bands span the whole picture, so no corners or borders are set apart. A picture
  // without area draws nothing, and the return below keeps it from darkening instead.
  if (m_Picture && dc) {
    const s32 w = m_Picture->GetWidth(), h = m_Picture->GetHeight();
    if (w > 0 && h > 0)
      dc->DrawFrame(ToRect32(m_Rect), m_Picture, Rect32{0, 0, w - 1, h - 1}, 0, ClampS16(w), 0,
                    ClampS16(h), 0xFFFFFFFFu, nullptr);
    return;
  }
  CBitmap* bitmap = dc ? dc->GetBitmap() : nullptr;
  if (!bitmap) return;
  Rect32 clip;
  dc->GetClipRect(clip);
  s32 ox = 0, oy = 0;
  dc->GetOrigin(ox, oy);
  // The clip and the control in bitmap coordinates, kept inside the bitmap.
  const s32 left = std::max({clip.left, s32(m_Rect.left)}) + ox;
  const s32 top = std::max({clip.top, s32(m_Rect.top)}) + oy;
  // Right and bottom are inclusive, hence the - 1: a control edge at 99 with origin 5 gives 104,
  // cut to 99 in a bitmap 100 wide.
  const s32 right = std::min(std::min(clip.right, s32(m_Rect.right)) + ox, bitmap->GetWidth() - 1);
  const s32 bottom =
      std::min(std::min(clip.bottom, s32(m_Rect.bottom)) + oy, bitmap->GetHeight() - 1);
  const s32 x0 = std::max(left, 0), y0 = std::max(top, 0);
  if (right < x0 || bottom < y0) return;
  const s16 format = bitmap->GetFormat();
  // Other formats are left as they are; the masks below fit only these layouts.
  if (format != X1R5G5B5 && format != X8R8G8B8 && format != A8R8G8B8) return;
  for (s32 y = y0; y <= bottom; ++y) {
    u8* row = bitmap->GetPixelAddress(x0, y);
    if (!row) return;
    if (format == X1R5G5B5) {
      u16* p = reinterpret_cast<u16*>(row);
      // The shift pushes the lowest bit of each 5-bit channel into its neighbour; the mask clears
      // those bits and the top one. White 0x7FFF becomes 0x3DEF, each channel going from 31 to 15.
      for (s32 x = x0; x <= right; ++x, ++p) *p = u16((*p >> 1) & 0x3DEF);
    } else {
      u32* p = reinterpret_cast<u32*>(row);
      for (s32 x = x0; x <= right; ++x, ++p) {
        // With A8R8G8B8 the alpha moves halfway to 255 instead of halving: 128 becomes (128 + 255)
        // / 2 = 191 and 255 stays 255, so darkening never makes a pixel more transparent.
        const u32 half = *p >> 1;
        // Each byte halves on its own: no bit crosses from one channel into the next.
        *p = format == X8R8G8B8 ? (half & 0x7F7F7F7Fu)
                                : ((half & 0x7F7F7Fu) | ((half + 0x7F800000u) & 0xFF000000u));
      }
    }
  }
}

// Image button.

CUIImgButton::CUIImgButton(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUIButton(parent, rect, style, id, targetId) {}

// A null image removes the face but keeps the row count, cell size and transparency style of the
// previous one; the letters are read either way.
Result CUIImgButton::SetImage(CImage* image, const char* letters) {
  ReadColumnLetters(letters);
  m_Face = image;
  if (image) {
    // An image that reports no rows still shows one.
    m_RowCount = ClampS16(std::max<s32>(image->GetRows(), 1));
    m_CellWidth = ClampS16(image->GetWidth());
    m_CellHeight = ClampS16(image->GetHeight());
    if (image->IsTransparent())
      ModifyStyle(kStyleTransparent, 0, false);
    else
      ModifyStyle(0, kStyleTransparent, false);
  }
  ResetPressState();
  return nullptr;
}

void CUIImgButton::OnPaint(CDC* dc, const Rect&) {
  const u32 offsetStyles[2] = {kButtonAutoTextOffset, kButtonCenterRightTextOffset};
  // The two style bits are one-time requests: each aligns the text of a CTextImage face once and
  // is then cleared, even when the face is of another class. With both set, mode 2 is applied
  // last.
  for (int mode = 1; mode <= 2; ++mode) {
    if (!HasStyle(offsetStyles[mode - 1])) continue;
    if (CTextImage* text = DOKA::QueryClass<CTextImage>(m_Face)) text->AlignText(mode, 1);
    ModifyStyle(0, offsetStyles[mode - 1], false);
  }
  if (!m_Face || !dc) return;
  // The image itself holds the chosen cell, so it is set before each draw; otherwise a face used
  // by two buttons could show the other one's state.
  m_Face->SetCell(CurrentColumn(), m_Row);
  m_Face->Draw(dc, m_Rect.left, m_Rect.top, 32000, 32000, 0, 0);
}

}  // namespace DOKA
