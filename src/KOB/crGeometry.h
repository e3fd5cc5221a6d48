// Integer geometry of the world: points, half-open boxes, circles and convex polygons (x and y).
#pragma once
#include <vector>

#include "KOB/crTypes.h"

namespace KOB {

// A z of kNoHeight: the point stands on the terrain; a box with it has no height range.
constexpr s32 kNoHeight = 0x7FFFFFFF;

struct Point {
  constexpr Point() = default;
  constexpr Point(s32 px, s32 py, s32 pz = kNoHeight) : x(px), y(py), z(pz) {}
  bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
  // Components wrap on overflow; z is kNoHeight when either z is.
  Point operator+(const Point& o) const;
  Point operator-(const Point& o) const;
  // Squared distance in x and y, computed in 64 bits without wrapping: exact up to the largest
  // s64, which stands for every distance beyond it (points near opposite corners of the range).
  s64 DistSq2D(const Point& o) const;
  // Length as a vector: sqrt(x*x + y*y), plus z*z when z is set, exact in 64 bits, truncated.
  s64 Len() const;
  // Direction towards another point in whole degrees 0 .. 359: 0 along +x, 90 along +y; the
  // degrees are truncated toward zero and a negative result has 360 added. Equal points give 0.
  // The differences are taken without wrapping.
  s32 AngleTo(const Point& to) const;
  // x and y turned about the origin by whole degrees with the fixed-point sine and cosine
  // (4096 = 1.0): 32-bit products that wrap, divisions truncating; z kept.
  Point Rotate(s32 degrees) const;

  s32 x = 0, y = 0, z = kNoHeight;
};

// [min, max) on each axis. Empty when min equals max; 3-D only when neither z bound is kNoHeight.
// Operations never normalise: the intersection of disjoint boxes has min above max somewhere.
struct Box {
  constexpr Box() = default;
  constexpr Box(const Point& lo, const Point& hi) : min(lo), max(hi) {}
  // The unit cell of a point: always a 2-D box.
  explicit Box(const Point& p);

  bool Is3D() const { return min.z != kNoHeight && max.z != kNoHeight; }
  bool IsEmpty() const { return min == max; }
  bool Contains(const Point& p) const;
  bool Contains2D(const Point& p) const;
  // 0 disjoint (or either box empty), 1 other lies wholly inside, 2 partial overlap.
  int Classify(const Box& other) const;
  int Classify2D(const Box& other) const;
  void Union(const Box& other);
  void Include(const Point& p);
  static void Intersection(const Box& a, const Box& b, Box& out);
  void Intersect(const Box& other) { Intersection(*this, other, *this); }

  Point min, max;
};

// A circle in x and y.
struct Circle {
  constexpr Circle() = default;
  constexpr Circle(const Point& c, s32 r) : center(c), radius(r) {}
  bool Contains(const Point& p) const;
  // 0 disjoint, 1 the box lies wholly inside, 2 partial overlap.
  int Intersects(const Box& box) const;

  Point center;
  s32 radius = 0;
};

// Polygons: count points, edges from each point to the next and from the last to the first.
bool SegmentsCross(const Point& p1, const Point& p2, const Point& p3, const Point& p4);
bool SegmentCrossesPolygon(const Point& p1, const Point& p2, const Point* polygon, int count);
// Inside or on the edge of a convex polygon of either winding.
bool PointInConvexPolygon(const Point& p, const Point* polygon, int count);
bool PolygonsOverlap(const Point* a, int countA, const Point* b, int countB);
// Squared distance from p to the segment a-b (saturates at the largest s64).
s64 SegmentPointDistanceSq(const Point& a, const Point& b, const Point& p);
// Gift wrapping from the point of greatest y (then smallest x); fewer than 3 points: empty.
void ConvexHull(const Point* points, int count, std::vector<Point>& out);

}  // namespace KOB
