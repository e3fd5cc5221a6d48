/*
 * Draws editor marks over the terrain as immediate-mode lines. The brush variants hand a fixed
 * style through Brush to BrushMarks, which opens one line list, walks a square grid and lets
 * BrushMark add the vertices of each point inside the circle. TerrainLine opens a line strip
 * instead and fills it through TerrainLineVertex. Both take heights from GroundHeight, which looks
 * the terrain up through Ground on every call. BrushMark and TerrainLineVertex only emit vertices,
 * so they belong between a Begin and its End.
 */
#include "XJ/xjDebugMarks.h"

#include <algorithm>
#include <cmath>

#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjImm.h"

namespace XJ::DebugDraw {

namespace {

// Not owned: call SetGround again before the terrain it points to is destroyed.
const TAZ::Terrain* g_Ground = nullptr;

// Nothing is cached from the session, so a change of realm takes effect at the next call. A
// missing session or realm gives null, which GroundHeight turns into height 0.
const TAZ::Terrain* Ground() {
  if (g_Ground) return g_Ground;
  const TAZ::GameSession* session = TAZ::GetCurrentSession();
  const TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
  return realm ? realm->GetTerrain() : nullptr;
}

constexpr float kUnit = 0.01f;  // world units to renderer units

void Brush(const KOB::Point& c, int radius, int step, const BrushMarkStyle& style) {
  BrushMarks(radius, c.x, c.y, step, style);
}

}  // namespace

void SetGround(const TAZ::Terrain* terrain) { g_Ground = terrain; }

int GroundHeight(int x, int y) {
  const TAZ::Terrain* t = Ground();
  return t ? int(t->GetHeight(KOB::Point(x, y))) : 0;
}

void BrushMark(int strength, const BrushMarkStyle& style, int x, int y, int h) {
  Imm::Color(style.color);
  const float fx = float(x) * kUnit, fy = float(y) * kUnit;
  const float lineHeight = style.lineFactor * float(strength);
  if (style.line) {
    Imm::Vertex(fx, fy, float(h) * kUnit);
    Imm::Vertex(fx, fy, float(h + int(lineHeight)) * kUnit);
  }
  if (style.cross) {
    // Half the cross's width, already in renderer units: crossSize 5 gives 1.0, which is 100 world
    // units to each side.
    const float half = style.crossSize * 0.4f * 0.5f;
    const float zc = float(h + int(style.crossHeight * lineHeight)) * kUnit;
    Imm::Vertex(fx - half, fy - half, zc);
    Imm::Vertex(fx + half, fy + half, zc);
    Imm::Vertex(fx + half, fy - half, zc);
    Imm::Vertex(fx - half, fy + half, zc);
  }
}

void BrushMarks(int r, int cx, int cy, int step, const BrushMarkStyle& style) {
  // A step below 1 would never leave the grid; a radius below 1 covers no grid point.
  if (step < 1) step = 1;
  if (r < 1) return;
  // Rounds the low edge down to the grid: c 1000, r 300 and step 200 give 700, then 600. Points
  // this adds outside the circle are dropped by the distance test. A low edge at or below 0 starts
  // at 0, so negative coordinates get no marks.
  const auto start = [&](int c) -> long long {
    const long long low = (long long)c - r;
    return low > 0 ? step * (low / step) : 0;
  };
  const long long r2 = (long long)r * r;
  Imm::SetupStates3D();
  Imm::Begin(Imm::LINELIST, Imm::L_COLOR);
  for (long long y = start(cy); y < (long long)cy + r; y += step) {
    for (long long x = start(cx); x < (long long)cx + r; x += step) {
      const long long d2 = (y - cy) * (y - cy) + (x - cx) * (x - cx);
      if (d2 > r2) continue;
      // Falls with the square of the distance: at half the radius the strength is 225, not 150.
      // The early return for r below 1 keeps the divisor from being 0.
      const int strength = int((r2 - d2) * 300 / r2);
      BrushMark(strength, style, int(x), int(y), GroundHeight(int(x), int(y)));
    }
  }
  Imm::End();
}

void BrushMarks200(const KOB::Point& c, int radius) {
  Brush(c, radius, 200, {0xFF00FF00u, 1, 1, 1.0f, 0.0f, 1.0f});
}
void BrushMarks50(const KOB::Point& c, int radius) {
  Brush(c, radius, 50, {0xFFFFFF00u, 1, 1, 1.0f, 0.0f, 1.0f});
}
void BrushMarks400(const KOB::Point& c, int, int radius) {
  Brush(c, radius, 400, {0xFFFFFFFFu, 1, 1, 1.0f, 1.0f, 5.0f});
}
void BrushMarks400Signed(const KOB::Point& c, int, int radius, int sign) {
  Brush(c, radius, 400, {0xFFFFFFFFu, 1, 1, 3.0f, sign < 0 ? 1.0f : 0.0f, 3.0f});
}
void BrushMarks400Flat(const KOB::Point& c, int radius) {
  Brush(c, radius, 400, {0xFFFFFFFFu, 0, 1, 1.0f, 0.3f, 10.0f});
}
void BrushMarksRed(const KOB::Point& c, int radius, int step) {
  Brush(c, radius, step, {0xFFFF0000u, 0, 1, 1.0f, 0.3f, 1.0f});
}
void BrushMarksWhite(const KOB::Point& c, int radius, int step) {
  Brush(c, radius, step, {0xFFFFFFFFu, 0, 1, 1.0f, 0.3f, 1.0f});
}

void TerrainLineVertex(const KOB::Point& p) {
  const int h = GroundHeight(p.x, p.y);
  Imm::Vertex(float(p.x) * kUnit, float(p.y) * kUnit, float(h + 80) * kUnit);
}

void TerrainLine(const KOB::Point& a, const KOB::Point& b, std::uint32_t argb) {
  // Ordered by x so that the loop over x below can count upwards.
  const KOB::Point& p1 = b.x < a.x ? b : a;
  const KOB::Point& p2 = b.x < a.x ? a : b;
  const long long d = (long long)std::sqrt(double(p1.DistSq2D(p2)));
  // The number of pieces, rounded up: a length of 450 gives 3.
  const long long t = (d + 199) / 200;
  Imm::SetupStates3D();
  Imm::Begin(Imm::LINESTRIP, Imm::L_COLOR);
  Imm::Color(argb);
  const long long x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
  // A strip needs two vertices, so a single point is emitted twice.
  if (x1 == x2 && y1 == y2) {
    TerrainLineVertex(p1);
    TerrainLineVertex(p1);
  } else if (x1 == x2) {
    const long long lo = std::min(y1, y2), hi = std::max(y1, y2);
    const long long step = t ? std::max(1LL, (hi - lo) / t) : 1;
    for (long long y = lo; y < hi; y += step) TerrainLineVertex(KOB::Point(p1.x, KOB::s32(y)));
    TerrainLineVertex(KOB::Point(p1.x, KOB::s32(hi)));
  } else {
    // The step is taken along x alone. On a steep line the division can give 0, which would never
    // end the loop, hence at least 1: 3 units of x over 5 pieces step by 1.
    const long long step = t ? std::max(1LL, (x2 - x1) / t) : 1;
    // The line through both points, solved for y as (x * dy + c) / dx; dx is not 0 here because
    // equal x took the branch above.
    const double dy = double(y1 - y2), c = double(x1 * y2 - x2 * y1), dx = double(x1 - x2);
    for (long long x = x1; x < x2; x += step)
      TerrainLineVertex(KOB::Point(KOB::s32(x), KOB::s32((double(x) * dy + c) / dx)));
    // The loop stops short of x2, so the exact end point is added here.
    TerrainLineVertex(p2);
  }
  Imm::End();
}

void TerrainBox(const KOB::Box& box, std::uint32_t argb) {
  const KOB::s32 x0 = box.min.x, y0 = box.min.y, x1 = box.max.x, y1 = box.max.y;
  TerrainLine(KOB::Point(x0, y0), KOB::Point(x1, y0), argb);
  TerrainLine(KOB::Point(x0, y0), KOB::Point(x0, y1), argb);
  TerrainLine(KOB::Point(x1, y0), KOB::Point(x1, y1), argb);
  TerrainLine(KOB::Point(x0, y1), KOB::Point(x1, y1), argb);
}

}  // namespace XJ::DebugDraw
