// Marks on the ground for the map editor: the area and strength of a terrain brush as a grid of
// short vertical lines and crosses standing on the terrain, and lines and boxes that follow the
// terrain surface. Arguments are world units; drawing is immediate mode after SetupStates3D.
#pragma once
#include <cstdint>

#include "KOB/crGeometry.h"

namespace TAZ {
class Terrain;
}

namespace XJ::DebugDraw {

struct BrushMarkStyle {
  std::uint32_t color;  // ARGB
  std::uint8_t line;
  std::uint8_t cross;
  float lineFactor;
  float crossHeight;  // where the cross stands, as a part of the line's height
  float crossSize;
};

// The terrain the marks stand on; null (the default) takes the current realm's.
void SetGround(const TAZ::Terrain* terrain);
// The ground height at (x, y); 0 without a terrain.
int GroundHeight(int x, int y);

// The grid of marks over the circle of radius r about (cx, cy), aligned to multiples of step (a
// step below 1 counts as 1); each mark is as strong as the point is near the centre (300 there,
// 0 on the circle). A radius below 1 draws nothing.
void BrushMarks(int r, int cx, int cy, int step, const BrushMarkStyle& style);
// One mark of strength s on the ground height h at (x, y); emits into the open line list.
void BrushMark(int strength, const BrushMarkStyle& style, int x, int y, int h);

// The variants of the editor's brush kinds; centre z is not used.
void BrushMarks200(const KOB::Point& centre, int radius);
void BrushMarks50(const KOB::Point& centre, int radius);
void BrushMarks400(const KOB::Point& centre, int unused, int radius);
// With a negative sign the cross stands at the top of the line, else on the ground.
void BrushMarks400Signed(const KOB::Point& centre, int unused, int radius, int sign);
void BrushMarks400Flat(const KOB::Point& centre, int radius);
void BrushMarksRed(const KOB::Point& centre, int radius, int step);
void BrushMarksWhite(const KOB::Point& centre, int radius, int step);

// One vertex 80 units above the ground at the point's x and y.
void TerrainLineVertex(const KOB::Point& p);
// A line strip from p1 to p2 that follows the ground, a vertex about every 200 units.
void TerrainLine(const KOB::Point& p1, const KOB::Point& p2, std::uint32_t argb);
// The four edges of the box's x-y rectangle as terrain lines.
void TerrainBox(const KOB::Box& box, std::uint32_t argb);

}  // namespace XJ::DebugDraw
