/*
 * Handles origin, clipping and composite drawing for a drawing surface. Callers pass coordinates
 * relative to the origin, while the clip is kept in surface coordinates with inclusive edges, so
 * the origin is added on the way in and subtracted on the way out. Outlines are reduced to Line
 * calls, and cursors, tiles and frames to Blit calls. Tiling narrows the shared clip for its
 * duration and puts it back afterwards.
 */
#include "DOKA/uiDC.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "DOKA/uiBitmap.h"

namespace DOKA {

namespace {

// A sum or difference held to the 32-bit range, so extreme origins and clip edges stay defined.
s32 Saturate(std::int64_t v) {
  return s32(std::clamp<std::int64_t>(v, std::numeric_limits<s32>::min(),
                                      std::numeric_limits<s32>::max()));
}
s32 SatAdd(s32 a, s32 b) { return Saturate(std::int64_t(a) + b); }
s32 SatSub(s32 a, s32 b) { return Saturate(std::int64_t(a) - b); }

// An empty span (hi < lo) whose shifted edges met stays empty.
void KeepEmpty(s32 lo, s32 hi, s32& outLo, s32& outHi) {
  // With an origin of -2147483647, an empty span from 5 to 4 has both shifted edges held at
  // 2147483647 and would look one pixel wide. The upper edge is then set to 2147483646; at the
  // lowest value the other edge moves instead.
  if (hi >= lo || outHi < outLo) return;
  if (outLo > std::numeric_limits<s32>::min())
    outHi = outLo - 1;
  else
    outLo = outHi + 1;
}

}  // namespace

void CDC::GetOrigin(s32& x, s32& y) const {
  x = m_OriginX;
  y = m_OriginY;
}

// The clip does not move with the origin. With a clip edge at 30 and an origin of 10, GetClipRect
// reports 20, and after an offset of 5 it reports 15.
void CDC::OffsetOrigin(s32 dx, s32 dy) {
  m_OriginX = SatAdd(m_OriginX, dx);
  m_OriginY = SatAdd(m_OriginY, dy);
}

void CDC::GetClipRect(Rect32& out) const {
  out = Rect32{SatSub(m_Clip.left, m_OriginX), SatSub(m_Clip.top, m_OriginY),
               SatSub(m_Clip.right, m_OriginX), SatSub(m_Clip.bottom, m_OriginY)};
  // Saturation may bring an empty clip's edges together: it stays empty.
  KeepEmpty(m_Clip.left, m_Clip.right, out.left, out.right);
  KeepEmpty(m_Clip.top, m_Clip.bottom, out.top, out.bottom);
}

// Limits the rectangle by the bounds and not by the previous clip, so a call can widen the clip
// again. A rectangle wholly outside leaves an empty clip, with right below left or bottom below
// top.
void CDC::SetClipRect(const Rect32& r) {
  m_Clip = Rect32{std::max(SatAdd(r.left, m_OriginX), m_Bounds.left),
                  std::max(SatAdd(r.top, m_OriginY), m_Bounds.top),
                  std::min(SatAdd(r.right, m_OriginX), m_Bounds.right),
                  std::min(SatAdd(r.bottom, m_OriginY), m_Bounds.bottom)};
}

void CDC::GetBounds(Rect32& out) const { out = m_Bounds; }
void CDC::GetRectA(Rect32& out) const { out = Rect32{}; }
void CDC::GetRectB(Rect32& out) const { out = Rect32{}; }

void CDC::DrawRect(const Rect32& r, u32 pixel, u16 pattern) {
  Line(r.left, r.top, r.right, r.top, pixel, pattern);
  // The edges run clockwise, each starting where the last one ended. The pattern advances by the
  // distance between the corners, 20 for an edge from 0 to 20, because the corner is shared.
  pattern = RotatePattern(pattern, r.right - r.left);
  Line(r.right, r.top, r.right, r.bottom, pixel, pattern);
  pattern = RotatePattern(pattern, r.bottom - r.top);
  Line(r.right, r.bottom, r.left, r.bottom, pixel, pattern);
  pattern = RotatePattern(pattern, r.right - r.left);
  Line(r.left, r.bottom, r.left, r.top, pixel, pattern);
}

// Where two edges paint the same corner pixel, the later call decides: top right takes
// bottomRight, bottom left takes topLeft.
void CDC::DrawBevel(const Rect32& r, u32 topLeft, u32 bottomRight) {
  Line(r.left, r.top, r.right, r.top, topLeft, 0xFFFF);
  Line(r.right, r.top, r.right, r.bottom, bottomRight, 0xFFFF);
  Line(r.right, r.bottom, r.left, r.bottom, bottomRight, 0xFFFF);
  Line(r.left, r.bottom, r.left, r.top, topLeft, 0xFFFF);
}

void CDC::DrawCursor(const CCursor* cursor, Point point) {
  if (!cursor || !cursor->GetBitmap()) return;
  // Subtracting the hot spot puts that pixel of the bitmap on the point: with a hot X of 4, a
  // point at 100 draws from 96.
  Blit(cursor->GetBitmap(), point.x - cursor->GetHotX(), point.y - cursor->GetHotY(), 32000,
       32000, 0, 0, cursor->GetKey(), nullptr);
}

bool CDC::BeginTiles(s32 left, s32 top, s32 right, s32 bottom, const Rect32& cell, s32 phaseX,
                     s32 phaseY, TileGrid& grid) {
  grid.cellWidth = cell.right - cell.left + 1;
  grid.cellHeight = cell.bottom - cell.top + 1;
  // Saved before the first return, because TileBlit restores it whether or not there is anything
  // to draw.
  grid.savedClip = m_Clip;
  if (grid.cellWidth <= 0 || grid.cellHeight <= 0) return false;
  m_Clip = Rect32{std::max(left + m_OriginX, m_Clip.left), std::max(top + m_OriginY, m_Clip.top),
                  std::min(right + m_OriginX, m_Clip.right),
                  std::min(bottom + m_OriginY, m_Clip.bottom)};
  if (m_Clip.right < m_Clip.left || m_Clip.bottom < m_Clip.top) return false;
  const s64 anchorX = s64(left) + m_OriginX - std::abs(s64(phaseX));
  const s64 anchorY = s64(top) + m_OriginY - std::abs(s64(phaseY));
  // Finds the last cell start at or before the clip edge, which skips cells that are wholly
  // hidden. With an anchor of 97, cells 16 wide and a clip from 150 to 199, 53 % 16 is 5, so the
  // first cell starts at 145 and 54 / 16 + 1 gives 4 columns. The anchor never lies past the clip
  // edge, so the remainder is not negative.
  grid.firstX = s32(m_Clip.left - (m_Clip.left - anchorX) % grid.cellWidth);
  grid.firstY = s32(m_Clip.top - (m_Clip.top - anchorY) % grid.cellHeight);
  grid.columns = (m_Clip.right - grid.firstX) / grid.cellWidth + 1;
  grid.rows = (m_Clip.bottom - grid.firstY) / grid.cellHeight + 1;
  return true;
}

void CDC::TileBlit(s32 left, s32 top, s32 right, s32 bottom, CBitmap* bitmap, const Rect32& cell,
                   u32 key, const u8* translation, s32 phaseX, s32 phaseY) {
  TileGrid grid;
  if (BeginTiles(left, top, right, bottom, cell, phaseX, phaseY, grid)) {
    // The grid is in surface coordinates, so the origin is taken off again for Blit. Cells that
    // stick out at the edges are cut by the narrowed clip.
    for (s32 row = 0; row < grid.rows; ++row)
      for (s32 col = 0; col < grid.columns; ++col)
        Blit(bitmap, grid.firstX + col * grid.cellWidth - m_OriginX,
             grid.firstY + row * grid.cellHeight - m_OriginY, grid.cellWidth, grid.cellHeight,
             cell.left, cell.top, key, translation);
  }
  m_Clip = grid.savedClip;
}

void CDC::DrawFrame(const Rect32& d, CBitmap* bitmap, const Rect32& s, s32 L, s32 M, s32 T,
                    s32 N, u32 key, const u8* tr) {
  // The right column takes what L and M leave: a source 30 wide with L 8 and M 10 gives R 12. On a
  // target from 0 to 99 the middle then tiles 8 to 87 and the right corners start at 88.
  const s32 R = (s.right - s.left + 1) - L - M;
  const s32 B = (s.bottom - s.top + 1) - T - N;
  Blit(bitmap, d.left, d.top, L, T, s.left, s.top, key, tr);
  TileBlit(d.left + L, d.top, d.right - R, d.top + T - 1, bitmap,
           Rect32{s.left + L, s.top, s.left + L + M - 1, s.top + T - 1}, key, tr, 0, 0);
  Blit(bitmap, d.right - R + 1, d.top, R, T, s.left + L + M, s.top, key, tr);
  TileBlit(d.left, d.top + T, d.left + L - 1, d.bottom - B, bitmap,
           Rect32{s.left, s.top + T, s.left + L - 1, s.top + T + N - 1}, key, tr, 0, 0);
  // The centre repeats in both directions. If the target is narrower than L + R or lower than T +
  // B, the spans between the corners are empty and draw nothing, while the corners keep their full
  // size and overlap.
  TileBlit(d.left + L, d.top + T, d.right - R, d.bottom - B, bitmap,
           Rect32{s.left + L, s.top + T, s.left + L + M - 1, s.top + T + N - 1}, key, tr, 0, 0);
  TileBlit(d.right - R + 1, d.top + T, d.right, d.bottom - B, bitmap,
           Rect32{s.left + L + M, s.top + T, s.right, s.top + T + N - 1}, key, tr, 0, 0);
  Blit(bitmap, d.left, d.bottom - B + 1, L, B, s.left, s.top + T + N, key, tr);
  TileBlit(d.left + L, d.bottom - B + 1, d.right - R, d.bottom, bitmap,
           Rect32{s.left + L, s.top + T + N, s.left + L + M - 1, s.bottom}, key, tr, 0, 0);
  Blit(bitmap, d.right - R + 1, d.bottom - B + 1, R, B, s.left + L + M, s.top + T + N, key, tr);
}

}  // namespace DOKA
