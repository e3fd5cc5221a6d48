// The minimap image: the realm drawn by the renderer inside the panel's rectangle on the back
// buffer, in three layers: the terrain lit like the scene, coloured marks of the map objects kept
// in a render target and repainted only where the map changed, and the outline of the ground the
// camera sees. Beside the module, its arithmetic: the panel's rectangle in back-buffer pixels, when
// the objects layer is due for a redraw, the part of its render target a changed map box
// repaints, and where the camera's view meets the ground in the minimap's clip space.
#pragma once
#include <cstdint>

#include "KOB/crGeometry.h"
#include "TAZ/geMap.h"
#include "XJ/xjSceneMath.h"
#include "platform/plGfx.h"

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

// The view outline: a band of 12 vertices (the four ground corners, then the ends of the four
// sides moved outwards) drawn as 14 triangles. False when two side planes of the frustum do not
// cross on the ground (no outline). groundZ in renderer units, mapSize in world units, fogEnd the
// frame's fog end.
constexpr int kOutlineVertices = 12, kOutlineTriangles = 14;
extern const std::uint16_t kOutlineIndices[kOutlineTriangles * 3];
bool BuildOutline(const Frustum& frustum, float groundZ, float mapSize, float fogEnd,
                  Platform::Gfx::Vertex out[kOutlineVertices]);

// The six vertices (two triangles, z 0) of one object's mark in world units: a square of side
// size (its half an integer division) around (x, y), textured over the whole mark image.
void EmitMark(float x, float y, std::int32_t size, std::uint32_t argb);

// What the objects layer reads of the running game: the session's real time (ms), and its realm's
// map and map box.
struct World {
  std::int32_t now = 0;
  TAZ::IMap* map = nullptr;
  KOB::Box mapBox;
};
// False without a game session or a realm with a map. The default reads the current session.
using WorldSource = bool (*)(World& out);
void SetWorldSource(WorldSource source);  // null: the default

// The engine's start-up: the objects render target (size pixels square), the mark texture and
// the effect. Done releases them.
void Init(int size);
void Done();
// The panel's rectangle in window pixels; both corners equal hides the minimap. A visible one
// forces a redraw of the objects layer.
void SetRect(const KOB::Box& window);
const KOB::Box& GetRect();
// Redraws the objects layer: all of it when forced or when the target lost its contents, else the
// map's dirty boxes, at most every kRedrawInterval ms unless forced.
void Render(bool force);
// The overlay pass of every frame, in this order, after the scene.
void DrawTerrain();
void DrawObjects();
// The objects render target's index in the render device (-1: none) and the session time of
// the last objects redraw.
int GetTarget();
std::int32_t GetLastRenderTime();

}  // namespace XJ::Minimap

namespace XJ {

// Visits the map objects that carry the minimap flag, emitting each one's mark from its class's
// "minimap_size" and "minimap_color" into the open immediate-mode triangle list.
class MinimapEnum : public TAZ::IMapEnum {
 public:
  static constexpr TAZ::u32 kMinimapFlag = 0x40;
  int Visit(TAZ::IMapObject* object) override;
  TAZ::u32 GetRequiredFlags() override { return kMinimapFlag; }
};

}  // namespace XJ
