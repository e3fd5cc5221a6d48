/*
 * Does exact integer geometry on points, boxes, circles, segments and polygons. Boxes are
 * half-open: min belongs to the box, max does not, which is why single points are widened by Inc
 * and far corners pulled back by Dec. Side tests reduce to the sign of a cross product computed in
 * 128 bits, and the polygon tests build on the segment test. The functions share no mutable state.
 * Results too large for their type either wrap (point sums) or stop at the largest s64 (squared
 * distances).
 */
#include "KOB/crGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KOB/crMath.h"

namespace KOB {

namespace {

// Products of coordinate differences need up to 66 bits; 128-bit integers keep every test exact
// over the whole 32-bit range.
using Wide = __int128;

// Keeps the low 32 bits by going through unsigned, so overflow is defined: Inc(2147483647) gives
// -2147483648.
s32 Wrap(s64 v) { return s32(u32(u64(v))); }
s32 Dec(s32 v) { return Wrap(s64(v) - 1); }
s32 Inc(s32 v) { return Wrap(s64(v) + 1); }

int Sign(Wide v) { return (v > 0) - (v < 0); }

// The line through p and q at x: a*x.x + b*x.y + c.
Wide Line(const Point& p, const Point& q, const Point& x) {
  // The result is zero on the line and its sign tells the side: p (0,0), q (4,0), x (1,2) gives a
  // = 0, b = -4 and -8.
  const Wide a = Wide(q.y) - p.y, b = Wide(p.x) - q.x;
  const Wide c = -(a * p.x + b * p.y);
  return a * x.x + b * x.y + c;
}

// a*a + b*b <= r*r for magnitudes below 2^32 without overflow.
bool SumSqAtMost(u64 a, u64 b, u64 r) {
  const u64 rr = r * r;  // r < 2^32 when it came from a s32 radius
  const u64 aa = a * a;
  if (aa > rr) return false;
  // Comparing with the remainder avoids the sum aa + bb, which can pass 64 bits; the test above
  // keeps rr - aa from going below zero.
  return b * b <= rr - aa;
}

u64 Abs(s64 v) { return v < 0 ? u64(-v) : u64(v); }

// Positive when q lies counterclockwise of k as seen from c, with y pointing up: c (0,0), k (1,0),
// q (0,1) gives 1.
Wide Cross(const Point& c, const Point& k, const Point& q) {
  return (Wide(k.x) - c.x) * (Wide(q.y) - c.y) - (Wide(k.y) - c.y) * (Wide(q.x) - c.x);
}

Wide DistSq(const Point& a, const Point& b) {
  const Wide dx = Wide(a.x) - b.x, dy = Wide(a.y) - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// The height is a marker as well as a number: if either operand has none, the result has none,
// rather than a sum with the marker in it.
Point Point::operator+(const Point& o) const {
  return {Wrap(s64(x) + o.x), Wrap(s64(y) + o.y),
          z == kNoHeight || o.z == kNoHeight ? kNoHeight : Wrap(s64(z) + o.z)};
}

Point Point::operator-(const Point& o) const {
  return {Wrap(s64(x) - o.x), Wrap(s64(y) - o.y),
          z == kNoHeight || o.z == kNoHeight ? kNoHeight : Wrap(s64(z) - o.z)};
}

Point Point::Rotate(s32 degrees) const {
  // Unsigned arithmetic makes an overflowing product wrap instead of being undefined. The result
  // is right only while the scaled sums fit in 32 signed bits; the height passes through.
  const u32 s = u32(Sin(degrees)), c = u32(Cos(degrees));
  return {s32(u32(x) * c - u32(y) * s) / kFixedOne, s32(u32(y) * c + u32(x) * s) / kFixedOne, z};
}

s64 Point::DistSq2D(const Point& o) const {
  // Differences below 2^32 square within 64 bits; only their sum can pass the s64 range.
  constexpr s64 kMax = std::numeric_limits<s64>::max();
  const u64 dx = Abs(s64(x) - o.x), dy = Abs(s64(y) - o.y);
  const u64 sx = dx * dx, sy = dy * dy;
  // The first test must come first: only when sx is at most kMax can kMax - sx be formed without
  // wrapping.
  return sx > u64(kMax) || sy > u64(kMax) - sx ? kMax : s64(sx + sy);
}

s64 Point::Len() const {
  const u64 ax = Abs(x), ay = Abs(y);
  // Each square is below 2^62, so even three of them fit in 64 bits.
  u64 sum = ax * ax + ay * ay;
  if (z != kNoHeight) sum += Abs(z) * Abs(z);
  // The double root is only an estimate for large sums. The two loops correct it to the exact
  // floor, so (1,1) without height has length 1.
  u64 r = u64(std::sqrt(double(sum)));
  while (Wide(r) * Wide(r) > Wide(sum)) --r;
  while (Wide(r + 1) * Wide(r + 1) <= Wide(sum)) ++r;
  return s64(r);
}

s32 Point::AngleTo(const Point& to) const {
  // A shade below pi / 180: the directions of whole multiples of 45 degrees come out a shade
  // above the whole degree and never truncate to the degree below it.
  constexpr double kRadiansPerDegree = 0.017453292519943278;
  const double radians = std::atan2(double(s64(to.y) - y), double(s64(to.x) - x));
  const s32 degrees = s32(radians / kRadiansPerDegree);
  // atan2 gives -180 to 180 degrees, folded here into 0 to 359: a target straight down in y gives
  // -90, so 270. Equal points give 0.
  return degrees < 0 ? degrees + 360 : degrees;
}

Box::Box(const Point& p) : min(p), max(Inc(p.x), Inc(p.y), kNoHeight) {}

bool Box::Contains(const Point& p) const {
  return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y && min.z <= p.z && p.z < max.z;
}

bool Box::Contains2D(const Point& p) const {
  return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y;
}

int Box::Classify(const Box& o) const {
  if (IsEmpty() || o.IsEmpty()) return 0;
  if (min.x >= o.max.x || min.y >= o.max.y || min.z >= o.max.z || o.min.x >= max.x ||
      o.min.y >= max.y || o.min.z >= max.z)
    return 0;
  // Returns 1 when o lies wholly inside this box, 2 for any other overlap, including o enclosing
  // this one. Since max is exclusive, o's last point is max - 1: against x 0 to 10, an o ending at
  // 10 tests 9 and fits, one ending at 11 tests 10 and does not.
  return Contains(o.min) && Contains(Point(Dec(o.max.x), Dec(o.max.y), Dec(o.max.z))) ? 1 : 2;
}

int Box::Classify2D(const Box& o) const {
  if (IsEmpty() || o.IsEmpty()) return 0;
  if (min.x >= o.max.x || min.y >= o.max.y || o.min.x >= max.x || o.min.y >= max.y) return 0;
  return Contains2D(o.min) && Contains2D(Point(Dec(o.max.x), Dec(o.max.y))) ? 1 : 2;
}

void Box::Union(const Box& o) {
  if (o.IsEmpty()) return;
  if (IsEmpty()) {
    *this = o;
    return;
  }
  // Heights are merged only when both boxes have them; one flat box makes the union flat.
  const bool both3D = Is3D() && o.Is3D();
  min.x = std::min(min.x, o.min.x);
  min.y = std::min(min.y, o.min.y);
  max.x = std::max(max.x, o.max.x);
  max.y = std::max(max.y, o.max.y);
  if (both3D) {
    min.z = std::min(min.z, o.min.z);
    max.z = std::max(max.z, o.max.z);
  } else {
    min.z = max.z = kNoHeight;
  }
}

void Box::Include(const Point& p) {
  if (IsEmpty()) {
    *this = Box(p);
    return;
  }
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  // Max is exclusive, so it must pass the point: including x = 9 in 0 to 5 gives 0 to 10.
  max.x = std::max(max.x, Inc(p.x));
  max.y = std::max(max.y, Inc(p.y));
  if (Is3D() && p.z != kNoHeight) {
    min.z = std::min(min.z, p.z);
    max.z = std::max(max.z, Inc(p.z));
  } else {
    min.z = max.z = kNoHeight;
  }
}

void Box::Intersection(const Box& a, const Box& b, Box& out) {
  const bool both3D = a.Is3D() && b.Is3D();
  // Building in a local lets out be the same object as a or b. Disjoint inputs are not normalised:
  // x 0 to 5 with 8 to 10 gives min 8, max 5.
  Box r;
  r.min.x = std::max(a.min.x, b.min.x);
  r.min.y = std::max(a.min.y, b.min.y);
  r.max.x = std::min(a.max.x, b.max.x);
  r.max.y = std::min(a.max.y, b.max.y);
  if (both3D) {
    r.min.z = std::max(a.min.z, b.min.z);
    r.max.z = std::min(a.max.z, b.max.z);
  } else {
    r.min.z = r.max.z = kNoHeight;
  }
  out = r;
}

bool Circle::Contains(const Point& p) const {
  return SumSqAtMost(Abs(s64(p.x) - center.x), Abs(s64(p.y) - center.y), Abs(radius));
}

int Circle::Intersects(const Box& b) const {
  const s64 cx = center.x, cy = center.y, r = radius;
  if (cx + r < b.min.x || cy + r < b.min.y || cx - r >= b.max.x || cy - r >= b.max.y) return 0;
  const u64 x1 = Abs(cx - b.min.x), x2 = Abs(cx - b.max.x), y1 = Abs(cy - b.min.y),
            y2 = Abs(cy - b.max.y);
  const u64 rr = Abs(r);
  // If the farthest corner is within the radius, the whole box is: 1. If only the nearest corner
  // is, they overlap in part: 2.
  if (SumSqAtMost(std::max(x1, x2), std::max(y1, y2), rr)) return 1;
  if (SumSqAtMost(std::min(x1, x2), std::min(y1, y2), rr)) return 2;
  // Catches a circle that reaches through a side, or has its centre inside, without covering a
  // corner. Centre (5,-2), radius 3 against 0 to 10 on both axes misses the nearest corner (29 >
  // 9), but the next test finds it.
  if (cx >= b.min.x - r && cx < b.max.x + r && cy >= b.min.y && cy < b.max.y) return 2;
  if (cx >= b.min.x && cx < b.max.x && cy >= b.min.y - r && cy < b.max.y + r) return 2;
  return 0;
}

// The pairs are not interchangeable: P1 or P2 may touch the other line, P3 and P4 may not.
// (0,0)-(4,0) against (2,-1)-(2,0) is false, swapped it is true.
bool SegmentsCross(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
  // P3 and P4 strictly on opposite sides of the line P1-P2.
  if (Sign(Line(p1, p2, p3)) * Sign(Line(p1, p2, p4)) >= 0) return false;
  // L(P1) * L(P2) <= 1: opposite sides, an end on the line, or both values 1 or both -1.
  const Wide l1 = Line(p3, p4, p1), l2 = Line(p3, p4, p2);
  if (Sign(l1) * Sign(l2) <= 0) return true;
  return (l1 == 1 && l2 == 1) || (l1 == -1 && l2 == -1);
}

bool SegmentCrossesPolygon(const Point& p1, const Point& p2, const Point* polygon, int count) {
  if (!polygon || count < 3) return false;
  // Starting prev at the last vertex includes the closing edge. A segment wholly inside crosses no
  // edge and gives false.
  for (int i = 0, prev = count - 1; i < count; prev = i++)
    if (SegmentsCross(p1, p2, polygon[prev], polygon[i])) return true;
  return false;
}

bool PointInConvexPolygon(const Point& p, const Point* polygon, int count) {
  if (!polygon || count < 3) return false;
  // Points on an edge count as inside for either winding.
  bool allNonNegative = true, allNonPositive = true;
  for (int i = 0, prev = count - 1; i < count; prev = i++) {
    const Point& v = polygon[prev];
    const Point& w = polygon[i];
    const Wide s = (Wide(p.y) - v.y) * (Wide(w.x) - v.x) - (Wide(p.x) - v.x) * (Wide(w.y) - v.y);
    if (s < 0) allNonNegative = false;
    if (s > 0) allNonPositive = false;
  }
  return allNonNegative || allNonPositive;
}

bool PolygonsOverlap(const Point* a, int countA, const Point* b, int countB) {
  if (!a || !b || countA < 3 || countB < 3) return false;
  for (int i = 0, prev = countA - 1; i < countA; prev = i++)
    if (SegmentCrossesPolygon(a[i], a[prev], b, countB)) return true;
  // Covers one polygon lying wholly inside the other, where no edges cross; one vertex of each is
  // then enough. Both polygons must be convex for this test.
  return PointInConvexPolygon(a[0], b, countB) || PointInConvexPolygon(b[0], a, countA);
}

s64 SegmentPointDistanceSq(const Point& a, const Point& b, const Point& p) {
  const Wide dx = Wide(b.x) - a.x, dy = Wide(b.y) - a.y;
  const Wide t = (Wide(p.x) - a.x) * dx + (Wide(p.y) - a.y) * dy;
  const Wide len = dx * dx + dy * dy;
  Wide nx, ny;
  // Also takes a segment of zero length, where t and len are both 0, so the division below never
  // sees a zero len.
  if (t <= 0) {
    nx = a.x, ny = a.y;
  } else if (t > len) {
    nx = b.x, ny = b.y;
  } else {
    // The nearest point is truncated to whole coordinates, so the distance is approximate. For
    // (0,0)-(10,0) and p (3,4), s is 1228 and nx is 2, giving 17 where the exact value is 16.
    const Wide s = t * 4096 / len;  // 0 to 4096
    nx = a.x + dx * s / 4096;
    ny = a.y + dy * s / 4096;
  }
  const Wide ex = p.x - nx, ey = p.y - ny;
  const Wide d = ex * ex + ey * ey;
  return d > Wide(std::numeric_limits<s64>::max()) ? std::numeric_limits<s64>::max() : s64(d);
}

// Walks around the outside from the point with the highest y (lowest x on ties), clockwise with y
// up. The input must not lie in out, which is cleared first; fewer than three points leave it
// empty.
void ConvexHull(const Point* points, int count, std::vector<Point>& out) {
  out.clear();
  if (!points || count < 3) return;
  int start = 0;
  for (int i = 1; i < count; ++i)
    if (points[i].y > points[start].y ||
        (points[i].y == points[start].y && points[i].x < points[start].x))
      start = i;
  out.push_back(points[start]);
  Point current = points[start];
  // Every step appends a different input point; the bound ends degenerate inputs.
  for (int step = 0; step < count; ++step) {
    const Point* k = nullptr;
    for (int i = 0; i < count; ++i) {
      const Point& q = points[i];
      if (q == current) continue;
      if (!k) {
        k = &q;
        continue;
      }
      const Wide turn = Cross(current, *k, q);
      // Takes the most counterclockwise candidate, so no point is left outside the edge. On a tie
      // the farther one wins, which drops points in the middle of an edge.
      if (turn > 0 || (turn == 0 && DistSq(current, q) > DistSq(current, *k))) k = &q;
    }
    if (!k) return;
    // Back at the start the hull is closed; the first point is not repeated at the end.
    if (k->x == out.front().x && k->y == out.front().y) return;
    out.push_back(*k);
    current = *k;
  }
}

}  // namespace KOB
