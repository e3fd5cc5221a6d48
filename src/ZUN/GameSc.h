// The game's groups of script natives (registrars of the script system), one per GameSc file.
#pragma once
#include "KOB/crGeometry.h"

namespace ZUN {

// Needs, prestige bonuses and proper names (GameScNeeds.cpp).
void RegisterNeedsNatives();
// Sounds, channels, sound types and the listener (GameScSound.cpp).
void RegisterSoundNatives();
// The listener's renderer position and radius in world units (x 100, truncated toward zero; the
// position rounded up by 0.1 first).
KOB::Point ListenerWorldPos(const float* renderPos);
KOB::s32 ListenerWorldRadius(float renderRadius);
// Whole text files through the file system (GameScFiles.cpp).
void RegisterGameFileNatives();
// Whether scripts may write the path: a file below the write mount "write/" (any letter case)
// that stays inside it, with '/' separators only.
bool IsScriptWritePath(const char* path);
// The developer layouts of entities and units on a realm (GameScShowcase.cpp).
void RegisterShowcaseNatives();
// PlaceObjectTest, PlaceObjectTerrainClear and PlaceObjectRoadClear (GameScConstruction.cpp).
void RegisterConstructionNatives();
// GetTerrainCursor, GetTerrainCursorObj, GetTerrainCursorObjSel, object::KeepRenderObject and
// object::KeepRenderObjectAnimated (GameScView.cpp).
void RegisterViewNatives();
// The seven natives on squad objects (Squad.h, GameScSquads.cpp).
void RegisterSquadNatives();
// The road tools and road queries, object positions and clean-up, the demolish list and state
// names (GameScWorld.cpp).
void RegisterWorldNatives();
// SetConstructionCursor, PlaceAqueductStart, PlantTreesStart, PlaceDecorationsStart and
// IsConstructionActive: the construction tool (GameScPlacement.cpp).
void RegisterPlacementToolNatives();

}  // namespace ZUN
