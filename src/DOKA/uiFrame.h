// The controls that give dialogs their look: a frame drawn in nine parts from one row of an image,
// a coloured background with two-coloured borders, a dark frame that halves what lies under it,
// and the image button, whose face is an image object instead of a bitmap strip.
#pragma once
#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"

namespace DOKA {

class CImage;

class CUIFrame : public CUIControl {
  DOKA_CLASS(CUIFrame, CUIControl)
 public:
  CUIFrame(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);

  // The bitmap (not owned) with its key pixel at (keyX, keyY) (-1, -1: no key), the row count
  // and the middle bands of the columns (dividerX, dividerWidth) and of one row's lines. An empty
  // rectangle takes the size of one row. Always succeeds.
  Result SetImage(CBitmap* bitmap, s32 keyX, s32 keyY, s32 rows, s32 dividerX, s32 dividerWidth,
                  s32 dividerY, s32 dividerHeight);
  // The row modulo the row count becomes the current row; with redraw the frame repaints when
  // it changed.
  virtual s32 SetRow(s32 row, bool redraw);

  void OnPaint(CDC* dc, const Rect& clip) override;
  // Never hit: clicks reach the window under the frame.
  bool HitTest(Point) override { return false; }
  // kMsgFrameShow, kMsgFrameHide and kMsgFrameRaise, then the control's handling.
  MessageResult HandleMessage(CMessage* message) override;

  CBitmap* GetImage() const { return m_Image; }
  u32 GetKey() const { return m_Key; }
  s16 GetRow() const { return m_Row; }
  s16 GetRowCount() const { return m_RowCount; }
  s16 GetCellWidth() const { return m_CellWidth; }
  s16 GetCellHeight() const { return m_CellHeight; }
  // x, width, y, height of the middle bands.
  void GetDividers(s16 out[4]) const {
    out[0] = m_DividerX, out[1] = m_DividerWidth, out[2] = m_DividerY, out[3] = m_DividerHeight;
  }

 private:
  s16 m_RowCount = 0;
  s16 m_Row = 0;
  s16 m_DividerX = 0, m_DividerWidth = 0;
  s16 m_DividerY = 0, m_DividerHeight = 0;
  CBitmap* m_Image = nullptr;
  u32 m_Key = 0xFFFFFFFFu;
  s16 m_CellWidth = 0, m_CellHeight = 0;
};

class CUIBkgnd : public CUIControl {
  DOKA_CLASS(CUIBkgnd, CUIControl)
 public:
  CUIBkgnd(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);

  // Any colour may be null: no fill (the control becomes TRANSPARENT) or no border. An outer or
  // inner top-left colour sets both colours of its border; the bottom-right one then replaces
  // the second. Always succeeds.
  Result SetColors(const Color* fill, const Color* outerTopLeft, const Color* outerBottomRight,
                   const Color* innerTopLeft, const Color* innerBottomRight);
  // The same, then the colours are mapped again and drawn at the next paint.
  Result SetColorsAndRedraw(const Color* fill, const Color* outerTopLeft,
                            const Color* outerBottomRight, const Color* innerTopLeft,
                            const Color* innerBottomRight);

  void OnPaint(CDC* dc, const Rect& clip) override;

  bool HasFill() const { return m_HasFill; }
  bool HasOuterBorder() const { return m_HasOuter; }
  bool HasInnerBorder() const { return m_HasInner; }
  const Color& GetFillColor() const { return m_Fill; }
  // Outer top-left, outer bottom-right, inner top-left, inner bottom-right.
  const Color& GetBorderColor(int i) const { return m_Border[i & 3]; }

 private:
  bool m_HasFill = false;
  bool m_HasOuter = false;
  bool m_HasInner = false;
  Color m_Fill;
  Color m_Border[4];
  u32 m_Device[5] = {};  // fill, then the four border colours
};

// Darkens what lies under it; always TRANSPARENT. Given a picture (a screen's background), it
// draws the picture over its rectangle instead.
class CUIDarkFrame : public CUIControl {
  DOKA_CLASS(CUIDarkFrame, CUIControl)
 public:
  CUIDarkFrame(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);

  // The picture (not owned; null: darken again). Redraws.
  void SetImage(CBitmap* picture);
  CBitmap* GetImage() const { return m_Picture; }
  // The picture's size; 0 without one.
  s32 GetImageWidth() const;
  s32 GetImageHeight() const;

  void OnPaint(CDC* dc, const Rect& clip) override;

 private:
  CBitmap* m_Picture = nullptr;
};

// A push button whose face is an image (not owned): the image's cell is chosen by the button's
// column map and row.
class CUIImgButton : public CUIButton {
  DOKA_CLASS(CUIImgButton, CUIButton)
 public:
  CUIImgButton(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);

  using CUIButton::SetImage;
  // The face and the column letters; the row count and cell size come from the image. Always
  // succeeds.
  Result SetImage(CImage* image, const char* letters);

  void OnPaint(CDC* dc, const Rect& clip) override;

  CImage* GetFace() const { return m_Face; }

 private:
  CImage* m_Face = nullptr;
};

}  // namespace DOKA
