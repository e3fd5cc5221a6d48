// Reads arbitrary bytes as a ".smsh" file (either layout) into a static mesh over the null device:
// either refused, or every index of every instance lies within the vertices of the buffers.
#include <cstdlib>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjBuffers.h"

using namespace XJ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("XJ", false), KOB::Debug::SetCategory("GfxDevice", false), true);
  (void)quiet;
  // One device and one pair of pools for every input; a refused or released mesh gives its
  // ranges back, so the pools start empty each time.
  static Platform::Gfx::NullDevice device(4, 4);
  static bool started = (VertexBuffer::SetDevice(&device), true);
  (void)started;
  static VertexBufferList* vertexPool = [] {
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 20, 1, BUF_STATIC);
    return new VertexBufferList(vb);
  }();
  static IndexBufferList* indexPool = [] {
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 18, BUF_STATIC);
    return new IndexBufferList(ib);
  }();
  static bool factory = (StaticMeshFactory::Init(&device, vertexPool, indexPool), true);
  (void)factory;
  {
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(4096);
    block->SetSize(KOB::u32(size));
    if (size) block->Write(0, data, KOB::u32(size));
    KOB::RCPtr<KOB::IReadStream> stream;
    KOB::CreateReadBlockStream(stream, block);
    KOB::RCPtr<StaticMesh> mesh(new StaticMesh);
    if (mesh->Load(*stream, "fuzz.smsh")) {
      const std::uint32_t vertices = std::uint32_t(mesh->vertexCount * mesh->instanceCount);
      const auto* bytes = device.BufferBytes(mesh->indexBuffer->d3dBuffer->id);
      const auto* ix = reinterpret_cast<const std::uint16_t*>(bytes->data() + mesh->indexBuffer->baseOffset);
      for (std::uint32_t i = 0; i < mesh->indexBuffer->count; ++i)
        if (ix[i] >= vertices) std::abort();
    }
  }
  if (vertexPool->GetAllocCount() || indexPool->GetAllocCount()) std::abort();
  return 0;
}
