// Rectangles with inclusive edges, points and regions (caller-owned rectangle arrays), and the
// hue-saturation-value colour triple.
#pragma once
#include "DOKA/uiObject.h"
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::s16;
using KOB::s32;
using KOB::u16;
using KOB::u8;

struct Point {
  s16 x = 0, y = 0;
};

struct Rect32;

// Right and bottom are inclusive; (1, 1, 0, 0) is the canonical empty rectangle.
struct Rect {
  s16 left = 1, top = 1, right = 0, bottom = 0;

  bool IsEmpty() const { return right < left || bottom < top; }
  s32 Width() const { return s32(right) - left + 1; }
  s32 Height() const { return s32(bottom) - top + 1; }
  bool operator==(const Rect&) const = default;

  // True when the two share at least one pixel position (inclusive comparisons).
  static bool Overlap(const Rect& a, const Rect& b) {
    return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
  }
  static Rect FromRect32(const Rect32& r);
  static void GetCenter(Point& out, const Rect& r);
  // The parts of a outside b: the band of b's rows left and right of b, and the full width of a
  // above and below b. Empty parts come back as (1, 1, 0, 0).
  static void SplitAround(const Rect& a, const Rect& b, Rect& left, Rect& above, Rect& right,
                          Rect& below);
  // Moves the point into r; true when it was inside already.
  static bool ClampPoint(Point& p, const Rect& r);
  // True when a lies wholly inside b.
  static bool IsInside(const Rect& a, const Rect& b);
  // Shifts r into bounds keeping its size (left, right, top, bottom in that order, so a larger
  // rectangle ends up on the right and bottom edges); true when no shift was needed.
  static bool MoveInside(Rect& r, const Rect& bounds);
  static Rect& Normalize(Rect& r);
  static void CenterAt(Rect& r, Point p);
  static void CenterOn(Rect& r, const Rect& other);
  // Puts the top-left corner at (left, top), keeping width and height.
  static void MoveTo(Rect& r, s16 left, s16 top);
};

// The same in 32 bits, as device contexts take it.
struct Rect32 {
  s32 left = 1, top = 1, right = 0, bottom = 0;
  bool operator==(const Rect32&) const = default;
};

// Rectangle lists. Counts and capacities are 16-bit; nothing allocates. The region operations
// return null or a result text; BUFFERTOOSMALL leaves a list that still covers at least the exact
// result (never less), so a caller can fall back to repainting its bounding box.

// Intersects every rectangle with clip and drops the empty ones, keeping the order.
void ClipRects(Rect* list, s16& count, const Rect& clip);
bool RectsOverlap(const Rect* list, s16 count, const Rect& r);
bool RectsContain(Point p, const Rect* list, s16 count);
void OffsetRects(Rect* list, s16 count, s16 dx, s16 dy);
// Removes every hole from the region, rebuilding it in place in list[0, capacity). When the
// pieces do not fit, the rectangles not yet cut are kept whole and BUFFERTOOSMALL is returned.
Result SubtractRects(Rect* list, s16& count, s16 capacity, const Rect* holes, s16 holeCount);
// Disjoint horizontal-band rectangles covering exactly the union of the input (which is sorted
// in place; empty rectangles are ignored). outCount holds the capacity on entry.
Result NormalizeRegion(Rect* rects, s16 count, Rect* out, s16& outCount);
// Makes the list disjoint without changing the covered area; later rectangles stay whole.
Result MakeRectsDisjoint(Rect* list, s16& count, s16 capacity);
// Adds the new rectangles, each cut by the rectangles already in the list.
Result UnionRectsKeepOld(Rect* list, s16& count, s16 capacity, const Rect* add, s16 addCount);
// Adds each new rectangle whole after cutting the list's rectangles around it.
Result UnionRectsKeepNew(Rect* list, s16& count, s16 capacity, const Rect* add, s16 addCount);

// Hue 0-4095 in six sectors of 682 (0xFFFF: grey), saturation 0-4096, value = largest byte * 16.
struct HSV {
  u16 hue = 0, saturation = 0, value = 0;
  static void Set(HSV& out, u16 hue, u16 saturation, u16 value) {
    out.hue = hue;
    out.saturation = saturation;
    out.value = value;
  }
};

// bgr: blue, green, red bytes.
void RGBToHSV(HSV& out, const u8* bgr);
// bgra: four bytes blue, green, red, alpha (0 for greys, else 255).
void HSVToRGB(u8* bgra, const HSV& hsv);

}  // namespace DOKA
