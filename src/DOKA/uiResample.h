// Area-average (box filter) scaling of a rectangle of one bitmap into a rectangle of another.
#pragma once
#include "DOKA/uiRect.h"

namespace DOKA {

class CBitmap;

// 32-bit pixels in, X8R8G8B8 values out. Fills the part of dest inside clip (null: the whole
// destination bitmap). Nothing happens for empty rectangles, a source rectangle that is not inside
// the source bitmap, or bitmaps of another pixel size.
void StretchAreaAverageRGB(CBitmap* dest, const Rect& destRect, CBitmap* source,
                           const Rect* sourceRect, const Rect* clip);
// The same for 16-bit X1R5G5B5 pixels.
void StretchAreaAverage555(CBitmap* dest, const Rect& destRect, CBitmap* source,
                           const Rect* sourceRect, const Rect* clip);

}  // namespace DOKA
