/*
 * Turns a model into the bytes of a static mesh, in one of two layouts: a container with one array
 * per attribute, or interleaved vertices with 16-bit indices. The form number, derived from the
 * model's flags, decides which attributes are checked and written in both. All checks come before
 * the first byte, so a refused mesh leaves the output empty.
 */
#include "smshWriter.h"

#include <cmath>
#include <cstring>
#include <string>

#include "XJ/reStaticMesh.h"
#include "XJ/xjMeshGeometry.h"

namespace MeshTool {

namespace {

// Appends values low byte first on any host: 0x12345678 goes out as 78 56 34 12. It refers to the
// caller's vector, which must outlive it.
class Out {
 public:
  explicit Out(std::vector<std::uint8_t>& b) : m_Bytes(b) {}
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_Bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  void U16(std::uint16_t v) {
    m_Bytes.push_back(std::uint8_t(v));
    m_Bytes.push_back(std::uint8_t(v >> 8));
  }
  // Copies the float's bit pattern, so the value is stored exactly.
  void F32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void Floats(const float* f, int n) {
    for (int i = 0; i < n; ++i) F32(f[i]);
  }

 private:
  std::vector<std::uint8_t>& m_Bytes;
};

// Whether value x scale truncates into a signed 16-bit number.
bool Fits(float value, float scale) {
  // Truncation drops the fraction, so 32767.9 still fits as 32767 and -32768.9 as -32768, while
  // 32768 does not.
  const float t = value * scale;
  return std::isfinite(t) && t > -32769.0f && t < 32768.0f;
}

// Tests only the attributes the form writes and stops at the first bad value. The limits hold for
// both layouts, although both store full floats.
bool CheckValues(const Model& m, int form, Error& error) {
  using D = XJ::StaticMeshDefs;
  auto check = [&](std::size_t vertex, const char* what, const float* v, int n, float scale) {
    for (int k = 0; k < n; ++k)
      if (!Fits(v[k], scale)) {
        error.message = "vertex " + std::to_string(vertex) + ": " + what + " " + std::to_string(v[k]) +
                        " does not fit 16 bits at 1/" + std::to_string(int(scale)) + " (within +-" +
                        std::to_string(32767.0f / scale) + ")";
        return false;
      }
    return true;
  };
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    const Vertex& v = m.vertices[i];
    if (!check(i, "position", v.pos, 3, D::kPositionScale) || !check(i, "texture coordinate", v.uv, 2, D::kTexCoordScale))
      return false;
    if ((form == 3 || form == 5) && !check(i, "second texture coordinate", v.uv1, 2, D::kTexCoordScale)) return false;
    if ((form == 2 || form == 5) &&
        (!check(i, "tangent", v.tangent, 4, D::kTangentScale) || !check(i, "binormal", v.binormal, 3, D::kTangentScale)))
      return false;
    // At scale 1 a unit normal passes easily; this stops infinite, NaN or huge components.
    if ((form == 1 || form == 3) && !check(i, "normal", v.normal, 3, 1.0f)) return false;
  }
  return true;
}

}  // namespace

// Form 1 carries normals, 2 tangent frames, 3 normals and a second texture set, 5 frames and a
// second set. Tangent frames take the place of normals.
int StaticMeshForm(const Model& m) { return m.hasUv1 && m.hasTangents ? 5 : m.hasUv1 ? 3 : m.hasTangents ? 2 : 1; }

bool WriteStaticMesh(const Model& m, const StaticMeshOptions& options, std::vector<std::uint8_t>& bytes, Error& error) {
  bytes.clear();
  const std::size_t V = m.vertices.size();
  if (V == 0) {
    error.message = "the mesh has no vertices";
    return false;
  }
  if (V > XJ::StaticMeshDefs::kMaxVertices) {
    error.message = "the mesh has " + std::to_string(V) + " vertices; 16-bit indices reach " +
                    std::to_string(XJ::StaticMeshDefs::kMaxVertices);
    return false;
  }
  // Needed before the 16-bit cast at the end, which would silently wrap a larger index.
  for (std::size_t i = 0; i < m.indices.size(); ++i)
    if (m.indices[i] >= V) {
      error.message = "index " + std::to_string(i) + " is " + std::to_string(m.indices[i]) + ", beyond the " +
                      std::to_string(V) + " vertices";
      return false;
    }
  const int form = StaticMeshForm(m);
  // Comes before the bounds, so these are computed from finite positions only.
  if (!CheckValues(m, form, error)) return false;
  const Bounds b = ComputeBounds(m);
  Out o(bytes);
  const std::uint32_t I = std::uint32_t(m.indices.size());
  if (options.container) {
    using namespace XJ;
    // The flags tell which optional arrays follow, so they must agree with the conditions on the
    // writes below.
    std::uint32_t flags = MG_POSITIONS | MG_TEXCOORDS0 | MG_INDICES;
    if (form == 1 || form == 3) flags |= MG_NORMALS;
    if (form == 3 || form == 5) flags |= MG_TEXCOORDS1;
    if (form == 2 || form == 5) flags |= MG_TANGENTS;
    o.U32(kMeshGeometryMagic);
    o.U32(kMeshGeometryVersion);
    o.U32(std::uint32_t(V));
    o.U32(I);
    o.U32(flags);
    o.Floats(b.centre, 3);
    o.F32(b.radius);
    o.Floats(b.min, 3);
    o.Floats(b.max, 3);
    for (const Vertex& v : m.vertices) o.Floats(v.pos, 3);
    if (flags & MG_NORMALS)
      for (const Vertex& v : m.vertices) o.Floats(v.normal, 3);
    for (const Vertex& v : m.vertices) o.Floats(v.uv, 2);
    if (flags & MG_TEXCOORDS1)
      for (const Vertex& v : m.vertices) o.Floats(v.uv1, 2);
    if (flags & MG_TANGENTS) {
      // All tangents go first and then all binormals, unlike the interleaved layout, where each
      // vertex keeps its own together.
      for (const Vertex& v : m.vertices) o.Floats(v.tangent, 4);
      for (const Vertex& v : m.vertices) o.Floats(v.binormal, 3);
    }
    for (std::uint32_t i : m.indices) o.U32(i);
    return true;
  }
  o.U32(XJ::StaticMeshDefs::kMagic);
  o.U32(XJ::StaticMeshDefs::kVersion);
  o.U32(std::uint32_t(V));
  o.U32(I);
  o.U32(std::uint32_t(form));
  o.U32(0);
  o.Floats(b.centre, 3);
  o.F32(b.radius);
  o.Floats(b.min, 3);
  o.Floats(b.max, 3);
  // One vertex takes 32 bytes in form 1 (3 + 3 + 2 floats), 48 in form 2, 40 in form 3 and 56 in
  // form 5.
  for (const Vertex& v : m.vertices) {
    o.Floats(v.pos, 3);
    if (form == 1 || form == 3) {
      o.Floats(v.normal, 3);
      o.Floats(v.uv, 2);
      if (form == 3) o.Floats(v.uv1, 2);
    } else {
      o.Floats(v.tangent, 4);
      o.Floats(v.binormal, 3);
      o.Floats(v.uv, 2);
      if (form == 5) o.Floats(v.uv1, 2);
    }
  }
  for (std::uint32_t i : m.indices) o.U16(std::uint16_t(i));
  return true;
}

}  // namespace MeshTool
