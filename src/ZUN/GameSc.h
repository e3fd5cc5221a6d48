// The registrars of the game's own script natives, one group a file (GameSc<Group>.cpp), for the
// start-up's list of native groups.
#pragma once

namespace ZUN {

// GetTerrainCursor, GetTerrainCursorObj, GetTerrainCursorObjSel, object::KeepRenderObject and
// object::KeepRenderObjectAnimated (GameScView.cpp).
void RegisterViewNatives();

}  // namespace ZUN
