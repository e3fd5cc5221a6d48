// glTF 2.0 input (".gltf" with its buffers, or ".glb"): the triangles of every mesh the default
// scene places, through the node transforms, turned from glTF's y-up right-handed axes into the
// renderer's z-up left-handed ones (x stays, y and z swap).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "meshModel.h"

namespace MeshTool {

// Adds the scene's triangles to the model; false with the reason in error. Accessors outside
// their buffers, non-triangle primitives and indices beyond an accessor's vertices are refused.
// Nodes must form trees (glTF's rule); without a scene, the nodes no node names as a child are
// the roots. The loader's reason for a file it cannot read becomes one line.
bool ReadGltf(const std::string& path, Model& model, Error& error);
// The same from a file's bytes (".glb" when they begin with "glTF"), named name in messages.
// Buffers must lie in the bytes (data URIs, the binary chunk): no other file is read.
bool ReadGltfData(const std::uint8_t* data, std::size_t size, const std::string& name, Model& model, Error& error);

}  // namespace MeshTool
