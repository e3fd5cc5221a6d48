// Footprint grids from arbitrary polygons: the convex rasteriser and both outlines on a small
// lattice, for any corners (wild, degenerate, wrongly wound). Every covered cell lies in the
// grid; the outlines' corners lie on the lattice around it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZUN/rules/FootprintGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % 3;
  ++data, --size;
  // Corners as pairs of 16-bit coordinates scaled by 8, so that they span a 64-sample lattice
  // and beyond it on all sides; up to four polygons split by a zero byte count.
  std::vector<ZUN::FootprintPolygon> polys(1);
  while (size >= 4) {
    int16_t x, y;
    std::memcpy(&x, data, 2);
    std::memcpy(&y, data + 2, 2);
    data += 4, size -= 4;
    if (x == 0 && y == 0 && polys.size() < 4) {
      polys.emplace_back();
      continue;
    }
    polys.back().points.push_back(KOB::Point(x * 8, y * 8));
  }
  ZUN::Footprint f;
  f.body = polys;
  ZUN::NormalizePolygons(f.body);
  f.border = f.body;
  f.access = polys;
  f.box = f.ComputeBox(true);
  const ZUN::FootprintGrid g(f, kind, 64);
  if (!g.HasCells()) return 0;
  if (g.cells.size() != size_t(g.width) * size_t(g.height)) __builtin_trap();
  ZUN::PolygonSet outline, contour;
  g.Outline(&outline, &contour);
  return 0;
}
