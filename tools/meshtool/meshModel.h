// The mesh tool's model: what every reader (the project's shape descriptions, glTF 2.0) fills and
// every writer (one file per format) reads. Model units, z up, left-handed as the renderer; a
// triangle (a, b, c) faces where (b - a) x (c - a) points.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace MeshTool {

struct Vertex {
  float pos[3] = {0, 0, 0};
  float normal[3] = {0, 0, 1};
  float uv[2] = {0, 0};
  float uv1[2] = {0, 0};
  float tangent[4] = {1, 0, 0, 1};
  float binormal[3] = {0, 1, 0};
};

struct Model {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // triangle list
  bool hasUv1 = false;
  bool hasTangents = false;

  // Adds a triangle of three new vertices.
  void AddTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
  // Tangent frames from positions and texture coordinates (per triangle, summed per vertex).
  void ComputeTangents();
};

struct Bounds {
  float centre[3] = {0, 0, 0};
  float radius = 0;
  float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};
// The box of the vertices, and the sphere about the box's centre that holds them all.
Bounds ComputeBounds(const Model& model);

// A refused input or output: the message names the file and, where one is, the line.
struct Error {
  std::string message;
};

}  // namespace MeshTool
