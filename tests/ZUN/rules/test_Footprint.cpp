// Footprints: normalising degenerate polygons, templates from entities (hull, corridor to the
// origin, piles, the unit fallback), transformation, overlap with and without piles, and the
// attachments script, including data that names nothing or leads back to itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "../ConstructionFixture.h"

namespace ZUNTest {
namespace {

using KOB::Box;
using KOB::kNoHeight;
using ZUN::Footprint;
using ZUN::FootprintPolygon;
using ZUN::PolygonSet;

std::vector<Point> Flat(const std::vector<Point>& pts) {
  std::vector<Point> out;
  for (const Point& p : pts) out.push_back(Point(p.x, p.y, kNoHeight));
  return out;
}
std::vector<Point> Sorted(std::vector<Point> pts) {
  pts = Flat(pts);
  std::sort(pts.begin(), pts.end(),
            [](const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return pts;
}

TEST(NormalizePolygons, DegenerateCornersBecomeThinTriangles) {
  struct Case {
    const char* name;
    std::vector<Point> in, out;
  };
  const Case cases[] = {
      {"repeats and a closing corner dropped",
       {Point(0, 0), Point(0, 0), Point(5, 0), Point(5, 5), Point(0, 0)},
       {Point(0, 0), Point(5, 0), Point(5, 5)}},
      {"two corners along x: shifted by (0, 1), midpoint back",
       {Point(0, 0), Point(10, 0)},
       {Point(0, 1), Point(10, 1), Point(5, -1)}},
      {"two corners along y: shifted by (1, 0)",
       {Point(0, 0), Point(0, 10)},
       {Point(1, 0), Point(1, 10), Point(-1, 5)}},
      {"two corners going -x, heights averaged", {Point(0, 0, 10), Point(-10, 0, 20)},
       {Point(0, 1, 10), Point(-10, 1, 20), Point(-5, -1, 15)}},
      {"one corner", {Point(7, 7, 3)}, {Point(6, 6, 3), Point(8, 6, 3), Point(8, 8, 3)}},
      {"no corner", {}, {Point(-1, -1), Point(1, -1), Point(1, 1)}},
      {"all equal", {Point(2, 2), Point(2, 2)}, {Point(1, 1), Point(3, 1), Point(3, 3)}},
  };
  for (const Case& c : cases) {
    PolygonSet set(1);
    set[0].points = c.in;
    ZUN::NormalizePolygons(set);
    EXPECT_EQ(set[0].points, c.out) << c.name;
  }
}

TEST(FootprintPolygon, BoxOrderAndSinglePoint) {
  const FootprintPolygon box = FootprintPolygon::FromBox(Box(Point(1, 2), Point(5, 9)), 3);
  EXPECT_EQ(box.type, 3);
  EXPECT_EQ(box.points, (std::vector<Point>{Point(1, 2), Point(1, 9), Point(5, 9), Point(5, 2)}));
  const FootprintPolygon dot = FootprintPolygon::FromBox(Box(Point(4, 4, 0), Point(4, 4, 0)));
  EXPECT_EQ(dot.points, (std::vector<Point>{Point(3, 3, 0), Point(5, 3, 0), Point(5, 5, 0)}));
}

using FootprintTest = ConstructionFixture;

TEST_F(FootprintTest, HouseHasItsHullAndACorridorToItsOrigin) {
  const Footprint f(Request("House", Point(5000, 5000)), true);
  ASSERT_EQ(f.body.size(), 1u);
  EXPECT_EQ(Sorted(f.body[0].points),
            Sorted({Point(4800, 4800), Point(5200, 4800), Point(5200, 5200), Point(4800, 5200)}));
  // From the door 300 south to the origin: 100 wide, 50 behind the door and 50 past the origin.
  ASSERT_EQ(f.access.size(), 1u);
  EXPECT_EQ(Sorted(f.access[0].points),
            Sorted({Point(4950, 4650), Point(5050, 4650), Point(4950, 5050), Point(5050, 5050)}));
  // Border distance 0: the border is the body.
  ASSERT_EQ(f.border.size(), 1u);
  EXPECT_EQ(f.border[0].points, f.body[0].points);
  EXPECT_EQ(f.box.min, Point(4800, 4650));
  EXPECT_EQ(f.box.max, Point(5201, 5201));
}

TEST_F(FootprintTest, TurningAndScalingMoveTheRightSets) {
  // A quarter turn (x towards y) takes the door from (0, -300) to (300, 0); scale 50 halves
  // the body only.
  const Footprint turned(Request("House", Point(5000, 5000), 90), true);
  EXPECT_EQ(Sorted(turned.access[0].points),
            Sorted({Point(4950, 4950), Point(4950, 5050), Point(5350, 4950), Point(5350, 5050)}));
  const Footprint half(Request("House", Point(5000, 5000), 0, 50), true);
  EXPECT_EQ(Sorted(half.body[0].points),
            Sorted({Point(4900, 4900), Point(5100, 4900), Point(5100, 5100), Point(4900, 5100)}));
  EXPECT_EQ(Sorted(half.access[0].points),
            Sorted({Point(4950, 4650), Point(5050, 4650), Point(4950, 5050), Point(5050, 5050)}));
}

TEST_F(FootprintTest, UnitsAndEmptyEntitiesGetTheUnitBox) {
  for (const char* cls : {"Unit", "Bare"}) {
    const Footprint f(Request(cls, Point(700, 900)), true);
    ASSERT_EQ(f.body.size(), 1u) << cls;
    EXPECT_EQ(f.body[0].type, FootprintPolygon::kUnitBox) << cls;
    EXPECT_EQ(f.body[0].points,
              (std::vector<Point>{Point(700, 900), Point(700, 901), Point(701, 901),
                                  Point(701, 900)}))
        << cls;
    EXPECT_TRUE(f.access.empty()) << cls;
  }
}

TEST_F(FootprintTest, EachPileSpotGetsTheSamePileArea) {
  const Footprint f(Request("Piled", Point(0, 0)), true);
  std::vector<const FootprintPolygon*> piles, takes;
  for (const FootprintPolygon& p : f.body)
    if (p.type == FootprintPolygon::kConstructionPile) piles.push_back(&p);
  for (const FootprintPolygon& p : f.access)
    if (p.type == FootprintPolygon::kConstructionPile) takes.push_back(&p);
  ASSERT_EQ(piles.size(), 2u);
  ASSERT_EQ(takes.size(), 2u);
  // The pile state's surface (0,0)-(100,100) as unit cells, at each spot.
  EXPECT_EQ(Flat(piles[0]->points),
            (std::vector<Point>{Point(300, 0), Point(300, 101), Point(401, 101), Point(401, 0)}));
  EXPECT_EQ(Flat(piles[1]->points),
            (std::vector<Point>{Point(-500, 0), Point(-500, 101), Point(-399, 101),
                                Point(-399, 0)}));
  // The take spot (0, 150) and the origin, each grown by 50: both spots the same margin.
  EXPECT_EQ(Sorted(takes[0]->points),
            Sorted({Point(250, -50), Point(351, -50), Point(351, 201), Point(250, 201)}));
  EXPECT_EQ(Sorted(takes[1]->points),
            Sorted({Point(-550, -50), Point(-449, -50), Point(-449, 201), Point(-550, 201)}));
}

TEST_F(FootprintTest, PilesOfAFinishedBuildingMayBeIgnored) {
  const Footprint piled(Request("Piled", Point(5000, 5000)), true);
  // A house whose body meets only the pile at (5300, 5000)-(5401, 5101).
  const Footprint house(Request("House", Point(5550, 4950)), true);
  EXPECT_TRUE(house.Overlaps(piled, false));
  EXPECT_FALSE(house.Overlaps(piled, true));
  // Piles of an attached class (type 5) always count.
  Footprint attached = piled;
  for (FootprintPolygon& p : attached.body)
    if (p.type == FootprintPolygon::kConstructionPile) p.type = FootprintPolygon::kAttachedPile;
  EXPECT_TRUE(house.Overlaps(attached, true));
  // Far apart: the boxes do not meet.
  EXPECT_FALSE(Footprint(Request("House", Point(9000, 9000)), true).Overlaps(piled, false));
}

TEST_F(FootprintTest, BorderGrowsTheBodyForTreesByTheirOwnDistance) {
  ZUN::GetToolTreeClasses().push_back(TAZ::FindClass(Atom("Tree")));
  const Footprint tree(Request("Tree", Point(5000, 5000)), true);
  ASSERT_EQ(tree.border.size(), 1u);
  EXPECT_EQ(Sorted(tree.border[0].points),
            Sorted({Point(4500, 4500), Point(5500, 4500), Point(5500, 5500), Point(4500, 5500)}));
  // Templates are kept per entity: a house sharing the tree's entity keeps the tree's border.
  const Footprint house(Request("House", Point(5000, 5000)), true);
  EXPECT_EQ(house.border[0].points, tree.border[0].points);
  EXPECT_EQ(ZUN::FootprintCache::Size(), 1u);
}

TEST_F(FootprintTest, AttachmentsScriptAddsClassesPilesAndCorridors) {
  const s32 yard = TAZ::GetSpotTypeId("Yard"), origin = TAZ::GetOriginSpotType();
  ASSERT_GE(yard, TAZ::kSpotTypeBase);
  // Keys and tokens that name nothing, or spots below the id range, are skipped.
  mem->Put("Data/Scripts/Functions/GetObjectAttaches.vqs",
           "void GetObjectAttaches(string cls, stringmap* attaches)\n{\n"
           "  if (cls != \"Yard\") return;\n"
           "  attaches[\" +" + std::to_string(yard) + "\"] = \"House,Timber,Nope,12,,\";\n"
           "  attaches[\"" + std::to_string(yard) + "x\"] = \"" + std::to_string(origin) +
           "\";\n"
           "  attaches[\"\"] = \"House\";\n"
           "  attaches[\"junk\"] = \"House\";\n}\n");
  const Footprint f(Request("Yard", Point(5000, 5000)), true);
  // The yard's own hull, the attached house's body at the yard spot, the timber pile there.
  ASSERT_EQ(f.body.size(), 3u);
  EXPECT_EQ(Sorted(f.body[1].points),
            Sorted({Point(5800, 4800), Point(6200, 4800), Point(6200, 5200), Point(5800, 5200)}));
  EXPECT_EQ(f.body[2].type, FootprintPolygon::kResourcePile);
  EXPECT_EQ(Flat(f.body[2].points),
            (std::vector<Point>{Point(6000, 5000), Point(6000, 5101), Point(6101, 5101),
                                Point(6101, 5000)}));
  // Access: the house's corridor, the timber's take area (type 2), and a corridor from the yard
  // spot to the origin spot.
  ASSERT_EQ(f.access.size(), 3u);
  EXPECT_EQ(f.access[0].type, FootprintPolygon::kOrdinary);
  EXPECT_EQ(f.access[1].type, FootprintPolygon::kResourcePile);
  EXPECT_EQ(Sorted(f.access[2].points),
            Sorted({Point(6050, 4950), Point(6050, 5050), Point(4950, 4950), Point(4950, 5050)}));
}

TEST_F(FootprintTest, AttachmentsLeadingBackToThemselvesStop) {
  // A yard attaches a yard at its own spot: the nesting stops instead of recursing for ever.
  const s32 yard = TAZ::GetSpotTypeId("Yard");
  mem->Put("Data/Scripts/Functions/GetObjectAttaches.vqs",
           "void GetObjectAttaches(string cls, stringmap* attaches)\n{\n"
           "  attaches[\"" + std::to_string(yard) + "\"] = \"Yard\";\n}\n");
  std::vector<std::string> logged;
  static std::vector<std::string>* sink;
  sink = &logged;
  KOB::Debug::SetEchoFunctions([](const char* l) { sink->push_back(l); },
                               [](const char* l) { sink->push_back(l); });
  const s32 saved = ZUN::g_CatConstruction.flags;
  ZUN::g_CatConstruction.flags = 1;
  const Footprint f(Request("Yard", Point(5000, 5000)), true);
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  ZUN::g_CatConstruction.flags = saved;
  EXPECT_GE(f.body.size(), 2u);
  EXPECT_LE(f.box.max.x, 5000 + 1000 * 9 + 200);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("Footprint of entity 'yard' nests attachments too deeply"),
            std::string::npos)
      << logged[0];
}

}  // namespace
}  // namespace ZUNTest
