#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KOB/crGeometry.h"
#include "KOB/crMath.h"

using namespace KOB;

namespace {
constexpr s32 N = kNoHeight;
Box B(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) { return Box({x0, y0, z0}, {x1, y1, z1}); }
}  // namespace

TEST(Geometry, PointsAndUnitCells) {
  EXPECT_EQ(Point(), Point(0, 0, N));
  EXPECT_EQ(Point(1, 2, 3) + Point(10, 20, 30), Point(11, 22, 33));
  EXPECT_EQ(Point(1, 2, 3) - Point(10, 20, N), Point(-9, -18, N));
  EXPECT_EQ(Point(0x7FFFFFFF, 0, 0) + Point(1, 0, 0), Point(s32(0x80000000u), 0, 0));  // wraps
  EXPECT_EQ(Point(3, 4).DistSq2D(Point(0, 0, 7)), 25);

  Box cell(Point(5, 7, 100));
  EXPECT_EQ(cell.min, Point(5, 7, 100));
  EXPECT_EQ(cell.max, Point(6, 8, N));
  EXPECT_FALSE(cell.Is3D());
  EXPECT_TRUE(cell.Contains2D(Point(5, 7, -12345)));
  EXPECT_FALSE(cell.Contains2D(Point(6, 7)));
  EXPECT_TRUE(Box().IsEmpty());
}

// Whole degrees 0 .. 359, truncated: a direction just short of a degree never counts as it.
TEST(Geometry, AngleToTruncatesIntoZeroTo359) {
  const s32 M = 0x7FFFFFFF;
  struct Case {
    Point from, to;
    s32 expected;
  } cases[] = {
      {{0, 0}, {1000, 575}, 29},     // 29.9 degrees
      {{0, 0}, {400, 230}, 29},      // 29.9 degrees: a neighbour sample 230 above, 400 away
      {{0, 0}, {400, -230}, 331},    // and 230 below
      {{0, 0}, {1000, 1020}, 45},    // 45.57 degrees
      {{0, 0}, {1000, 0}, 0},        // the four axes
      {{0, 0}, {0, 1000}, 90},
      {{0, 0}, {-1000, 0}, 180},
      {{0, 0}, {0, -1000}, 270},     // towards -y: never -90
      {{5, 5}, {5, -5}, 270},
      {{0, 0}, {1, 1}, 45},          // exact multiples of 45 stay whole
      {{0, 0}, {-1, 1}, 135},
      {{0, 0}, {-7, -7}, 225},
      {{0, 0}, {3, -3}, 315},
      {{-M, -M}, {M, M}, 45},
      {{0, 0}, {1000, -1}, 0},       // -0.06 degrees truncates to 0, not 359
      {{0, 0}, {-1000, -1}, 181},    // -179.94 degrees
      {{0, 0}, {-1000, 1}, 179},
      {{0, 0}, {10, 1}, 5},
      {{0, 0}, {-10, -1}, 186},
      {{7, 7, 100}, {7, 7, -100}, 0},  // equal in x and y; z plays no part
      {{-M - 1, 0}, {M, 0}, 0},      // differences beyond 32 bits do not wrap
      {{M, 0}, {-M - 1, 0}, 180},
      {{0, M}, {0, -M - 1}, 270},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.from.AngleTo(c.to), c.expected)
        << "(" << c.from.x << ", " << c.from.y << ") to (" << c.to.x << ", " << c.to.y << ")";
}

// Three-dimensional when z is set, exact in 64 bits and truncated.
TEST(Geometry, LenOfAVector) {
  const s32 M = 0x7FFFFFFF;
  struct Case {
    Point v;
    s64 expected;
  } cases[] = {
      {{3, 4}, 5},
      {{3, 4, 0}, 5},
      {{3000, 0, -2000}, 3605},  // sqrt(13,000,000) = 3605.55
      {{2, 3, 6}, 7},
      {{1, 1}, 1},
      {{0, 0}, 0},
      {{-M - 1, 0}, 2147483648LL},
      {{M, M, M}, 3037000498LL},   // z = 0x7FFFFFFF is no height: sqrt(2) * (2^31 - 1)
      {{M, M, -M}, 3719550785LL},  // sqrt(3) * (2^31 - 1), beyond an int
      {{-M - 1, -M - 1, -M - 1}, 3719550786LL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.v.Len(), c.expected) << c.v.x << ", " << c.v.y << ", " << c.v.z;
  // A well's height against a pointer on the ground: the difference keeps z.
  EXPECT_EQ((Point(6000, 6000, 1000) - Point(3000, 6000, 3000)).Len(), 3605);
  EXPECT_EQ((Point(6000, 6000, 1000) - Point(3000, 6000)).Len(), 3000);
}

TEST(Geometry, BoxClassify) {
  const Box t = B(0, 0, 0, 10, 10, 10);
  struct Case {
    Box other;
    int classify, classify2D;
  } cases[] = {
      {B(2, 2, 2, 5, 5, 5), 1, 1},    {B(0, 0, 0, 10, 10, 10), 1, 1},
      {B(5, 5, 5, 15, 15, 15), 2, 2}, {B(10, 0, 0, 20, 10, 10), 0, 0},  // touching: disjoint
      {B(2, 2, 20, 5, 5, 30), 0, 1},  {B(-5, 2, 2, 0, 5, 5), 0, 0},
      {B(3, 3, 3, 3, 3, 3), 0, 0},  // empty
      {B(2, 2, 5, 5, 5, 15), 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.Classify(c.other), c.classify) << c.other.min.x << "," << c.other.min.z;
    EXPECT_EQ(t.Classify2D(c.other), c.classify2D) << c.other.min.x << "," << c.other.min.z;
  }
  EXPECT_EQ(Box().Classify(t), 0);
}

TEST(Geometry, BoxUnionIncludeIntersection) {
  Box a = B(0, 0, 0, 10, 10, 10);
  a.Union(B(5, -5, -3, 20, 5, 4));
  EXPECT_EQ(a.min, Point(0, -5, -3));
  EXPECT_EQ(a.max, Point(20, 10, 10));
  EXPECT_TRUE(a.Is3D());
  a.Union(B(0, 0, N, 1, 1, N));
  EXPECT_FALSE(a.Is3D());
  EXPECT_EQ(a.max, Point(20, 10, N));
  Box empty;
  empty.Union(B(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(empty.max, Point(4, 5, 6));
  empty.Union(Box());
  EXPECT_EQ(empty.max, Point(4, 5, 6));

  Box inc;
  inc.Include(Point(3, 4, 5));
  EXPECT_EQ(inc.min, Point(3, 4, 5));
  EXPECT_EQ(inc.max, Point(4, 5, N));
  inc.Include(Point(-1, 10, 7));
  EXPECT_EQ(inc.min, Point(-1, 4, N));
  EXPECT_EQ(inc.max, Point(4, 11, N));
  Box b3 = B(0, 0, 0, 1, 1, 1);
  b3.Include(Point(5, 5, 9));
  EXPECT_EQ(b3.max, Point(6, 6, 10));
  b3.Include(Point(5, 5));
  EXPECT_FALSE(b3.Is3D());

  Box out;
  Box::Intersection(B(0, 0, 0, 10, 10, 10), B(20, 5, 5, 30, 15, 15), out);
  EXPECT_EQ(out.min, Point(20, 5, 5));
  EXPECT_EQ(out.max, Point(10, 10, 10));
  Box c = B(0, 0, 0, 10, 10, 10);
  c.Intersect(B(2, 2, N, 5, 5, N));
  EXPECT_EQ(c.min, Point(2, 2, N));
  EXPECT_EQ(c.max, Point(5, 5, N));
}

TEST(Geometry, CircleContainsAndIntersects) {
  const Circle c(Point(0, 0), 100);
  EXPECT_TRUE(c.Contains(Point(60, 80)));
  EXPECT_FALSE(c.Contains(Point(61, 80)));
  struct Case {
    Box box;
    int expected;
  } cases[] = {
      {B(-10, -10, N, 10, 10, N), 1},      // wholly inside
      {B(50, 50, N, 200, 200, N), 2},      // the edge crosses it
      {B(-200, -5, N, 200, 5, N), 2},      // a band through the center
      {B(90, 90, N, 120, 120, N), 0},      // inside the bounding square, outside the circle
      {B(101, 0, N, 150, 10, N), 0},       // beyond the bounding square
      {B(-500, -500, N, 500, 500, N), 2},  // the box holds the circle
  };
  for (const Case& k : cases) EXPECT_EQ(c.Intersects(k.box), k.expected) << k.box.min.x;
}

// Squared distances across the whole coordinate range never wrap: a sum past the s64 range
// stands at its largest value instead of turning negative (which read as "near").
TEST(Geometry, SquaredDistancesOfFarPointsDoNotWrap) {
  constexpr s32 lo = std::numeric_limits<s32>::min(), hi = std::numeric_limits<s32>::max();
  constexpr s64 kMax = std::numeric_limits<s64>::max();
  struct Case {
    Point a, b;
    s64 expected;
  } cases[] = {
      {Point(-1518500249, 0), Point(1518500250, 0), s64(3037000499) * 3037000499},  // just fits
      {Point(0, 0), Point(hi, hi), 2 * s64(hi) * hi},
      {Point(lo, 0), Point(hi, 0), kMax},                // (2^32 - 1)^2 alone is past the range
      {Point(lo, lo), Point(hi, hi), kMax},              // 2^65 - 2^34 + 2 wrapped negative
      {Point(-1500000000, -1500000000), Point(1500000000, 1500000000), kMax},  // 1.8e19
      {Point(0, -1500000000), Point(852516352, 1500000000), kMax},  // each square fits, the sum not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.DistSq2D(c.b), c.expected) << c.a.x << "," << c.a.y;
    EXPECT_EQ(c.b.DistSq2D(c.a), c.expected) << c.a.x << "," << c.a.y;
  }
}

// Products of coordinates that overflowed 32 bits (and, for crossing tests, 64 bits).
TEST(Geometry, LargeCoordinatesDoNotOverflow) {
  const Circle big(Point(0, 0), 46000);             // radius^2 still fits 32 bits
  EXPECT_FALSE(big.Contains(Point(40000, 40000)));  // 3.2e9: wrapped negative in 32 bits
  EXPECT_TRUE(big.Contains(Point(30000, 30000)));
  EXPECT_EQ(
      Circle(Point(-2000000000, 0), 2000000000).Intersects(B(1900000000, 0, N, 2000000000, 10, N)),
      0);
  EXPECT_EQ(Point(-1500000000, 0).DistSq2D(Point(1500000000, 0)), 9000000000000000000LL);

  struct Case {
    Point a, b, p;
    s64 expected;
  } cases[] = {
      {{0, 0}, {100000, 0}, {50000, 60000}, 3600000000LL},  // beyond 2^31
      {{0, 0}, {10, 0}, {5, 3}, 9},
      {{0, 0}, {10, 0}, {-3, 4}, 25},  // before A
      {{0, 0}, {10, 0}, {13, 4}, 25},  // beyond B
      {{0, 0}, {0, 0}, {3, 4}, 25},    // a point segment
      {{-2000000000, 0}, {2000000000, 0}, {0, 2000000000}, 4000000000000000000LL},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentPointDistanceSq(c.a, c.b, c.p), c.expected);

  const s32 M = 2000000000;
  EXPECT_TRUE(SegmentsCross({-M, -M}, {M, M}, {-M, M}, {M, -M}));
  EXPECT_FALSE(SegmentsCross({-M, -M}, {M, M}, {-M, M}, {-M + 1, M}));
  const Point square[] = {{-M, -M}, {M, -M}, {M, M}, {-M, M}};
  EXPECT_TRUE(PointInConvexPolygon({0, 0}, square, 4));
  EXPECT_TRUE(PointInConvexPolygon({M - 1, -M + 1}, square, 4));
  EXPECT_FALSE(PointInConvexPolygon({M, M + 1}, square, 4));
}

TEST(Geometry, Segments) {
  // P3 on the line P1-P2: the first test needs strictly opposite sides.
  EXPECT_FALSE(SegmentsCross({0, 0}, {10, 0}, {5, 0}, {5, 5}));
  // P1 on the line P3-P4 with P3, P4 on opposite sides of P1-P2: accepted.
  EXPECT_TRUE(SegmentsCross({5, 0}, {5, 10}, {0, 0}, {10, 0}));
  EXPECT_TRUE(SegmentsCross({0, 0}, {10, 10}, {0, 10}, {10, 0}));
  EXPECT_FALSE(SegmentsCross({0, 0}, {1, 1}, {0, 10}, {10, 0}));  // lines cross beyond the ends

  const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(SegmentCrossesPolygon({5, 5}, {20, 5}, square, 4));
  EXPECT_FALSE(SegmentCrossesPolygon({2, 2}, {8, 8}, square, 4));
  EXPECT_FALSE(SegmentCrossesPolygon({5, 5}, {20, 5}, square, 2));
  EXPECT_FALSE(SegmentCrossesPolygon({5, 5}, {20, 5}, nullptr, 4));
}

TEST(Geometry, Polygons) {
  const Point cw[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const Point ccw[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (const Point* poly : {cw, ccw}) {
    EXPECT_TRUE(PointInConvexPolygon({5, 5}, poly, 4));
    EXPECT_TRUE(PointInConvexPolygon({0, 5}, poly, 4));    // on an edge, either winding
    EXPECT_TRUE(PointInConvexPolygon({10, 10}, poly, 4));  // a corner
    EXPECT_FALSE(PointInConvexPolygon({11, 5}, poly, 4));
  }
  EXPECT_FALSE(PointInConvexPolygon({5, 5}, cw, 2));
  EXPECT_FALSE(PointInConvexPolygon({5, 5}, nullptr, 4));

  const Point inner[] = {{2, 2}, {4, 2}, {4, 4}};
  const Point far[] = {{20, 20}, {30, 20}, {30, 30}};
  const Point across[] = {{5, -5}, {15, 5}, {5, 15}};
  EXPECT_TRUE(PolygonsOverlap(inner, 3, ccw, 4));  // wholly inside: no edge crosses
  EXPECT_TRUE(PolygonsOverlap(ccw, 4, inner, 3));
  EXPECT_TRUE(PolygonsOverlap(across, 3, ccw, 4));
  EXPECT_FALSE(PolygonsOverlap(far, 3, ccw, 4));
  EXPECT_FALSE(PolygonsOverlap(inner, 2, ccw, 4));
  EXPECT_FALSE(PolygonsOverlap(nullptr, 3, ccw, 4));
}

TEST(Geometry, ConvexHull) {
  std::vector<Point> hull{{1, 1}};
  const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
  ConvexHull(square, 5, hull);
  EXPECT_EQ(hull, (std::vector<Point>{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
  // A point in the middle of an edge is passed over for the farther corner.
  const Point edge[] = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  ConvexHull(edge, 5, hull);
  EXPECT_EQ(hull, (std::vector<Point>{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
  const Point line[] = {{0, 0}, {1, 0}, {2, 0}};
  ConvexHull(line, 3, hull);
  EXPECT_EQ(hull, (std::vector<Point>{{0, 0}, {2, 0}}));
  const Point same[] = {{3, 3}, {3, 3}, {3, 3}};
  ConvexHull(same, 3, hull);
  EXPECT_EQ(hull, (std::vector<Point>{{3, 3}}));
  ConvexHull(square, 2, hull);
  EXPECT_TRUE(hull.empty());
  ConvexHull(nullptr, 5, hull);
  EXPECT_TRUE(hull.empty());
}

TEST(FixedMath, SineAndCosine) {
  struct Case {
    s32 angle, sin, cos;
  } cases[] = {{0, 0, 4096},
               {30, 2048, 3547},
               {45, 2896, 2896},
               {90, 4096, 0},
               {135, 2896, -2896},
               {180, 0, -4096},
               {270, -4096, 0},
               {-90, -4096, 0},
               {450, 4096, 0},
               {-30, -2048, 3547},
               {359, -71, 4095},
               {-720, 0, 4096},
               {0x7FFFFFFF, Sin(0x7FFFFFFF % 360), Sin(0x7FFFFFFF % 360 + 90)},
               {s32(0x80000000u), Sin(s32(0x80000000u) % 360 + 360), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Sin(c.angle), c.sin) << c.angle;
    if (c.angle != s32(0x80000000u)) {
      EXPECT_EQ(Cos(c.angle), c.cos) << c.angle;
    }
  }
  for (s32 a = -720; a <= 720; ++a)
    EXPECT_NEAR(Sin(a), 4096 * std::sin(a * std::numbers::pi / 180), 0.5) << a;
}

TEST(FixedMath, ISqrtIsExactEverywhere) {
  struct Case {
    u32 x, root;
  } cases[] = {{0, 0},
               {255, 15},
               {256, 16},
               {0xFFFFFFFFu, 65535},
               {0xFFFE0001u, 65535},
               {0xFFFE0000u, 65534},
               {1u << 24, 4096}};
  for (const Case& c : cases) EXPECT_EQ(ISqrt(c.x), c.root) << c.x;
  for (u32 x = 0; x < (1u << 24); ++x) ASSERT_EQ(ISqrt(x), u32(std::sqrt(double(x)))) << x;
  for (u64 k = 1; k < 65536; ++k) {
    ASSERT_EQ(ISqrt(u32(k * k)), k);
    ASSERT_EQ(ISqrt(u32(k * k - 1)), k - 1);
    if (k * k + 2 * k <= 0xFFFFFFFFu) {
      ASSERT_EQ(ISqrt(u32(k * k + 2 * k)), k);
    }
  }
}

TEST(FixedMath, ArcTangents) {
  for (double x = -20; x <= 20; x += 0.01) EXPECT_NEAR(ATan(x), std::atan(x), 1e-7) << x;
  EXPECT_EQ(ATan2(0, 0), 0);
  EXPECT_EQ(ATan2(1e-9, -1e-9), 0);
  EXPECT_NEAR(ATan2(1, -1), 3 * std::numbers::pi / 4, 1e-9);
  EXPECT_NEAR(ATan2(-1, -1), -3 * std::numbers::pi / 4, 1e-9);
  for (double a = -3.1; a <= 3.1; a += 0.05)
    EXPECT_NEAR(ATan2(std::sin(a) * 7, std::cos(a) * 7), a, 1e-7) << a;
  EXPECT_NEAR(ATan2(0, -1), std::numbers::pi, 1e-12);
}
