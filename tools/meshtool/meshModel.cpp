/*
 * Builds and measures the shared model: triangles are appended unshared, tangent frames are
 * derived from positions, texture coordinates and normals, and bounds are taken from the
 * positions. Normals must be final before the tangents are computed, and every index must lie
 * within the vertices.
 */
#include "meshModel.h"

#include <cmath>

namespace MeshTool {

void Model::AddTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  const std::uint32_t base = std::uint32_t(vertices.size());
  vertices.push_back(a);
  vertices.push_back(b);
  vertices.push_back(c);
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

void Model::ComputeTangents() {
  std::vector<float> t(vertices.size() * 3, 0.0f), b(vertices.size() * 3, 0.0f);
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const Vertex& v0 = vertices[indices[i]];
    const Vertex& v1 = vertices[indices[i + 1]];
    const Vertex& v2 = vertices[indices[i + 2]];
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) e1[k] = v1.pos[k] - v0.pos[k], e2[k] = v2.pos[k] - v0.pos[k];
    const float du1 = v1.uv[0] - v0.uv[0], dv1 = v1.uv[1] - v0.uv[1];
    const float du2 = v2.uv[0] - v0.uv[0], dv2 = v2.uv[1] - v0.uv[1];
    // Solves for the directions in which u and v grow. With texture corners (0,0), (1,0), (0,1)
    // det is 1, so the tangent is e1 and the binormal e2.
    const float det = du1 * dv2 - du2 * dv1;
    // A triangle with no area in the texture has no such directions and would divide by zero.
    if (std::fabs(det) < 1e-12f) continue;
    const float r = 1.0f / det;
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        t[indices[i + j] * 3 + k] += (e1[k] * dv2 - e2[k] * dv1) * r;
        b[indices[i + j] * 3 + k] += (e2[k] * du1 - e1[k] * du2) * r;
      }
  }
  // The fallback serves vertices whose sum is zero, such as those in no usable triangle.
  auto normalise = [](float* v, const float* fallback) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] = l > 1e-12f ? v[k] / l : fallback[k];
  };
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    Vertex& v = vertices[i];
    static const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    normalise(&t[i * 3], x);
    normalise(&b[i * 3], y);
    for (int k = 0; k < 3; ++k) v.tangent[k] = t[i * 3 + k], v.binormal[k] = b[i * 3 + k];
    // w: the handedness of the frame against the normal.
    const float* n = v.normal;
    // Normal x tangent; where the binormal points against it, as with mirrored texture
    // coordinates, w is -1.
    const float c[3] = {n[1] * v.tangent[2] - n[2] * v.tangent[1], n[2] * v.tangent[0] - n[0] * v.tangent[2],
                        n[0] * v.tangent[1] - n[1] * v.tangent[0]};
    v.tangent[3] = c[0] * v.binormal[0] + c[1] * v.binormal[1] + c[2] * v.binormal[2] < 0 ? -1.0f : 1.0f;
  }
  hasTangents = true;
}

Bounds ComputeBounds(const Model& model) {
  Bounds b;
  // An empty model gives all zeros.
  if (model.vertices.empty()) return b;
  for (int k = 0; k < 3; ++k) b.min[k] = b.max[k] = model.vertices[0].pos[k];
  for (const Vertex& v : model.vertices)
    for (int k = 0; k < 3; ++k) {
      b.min[k] = std::fmin(b.min[k], v.pos[k]);
      b.max[k] = std::fmax(b.max[k], v.pos[k]);
    }
  for (int k = 0; k < 3; ++k) b.centre[k] = (b.min[k] + b.max[k]) * 0.5f;
  // Compares squared distances, so one square root at the end is enough.
  float r2 = 0;
  for (const Vertex& v : model.vertices) {
    float d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (v.pos[k] - b.centre[k]) * (v.pos[k] - b.centre[k]);
    r2 = std::fmax(r2, d2);
  }
  b.radius = std::sqrt(r2);
  return b;
}

}  // namespace MeshTool
