/*
 * Implements the images a control paints: one cell cut from a bitmap, a laid-out text over another
 * image, and a bevelled face made of lines and a fill. Content and grid are set first, then a cell
 * is selected, and Draw works from that stored state. The text image has no grid of its own: it
 * forwards size, cell and property calls to its background and uses the background's cell to pick
 * its own offset and colour. Text and button images convert colours to device pixels while drawing
 * and keep the results, with 0xFFFFFFFF marking a pixel still to be converted.
 */
#include "DOKA/uiImage.h"

#include <algorithm>
#include <cstring>

#include "DOKA/uiDC.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiUTF8.h"

namespace DOKA {

CBitmapImage::~CBitmapImage() {
  if (m_Owns) delete m_Bitmap;
}

void CBitmapImage::Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) {
  if (!dc || !m_Bitmap) return;
  // The size is cut to what remains of the cell, or neighbouring cells would show. With cells 32
  // wide and sx 8, a request for 40 blits 24, and column 2 starts at source x 2 * 32 + 8 = 72.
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
  // Integer division drops the remainder: 100 pixels in 3 columns give cells of 33, and the last
  // pixel column belongs to no cell. The divisors are at least 1 because SetGrid refuses smaller
  // values and SetBitmap raises them.
  m_CellWidth = m_Bitmap->GetWidth() / m_Columns;
  m_CellHeight = m_Bitmap->GetHeight() / m_Rows;
}

Result CBitmapImage::SetGrid(s32 columns, s32 rows) {
  // A grid of no cells cannot divide the bitmap.
  if (columns < 1 || rows < 1) return BADPARAMS;
  m_Columns = columns;
  m_Rows = rows;
  UpdateCellSize();
  // Wraps a non-negative selection into the new grid: column 5 of a 3-column grid becomes 2.
  m_Column %= m_Columns;
  m_Row %= m_Rows;
  return nullptr;
}

Result CBitmapImage::SetProperty(s32 id, std::intptr_t value) {
  switch (id) {
    case IMAGE_KEY: m_Key = u32(value); return nullptr;
    // Only the pointer is kept, so the table must outlive its use in Draw.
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
  // The key and translation belong to the image and were answered above; the remaining properties
  // need a bitmap.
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
  // Must run before m_Owns is overwritten, since the flag still describes the old bitmap. Passing
  // the current bitmap again only changes its grid and ownership.
  if (m_Owns && m_Bitmap != bitmap) delete m_Bitmap;
  m_Owns = owns;
  m_Columns = columns < 1 ? 1 : columns;
  m_Rows = rows < 1 ? 1 : rows;
  m_Bitmap = bitmap;
  m_Column = 1;
  m_Row = 1;
  // UpdateCellSize returns early for a null bitmap, so without this reset the old cell size would
  // survive.
  m_CellWidth = m_CellHeight = 0;
  UpdateCellSize();
  return nullptr;
}

Result CBitmapImage::LoadFile(const char* path, s32 columns, s32 rows) {
  Result r = nullptr;
  CBitmap* bitmap = LoadBMP(path, &r, false);
  // On failure the current bitmap and grid stay as they were.
  if (!bitmap) return r;
  return SetBitmap(bitmap, columns, rows, true);
}

// ---- Text images

CTextImage::CTextImage() {
  const Color black{0, 0, 0, 255};
  for (int i = 0; i < kCells; ++i) {
    m_Colors[i] = black;
    m_Pixels[i] = 0xFFFFFFFFu;
  }
}

CTextImage::~CTextImage() {
  MemFree(m_Text);
  if (m_OwnsFont) delete m_Font;
  delete m_Background;
}

int CTextImage::Cell() const {
  if (!m_Background) return 0;
  // Computed in 64 bits so that large grids cannot overflow before the range check. With 4
  // columns, row 1 and column 2 give cell 6, while row 2 and column 2 give 10, which is outside.
  const std::int64_t cell = std::int64_t(GetColumns()) * GetRow() + GetColumn();
  return cell >= 0 && cell < kCells ? int(cell) : -1;
}

Result CTextImage::CopyText(const char* text) {
  const std::size_t length = std::strlen(text);
  // The copy is complete before the old text is freed, so text may point into m_Text, and a failed
  // allocation keeps the old text.
  char* copy = static_cast<char*>(MemAlloc(length + 1));
  if (!copy) return ALLOCFAIL;
  std::memcpy(copy, text, length + 1);
  MemFree(m_Text);
  m_Text = copy;
  return nullptr;
}

s32 CTextImage::Layout(char16_t*& units, s32*& glyphLeft) const {
  units = nullptr;
  glyphLeft = nullptr;
  if (!m_Font || !m_Text) return -1;
  const s32 count = Utf8Length(m_Text);
  const std::size_t entries = std::size_t(count) + 1;
  char16_t* wide = static_cast<char16_t*>(MemAlloc(entries * sizeof(char16_t)));
  units = static_cast<char16_t*>(MemAlloc(entries * sizeof(char16_t)));
  glyphLeft = static_cast<s32*>(MemAlloc(entries * sizeof(s32)));
  // The && chain tests the three blocks before anything writes to them. On failure both outputs go
  // back to null, so callers can free them without looking at the count.
  const bool laid = wide && units && glyphLeft && Utf8ToWide(wide, count + 1, m_Text, -1) &&
                    m_Font->LayoutText(wide, count, units, nullptr, glyphLeft, nullptr, nullptr,
                                       count + 1);
  MemFree(wide);
  if (laid) return count;
  MemFree(units);
  MemFree(glyphLeft);
  units = nullptr;
  glyphLeft = nullptr;
  return -1;
}

void CTextImage::Draw(CDC* dc, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy) {
  if (!dc) return;
  if (m_Background) m_Background->Draw(dc, x, y, width, height, sx, sy);
  const int cell = Cell();
  if (cell < 0) return;
  // Each cell is converted once; Init and SetCellStyle put the marker back to force a new
  // conversion.
  if (m_Pixels[cell] == 0xFFFFFFFFu) dc->ColorToPixel(&m_Colors[cell], m_Pixels[cell]);
  char16_t* units;
  s32* glyphLeft;
  const s32 count = Layout(units, glyphLeft);
  const Offset& at = m_Offsets[cell];
  // A count of -1 from Layout draws nothing. Subtracting sx and sy moves the text along with the
  // visible part of the cell.
  for (s32 i = 0; i < count; ++i)
    m_Font->DrawChar(dc, x + at.x + glyphLeft[i] - sx, y + at.y - sy, units[i], m_Pixels[cell]);
  MemFree(units);
  MemFree(glyphLeft);
}

s32 CTextImage::GetWidth() const { return m_Background ? m_Background->GetWidth() : 0; }
s32 CTextImage::GetHeight() const { return m_Background ? m_Background->GetHeight() : 0; }
Result CTextImage::SetSize(s32 width, s32 height) {
  return m_Background ? m_Background->SetSize(width, height) : NOTIMPLEMENTED;
}
Result CTextImage::SetCell(s32 column, s32 row) {
  return m_Background ? m_Background->SetCell(column, row) : NOTIMPLEMENTED;
}
Result CTextImage::SetColumn(s32 column) {
  return m_Background ? m_Background->SetColumn(column) : NOTIMPLEMENTED;
}
Result CTextImage::SetRow(s32 row) {
  return m_Background ? m_Background->SetRow(row) : NOTIMPLEMENTED;
}
s32 CTextImage::GetColumn() const { return m_Background ? m_Background->GetColumn() : 0; }
s32 CTextImage::GetRow() const { return m_Background ? m_Background->GetRow() : 0; }
Result CTextImage::SetGrid(s32 columns, s32 rows) {
  return m_Background ? m_Background->SetGrid(columns, rows) : NOTIMPLEMENTED;
}
s32 CTextImage::GetColumns() const { return m_Background ? m_Background->GetColumns() : 0; }
s32 CTextImage::GetRows() const { return m_Background ? m_Background->GetRows() : 0; }
Result CTextImage::SetProperty(s32 id, std::intptr_t value) {
  return m_Background ? m_Background->SetProperty(id, value) : NOTIMPLEMENTED;
}
std::intptr_t CTextImage::GetProperty(s32 id) const {
  return m_Background ? m_Background->GetProperty(id) : 0;
}
bool CTextImage::IsTransparent() const {
  return m_Background ? m_Background->IsTransparent() : true;
}

Result CTextImage::Init(const char* text, CAbcFont* font, CImage* background) {
  if (text) {
    // Copying comes first: if it fails, nothing has changed and the font and background passed in
    // have not been taken over.
    if (Result r = CopyText(text)) return r;
  } else {
    MemFree(m_Text);
    m_Text = nullptr;
  }
  if (font != m_Font && m_OwnsFont) delete m_Font;
  m_Font = font;
  if (background != m_Background) delete m_Background;
  m_Background = background;
  const Color black{0, 0, 0, 255};
  for (int i = 0; i < kCells; ++i) {
    m_Offsets[i] = Offset{};
    m_Colors[i] = black;
    m_Pixels[i] = 0xFFFFFFFFu;
  }
  return nullptr;
}

Result CTextImage::SetText(const char* text, CAbcFont* font, s32 count, const Offset* offsets,
                           const Color* colors) {
  if (font && font != m_Font) {
    if (m_OwnsFont) delete m_Font;
    m_Font = font;
  }
  if (text)
    if (Result r = CopyText(text)) return r;
  // A negative count sets no cells; the arrays must hold at least min(count, 10) entries.
  const s32 n = std::min<s32>(count, kCells);
  for (s32 i = 0; i < n; ++i) {
    if (offsets) m_Offsets[i] = offsets[i];
    if (colors) m_Colors[i] = colors[i];
  }
  return nullptr;
}

Result CTextImage::SetCellStyle(const Offset& offset, const Color& color) {
  const int cell = Cell();
  if (cell < 0) return INDEXOUTOFRANGE;
  m_Offsets[cell] = offset;
  m_Colors[cell] = color;
  m_Pixels[cell] = 0xFFFFFFFFu;
  return nullptr;
}

void CTextImage::AlignText(s32 horizontal, s32 vertical) {
  if (!m_Font) return;
  s32 dx = 0, dy = 0;
  if (horizontal > 0) {
    char16_t* units;
    s32* glyphLeft;
    const s32 count = Layout(units, glyphLeft);
    // The entry after the last glyph is the width of the whole text; a failed layout counts as
    // width 0.
    const s32 textWidth = count >= 0 ? glyphLeft[count] : 0;
    MemFree(units);
    MemFree(glyphLeft);
    const s32 room = GetWidth() - textWidth;
    // For a background 100 wide and a text of 60, room is 40, so centring shifts by 20 and
    // right-aligning by 40. A wider text makes room negative and shifts left.
    dx = horizontal == 1 ? room / 2 : room;
  }
  if (vertical) {
    AbcFontMetrics metrics;
    m_Font->GetMetrics(metrics);
    const s32 textHeight = s32(metrics.metric[0] + metrics.metric[4]);
    const s32 room = GetHeight() - textHeight;
    dy = vertical == 1 ? room / 2 : room;
  }
  // The shift is added to the existing offsets of all ten cells, so a second call moves the text
  // again.
  for (Offset& o : m_Offsets) {
    o.x = s16(o.x + dx);
    o.y = s16(o.y + dy);
  }
}

// ---- Button images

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
  // Testing the first pixel is enough to decide for all three, because MarkStale resets them
  // together.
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
  // The three cached pixels serve whichever cell is current, so a new selection must discard them.
  MarkStale();
  return nullptr;
}

// Going through SetCell makes sure the cached pixels are marked stale.
Result CButtonImage::SetColumn(s32 column) { return SetCell(column, m_Row); }
Result CButtonImage::SetRow(s32 row) { return SetCell(m_Column, row); }

Result CButtonImage::SetGrid(s32 columns, s32 rows) {
  m_Columns = columns;
  m_Rows = rows;
  // The same column and row can mean another cell under a new column count, so selection restarts
  // at the first cell.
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
