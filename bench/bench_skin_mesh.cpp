// Skinned meshes: reading and packing a ".skmsh" in MB/s (ceiling: copying the same bytes), and
// skeleton updates per object per second (frame time, 32-bone interpolation and palette), beside
// the same pose done with full 4x4 matrix products.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "XJ/reSkinMeshData.h"

using namespace XJ;

namespace {

// Appends the lowest byte first whatever the host's byte order, so 0x01020304 goes out as 04 03 02
// 01.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// The float's bits are copied with memcpy and not read through a cast pointer, which the
// language's aliasing rules forbid.
void PutF(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  Put32(out, u);
}

// 32 bones, 20,000 vertices of up to four influences, 60,000 indices: about 1.2 MB.
std::vector<std::uint8_t> MakeSkinMesh() {
  // The fixed seed gives the same bytes on each call, so the load and its copying peer, which each
  // build their own mesh, work on equal data.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-1.5f, 1.5f), unit(0.0f, 1.0f);
  const std::uint32_t B = 32, V = 20000, I = 60000;
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : {kSkinMeshMagic, 2u, B, 0u, V, I, 1u, 0u}) Put32(out, v);
  for (std::uint32_t b = 0; b < B; ++b) {
    // Zero-filled first, because all 64 bytes are written and the text covers only the start of
    // the field.
    char name[64] = {};
    std::snprintf(name, sizeof name, "Bone_%u", b);
    out.insert(out.end(), name, name + 64);
    // Bone 0 has no bone before it and writes all ones. Each later bone names the one before it,
    // so the bones form a single chain.
    Put32(out, b ? b - 1 : 0xFFFFFFFFu);
    const Matrix m = MatrixTranslation(0, 0, -0.1f * b);
    for (int i = 0; i < 16; ++i) PutF(out, m.Data()[i]);
    PutF(out, 0);
  }
  for (std::uint32_t v = 0; v < V; ++v) {
    for (int k = 0; k < 3; ++k) PutF(out, pos(rng));
    for (float c : {0.0f, 0.0f, 1.0f}) PutF(out, c);
    PutF(out, unit(rng));
    PutF(out, unit(rng));
    // One byte per influence is enough, as the remainder is at most 31. The same bone may come up
    // twice in one vertex.
    for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(rng() % B));
    // The four weights add up to 1.
    for (float w : {0.4f, 0.3f, 0.2f, 0.1f}) PutF(out, w);
  }
  for (std::uint32_t i = 0; i < I; ++i) {
    // The remainder stays below 20,000 and so fits the two bytes written: 19,999 is 0x4E1F and
    // goes out as 1F 4E.
    const std::uint32_t index = rng() % V;
    out.push_back(std::uint8_t(index));
    out.push_back(std::uint8_t(index >> 8));
  }
  return out;
}

KOB::RCPtr<KOB::IBlock> Block(const std::vector<std::uint8_t>& bytes) {
  KOB::RCPtr<KOB::IBlock> block(new KOB::CMemBlock(1 << 16));
  block->SetSize(KOB::u32(bytes.size()));
  block->Write(0, bytes.data(), KOB::u32(bytes.size()));
  return block;
}

// The packed buffer lives outside the loop, so only the first pass allocates it. The parsed mesh
// and the bone list are built anew each time and their allocations are part of the measurement.
void BM_SkinMeshLoad(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = MakeSkinMesh();
  KOB::RCPtr<KOB::IBlock> block = Block(bytes);
  std::vector<std::uint8_t> packed;
  for (auto _ : state) {
    KOB::RCPtr<KOB::IReadStream> in;
    KOB::CreateReadBlockStream(in, block);
    SkinMeshFile mesh;
    if (!ReadSkinMeshFile(*in, "bench.skmsh", mesh)) state.SkipWithError("refused");
    packed.resize(mesh.vertices.size() * SkinVertexStride(mesh.form));
    PackSkinVertices(mesh, packed.data());
    std::vector<SkinBone> bones;
    for (const SkinFileBone& b : mesh.bones) bones.push_back(MakeSkinBone(b));
    benchmark::DoNotOptimize(packed.data());
  }
  // Counts the bytes of the source file, not of the packed vertices, so the rate compares directly
  // with the copying peer.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SkinMeshLoad);

// The ceiling: the same bytes read out of the block into memory.
void BM_SkinMeshCopyPeer(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = MakeSkinMesh();
  KOB::RCPtr<KOB::IBlock> block = Block(bytes);
  std::vector<std::uint8_t> copy(bytes.size());
  for (auto _ : state) {
    KOB::RCPtr<KOB::IReadStream> in;
    KOB::CreateReadBlockStream(in, block);
    in->Read(copy.data(), KOB::u32(copy.size()));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SkinMeshCopyPeer);

// The same animation in two forms, 3x4 for the engine's routine and 4x4 for the peer. Both are
// stored frame by frame, so bone b of frame f is at f * B + b, 31 * 32 = 992 matrices each.
struct Rig {
  static constexpr std::uint32_t B = 32, F = 31;
  std::vector<SkinBone> bones = std::vector<SkinBone>(B);
  std::vector<Matrix3x4> frames;
  std::vector<Matrix> frames4;
  BoneMapEntry map[kMaxSkinBones];
  int filled = 0;
  Rig() {
    for (std::uint32_t f = 0; f < F; ++f)
      for (std::uint32_t b = 0; b < B; ++b) {
        const Matrix m = MatrixRotationZ(0.01f * f * b) * MatrixTranslation(0.1f * b, 0, 0.01f * f);
        frames.push_back(Matrix3x4::From4x4(m));
        frames4.push_back(m);
      }
    BuildBoneMap(bones.data(), int(B), nullptr, int(B), map, filled);
  }
};

void BM_SkeletonUpdate(benchmark::State& state) {
  static Rig rig;
  Matrix3x4 palette[kMaxSkinBones];
  std::int32_t t = 0;
  for (auto _ : state) {
    int frame;
    float fraction;
    SkinFrameTime(t, Rig::F, 1000, frame, fraction);
    PoseSkinPalette(rig.bones.data(), rig.frames.data(), Rig::F, Rig::B, frame, fraction, rig.map,
                    rig.filled, palette);
    benchmark::DoNotOptimize(palette);
    // The time stays within 0 to 999. As 17 and 1000 share no factor, all 1000 times come up
    // before one repeats.
    t = (t + 17) % 1000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkeletonUpdate);

// The plain route: both frames as 4x4 matrices, interpolated, multiplied in full and cut to 3x4.
void BM_SkeletonUpdate4x4Peer(benchmark::State& state) {
  static Rig rig;
  Matrix3x4 palette[kMaxSkinBones];
  const Matrix bind = Matrix::Identity();
  std::int32_t t = 0;
  for (auto _ : state) {
    int frame;
    float fraction;
    SkinFrameTime(t, Rig::F, 1000, frame, fraction);
    for (std::uint32_t b = 0; b < Rig::B; ++b) {
      const Matrix& a = rig.frames4[frame * Rig::B + b];
      // Reads the following frame too, so frame may be at most F - 2 = 29, or the index would run
      // past the 992 matrices.
      const Matrix& c = rig.frames4[(frame + 1) * Rig::B + b];
      Matrix l;
      for (int i = 0; i < 16; ++i)
        (&l.m[0][0])[i] = a.Data()[i] + (c.Data()[i] - a.Data()[i]) * fraction;
      // The bind matrix is the identity, so the product leaves the pose as it is and is there for
      // its cost.
      palette[b] = Matrix3x4::From4x4(bind * l);
    }
    benchmark::DoNotOptimize(palette);
    t = (t + 17) % 1000;
  }
  // One item is a whole skeleton of 32 bones, not a single bone.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkeletonUpdate4x4Peer);

}  // namespace
