#include "XJ/xjMinimap.h"

#include <algorithm>

namespace XJ::Minimap {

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
  const auto down = [&](KOB::s32 v) { return int(v * n / e); };
  const auto up = [&](KOB::s32 v) { return int((v * n + e - 1) / e); };
  return {down(area.min.x), down(area.min.y), up(area.max.x), up(area.max.y)};
}

bool GroundCorner(const Plane& a, const Plane& b, float z, float size, Vec3& out) {
  const float det = a.a * b.b - b.a * a.b;
  if (det == 0.0f || size == 0.0f) return false;
  // a.a x + a.b y = -(a.c z + a.d), and likewise for b.
  const float ra = -(a.c * z + a.d), rb = -(b.c * z + b.d);
  const float x = (ra * b.b - rb * a.b) / det;
  const float y = (a.a * rb - b.a * ra) / det;
  out = Vec3{1.0f - 200.0f * x / size, 200.0f * y / size - 1.0f, 0.0f};
  return true;
}

}  // namespace XJ::Minimap
