// Footprint grids on small lattices: rectangles keep the lattice lines around them, a unit box
// covers the four samples around it, a triangle keeps its hand-traced cells, the contour of one
// sample is the hexagon of its six triangles, and grids reaching past the lattice have no cells.
#include <gtest/gtest.h>

#include <string>

#include "ZUN/rules/FootprintGrid.h"

namespace ZUNTest {
namespace {

using KOB::Box;
using KOB::Point;
using KOB::s32;
using ZUN::Footprint;
using ZUN::FootprintGrid;
using ZUN::FootprintPolygon;

Footprint BodyOf(std::vector<FootprintPolygon> polys) {
  Footprint f;
  f.body = std::move(polys);
  f.border = f.body;
  f.box = f.ComputeBox(true);
  return f;
}

FootprintPolygon Rect(s32 x0, s32 y0, s32 x1, s32 y1) {
  return FootprintPolygon::FromBox(Box(Point(x0, y0), Point(x1, y1)));
}

// Rows top to bottom, '#' covered, '.' not.
std::string Picture(const FootprintGrid& g) {
  std::string s;
  for (s32 j = 0; j < g.height; ++j) {
    for (s32 i = 0; i < g.width; ++i) s += g.Covered(i, j) ? '#' : '.';
    s += '\n';
  }
  return s;
}

struct GridCase {
  const char* name;
  std::vector<FootprintPolygon> body;
  s32 kind;
  s32 originX, originY;
  const char* picture;
};

TEST(FootprintGrid, RasterisesToHandComputedCells) {
  const GridCase cases[] = {
      // 500..1300 x 500..900 keeps the lattice lines 400..1600 and 400..1200 around it, except
      // where the diagonal bounding steps through its top-right corner (x - y + 399 at the row
      // below) and its bottom-left corner (y - x at the row above) pass one lattice step inside
      // the far samples (1600, 400) and (400, 1200).
      {"rectangle between lattice lines", {Rect(500, 500, 1300, 900)}, 0, 1, 1,
       "###.\n####\n.###\n"},
      // On the lattice lines 400..1200 x 400..800: x keeps 400..1200; y keeps the row below 800
      // too, since a row goes only once the line above it lies past the largest y; the
      // bottom-left diagonal takes (400, 1200).
      {"rectangle on lattice lines", {Rect(400, 400, 1200, 800)}, 0, 1, 1,
       "###.\n###.\n.##.\n"},
      // A unit box: the top-right diagonal step through (501, 700) takes (800, 400).
      {"unit box between lines", {Rect(500, 700, 501, 701)}, 0, 1, 1, "#.\n##\n"},
      {"the same rectangle on the pass grid", {Rect(500, 500, 600, 560)}, 2, 10, 10,
       "###.\n###.\n###.\n"},
      // Traced by hand: the falling edge clears (1200, 800), (800, 1200) and (1200, 1200); the
      // samples past the hypotenuse but inside its lattice cells stay.
      {"triangle", {[] {
         FootprintPolygon p;
         p.points = {Point(100, 100), Point(100, 1100), Point(1100, 100)};
         return p;
       }()},
       0, 0, 0, "####\n####\n###.\n##..\n"},
  };
  for (const GridCase& c : cases) {
    const Footprint f = BodyOf(c.body);
    const FootprintGrid g(f, c.kind, 64);
    ASSERT_TRUE(g.HasCells()) << c.name;
    EXPECT_EQ(g.originX, c.originX) << c.name;
    EXPECT_EQ(g.originY, c.originY) << c.name;
    EXPECT_EQ(Picture(g), c.picture) << c.name;
  }
}

TEST(FootprintGrid, GridsPastTheLatticeHaveNoCells) {
  struct Case {
    const char* name;
    FootprintPolygon body;
    s32 lattice;
  };
  const Case cases[] = {
      {"left", Rect(-900, 500, -100, 900), 10},
      {"top", Rect(500, -900, 900, -500), 10},
      {"right edge", Rect(3300, 500, 3700, 900), 10},  // reaches sample 10 of 0..9
      {"bottom edge", Rect(500, 3300, 900, 3700), 10},
  };
  for (const Case& c : cases) {
    const FootprintGrid g(BodyOf({c.body}), FootprintGrid::kBody400, c.lattice);
    EXPECT_FALSE(g.HasCells()) << c.name;
  }
  // The same box one sample in fits.
  EXPECT_TRUE(FootprintGrid(BodyOf({Rect(3300, 500, 3500, 900)}), 0, 10).HasCells());
}

TEST(FootprintGrid, GroundGridsTakeBorderAndAccess) {
  Footprint f = BodyOf({Rect(500, 500, 600, 600)});
  f.border = {Rect(900, 500, 1000, 600)};
  f.access = {Rect(500, 900, 600, 1000)};
  f.box = f.ComputeBox(true);
  EXPECT_EQ(Picture(FootprintGrid(f, FootprintGrid::kBody400, 64)), "##.\n##.\n...\n");
  EXPECT_EQ(Picture(FootprintGrid(f, FootprintGrid::kGround400, 64)), ".##\n###\n##.\n");
}

TEST(FootprintGrid, ContourOfOneSampleIsTheHexagonOfItsTriangles) {
  FootprintGrid g;
  g.originX = g.originY = 2;
  g.width = g.height = 1;
  g.cells = {FootprintGrid::kCovered};
  ZUN::PolygonSet outline, contour;
  g.Outline(&outline, &contour);
  ASSERT_EQ(contour.size(), 1u);
  const std::vector<Point> hexagon = {Point(800, 400),   Point(400, 400),   Point(400, 800),
                                      Point(800, 1200),  Point(1200, 1200), Point(1200, 800)};
  EXPECT_EQ(contour[0].points, hexagon);
  ASSERT_EQ(outline.size(), 1u);
  const std::vector<Point> square = {Point(800, 800), Point(1200, 800), Point(1200, 1200),
                                     Point(800, 1200)};
  EXPECT_EQ(outline[0].points, square);
}

TEST(FootprintGrid, RunsAlongAxesAndTheFallingDiagonalMerge) {
  // A 3 x 2 block: its contour runs straight along x, y and the (1, 1) diagonal, so each run is
  // one segment and the polygon has six corners.
  FootprintGrid g;
  g.originX = g.originY = 2;
  g.width = 3;
  g.height = 2;
  g.cells.assign(6, FootprintGrid::kCovered);
  ZUN::PolygonSet contour, outline;
  g.Outline(&outline, &contour);
  ASSERT_EQ(contour.size(), 1u);
  const std::vector<Point> expected = {Point(1600, 400),  Point(400, 400),   Point(400, 1200),
                                       Point(800, 1600), Point(2000, 1600), Point(2000, 800)};
  EXPECT_EQ(contour[0].points, expected);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0].points.size(), 4u);
}

}  // namespace
}  // namespace ZUNTest
