// Mesh loading in MB/s: ".smsh" files (the older layout and the geometry container) read and
// packed into 16 bits, on a device that only counts the buffer writes, against the same grid
// loaded from binary glTF by tinygltf (parsing only: no packing, no upload); the upload of the
// packed buffers to the null back end by itself; and load and upload together.
#include <benchmark/benchmark.h>

#include <tiny_gltf.h>

#include <cstring>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjBuffers.h"
#include "meshModel.h"
#include "smshWriter.h"

using namespace XJ;

namespace {

// A grid of n x n quads with normals and texture coordinates.
MeshTool::Model Grid(int n) {
  MeshTool::Model m;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      MeshTool::Vertex v;
      v.pos[0] = float(x) * 0.1f - 6, v.pos[1] = float(y) * 0.1f - 6, v.pos[2] = float((x * y) % 7) * 0.01f;
      v.uv[0] = float(x) / float(n), v.uv[1] = float(y) / float(n);
      m.vertices.push_back(v);
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n) + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  return m;
}

std::vector<std::uint8_t> Smsh(bool container) {
  std::vector<std::uint8_t> bytes;
  MeshTool::Error e;
  MeshTool::WriteStaticMesh(Grid(120), {container}, bytes, e);
  return bytes;
}

void Pad4(std::string& s, char c) {
  while (s.size() % 4) s += c;
}

// The grid as a binary glTF: positions, normals, texture coordinates and 16-bit indices.
std::vector<unsigned char> Glb() {
  const MeshTool::Model m = Grid(120);
  std::string bin;
  auto put = [&](const void* p, std::size_t n) { bin.append(static_cast<const char*>(p), n); };
  for (const auto& v : m.vertices) put(v.pos, 12);
  for (const auto& v : m.vertices) put(v.normal, 12);
  for (const auto& v : m.vertices) put(v.uv, 8);
  for (std::uint32_t i : m.indices) {
    const std::uint16_t s = std::uint16_t(i);
    put(&s, 2);
  }
  Pad4(bin, '\0');
  const std::size_t V = m.vertices.size(), I = m.indices.size();
  const std::string views = "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(V * 12) + "},"
                            "{\"buffer\":0,\"byteOffset\":" + std::to_string(V * 12) + ",\"byteLength\":" + std::to_string(V * 12) + "},"
                            "{\"buffer\":0,\"byteOffset\":" + std::to_string(V * 24) + ",\"byteLength\":" + std::to_string(V * 8) + "},"
                            "{\"buffer\":0,\"byteOffset\":" + std::to_string(V * 32) + ",\"byteLength\":" + std::to_string(I * 2) + "}";
  std::string json =
      "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3}]}],"
      "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],\"bufferViews\":[" + views + "],"
      "\"accessors\":["
      "{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(V) + ",\"type\":\"VEC3\",\"min\":[-6,-6,0],\"max\":[6,6,0.06]},"
      "{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(V) + ",\"type\":\"VEC3\"},"
      "{\"bufferView\":2,\"componentType\":5126,\"count\":" + std::to_string(V) + ",\"type\":\"VEC2\"},"
      "{\"bufferView\":3,\"componentType\":5123,\"count\":" + std::to_string(I) + ",\"type\":\"SCALAR\"}]}";
  Pad4(json, ' ');
  std::vector<unsigned char> out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  u32(0x46546C67);
  u32(2);
  u32(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
  u32(std::uint32_t(json.size()));
  u32(0x4E4F534A);
  out.insert(out.end(), json.begin(), json.end());
  u32(std::uint32_t(bin.size()));
  u32(0x004E4942);
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

// The null back end with buffer writes counted, not copied: a load on it leaves out the upload.
class CountingDevice : public Platform::Gfx::NullDevice {
 public:
  CountingDevice() : NullDevice(4, 4) {}
  bool WriteBuffer(int id, KOB::u32, const void*, KOB::u32 size) override {
    written += size;
    return id > 0;
  }
  std::uint64_t written = 0;
};

// Pools on the device, as the game keeps them, for the meshes loaded in `body`.
template <class Body>
void WithPools(Platform::Gfx::IDevice& device, Body&& body) {
  VertexBuffer::SetDevice(&device);
  {
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 22, 1, BUF_STATIC);
    VertexBufferList vertexPool(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 20, BUF_STATIC);
    IndexBufferList indexPool(ib);
    StaticMeshFactory::Init(&device, &vertexPool, &indexPool);
    body();
    StaticMeshFactory::Shutdown();
  }
  VertexBuffer::SetDevice(nullptr);
}

KOB::RCPtr<KOB::IBlock> SmshBlock(bool container) {
  const std::vector<std::uint8_t> bytes = Smsh(container);
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(4096);
  block->SetSize(KOB::u32(bytes.size()));
  block->Write(0, bytes.data(), KOB::u32(bytes.size()));
  return block;
}

KOB::RCPtr<StaticMesh> LoadOnce(const KOB::RCPtr<KOB::IBlock>& block) {
  KOB::RCPtr<KOB::IReadStream> stream;
  KOB::CreateReadBlockStream(stream, block);
  KOB::RCPtr<StaticMesh> mesh(new StaticMesh);
  if (!mesh->Load(*stream, "grid.smsh")) mesh = nullptr;
  return mesh;
}

void LoadSmsh(benchmark::State& state, bool container, bool upload) {
  static Platform::Gfx::NullDevice nullDevice(4, 4);
  static CountingDevice countingDevice;
  const KOB::RCPtr<KOB::IBlock> block = SmshBlock(container);
  WithPools(upload ? static_cast<Platform::Gfx::IDevice&>(nullDevice) : countingDevice, [&] {
    for (auto _ : state) {
      KOB::RCPtr<StaticMesh> mesh = LoadOnce(block);
      if (!mesh) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(mesh.Get());
    }
  });
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block->GetSize()));
}

void BM_StaticMeshLoad(benchmark::State& state) { LoadSmsh(state, false, false); }
void BM_StaticMeshLoadContainer(benchmark::State& state) { LoadSmsh(state, true, false); }
void BM_StaticMeshLoadAndUpload(benchmark::State& state) { LoadSmsh(state, false, true); }

// The upload alone: the packed vertices and indices of one loaded mesh written to the null back
// end again (a lock and an unlock of each buffer).
void BM_StaticMeshUpload(benchmark::State& state) {
  static Platform::Gfx::NullDevice device(4, 4);
  const KOB::RCPtr<KOB::IBlock> block = SmshBlock(false);
  std::int64_t bytes = 0;
  WithPools(device, [&] {
    KOB::RCPtr<StaticMesh> mesh = LoadOnce(block);
    if (!mesh) {
      state.SkipWithError("load failed");
      return;
    }
    const auto vertices = std::uint32_t(mesh->vertexCount * mesh->instanceCount);
    const auto indices = std::uint32_t(mesh->indexCount * mesh->instanceCount);
    bytes = std::int64_t(vertices) * mesh->vertexBuffer->stride + 2 * std::int64_t(indices);
    for (auto _ : state) {
      benchmark::DoNotOptimize(mesh->vertexBuffer->Lock(0, vertices, false));
      mesh->vertexBuffer->Unlock();
      benchmark::DoNotOptimize(mesh->indexBuffer->Lock(0, indices));
      mesh->indexBuffer->Unlock();
    }
  });
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}

void BM_PeerTinyGltfLoadGlb(benchmark::State& state) {
  const std::vector<unsigned char> glb = Glb();
  for (auto _ : state) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    if (!loader.LoadBinaryFromMemory(&model, &err, &warn, glb.data(), unsigned(glb.size())))
      state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(model.buffers.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(glb.size()));
}

}  // namespace

BENCHMARK(BM_StaticMeshLoad);
BENCHMARK(BM_StaticMeshLoadContainer);
BENCHMARK(BM_StaticMeshLoadAndUpload);
BENCHMARK(BM_StaticMeshUpload);
BENCHMARK(BM_PeerTinyGltfLoadGlb);
