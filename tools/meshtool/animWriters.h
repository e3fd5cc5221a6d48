// Writes the animated mesh formats: skinned meshes (".skmsh", older layout) and skeletal
// animations (".skanm"), vertex-animated meshes ("vmsh") and their animations ("vanm"), from the
// renderer's own file structures, so that what is written reads back as it was.
#pragma once
#include <cstdint>
#include <vector>

#include "XJ/reSkinMeshData.h"
#include "XJ/reVertexMeshData.h"
#include "meshModel.h"

namespace MeshTool {

// Each refuses, naming the bone, vertex or index and the value, what the game's loader would
// refuse: counts beyond the limits, indices and parents outside their tables, influences naming a
// missing bone or weighing outside 0 to 1, and values beyond the 16-bit quantisation.
bool WriteSkinMesh(const XJ::SkinMeshFile& mesh, std::vector<std::uint8_t>& out, Error& error);
// Version 3 and above write the bone table and 3x4 frames; older versions 4x4 frames, the last
// one left out of a looping animation (flags bit 0).
bool WriteSkinAnim(const XJ::SkinAnimFile& anim, std::vector<std::uint8_t>& out, Error& error);
bool WriteVertexMesh(const XJ::VertexMeshFile& mesh, std::vector<std::uint8_t>& out, Error& error);
// frames holds the stored frames (the repeated first frame of a looping animation left out).
bool WriteVertexAnim(const XJ::VertexAnimFile& anim, std::vector<std::uint8_t>& out, Error& error);

}  // namespace MeshTool
