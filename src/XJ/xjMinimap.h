// The minimap's arithmetic: the panel's rectangle in back-buffer pixels, when the objects layer
// is due for a redraw, the part of its render target a changed map box repaints, and where the
// camera's view meets the ground in the minimap's clip space.
#pragma once
#include <cstdint>

#include "KOB/crGeometry.h"
#include "XJ/xjSceneMath.h"

namespace XJ::Minimap {

// The objects layer's render target is this many pixels square.
constexpr int kTargetSize = 256;
// The objects layer is redrawn at most this often, in ms.
constexpr int kRedrawInterval = 300;
// A changed box is grown by this much (world units) for drawing and twice it for the search.
constexpr int kMarkMargin = 4000;

// The window-pixel box in back-buffer pixels: x times backWidth / terminalWidth and y times
// backHeight / terminalHeight, each only when that divisor is positive; z kept.
KOB::Box ScaleRect(const KOB::Box& window, std::uint32_t backWidth, std::uint32_t backHeight,
                   int terminalWidth, int terminalHeight);
// Both corners equal: the minimap is hidden.
inline bool IsHidden(const KOB::Box& rect) { return rect.min.x == rect.max.x && rect.min.y == rect.max.y; }

// Without force, a redraw only when more than 299 ms have passed since the last.
inline bool RedrawDue(std::int32_t now, std::int32_t last, bool force) {
  return force || now - last >= kRedrawInterval;
}

// The changed box grown by the margin on every side and clamped to [0, mapSize]; no height range.
KOB::Box DrawArea(const KOB::Box& changed, std::int32_t mapSize);

struct Scissor {
  int left, top, right, bottom;
};
// The target's pixels covering an area of the map (left and top rounded down, right and bottom
// up). A map size below 1 gives an empty rectangle.
Scissor ScissorRect(const KOB::Box& area, std::int32_t mapSize);

// Where planes a and b meet the horizontal plane at height z (renderer units), in minimap clip
// space for a map of size world units; false when they do not cross in the horizontal.
bool GroundCorner(const Plane& a, const Plane& b, float z, float size, Vec3& out);

}  // namespace XJ::Minimap
