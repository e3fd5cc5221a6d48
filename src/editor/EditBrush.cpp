// The stroke weighting, the weight rules and the placement table.
#include "editor/EditBrush.h"

#include <algorithm>
#include <cmath>

#include "KOB/crMath.h"

namespace EDIT {

namespace {

s32 g_ChangeHeightStrength = 0;
s32 g_PlacementTable[100];

// floor(sqrt(x)) for any non-negative 64-bit x.
KOB::u64 ISqrt64(KOB::u64 x) {
  if (x <= 0xFFFFFFFFu) return KOB::ISqrt(u32(x));
  KOB::u64 r = KOB::u64(std::sqrt(double(x)));
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return r;
}

// Largest coordinate magnitude for which the segment distance fits in 64-bit arithmetic: the
// differences stay below 2^23, so the projection's t * 4096 stays below 2^60.
constexpr KOB::s64 kFastLimit = KOB::s64(1) << 21;

// The same squared distance as KOB::SegmentPointDistanceSq (the projection quantised to 1/4096
// of the segment, truncating), for coordinates within kFastLimit.
struct Segment {
  KOB::s64 ax, ay, dx, dy, len;
  KOB::s64 DistSq(KOB::s64 px, KOB::s64 py) const {
    const KOB::s64 t = (px - ax) * dx + (py - ay) * dy;
    KOB::s64 nx, ny;
    if (t <= 0) {
      nx = ax, ny = ay;
    } else if (t > len) {
      nx = ax + dx, ny = ay + dy;
    } else {
      const KOB::s64 s = t * 4096 / len;
      nx = ax + dx * s / 4096;
      ny = ay + dy * s / 4096;
    }
    const KOB::s64 ex = px - nx, ey = py - ny;
    return ex * ex + ey * ey;
  }
};

bool Within(KOB::s64 v) { return v > -kFastLimit && v < kFastLimit; }

}  // namespace

void AddStrengthWeight(float f, float& cell) {
  cell = std::min(1.0f, cell + float(g_ChangeHeightStrength) / 100.0f * f);
}
void SetChangeHeightStrength(s32 strength) { g_ChangeHeightStrength = strength; }
s32 GetChangeHeightStrength() { return g_ChangeHeightStrength; }

void MarkFullWeight(float f, float& cell) {
  if (f >= 1.0f) cell = 1.0f;
}

void AccumulateStroke(float* weights, s32 n, s32 s, const KOB::Point& a, const KOB::Point& b,
                      s32 ri, s32 ro, WeightRule rule) {
  if (!weights || n <= 0 || s <= 0 || !rule) return;
  using KOB::s64;
  const s64 x0 = s64(std::min(a.x, b.x)) - ro, y0 = s64(std::min(a.y, b.y)) - ro;
  const s64 x1 = s64(std::max(a.x, b.x)) + ro, y1 = s64(std::max(a.y, b.y)) + ro;
  const s64 c0 = std::max<s64>(x0 / s, 0), c1 = std::min<s64>(x1 / s, n - 1);
  const s64 r0 = std::max<s64>(y0 / s, 0), r1 = std::min<s64>(y1 / s, n - 1);
  if (c0 > c1 || r0 > r1) return;

  // d <= ri exactly when dsq < (ri + 1)^2, d > ro exactly when dsq >= (ro + 1)^2 (d the
  // integer root), so the root is taken only on the ramp between.
  const s64 inner = std::max<s64>(ri, -1), outer = std::max<s64>(ro, -1);
  const s64 fullBelow = (inner + 1) * (inner + 1), zeroFrom = (outer + 1) * (outer + 1);
  const float span = float(ro - ri);
  // A zero falloff leaves a weight of [0, 1] as it is under both rules of the brushes.
  const bool skipZero = rule == AddStrengthWeight || rule == MarkFullWeight;
  const bool fast = Within(x0) && Within(x1) && Within(y0) && Within(y1) &&
                    Within(c1 * s) && Within(r1 * s);
  const Segment seg{a.x, a.y, s64(b.x) - a.x, s64(b.y) - a.y,
                    (s64(b.x) - a.x) * (s64(b.x) - a.x) + (s64(b.y) - a.y) * (s64(b.y) - a.y)};

  for (s64 r = r0; r <= r1; ++r) {
    float* row = weights + r * n;
    for (s64 c = c0; c <= c1; ++c) {
      const s64 dsq = fast ? seg.DistSq(c * s, r * s)
                           : KOB::SegmentPointDistanceSq(a, b, KOB::Point(s32(c * s), s32(r * s)));
      float f;
      if (dsq < fullBelow) {
        f = 1.0f;
      } else if (dsq >= zeroFrom) {
        if (skipZero) continue;
        f = 0.0f;
      } else {
        const s64 d = s64(ISqrt64(KOB::u64(dsq)));
        f = 1.0f - float(d - ri) / span;
      }
      float& w = row[c];
      rule(f, w);
      w = std::clamp(w, 0.0f, 1.0f);
    }
  }
}

void SeedPlacementTable(s32 seed) {
  g_PlacementTable[0] = seed;
  for (s32 i = 1; i < 100; ++i) {
    const s32 prev = g_PlacementTable[i - 1];
    // Arithmetic shift of the signed value; products wrap modulo 2^32.
    g_PlacementTable[i] = s32(1812433253u * u32(prev ^ (prev >> 30)) + u32(i));
  }
}

s32 PlacementRandom(s32 seed, s32 upper, s32 lower, s32 column, s32 row) {
  if (upper == lower) return lower;
  const u32 shifted = u32(seed) << 10;
  const u32 h = column % 2 == 0 ? ((shifted ^ u32(column)) * 4u) ^ u32(row)
                                : ((shifted ^ u32(row)) * 4u) ^ u32(column);
  const u32 i = (h << 5) % 100u;
  return s32(u32(lower) + u32(g_PlacementTable[i]) % (u32(upper) - u32(lower)));
}

}  // namespace EDIT
