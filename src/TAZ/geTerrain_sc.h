// The terrain natives and how they find their realm. Handles of the sync pool name game objects; a
// handle names a realm when its object is a Realm with a terrain.
#pragma once
#include "TAZ/geRealm.h"

namespace TAZ {

// The live realm a script handle names, or null: null and stale handles, handles of script data
// blocks and of objects that are not realms.
Realm* RealmFromHandle(s32 handle);

// Registers the terrain natives (a registrar of the script system).
void RegisterTerrainNatives();

}  // namespace TAZ
