/*
 * Serialises skinned and vertex-animated meshes and their animations into a byte vector. Each
 * writer first empties the vector, then checks counts, indices and values, and starts to append
 * once every check has passed, so a refused input leaves the vector empty and a message in the
 * error. The checks for number ranges and bone tables are shared, as is the small appender that
 * fixes the byte order. Fields are written one at a time, so the files do not depend on the
 * padding of the structures in memory.
 */
#include "animWriters.h"

#include <cmath>
#include <cstring>
#include <string>

namespace MeshTool {

namespace {

// Appends to a vector it only refers to, so the vector must outlive it. Numbers go out low byte
// first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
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
  void F32(float f) {
    std::uint32_t u;
    // Copies the bit pattern, as reading the float through an integer pointer would be undefined;
    // 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void Floats(const float* f, int n) {
    for (int i = 0; i < n; ++i) F32(f[i]);
  }
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    m_Bytes.insert(m_Bytes.end(), b, b + n);
  }

 private:
  std::vector<std::uint8_t>& m_Bytes;
};

// The constant false lets a check store its message and leave in a single return statement.
bool Fail(Error& error, const std::string& message) {
  error.message = message;
  return false;
}

// Whether value x scale truncates into a signed 16-bit number.
bool Fits(float value, float scale) {
  const float t = value * scale;
  // Truncation drops the fraction, so 32767.9 still becomes 32767 and -32768.9 becomes -32768;
  // hence the open limits one step beyond the range. Infinities and NaN are refused. At scale 200
  // a position of 163 gives 32600 and fits, while 164 gives 32800 and does not.
  return std::isfinite(t) && t > -32769.0f && t < 32768.0f;
}

// Stops at the first value that does not fit and names it. The limit shown follows from the scale:
// about 163.8 for positions at 200, about 6.55 for texture coordinates at 5000.
bool Check(Error& error, const std::string& where, const char* what, const float* v, int n,
           float scale) {
  for (int k = 0; k < n; ++k)
    if (!Fits(v[k], scale))
      return Fail(error, where + ": " + what + " " + std::to_string(v[k]) +
                             " does not fit 16 bits at 1/" + std::to_string(int(scale)) +
                             " (within +-" + std::to_string(32767.0f / scale) + ")");
  return true;
}

bool CheckBones(const std::vector<XJ::SkinFileBone>& bones, Error& error) {
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const XJ::SkinFileBone& b = bones[i];
    // 63 characters leave the last byte of the 64-byte field for the closing zero, and a zero
    // inside the name would end it early for whoever reads it as a C string.
    if (b.name.size() > 63 || b.name.find('\0') != std::string::npos)
      return Fail(error, "bone " + std::to_string(i) + ": the name '" + b.name +
                             "' is longer than 63 characters");
    // -1 marks a bone without a parent; any other value must be a position in this same table.
    if (b.parent < -1 || b.parent >= std::int32_t(bones.size()))
      return Fail(error, "bone " + std::to_string(i) + ": parent " + std::to_string(b.parent) +
                             " is not a bone");
  }
  return true;
}

// The array starts zeroed, so the unused part of the name field is written as zeros. A parent of
// -1 goes out as 0xFFFFFFFF. A record takes 64 + 4 + 64 = 132 bytes, or 136 with the value.
void Bone(Out& o, const XJ::SkinFileBone& b, bool withValue) {
  char name[64] = {};
  std::memcpy(name, b.name.data(), b.name.size() < 63 ? b.name.size() : 63);
  o.Bytes(name, 64);
  o.U32(std::uint32_t(b.parent));
  o.Floats(&b.matrix.m[0][0], 16);
  if (withValue) o.F32(b.value);
}

}  // namespace

bool WriteSkinMesh(const XJ::SkinMeshFile& mesh, std::vector<std::uint8_t>& bytes, Error& error) {
  bytes.clear();
  const std::size_t B = mesh.bones.size(), V = mesh.vertices.size();
  if (B == 0 || B > std::size_t(XJ::kMaxSkinBones))
    return Fail(error, "the mesh has " + std::to_string(B) + " bones; the palette holds 1 to " +
                           std::to_string(XJ::kMaxSkinBones));
  if (V > XJ::kMaxSkinVertices)
    return Fail(error, "the mesh has " + std::to_string(V) + " vertices; 16-bit indices reach " +
                           std::to_string(XJ::kMaxSkinVertices));
  if (!CheckBones(mesh.bones, error)) return false;
  for (std::size_t i = 0; i < V; ++i) {
    const XJ::SkinFileVertex& v = mesh.vertices[i];
    const std::string where = "vertex " + std::to_string(i);
    if (!Check(error, where, "position", v.position, 3, 200) ||
        !Check(error, where, "texture coordinate", v.uv, 2, 5000))
      return false;
    for (float c : v.normal)
      if (!(c >= -2.0f && c <= 2.0f))
        return Fail(error, where + ": normal " + std::to_string(c) + " is not a unit normal");
    for (int k = 0; k < 4; ++k) {
      if (!(v.weights[k] >= 0.0f && v.weights[k] <= 1.0f))
        return Fail(error,
                    where + ": weight " + std::to_string(v.weights[k]) + " lies outside 0 to 1");
      // An influence below kMinSkinWeight may name any bone, so unused slots need no valid index.
      if (v.weights[k] >= XJ::kMinSkinWeight && v.bones[k] >= B)
        return Fail(error,
                    where + ": bone " + std::to_string(v.bones[k]) + " is not a bone of the mesh");
    }
  }
  for (std::size_t i = 0; i < mesh.indices.size(); ++i)
    if (mesh.indices[i] >= V)
      return Fail(error, "index " + std::to_string(i) + ": " + std::to_string(mesh.indices[i]) +
                             " is beyond the vertices");
  Out o(bytes);
  // B and V have passed their limits by now, so narrowing them to 32 bits loses nothing.
  for (std::uint32_t v : {XJ::kSkinMeshMagic, mesh.version, std::uint32_t(B), mesh.skinParam,
                          std::uint32_t(V), std::uint32_t(mesh.indices.size()), 1u, 0u})
    o.U32(v);
  // Bones carry their value from version 2 on; a reader has to know the version to find the size
  // of a record.
  for (const XJ::SkinFileBone& b : mesh.bones) Bone(o, b, mesh.version >= 2);
  for (const XJ::SkinFileVertex& v : mesh.vertices) {
    // A vertex takes 12 + 12 + 8 + 4 + 16 = 52 bytes.
    o.Floats(v.position, 3);
    o.Floats(v.normal, 3);
    o.Floats(v.uv, 2);
    o.Bytes(v.bones, 4);
    o.Floats(v.weights, 4);
  }
  for (std::uint16_t i : mesh.indices) o.U16(i);
  return true;
}

bool WriteSkinAnim(const XJ::SkinAnimFile& anim, std::vector<std::uint8_t>& bytes, Error& error) {
  bytes.clear();
  const std::uint32_t F = anim.frameCount, B = anim.boneCount;
  // Bit 0 shortens the frame list in the older layout alone; from version 3 on every frame is
  // written, whatever the flags say.
  const bool table = anim.version >= 3, loop = !table && (anim.flags & 1);
  // A looping animation of the older layout leaves its last frame out, so a single frame would
  // leave nothing to write.
  if (F == 0 || (loop && F < 2)) return Fail(error, "the animation has no frames");
  if (B == 0) return Fail(error, "the animation has no bones");
  if (anim.duration == 0) return Fail(error, "the animation has no duration");
  // Widening F first lets the product be formed in size_t, not in 32 bits where large counts could
  // wrap. The closing frame has to be present even when it is not written.
  if (anim.frames.size() != std::size_t(F) * B)
    return Fail(error, "the animation holds " + std::to_string(anim.frames.size()) +
                           " matrices, not " + std::to_string(F) + " frames of " +
                           std::to_string(B) + " bones");
  // CheckBones leaves its own, more exact message, while a wrong table size leaves none; the empty
  // message tells the two apart. The caller must therefore pass an Error with no message in it.
  if (table && (anim.bones.size() != B || !CheckBones(anim.bones, error)))
    return error.message.empty() ? Fail(error, "the bone table does not hold the animation's bones")
                                 : false;
  Out o(bytes);
  for (std::uint32_t v : {XJ::kSkinAnimMagic, anim.version, anim.flags, F, B, anim.duration})
    o.U32(v);
  o.Floats(&anim.sphere.x, 4);
  if (table) {
    for (const XJ::SkinFileBone& b : anim.bones) Bone(o, b, true);
    for (const XJ::Matrix3x4& m : anim.frames) o.Floats(&m.m[0][0], 12);
    return true;
  }
  // A looping animation of 21 frames and 8 bones writes 160 of its 168 matrices. Each is widened
  // to 4x4, 16 floats in place of 12.
  for (std::size_t i = 0; i < std::size_t(F - (loop ? 1 : 0)) * B; ++i) {
    const XJ::Matrix m = XJ::Matrix3x4To4x4(&anim.frames[i].m[0][0]);
    o.Floats(m.Data(), 16);
  }
  return true;
}

bool WriteVertexMesh(const XJ::VertexMeshFile& mesh, std::vector<std::uint8_t>& bytes,
                     Error& error) {
  bytes.clear();
  const std::uint32_t V = mesh.VertexCount();
  // Comes first, because the loop below hands the coordinates to Check two at a time.
  if (mesh.uvs.size() % 2) return Fail(error, "the texture coordinates are not in pairs");
  if (V > XJ::kMaxVertexMeshVertices)
    return Fail(error, "the mesh has " + std::to_string(V) + " vertices; 16-bit indices reach " +
                           std::to_string(XJ::kMaxVertexMeshVertices));
  for (std::uint32_t i = 0; i < V; ++i)
    if (!Check(error, "vertex " + std::to_string(i), "texture coordinate", &mesh.uvs[2 * i], 2,
               5000))
      return false;
  for (std::size_t i = 0; i < mesh.indices.size(); ++i)
    if (mesh.indices[i] >= V)
      return Fail(error, "index " + std::to_string(i) + ": " + std::to_string(mesh.indices[i]) +
                             " is beyond the vertices");
  Out o(bytes);
  for (std::uint32_t v :
       {XJ::kVertexMeshMagic, mesh.version, V, std::uint32_t(mesh.indices.size())})
    o.U32(v);
  o.Floats(mesh.uvs.data(), int(mesh.uvs.size()));
  for (std::uint16_t i : mesh.indices) o.U16(i);
  return true;
}

bool WriteVertexAnim(const XJ::VertexAnimFile& anim, std::vector<std::uint8_t>& bytes,
                     Error& error) {
  bytes.clear();
  const std::uint32_t V = anim.vertexCount, F = anim.frameCount;
  if (F == 0 || (anim.Loops() && F < 2)) return Fail(error, "the animation has no frames");
  if (V == 0) return Fail(error, "the animation has no vertices");
  // Widening the first factor to 64 bits keeps the product from wrapping in 32 bits before it is
  // compared with the limit.
  if (std::uint64_t(XJ::VertexAnimBlockCount(anim)) * V * XJ::kVertexAnimStride > 0xFFFFFFFFull)
    return Fail(error, "the animation has more frame pairs than a buffer holds");
  // A record is six floats, position then normal. With 65 vertices and 15 stored frames the list
  // must hold 5850 floats.
  if (anim.frames.size() != std::size_t(anim.StoredFrames()) * V * 6)
    return Fail(error, "the animation holds " + std::to_string(anim.frames.size() / 6) +
                           " vertex records, not " + std::to_string(anim.StoredFrames()) +
                           " frames of " + std::to_string(V));
  for (std::size_t i = 0; i < anim.frames.size(); i += 6) {
    // i / 6 is the record's number; dividing it by V gives the frame and the remainder the vertex.
    // With V = 65, i = 402 is record 67: frame 1, vertex 2. V is known not to be zero here.
    const std::string where =
        "frame " + std::to_string(i / 6 / V) + ", vertex " + std::to_string(i / 6 % V);
    if (!Check(error, where, "position", &anim.frames[i], 3, 200)) return false;
    for (int k = 3; k < 6; ++k)
      if (!(anim.frames[i + k] >= -2.0f && anim.frames[i + k] <= 2.0f))
        return Fail(error, where + ": normal " + std::to_string(anim.frames[i + k]) +
                               " is not a unit normal");
  }
  Out o(bytes);
  for (std::uint32_t v : {XJ::kVertexAnimMagic, anim.version, anim.flags, V, F, anim.duration})
    o.U32(v);
  o.Floats(&anim.sphere.x, 4);
  // Header 24 bytes, sphere 16 and these six zero words 24: the first frame starts at byte 64.
  for (int i = 0; i < 6; ++i) o.U32(0);
  o.Floats(anim.frames.data(), int(anim.frames.size()));
  return true;
}

}  // namespace MeshTool
