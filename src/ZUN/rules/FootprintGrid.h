// A footprint laid over one of the terrain's lattices: which height samples (400 units) or pass
// cells (50 units) its polygons cover, and the outlines drawn from a grid on the height lattice.
#pragma once
#include <vector>

#include "KOB/crTypes.h"
#include "ZUN/rules/Footprint.h"

namespace TAZ {
class Terrain;
}

namespace ZUN {

using KOB::u8;

class FootprintGrid {
 public:
  enum Kind : s32 { kBody400 = 0, kGround400 = 1, kBody50 = 2 };
  static constexpr u8 kCovered = 0;
  static constexpr u8 kFree = 255;

  FootprintGrid() = default;
  // Lays the grid over the request's terrain (its realm's, else the session's).
  FootprintGrid(const PlacementRequest& request, const Footprint& footprint, s32 kind);
  // Lays the grid over a lattice of n points per side with the given cell (no terrain needed).
  FootprintGrid(const Footprint& footprint, s32 kind, s32 latticeSize);

  void Rasterize(const Footprint& footprint);
  // Polygon sets of the covered cells' outline and of the levelled triangles' contour; either
  // output may be null. Nothing without cells.
  void Outline(PolygonSet* cellOutline, PolygonSet* contour) const;

  bool HasCells() const { return !cells.empty(); }
  bool Covered(s32 i, s32 j) const {
    return i >= 0 && j >= 0 && i < width && j < height &&
           cells[std::size_t(j) * std::size_t(width) + std::size_t(i)] == kCovered;
  }

  s32 originX = 0, originY = 0;
  s32 width = 0, height = 0;
  s32 cell = 400;
  s32 kind = kBody400;
  // Row by row; empty when the grid lies partly outside the lattice.
  std::vector<u8> cells;

 private:
  void Lay(const Footprint& footprint, s32 latticeSize);
  // Marks the cells a convex polygon covers (fewer than three corners: nothing).
  void RasterizeConvex(const std::vector<KOB::Point>& corners);
};

}  // namespace ZUN
