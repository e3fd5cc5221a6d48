#include "XJ/reVertexMeshData.h"

#include "XJ/reMeshStream.h"
#include "XJ/xjLog.h"

namespace XJ {

using namespace MeshRead;

namespace {

bool Refuse(const char* what, const char* name) {
  if (g_CatXJ.enabled) KOB::Debug::Critical(g_CatXJ, "[Load error] %s '%s' has bad header!", what, name);
  return false;
}

void Put16(std::uint8_t* p, std::int16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(std::uint16_t(v) >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::int16_t Q(float v, float scale) {
  std::int16_t q = 0;
  Quantise16(v, scale, q);
  return q;
}
std::uint32_t Normal(const float* n) {
  auto c = [](float v) { return std::uint32_t(std::int32_t((v + 1.0f) * 127.5f)) & 0xFF; };
  return c(n[0]) << 16 | c(n[1]) << 8 | c(n[2]);
}

}  // namespace

bool ReadVertexMeshFile(KOB::IReadStream& in, const char* name, VertexMeshFile& out) {
  std::uint8_t h[16];
  if (!in.Read(h, 16)) return false;
  if (U32(h) != kVertexMeshMagic) return Refuse("VertexMesh", name);
  const std::uint32_t V = U32(h + 8), I = U32(h + 12);
  if (V > kMaxVertexMeshVertices) return Refuse("VertexMesh", name);
  out = VertexMeshFile{};
  out.version = U32(h + 4);
  if (!ReadArray(in, std::uint64_t(V) * 2, out.uvs) || !ReadArray(in, I, out.indices)) return false;
  std::int16_t q;
  for (float c : out.uvs)
    if (!Quantise16(c, 5000, q)) return Refuse("VertexMesh", name);
  for (std::uint16_t index : out.indices)
    if (index >= V) return Refuse("VertexMesh", name);
  return true;
}

bool ReadVertexAnimFile(KOB::IReadStream& in, const char* name, std::uint32_t meshVertices, VertexAnimFile& out) {
  std::uint8_t h[64];
  if (!in.Read(h, 64)) return false;
  if (U32(h) != kVertexAnimMagic) return Refuse("VertexMeshAnim", name);
  out = VertexAnimFile{};
  out.version = U32(h + 4);
  out.flags = U32(h + 8);
  out.vertexCount = U32(h + 12);
  out.frameCount = U32(h + 16);
  out.duration = U32(h + 20);
  out.sphere = Sphere{F32(h + 24), F32(h + 28), F32(h + 32), F32(h + 36)};
  if (out.frameCount == 0 || (out.Loops() && out.frameCount < 2) || out.vertexCount != meshVertices)
    return Refuse("VertexMeshAnim", name);
  if (!ReadArray(in, std::uint64_t(out.StoredFrames()) * out.vertexCount * 6, out.frames)) return false;
  std::int16_t q;
  for (std::size_t i = 0; i < out.frames.size(); ++i) {
    const float c = out.frames[i];
    if (i % 6 < 3 ? !Quantise16(c, 200, q) : !(c >= -2.0f && c <= 2.0f)) return Refuse("VertexMeshAnim", name);
  }
  return true;
}

std::uint32_t VertexAnimBlockCount(const VertexAnimFile& anim) {
  return anim.frameCount >= 2 ? anim.frameCount - 1 : 1;
}

void PackVertexAnim(const VertexAnimFile& anim, const VertexMeshFile& mesh, std::uint8_t* out) {
  const std::uint32_t V = anim.vertexCount, F = anim.frameCount, blocks = VertexAnimBlockCount(anim);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    std::uint32_t next = F >= 2 ? i + 1 : i;
    if (anim.Loops() && i + 2 == F) next = 0;
    const float* a = anim.frames.data() + std::size_t(i) * V * 6;
    const float* b = anim.frames.data() + std::size_t(next) * V * 6;
    for (std::uint32_t j = 0; j < V; ++j, out += kVertexAnimStride) {
      for (int k = 0; k < 3; ++k) Put16(out + 2 * k, Q(a[j * 6 + k], 200));
      Put16(out + 6, 1);
      for (int k = 0; k < 3; ++k) Put16(out + 8 + 2 * k, Q(b[j * 6 + k], 200));
      Put16(out + 14, 1);
      Put32(out + 16, Normal(a + j * 6 + 3));
      Put32(out + 20, Normal(b + j * 6 + 3));
      Put16(out + 24, Q(mesh.uvs[2 * j], 5000));
      Put16(out + 26, Q(mesh.uvs[2 * j + 1], 5000));
      Put16(out + 28, 1);
      Put16(out + 30, 1);
    }
  }
}

void VertexAnimTime(std::int32_t ms, std::uint32_t frames, std::uint32_t duration, int& block, float& tween) {
  block = 0;
  tween = 0;
  if (duration == 0 || frames < 2) return;
  std::int64_t t = ms < 0 ? 0 : ms;
  if (t >= std::int64_t(duration)) t %= duration;
  const std::int64_t scaled = t * std::int64_t(frames - 1);
  block = int(scaled / duration);
  tween = float(scaled % duration) / float(duration);
}

}  // namespace XJ
