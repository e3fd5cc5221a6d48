// Entities: the visual model description of a kind of object, read once at start-up from
// "*.ent.xml" files. Per state it names the mesh, animation and material and carries what the game
// logic needs without the renderer: bounds, step length, animation timing, attach spots, surfaces
// and sounds. States are addressed by a global state index shared by all entities (-1: the default
// state); every per-state accessor is constant-time through the entity's own state map.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"

namespace KOB {
class IProgressiveLoad;
}

namespace TAZ {

using KOB::s32;
using KOB::u16;
using KOB::u32;

class IClass;

extern KOB::Debug::Category g_CatEntity;  // "TAZ_Entity"

// Spot type ids lie above every spot index so the two can be told apart.
constexpr s32 kSpotTypeBase = 0x100000;

enum SurfaceType : s32 {
  kSurfBlockPass = 0,
  kSurfTerrain = 1,
  kSurfRoad = 2,
  kSurfCollision = 3,
  kSurfClearRoad = 4,
  kSurfTypeCount = 5
};

struct EntitySurface {
  s32 type = kSurfBlockPass;
  KOB::u8 value = 0;  // terrain type index (terrain), road type index (road), else 0
  KOB::Point points[3];
};

struct EntitySpot {
  KOB::Atom type;  // "Origin", "Enterexit": capital first letter, the rest lower case
  KOB::Atom bone;  // lower case; empty when the spot does not follow a bone
  KOB::Point pos{0, 0, KOB::kNoHeight};  // these three only for spots without a bone
  s32 angle = 0;
  s32 scale = 100;
  float matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// The renderer's per-state data; deleted through this base.
class EntityStateRenderData {
 public:
  virtual ~EntityStateRenderData() = default;
};

struct EntityState {

  KOB::Atom name;  // empty for the default state
  std::string mesh, material, anim;
  std::unique_ptr<EntityStateRenderData> renderData;  // the renderer's; null until it attaches one
  s32 flags = 0;  // bit 0: no shadow
  s32 stepLength = 0;
  // Per spot type index of a state with two or more spots: first spot in the low 16 bits, end in
  // the high 16 bits; 0 when the state has none of that type.
  std::vector<s32> spotTypeTable;
  u16 firstSpot = 0, endSpot = 0;
  s32 singleSpotType = -1, singleSpot = -1;  // a state with exactly one spot
  std::vector<EntitySurface> surfaces;
  u32 surfaceHash[kSurfTypeCount] = {};
  KOB::Box surfaceBox{{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}};
  s32 animDuration = 0;
  s32 actionMoment = -1;  // -1: the state has no animation element
  KOB::Atom sound;
  s32 sphere[4] = {};  // centre x, y, z and radius
  KOB::Point boxMin{0, 0, 0}, boxMax{0, 0, 0};
};

class Entity {
 public:
  using StateRenderData = EntityStateRenderData;

  Entity();
  ~Entity();
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  // Builds the entity from its file. A file that is missing or not well-formed is logged and the
  // fallback entity file is read in its place; false when that cannot be read either (the entity
  // then has no states). The name is the given one, else the path's (EntityNameFromPath).
  bool Load(const char* path, const char* name = nullptr);

  const KOB::Atom& GetName() const { return m_Name; }
  const KOB::Atom& GetSound() const { return m_Sound; }

  bool HasState(s32 s) const;
  s32 GetNextState(s32 s) const;
  const char* GetStateName(s32 s) const;
  const char* GetStateMeshName(s32 s) const;
  const char* GetStateMaterialName(s32 s) const;
  const char* GetStateAnimName(s32 s) const;
  StateRenderData* GetStateRenderData(s32 s) const;
  void SetStateRenderData(s32 s, StateRenderData* data);  // takes ownership
  s32 GetStateFlags(s32 s) const;
  s32 GetStepLength(s32 s) const;
  s32 GetAnimDuration(s32 s) const;
  s32 GetActionMoment(s32 s) const;
  u32 GetSurfaceHash(s32 s, s32 type) const;
  const KOB::Atom& GetStateSound(s32 s) const;
  void GetBSphere(s32 s, KOB::Point& centre, s32& radius) const;
  void GetStateBBox(s32 s, KOB::Point& min, KOB::Point& max) const;
  s32 GetSurfaceCount(s32 s) const;
  EntitySurface GetSurface(s32 s, s32 n) const;
  void GetSurfacesBox(s32 s, KOB::Box& out) const;  // out unchanged for a state it lacks
  bool HasBox() const { return !m_Box.IsEmpty(); }
  const KOB::Box& GetBox() const { return m_Box; }

  void GetSpotIndexRange(s32& first, s32& end) const;
  void GetStateSpotRange(s32 s, s32& first, s32& end) const;
  void GetSpotRange(s32 s, s32 typeId, s32& first, s32& end) const;
  const KOB::Atom& GetSpotName(s32 n) const;
  const KOB::Atom& GetSpotBoneName(s32 n) const;
  KOB::Point GetSpotPos(s32 n) const;
  s32 GetSpotAngle(s32 n) const;
  s32 GetSpotScale(s32 n) const;
  void GetSpotMatrix(s32 n, float out[4][4]) const;
  s32 GetSpotCount() const { return s32(m_Spots.size()); }
  // Logs "Invalid spot accessed for entity %s" once per entity name for the whole run.
  void LogBadSpot() const;

  s32 GetBoundingRadius() const { return m_BoundingRadius; }
  s32 GetBillboardMap() const { return m_BillboardMap; }
  void SetBillboardMap(s32 id) { m_BillboardMap = id; }
  s32 GetInstanceCount() const { return m_InstanceCount; }
  void SetInstanceCount(s32 n) { m_InstanceCount = n; }
  bool IsTreeWind() const { return m_TreeWind; }
  void SetTreeWind(bool on) { m_TreeWind = on; }

  // The tables of the finished load: state map, spot-type tables, entity box.
  void BuildTables(s32 stateCount, s32 spotTypeCount);

 private:
  const EntityState* Find(s32 s) const;
  EntityState* Find(s32 s);
  const EntitySpot* Spot(s32 n) const;
  bool FileExists(const std::string& path);
  void Reset();

  KOB::Atom m_Name;
  KOB::Atom m_Sound;
  std::unique_ptr<EntityState> m_Default;
  std::vector<std::unique_ptr<EntityState>> m_States;  // named states, file order
  std::vector<EntitySpot> m_Spots;  // the default state's first, then each named state's
  std::vector<s32> m_StateMap;      // global state index -> index into m_States, or -1
  KOB::Box m_Box{{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}};
  s32 m_BoundingRadius = 0;
  s32 m_BillboardMap = -1;
  s32 m_InstanceCount = 1;
  bool m_TreeWind = false;
  std::unordered_map<std::string, bool> m_Exists;  // every path tested while building
};

// The entity key of a file: its name after the last '/' without ".ent.xml" (any case); a name not
// ending so loses everything from its last '.'. "a.b.ent.xml" gives "a.b".
std::string EntityNameFromPath(const char* path);

Entity* FindEntity(const char* name);
Entity* FindEntity(const KOB::Atom& name);
Entity* GetClassEntity(const IClass* cls);  // by the class static string "entity"
Entity* GetErrorEntity();
s32 GetEntityCount();
const char* GetEntityName(s32 i);  // null out of range

s32 GetStateIndex(const char* name);  // exact comparison; -1 when unknown
const char* GetStateName(s32 i);      // "--invalid state--" out of range
s32 GetStateCount();
s32 GetIdleStateIndex();
s32 GetWalkStateIndex();
s32 GetSpotTypeId(const KOB::Atom& name);  // kSpotTypeBase + index; -1 when unknown
s32 GetSpotTypeId(const char* name);
const char* GetSpotTypeName(s32 typeId);  // null when unknown
s32 GetSpotTypeCount();
s32 GetOriginSpotType();
KOB::Box GetEntitiesBBox();
s32 GetEntitiesMaxRadius();

// Entity key -> full path, ordered by key.
using EntityFileMap = std::map<std::string, std::string>;

inline constexpr const char* kErrorEntityPath = "ui/system/erroranimatedmesh/error.ent.xml";
inline constexpr const char* kEntitySoundFolder = "Data/Sounds/Entities";

// Every "*.ent.xml" under folder (recursively, skipping folders whose name starts with '.') into
// the map under its entity key; a later file of the same key replaces the earlier one.
void ScanEntityFiles(EntityFileMap& map, const char* folder);
// The entity file folders of the game, in the order in which later ones win.
void ScanGameEntityFiles(EntityFileMap& map);
// Forgets every entity and registry and returns the one loader of the map's files: one entity a
// step; Finish adds the "error" entity, builds the lookup tables and declares the state names
// ("es" + name) and spot types ("sp" + name) to scripts as int constants.
KOB::IProgressiveLoad* BeginEntityLoad(EntityFileMap map);
// BeginEntityLoad run to its end at once.
void LoadEntities(EntityFileMap map);
// Loads one entity under name unless one of that name exists (logged).
void AddEntity(const char* name, const char* path);
void DestroyEntities();

}  // namespace TAZ
