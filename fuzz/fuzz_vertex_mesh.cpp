// Reads arbitrary bytes as a "vmsh" file and checks what an accepted mesh promises.
#include <cstdlib>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "XJ/reVertexMeshData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser turns the "XJ" debug category off once per process, on the first input,
  // and not again for later ones.
  static bool quiet = (KOB::Debug::SetCategory("XJ", false), true);
  (void)quiet;
  KOB::RCPtr<KOB::IBlock> block(new KOB::CMemBlock(4096));
  block->SetSize(KOB::u32(size));
  if (size) block->Write(0, data, KOB::u32(size));
  KOB::RCPtr<KOB::IReadStream> in;
  KOB::CreateReadBlockStream(in, block);
  XJ::VertexMeshFile mesh;
  if (!XJ::ReadVertexMeshFile(*in, "fuzz.vmsh", mesh)) return 0;
  if (mesh.VertexCount() > XJ::kMaxVertexMeshVertices) std::abort();
  // An index equal to the vertex count is already out of range, so a mesh without vertices must
  // have no indices.
  for (std::uint16_t i : mesh.indices)
    if (i >= mesh.VertexCount()) std::abort();
  return 0;
}
