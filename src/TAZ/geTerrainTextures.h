// The terrain texture table: the names and textures of the terrain types and road classes that
// the terrain grids store as numbers, and the clouds shadow; read once from "data/terrain.xml".
#pragma once
#include "KOB/crTypes.h"

namespace TAZ::TerrainTextures {

// Parses the file into the one global table. A parse error (a missing file included) ends the
// program with a message while the "Debug" log category is on; otherwise the table keeps what was
// read before the error.
void Load(const char* path);
// Empties the table.
void Clear();

// Indexed accessors take an index below the count; texts belong to the table.
int GetTerrainCount();
const char* GetTerrainName(int i);
const char* GetTerrainTexture(int i);
const char* GetTerrainDiffuse(int i);
const char* GetTerrainBump(int i);
const char* GetTerrainIcon(int i);
bool IsTerrainVertical(int i);

int GetRoadCount();
const char* GetRoadName(int i);
float GetRoadTiles(int i);
const char* GetRoadTexture(int i);
const char* GetRoadDiffuse(int i);
const char* GetRoadBump(int i);
const char* GetRoadIcon(int i);
const char* GetRoadBorder(int i);
const char* GetRoadBorderDiffuse(int i);
const char* GetRoadBorderBump(int i);
float GetRoadBorderTiles(int i);

float GetCloudsShadowTiles();
const char* GetCloudsShadowTexture();
float GetCloudsShadowSpeedX();
float GetCloudsShadowSpeedY();

// The index of the first record with exactly this name; 0 when none has it.
int FindTerrainIndex(const char* name);
int FindRoadIndex(const char* name);

}  // namespace TAZ::TerrainTextures
