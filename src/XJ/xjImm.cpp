/*
 * Collects vertices as packed floats in one file-wide state and hands them to the device as line
 * or triangle lists. Begin fixes the layout and saves the device's states and transforms, Color
 * and TexCoord0 change the attributes that the next Vertex copies, and End draws and puts the
 * saved values back. Since the saving happens in Begin, states set before it, as SetupStates3D
 * does for the sphere, stay in force after End. The debug shapes go through the same calls, so
 * they must not be drawn while another primitive is open: their Begin would discard its vertices.
 */
#include "XJ/xjImm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {

struct State {
  Gfx::IDevice* device = nullptr;
  std::vector<float> vertices;  // empty until the first Begin
  int vertexCount = 0;
  int vertexFloats = 3;
  int type = 0;
  int flags = 0;
  bool open = false;
  float normal[3] = {1, 0, 0};
  float pointSize = 1;
  std::uint32_t color = 0xFFFFFFFFu;
  float tex0[2] = {0, 0}, tex1[2] = {0, 0};
  Gfx::StateBlock saved{};
  float savedTransforms[Gfx::TR_COUNT][16];
  int screenWidth = 0, screenHeight = 0;
  std::uint32_t vertexColor = 0xFFFFFFFFu;  // of layouts without a colour
} g;

// Carries a packed colour through the float array bit for bit. Converting the number instead would
// round it, as a float holds only 24 significant bits.
float Bits(std::uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The emitted vertices as position and colour, rearranged into lists the device draws.
void Draw() {
  const int n = g.vertexCount;
  auto at = [&](int i) {
    const float* v = &g.vertices[std::size_t(i) * std::size_t(g.vertexFloats)];
    Gfx::Vertex out{v[0], v[1], v[2], g.vertexColor};
    // Must skip the fields in the order Vertex writes them. With normal, colour and first texture
    // coordinates, the colour sits at index 6 and u, v at 7 and 8 of a nine-float vertex.
    int k = 3 + ((g.flags & Imm::L_NORMAL) ? 3 : 0) + ((g.flags & Imm::L_PSIZE) ? 1 : 0);
    if (g.flags & Imm::L_COLOR) std::memcpy(&out.color, &v[k++], 4);
    if (g.flags & Imm::L_TEX0) out.u = v[k], out.v = v[k + 1];
    return out;
  };
  std::vector<Gfx::Vertex> list;
  Gfx::Primitive prim = Gfx::PRIM_LINELIST;
  // The loop bounds drop an incomplete tail: five LINELIST vertices give two lines, and a strip of
  // two vertices gives no triangle.
  switch (g.type) {
    case Imm::LINELIST:
      for (int i = 0; i + 1 < n; i += 2) list.push_back(at(i)), list.push_back(at(i + 1));
      break;
    case Imm::LINESTRIP:
      for (int i = 0; i + 1 < n; ++i) list.push_back(at(i)), list.push_back(at(i + 1));
      break;
    case Imm::TRIANGLELIST:
      prim = Gfx::PRIM_TRIANGLELIST;
      for (int i = 0; i + 2 < n; i += 3) list.push_back(at(i)), list.push_back(at(i + 1)), list.push_back(at(i + 2));
      break;
    case Imm::TRIANGLESTRIP:
      prim = Gfx::PRIM_TRIANGLELIST;
      for (int i = 0; i + 2 < n; ++i) {
        // Every other triangle turns the other way round; keep the winding.
        const bool odd = i & 1;
        // Vertices 0 to 3 become the triangles 0, 1, 2 and 1, 3, 2.
        list.push_back(at(i)), list.push_back(at(odd ? i + 2 : i + 1)), list.push_back(at(odd ? i + 1 : i + 2));
      }
      break;
    case Imm::TRIANGLEFAN:
      prim = Gfx::PRIM_TRIANGLELIST;
      // All triangles share vertex 0, so five vertices give three of them: 0, 1, 2, then 0, 2, 3,
      // then 0, 3, 4.
      for (int i = 1; i + 1 < n; ++i) list.push_back(at(0)), list.push_back(at(i)), list.push_back(at(i + 1));
      break;
    case Imm::POINTLIST:
      // A point is a line of no length: drawn as a one-pixel segment.
      for (int i = 0; i < n; ++i) list.push_back(at(i)), list.push_back(at(i));
      break;
    default: return;
  }
  if (list.empty()) return;
  // The device is given primitives, not vertices: six list entries are three lines or two
  // triangles.
  const Gfx::u32 count = prim == Gfx::PRIM_LINELIST ? Gfx::u32(list.size() / 2) : Gfx::u32(list.size() / 3);
  g.device->Draw(prim, count, list.data());
}

}  // namespace

namespace Imm {

// Keeps the pointer without owning it. With null, vertices are still collected but End returns
// before drawing.
void SetDevice(Gfx::IDevice* device) { g.device = device; }

// An empty array also means that Begin has not run, so after this Color, TexCoord0 and Vertex do
// nothing until the next Begin allocates again.
void Shutdown() {
  g.vertices.clear();
  g.vertices.shrink_to_fit();
  g.open = false;
}

void Begin(int type, int flags) {
  g.type = type;
  g.flags = flags;
  g.open = true;
  g.normal[0] = 1, g.normal[1] = g.normal[2] = 0;
  g.pointSize = 1;
  g.color = 0xFFFFFFFFu;
  g.tex0[0] = g.tex0[1] = g.tex1[0] = g.tex1[1] = 0;
  // Has to count exactly the floats that Vertex writes for the same flags; colour plus first
  // texture coordinates gives 3 + 1 + 2 = 6.
  g.vertexFloats = 3 + ((flags & L_NORMAL) ? 3 : 0) + ((flags & L_PSIZE) ? 1 : 0) + ((flags & L_COLOR) ? 1 : 0) +
                   ((flags & L_TEX0) ? 2 : 0) + ((flags & L_TEX1) ? 2 : 0);
  // Room for 32 vertices of the first layout. Later primitives reuse the array at whatever size it
  // has reached, and Vertex grows it if their layout needs more.
  if (g.vertices.empty()) g.vertices.resize(std::size_t(32 * g.vertexFloats));
  g.vertexCount = 0;
  // There is one save slot, so a second Begin before End overwrites what the first one saved.
  if (g.device) {
    g.device->CaptureStates(g.saved);
    for (int t = 0; t < Gfx::TR_COUNT; ++t) g.device->GetTransform(Gfx::Transform(t), g.savedTransforms[t]);
  }
}

// Affects only vertices emitted afterwards, and is ignored when the open layout has no colour.
void Color(std::uint32_t argb) {
  if (!g.vertices.empty() && (g.flags & L_COLOR)) g.color = argb;
}

void TexCoord0(float u, float v) {
  if (!g.vertices.empty() && (g.flags & L_TEX0)) g.tex0[0] = u, g.tex0[1] = v;
}

void Vertex(float x, float y, float z) {
  if (g.vertices.empty()) return;
  const std::size_t need = std::size_t(g.vertexFloats) * std::size_t(g.vertexCount + 1);
  // At least doubling keeps reallocations rare: with four floats per vertex, the 33rd vertex needs
  // 132, and 128 grows to 256.
  if (g.vertices.size() < need) g.vertices.resize(std::max(need, g.vertices.size() * 2));
  // Taken after the resize, which may move the storage.
  float* v = &g.vertices[std::size_t(g.vertexFloats) * std::size_t(g.vertexCount)];
  *v++ = x, *v++ = y, *v++ = z;
  if (g.flags & L_NORMAL) *v++ = g.normal[0], *v++ = g.normal[1], *v++ = g.normal[2];
  if (g.flags & L_PSIZE) *v++ = g.pointSize;
  if (g.flags & L_COLOR) *v++ = Bits(g.color);
  if (g.flags & L_TEX0) *v++ = g.tex0[0], *v++ = g.tex0[1];
  if (g.flags & L_TEX1) *v++ = g.tex1[0], *v++ = g.tex1[1];
  ++g.vertexCount;
}

void End() {
  // The vertex count is left for the next Begin to reset, so GetVertexCount still reports the
  // primitive after it has been drawn.
  const bool wasOpen = g.open;
  g.open = false;
  if (g.vertices.empty() || !g.device) return;
  if (g.vertexCount > 0) Draw();
  // Without a matching Begin the saved block is stale and must not be applied.
  if (wasOpen) {
    g.device->ApplyStates(g.saved);
    for (int t = 0; t < Gfx::TR_COUNT; ++t) g.device->SetTransform(Gfx::Transform(t), g.savedTransforms[t]);
  }
}

void SetupStates3D() {
  if (!g.device) return;
  g.device->SetState(Gfx::ST_ZWRITE, 1);
  // Every pixel passes the depth comparison, so shapes show through whatever was drawn before
  // them, while still writing their own depth.
  g.device->SetState(Gfx::ST_ZFUNC, Gfx::CMP_ALWAYS);
  g.device->SetState(Gfx::ST_BLEND, 0);
  g.device->SetState(Gfx::ST_ALPHATEST, 0);
}

void SetupScreenSpace() {
  SetupStates3D();
  if (!g.device) return;
  // Flat shapes are drawn in whatever winding their vertices come in.
  g.device->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  const Matrix identity = Matrix::Identity();
  g.device->SetTransform(Gfx::TR_WORLD, identity.Data());
  g.device->SetTransform(Gfx::TR_VIEW, identity.Data());
  g.device->GetBackBufferSize(g.screenWidth, g.screenHeight);
  // Orthographic, left-handed: width x height around the origin, depth 1 to 2.
  Matrix p = Matrix::Identity();
  // The lower bound of 1 avoids a division by zero when the back buffer has no size. At a width of
  // 800 the scale is 0.0025, which takes x = 400 to the clip edge at 1.
  p.m[0][0] = 2.0f / float(std::max(1, g.screenWidth));
  p.m[1][1] = 2.0f / float(std::max(1, g.screenHeight));
  // With the -1 in the fourth row, depth 1 maps to 0 and depth 2 to 1.
  p.m[2][2] = 1.0f / (2.0f - 1.0f);
  p.m[3][2] = -1.0f / (2.0f - 1.0f);
  g.device->SetTransform(Gfx::TR_PROJECTION, p.Data());
}

// Relies on the size stored by the last SetupScreenSpace. On an 800 x 600 screen, pixel 0, 0
// becomes -400, 300, the upper left corner; z = 1 lies on the near plane.
void Vertex2D(float x, float y) { Vertex(x - float(g.screenWidth) / 2, float(g.screenHeight) / 2 - y, 1.0f); }

// Read when End draws, not when a vertex is emitted, so one value tints the whole primitive. Begin
// does not reset it; it holds until the next call.
void SetVertexColor(std::uint32_t argb) { g.vertexColor = argb; }

int GetVertexFloats() { return g.vertexFloats; }
int GetVertexCount() { return g.vertexCount; }
// Counted in floats, unlike GetVertexCount.
int GetCapacity() { return int(g.vertices.size()); }

}  // namespace Imm

namespace DebugDraw {

// Draws a wire sphere from six bands of 15 degrees between equator and pole, each split into eight
// segments of 45 degrees and mirrored below the centre. That makes 6 * 8 * 4 = 192 lines.
void Sphere(const XJ::Sphere& s, std::uint32_t argb) {
  Imm::SetupStates3D();
  Imm::Begin(Imm::LINELIST, Imm::L_COLOR);
  Imm::Color(argb);
  const float pi = 3.14159265f;
  for (int i = 0; i < 6; ++i) {
    const float a0 = float(i) * (pi / 2) / 6, a1 = float(i + 1) * (pi / 2) / 6;
    Vec3 prevU{}, prevL{};
    for (int j = 0; j <= 8; ++j) {
      const float t = float(j) * 2 * pi / 8;
      const Vec3 u{s.x + s.radius * std::cos(t) * std::cos(a1), s.y + s.radius * std::sin(t) * std::cos(a1),
                   s.z + s.radius * std::sin(a1)};
      const Vec3 l{u.x, u.y, s.z - s.radius * std::sin(a1)};
      // The first column only supplies the starting points; from the second on there is a previous
      // point to connect to.
      if (j >= 1) {
        const Vec3 m{s.x + s.radius * std::cos(t) * std::cos(a0), s.y + s.radius * std::sin(t) * std::cos(a0),
                     s.z + s.radius * std::sin(a0)};
        auto line = [](const Vec3& a, const Vec3& b) {
          Imm::Vertex(a.x, a.y, a.z);
          Imm::Vertex(b.x, b.y, b.z);
        };
        // Each step adds the piece of the ring at a1 and the meridian from there back to a0, first
        // above and then below the centre. In the last band a1 is the pole, where the ring shrinks
        // to a point.
        line(prevU, u);
        line(u, m);
        line(prevL, l);
        line(l, Vec3{m.x, m.y, s.z - s.radius * std::sin(a0)});
      }
      prevU = u;
      prevL = l;
    }
  }
  Imm::End();
}

// The integer coordinates are hundredths of a scene unit: 250 is drawn at 2.5.
void PointMarker(int x, int y, int z) {
  Sphere(XJ::Sphere{float(x) * 0.01f, float(y) * 0.01f, float(z) * 0.01f, 0.15f}, 0xFFFFFFFFu);
}

namespace {
// Corners are numbered by bits: 1 for x, 2 for y, 4 for z. Each edge joins two corners that differ
// in one bit, so callers must fill the array in that order. No render states are set here; those
// in force apply.
void Lines(const Vec3 (&c)[8], std::uint32_t argb) {
  static const int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                    {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  Imm::Begin(Imm::LINELIST, Imm::L_COLOR);
  Imm::Color(argb);
  for (auto& e : kEdges) {
    Imm::Vertex(c[e[0]].x, c[e[0]].y, c[e[0]].z);
    Imm::Vertex(c[e[1]].x, c[e[1]].y, c[e[1]].z);
  }
  Imm::End();
}
}  // namespace

void Box(const XJ::Box& b, std::uint32_t argb) {
  Vec3 c[8];
  // Corner 5, for example, has bits 1 and 4 set and takes the maximum x, minimum y and maximum z.
  for (int i = 0; i < 8; ++i)
    c[i] = Vec3{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
  Lines(c, argb);
}

void Frustum(const Camera& camera, std::uint32_t argb) {
  const Matrix m = camera.frame.GetMatrix();
  // Half the opening angle gives the half extent per unit of depth: at 90 degrees the tangent is
  // 1, so the corners at depth 10 lie 10 to either side of the axis.
  const float tx = std::tan(camera.fovX / 2), ty = std::tan(camera.fovY / 2);
  Vec3 c[8];
  for (int i = 0; i < 8; ++i) {
    const float z = (i & 4) ? camera.farZ : camera.nearZ;
    c[i] = TransformPoint(Vec3{(i & 1 ? 1 : -1) * z * tx, (i & 2 ? 1 : -1) * z * ty, z}, m);
  }
  Lines(c, argb);
}

}  // namespace DebugDraw

}  // namespace XJ
