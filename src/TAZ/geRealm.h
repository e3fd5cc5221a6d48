// The realm: the world object of a running game: a game object with a handle, its script threads,
// its folder, its terrain and its map. It owns the objects created on it (kept in per-class
// lists) and maps player numbers to map flag bits. The scene parameters and the pathfinders join
// it with the rest of the world model, here and in its saved record.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geTerrain.h"

namespace TAZ {

class Realm : public GameObject {
 public:
  static constexpr u32 kClassId = 0x63697479;  // "city"

  // The realm of a world folder; the folder is kept with a final '/'.
  explicit Realm(const char* folder);
  // Deletes every object still on the realm, then the map and the terrain.
  ~Realm() override;

  // Runs folder + "autorun.vqs" with the realm as "this" when the file exists; its success.
  bool RunAutorun();

  // Label "Realm", the handle (s32), the script threads, the folder (s32 length, bytes). Loading
  // refuses a handle that names a free slot (KOB::Persist::Exception).
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  const std::string& GetFolder() const { return m_Folder; }
  // Null until a terrain is given.
  Terrain* GetTerrain() const { return m_Terrain.get(); }
  void SetTerrain(std::unique_ptr<Terrain> terrain) { m_Terrain = std::move(terrain); }
  // The map objects created on the realm live on; null until one is given. Owned; given before
  // objects are created on the realm (or by the load that reads them).
  IMap* GetRealmMap() const { return m_Map.get(); }
  void SetMap(std::unique_ptr<IMap> map) { m_Map = std::move(map); }

  // The map flag bits of a player's objects; 0 for a player without bits.
  u32 GetPlayerFlags(s32 player) const;
  void SetPlayerFlags(s32 player, u32 bits) { m_PlayerFlags[player] = bits; }

  // Per-class object lists, in order of entry.
  void AddToClassLists(GameObject* object);
  void RemoveFromClassLists(GameObject* object);
  const std::vector<GameObject*>& GetClassList(const IClass* cls) const;
  std::size_t GetObjectCount() const;

  // True while the destructor deletes the realm's objects: they skip surface updates.
  bool IsClosing() const { return m_Closing; }
  void SetClosing(bool on) { m_Closing = on; }
  // Recomputes the passability of the box from the terrain and stamps again the surfaces of
  // every object whose stamped area meets it (objects with map flag 0x10 are skipped).
  void ReapplySurfaces(const KOB::Box& box, s32 mode);
  // The objects with surfaces on this realm's terrain and the world box they stamped last;
  // kept by the objects' ApplySurfaces, RemoveSurfaces and destructor.
  void NoteSurfaces(GameObject* object, const KOB::Box& box);
  void ForgetSurfaces(GameObject* object);

  // An empty realm for a load to fill (the persistence factory's creator).
  static Realm* CreateForLoad() { return new Realm; }

 private:
  Realm() : GameObject(ForLoad{}) {}
  std::string m_Folder;
  std::unique_ptr<Terrain> m_Terrain;
  std::unique_ptr<IMap> m_Map;
  std::map<s32, u32> m_PlayerFlags;
  std::unordered_map<const IClass*, std::vector<GameObject*>> m_ClassLists;
  bool m_Closing = false;
  // The stamped objects by 1600-unit cell of their boxes, so a rebuild visits its neighbours
  // only; order counts notings (kept while an object's box changes), which fixes the order of
  // stamping again.
  struct Stamped {
    KOB::Box box;
    KOB::u64 order;
    std::vector<KOB::u64> cells;  // cut to the terrain's extent when noted
  };
  void CellsOf(const KOB::Box& box, std::vector<KOB::u64>& out) const;
  std::unordered_map<GameObject*, Stamped> m_Stamped;
  std::unordered_map<KOB::u64, std::vector<GameObject*>> m_StampCells;
  KOB::u64 m_StampOrder = 0;
};

// Registers the realm's creator under its class id with the persistence factory; idempotent.
void RegisterRealmFactory();

}  // namespace TAZ
