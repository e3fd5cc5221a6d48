// glTF 2.0 input (".gltf" with its buffers, or ".glb"): the triangles of every mesh the default
// scene places, through the node transforms, turned from glTF's y-up right-handed axes into the
// renderer's z-up left-handed ones (x stays, y and z swap).
#pragma once
#include <string>

#include "meshModel.h"

namespace MeshTool {

// Adds the scene's triangles to the model; false with the reason in error. Accessors outside
// their buffers, non-triangle primitives and indices beyond an accessor's vertices are refused.
bool ReadGltf(const std::string& path, Model& model, Error& error);

}  // namespace MeshTool
