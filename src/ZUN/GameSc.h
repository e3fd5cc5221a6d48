// Registrars of the game's script natives, one per group.
#pragma once

namespace ZUN {

// PlaceObjectTest, PlaceObjectTerrainClear and PlaceObjectRoadClear.
void RegisterConstructionNatives();

}  // namespace ZUN
