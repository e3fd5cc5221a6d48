// Writes static meshes (".smsh"): the older layout (version 3) or the mesh geometry container.
#pragma once
#include <cstdint>
#include <vector>

#include "meshModel.h"

namespace MeshTool {

struct StaticMeshOptions {
  bool container = false;  // the stream-based layout instead of version 3
};

// The vertex form the model needs: 1 plain, 3 second texture coordinates, 2 tangent frame, 5 both.
int StaticMeshForm(const Model& model);
// The file's bytes. Refused, with the vertex and value named: no vertices, more vertices than
// 16-bit indices reach, an index beyond the vertices, a value that is not finite, or a position,
// texture coordinate or tangent-frame value the loader's 16-bit quantisation cannot hold.
bool WriteStaticMesh(const Model& model, const StaticMeshOptions& options, std::vector<std::uint8_t>& out,
                     Error& error);

}  // namespace MeshTool
