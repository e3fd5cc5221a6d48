/*
 * Does the arithmetic for drawing the minimap and emits its marks. Map rectangles are widened and
 * clamped by DrawArea and converted to target pixels by ScissorRect. BuildOutline cuts the view
 * frustum with the ground and fills twelve vertices, which kOutlineIndices joins into triangles.
 * Only EmitMark draws, through the immediate-mode calls.
 */
#include "XJ/xjMinimap.h"

#include <algorithm>
#include <cmath>

#include "XJ/xjImm.h"

namespace XJ::Minimap {

// An axis whose terminal size is not positive keeps its window coordinates. Multiplying before
// dividing keeps the precision: 100 on a terminal 800 wide becomes 200 on a back buffer of 1600.
KOB::Box ScaleRect(const KOB::Box& window, std::uint32_t backWidth, std::uint32_t backHeight,
                   int terminalWidth, int terminalHeight) {
  KOB::Box out = window;
  const auto scale = [](KOB::s32 v, std::uint32_t mul, int div) {
    return KOB::s32(std::uint32_t(v) * mul / std::uint32_t(div));
  };
  if (terminalWidth > 0) {
    out.min.x = scale(window.min.x, backWidth, terminalWidth);
    out.max.x = scale(window.max.x, backWidth, terminalWidth);
  }
  if (terminalHeight > 0) {
    out.min.y = scale(window.min.y, backHeight, terminalHeight);
    out.max.y = scale(window.max.y, backHeight, terminalHeight);
  }
  return out;
}

// Widens the area by the mark margin on each side, within the map. The sum is formed in 64 bits so
// that it cannot overflow, and a negative map size counts as 0 because clamp needs ordered bounds.
KOB::Box DrawArea(const KOB::Box& changed, std::int32_t mapSize) {
  const auto grow = [&](KOB::s32 v, long long by) {
    return KOB::s32(std::clamp<long long>(v + by, 0, std::max(0, mapSize)));
  };
  return KOB::Box(KOB::Point(grow(changed.min.x, -kMarkMargin), grow(changed.min.y, -kMarkMargin)),
                  KOB::Point(grow(changed.max.x, kMarkMargin), grow(changed.max.y, kMarkMargin)));
}

Scissor ScissorRect(const KOB::Box& area, std::int32_t mapSize) {
  if (mapSize < 1) return {0, 0, 0, 0};
  const long long e = mapSize, n = kTargetSize;
  // Minimums round down and maximums up, so pixels touched only partly stay inside. On a map three
  // times the target size, 4 becomes 1 as a minimum and 2 as a maximum.
  const auto down = [&](KOB::s32 v) { return int(v * n / e); };
  const auto up = [&](KOB::s32 v) { return int((v * n + e - 1) / e); };
  return {down(area.min.x), down(area.min.y), up(area.max.x), up(area.max.y)};
}

// Solves the two plane equations at height z by Cramer's rule. A determinant of zero means that
// their ground lines are parallel; out is then left untouched.
bool GroundCorner(const Plane& a, const Plane& b, float z, float size, Vec3& out) {
  const float det = a.a * b.b - b.a * a.b;
  if (det == 0.0f || size == 0.0f) return false;
  // a.a x + a.b y = -(a.c z + a.d), and likewise for b.
  const float ra = -(a.c * z + a.d), rb = -(b.c * z + b.d);
  const float x = (ra * b.b - rb * a.b) / det;
  const float y = (a.a * rb - b.a * ra) / det;
  // Maps 0 to size / 100 onto the range -1 to 1, with x mirrored: x = 0 lands at 1 and x = size /
  // 100 at -1.
  out = Vec3{1.0f - 200.0f * x / size, 200.0f * y / size - 1.0f, 0.0f};
  return true;
}

// The first two triangles fill the view area, and the others form the rim around it with a wedge
// at each corner. The numbers depend on the order in which BuildOutline writes its vertices.
const std::uint16_t kOutlineIndices[kOutlineTriangles * 3] = {
    0, 1, 2, 0, 2, 3, 4, 5, 1, 4, 1, 0, 5, 6, 1, 1, 6, 7, 1, 7, 2,
    2, 7, 8, 3, 2, 8, 3, 8, 9, 10, 3, 9, 11, 0, 3, 11, 3, 10, 4, 0, 11};

bool BuildOutline(const Frustum& frustum, float groundZ, float mapSize, float fogEnd,
                  Platform::Gfx::Vertex out[kOutlineVertices]) {
  // The side planes: 2 left, 3 right, 4 bottom, 5 top.
  const Plane* p = frustum.planes;
  Vec3 c[4];
  if (!GroundCorner(p[5], p[2], groundZ, mapSize, c[0]) || !GroundCorner(p[5], p[3], groundZ, mapSize, c[1]) ||
      !GroundCorner(p[4], p[3], groundZ, mapSize, c[2]) || !GroundCorner(p[4], p[2], groundZ, mapSize, c[3]))
    return false;
  // The far side is drawn no farther than the fog reaches.
  const float reach = std::min(fogEnd * 2.0f / 1024.0f, 0.8f);
  // Corners 0 and 1 come from the top plane and 2 and 3 from the bottom one, so this is the length
  // of a side from near to far. Its ratio to the reach scales both sides.
  const float len = std::hypot(c[1].x - c[2].x, c[1].y - c[2].y);
  const float turn = (c[2].x - c[3].x) * (c[1].y - c[2].y) - (c[2].y - c[3].y) * (c[1].x - c[2].x);
  // The top plane meets the ground behind the viewer when the view rises above the horizon. The
  // far corners are then mirrored through the near ones and set by the reach. A negative turn
  // needs a side of some length, so len is not zero.
  if (turn < 0) {
    c[0] = c[3] - (c[0] - c[3]) * (reach / len);
    c[1] = c[2] - (c[1] - c[2]) * (reach / len);
  } else if (len > reach) {
    c[0] = c[3] + (c[0] - c[3]) * (reach / len);
    c[1] = c[2] + (c[1] - c[2]) * (reach / len);
  }
  // The direction of an edge scaled to the rim width of 0.04; an edge of no length gives no offset
  // instead of dividing by zero.
  const auto edge = [](const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y, l = std::hypot(dx, dy);
    return l > 0 ? Vec3{0.04f * dx / l, 0.04f * dy / l, 0} : Vec3{0, 0, 0};
  };
  const Vec3 e1 = edge(c[3], c[2]), e2 = edge(c[1], c[2]), e4 = edge(c[0], c[3]);
  const auto at = [](const Vec3& v, float dx, float dy, std::uint32_t argb, float u, float w) {
    return Platform::Gfx::Vertex{v.x + dx, v.y + dy, 0, argb, u, w};
  };
  constexpr std::uint32_t kNear = 0x0FA3A3A3u, kFar = 0x1FA3A3A3u, kRim = 0x007F7F7Fu;
  // Alpha is 0x0F at the far corners 0 and 1, 0x1F at 2 and 3, and zero on the rim, so the outline
  // fades out at its border.
  out[0] = at(c[0], 0, 0, kNear, 0.05f, 0.95f);
  out[1] = at(c[1], 0, 0, kNear, 0.95f, 0.95f);
  out[2] = at(c[2], 0, 0, kFar, 0.95f, 0.05f);
  out[3] = at(c[3], 0, 0, kFar, 0.05f, 0.05f);
  out[4] = at(c[0], -e1.y, e1.x, kRim, 0, 1);
  out[5] = at(c[1], -e1.y, e1.x, kRim, 1, 1);
  out[6] = at(c[1], -e2.y, e2.x, kRim, 1, 1);
  out[7] = at(c[2], -e2.y, e2.x, kRim, 1, 0);
  out[8] = at(c[2], e1.y, -e1.x, kRim, 1, 0);
  out[9] = at(c[3], e1.y, -e1.x, kRim, 0, 0);
  out[10] = at(c[3], e4.y, -e4.x, kRim, 0, 0);
  out[11] = at(c[0], e4.y, -e4.x, kRim, 0, 1);
  return true;
}

// Needs an open triangle list with colour and first texture coordinates, since each mark adds two
// separate triangles. The halving is done on integers: size 7 gives a mark 6 wide.
void EmitMark(float x, float y, std::int32_t size, std::uint32_t argb) {
  const float h = float(size / 2);
  // The layer multiplies the colour by the mark image, which is white where the mark is: the
  // colour comes from the class, the shape from the image's alpha alone.
  Imm::Color(argb | 0xFF000000u);
  const struct {
    float dx, dy, u, v;
  } corners[6] = {{-h, -h, 0, 0}, {h, -h, 1, 0}, {h, h, 1, 1}, {h, h, 1, 1}, {-h, h, 0, 1}, {-h, -h, 0, 0}};
  for (const auto& c : corners) {
    Imm::TexCoord0(c.u, c.v);
    Imm::Vertex(x + c.dx, y + c.dy, 0);
  }
}

}  // namespace XJ::Minimap
