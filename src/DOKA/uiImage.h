// Images: something a control draws into a rectangle, divided into a grid of cells of which one
// is shown. Bitmap images show cells of a bitmap; button images draw a bevelled face.
#pragma once
#include <cstdint>

#include "DOKA/uiBitmap.h"

namespace DOKA {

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
