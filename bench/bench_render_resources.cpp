// Renderer resources: span-list churn (peer: the C allocator doing the same allocations), render
// queue add + sort + draw for 1,000 and 10,000 ops on the null and OpenGL back ends, and texture
// decoding in MB/s (TGA peer: stb_image).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "XJ/crBWList.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjImage.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// The same sequence of sizes and releases for both allocators.
struct Churn {
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint32_t> victims;
  // The fixed seed gives both benchmarks the same 4,096 steps. Sizes run from 16 to 4,111 bytes,
  // and victims name one of 256 slots.
  Churn() {
    std::mt19937 rng(3);
    for (int i = 0; i < 4096; ++i) {
      sizes.push_back(16 + rng() % 4096);
      victims.push_back(rng() % 256);
    }
  }
};

// Each step empties one slot and fills it again, so at most 256 spans are live. At 4,111 bytes
// each that is about 1 MB of the list's 64 MB, which leaves it far from full.
void BM_BWListChurn(benchmark::State& state) {
  static Churn c;
  BWList list(64u << 20);
  // ~0u marks an empty slot, which leaves 0 free to be a real start.
  std::vector<std::uint32_t> live(256, ~0u);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint32_t v = c.victims[i % 4096];
    if (live[v] != ~0u) list.Release(live[v]);
    std::uint32_t start;
    // A failed allocation marks the slot empty again, so the next visit does not release a span
    // the list never gave out.
    live[v] = list.Allocate(c.sizes[i % 4096], start) ? start : ~0u;
    ++i;
  }
  for (std::uint32_t s : live)
    if (s != ~0u) list.Release(s);
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_BWListChurn);

// The same steps as BM_BWListChurn. Empty slots need no test here, because free accepts a null
// pointer.
void BM_MallocChurn(benchmark::State& state) {
  static Churn c;
  std::vector<void*> live(256, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint32_t v = c.victims[i % 4096];
    std::free(live[v]);
    live[v] = std::malloc(c.sizes[i % 4096]);
    // Keeps the compiler from dropping the malloc and free pair as unused.
    benchmark::DoNotOptimize(live[v]);
    ++i;
  }
  for (void* p : live) std::free(p);
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_MallocChurn);

// A render op with fixed geometry. It owns nothing: the shader and buffers are plain pointers,
// held alive by the counted pointers in BM_QueueAddSortDraw.
struct BenchOp : IRenderOp {
  Shader* shader = nullptr;
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  std::uint32_t first = 0;
  float depth = 0;
  Shader* GetShader() override { return shader; }
  void GetGeometry(int& streams, std::uint32_t& vc, IndexBuffer*& b, std::uint32_t& s, std::uint32_t& ic) override {
    streams = 1;
    vc = 24;
    b = ib;
    s = 0;
    ic = 36;
  }
  void GetVertexStream(int, VertexBuffer*& b, std::uint32_t& f) override {
    b = vb;
    f = first;
  }
  int GetVertexDeclaration() override { return 1; }
  float GetDepth() override { return depth; }
  unsigned GetMaxInstances() override { return 8; }
  // The queue's references need no counting, since the ops live in a vector declared before the
  // queue and so outlive it.
  void AddQueueRef() override {}
  void ReleaseQueueRef() override {}
};

// Each timed pass empties the queue, adds all ops again and renders them, so sorting always starts
// from the same unsorted order.
void BM_QueueAddSortDraw(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool gl = state.range(1) != 0;
  std::unique_ptr<Gfx::IDevice> device;
  if (gl) {
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    device = Gfx::CreateOffscreenDevice(64, 64, error);
    if (!device) {
      state.SkipWithError(("no OpenGL context: " + error).c_str());
      return;
    }
  } else {
    device = std::make_unique<Gfx::NullDevice>(64, 64);
  }
  // The buffer servers below create their buffers on this device, so it must be set before the
  // first CreateVertexBuffer.
  VertexBuffer::SetDevice(device.get());
  ShaderContext context;
  context.device = device.get();
  SetShaderContext(context);
  {
    // The inner block makes the queue, ops, buffers and shaders go, in that order, while the
    // device and the shader context are still set.
    std::vector<KOB::RCPtr<Shader>> shaders;
    for (int i = 0; i < 16; ++i) {
      // The shaders are filled in by hand instead of being loaded; passCount has to agree with the
      // number of entries in header.passes.
      KOB::RCPtr<Shader> s(new Shader);
      s->binIndex = i;
      s->passCount = 1;
      // Odd shaders take 8 instances, as many as BenchOp allows, and even ones take 1, so both
      // kinds of op meet in one queue.
      s->instanceCount = i % 2 ? 8 : 1;
      s->header.passes.resize(1);
      shaders.push_back(s);
    }
    std::vector<KOB::RCPtr<VertexBuffer>> vbs(8);
    for (auto& vb : vbs) StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1024, 32, BUF_STATIC);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 36, 0);
    std::mt19937 rng(5);
    std::vector<BenchOp> ops(static_cast<std::size_t>(count));
    for (BenchOp& op : ops) {
      // 16 shaders and 8 vertex buffers make 128 pairs. With 1,000 ops nearly eight share each
      // pair on average, and with 10,000 about 78.
      op.shader = shaders[rng() % 16].Get();
      op.vb = vbs[rng() % 8].Get();
      op.ib = ib.Get();
      // The highest start is 39 * 24 = 936, so an op's 24 vertices end at 960, below the 1,024 the
      // buffers are created with.
      op.first = (rng() % 40) * 24;
      op.depth = float(rng() % 1000);
    }
    RenderQueue queue(device.get(), false);
    for (auto _ : state) {
      queue.Clear();
      for (BenchOp& op : ops) queue.Add(&op);
      queue.RenderOpaque(false);
      if (!gl) static_cast<Gfx::NullDevice*>(device.get())->ClearLog();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * count);
  }
  // Both are globals that point at the local device; left set, they would dangle once this
  // function returns.
  SetShaderContext(ShaderContext());
  VertexBuffer::SetDevice(nullptr);
}
BENCHMARK(BM_QueueAddSortDraw)->ArgsProduct({{1000, 10000}, {0, 1}})->ArgNames({"ops", "gl"});

// Builds the file in memory with sizes stored low byte first, so 512 is written as 0, 2. For that
// size the result is 18 + 512 * 512 * 4 = 1,048,594 bytes, and the fixed seed gives both decoders
// the same ones.
std::vector<std::uint8_t> MakeTGA(int size) {
  std::vector<std::uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(size & 255), std::uint8_t(size >> 8),
                                 std::uint8_t(size & 255), std::uint8_t(size >> 8), 32, 0x28};
  std::mt19937 rng(1);
  for (int i = 0; i < size * size * 4; ++i) f.push_back(std::uint8_t(rng()));
  return f;
}

void BM_DecodeTGA(benchmark::State& state) {
  const auto file = MakeTGA(512);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeTGA(file.data(), file.size()));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}
BENCHMARK(BM_DecodeTGA);

void BM_DecodeTGA_stb(benchmark::State& state) {
  const auto file = MakeTGA(512);
  for (auto _ : state) {
    int w, h, n;
    // The last argument asks for four channels whatever the file holds; n only reports the file's
    // own count.
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}
BENCHMARK(BM_DecodeTGA_stb);

void BM_DecodeDDS_DXT1(benchmark::State& state) {
  TexData image;
  image.format = PixelFormat::DXT1;
  image.width = image.height = 1024;
  image.levels = 1;
  // One level of 256 x 256 blocks at 8 bytes each, 524,288 bytes in all. The rate below counts
  // these compressed bytes, not the decoded pixels.
  image.images.push_back(ImageLevel{1024, 1024, std::vector<std::uint8_t>(LevelSize(PixelFormat::DXT1, 1024, 1024), 0x5A)});
  const auto file = EncodeDDS(image);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeDDS(file.data(), file.size()));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}
BENCHMARK(BM_DecodeDDS_DXT1);

// A DXT1 file of 1024 x 1024 with its whole mip chain, decoded and made into a device texture on
// OpenGL: the blocks uploaded as they are (compressed 1) or expanded to BGRA on the CPU first.
void BM_LoadDXT1ToDevice(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  std::unique_ptr<Gfx::IDevice> device = Gfx::CreateOffscreenDevice(64, 64, error);
  if (!device || !device->SupportsCompressedTextures()) {
    state.SkipWithError(("no OpenGL context with S3TC: " + error).c_str());
    return;
  }
  TexData image;
  image.format = PixelFormat::DXT1;
  image.width = image.height = 1024;
  std::mt19937 rng(3);
  // Halving from 1,024 down to 1 gives 11 levels; the next halving yields 0 and ends the loop.
  for (int s = 1024; s >= 1; s /= 2) {
    ImageLevel level{s, s, std::vector<std::uint8_t>(LevelSize(PixelFormat::DXT1, s, s))};
    for (auto& b : level.data) b = std::uint8_t(rng());
    image.images.push_back(std::move(level));
    ++image.levels;
  }
  const auto file = EncodeDDS(image);
  for (auto _ : state) {
    const TexData decoded = DecodeDDS(file.data(), file.size());
    Gfx::TextureDesc desc;
    desc.width = decoded.width;
    desc.height = decoded.height;
    desc.levels = decoded.levels;
    // Declared outside the branch, because data holds bare pointers into these buffers and they
    // must last until the texture is created.
    std::vector<std::vector<std::uint8_t>> expanded;
    std::vector<const std::uint8_t*> data;
    std::vector<std::size_t> sizes;
    if (compressed) {
      desc.format = Gfx::TexFormat::DXT1;
      for (const ImageLevel& l : decoded.images) data.push_back(l.data.data()), sizes.push_back(l.data.size());
    } else {
      for (const ImageLevel& l : decoded.images) expanded.push_back(ToBGRA(decoded.format, l));
      for (const auto& e : expanded) data.push_back(e.data()), sizes.push_back(e.size());
    }
    const int id = device->CreateTextureLevels(desc, data.data(), sizes.data());
    // An id of 0 means failure. A good texture is destroyed in the same pass, so textures don't
    // pile up, and its removal is part of the time.
    if (!id) {
      state.SkipWithError("the device made no texture");
      break;
    }
    device->DestroyTexture(id);
  }
  // Counts the bytes of the DDS file in both variants, which puts their rates on the same scale.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}
BENCHMARK(BM_LoadDXT1ToDevice)->Arg(0)->Arg(1)->ArgName("compressed")->Unit(benchmark::kMillisecond);

}  // namespace
