/*
 * Loads a glTF through tinygltf and flattens its scene into one triangle list. Both public readers
 * only choose how the loader gets its bytes; ReadScene then picks the root nodes, and Reader walks
 * each tree, multiplying transforms on the way down and appending every mesh primitive it meets.
 * Vertex and index data pass through AccessorSpan, which proves the range before a byte is read. A
 * failing helper leaves its reason in a shared string and returns false, which stops the walk;
 * ReadScene puts the file's name in front. The model may by then hold the primitives read earlier.
 */
#include "meshGltf.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <exception>

namespace MeshTool {

namespace {

using M4 = std::array<double, 16>;  // column-major, as glTF stores it

M4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Element (row, c) lies at c * 4 + row. The product applies b first and then a, so a parent's
// matrix goes on the left.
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

// A full 16-number matrix wins over the separate parts. A part whose array has another length
// counts as absent and stays identity.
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
    // The unit quaternion x, y, z, w as a matrix, one column per source line. A quarter turn about
    // z has z = w = 0.7071, so the first column becomes (1 - 2 * 0.5, 2 * 0.5, 0) = (0, 1, 0): x
    // turns into y.
    r = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
         0,                       0,                       0,                       1};
  }
  // Scale acts first, then rotation, then translation; another order would scale or rotate the
  // offset too.
  return Mul(t, Mul(r, s));
}

// Finds an accessor's elements in its buffer: the first element and the distance between two.
// Every count, stride and offset is checked against the buffer view and the buffer before
// anything is allocated, in arithmetic that cannot wrap; so an accepted count never exceeds the
// bytes the file holds.
bool AccessorSpan(const tinygltf::Model& g, const tinygltf::Accessor& a, std::size_t element, const char* outside,
                  const unsigned char*& first, std::size_t& stride, std::string& why) {
  // The comma operator stores the reason and then yields false, so each refusal fits in one
  // return.
  if (a.bufferView < 0 || std::size_t(a.bufferView) >= g.bufferViews.size()) return why = "accessor without data", false;
  const tinygltf::BufferView& v = g.bufferViews[std::size_t(a.bufferView)];
  if (v.buffer < 0 || std::size_t(v.buffer) >= g.buffers.size()) return why = "buffer view out of range", false;
  const std::vector<unsigned char>& data = g.buffers[std::size_t(v.buffer)].data;
  const std::uint64_t size = data.size(), viewStart = v.byteOffset, viewLength = v.byteLength;
  if (viewStart > size || viewLength > size - viewStart) return why = "buffer view outside its buffer", false;
  // A stride of 0 means tightly packed elements. Both callers pass a positive element size, so the
  // division below never divides by zero.
  stride = v.byteStride ? v.byteStride : element;
  first = data.data() + viewStart;
  // An empty accessor is accepted before its offset is looked at; the callers then loop zero times
  // and never read through first.
  if (a.count == 0) return true;
  const std::uint64_t offset = a.byteOffset, count = a.count;
  // With a view of 100 bytes, offset 4, element 12 and stride 16, (100 - 4 - 12) / 16 = 5, so at
  // most 6 elements pass: the sixth covers bytes 84 to 95. This first test also keeps the
  // subtraction in the next one from going below zero.
  if (offset > viewLength || element > viewLength - offset) return why = outside, false;
  // The last element starts stride x (count - 1) bytes after the first and must fit whole.
  if (count - 1 > (viewLength - offset - element) / stride) return why = outside, false;
  first += offset;
  return true;
}

// Reads an accessor's elements as floats (components of 1 to 4), checked against its buffer.
bool ReadAccessor(const tinygltf::Model& g, int index, int components, std::vector<float>& out, std::string& why) {
  if (index < 0 || std::size_t(index) >= g.accessors.size()) return why = "accessor out of range", false;
  const tinygltf::Accessor& a = g.accessors[std::size_t(index)];
  const int n = tinygltf::GetNumComponentsInType(std::uint32_t(a.type));
  const int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
  // The caller's component count must match exactly, because it later indexes the output in steps
  // of that count.
  if (n != components || size <= 0) return why = "accessor of an unexpected type", false;
  if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT && a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
    return why = "unsupported component type", false;
  const unsigned char* first = nullptr;
  std::size_t stride = 0;
  if (!AccessorSpan(g, a, std::size_t(n * size), "accessor outside its buffer", first, stride, why)) return false;
  out.resize(a.count * std::size_t(n));
  for (std::size_t i = 0; i < a.count; ++i)
    for (int k = 0; k < n; ++k) {
      // The bytes may lie at any alignment, so wider components are copied out with memcpy instead
      // of being read through a cast pointer.
      const unsigned char* p = first + i * stride + std::size_t(k * size);
      float f = 0;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, p, 4); break;
        // Normalized integers map their full range onto 0 to 1: a byte of 51 becomes 0.2, while
        // without the flag it stays 51.
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = a.normalized ? *p / 255.0f : float(*p); break;
        // Only unsigned shorts get here, as the check above refused the other types.
        default: {
          std::uint16_t u;
          std::memcpy(&u, p, 2);
          f = a.normalized ? u / 65535.0f : float(u);
          break;
        }
      }
      out[i * std::size_t(n) + std::size_t(k)] = f;
    }
  return true;
}

// Widens indices of 1, 2 or 4 bytes to 32 bits. Whether they stay within the vertices is left to
// Primitive, which knows the count.
bool ReadIndices(const tinygltf::Model& g, int index, std::vector<std::uint32_t>& out, std::string& why) {
  if (index < 0 || std::size_t(index) >= g.accessors.size()) return why = "index accessor out of range", false;
  const tinygltf::Accessor& a = g.accessors[std::size_t(index)];
  const int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
  if (a.type != TINYGLTF_TYPE_SCALAR || (size != 1 && size != 2 && size != 4))
    return why = "index accessor of an unexpected type", false;
  const unsigned char* first = nullptr;
  std::size_t stride = 0;
  if (!AccessorSpan(g, a, std::size_t(size), "indices outside their buffer", first, stride, why)) return false;
  out.resize(a.count);
  for (std::size_t i = 0; i < a.count; ++i) {
    // Must start at zero: a short index overwrites only the low bytes, so 34 12 reads as 0x1234
    // with the upper half clear.
    std::uint32_t u = 0;
    std::memcpy(&u, first + i * stride, std::size_t(size));  // little-endian
    out[i] = u;
  }
  return true;
}

// Reports success without decoding, since only geometry is used and a texture's contents should
// not decide whether the mesh loads.
bool NoImages(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

// The state of one walk over the scene. ReadScene fills it by position, so the order of the fields
// matters, and seen needs one entry per node.
struct Reader {
  const tinygltf::Model& g;
  Model& model;
  std::string why;
  int depth = 0;
  std::vector<bool> seen;  // glTF's nodes form trees: each is reached once

  // Depth first: places this node's mesh, then hands its combined matrix to the children. The
  // index is checked before it is used on seen or nodes.
  bool Node(int index, const M4& parent) {
    if (index < 0 || std::size_t(index) >= g.nodes.size()) return why = "node out of range", false;
    // A cycle or a shared node would repeat meshes, or never end.
    if (seen[std::size_t(index)]) return why = "a node reached twice (nodes must form trees)", false;
    // Marked before the children are visited, so a descendant that names this node again is
    // caught.
    seen[std::size_t(index)] = true;
    // A root counts as depth 1, so 64 levels pass and the 65th is refused, which bounds the
    // recursion.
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
    // Only success needs this step back; a failure ends the whole walk.
    --depth;
    return true;
  }

  bool Primitive(const tinygltf::Primitive& p, const M4& m) {
    // The loader leaves the mode at -1 when the file gives none, and glTF's default is triangles.
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return why = "only triangle lists are read", false;
    // Gives -1 for a missing attribute. ReadAccessor refuses that index, which makes POSITION
    // required, while the optional ones are tested first.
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
    // An empty array stands for an absent attribute. The others must match the positions, because
    // the vertex loop indexes them all with the same i.
    if ((!nrm.empty() && nrm.size() != count * 3) || (!uv0.empty() && uv0.size() != count * 2) ||
        (!uv1.empty() && uv1.size() != count * 2) || (!tan.empty() && tan.size() != count * 4))
      return why = "attributes of different lengths", false;
    std::vector<std::uint32_t> idx;
    if (p.indices >= 0) {
      if (!ReadIndices(g, p.indices, idx, why)) return false;
    } else {
      // Without indices the vertices form triangles in their stored order, three at a time.
      idx.resize(count);
      for (std::size_t i = 0; i < count; ++i) idx[i] = std::uint32_t(i);
    }
    // This and the range check run before anything is appended, so a refused primitive adds
    // nothing of its own.
    if (idx.size() % 3) return why = "an index count that is not a multiple of 3", false;
    for (std::uint32_t i : idx)
      if (i >= count) return why = "an index beyond its primitive's vertices", false;
    // glTF (x, y, z) -> (x, z, y): a mirror, which turns the winding; the model's front faces
    // have (b - a) x (c - a) outward as glTF's do, so every triangle turns back.
    auto point = [&](const float* v, double w, float* out) {
      // Transformed in glTF's axes first and swapped afterwards. A w of 1 applies the translation
      // to positions, and 0 leaves it out for directions.
      double r[3];
      for (int k = 0; k < 3; ++k) r[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k] * w;
      out[0] = float(r[0]), out[1] = float(r[2]), out[2] = float(r[1]);
    };
    // Indices count from the primitive's own first vertex, so they are shifted past those already
    // in the model.
    const std::uint32_t base = std::uint32_t(model.vertices.size());
    for (std::size_t i = 0; i < count; ++i) {
      Vertex v;
      point(&pos[i * 3], 1, v.pos);
      if (!nrm.empty()) {
        point(&nrm[i * 3], 0, v.normal);
        // The node's scale changes the length, so it is divided out; a zero normal stays zero
        // instead of becoming NaN. Without normals the Vertex default of (0, 0, 1) remains.
        const float l = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        for (float& c : v.normal) c = l > 0 ? c / l : 0;
      }
      if (!uv0.empty()) v.uv[0] = uv0[i * 2], v.uv[1] = uv0[i * 2 + 1];
      if (!uv1.empty()) v.uv1[0] = uv1[i * 2], v.uv1[1] = uv1[i * 2 + 1];
      model.vertices.push_back(v);
    }
    // The flag covers the whole model: vertices of primitives without a second set keep (0, 0).
    if (!uv1.empty()) model.hasUv1 = true;
    // The file's tangents are checked but not copied; their presence only asks ReadScene to
    // compute frames.
    if (!tan.empty()) model.hasTangents = true;
    // Swaps the last two corners to undo the mirror: with base 10, the triangle 0, 1, 2 is stored
    // as 10, 12, 11.
    for (std::size_t i = 0; i < idx.size(); i += 3)
      model.indices.insert(model.indices.end(), {base + idx[i], base + idx[i + 2], base + idx[i + 1]});
    return true;
  }
};

bool ReadScene(const tinygltf::Model& g, const std::string& name, Model& model, Error& error) {
  Reader r{g, model, {}, 0, std::vector<bool>(g.nodes.size())};
  const M4 root = Identity();
  bool done = true;
  if (!g.scenes.empty()) {
    // A missing or out-of-range default scene falls back to the first.
    const std::size_t scene = g.defaultScene >= 0 && std::size_t(g.defaultScene) < g.scenes.size() ? std::size_t(g.defaultScene) : 0;
    // Once one root fails, the short circuit skips the rest and keeps its reason.
    for (int n : g.scenes[scene].nodes) done = done && r.Node(n, root);
  } else {
    // No scene: every node that is no other node's child is a root.
    std::vector<bool> child(g.nodes.size());
    // Child numbers out of range are passed over here; Node refuses them when the walk reaches
    // their parent.
    for (const tinygltf::Node& n : g.nodes)
      for (int c : n.children)
        if (c >= 0 && std::size_t(c) < child.size()) child[std::size_t(c)] = true;
    for (std::size_t n = 0; n < g.nodes.size() && done; ++n)
      if (!child[n]) done = r.Node(int(n), root);
  }
  if (!done) {
    error.message = name + ": " + r.why;
    return false;
  }
  if (model.vertices.empty()) {
    error.message = name + ": no triangles";
    return false;
  }
  // Runs after every primitive is in, because it goes over the whole index list and needs the
  // final normals for the handedness.
  if (model.hasTangents) model.ComputeTangents();
  return true;
}

// Always returns false so that callers can return it directly. Inner line breaks become spaces.
bool LoadFailed(const std::string& name, const std::string& err, Error& error) {
  std::string why = err.empty() ? "not a glTF 2.0 file" : err;
  // The loader's reasons end in a line break: one line per error.
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
  for (char& c : why)
    if (c == '\n' || c == '\r') c = ' ';
  error.message = name + ": " + why;
  return false;
}

// The loader itself indexes some files past their ends with checked access (a binary file whose
// buffer has no bytes): what it throws is its reason for refusing the file.
std::string LoaderThrew(const std::exception& e) { return std::string("unreadable glTF (") + e.what() + ")"; }

// Bytes in memory name no folder: a buffer outside them is refused.
bool NoFileExists(const std::string&, void*) { return false; }
std::string SamePath(const std::string& path, void*) { return path; }
// The reason is appended to the loader's error text, which LoadFailed turns into the message.
bool NoFileRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "external file '" + path + "' not read";
  return false;
}
bool NoFileWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

}  // namespace

bool ReadGltf(const std::string& path, Model& model, Error& error) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(NoImages, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  // The extension alone decides the format here, and the comparison is case-sensitive.
  const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
  bool ok;
  try {
    ok = binary ? loader.LoadBinaryFromFile(&g, &err, &warn, path) : loader.LoadASCIIFromFile(&g, &err, &warn, path);
  } catch (const std::exception& e) {
    return LoadFailed(path, LoaderThrew(e), error);
  }
  if (!ok) return LoadFailed(path, err, error);
  return ReadScene(g, path, model, error);
}

bool ReadGltfData(const std::uint8_t* data, std::size_t size, const std::string& name, Model& model, Error& error) {
  // Keeps the length within a signed 32-bit range, so the casts to unsigned below lose nothing.
  if (size > 0x7FFFFFFF) return LoadFailed(name, "file too large", error);
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(NoImages, nullptr);
  // Must be set before loading, so that any lookup of an external buffer goes to the refusing
  // callbacks.
  loader.SetFsCallbacks({NoFileExists, SamePath, NoFileRead, NoFileWrite, nullptr});
  tinygltf::Model g;
  std::string err, warn;
  // The size test comes first, so memcmp never reads past fewer than 4 bytes.
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  bool ok;
  try {
    ok = binary ? loader.LoadBinaryFromMemory(&g, &err, &warn, data, unsigned(size))
                : loader.LoadASCIIFromString(&g, &err, &warn, reinterpret_cast<const char*>(data), unsigned(size), "");
  } catch (const std::exception& e) {
    return LoadFailed(name, LoaderThrew(e), error);
  }
  if (!ok) return LoadFailed(name, err, error);
  return ReadScene(g, name, model, error);
}

}  // namespace MeshTool
