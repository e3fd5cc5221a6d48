/*
 * Computes sines, integer square roots and arc tangents from small tables and short series. Each
 * function first folds its argument into the range its table or series covers, then undoes the
 * folding on the result. Cos rests on Sin and ATan2 on ATan; the tables are constant, so no set-up
 * call is needed.
 */
#include "KOB/crMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace KOB {

namespace {

// round(4096 * sin(i degrees)) for i = 0 to 90.
constexpr s32 kSin[91] = {
    0,    71,   143,  214,  286,  357,  428,  499,  570,  641,  711,  782,  852,  921,  991,  1060,
    1129, 1198, 1266, 1334, 1401, 1468, 1534, 1600, 1666, 1731, 1796, 1860, 1923, 1986, 2048, 2110,
    2171, 2231, 2290, 2349, 2408, 2465, 2522, 2578, 2633, 2687, 2741, 2793, 2845, 2896, 2946, 2996,
    3044, 3091, 3138, 3183, 3228, 3271, 3314, 3355, 3396, 3435, 3474, 3511, 3547, 3582, 3617, 3650,
    3681, 3712, 3742, 3770, 3798, 3824, 3849, 3873, 3896, 3917, 3937, 3956, 3974, 3991, 4006, 4021,
    4034, 4046, 4056, 4065, 4074, 4080, 4086, 4090, 4094, 4095, 4096};

// floor(16 * sqrt(i)): the largest k with k * k <= 256 * i.
constexpr std::array<u8, 256> MakeSeeds() {
  std::array<u8, 256> seeds{};
  for (u32 i = 0; i < 256; ++i) {
    u32 k = 0;
    while ((k + 1) * (k + 1) <= 256 * i) ++k;
    // The largest value, for i = 255, is 255, so each seed fits a byte.
    seeds[i] = u8(k);
  }
  return seeds;
}
constexpr std::array<u8, 256> kSeed = MakeSeeds();

u32 Newton(u32 x, u32 s) { return (x / s + s + 1) / 2; }

// Coefficients of atan(1 + e) = pi/4 + sum c[n] e^n: (-1)^(n+1) sin(n pi/4) / (n 2^(n/2)).
std::array<double, 20> MakeAroundOne() {
  std::array<double, 20> c{};
  for (int n = 1; n < 20; ++n)
    c[n] = ((n + 1) % 2 ? -1.0 : 1.0) * std::sin(n * std::numbers::pi / 4) /
           (n * std::pow(2.0, n / 2.0));
  return c;
}

}  // namespace

// The second half turn mirrors the first with the sign changed: -30 becomes 330, then b = 150, and
// the result is -kSin[30] = -2048.
s32 Sin(s32 degrees) {
  s32 a = degrees % 360;  // a - 360 * trunc(a / 360)
  if (a < 0) a += 360;
  if (a < 180) return a <= 90 ? kSin[a] : kSin[180 - a];
  const s32 b = a - 180;
  return b <= 90 ? -kSin[b] : -kSin[180 - b];
}

// One turn less near the top of the range keeps angle + 90 from overflowing.
s32 Cos(s32 degrees) { return Sin(degrees > 0x7FFFFFFF - 90 ? degrees - 270 : degrees + 90); }

// Scales x down to a table index, scales the seed back up, and from 65536 on refines it with one
// or two Newton steps. For x = 1000000 the index is 244, the seed 249 * 4 = 996, and one step
// gives (1004 + 996 + 1) / 2 = 1000.
u32 ISqrt(u32 x) {
  if (x < 256) return kSeed[x] / 16;
  // 65535 * 65535 is 0xFFFE0001, so the root of any larger x is still 65535.
  if (x > 0xFFFE0000u) return 65535;
  u32 t;
  if (x < 65536) {
    if (x < 1024)
      t = kSeed[x / 4] / 8 + 1;
    else if (x < 4096)
      t = kSeed[x / 16] / 4 + 1;
    else if (x < 16384)
      t = kSeed[x / 64] / 2 + 1;
    else
      t = kSeed[x / 256] + 1;
  } else if (x < (1u << 24)) {
    u32 s;
    if (x < (1u << 18))
      s = kSeed[x >> 10] * 2u;
    else if (x < (1u << 20))
      s = kSeed[x >> 12] * 4u;
    else if (x < (1u << 22))
      s = kSeed[x >> 14] * 8u;
    else
      s = kSeed[x >> 16] * 16u;
    t = Newton(x, s);
  } else {
    u32 s;
    if (x < (1u << 26))
      s = kSeed[x >> 18] * 32u;
    else if (x < (1u << 28))
      s = kSeed[x >> 20] * 64u;
    else if (x < (1u << 30))
      s = kSeed[x >> 22] * 128u;
    else
      s = kSeed[x >> 24] * 256u;
    t = Newton(x, Newton(x, s));
  }
  // The estimate can be one too high: x = 1000 gives 252 / 8 + 1 = 32, whose square 1024 exceeds
  // x, so 31 is returned.
  return u64(t) * t > x ? t - 1 : t;
}

double ATan(double x) {
  if (x < 0) return -ATan(-x);
  if (x > 1) return std::numbers::pi / 2 - ATan(1 / x);
  if (x < 0.5) {
    // x - x^3/3 + x^5/5 - ... - x^19/19
    const double x2 = x * x;
    double term = x, sum = 0;
    for (int n = 1; n <= 19; n += 2, term *= x2) sum += ((n / 2) % 2 ? -term : term) / n;
    return sum;
  }
  static const std::array<double, 20> c = MakeAroundOne();
  const double e = x - 1;
  double sum = 0;
  // Horner's scheme from the highest power down; multiplying after each addition leaves c[1] * e
  // as the lowest term.
  for (int n = 19; n >= 1; --n) sum = (sum + c[n]) * e;
  return std::numbers::pi / 4 + sum;
}

double ATan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  if (ax < 1e-8 && ay < 1e-8) return 0;
  // Dividing the smaller side by the larger keeps the ratio within 1 and the divisor above zero.
  // For y = 1, x = -1 this gives pi/4, and the next step turns it into 3 pi/4.
  double f = ax > ay ? ATan(ay / ax) : std::numbers::pi / 2 - ATan(ax / ay);
  if (x < 0)
    f = y < 0 ? f - std::numbers::pi : std::numbers::pi - f;
  else if (y < 0)
    f = -f;
  return std::clamp(f, -std::numbers::pi, std::numbers::pi);
}

}  // namespace KOB
