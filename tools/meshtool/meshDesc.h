// The project's shape descriptions: a text file of materials (rectangles of the mesh's texture)
// and shapes (boxes, prisms, roofs, columns, cylinders, cones) that the mesh tool turns into a
// model. One statement a line; '#' starts a comment.
//
//   material NAME U0 V0 U1 V1                     the texture rectangle a shape paints with
//   box      MATERIAL min=X,Y,Z max=X,Y,Z
//   prism    MATERIAL min=X,Y,Z max=X,Y,Z axis=x|y   gable-shaped solid, ridge along the axis
//   roof     MATERIAL min=X,Y,Z max=X,Y,Z axis=x|y   the two slopes of a gable roof, both sides
//   cylinder MATERIAL base=X,Y,Z radius=R height=H sides=N
//   cone     MATERIAL base=X,Y,Z radius=R height=H sides=N
//   column   MATERIAL base=X,Y,Z radius=R height=H sides=N   shaft with a square base and capital
#pragma once
#include <string>

#include "meshModel.h"

namespace MeshTool {

// Adds the shapes of the text to the model; false with the line's number and reason in error.
bool ParseDescription(const std::string& text, const std::string& fileName, Model& model, Error& error);

}  // namespace MeshTool
