/*
 * Draws pixels, lines, fills, circles, bitmap copies and tiles straight into the memory of a
 * bitmap that stays locked from constructor to destructor. Drawing calls add the origin to the
 * caller's coordinates, limit the result to the inclusive m_Clip rectangle and only then compute
 * addresses. Copies between bitmaps share ClipCopy; the blits then pick a converter by the pair of
 * formats. Pixel values for A8R8G8B8 carry 255 - alpha in the top byte while memory holds alpha,
 * so reads and writes by pixel value invert that byte.
 */
#include "DOKA/uiMemDC.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DOKA/uiBitmap.h"

namespace DOKA {

namespace {

// Multiplies in 128 bits, so the product cannot overflow before the division. The quotient is
// truncated toward zero, and a zero divisor gives 0, which spares Line a separate check for
// horizontal and vertical lines.
s64 MulDiv(s64 a, s64 b, s64 c) { return c ? s64(__int128(a) * b / c) : 0; }

// 0 marks a format that FillRect cannot write; it returns before touching memory.
int BytesOf(s16 format) {
  switch (format) {
    case Indexed8: return 1;
    case X1R5G5B5:
    case R5G6B5:
    case A4R4G4B4: return 2;
    case R8G8B8: return 3;
    case X8R8G8B8:
    case A8R8G8B8: return 4;
    default: return 0;
  }
}

// Edges are inclusive: left == right is still one pixel wide.
bool Empty(const Rect32& r) { return r.right < r.left || r.bottom < r.top; }

}  // namespace

// Bounds are inclusive, so a 640 x 480 bitmap gives (0, 0, 639, 479). Without a bitmap m_Pixels
// stays null, which the drawing methods test before they use At.
CMemoryDC::CMemoryDC(CBitmap* bitmap) : m_Bitmap(bitmap), m_Pixels(nullptr) {
  InitBlitConverters();
  m_Bounds = Rect32{};
  if (m_Bitmap) {
    m_Pixels = m_Bitmap->Lock();
    m_Bounds = Rect32{0, 0, m_Bitmap->GetWidth() - 1, m_Bitmap->GetHeight() - 1};
  }
  m_Clip = m_Bounds;
}

CMemoryDC::~CMemoryDC() {
  if (m_Bitmap) m_Bitmap->Unlock();
}

s16 CMemoryDC::Format() const { return m_Bitmap ? m_Bitmap->GetFormat() : 0; }

// x and y must already include the origin, and m_Bitmap must not be null; callers test both the
// pixels and the clip first.
u8* CMemoryDC::At(s32 x, s32 y) const { return m_Bitmap->GetPixelAddress(x, y); }

void CMemoryDC::Put(u8* p, u32 pixel) const {
  switch (Format()) {
    case Indexed8: p[0] = u8(pixel); break;
    case X1R5G5B5:
    case R5G6B5:
    case A4R4G4B4: {
      const u16 v = u16(pixel);
      std::memcpy(p, &v, 2);
      break;
    }
    case R8G8B8:
      p[0] = u8(pixel);
      p[1] = u8(pixel >> 8);
      p[2] = u8(pixel >> 16);
      break;
    case X8R8G8B8: std::memcpy(p, &pixel, 4); break;
    case A8R8G8B8: {
      // A top byte of 0xFF means alpha 0, so the pixel is left as it was. Nothing is blended:
      // 0x40112233 is stored whole as 0xBF112233.
      if ((pixel >> 24) == 0xFF) break;
      const u32 v = (pixel & 0xFFFFFF) | (255 - (pixel >> 24)) << 24;
      std::memcpy(p, &v, 4);
      break;
    }
    default: break;
  }
}

// Leaves pixel unchanged for a null color or an unlisted format. An Indexed8 bitmap without a
// palette gives index 0.
void CMemoryDC::ColorToPixel(const Color* c, u32& pixel) {
  if (!c) return;
  switch (Format()) {
    case Indexed8: {
      u32 index = 0;
      if (CPalette* pal = m_Bitmap->GetPalette()) pal->FindNearest(c, index);
      pixel = index;
      break;
    }
    case X1R5G5B5: pixel = u32(c->red >> 3) << 10 | u32(c->green & 0xF8) << 2 | c->blue >> 3; break;
    case R8G8B8:
    case X8R8G8B8: pixel = u32(c->red) << 16 | u32(c->green) << 8 | c->blue; break;
    // Red and blue keep their top 5 bits, green its top 6: red 255, green 128, blue 0 becomes
    // 0xF800 | 0x0400 = 0xFC00.
    case R5G6B5: pixel = u32(c->red >> 3) << 11 | u32(c->green & 0xFC) << 3 | c->blue >> 3; break;
    case A8R8G8B8:
      pixel = u32(255 - c->alpha) << 24 | u32(c->red) << 16 | u32(c->green) << 8 | c->blue;
      break;
    default: break;
  }
}

void CMemoryDC::PixelToColor(const u32* pixel, Color& c) {
  if (!pixel) return;
  const u32 v = *pixel;
  switch (Format()) {
    case Indexed8: {
      const CPalette* pal = m_Bitmap->GetPalette();
      // A pixel can hold an index beyond a short palette, so it is checked first. Such a pixel
      // reads as black with alpha untouched, while a hit replaces the whole color.
      if (pal && pal->GetEntries() && v < pal->GetCount()) {
        c = pal->GetEntries()[v];
      } else {
        c.blue = c.green = c.red = 0;
      }
      break;
    }
    case X1R5G5B5:
      // The bits lost in packing are filled with a value near the middle of the lost range, so 31
      // reads back as 251 and 0 as 3, not as 255 and 0.
      c.red = u8(((v >> 10) & 31) << 3 | 3);
      c.green = u8(((v >> 5) & 31) << 3 | 3);
      c.blue = u8((v & 31) << 3 | 3);
      break;
    case R5G6B5:
      c.red = u8(((v >> 11) & 31) << 3 | 3);
      c.green = u8(((v >> 5) & 63) << 2 | 1);
      c.blue = u8((v & 31) << 3 | 3);
      break;
    case R8G8B8:
    case X8R8G8B8:
      c.red = u8(v >> 16);
      c.green = u8(v >> 8);
      c.blue = u8(v);
      break;
    case A8R8G8B8:
      c.alpha = u8(255 - (v >> 24));
      c.red = u8(v >> 16);
      c.green = u8(v >> 8);
      c.blue = u8(v);
      break;
    default: break;
  }
}

u32 CMemoryDC::GetPixel(s32 x, s32 y) {
  // The test below uses the bounds and not the clip, so pixels outside the clip can still be read.
  x += m_OriginX;
  y += m_OriginY;
  if (!m_Pixels || x < m_Bounds.left || x > m_Bounds.right || y < m_Bounds.top ||
      y > m_Bounds.bottom)
    return 0xFFFFFFFFu;
  const u32 v = m_Bitmap->GetPixel(x, y);
  // Alpha surfaces store alpha; their pixel values carry 255 - alpha, as SetPixel takes them.
  return Format() == A8R8G8B8 ? (v & 0xFFFFFF) | (255 - (v >> 24)) << 24 : v;
}

void CMemoryDC::SetPixel(s32 x, s32 y, u32 pixel) {
  x += m_OriginX;
  y += m_OriginY;
  if (m_Pixels && InClip(x, y)) Put(At(x, y), pixel);
}

void CMemoryDC::FillRect(const Rect32& r, u32 pixel) {
  const Rect32 f{std::max(r.left + m_OriginX, m_Clip.left), std::max(r.top + m_OriginY, m_Clip.top),
                 std::min(r.right + m_OriginX, m_Clip.right),
                 std::min(r.bottom + m_OriginY, m_Clip.bottom)};
  if (!m_Pixels || Empty(f)) return;
  const s16 format = Format();
  const int bytes = BytesOf(format);
  if (!bytes) return;
  if (format == A8R8G8B8) {
    // Only this exact value leaves the area untouched; 0xFF123456 is written, stored as
    // 0x00123456.
    if (pixel == 0xFF000000u) return;
    pixel = (pixel & 0xFFFFFF) | (255 - (pixel >> 24)) << 24;
  }
  u8 unit[4];
  // Low byte first, the blue, green, red order that Put writes for R8G8B8.
  for (int i = 0; i < 4; ++i) unit[i] = u8(pixel >> (8 * i));
  const s32 width = f.right - f.left + 1;
  const s32 pitch = m_Bitmap->GetPitch();
  u8* row = At(f.left, f.top);
  for (s32 y = f.top; y <= f.bottom; ++y, row += pitch) {
    switch (bytes) {
      case 1: std::memset(row, unit[0], std::size_t(width)); break;
      case 2: {
        const u16 v = u16(pixel);
        for (s32 x = 0; x < width; ++x) std::memcpy(row + 2 * x, &v, 2);
        break;
      }
      case 3:
        for (s32 x = 0; x < width; ++x) std::memcpy(row + 3 * x, unit, 3);
        break;
      default:
        for (s32 x = 0; x < width; ++x) std::memcpy(row + 4 * x, &pixel, 4);
        break;
    }
  }
}

void CMemoryDC::Line(s32 x1, s32 y1, s32 x2, s32 y2, u32 pixel, u16 pattern) {
  if (!m_Pixels || Empty(m_Clip)) return;
  // A single point has no direction to step in; it is drawn whatever the pattern holds.
  if (x1 == x2 && y1 == y2) {
    SetPixel(x1, y1, pixel);
    return;
  }
  // 16.16 fixed point in 64 bits, with 32768 added to reach the pixel centre: x = 3 becomes 3.5 *
  // 65536 = 229376.
  struct Pt {
    s64 x, y;
  } pt[2] = {{(s64(x1) + m_OriginX) * 65536 + 32768, (s64(y1) + m_OriginY) * 65536 + 32768},
             {(s64(x2) + m_OriginX) * 65536 + 32768, (s64(y2) + m_OriginY) * 65536 + 32768}};
  const Pt start = pt[0];
  const s64 dx = pt[0].x - pt[1].x, dy = pt[0].y - pt[1].y;
  const s64 L = s64(m_Clip.left) * 65536, T = s64(m_Clip.top) * 65536,
            R = (s64(m_Clip.right) + 1) * 65536, B = (s64(m_Clip.bottom) + 1) * 65536;
  // P and Q are the left and right end, U and V the upper and lower one. They are references into
  // pt, so clipping moves the real ends while pt[0] remains the start of travel.
  Pt& P = pt[0].x < pt[1].x ? pt[0] : pt[1];
  Pt& Q = &P == &pt[0] ? pt[1] : pt[0];
  Pt& U = pt[0].y < pt[1].y ? pt[0] : pt[1];
  Pt& V = &U == &pt[0] ? pt[1] : pt[0];
  if (P.x > R || Q.x < L || U.y > B || V.y < T) return;
  if (P.x < L) {
    // dy / dx has the same sign whichever end came first, so one formula serves both directions.
    // The end then goes one unit inside the edge, so that >> 16 yields a column within the clip.
    P.y += MulDiv(L - P.x, dy, dx);
    P.x = L + 1;
  }
  if (Q.x > R) {
    Q.y += MulDiv(R - Q.x, dy, dx);
    Q.x = R - 1;
  }
  if (V.y < U.y) return;
  if (U.y < T) {
    U.x += MulDiv(T - U.y, dx, dy);
    U.y = T + 1;
  }
  if (V.y > B) {
    V.x += MulDiv(B - V.y, dx, dy);
    V.y = B - 1;
  }
  // Catches a line that passes a corner of the clip without touching it: moving one end to the top
  // or bottom edge carries it beyond the other end, and left and right change places.
  if (Q.x < P.x) return;

  // An exact 45 degree line counts as y-major; its step of 65536 moves both axes on every pixel.
  const bool xMajor = std::llabs(dy) < std::llabs(dx);
  // Counts the pixels clipped off before the start, so the dashes stay where the unclipped line
  // would have them. A start at x = -5 clipped to 0 turns the pattern by 5.
  const s64 skipped = xMajor ? (start.x >> 16) - (pt[0].x >> 16) : (start.y >> 16) - (pt[0].y >> 16);
  pattern = RotatePattern(pattern, s32(std::llabs(skipped) % 16));
  s64 step, count, fraction;
  s32 mainX = 0, mainY = 0, sideX = 0, sideY = 0;
  if (xMajor) {
    step = MulDiv(65536, std::llabs(dy), std::llabs(dx));
    count = (std::llabs(pt[0].x - pt[1].x) >> 16) + 1;
    mainX = x2 < x1 ? -1 : 1;
    sideY = y2 < y1 ? -1 : 1;
    // How far the start lies inside its pixel, measured in the direction of travel; 32768 when the
    // start was not clipped.
    fraction = y2 < y1 ? 65536 - (pt[0].y & 0xFFFF) : (pt[0].y & 0xFFFF);
  } else {
    step = MulDiv(65536, std::llabs(dx), std::llabs(dy));
    count = (std::llabs(pt[0].y - pt[1].y) >> 16) + 1;
    mainY = y2 < y1 ? -1 : 1;
    sideX = x2 < x1 ? -1 : 1;
    fraction = x2 < x1 ? 65536 - (pt[0].x & 0xFFFF) : (pt[0].x & 0xFFFF);
  }
  s32 x = s32(pt[0].x >> 16), y = s32(pt[0].y >> 16);
  for (s64 i = 0; i < count; ++i) {
    // Rounding at the clipped ends can step one pixel past the clip; such pixels are skipped.
    if ((pattern & 0x8000) && InClip(x, y)) Put(At(x, y), pixel);
    fraction += step;
    // From (0, 0) to (4, 2) step is 32768 and fraction starts at 32768. The sums run 65536, 98304,
    // 65536, 98304, and only those above 65536 move the side axis, giving (0,0), (1,0), (2,1),
    // (3,1), (4,2).
    if (fraction > 65536) {
      fraction -= 65536;
      x += mainX + sideX;
      y += mainY + sideY;
    } else {
      x += mainX;
      y += mainY;
    }
    pattern = RotatePattern(pattern, 1);
  }
}

void CMemoryDC::Circle(s32 cx, s32 cy, s32 r, u32 pixel) {
  if (r < 0 || !m_Pixels) return;
  if (r == 0) {
    SetPixel(cx, cy, pixel);
    return;
  }
  const s16 format = Format();
  if (format != X1R5G5B5 && format != R5G6B5) return;
  cx += m_OriginX;
  cy += m_OriginY;
  // A circle wholly within the clip skips the test for each point. The sums are 64-bit so that a
  // large radius cannot wrap.
  const bool inside = s64(cx) - r >= m_Clip.left && s64(cx) + r <= m_Clip.right &&
                      s64(cy) - r >= m_Clip.top && s64(cy) + r <= m_Clip.bottom;
  const u16 v = u16(pixel);
  auto plot = [&](s64 px, s64 py) {
    if (inside || (px >= m_Clip.left && px <= m_Clip.right && py >= m_Clip.top &&
                   py <= m_Clip.bottom))
      std::memcpy(At(s32(px), s32(py)), &v, 2);
  };
  s64 x = 0, y = r, e = 0;
  plot(s64(cx) + r, cy);
  plot(s64(cx) - r, cy);
  plot(cx, s64(cy) + r);
  plot(cx, s64(cy) - r);
  // e holds x * x + y * y - r * r, and y drops when that brings e closer to 0. For r = 5 the
  // points are (1,5), (2,5), (3,4), (4,3), each mirrored into all eight octants.
  while (x < y) {
    e += 2 * x + 1;
    x += 1;
    if (std::llabs(e - 2 * y + 1) < std::llabs(e)) {
      e = e - 2 * y + 1;
      y -= 1;
    }
    plot(cx + x, cy + y);
    plot(cx - x, cy + y);
    plot(cx + x, cy - y);
    plot(cx - x, cy - y);
    plot(cx + y, cy + x);
    plot(cx - y, cy + x);
    plot(cx + y, cy - x);
    plot(cx - y, cy - x);
  }
}

namespace {

// Clips a copy of width x height from (sx, sy) of a width x height source to (x, y) of a surface
// with the given origin and clip; false when nothing is left.
bool ClipCopy(s32& x, s32& y, s32& width, s32& height, s32& sx, s32& sy, s32 sourceWidth,
              s32 sourceHeight, s32 originX, s32 originY, const Rect32& clip) {
  // Source and destination move together, so each pixel keeps its partner. With x = 10, sx = -3,
  // width = 8 the copy becomes x = 13, sx = 0, width = 5; a clip starting at 15 then gives x = 15,
  // sx = 2, width = 3.
  s64 X = x, Y = y, W = width, H = height, SX = sx, SY = sy;
  if (SX < 0) {
    X -= SX;
    W += SX;
    SX = 0;
  }
  if (SY < 0) {
    Y -= SY;
    H += SY;
    SY = 0;
  }
  W = std::min<s64>(W, sourceWidth - SX);
  H = std::min<s64>(H, sourceHeight - SY);
  X += originX;
  Y += originY;
  if (X < clip.left) {
    const s64 d = clip.left - X;
    X += d;
    SX += d;
    W -= d;
  }
  if (Y < clip.top) {
    const s64 d = clip.top - Y;
    Y += d;
    SY += d;
    H -= d;
  }
  W = std::min<s64>(W, s64(clip.right) - X + 1);
  H = std::min<s64>(H, s64(clip.bottom) - Y + 1);
  if (W <= 0 || H <= 0) return false;
  // Written only on success. x and y now include the origin, so callers pass them to At as they
  // are.
  x = s32(X), y = s32(Y), width = s32(W), height = s32(H), sx = s32(SX), sy = s32(SY);
  return true;
}

}  // namespace

void CMemoryDC::CopyToBitmap(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 bx,
                             s32 by) {
  // Rows are copied byte for byte without conversion, hence the demand for equal pixel sizes;
  // alpha arrives as stored, not inverted.
  if (!bitmap || !m_Pixels || bitmap->GetBitsPerPixel() != m_Bitmap->GetBitsPerPixel()) return;
  if (!ClipCopy(x, y, width, height, bx, by, bitmap->GetWidth(), bitmap->GetHeight(), m_OriginX,
                m_OriginY, m_Clip))
    return;
  if (!bitmap->Lock()) return;
  const std::size_t rowBytes = std::size_t(width) * std::size_t(bitmap->GetBitsPerPixel() / 8);
  for (s32 row = 0; row < height; ++row)
    std::memcpy(bitmap->GetPixelAddress(bx, by + row), At(x, y + row), rowBytes);
  bitmap->Unlock();
}

void CMemoryDC::Blit(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy,
                     u32 key, const u8* translation) {
  BlitWithTable(bitmap, BlitConverters, x, y, width, height, sx, sy, key, translation);
}

void CMemoryDC::BlitWithTable(CBitmap* bitmap, const BlitConverter* table, s32 x, s32 y,
                              s32 width, s32 height, s32 sx, s32 sy, u32 key,
                              const u8* translation) {
  if (!bitmap || !table || !m_Pixels) return;
  if (!ClipCopy(x, y, width, height, sx, sy, bitmap->GetWidth(), bitmap->GetHeight(), m_OriginX,
                m_OriginY, m_Clip))
    return;
  const s16 sourceFormat = bitmap->GetFormat(), format = Format();
  // Keeps the index within the 81 entries of a 9 x 9 table; the highest is 8 * 9 + 8 = 80.
  if (sourceFormat < 0 || sourceFormat > 8 || format < 0 || format > 8) return;
  const BlitConverter convert = table[sourceFormat * 9 + format];
  // The converter is tested before Lock, so an unsupported pair of formats returns without a lock
  // to undo.
  if (!convert || !bitmap->Lock()) return;
  convert(bitmap->GetPixelAddress(sx, sy), At(x, y), bitmap->GetPitch(), m_Bitmap->GetPitch(),
          width, height, key, translation, bitmap->GetPalette(), m_Bitmap->GetPalette());
  bitmap->Unlock();
}

void CMemoryDC::TileBlit(s32 left, s32 top, s32 right, s32 bottom, CBitmap* bitmap,
                         const Rect32& cell, u32 key, const u8* translation, s32 phaseX,
                         s32 phaseY) {
  TileGrid grid;
  // Saved before BeginTiles and put back at the end on every path, so the caller's clip survives.
  grid.savedClip = m_Clip;
  // A null bitmap counts as format 0, which yields no converter, so the block below never
  // dereferences it.
  const s16 sourceFormat = bitmap ? bitmap->GetFormat() : 0, format = Format();
  const BlitConverter convert =
      sourceFormat > 0 && sourceFormat <= 8 && format > 0 && format <= 8
          ? BlitConverters[sourceFormat * 9 + format]
          : nullptr;
  if (convert && m_Pixels && BeginTiles(left, top, right, bottom, cell, phaseX, phaseY, grid)) {
    // Whole tiles of a cell inside the bitmap are converted directly.
    const bool cellInside = cell.left >= 0 && cell.top >= 0 && cell.right < bitmap->GetWidth() &&
                            cell.bottom < bitmap->GetHeight();
    u8* source = cellInside ? bitmap->Lock() : nullptr;
    const u8* cellStart = source ? bitmap->GetPixelAddress(cell.left, cell.top) : nullptr;
    for (s32 row = 0; row < grid.rows; ++row) {
      const s32 ty = grid.firstY + row * grid.cellHeight;
      const bool rowInside = ty >= m_Clip.top && ty + grid.cellHeight - 1 <= m_Clip.bottom;
      for (s32 col = 0; col < grid.columns; ++col) {
        const s32 tx = grid.firstX + col * grid.cellWidth;
        // tx and ty are surface coordinates, and a direct conversion does no clipping, so the
        // whole tile must lie inside the clip.
        if (cellStart && rowInside && tx >= m_Clip.left &&
            tx + grid.cellWidth - 1 <= m_Clip.right) {
          convert(cellStart, At(tx, ty), bitmap->GetPitch(), m_Bitmap->GetPitch(), grid.cellWidth,
                  grid.cellHeight, key, translation, bitmap->GetPalette(), m_Bitmap->GetPalette());
        } else {
          // Edge tiles, and all tiles of a cell reaching outside the bitmap, need the clipping in
          // Blit. Blit adds the origin again, so it is taken off here.
          Blit(bitmap, tx - m_OriginX, ty - m_OriginY, grid.cellWidth, grid.cellHeight, cell.left,
               cell.top, key, translation);
        }
      }
    }
    if (source) bitmap->Unlock();
  }
  m_Clip = grid.savedClip;
}

}  // namespace DOKA
