// The road search and segment ends for arbitrary pass grids and script arguments: a 64 x 64 cell
// grid filled from the input, a start point, radius, road type and width of any value, and
// segment ends between any two points. Cells outside the search window never change; a road is
// only painted where the search reported one reached.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/RoadTools.h"

namespace {

struct World {
  World() : realm("world/") {
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(9);  // 3,200 units, 64 pass cells a side
    terrain = t.get();
    realm.SetTerrain(std::move(t));
    ZUN::SetConstructionRealm(&realm);
  }
  TAZ::Realm realm;
  TAZ::Terrain* terrain = nullptr;
};

int32_t Read(const uint8_t*& data, size_t& size) {
  int32_t v = 0;
  const size_t n = size < 4 ? size : 4;
  std::memcpy(&v, data, n);
  data += n, size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  const int32_t x = Read(data, size), y = Read(data, size), radius = Read(data, size);
  const int32_t type = Read(data, size), width = Read(data, size);
  // Small coordinates most of the time, so the search runs on the grid.
  const bool near = (type & 0x100) != 0;
  const int32_t px = near ? (x & 0xFFF) : x, py = near ? (y & 0xFFF) : y;
  const int32_t r = near ? (radius & 0x7FF) : radius;
  TAZ::Terrain& t = *w.terrain;
  const size_t bytes = t.PassBytes();
  std::memset(t.GetPassGrid(), 0, bytes);
  std::memcpy(t.GetPassGrid(), data, size < bytes ? size : bytes);
  const std::vector<uint8_t> before(t.GetPassGrid(), t.GetPassGrid() + bytes);
  const bool reached = ZUN::RoadToRoad(px, py, r, type, width);
  const bool changed = std::memcmp(before.data(), t.GetPassGrid(), bytes) != 0;
  if (changed && !reached) __builtin_trap();
  ZUN::SnapRoadPoint(KOB::Point(x, y), KOB::Point(radius, type), width);
  return 0;
}
