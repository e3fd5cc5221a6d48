// Reads arbitrary bytes as a ".skmsh" file; an accepted mesh packs without leaving its checks.
#include <cstdlib>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "XJ/reSkinMeshData.h"

// Feeds the input through a memory block to the mesh reader and stops if it is refused. An
// accepted mesh must have 1 to kMaxSkinBones bones and no index past its vertices, or the run
// aborts; its vertices are then packed and its bones converted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("XJ", false), true);
  (void)quiet;
  KOB::RCPtr<KOB::IBlock> block(new KOB::CMemBlock(4096));
  block->SetSize(KOB::u32(size));
  if (size) block->Write(0, data, KOB::u32(size));
  KOB::RCPtr<KOB::IReadStream> in;
  KOB::CreateReadBlockStream(in, block);
  XJ::SkinMeshFile mesh;
  if (!XJ::ReadSkinMeshFile(*in, "fuzz.skmsh", mesh)) return 0;
  if (mesh.bones.empty() || mesh.bones.size() > XJ::kMaxSkinBones) std::abort();
  for (std::uint16_t i : mesh.indices)
    if (i >= mesh.vertices.size()) std::abort();
  // Holds exactly one stride per vertex with no slack, so SkinVertexStride must agree with what
  // PackSkinVertices writes.
  std::vector<std::uint8_t> packed(mesh.vertices.size() * XJ::SkinVertexStride(mesh.form));
  XJ::PackSkinVertices(mesh, packed.data());
  for (const XJ::SkinFileBone& b : mesh.bones) (void)XJ::MakeSkinBone(b);
  return 0;
}
