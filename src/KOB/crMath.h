// Fixed-point trigonometry (4096 = 1.0, whole degrees), the integer square root and arc tangents.
#pragma once
#include "KOB/crTypes.h"

namespace KOB {

constexpr s32 kFixedOne = 4096;

// Sine of an angle in whole degrees, any sign; round(4096 * sin) from a table.
s32 Sin(s32 degrees);
s32 Cos(s32 degrees);
// floor(sqrt(x)) for every 32-bit x, without floating point.
u32 ISqrt(u32 x);
// Arc tangent in radians from Taylor polynomials (around 0 and around 1).
double ATan(double x);
// Angle of the vector (x, y) in radians, in [-pi, pi]; 0 for a vector shorter than 1e-8 per axis.
double ATan2(double y, double x);

}  // namespace KOB
