// Reads arbitrary bytes as the mesh tool's glTF input (text or binary): either a one-line reason
// or a model whose triangles name only its vertices.
#include <cstdlib>

#include "meshGltf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MeshTool::Model model;
  MeshTool::Error error;
  if (!MeshTool::ReadGltfData(data, size, "fuzz", model, error)) {
    if (error.message.empty() || error.message.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (model.vertices.empty() || model.indices.size() % 3) std::abort();
  for (std::uint32_t i : model.indices)
    if (i >= model.vertices.size()) std::abort();
  return 0;
}
