// The world object as the terrain natives see it: a game object that owns a terrain. Handles of
// the sync pool name game objects; a handle names a realm when its object is a Realm.
#pragma once
#include <memory>

#include "TAZ/geObject.h"
#include "TAZ/geTerrain.h"

namespace TAZ {

class Realm : public GameObject {
 public:
  Realm() = default;
  explicit Realm(std::unique_ptr<Terrain> terrain) : m_Terrain(std::move(terrain)) {}
  ~Realm() override = default;

  Terrain* GetTerrain() const { return m_Terrain.get(); }
  void SetTerrain(std::unique_ptr<Terrain> terrain) { m_Terrain = std::move(terrain); }

 private:
  std::unique_ptr<Terrain> m_Terrain;
};

// The live realm a script handle names, or null: null and stale handles, handles of script data
// blocks and of objects that are not realms.
Realm* RealmFromHandle(s32 handle);

// The realm of the current session (null when there is none); the session sets it.
Realm* GetSessionRealm();
void SetSessionRealm(Realm* realm);

// Registers the terrain natives (a registrar of the script system).
void RegisterTerrainNatives();

}  // namespace TAZ
