// Reads arbitrary bytes as a ".skanm" file and poses a palette from every accepted animation.
#include <algorithm>
#include <cstdlib>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "XJ/reSkinMeshData.h"

// Loads the input through a memory block, then builds two bone lists from it: all bones of the
// animation, and a mesh side cut to kMaxSkinBones. A bone map joins them, and each sample time
// becomes a frame and fraction that pose the palette. Refused input ends the run early; a wrong
// size or range aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("XJ", false), true);
  (void)quiet;
  KOB::RCPtr<KOB::IBlock> block(new KOB::CMemBlock(4096));
  block->SetSize(KOB::u32(size));
  if (size) block->Write(0, data, KOB::u32(size));
  KOB::RCPtr<KOB::IReadStream> in;
  KOB::CreateReadBlockStream(in, block);
  XJ::SkinAnimFile anim;
  if (!XJ::ReadSkinAnimFile(*in, "fuzz.skanm", anim)) return 0;
  if (anim.frames.size() != std::size_t(anim.frameCount) * anim.boneCount) std::abort();
  std::vector<XJ::SkinBone> bones;
  for (const XJ::SkinFileBone& b : anim.bones) bones.push_back(XJ::MakeSkinBone(b));
  const int meshBones =
      int(anim.boneCount < XJ::kMaxSkinBones ? anim.boneCount : XJ::kMaxSkinBones);
  std::vector<XJ::SkinBone> meshSide(bones.begin(),
                                     bones.begin() + (bones.empty() ? 0 : meshBones));
  // Reached when there are no bones to copy; BuildBoneMap then gets default mesh bones and a null
  // animation side.
  if (meshSide.empty()) meshSide.resize(meshBones);
  XJ::BoneMapEntry map[XJ::kMaxSkinBones];
  int filled = 0;
  XJ::BuildBoneMap(meshSide.data(), meshBones, bones.empty() ? nullptr : bones.data(),
                   int(anim.boneCount), map, filled);
  XJ::Matrix3x4 palette[XJ::kMaxSkinBones];
  // With duration 0 the third time wraps to -1; durations above 0x7FFFFFFF are clamped to fit a
  // signed time.
  for (std::int32_t t : {0, 1, std::int32_t(std::min<std::uint32_t>(anim.duration, 0x7FFFFFFF) - 1),
                         std::int32_t(std::min<std::uint32_t>(anim.duration, 0x7FFFFFFF)), -7}) {
    int frame;
    float fraction;
    XJ::SkinFrameTime(t, anim.frameCount, anim.duration, frame, fraction);
    // Negating the range test also catches a NaN fraction, for which both comparisons are false.
    if (frame < 0 || std::uint32_t(frame) >= anim.frameCount ||
        !(fraction >= 0.0f && fraction < 1.0f))
      std::abort();
    XJ::PoseSkinPalette(meshSide.data(), anim.frames.data(), anim.frameCount, anim.boneCount, frame,
                        fraction, map, filled, palette);
  }
  return 0;
}
