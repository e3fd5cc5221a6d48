#include "DOKA/uiImage.h"

#include <algorithm>

#include "DOKA/uiDC.h"
#include "DOKA/uiImageFile.h"

namespace DOKA {

CBitmapImage::~CBitmapImage() {
  if (m_Owns) delete m_Bitmap;
}

void CBitmapImage::Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) {
  if (!dc || !m_Bitmap) return;
  dc->Blit(m_Bitmap, x, y, std::min(width, m_CellWidth - sx), std::min(height, m_CellHeight - sy),
           m_Column * m_CellWidth + sx, m_Row * m_CellHeight + sy, m_Key, m_Translation);
}

Result CBitmapImage::SetCell(s32 column, s32 row) {
  m_Column = column;
  m_Row = row;
  return nullptr;
}

void CBitmapImage::UpdateCellSize() {
  if (!m_Bitmap) return;
  m_CellWidth = m_Bitmap->GetWidth() / m_Columns;
  m_CellHeight = m_Bitmap->GetHeight() / m_Rows;
}

Result CBitmapImage::SetGrid(s32 columns, s32 rows) {
  // A grid of no cells cannot divide the bitmap.
  if (columns < 1 || rows < 1) return BADPARAMS;
  m_Columns = columns;
  m_Rows = rows;
  UpdateCellSize();
  m_Column %= m_Columns;
  m_Row %= m_Rows;
  return nullptr;
}

Result CBitmapImage::SetProperty(s32 id, std::intptr_t value) {
  switch (id) {
    case IMAGE_KEY: m_Key = u32(value); return nullptr;
    case IMAGE_TRANSLATION: m_Translation = reinterpret_cast<const u8*>(value); return nullptr;
    case IMAGE_PALETTE:
      if (!m_Bitmap) return BADPARAMS;
      m_Bitmap->SetPalette(reinterpret_cast<CPalette*>(value));
      return nullptr;
    default: return NOTIMPLEMENTED;
  }
}

std::intptr_t CBitmapImage::GetProperty(s32 id) const {
  switch (id) {
    case IMAGE_KEY: return std::intptr_t(m_Key);
    case IMAGE_TRANSLATION: return reinterpret_cast<std::intptr_t>(m_Translation);
    default: break;
  }
  if (!m_Bitmap) return 0;
  switch (id) {
    case IMAGE_SIZE: return m_Bitmap->GetSize();
    case IMAGE_PALETTE: return reinterpret_cast<std::intptr_t>(m_Bitmap->GetPalette());
    case IMAGE_FORMAT: return m_Bitmap->GetFormat();
    case IMAGE_PIXELS: return reinterpret_cast<std::intptr_t>(m_Bitmap->Lock());
    default: return 0;
  }
}

Result CBitmapImage::SetBitmap(CBitmap* bitmap, s32 columns, s32 rows, bool owns) {
  if (m_Owns && m_Bitmap != bitmap) delete m_Bitmap;
  m_Owns = owns;
  m_Columns = columns < 1 ? 1 : columns;
  m_Rows = rows < 1 ? 1 : rows;
  m_Bitmap = bitmap;
  m_Column = 1;
  m_Row = 1;
  m_CellWidth = m_CellHeight = 0;
  UpdateCellSize();
  return nullptr;
}

Result CBitmapImage::LoadFile(const char* path, s32 columns, s32 rows) {
  Result r = nullptr;
  CBitmap* bitmap = LoadBMP(path, &r, false);
  if (!bitmap) return r;
  return SetBitmap(bitmap, columns, rows, true);
}

CButtonImage::CButtonImage() {
  const Color black{0, 0, 0, 255};
  for (int i = 0; i < kCells; ++i) m_Left[i] = m_Right[i] = m_Fill[i] = black;
  MarkStale();
}

int CButtonImage::Cell() const {
  const s32 cell = m_Columns * m_Row + m_Column;
  return cell >= 0 && cell < kCells ? int(cell) : -1;
}

void CButtonImage::Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) {
  if (!dc) return;
  if (m_Pixels[0] == 0xFFFFFFFFu) {
    // Cells outside the ten draw in the first cell's colours.
    const int c = std::max(Cell(), 0);
    dc->ColorToPixel(&m_Left[c], m_Pixels[0]);
    dc->ColorToPixel(&m_Right[c], m_Pixels[1]);
    dc->ColorToPixel(&m_Fill[c], m_Pixels[2]);
  }
  const s32 X = x - sx, Y = y - sy, W = m_Width, H = m_Height;
  dc->Line(X, Y, X + W - 2, Y, m_Pixels[0], 0xFFFF);
  dc->Line(X, Y, X, Y + H - 1, m_Pixels[0], 0xFFFF);
  dc->Line(X + 1, Y + H - 1, X + W - 1, Y + H - 1, m_Pixels[1], 0xFFFF);
  dc->Line(X + W - 1, Y, X + W - 1, Y + H - 2, m_Pixels[1], 0xFFFF);
  dc->FillRect(Rect32{X + 1, Y + 1, X + W - 2, Y + H - 2}, m_Pixels[2]);
}

Result CButtonImage::SetSize(s32 width, s32 height) {
  m_Width = width;
  m_Height = height;
  return nullptr;
}

Result CButtonImage::SetCell(s32 column, s32 row) {
  m_Column = column;
  m_Row = row;
  MarkStale();
  return nullptr;
}

Result CButtonImage::SetColumn(s32 column) { return SetCell(column, m_Row); }
Result CButtonImage::SetRow(s32 row) { return SetCell(m_Column, row); }

Result CButtonImage::SetGrid(s32 columns, s32 rows) {
  m_Columns = columns;
  m_Rows = rows;
  return SetCell(0, 0);
}

void CButtonImage::Init(s32 width, s32 height, s32 columns, s32 rows) {
  m_Width = width;
  m_Height = height;
  m_Columns = columns;
  m_Rows = rows;
}

Result CButtonImage::SetCellColors(const Color& left, const Color& right, const Color& fill) {
  // Only ten cells have colours.
  const int c = Cell();
  if (c < 0) return INDEXOUTOFRANGE;
  m_Left[c] = left;
  m_Right[c] = right;
  m_Fill[c] = fill;
  return nullptr;
}

}  // namespace DOKA
