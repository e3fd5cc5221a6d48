/*
 * Reads mesh and animation files into plain structs, packs them into 32-byte vertices and maps a
 * time to a frame pair. The two readers check counts and value ranges up front, and PackVertexAnim
 * relies on those checks instead of repeating them. VertexAnimBlockCount gives the number of frame
 * pairs to the size check, the packing loop and the caller that sizes the buffer, so the three
 * agree. VertexAnimTime yields block numbers within that same count.
 */
#include "XJ/reVertexMeshData.h"

#include <algorithm>

#include "XJ/reMeshStream.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjMesh.h"

namespace XJ {

using namespace MeshRead;

namespace {

std::uint32_t Normal(const float* n) { return PackNormal(n[0], n[1], n[2]); }

}  // namespace

bool ReadVertexMeshFile(KOB::IReadStream& in, const char* name, VertexMeshFile& out) {
  std::uint8_t h[16];
  if (!in.Read(h, 16)) return CutShort("VertexMesh", name);
  if (U32(h) != kVertexMeshMagic)
    return Refuse("[Load error] VertexMesh '%s' has bad header!", name);
  const std::uint32_t V = U32(h + 8), I = U32(h + 12);
  if (V > kMaxVertexMeshVertices)
    return Refuse("[Load error] VertexMesh '%s' has %u vertices, more than 16-bit indices reach!",
                  name, unsigned(V));
  // A bad header leaves out untouched, but a failure after this point leaves it partly filled, so
  // callers should read into a temporary.
  out = VertexMeshFile{};
  out.version = U32(h + 4);
  if (!ReadArray(in, std::uint64_t(V) * 2, out.uvs) || !ReadArray(in, I, out.indices))
    return CutShort("VertexMesh", name);
  std::int16_t q;
  // Only the result of Quantise16 matters here; q is discarded. The factor 5000 must match the one
  // in PackVertexAnim. Two floats make a vertex, so float 7 is reported as vertex 3.
  for (std::size_t i = 0; i < out.uvs.size(); ++i)
    if (!Quantise16(out.uvs[i], 5000, q))
      return Refuse("[Load error] VertexMesh '%s' has vertex %u beyond the packed range!", name,
                    unsigned(i / 2));
  for (std::uint16_t index : out.indices)
    if (index >= V)
      return Refuse("[Load error] VertexMesh '%s' has index %u beyond its vertices!", name,
                    unsigned(index));
  return true;
}

bool ReadVertexAnimFile(KOB::IReadStream& in, const char* name, std::uint32_t meshVertices,
                        VertexAnimFile& out) {
  std::uint8_t h[64];
  if (!in.Read(h, 64)) return CutShort("VertexMeshAnim", name);
  if (U32(h) != kVertexAnimMagic)
    return Refuse("[Load error] VertexMeshAnim '%s' has bad header!", name);
  out = VertexAnimFile{};
  out.version = U32(h + 4);
  out.flags = U32(h + 8);
  out.vertexCount = U32(h + 12);
  out.frameCount = U32(h + 16);
  out.duration = U32(h + 20);
  out.sphere = Sphere{F32(h + 24), F32(h + 28), F32(h + 32), F32(h + 36)};
  // Must precede any use of StoredFrames(), which subtracts one for a looping animation and would
  // wrap at a frame count of 0. A looping file with 2 frames stores one.
  if (out.frameCount == 0 || (out.Loops() && out.frameCount < 2))
    return Refuse("[Load error] VertexMeshAnim '%s' has no frames!", name);
  if (out.vertexCount == 0)
    return Refuse("[Load error] VertexMeshAnim '%s' has no vertices!", name);
  // The packed buffer: blocks x vertices of 32 bytes within 32 bits.
  if (std::uint64_t(VertexAnimBlockCount(out)) * out.vertexCount * kVertexAnimStride >
      0xFFFFFFFFull)
    return Refuse("[Load error] VertexMeshAnim '%s' has %u frames, more than a buffer holds!", name,
                  unsigned(out.frameCount));
  // PackVertexAnim reads uvs for every animated vertex, so a larger count here would run past the
  // mesh's coordinates.
  if (out.vertexCount != meshVertices)
    return Refuse("[Load error] VertexMeshAnim '%s' has %u vertices, its mesh %u!", name,
                  unsigned(out.vertexCount), unsigned(meshVertices));
  if (!ReadArray(in, std::uint64_t(out.StoredFrames()) * out.vertexCount * 6, out.frames))
    return CutShort("VertexMeshAnim", name);
  std::int16_t q;
  for (std::size_t i = 0; i < out.frames.size(); ++i) {
    const float c =
        out.frames[i];  // a unit normal; the bound keeps the packing's conversion defined
    // Of each six floats the first three are position and the rest normal. The negated range test
    // also refuses NaN, for which both comparisons are false. With 100 vertices, float 1300
    // belongs to vertex 216 % 100 = 16.
    if (i % 6 < 3 ? !Quantise16(c, 200, q) : !(c >= -2.0f && c <= 2.0f))
      return Refuse("[Load error] VertexMeshAnim '%s' has vertex %u beyond the packed range!", name,
                    unsigned(i / 6 % out.vertexCount));
  }
  return true;
}

std::uint32_t VertexAnimBlockCount(const VertexAnimFile& anim) {
  return anim.frameCount >= 2 ? anim.frameCount - 1 : 1;
}

void PackVertexAnim(const VertexAnimFile& anim, const VertexMeshFile& mesh, std::uint8_t* out) {
  const std::uint32_t V = anim.vertexCount, F = anim.frameCount,
                      blocks = VertexAnimBlockCount(anim);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    std::uint32_t next = F >= 2 ? i + 1 : i;
    // A looping animation of 4 frames stores 0 to 2 and packs the pairs 0-1, 1-2 and 2-0; without
    // this the last pair would read past the stored frames.
    if (anim.Loops() && i + 2 == F) next = 0;
    const float* a = anim.frames.data() + std::size_t(i) * V * 6;
    const float* b = anim.frames.data() + std::size_t(next) * V * 6;
    for (std::uint32_t j = 0; j < V; ++j, out += kVertexAnimStride) {
      for (int k = 0; k < 3; ++k) Put16(out + 2 * k, Quantised16(a[j * 6 + k], 200));
      Put16(out + 6, 1);
      for (int k = 0; k < 3; ++k) Put16(out + 8 + 2 * k, Quantised16(b[j * 6 + k], 200));
      Put16(out + 14, 1);
      Put32(out + 16, Normal(a + j * 6 + 3));
      Put32(out + 20, Normal(b + j * 6 + 3));
      Put16(out + 24, Quantised16(mesh.uvs[2 * j], 5000));
      Put16(out + 26, Quantised16(mesh.uvs[2 * j + 1], 5000));
      Put16(out + 28, 1);
      Put16(out + 30, 1);
    }
  }
}

void VertexAnimTime(std::int32_t ms, std::uint32_t frames, std::uint32_t duration, int& block,
                    float& tween) {
  block = 0;
  tween = 0;
  if (duration == 0 || frames < 2) return;
  std::int64_t t = ms < 0 ? 0 : ms;
  // Wrapping keeps t below the duration, so the block never exceeds F - 2, the last one packed.
  if (t >= std::int64_t(duration)) t %= duration;
  // With 5 frames over 1000 ms, a time of 1300 wraps to 300: block 300 x 4 / 1000 = 1, length 250,
  // tween 50 / 250 = 0.2. The 64-bit product cannot overflow.
  block = int(t * std::int64_t(frames - 1) / duration);
  // The block length is whole milliseconds, so the block's last time reaches 1 exactly. A
  // duration shorter than the blocks leaves no length; where D is no multiple of F - 1 the
  // weight would pass 1 at a block's end, and it stays at the next frame instead.
  const std::int64_t length = std::int64_t(duration) / std::int64_t(frames - 1);
  if (length == 0) return;
  // 4 frames over 1001 ms have a length of 333; at 1000 ms block 2 has run for 334, which the
  // minimum holds at 1.
  tween = std::min(float(double(t - block * length) / double(length)), 1.0f);
}

}  // namespace XJ
