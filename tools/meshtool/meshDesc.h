// The project's shape descriptions: a text file of materials (rectangles of the mesh's texture)
// and shapes (boxes, prisms, roofs, columns, cylinders, cones) that the mesh tool turns into a
// model. One statement a line, every line ending with its line end; '#' starts a comment.
//
//   material NAME U0 V0 U1 V1                     the texture rectangle a shape paints with
//   box      MATERIAL min=X,Y,Z max=X,Y,Z
//   prism    MATERIAL min=X,Y,Z max=X,Y,Z axis=x|y   gable-shaped solid, ridge along the axis
//   roof     MATERIAL min=X,Y,Z max=X,Y,Z axis=x|y   the two slopes of a gable roof, both sides
//   cylinder MATERIAL base=X,Y,Z radius=R height=H sides=N
//   cone     MATERIAL base=X,Y,Z radius=R height=H sides=N
//   column   MATERIAL base=X,Y,Z radius=R height=H sides=N   shaft with a square base and capital
#pragma once
#include <map>
#include <sstream>
#include <string>

#include "meshModel.h"

namespace MeshTool {

// A material: the rectangle of the mesh's texture a shape paints with.
struct Rect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// count comma-separated finite numbers; false for fewer, more or anything else.
bool ParseFloats(const std::string& text, float* out, int count);

// The statements of a description text, a line at a time: '#' starts a comment, and material
// lines are taken in on the way. Errors are "FILE(LINE): reason".
class DescriptionReader {
 public:
  DescriptionReader(const std::string& text, const std::string& fileName, Error& error)
      : m_Lines(text), m_FileName(fileName), m_Error(error) {}
  // The next statement's first word; its other words wait in Words(). False at the end and on a
  // bad material line (Failed tells).
  bool Next(std::string& kind);
  std::istringstream& Words() { return m_Words; }
  // "MATERIAL KEY=VALUE ..." after the kind: the material's rectangle and the keys.
  bool ReadShape(const std::string& kind, Rect& material, std::map<std::string, std::string>& keys);
  // Fails on the current line; FailAtEnd on line 0, for the text as a whole. Both return false.
  bool Fail(const std::string& why);
  bool FailAtEnd(const std::string& why) {
    m_Number = 0;
    return Fail(why);
  }
  bool Failed() const { return m_Failed; }

 private:
  std::istringstream m_Lines, m_Words;
  std::string m_FileName;
  Error& m_Error;
  std::map<std::string, Rect> m_Materials;
  int m_Number = 0;
  bool m_Failed = false;
};

// Adds the shapes of the text to the model; false with the line's number and reason in error.
bool ParseDescription(const std::string& text, const std::string& fileName, Model& model, Error& error);

}  // namespace MeshTool
