// Water bodies on the height lattice: removing a body, flooding a basin up to a level, and
// re-levelling the bodies around a height change. Levels are absolute heights, 0 is dry.
#pragma once
#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"

namespace TAZ {
class Terrain;
}

namespace EDIT {

using KOB::s32;
using KOB::u16;

class IEditBrush;

// The two lattice grids of an n x n terrain (sample (c, r) at index c + r * n).
struct WaterGrids {
  s32 n = 0;
  const u16* heights = nullptr;
  u16* water = nullptr;
};
WaterGrids GridsOf(TAZ::Terrain* terrain);

// Empties the body under the sample of p (edge-connected wet samples); box: the visited
// samples in world units, always covering the start sample. The number of samples emptied; 0
// when p lies off the grid (box empty then).
s32 ClearWaterBody(const WaterGrids& g, const KOB::Point& p, KOB::Box& box);
s32 ClearWaterBody(TAZ::Terrain* terrain, const KOB::Point& p, KOB::Box& box);

// Floods from the sample of p (or its first lower neighbour) every sample below the level that
// is edge-connected to it, plus the ring of higher samples around them, stopping once the count
// reaches the cap (it may pass it by up to eight). The number of samples written; 0 when p lies
// off the grid.
s32 FloodWater(const WaterGrids& g, const KOB::Point& p, s32 cap, u16 level, KOB::Box& box);
s32 FloodWater(TAZ::Terrain* terrain, const KOB::Point& p, s32 cap, u16 level, KOB::Box& box);

// The first of the eight neighbours of sample whose ground lies below the level.
bool FindLowerNeighbour(const WaterGrids& g, u16 level, s32 sample, s32& found);

// Drains the bodies reaching into the box, runs the brush's Update, refills them at their
// former levels (a refill that reaches 1.5 times the former size is drained again: the basin has
// opened up); box grows by every area changed.
void RelevelWater(TAZ::Terrain* terrain, IEditBrush* brush, KOB::Box& box);

}  // namespace EDIT
