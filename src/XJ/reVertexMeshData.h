// Vertex-animated meshes without the device: the "vmsh" and "vanm" layouts read and checked,
// the packed frame-pair vertices and the frame choice.
#pragma once
#include <cstdint>
#include <vector>

#include "KOB/fsBlockStream.h"
#include "XJ/xjSceneMath.h"

namespace XJ {

constexpr std::uint32_t kVertexMeshMagic = 0x56AB2007;
constexpr std::uint32_t kVertexAnimMagic = 0x667349A0;
// Sixteen-bit indices reach no further.
constexpr std::uint32_t kMaxVertexMeshVertices = 65536;
constexpr std::uint32_t kVertexAnimStride = 32;

struct VertexMeshFile {
  std::uint32_t version = 1;
  std::vector<float> uvs;  // u, v per vertex
  std::vector<std::uint16_t> indices;
  std::uint32_t VertexCount() const { return std::uint32_t(uvs.size() / 2); }
};

struct VertexAnimFile {
  std::uint32_t version = 1;
  std::uint32_t flags = 0;  // bit 0: looping, the last frame is frame 0 and is not stored
  std::uint32_t vertexCount = 0;
  std::uint32_t frameCount = 0;  // counting the repeated first frame of a looping animation
  std::uint32_t duration = 0;    // ms
  Sphere sphere;
  std::vector<float> frames;  // stored frames, vertex by vertex: position xyz, normal xyz
  bool Loops() const { return flags & 1; }
  std::uint32_t StoredFrames() const { return frameCount - (Loops() ? 1 : 0); }
};

// A refused file is reported with a "[Load error]" line naming it (ReportMeshLoadError): a wrong
// magic ("has bad header!"), a file shorter than its counts, more than kMaxVertexMeshVertices
// vertices, an index past the vertices and coordinates the packed form cannot hold.
bool ReadVertexMeshFile(KOB::IReadStream& in, const char* name, VertexMeshFile& out);
// Refused the same way: a wrong magic, a short file, no frames or a looping one with nothing
// stored, no vertices, more frame pairs than a 32-bit buffer holds, a vertex count other than
// the mesh's (meshVertices), and positions or normals the packed form cannot hold.
bool ReadVertexAnimFile(KOB::IReadStream& in, const char* name, std::uint32_t meshVertices,
                        VertexAnimFile& out);

// Frame pairs of the packed buffer: F - 1, but one (frame 0 with itself) for a single frame.
std::uint32_t VertexAnimBlockCount(const VertexAnimFile& anim);
// Writes VertexAnimBlockCount x V vertices of kVertexAnimStride bytes. Block i pairs frame i with
// frame i + 1, except that the last block of a looping animation pairs with frame 0.
void PackVertexAnim(const VertexAnimFile& anim, const VertexMeshFile& mesh, std::uint8_t* out);

// Block and tween of a time in ms: negative counts as 0, the duration wraps to 0; block =
// t x (F - 1) / D and the block length P = D / (F - 1), both in integers; tween = (t - block x P)
// / P, at most 1. No duration, fewer than two frames or P = 0: block 0 (P = 0: the block of t)
// and tween 0.
void VertexAnimTime(std::int32_t ms, std::uint32_t frames, std::uint32_t duration, int& block,
                    float& tween);

}  // namespace XJ
