// The device context every window paints through: an origin, a clip rectangle, the drawing
// primitives (supplied by the deriving surfaces) and the composite operations built on them.
#pragma once
#include <cstdint>

#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace DOKA {

using KOB::s64;
using KOB::u32;

class CBitmap;
class CCursor;
class CPalette;
struct Color;

// The colour key that keys nothing.
constexpr u32 kNoKey = 0xFFFFFFFFu;

// The translation that asks an 8-bit to 8-bit blit to map the source palette onto the
// destination's first.
inline const u8* AutoTranslation() { return reinterpret_cast<const u8*>(~std::uintptr_t(0)); }

// Converts height rows of width pixels; the pitches are signed (negative walks upward).
using BlitConverter = Result (*)(const u8* source, u8* dest, s32 sourcePitch, s32 destPitch,
                                 s32 width, s32 height, u32 key, const u8* translation,
                                 CPalette* sourcePalette, CPalette* destPalette);

class CDC : public CObject {
  DOKA_CLASS(CDC, CObject)
 public:
  CDC() = default;

  virtual void GetOrigin(s32& x, s32& y) const;
  virtual void OffsetOrigin(s32 dx, s32 dy);
  // The clip relative to the origin.
  virtual void GetClipRect(Rect32& out) const;
  // r is relative to the origin; the clip ends up inside the bounds (possibly empty).
  virtual void SetClipRect(const Rect32& r);
  virtual void GetBounds(Rect32& out) const;
  virtual void GetRectA(Rect32& out) const;
  virtual void GetRectB(Rect32& out) const;
  virtual void ColorToPixel(const Color* color, u32& pixel) {}
  virtual void PixelToColor(const u32* pixel, Color& color) {}
  virtual u32 GetPixel(s32 x, s32 y) { return 0; }
  virtual void SetPixel(s32 x, s32 y, u32 pixel) {}
  // pattern: bit 15 for the first pixel, rotating left after each.
  virtual void Line(s32 x1, s32 y1, s32 x2, s32 y2, u32 pixel, u16 pattern) {}
  virtual void FillRect(const Rect32& r, u32 pixel) {}
  virtual void Circle(s32 cx, s32 cy, s32 radius, u32 pixel) {}
  virtual void CopyToBitmap(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 bx,
                            s32 by) {}
  virtual void Blit(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy,
                    u32 key, const u8* translation) {}
  virtual void ReservedA(s32, s32) {}
  // table: 81 converters, source format * 9 + destination format.
  virtual void BlitWithTable(CBitmap* bitmap, const BlitConverter* table, s32 x, s32 y,
                             s32 width, s32 height, s32 sx, s32 sy, u32 key,
                             const u8* translation) {}
  virtual void ReservedB(s32, s32, s32, s32) {}
  virtual void ReservedC(s32) {}
  virtual CBitmap* GetBitmap() const { return nullptr; }
  // Four lines; the pattern runs on around the corners.
  virtual void DrawRect(const Rect32& r, u32 pixel, u16 pattern);
  // Top and left edges in topLeft, right and bottom in bottomRight.
  virtual void DrawBevel(const Rect32& r, u32 topLeft, u32 bottomRight);
  virtual void DrawCursor(const CCursor* cursor, Point point);
  // Fills the area with copies of cell; the grid is anchored |phase| pixels up and left of it.
  virtual void TileBlit(s32 left, s32 top, s32 right, s32 bottom, CBitmap* bitmap,
                        const Rect32& cell, u32 key, const u8* translation, s32 phaseX,
                        s32 phaseY);
  // A frame scaled from a source divided 3 x 3: the corners copied, edges and centre tiled.
  virtual void DrawFrame(const Rect32& dest, CBitmap* bitmap, const Rect32& source,
                         s32 leftWidth, s32 middleWidth, s32 topHeight, s32 middleHeight,
                         u32 key, const u8* translation);

 protected:
  // The tile grid of TileBlit in surface coordinates; false when there is nothing to draw.
  // Narrows the clip to the area; the caller restores savedClip.
  struct TileGrid {
    s32 firstX, firstY, columns, rows, cellWidth, cellHeight;
    Rect32 savedClip;
  };
  bool BeginTiles(s32 left, s32 top, s32 right, s32 bottom, const Rect32& cell, s32 phaseX,
                  s32 phaseY, TileGrid& grid);

  Rect32 m_Clip{0, 0, 0, 0};  // surface coordinates, inclusive
  Rect32 m_Bounds;            // the whole surface
  s32 m_OriginX = 0;
  s32 m_OriginY = 0;
};

// 0 <= result < 16.
inline u16 RotatePattern(u16 pattern, s32 by) {
  const int n = int(((by % 16) + 16) % 16);
  return n ? u16(pattern << n | pattern >> (16 - n)) : pattern;
}

}  // namespace DOKA
