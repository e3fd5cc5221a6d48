/*
 * Reads skin meshes and animations from a stream into plain structures, checks them, and supplies
 * the arithmetic for packing and posing them. A mesh arrives in the older layout or in a geometry
 * container, and both paths end in CheckSkinMeshValues, on which PackSkinVertices relies for
 * values that fit. File bones become runtime bones through MakeSkinBone, and BuildBoneMap then
 * pairs mesh bones with animation bones. SkinFrameTime turns a time into a frame and fraction,
 * from which PoseSkinPalette blends the mapped bones. Nothing here keeps state between calls.
 */
#include "XJ/reSkinMeshData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "XJ/reMeshStream.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjMesh.h"
#include "XJ/xjMeshGeometry.h"

namespace XJ {

using namespace MeshRead;

namespace {

// A bone record is a 64-byte name, a 4-byte parent, 16 matrix floats and the value: 64 + 4 + 64 +
// 4 = 136. The older record ends after the matrix, at 132.
constexpr std::uint32_t kBoneBytes = 136;
constexpr std::uint32_t kOldBoneBytes = 132;  // versions below 2: no value
// Three floats of position, three of normal, two of uv, four bone bytes and four weight floats: 12
// + 12 + 8 + 4 + 16 = 52.
constexpr std::uint32_t kVertexBytes = 52;

SkinFileBone DecodeBone(const std::uint8_t* p, std::uint32_t size) {
  SkinFileBone b;
  // Stops at the first zero byte or after 63 characters, so a name that fills its field cannot run
  // on into the parent.
  std::size_t n = 0;
  while (n < 63 && p[n]) ++n;
  b.name.assign(reinterpret_cast<const char*>(p), n);
  b.parent = std::int32_t(U32(p + 64));
  for (int i = 0; i < 16; ++i) (&b.matrix.m[0][0])[i] = F32(p + 68 + 4 * i);
  // The value lies beyond the end of an older record, where reading it would take bytes of the
  // next bone or pass the buffer's end.
  b.value = size >= kBoneBytes ? F32(p + 132) : 0.0f;
  return b;
}

bool ReadBones(KOB::IReadStream& in, std::uint32_t count, std::uint32_t size,
               std::vector<SkinFileBone>& out) {
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(in, count, size, bytes)) return false;
  out.clear();
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i)
    out.push_back(DecodeBone(bytes.data() + std::size_t(i) * size, size));
  return true;
}

// Only the range is checked: -1 for a root, else an index into the same table. A parent may stand
// after its child.
bool ParentsValid(const std::vector<SkinFileBone>& bones) {
  for (const SkinFileBone& b : bones)
    if (b.parent < -1 || b.parent >= std::int32_t(bones.size())) return false;
  return true;
}

// Tries each value with the scale PackSkinVertices will use (200 for positions, 5000 for uv, 1000
// for the tangent frame). A scale changed in one place must be changed in the other. Only the
// fields the form packs are tested.
bool FitsPacked(const SkinFileVertex& v, int form) {
  std::int16_t q;
  for (float c : v.position)
    if (!Quantise16(c, 200, q)) return false;
  for (float c : v.uv)
    if (!Quantise16(c, 5000, q)) return false;
  if (form == 2) {
    for (float c : v.tangent)
      if (!Quantise16(c, 1000, q)) return false;
    for (float c : v.binormal)
      if (!Quantise16(c, 1000, q)) return false;
  } else {
    for (float c : v.normal)  // a unit normal; the bound keeps the packing's conversion defined
      if (!(c >= -2.0f && c <= 2.0f)) return false;
  }
  return true;
}

bool InfluencesValid(const SkinFileVertex& v, std::size_t boneCount) {
  for (int k = 0; k < 4; ++k) {
    const float w = v.weights[k];
    // Written as a negated range so that a NaN weight, for which both comparisons are false, is
    // refused too.
    if (!(w >= 0.0f && w <= 1.0f)) return false;
    // An influence below the threshold may name any bone, since packing drops it. A kept one must
    // lie inside the table, because its index reaches the shader's bone array.
    if (w >= kMinSkinWeight && v.bones[k] >= boneCount) return false;
  }
  return true;
}

// The vertices and indices of the older layout behind the bones, and the checks both layouts share.
bool ReadVerticesAndIndices(KOB::IReadStream& in, const char* name, SkinMeshFile& out,
                   std::uint32_t vertexCount, std::uint32_t indexCount) {
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(in, vertexCount, kVertexBytes, bytes)) return CutShort("SkinMesh", name);
  out.vertices.resize(vertexCount);
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    const std::uint8_t* p = bytes.data() + std::size_t(i) * kVertexBytes;
    SkinFileVertex& v = out.vertices[i];
    for (int k = 0; k < 3; ++k) v.position[k] = F32(p + 4 * k);
    for (int k = 0; k < 3; ++k) v.normal[k] = F32(p + 12 + 4 * k);
    for (int k = 0; k < 2; ++k) v.uv[k] = F32(p + 24 + 4 * k);
    for (int k = 0; k < 4; ++k) v.bones[k] = p[32 + k];
    for (int k = 0; k < 4; ++k) v.weights[k] = F32(p + 36 + 4 * k);
  }
  if (!ReadArray(in, indexCount, out.indices)) return CutShort("SkinMesh", name);
  // The checks wait until the indices are in, as they compare them with the vertex count.
  return CheckSkinMeshValues(name, out);
}

}  // namespace

// Converts a container's separate streams into the same structure the older layout fills, so that
// checking and packing need not know the source. Bone and vertex counts are tested before anything
// is copied.
bool SkinMeshFromGeometry(const MeshGeometry& g, const char* name, SkinMeshFile& out) {
  if (g.boneCount == 0 || g.boneCount > kMaxSkinBones || g.bones.size() != g.boneCount)
    return Refuse("[Load error] SkinMesh '%s' has %u bones (1 to %d fit the palette)!", name,
                  unsigned(g.boneCount), kMaxSkinBones);
  if (g.vertexCount > kMaxSkinVertices)
    return Refuse("[Load error] SkinMesh '%s' has %u vertices, more than 16-bit indices reach!",
                  name, unsigned(g.vertexCount));
  out = SkinMeshFile{};
  out.version = 2;
  out.skinParam = g.skinParam;
  out.form = g.flags & MG_TANGENTS ? 2 : 1;
  for (const MeshGeometryBone& b : g.bones) {
    SkinFileBone f;
    // At most 63 characters are taken, and strnlen also copes with a name that has no terminator
    // within them.
    f.name.assign(b.name, strnlen(b.name, 63));
    f.parent = b.parent;
    std::memcpy(&f.matrix.m[0][0], b.matrix, 64);
    f.value = b.value;
    out.bones.push_back(f);
  }
  // A stream the flags leave out reads as zeros.
  auto at = [](const auto& v, std::size_t i) {
    // Returns a zero value of the stream's own element type past its end. A container without bone
    // weights thus gives four zero weights, and packing drops all its influences.
    return i < v.size() ? v[i] : std::decay_t<decltype(v[0])>{};
  };
  out.vertices.resize(g.vertexCount);
  for (std::uint32_t i = 0; i < g.vertexCount; ++i) {
    SkinFileVertex& v = out.vertices[i];
    const Vec3 p = at(g.positions, i), n = at(g.normals, i), bn = at(g.binormals, i);
    const Vec2 uv = at(g.texCoords0, i);
    const Vec4 t = at(g.tangents, i), w = at(g.boneWeights, i);
    const std::uint32_t bones = at(g.boneIndices, i);
    v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
    // Form 2 has no room for a normal, so it stays zero there.
    if (out.form == 1) v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
    v.uv[0] = uv.x, v.uv[1] = uv.y;
    // One byte per influence, lowest first: the word 0x00000201 gives bones 1, 2, 0, 0.
    for (int k = 0; k < 4; ++k) v.bones[k] = std::uint8_t(bones >> (8 * k));
    v.weights[0] = w.x, v.weights[1] = w.y, v.weights[2] = w.z, v.weights[3] = w.w;
    v.tangent[0] = t.x, v.tangent[1] = t.y, v.tangent[2] = t.z, v.tangent[3] = t.w;
    v.binormal[0] = bn.x, v.binormal[1] = bn.y, v.binormal[2] = bn.z;
  }
  for (std::uint32_t index : g.indices) {
    if (index >=
        g.vertexCount)  // checked whole: the low 16 bits of a wider index would name another vertex
      return Refuse("[Load error] SkinMesh '%s' has index %u beyond its vertices!", name,
                    unsigned(index));
    out.indices.push_back(std::uint16_t(index));
  }
  return CheckSkinMeshValues(name, out);
}

// Works on the filled structure, so bones, vertices, indices and form must all be set before the
// call. It stops at the first bad value, and the report names that vertex or index.
bool CheckSkinMeshValues(const char* name, const SkinMeshFile& out) {
  if (!ParentsValid(out.bones))
    return Refuse("[Load error] SkinMesh '%s' has a parent outside its bones!", name);
  for (std::size_t i = 0; i < out.vertices.size(); ++i) {
    if (!InfluencesValid(out.vertices[i], out.bones.size()))
      return Refuse("[Load error] SkinMesh '%s' has bad bone bytes or weights at vertex %u!", name,
                    unsigned(i));
    if (!FitsPacked(out.vertices[i], out.form))
      return Refuse("[Load error] SkinMesh '%s' has vertex %u beyond the packed range!", name,
                    unsigned(i));
  }
  for (std::uint16_t index : out.indices)
    if (index >= out.vertices.size())
      return Refuse("[Load error] SkinMesh '%s' has index %u beyond its vertices!", name,
                    unsigned(index));
  return true;
}

bool ReadSkinMeshFile(KOB::IReadStream& in, const char* name, SkinMeshFile& out) {
  std::uint8_t h[32];
  // Eight bytes are enough to tell the two layouts apart. The container's reader goes on from the
  // ninth byte, while the older layout still needs the remaining 24 of its 32-byte header.
  if (!in.Read(h, 8)) return CutShort("SkinMesh", name);
  const std::uint32_t magic = U32(h), version = U32(h + 4);
  if (magic == kMeshGeometryMagic && version == kMeshGeometryVersion) {
    MeshGeometry g;
    if (!g.Read(in)) return false;  // the container reports nothing of its own
    return SkinMeshFromGeometry(g, name, out);
  }
  if (magic != kSkinMeshMagic) return Refuse("[Load error] SkinMesh '%s' has bad header!", name);
  if (!in.Read(h + 8, 24)) return CutShort("SkinMesh", name);
  const std::uint32_t boneCount = U32(h + 8), vertexCount = U32(h + 16), indexCount = U32(h + 20);
  // Tested before the table is read, so the count taken from the file cannot ask for more than 32
  // records.
  if (boneCount == 0 || boneCount > kMaxSkinBones)
    return Refuse("[Load error] SkinMesh '%s' has %u bones (1 to %d fit the palette)!", name,
                  unsigned(boneCount), kMaxSkinBones);
  if (vertexCount > kMaxSkinVertices)
    return Refuse("[Load error] SkinMesh '%s' has %u vertices, more than 16-bit indices reach!",
                  name, unsigned(vertexCount));
  out = SkinMeshFile{};
  out.version = version;
  out.skinParam = U32(h + 12);
  out.form = 1;  // the tangent frame exists only in the container
  // The file version picks the record size; with the wrong one, every bone after the first and all
  // that follows would be read from shifted bytes.
  if (!ReadBones(in, boneCount, version < 2 ? kOldBoneBytes : kBoneBytes, out.bones))
    return CutShort("SkinMesh", name);
  return ReadVerticesAndIndices(in, name, out, vertexCount, indexCount);
}

// Reads a 40-byte header and then one of two bodies. From version 3 on there is a bone table
// followed by 12 floats per matrix; below that there is no table and each matrix has 16 floats.
// Either way the frames end up as 3x4 matrices, frame by frame.
bool ReadSkinAnimFile(KOB::IReadStream& in, const char* name, SkinAnimFile& out) {
  std::uint8_t h[40];
  if (!in.Read(h, 40)) return CutShort("SkinMeshAnim", name);
  if (U32(h) != kSkinAnimMagic)
    return Refuse("[Load error] SkinMeshAnim '%s' has bad header!", name);
  out = SkinAnimFile{};
  out.version = U32(h + 4);
  out.flags = U32(h + 8);
  out.frameCount = U32(h + 12);
  out.boneCount = U32(h + 16);
  out.duration = U32(h + 20);
  out.sphere = Sphere{F32(h + 24), F32(h + 28), F32(h + 32), F32(h + 36)};
  const std::uint32_t F = out.frameCount, B = out.boneCount;
  // Below version 3, bit 0 means that the last frame is counted but not stored. Such a file needs
  // at least two frames, or there would be no first frame to copy.
  const bool loop = out.version < 3 && (out.flags & 1);
  if (F == 0 || (loop && F < 2))
    return Refuse("[Load error] SkinMeshAnim '%s' has no frames!", name);
  if (B == 0) return Refuse("[Load error] SkinMeshAnim '%s' has no bones!", name);
  // Multiplied in 64 bits, as two 32-bit counts can exceed 32 bits. The limit below comes before
  // any allocation that depends on the product.
  const std::uint64_t total = std::uint64_t(F) * B;
  if (total > 0xFFFFFFFFull / 64)  // past any 32-bit file
    return Refuse(
        "[Load error] SkinMeshAnim '%s' has %u frames of %u bones, more than a file holds!", name,
        unsigned(F), unsigned(B));

  std::vector<float> values;
  if (out.version >= 3) {
    out.hasBoneTable = true;
    if (!ReadBones(in, B, kBoneBytes, out.bones)) return CutShort("SkinMeshAnim", name);
    if (!ParentsValid(out.bones))
      return Refuse("[Load error] SkinMeshAnim '%s' has a parent outside its bones!", name);
    if (!ReadArray(in, total * 12, values)) return CutShort("SkinMeshAnim", name);
    out.frames.resize(total);
    for (std::uint64_t i = 0; i < total; ++i)
      std::memcpy(&out.frames[i].m[0][0], &values[i * 12], 48);
    return true;
  }
  // With 5 frames of 2 bones and the repeat flag, 4 x 2 = 8 matrices are read into room for 10,
  // and entries 8 and 9 are then copied from 0 and 1.
  const std::uint64_t stored = std::uint64_t(F - (loop ? 1 : 0)) * B;
  if (!ReadArray(in, stored * 16, values)) return CutShort("SkinMeshAnim", name);
  out.frames.resize(total);
  for (std::uint64_t i = 0; i < stored; ++i) {
    Matrix m;
    std::memcpy(&m.m[0][0], &values[i * 16], 64);
    out.frames[i] = Matrix3x4::From4x4(m);
  }
  if (loop)
    for (std::uint32_t b = 0; b < B; ++b) out.frames[std::uint64_t(F - 1) * B + b] = out.frames[b];
  return true;
}

std::uint32_t SkinVertexStride(int form) { return form == 2 ? 36 : 24; }

// Indices are stored times three because each bone takes three rows in the shader's array; the
// highest, 31 x 3 = 93, fits a byte. Bones 1 and 2 with weights 0.75 and 0.25 give indices
// 0x00060300 and weights 0x003FBF00: 191 and 63. Truncation can thus leave the sum a little under
// 255.
void PackSkinInfluences(const SkinFileVertex& v, std::uint32_t& indices, std::uint32_t& weights) {
  static constexpr int kShift[4] = {8, 16, 24, 0};  // influence k goes to this bit position
  indices = weights = 0;
  for (int k = 0; k < 4; ++k) {
    // The negated test also skips a NaN weight.
    if (!(v.weights[k] >= kMinSkinWeight)) continue;
    indices |= std::uint32_t(v.bones[k] * 3u) << kShift[k];
    weights |= std::uint32_t(std::int32_t(v.weights[k] * 255.0f)) << kShift[k];
  }
}

// Writes stride bytes per vertex, so out needs room for the vertex count times SkinVertexStride.
// The offsets must agree with the vertex declarations in SkinMeshFactory::Init. Values are not
// tested again here; the mesh must have passed CheckSkinMeshValues.
void PackSkinVertices(const SkinMeshFile& mesh, std::uint8_t* out) {
  const std::uint32_t stride = SkinVertexStride(mesh.form);
  for (const SkinFileVertex& v : mesh.vertices) {
    for (int k = 0; k < 3; ++k) Put16(out + 2 * k, Quantised16(v.position[k], 200));
    // The fourth short of the position is a plain 1, not scaled by 200 like the other three.
    Put16(out + 6, 1);
    Put16(out + 8, Quantised16(v.uv[0], 5000));
    Put16(out + 10, Quantised16(v.uv[1], 5000));
    std::uint32_t indices, weights;
    PackSkinInfluences(v, indices, weights);
    if (mesh.form == 2) {
      Put32(out + 12, indices);
      Put32(out + 16, weights);
      for (int k = 0; k < 4; ++k) Put16(out + 20 + 2 * k, Quantised16(v.tangent[k], 1000));
      for (int k = 0; k < 3; ++k) Put16(out + 28 + 2 * k, Quantised16(v.binormal[k], 1000));
      Put16(out + 34, 1);
    } else {
      Put32(out + 12, PackNormal(v.normal[0], v.normal[1], v.normal[2]));
      Put32(out + 16, indices);
      Put32(out + 20, weights);
    }
    out += stride;
  }
}

// Mesh and animation names both pass through here, so "Spine" in one file matches "SPINE" in the
// other. Bytes outside A-Z are left alone, whatever the locale.
KOB::Atom SkinBoneName(const std::string& name) {
  std::string lower = name.substr(0, 63);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return KOB::Atom(lower.c_str());
}

SkinBone MakeSkinBone(const SkinFileBone& bone) {
  SkinBone b;
  b.name = SkinBoneName(bone.name);
  b.parent = bone.parent;
  b.value = bone.value;
  b.matrix = Matrix3x4::From4x4(bone.matrix);
  Matrix inverse;
  // When no inverse exists, the identity set by default stays, so GetBoneMatrix still has a
  // defined matrix to compose with.
  if (MatrixInverse(bone.matrix, inverse)) b.inverse = Matrix3x4::From4x4(inverse);
  return b;
}

// Mesh bones root, arm against animation bones arm, leg, root give the entries (2, 0) and (0, 1),
// animation index first. The map must have room for meshCount entries; both callers make sure of
// that by testing against kMaxSkinBones first.
bool BuildBoneMap(const SkinBone* meshBones, int meshCount, const SkinBone* animBones,
                  int animCount, BoneMapEntry* map, int& filled) {
  filled = 0;
  // This also keeps mapping by index in range: without names, mesh bone m uses animation bone m,
  // which must exist.
  if (animCount < meshCount) return false;
  for (int m = 0; m < meshCount; ++m) {
    int a = m;
    if (animBones) {
      a = 0;
      while (a < animCount && animBones[a].name != meshBones[m].name) ++a;
      if (a == animCount) return false;
    }
    map[filled++] = BoneMapEntry{a, m};
  }
  return true;
}

// Spreads the duration over the gaps between frames, one fewer than the frames. With 11 frames in
// 1000 ms, a time of 1250 wraps to 250; 250 x 10 = 2500 gives frame 2 with 500 left over, a
// fraction of 0.5.
void SkinFrameTime(std::int32_t ms, std::uint32_t frames, std::uint32_t duration, int& frame,
                   float& fraction) {
  frame = 0;
  fraction = 0;
  if (duration == 0 || frames < 2) return;
  std::int64_t t = ms < 0 ? 0 : ms;
  // Keeps the time below the duration, so the frame found is at most the last but one and there is
  // a following frame to blend with.
  if (t >= std::int64_t(duration)) t %= duration;
  const std::int64_t scaled = t * std::int64_t(frames - 1);
  frame = int(scaled / duration);
  // Below 1 also where the float nearest (D - 1) / D would round up to it.
  fraction = std::min(float(double(scaled % duration) / double(duration)), 0x1.fffffep-1f);
}

// Only palette entries named in the map are written. animBones is the row length of the frame
// array: with 20 bones, bone 3 of frame 2 is element 2 x 20 + 3 = 43, and its partner in the next
// frame is 63.
void PoseSkinPalette(const SkinBone* meshBones, const Matrix3x4* frames, std::uint32_t frameCount,
                     std::uint32_t animBones, int frame, float fraction, const BoneMapEntry* map,
                     int count, Matrix3x4* palette) {
  // A frame outside the animation leaves the palette as it was. That can happen when the animation
  // has been changed and SetTime has not yet run again.
  if (frameCount == 0 || frame < 0 || std::uint32_t(frame) >= frameCount) return;
  // On the last frame the next one is the frame itself, so the blend never reads past the end of
  // the array.
  const std::uint32_t next =
      frameCount >= 2 && std::uint32_t(frame) + 1 < frameCount ? frame + 1 : frame;
  for (int i = 0; i < count; ++i) {
    const BoneMapEntry& e = map[i];
    const Matrix3x4& a = frames[std::size_t(frame) * animBones + e.anim];
    const Matrix3x4& b = frames[std::size_t(next) * animBones + e.anim];
    palette[e.mesh] = MatrixCompose3x4(meshBones[e.mesh].matrix, MatrixLerp3x4(a, b, fraction));
  }
}

}  // namespace XJ
