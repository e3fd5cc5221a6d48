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
  static Platform::Gfx::NullDevice device(4, 4);
  VertexBuffer::SetDevice(&device);
  {
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 20, 1, BUF_STATIC);
    VertexBufferList vertexPool(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 18, BUF_STATIC);
    IndexBufferList indexPool(ib);
    StaticMeshFactory::Init(&device, &vertexPool, &indexPool);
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
    StaticMeshFactory::Shutdown();
  }
  VertexBuffer::SetDevice(nullptr);
  return 0;
}
