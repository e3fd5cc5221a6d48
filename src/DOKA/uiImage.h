// Images: something a control draws into a rectangle, divided into a grid of cells of which one
// is shown. Bitmap images show cells of a bitmap; text images draw a text over another image;
// button images draw a bevelled face.
#pragma once
#include <cstdint>

#include "DOKA/uiBitmap.h"

namespace DOKA {

class CAbcFont;
class CDC;

class CImage : public CObject {
  DOKA_CLASS(CImage, CObject)
 public:
  // Paints the current cell at (x, y), at most width x height, from (sx, sy) inside the cell.
  virtual void Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) {}
  virtual s32 GetWidth() const { return 0; }
  virtual s32 GetHeight() const { return 0; }
  virtual Result SetSize(s32 width, s32 height) { return NOTIMPLEMENTED; }
  virtual Result SetCell(s32 column, s32 row) { return NOTIMPLEMENTED; }
  virtual Result SetColumn(s32 column) { return SetCell(column, GetRow()); }
  virtual Result SetRow(s32 row) { return SetCell(GetColumn(), row); }
  virtual s32 GetColumn() const { return 0; }
  virtual s32 GetRow() const { return 0; }
  virtual Result SetGrid(s32 columns, s32 rows) { return NOTIMPLEMENTED; }
  virtual s32 GetColumns() const { return 1; }
  virtual s32 GetRows() const { return 1; }
  virtual Result SetProperty(s32 id, std::intptr_t value) { return NOTIMPLEMENTED; }
  virtual std::intptr_t GetProperty(s32 id) const { return 0; }
  virtual bool IsTransparent() const { return false; }
};

// Property ids of bitmap images.
enum : s32 {
  IMAGE_SIZE = 1,         // the bitmap's size in bytes (read only)
  IMAGE_KEY = 2,          // colour key, -1 none
  IMAGE_TRANSLATION = 3,  // 256-byte table or null
  IMAGE_PALETTE = 4,      // the bitmap's palette pointer
  IMAGE_FORMAT = 5,       // read only
  IMAGE_PIXELS = 6,       // the pixel block (read only)
};

class CBitmapImage : public CImage {
  DOKA_CLASS(CBitmapImage, CImage)
 public:
  CBitmapImage() = default;
  ~CBitmapImage() override;
  CBitmapImage(const CBitmapImage&) = delete;
  CBitmapImage& operator=(const CBitmapImage&) = delete;

  void Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) override;
  s32 GetWidth() const override { return m_CellWidth; }
  s32 GetHeight() const override { return m_CellHeight; }
  Result SetCell(s32 column, s32 row) override;
  s32 GetColumn() const override { return m_Column; }
  s32 GetRow() const override { return m_Row; }
  // Reduces the current cell into the new grid.
  Result SetGrid(s32 columns, s32 rows) override;
  s32 GetColumns() const override { return m_Columns; }
  s32 GetRows() const override { return m_Rows; }
  Result SetProperty(s32 id, std::intptr_t value) override;
  std::intptr_t GetProperty(s32 id) const override;
  bool IsTransparent() const override { return true; }

  // Selects cell (1, 1). Grids of 0 columns or rows are taken as 1.
  Result SetBitmap(CBitmap* bitmap, s32 columns, s32 rows, bool owns);
  // Reads a BMP file; the reader's result on failure.
  Result LoadFile(const char* path, s32 columns, s32 rows);
  CBitmap* GetBitmap() const { return m_Bitmap; }

 private:
  void UpdateCellSize();

  CBitmap* m_Bitmap = nullptr;
  u32 m_Key = 0xFFFFFFFFu;
  bool m_Owns = true;
  s32 m_Column = 0, m_Row = 0;
  s32 m_Columns = 1, m_Rows = 1;
  s32 m_CellWidth = 0, m_CellHeight = 0;
  const u8* m_Translation = nullptr;
};

// A text in a page font over a background image, with a text offset and colour per cell of the
// background's grid.
class CTextImage : public CImage {
  DOKA_CLASS(CTextImage, CImage)
 public:
  static constexpr int kCells = 10;
  struct Offset {
    s16 x = 0, y = 0;
  };

  CTextImage();
  // Frees the text, deletes the font when owned, and deletes the background.
  ~CTextImage() override;
  CTextImage(const CTextImage&) = delete;
  CTextImage& operator=(const CTextImage&) = delete;

  // The background, then the text in the current cell's offset and colour. The text is limited
  // only by the context's clip; a cell outside the ten draws no text.
  void Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) override;
  // The rest goes to the background; without one the base answers, except IsTransparent (true).
  s32 GetWidth() const override;
  s32 GetHeight() const override;
  Result SetSize(s32 width, s32 height) override;
  Result SetCell(s32 column, s32 row) override;
  Result SetColumn(s32 column) override;
  Result SetRow(s32 row) override;
  s32 GetColumn() const override;
  s32 GetRow() const override;
  Result SetGrid(s32 columns, s32 rows) override;
  s32 GetColumns() const override;
  s32 GetRows() const override;
  Result SetProperty(s32 id, std::intptr_t value) override;
  std::intptr_t GetProperty(s32 id) const override;
  bool IsTransparent() const override;

  // Takes the image (owned) and the font, copies the text; every cell gets offset (0, 0), opaque
  // black and a stale pixel. What was held before is released (the font when owned).
  Result Init(const char* text, CAbcFont* font, CImage* background);
  Result InitText(const char* text, CAbcFont* font, CImage* background) {
    return Init(text, font, background);
  }
  // A non-null font replaces the current one (deleted when owned; the owns flag stays); a non-null
  // text replaces the copy; offsets and colours, when given, set the first min(count, 10) cells.
  // The cached pixels stay.
  Result SetText(const char* text, CAbcFont* font, s32 count, const Offset* offsets,
                 const Color* colors);
  // The current cell's offset and colour; INDEXOUTOFRANGE for a cell outside the ten.
  Result SetCellStyle(const Offset& offset, const Color& color);
  // Shifts every offset: horizontal 1 centres the text in the background's width, 2 or more
  // right-aligns it; vertical 1 centres it in the height, any other non-zero value puts it at the
  // bottom. Horizontal 0 or less and vertical 0 leave that direction alone.
  void AlignText(s32 horizontal, s32 vertical);

  void SetOwnsFont(bool owns) { m_OwnsFont = owns; }
  CImage* GetBackground() const { return m_Background; }
  CAbcFont* GetFont() const { return m_Font; }
  const char* GetText() const { return m_Text; }

 private:
  // The current cell: columns x row + column of the background, 0 without one; -1 outside the ten.
  int Cell() const;
  // Lays the text out into units and glyph-left positions (count + 1 each, MemAlloc blocks that
  // the caller frees); the count, or -1 when there is nothing to lay out.
  s32 Layout(char16_t*& units, s32*& glyphLeft) const;
  Result CopyText(const char* text);

  CImage* m_Background = nullptr;
  CAbcFont* m_Font = nullptr;
  Offset m_Offsets[kCells];
  Color m_Colors[kCells];
  u32 m_Pixels[kCells];
  char* m_Text = nullptr;
  bool m_OwnsFont = true;
};

class CButtonImage : public CImage {
  DOKA_CLASS(CButtonImage, CImage)
 public:
  static constexpr int kCells = 10;

  CButtonImage();

  void Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) override;
  s32 GetWidth() const override { return m_Width; }
  s32 GetHeight() const override { return m_Height; }
  Result SetSize(s32 width, s32 height) override;
  Result SetCell(s32 column, s32 row) override;
  Result SetColumn(s32 column) override;
  Result SetRow(s32 row) override;
  s32 GetColumn() const override { return m_Column; }
  s32 GetRow() const override { return m_Row; }
  Result SetGrid(s32 columns, s32 rows) override;
  s32 GetColumns() const override { return m_Columns; }
  s32 GetRows() const override { return m_Rows; }
  bool IsTransparent() const override { return true; }

  void Init(s32 width, s32 height, s32 columns, s32 rows);
  // The colours of the current cell; the cached pixel values stay.
  Result SetCellColors(const Color& left, const Color& right, const Color& fill);

 private:
  // The current cell, or -1 when it lies outside the ten cells.
  int Cell() const;
  void MarkStale() { m_Pixels[0] = m_Pixels[1] = m_Pixels[2] = 0xFFFFFFFFu; }

  Color m_Left[kCells], m_Right[kCells], m_Fill[kCells];
  u32 m_Pixels[3];
  s32 m_Width = 0, m_Height = 0;
  s32 m_Column = 0, m_Row = 0;
  s32 m_Columns = 1, m_Rows = 1;
};

}  // namespace DOKA
