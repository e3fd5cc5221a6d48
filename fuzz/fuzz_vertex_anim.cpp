// Reads arbitrary bytes as a "vanm" file for a mesh of the vertex count it names (at most 4096),
// packs every accepted animation and checks the frame choice stays inside its blocks.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "XJ/reVertexMeshData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("XJ", false), true);
  (void)quiet;
  if (size < 16) return 0;
  const std::uint32_t named = std::uint32_t(data[12] | data[13] << 8) % 4097;
  XJ::VertexMeshFile mesh;
  mesh.uvs.assign(std::size_t(named) * 2, 0.5f);
  KOB::RCPtr<KOB::IBlock> block(new KOB::CMemBlock(4096));
  block->SetSize(KOB::u32(size));
  block->Write(0, data, KOB::u32(size));
  KOB::RCPtr<KOB::IReadStream> in;
  KOB::CreateReadBlockStream(in, block);
  XJ::VertexAnimFile anim;
  if (!XJ::ReadVertexAnimFile(*in, "fuzz.vanm", named, anim)) return 0;
  const std::uint32_t blocks = XJ::VertexAnimBlockCount(anim);
  std::vector<std::uint8_t> out(std::size_t(blocks) * anim.vertexCount * XJ::kVertexAnimStride);
  XJ::PackVertexAnim(anim, mesh, out.data());
  for (std::int32_t t :
       {0, 1, std::int32_t(std::min<std::uint32_t>(anim.duration, 0x7FFFFFFF) - 1),
        std::int32_t(std::min<std::uint32_t>(anim.duration, 0x7FFFFFFF)), -3, 0x7FFFFFFF}) {
    int b;
    float tween;
    XJ::VertexAnimTime(t, anim.frameCount, anim.duration, b, tween);
    if (b < 0 || std::uint32_t(b) >= blocks || !(tween >= 0.0f && tween <= 1.0f)) std::abort();
  }
  return 0;
}
