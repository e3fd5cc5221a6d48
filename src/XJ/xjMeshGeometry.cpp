/*
 * Reads the geometry container from a stream: the fixed header first, then the blocks its flags
 * announce, each into its own array.
 */
#include "XJ/xjMeshGeometry.h"

#include <cstring>

namespace XJ {

namespace {

// Assembles the value from its bytes, lowest first, whatever the alignment of p: 01 02 00 00 is
// 513. The casts keep the shift by 24 out of signed arithmetic.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
float F32(const std::uint8_t* p) {
  const std::uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

bool MeshGeometry::Read(KOB::IReadStream& stream) {
  std::uint8_t h[kHeaderSize];
  if (!stream.Read(h, kHeaderSize)) return false;
  vertexCount = U32(h);
  indexCount = U32(h + 4);
  flags = U32(h + 8);
  sphere = {F32(h + 12), F32(h + 16), F32(h + 20), F32(h + 24)};
  box.min = {F32(h + 28), F32(h + 32), F32(h + 36)};
  box.max = {F32(h + 40), F32(h + 44), F32(h + 48)};

  if (flags & MG_SKELETON) {
    std::uint8_t s[8];
    if (!stream.Read(s, 8)) return false;
    boneCount = U32(s);
    skinParam = U32(s + 4);
    if (!ReadStreamVector(stream, bones, boneCount)) return false;
    // The file may fill all 64 bytes of a name, so the last one is overwritten to end the string.
    for (MeshGeometryBone& b : bones) b.name[MeshGeometryBone::kNameSize - 1] = 0;
  }
  // The stream is read strictly forward, so these checks must stay in the order of the blocks in
  // the file; swapping two would read one block's bytes as another's.
  const std::uint64_t v = vertexCount;
  if ((flags & MG_POSITIONS) && !ReadStreamVector(stream, positions, v)) return false;
  if ((flags & MG_NORMALS) && !ReadStreamVector(stream, normals, v)) return false;
  if ((flags & MG_COLORS) && !ReadStreamVector(stream, colors, v)) return false;
  if ((flags & MG_TEXCOORDS0) && !ReadStreamVector(stream, texCoords0, v)) return false;
  if ((flags & MG_TEXCOORDS1) && !ReadStreamVector(stream, texCoords1, v)) return false;
  if (flags & MG_TANGENTS) {
    if (!ReadStreamVector(stream, tangents, v) || !ReadStreamVector(stream, binormals, v)) return false;
  }
  if (flags & MG_SKIN) {
    if (!ReadStreamVector(stream, boneIndices, v) || !ReadStreamVector(stream, boneWeights, v)) return false;
  }
  if ((flags & MG_INDICES) && !ReadStreamVector(stream, indices, indexCount)) return false;
  return true;
}

}  // namespace XJ
