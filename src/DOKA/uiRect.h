// Rectangles with inclusive edges, points and regions (caller-owned rectangle arrays).
#pragma once
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::s16;
using KOB::s32;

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
};

// The same in 32 bits, as device contexts take it.
struct Rect32 {
  s32 left = 1, top = 1, right = 0, bottom = 0;
  bool operator==(const Rect32&) const = default;
};

}  // namespace DOKA
