#include "meshGltf.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>

namespace MeshTool {

namespace {

using M4 = std::array<double, 16>;  // column-major, as glTF stores it

M4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

M4 Mul(const M4& a, const M4& b) {
  M4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}

M4 NodeMatrix(const tinygltf::Node& n) {
  M4 m = Identity();
  if (n.matrix.size() == 16) {
    for (int i = 0; i < 16; ++i) m[i] = n.matrix[i];
    return m;
  }
  M4 t = Identity(), r = Identity(), s = Identity();
  if (n.translation.size() == 3) t[12] = n.translation[0], t[13] = n.translation[1], t[14] = n.translation[2];
  if (n.scale.size() == 3) s[0] = n.scale[0], s[5] = n.scale[1], s[10] = n.scale[2];
  if (n.rotation.size() == 4) {
    const double x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
    r = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
         0,                       0,                       0,                       1};
  }
  return Mul(t, Mul(r, s));
}

// Reads an accessor's elements as floats (components of 1 to 4), checked against its buffer.
bool ReadAccessor(const tinygltf::Model& g, int index, int components, std::vector<float>& out, std::string& why) {
  if (index < 0 || std::size_t(index) >= g.accessors.size()) return why = "accessor out of range", false;
  const tinygltf::Accessor& a = g.accessors[std::size_t(index)];
  const int n = tinygltf::GetNumComponentsInType(std::uint32_t(a.type));
  const int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
  if (n != components || size <= 0) return why = "accessor of an unexpected type", false;
  if (a.bufferView < 0 || std::size_t(a.bufferView) >= g.bufferViews.size()) return why = "accessor without data", false;
  const tinygltf::BufferView& v = g.bufferViews[std::size_t(a.bufferView)];
  if (v.buffer < 0 || std::size_t(v.buffer) >= g.buffers.size()) return why = "buffer view out of range", false;
  const std::vector<unsigned char>& data = g.buffers[std::size_t(v.buffer)].data;
  const std::size_t stride = v.byteStride ? v.byteStride : std::size_t(n * size);
  const std::size_t start = v.byteOffset + a.byteOffset;
  if (a.count > 0) {
    const std::uint64_t end = std::uint64_t(start) + std::uint64_t(stride) * (a.count - 1) + std::uint64_t(n * size);
    if (v.byteOffset > data.size() || end > v.byteOffset + v.byteLength || end > data.size())
      return why = "accessor outside its buffer", false;
  }
  out.resize(a.count * std::size_t(n));
  for (std::size_t i = 0; i < a.count; ++i)
    for (int k = 0; k < n; ++k) {
      const unsigned char* p = data.data() + start + i * stride + std::size_t(k * size);
      float f = 0;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, p, 4); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = a.normalized ? *p / 255.0f : float(*p); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t u;
          std::memcpy(&u, p, 2);
          f = a.normalized ? u / 65535.0f : float(u);
          break;
        }
        default: return why = "unsupported component type", false;
      }
      out[i * std::size_t(n) + std::size_t(k)] = f;
    }
  return true;
}

bool ReadIndices(const tinygltf::Model& g, int index, std::vector<std::uint32_t>& out, std::string& why) {
  if (index < 0 || std::size_t(index) >= g.accessors.size()) return why = "index accessor out of range", false;
  const tinygltf::Accessor& a = g.accessors[std::size_t(index)];
  const int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
  if (a.type != TINYGLTF_TYPE_SCALAR || (size != 1 && size != 2 && size != 4))
    return why = "index accessor of an unexpected type", false;
  if (a.bufferView < 0 || std::size_t(a.bufferView) >= g.bufferViews.size()) return why = "indices without data", false;
  const tinygltf::BufferView& v = g.bufferViews[std::size_t(a.bufferView)];
  if (v.buffer < 0 || std::size_t(v.buffer) >= g.buffers.size()) return why = "buffer view out of range", false;
  const std::vector<unsigned char>& data = g.buffers[std::size_t(v.buffer)].data;
  const std::size_t stride = v.byteStride ? v.byteStride : std::size_t(size);
  const std::size_t start = v.byteOffset + a.byteOffset;
  if (a.count > 0) {
    const std::uint64_t end = std::uint64_t(start) + std::uint64_t(stride) * (a.count - 1) + std::uint64_t(size);
    if (end > v.byteOffset + v.byteLength || end > data.size()) return why = "indices outside their buffer", false;
  }
  out.resize(a.count);
  for (std::size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = data.data() + start + i * stride;
    std::uint32_t u = 0;
    std::memcpy(&u, p, std::size_t(size));  // little-endian
    out[i] = u;
  }
  return true;
}

bool NoImages(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

struct Reader {
  const tinygltf::Model& g;
  Model& model;
  std::string why;
  int depth = 0;

  bool Node(int index, const M4& parent) {
    if (index < 0 || std::size_t(index) >= g.nodes.size()) return why = "node out of range", false;
    // A node graph with a cycle would never end.
    if (++depth > 64) return why = "nodes nested deeper than 64", false;
    const tinygltf::Node& n = g.nodes[std::size_t(index)];
    const M4 m = Mul(parent, NodeMatrix(n));
    if (n.mesh >= 0) {
      if (std::size_t(n.mesh) >= g.meshes.size()) return why = "mesh out of range", false;
      for (const tinygltf::Primitive& p : g.meshes[std::size_t(n.mesh)].primitives)
        if (!Primitive(p, m)) return false;
    }
    for (int c : n.children)
      if (!Node(c, m)) return false;
    --depth;
    return true;
  }

  bool Primitive(const tinygltf::Primitive& p, const M4& m) {
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return why = "only triangle lists are read", false;
    auto attr = [&](const char* name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? -1 : it->second;
    };
    std::vector<float> pos, nrm, uv0, uv1, tan;
    if (!ReadAccessor(g, attr("POSITION"), 3, pos, why)) return false;
    const std::size_t count = pos.size() / 3;
    if (attr("NORMAL") >= 0 && !ReadAccessor(g, attr("NORMAL"), 3, nrm, why)) return false;
    if (attr("TEXCOORD_0") >= 0 && !ReadAccessor(g, attr("TEXCOORD_0"), 2, uv0, why)) return false;
    if (attr("TEXCOORD_1") >= 0 && !ReadAccessor(g, attr("TEXCOORD_1"), 2, uv1, why)) return false;
    if (attr("TANGENT") >= 0 && !ReadAccessor(g, attr("TANGENT"), 4, tan, why)) return false;
    if ((!nrm.empty() && nrm.size() != count * 3) || (!uv0.empty() && uv0.size() != count * 2) ||
        (!uv1.empty() && uv1.size() != count * 2) || (!tan.empty() && tan.size() != count * 4))
      return why = "attributes of different lengths", false;
    std::vector<std::uint32_t> idx;
    if (p.indices >= 0) {
      if (!ReadIndices(g, p.indices, idx, why)) return false;
    } else {
      idx.resize(count);
      for (std::size_t i = 0; i < count; ++i) idx[i] = std::uint32_t(i);
    }
    if (idx.size() % 3) return why = "an index count that is not a multiple of 3", false;
    for (std::uint32_t i : idx)
      if (i >= count) return why = "an index beyond its primitive's vertices", false;
    // glTF (x, y, z) -> (x, z, y): a mirror, which turns the winding; the model's front faces
    // have (b - a) x (c - a) outward as glTF's do, so every triangle turns back.
    auto point = [&](const float* v, double w, float* out) {
      double r[3];
      for (int k = 0; k < 3; ++k) r[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k] * w;
      out[0] = float(r[0]), out[1] = float(r[2]), out[2] = float(r[1]);
    };
    const std::uint32_t base = std::uint32_t(model.vertices.size());
    for (std::size_t i = 0; i < count; ++i) {
      Vertex v;
      point(&pos[i * 3], 1, v.pos);
      if (!nrm.empty()) {
        point(&nrm[i * 3], 0, v.normal);
        const float l = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        for (float& c : v.normal) c = l > 0 ? c / l : 0;
      }
      if (!uv0.empty()) v.uv[0] = uv0[i * 2], v.uv[1] = uv0[i * 2 + 1];
      if (!uv1.empty()) v.uv1[0] = uv1[i * 2], v.uv1[1] = uv1[i * 2 + 1];
      model.vertices.push_back(v);
    }
    if (!uv1.empty()) model.hasUv1 = true;
    if (!tan.empty()) model.hasTangents = true;
    for (std::size_t i = 0; i < idx.size(); i += 3)
      model.indices.insert(model.indices.end(), {base + idx[i], base + idx[i + 2], base + idx[i + 1]});
    return true;
  }
};

}  // namespace

bool ReadGltf(const std::string& path, Model& model, Error& error) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(NoImages, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
  const bool ok = binary ? loader.LoadBinaryFromFile(&g, &err, &warn, path) : loader.LoadASCIIFromFile(&g, &err, &warn, path);
  if (!ok) {
    error.message = path + ": " + (err.empty() ? "not a glTF 2.0 file" : err);
    return false;
  }
  Reader r{g, model, {}};
  const M4 root = Identity();
  bool done = true;
  if (!g.scenes.empty()) {
    const std::size_t scene = g.defaultScene >= 0 && std::size_t(g.defaultScene) < g.scenes.size() ? std::size_t(g.defaultScene) : 0;
    for (int n : g.scenes[scene].nodes) done = done && r.Node(n, root);
  } else {
    for (std::size_t n = 0; n < g.nodes.size() && done; ++n) done = r.Node(int(n), root);
  }
  if (!done) {
    error.message = path + ": " + r.why;
    return false;
  }
  if (model.vertices.empty()) {
    error.message = path + ": no triangles";
    return false;
  }
  if (model.hasTangents) model.ComputeTangents();
  return true;
}

}  // namespace MeshTool
