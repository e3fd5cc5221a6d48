// Immediate-mode drawing: a primitive is opened with a type and vertex layout, vertices are
// emitted with the current attributes into a growing array, and closing it draws the array and
// restores the render states saved at the opening. Debug shapes sit on top.
#pragma once
#include <cstdint>

#include "XJ/xjSceneMath.h"
#include "platform/plGfx.h"

namespace XJ {

class Camera;

namespace Imm {

enum Type { LINELIST = 1, LINESTRIP, TRIANGLELIST, TRIANGLESTRIP, TRIANGLEFAN, POINTLIST };
enum Layout : int { L_COLOR = 1, L_NORMAL = 2, L_TEX0 = 4, L_TEX1 = 8, L_PSIZE = 16 };

void SetDevice(Platform::Gfx::IDevice* device);
void Shutdown();
void Begin(int type, int flags);
void Color(std::uint32_t argb);
void TexCoord0(float u, float v);
void Vertex(float x, float y, float z);
// Draws what was emitted (nothing for an empty primitive or an unknown type) and restores the
// states of Begin.
void End();
void SetupStates3D();
// Identity world and view, an orthographic projection over the screen, no culling; then
// Vertex2D takes pixels with y from the top.
void SetupScreenSpace();
void Vertex2D(float x, float y);

// The colour drawn with layouts that carry none (white unless set): the layer's way of tinting
// and fading textured primitives.
void SetVertexColor(std::uint32_t argb);

// Floats per vertex of the open layout and the vertices emitted; for tests.
int GetVertexFloats();
int GetVertexCount();
int GetCapacity();

}  // namespace Imm

namespace DebugDraw {
void Sphere(const XJ::Sphere& sphere, std::uint32_t argb);
void PointMarker(int x, int y, int z);
void Box(const XJ::Box& box, std::uint32_t argb);
void Frustum(const Camera& camera, std::uint32_t argb);
}  // namespace DebugDraw

}  // namespace XJ
