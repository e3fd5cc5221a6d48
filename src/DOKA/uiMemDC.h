// The device context that draws into a memory bitmap, and the table of pixel-format converters
// its blits use.
#pragma once
#include "DOKA/uiDC.h"

namespace DOKA {

// Source format * 9 + destination format; null entries cannot be converted. Filled when the
// first memory device context is made.
extern BlitConverter BlitConverters[81];
// Fills BlitConverters (done by the first CMemoryDC; harmless to repeat).
void InitBlitConverters();

// 24-bit to 8-bit through the destination palette's FindNearest for every pixel; not in the
// table.
Result BlitR8G8B8ToIndexed8Nearest(const u8* source, u8* dest, s32 sourcePitch, s32 destPitch,
                                   s32 width, s32 height, u32 key, const u8* translation,
                                   CPalette* sourcePalette, CPalette* destPalette);

// table[i]: the destination entry nearest to source entry i, for the first min(count, 256)
// source entries.
void BuildTranslation(u8* table, const CPalette* source, const CPalette* dest, u32 first,
                      u32 last);

class CMemoryDC : public CDC {
  DOKA_CLASS(CMemoryDC, CDC)
 public:
  // The bitmap stays locked while the context lives and must outlive it; it is not owned.
  explicit CMemoryDC(CBitmap* bitmap);
  ~CMemoryDC() override;
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  void ColorToPixel(const Color* color, u32& pixel) override;
  void PixelToColor(const u32* pixel, Color& color) override;
  // -1 outside the bounds. On alpha surfaces the value holds 255 - alpha like every pixel value.
  u32 GetPixel(s32 x, s32 y) override;
  void SetPixel(s32 x, s32 y, u32 pixel) override;
  void Line(s32 x1, s32 y1, s32 x2, s32 y2, u32 pixel, u16 pattern) override;
  void FillRect(const Rect32& r, u32 pixel) override;
  // Drawn on the 16-bit surfaces only (radius 0: any surface).
  void Circle(s32 cx, s32 cy, s32 radius, u32 pixel) override;
  void CopyToBitmap(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 bx,
                    s32 by) override;
  void Blit(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy, u32 key,
            const u8* translation) override;
  void BlitWithTable(CBitmap* bitmap, const BlitConverter* table, s32 x, s32 y, s32 width,
                     s32 height, s32 sx, s32 sy, u32 key, const u8* translation) override;
  CBitmap* GetBitmap() const override { return m_Bitmap; }
  void TileBlit(s32 left, s32 top, s32 right, s32 bottom, CBitmap* bitmap, const Rect32& cell,
                u32 key, const u8* translation, s32 phaseX, s32 phaseY) override;

 private:
  // Address of surface pixel (x, y), surface coordinates.
  u8* At(s32 x, s32 y) const;
  // Writes one pixel value as SetPixel does, without the clip test.
  void Put(u8* p, u32 pixel) const;
  bool InClip(s32 x, s32 y) const {
    return x >= m_Clip.left && x <= m_Clip.right && y >= m_Clip.top && y <= m_Clip.bottom;
  }

  s16 Format() const;

  CBitmap* m_Bitmap;
  u8* m_Pixels;
};

}  // namespace DOKA
