// The realm: the world object of a running game: a game object with a handle, its script threads,
// its folder, its terrain and its map. It owns the objects created on it (kept in per-class
// lists) and maps player numbers to map flag bits. The scene parameters and the pathfinders join
// it with the rest of the world model, here and in its saved record.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOB/psPersistStream.h"
#include "TAZ/geDiplomacy.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTerrain.h"
#include "KOB/crException.h"
#include "TAZ/pfPathfinder.h"

namespace TAZ {

// A realm folder that lacks one of its grid files, or whose grid file cannot be read; the message
// names the file.
class ExRealmFolder : public KOB::Exception {
 public:
  explicit ExRealmFolder(std::string message) : m_Message(std::move(message)) {}
  const std::string& GetMessage() const { return m_Message; }

 private:
  std::string m_Message;
};

// What is wrong with a grid file whose reading threw e, as a realm error names it.
std::string DescribeGridFailure(const KOB::Exception& e);

class Realm : public GameObject {
 public:
  static constexpr u32 kClassId = 0x63697479;  // "city"

  // The realm of a world folder, a game object of class "Realm" (its members, its handle's pool)
  // standing on no map; the folder is kept with a final '/'. Its creator builds the world
  // (LoadFolder) and then runs the class's constructor scripts (Init).
  explicit Realm(const char* folder);
  // Deletes every object still on the realm, then the map and the terrain.
  ~Realm() override;

  // Runs folder + "autorun.vqs" with the realm as "this" when the file exists; its success.
  bool RunAutorun();

  // Builds the world of a realm folder: checks "realm.terrain", "realm.type", "realm.road" and
  // "realm.water" in that order (the first missing one throws ExRealmFolder naming it, and
  // nothing is built), then makes the terrain, the map over the world size, default scene
  // parameters and both pathfinders. A grid file that cannot be read throws ExRealmFolder with
  // its path and what is wrong with it, and nothing is built.
  void LoadFolder(const char* folder);
  // (0, 0)-(world size, world size) and the same box 1000 units in from each side; heights
  // unset.
  KOB::Box GetMapBox() const;
  KOB::Box GetPlayableBox() const;
  SceneParams* GetSceneParams() const { return m_SceneParams.get(); }
  // For a realm built without a folder.
  void SetSceneParams(std::unique_ptr<SceneParams> params) { m_SceneParams = std::move(params); }
  bool IsPassEditSuspended() const { return m_PassEditsSuspended; }
  void SuspendPassEdits() { m_PassEditsSuspended = true; }
  // Ends the suspension and rebuilds the passability of the box: the terrain's, then every
  // object's surfaces.
  void ResumePassEdits(const KOB::Box& box);

  // Label "Realm", the game object's record, the terrain inline, the map (with the objects and
  // the paths they walk), the folder, the straight-line and destination-lock pathfinders, the
  // pass-edit suspension (1 byte) and the scene parameters. A reference of the wrong kind is
  // read as null; a pathfinder that another holder owns, or one that a walker's path brought in
  // and the realm does not take, fails the read (KOB::Persist::Exception).
  void Persist(KOB::IPersistStream* stream) override;
  // While the record is read: keeps a pathfinder that a path on the map brought in before the
  // realm's own reference to it; false when the realm is not being read.
  bool KeepLoadedPathfinder(IPathfinder* pathfinder);
  // Hands a kept pathfinder to the owner whose reference came up; false when it is not kept.
  bool ReleaseLoadedPathfinder(IPathfinder* pathfinder);
  u32 GetClassId() override { return kClassId; }

  const std::string& GetFolder() const { return m_Folder; }
  // Null until a terrain is given.
  Terrain* GetTerrain() const { return m_Terrain.get(); }
  void SetTerrain(std::unique_ptr<Terrain> terrain) { m_Terrain = std::move(terrain); }
  // The map of the realm and of the objects created on it; null until a map is given.
  IMap* GetMap() const { return m_Map.get(); }
  // Giving the map the realm already owns (as a load that reads it twice does) changes nothing.
  void SetMap(std::unique_ptr<IMap> map) {
    if (map.get() == m_Map.get()) {
      (void)map.release();
      return;
    }
    m_Map = std::move(map);
  }
  // The grid search wrapped in destination locks, and the straight line; null until made.
  IPathfinder* GetPathfinder() const { return m_Pathfinder.get(); }
  IPathfinder* GetStraightLinePF() const { return m_StraightLine.get(); }
  // Makes both over the realm's terrain and map, with the costs of costFile.
  void CreatePathfinders(const char* costFile = "data/pathfind.ini");

  // The map flag bits of a player's objects: the diplomacy's player bit for players 0..7 when
  // the realm has a diplomacy, else the bits set for the player (0 when none).
  u32 GetPlayerFlags(s32 player) const;
  void SetPlayerFlags(s32 player, u32 bits) { m_PlayerFlags[player] = bits; }

  // Every object created on the realm by its exact class, in order of entry: the realm deletes
  // those still there when it goes.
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

  // Enters the object in the list of its exact class and, for each class of its ancestry that
  // keeps a global list ("keep_global_list" above 0), in that class's list by name: each holds
  // the handles of the objects of the class and of its descendants in ascending order. Lists by
  // name are made on first use and never removed.
  // An object without a handle (cleared, or saved so) is kept in its class's list only.
  void AddToClassLists(GameObject* object);
  void RemoveFromClassLists(GameObject* object);
  // The object's handle is about to be released while the object lives on: the handle leaves the
  // lists by name; the object stays in its class's list for the realm to delete.
  void RemoveHandleFromClassLists(GameObject* object);
  bool HasClassList(const KOB::Atom& name) const;
  // One shared empty set for a class without a list.
  const std::set<s32>& GetClassList(const KOB::Atom& name) const;

  // The relations between the players; null in the engine's realm. Not owned: a derived realm
  // that supplies one owns it.
  IDiplomacy* GetDiplomacy() const { return m_Diplomacy; }

  // An empty realm for a load to fill (the persistence factory's creator).
  static Realm* CreateForLoad() { return new Realm; }

 protected:
  Realm() : GameObject(ForLoad{}) {}
  void SetDiplomacy(IDiplomacy* diplomacy) { m_Diplomacy = diplomacy; }

 private:
  IDiplomacy* m_Diplomacy = nullptr;
  std::string m_Folder;
  std::unique_ptr<Terrain> m_Terrain;
  void AddToOwnList(GameObject* object);
  void RemoveFromOwnList(GameObject* object);
  std::map<std::string, std::set<s32>> m_GlobalLists;
  std::unique_ptr<SceneParams> m_SceneParams;
  bool m_PassEditsSuspended = false;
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
  std::unique_ptr<IMap> m_Map;
  // Last, so they go before the terrain and map they look at.
  std::unique_ptr<IPathfinder> m_Pathfinder;
  std::unique_ptr<IPathfinder> m_StraightLine;
  // Pathfinders kept while the record is read, until their owners' references come up.
  std::vector<std::unique_ptr<IPathfinder>> m_LoadedPathfinders;
  bool m_Reading = false;
};

// The realm natives: folder, pass-edit suspension, destination-lock tests, passable and lockable
// points near a point, and path length. A handle that is not a live realm is refused.
void RegisterRealmNatives();
// PlaceObject (short and long form) and PlaceExactObjectNoScripts; part of the realm natives.
void RegisterRealmPlaceNatives();

// Whether objects of the class are kept in the realm's per-class lists.
bool KeepsGlobalList(const IClass* cls);

// Registers the realm's creator under its class id with the persistence factory; idempotent.
void RegisterRealmFactory();

}  // namespace TAZ
