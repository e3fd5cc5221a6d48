// The world object: a game object that owns the realm's terrain.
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

}  // namespace TAZ
