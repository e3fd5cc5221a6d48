/*
 * Turns entity description files into Entity objects and keeps them in one process-wide registry,
 * together with the shared lists of state names and spot types. A load runs in a fixed order: the
 * old registry is emptied, each file is read by Entity::Load, which registers the names it meets,
 * and a last step builds the per-entity lookup tables once the lists are complete. Until those
 * tables exist, an entity answers only for its default state, number -1. Getters then go from a
 * global state index through the entity's map to its own state, and mostly give neutral values
 * when that state is absent.
 */
#include "TAZ/geEntity.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <set>

#include "KOB/crProgressiveLoad.h"
#include "KOB/crUtil.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntityPersist.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZSC/scInit.h"

namespace TAZ {

KOB::Debug::Category g_CatEntity("TAZ_Entity", true, 0);

using KOB::s64;

namespace {

// The lowest 32-bit integer, written as a subtraction because the literal 0x80000000 would be
// unsigned.
constexpr s32 kBoxLow = -0x7FFFFFFF - 1;
const KOB::Box kPointBox{{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}};

// stateNames and stateIndex mirror each other, as do spotTypeNames and spotTypeIndex: the index is
// the position in the list. Names are only appended between two calls of DestroyEntities, so an
// index stays valid for that long.
struct Registry {
  std::unordered_map<std::string, std::unique_ptr<Entity>> entities;
  std::vector<std::string> entityNames;  // load order
  std::unordered_map<std::string, s32> stateIndex;
  std::vector<std::string> stateNames;
  s32 idleState = -1, walkState = -1;
  std::unordered_map<std::string, s32> spotTypeIndex;
  std::vector<std::string> spotTypeNames;
  s32 originSpotType = -1;
  KOB::Box union_{{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}};
  s32 maxRadius = 0;
  std::set<std::string> badSpotReported;  // lives for the whole run
};

// A local static is built on first use, so code that runs during static initialisation can call
// this too.
Registry& R() {
  static Registry registry;
  return registry;
}

// Only A to Z are folded; other bytes must match exactly.
bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Returns the plain index, without the kSpotTypeBase that the public type ids carry. The lookup is
// case-sensitive, so "Origin" and "origin" become two types.
s32 RegisterSpotType(const std::string& name) {
  Registry& r = R();
  auto it = r.spotTypeIndex.find(name);
  if (it != r.spotTypeIndex.end()) return it->second;
  s32 index = s32(r.spotTypeNames.size());
  r.spotTypeIndex.emplace(name, index);
  r.spotTypeNames.push_back(name);
  return index;
}

s32 RegisterStateName(const std::string& name) {
  Registry& r = R();
  auto it = r.stateIndex.find(name);
  if (it != r.stateIndex.end()) return it->second;
  s32 index = s32(r.stateNames.size());
  r.stateIndex.emplace(name, index);
  r.stateNames.push_back(name);
  // Idle and walk are recognised in any case, and the first match stays: after "Idle", a later
  // "idle" gets its own index but does not replace idleState.
  if (r.idleState < 0 && EqualNoCase(name, "idle")) r.idleState = index;
  if (r.walkState < 0 && EqualNoCase(name, "walk")) r.walkState = index;
  return index;
}

// Rotation by angle degrees about axis in the row-vector convention, the first three rows scaled by
// scale / 100, the last row the position in renderer units (1/100 of world units).
void SpotTransform(const EntitySpotDesc& d, float m[4][4]) {
  float x = d.rot[0], y = d.rot[1], z = d.rot[2];
  float len = std::sqrt(x * x + y * y + z * z);
  if (len > 0) {
    x /= len;
    y /= len;
    z /= len;
  } else {
    // An axis of length zero cannot be normalised. With zeros here and an angle of 0 the rotation
    // below comes out as the identity.
    x = y = z = 0;
  }
  float a = d.rot[3] * 3.14159265358979f / 180.0f;
  float c = std::cos(a), s = std::sin(a), t = 1 - c;
  // For 90 degrees about z, c is 0 and s and t are 1, so the first row is (0, 1, 0): the x axis
  // turns onto the y axis.
  float rot[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                     {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                     {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
  float k = float(d.scale) / 100.0f;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = rot[i][j] * k;
    m[i][3] = 0;
  }
  m[3][0] = float(d.pos.x) / 100.0f;
  m[3][1] = float(d.pos.y) / 100.0f;
  m[3][2] = float(d.pos.z) / 100.0f;
  m[3][3] = 1;
}

// Per type: every kept triangle with z cleared and its points in increasing x, y; the triangles in
// decreasing x, y of their first point; hashed as nine little-endian int32 each.
void ComputeSurfaceHashes(const std::vector<EntitySurface>& surfaces, u32 out[kSurfTypeCount]) {
  using Tri = std::array<KOB::Point, 3>;
  // The surface type indexes this array directly, so it must lie below kSurfTypeCount.
  std::vector<Tri> lists[kSurfTypeCount];
  auto less = [](const KOB::Point& a, const KOB::Point& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  };
  for (const EntitySurface& s : surfaces) {
    Tri t;
    // Dropping z makes the hash depend on the ground plan alone, and sorting the three points
    // makes it independent of the corner a triangle starts with.
    for (int i = 0; i < 3; ++i) t[std::size_t(i)] = KOB::Point(s.points[i].x, s.points[i].y, 0);
    std::sort(t.begin(), t.end(), less);
    lists[s.type].push_back(t);
  }
  for (int type = 0; type < kSurfTypeCount; ++type) {
    std::vector<Tri>& list = lists[type];
    out[type] = 0;
    // A type without triangles keeps the hash 0.
    if (list.empty()) continue;
    // The swapped arguments turn the increasing order into a decreasing one.
    std::sort(list.begin(), list.end(), [&](const Tri& a, const Tri& b) { return less(b[0], a[0]); });
    std::vector<KOB::u8> bytes;
    // 36 bytes per triangle: 3 points of 3 coordinates of 4 bytes.
    bytes.reserve(list.size() * 36);
    for (const Tri& t : list)
      for (const KOB::Point& p : t)
        for (s32 v : {p.x, p.y, p.z})
          for (int b = 0; b < 4; ++b) bytes.push_back(KOB::u8(u32(v) >> (8 * b)));
    out[type] = KOB::SuperFastHash(bytes.data(), u32(bytes.size()));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entity

Entity::Entity() = default;
Entity::~Entity() = default;

// Leaves the name alone. With the state map empty, Find knows no named state until BuildTables
// runs again.
void Entity::Reset() {
  m_Sound = KOB::Atom::Empty();
  m_Default.reset();
  m_States.clear();
  m_Spots.clear();
  m_StateMap.clear();
  m_Box = kPointBox;
  m_BoundingRadius = 0;
  m_Exists.clear();
}

// Remembers hits and misses alike, so a path shared by several states is looked up once. The
// answers last until the next Reset, hence a file created in between is noticed only by a new
// Load. An empty path counts as missing.
bool Entity::FileExists(const std::string& path) {
  auto it = m_Exists.find(path);
  if (it != m_Exists.end()) return it->second;
  bool exists = !path.empty() && KOB::FS::Exists(path.c_str());
  m_Exists.emplace(path, exists);
  return exists;
}

// Fails when neither the file nor the error entity's file can be read, or when there are too many
// spots. After a success BuildTables must still run before named states can be queried.
bool Entity::Load(const char* path, const char* name_) {
  Reset();
  std::string file = path ? path : "";
  m_Name = KOB::Atom(name_ ? name_ : EntityNameFromPath(file.c_str()).c_str());
  const std::string name = m_Name.GetText();

  EntityDesc desc;
  std::string error;
  EntityRead read = ReadEntityFile(file.c_str(), desc, error);
  if (read != EntityRead::kOk) {
    if (read == EntityRead::kMalformed)
      KOB_ERROR(g_CatEntity, "Entity '%s' is not well-formed (%s)!", file.c_str(), error.c_str());
    KOB_ERROR(g_CatEntity, "Entity '%s' can not be loaded!", file.c_str());
    // The error entity's file stands in for the unreadable one, while m_Name keeps the requested
    // name, so lookups by that name still find something to show.
    read = ReadEntityFile(kErrorEntityPath, desc, error);
    if (read == EntityRead::kMalformed)
      KOB_ERROR(g_CatEntity, "Entity '%s' is not well-formed (%s)!", kErrorEntityPath,
                error.c_str());
    if (read != EntityRead::kOk) return false;
  }

  // Gives each named state an Origin spot unless it has one in any case; the default state gets
  // none. This has to precede the count below, which must include the added spots.
  for (EntityStateDesc& s : desc.states) {
    bool hasOrigin = false;
    for (const EntitySpotDesc& spot : s.spots) hasOrigin = hasOrigin || EqualNoCase(spot.name, "origin");
    if (!hasOrigin) {
      EntitySpotDesc origin;
      origin.name = "Origin";
      s.spots.push_back(origin);
    }
  }

  // The limit of 65535 applies to the total because endSpot, one past the last spot, has to fit in
  // 16 bits too.
  std::size_t spotCount = desc.defaultState.spots.size();
  for (const EntityStateDesc& s : desc.states) spotCount += s.spots.size();
  // Spot indices are stored in 16 bits.
  if (spotCount > 0xFFFF) {
    KOB_ERROR(g_CatEntity, "Entity '%s' has too many spots (%d)!", file.c_str(), int(spotCount));
    return false;
  }
  m_Spots.reserve(spotCount);

  char text[512];
  // The atom holds the sound's name without folder and ".xml": for an entity "Tank" the file
  // "Tank.snd.xml" gives "Tank.snd". Without the file m_Sound stays empty.
  std::snprintf(text, sizeof text, "%s/%s.snd.xml", kEntitySoundFolder, name.c_str());
  if (FileExists(text)) {
    std::snprintf(text, sizeof text, "%s.snd", name.c_str());
    m_Sound = KOB::Atom(text);
  }

  // A path that exists as written wins; otherwise it is joined to the description's path. The
  // joined path is returned even when nothing is there, so report decides only about the log
  // entry.
  auto resolve = [&](const std::string& written, const char* what, const char* stateLabel,
                     bool report) {
    if (FileExists(written)) return written;
    char joined[1024];
    KOB::PathJoin(joined, sizeof joined, desc.path.c_str(), written.c_str());
    std::string result = joined;
    if (!FileExists(result) && report)
      KOB_ERROR(g_CatEntity, "Entity '%s': can not locate %s '%s' for the state '%s'!",
                file.c_str(), what, written.c_str(), stateLabel);
    return result;
  };

  // Converts one description into a state and appends its spots to m_Spots. It sorts the
  // description's spots in place, so the description is not const. The default state has no name
  // to register and no sound of its own.
  auto build = [&](EntityStateDesc& d, bool named) {
    auto state = std::make_unique<EntityState>();
    const char* label = "<default>";
    if (named) {
      state->name = KOB::Atom(d.name.c_str());
      label = d.name.c_str();
      std::snprintf(text, sizeof text, "%s/%s_%s.snd.xml", kEntitySoundFolder, name.c_str(),
                    d.name.c_str());
      if (FileExists(text)) {
        std::snprintf(text, sizeof text, "%s_%s.snd", name.c_str(), d.name.c_str());
        state->sound = KOB::Atom(text);
      }
      // Fixes the global index of the name; BuildTables later finds it again by name.
      RegisterStateName(d.name);
    }
    // A state called "_mesh" may lack its animation or material without a log entry; a missing
    // mesh is still reported.
    const bool quiet = named && d.name == "_mesh";
    if (!d.mesh.empty()) state->mesh = resolve(d.mesh, "mesh", label, true);
    if (!d.anim.empty()) state->anim = resolve(d.anim, "animation", label, !quiet);
    if (!d.material.empty()) state->material = resolve(d.material, "material", label, !quiet);
    state->flags = d.noShadow ? 1 : 0;
    state->stepLength = d.stepLength;
    std::copy(d.sphere, d.sphere + 4, state->sphere);
    state->boxMin = d.boxMin;
    state->boxMax = d.boxMax;
    state->animDuration = d.animDuration;
    state->actionMoment = d.actionMoment;
    const s32 radius = d.sphere[3];
    // A box without extent is derived from the bounding sphere: centre x 10 and radius 50 give -40
    // to 60.
    if (state->boxMin == state->boxMax && radius > 0) {
      // The sum is made in 64 bits and clamped, since a centre near the integer limits would
      // overflow: -2147483600 minus 100 becomes -2147483648.
      auto lo = [](s32 c, s32 r) { return s32(s64(c) - r < kBoxLow ? kBoxLow : s64(c) - r); };
      auto hi = [](s32 c, s32 r) { return s32(s64(c) + r > 0x7FFFFFFF ? 0x7FFFFFFF : s64(c) + r); };
      state->boxMin.x = lo(d.sphere[0], radius);
      state->boxMax.x = hi(d.sphere[0], radius);
      state->boxMin.y = lo(d.sphere[1], radius);
      state->boxMax.y = hi(d.sphere[1], radius);
      // Without a real height in the sphere, z keeps the values read from the file.
      if (d.sphere[2] != KOB::kNoHeight && radius != KOB::kNoHeight) {
        state->boxMin.z = lo(d.sphere[2], radius);
        state->boxMax.z = hi(d.sphere[2], radius);
      }
    }

    // Brings spots of the same name together, since BuildTables records a type as one run of
    // neighbours. The stable sort keeps the file's order within a name.
    std::stable_sort(d.spots.begin(), d.spots.end(),
                     [](const EntitySpotDesc& a, const EntitySpotDesc& b) {
                       return Lower(a.name) < Lower(b.name);
                     });
    // firstSpot and endSpot form a half-open range in m_Spots. The casts lose nothing because
    // larger totals were refused above.
    state->firstSpot = u16(m_Spots.size());
    for (const EntitySpotDesc& sd : d.spots) {
      EntitySpot spot;
      spot.type = KOB::Atom(sd.name.c_str());
      spot.bone = KOB::Atom(Lower(sd.bone).c_str());
      // A spot on a bone keeps the default position, angle and scale; its placement is found only
      // in the matrix, which is filled for both kinds.
      if (sd.bone.empty()) {
        spot.pos = sd.pos;
        spot.angle = sd.angle;
        spot.scale = sd.scale;
      }
      SpotTransform(sd, spot.matrix);
      RegisterSpotType(sd.name);
      m_Spots.push_back(spot);
    }
    state->endSpot = u16(m_Spots.size());

    // Starts inverted, so the first point sets both corners. Only x and y are widened; z stays
    // without height.
    KOB::Box box{{0x7FFFFFFF, 0x7FFFFFFF, KOB::kNoHeight}, {kBoxLow, kBoxLow, KOB::kNoHeight}};
    for (const EntitySurfaceDesc& sd : d.surfaces) {
      // Only triangles are kept, so a state can end up with fewer surfaces than its description.
      if (sd.points.size() != 3) continue;
      EntitySurface surface;
      surface.type = sd.type;
      if (sd.type == kSurfTerrain)
        surface.value = KOB::u8(TerrainTextures::FindTerrainIndex(sd.name.c_str()));
      else if (sd.type == kSurfRoad)
        surface.value = KOB::u8(TerrainTextures::FindRoadIndex(sd.name.c_str()));
      for (int i = 0; i < 3; ++i) {
        const KOB::Point& p = sd.points[std::size_t(i)];
        surface.points[i] = p;
        box.min.x = std::min(box.min.x, p.x);
        box.min.y = std::min(box.min.y, p.y);
        box.max.x = std::max(box.max.x, p.x);
        box.max.y = std::max(box.max.y, p.y);
      }
      state->surfaces.push_back(surface);
    }
    // A state whose surfaces were all dropped keeps the point box rather than an inverted one.
    if (!state->surfaces.empty()) state->surfaceBox = box;
    // Hashes from the file are used unless they add up to zero; then they are computed from the
    // kept triangles.
    if (!d.surfaces.empty()) {
      u32 sum = 0;
      for (u32 h : d.surfaceHash) sum += h;
      if (sum != 0)
        std::copy(d.surfaceHash, d.surfaceHash + kSurfTypeCount, state->surfaceHash);
      else
        ComputeSurfaceHashes(state->surfaces, state->surfaceHash);
    }
    return state;
  };

  // Built first, so the default state's spots start at index 0 and those of the named states
  // follow in file order.
  m_Default = build(desc.defaultState, false);
  for (EntityStateDesc& d : desc.states) m_States.push_back(build(d, true));

  double largest = 0;
  for (const EntityStateDesc& d : desc.states) {
    double x = d.sphere[0], y = d.sphere[1], z = d.sphere[2];
    // The radius is measured from the entity's origin, so the distance to the sphere's centre is
    // added to the sphere's own: centre (30, 40, 0) with radius 50 gives 100. Doubles keep the
    // squares from overflowing. The default state is not included.
    double sq = x * x + y * y + (d.sphere[2] != KOB::kNoHeight ? z * z : 0);
    largest = std::max(largest, std::sqrt(sq) + d.sphere[3]);
  }
  // Converting a double beyond the int range is undefined, so large values are capped first.
  m_BoundingRadius = largest >= 2147483647.0 ? 0x7FFFFFFF : s32(largest);
  return true;
}

// Takes the global counts, so it must run after every entity of the load has registered its names.
// m_StateMap leads from a global state index to a position in m_States, with -1 for states this
// entity lacks; of two states with one name the later is reachable.
void Entity::BuildTables(s32 stateCount, s32 spotTypeCount) {
  m_StateMap.assign(std::size_t(std::max(stateCount, 0)), -1);
  m_Box = kPointBox;
  for (std::size_t i = 0; i < m_States.size(); ++i) {
    EntityState& s = *m_States[i];
    s32 g = GetStateIndex(s.name.GetText());
    if (g >= 0 && g < stateCount) m_StateMap[std::size_t(g)] = s32(i);
    m_Box.Union(s.surfaceBox);
  }
  auto tables = [&](EntityState& s) {
    s.spotTypeTable.clear();
    s.singleSpot = s.singleSpotType = -1;
    const s32 count = s.endSpot - s.firstSpot;
    // A state with a single spot stores its index and type directly and needs no table with an
    // entry for each spot type.
    if (count == 1) {
      s.singleSpot = s.firstSpot;
      s.singleSpotType = GetSpotTypeId(m_Spots[s.firstSpot].type) - kSpotTypeBase;
    } else if (count > 1) {
      // An entry of 0 unpacks to the empty range 0 to 0, which marks a type the state does not
      // have.
      s.spotTypeTable.assign(std::size_t(std::max(spotTypeCount, 0)), 0);
      for (s32 n = s.firstSpot; n < s.endSpot;) {
        s32 end = n + 1;
        while (end < s.endSpot && m_Spots[std::size_t(end)].type == m_Spots[std::size_t(n)].type)
          ++end;
        s32 type = GetSpotTypeId(m_Spots[std::size_t(n)].type) - kSpotTypeBase;
        // The start goes in the low half and the end in the high half: spots 5 to 7 are stored as
        // 5 | (8 << 16) = 524293.
        if (type >= 0 && type < spotTypeCount) s.spotTypeTable[std::size_t(type)] = n | (end << 16);
        n = end;
      }
    }
  };
  if (m_Default) tables(*m_Default);
  for (auto& s : m_States) tables(*s);
}

// The one place where state numbers are resolved: -1 is the default state, others go through
// m_StateMap. Null means the entity lacks the state or has no tables yet.
const EntityState* Entity::Find(s32 s) const {
  if (s == -1) return m_Default.get();
  if (s < 0 || std::size_t(s) >= m_StateMap.size()) return nullptr;
  s32 i = m_StateMap[std::size_t(s)];
  if (i < 0 || std::size_t(i) >= m_States.size()) return nullptr;
  return m_States[std::size_t(i)].get();
}

EntityState* Entity::Find(s32 s) {
  return const_cast<EntityState*>(static_cast<const Entity*>(this)->Find(s));
}

// The default state does not count, although Find returns it for -1.
bool Entity::HasState(s32 s) const { return s != -1 && Find(s) != nullptr; }

// Walks the states an entity has: start with -1 and pass each result back until -1 returns. With
// the map {-1, 0, -1, 1} the results are 1, 3, -1.
s32 Entity::GetNextState(s32 s) const {
  if (s < -1) return -1;
  for (std::size_t g = std::size_t(s + 1); g < m_StateMap.size(); ++g)
    if (m_StateMap[g] != -1) return s32(g);
  return -1;
}

const char* Entity::GetStateName(s32 s) const {
  const EntityState* st = Find(s);
  if (!st) return nullptr;
  return st == m_Default.get() ? "default" : st->name.GetText();
}

// Null means there is no such state; an empty string means the state names no mesh. The text
// belongs to the state and goes away with it. The material and animation getters work alike.
const char* Entity::GetStateMeshName(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->mesh.c_str() : nullptr;
}
const char* Entity::GetStateMaterialName(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->material.c_str() : nullptr;
}
const char* Entity::GetStateAnimName(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->anim.c_str() : nullptr;
}
Entity::StateRenderData* Entity::GetStateRenderData(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->renderData.get() : nullptr;
}
void Entity::SetStateRenderData(s32 s, StateRenderData* data) {
  // Ownership is taken at once, so the data is deleted even when the entity lacks the state. Data
  // set earlier is deleted when it is replaced.
  std::unique_ptr<StateRenderData> owned(data);
  if (EntityState* st = Find(s)) st->renderData = std::move(owned);
}
s32 Entity::GetStateFlags(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->flags : 0;
}
s32 Entity::GetStepLength(s32 s) const {
  const EntityState* st = Find(s);
  // A missing state gives -1 here, not the 0 of the neighbouring getters.
  return st ? st->stepLength : -1;
}
s32 Entity::GetAnimDuration(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->animDuration : 0;
}
s32 Entity::GetActionMoment(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->actionMoment : 0;
}
u32 Entity::GetSurfaceHash(s32 s, s32 type) const {
  const EntityState* st = Find(s);
  return st && type >= 0 && type < kSurfTypeCount ? st->surfaceHash[type] : 0;
}
const KOB::Atom& Entity::GetStateSound(s32 s) const {
  const EntityState* st = Find(s);
  return st ? st->sound : KOB::Atom::Empty();
}
void Entity::GetBSphere(s32 s, KOB::Point& centre, s32& radius) const {
  const EntityState* st = Find(s);
  centre = st ? KOB::Point(st->sphere[0], st->sphere[1], st->sphere[2]) : KOB::Point(0, 0, 0);
  radius = st ? st->sphere[3] : 0;
}
void Entity::GetStateBBox(s32 s, KOB::Point& min, KOB::Point& max) const {
  const EntityState* st = Find(s);
  min = st ? st->boxMin : KOB::Point(0, 0, 0);
  max = st ? st->boxMax : KOB::Point(0, 0, 0);
}
s32 Entity::GetSurfaceCount(s32 s) const {
  const EntityState* st = Find(s);
  return st ? s32(st->surfaces.size()) : 0;
}
EntitySurface Entity::GetSurface(s32 s, s32 n) const {
  const EntityState* st = Find(s);
  if (!st || n < 0 || std::size_t(n) >= st->surfaces.size()) return EntitySurface();
  return st->surfaces[std::size_t(n)];
}
void Entity::GetSurfacesBox(s32 s, KOB::Box& out) const {
  // Leaves out untouched when the state is missing, so the caller must initialise it.
  if (const EntityState* st = Find(s)) out = st->surfaceBox;
}

void Entity::GetSpotIndexRange(s32& first, s32& end) const {
  first = 0;
  end = s32(m_Spots.size());
}
void Entity::GetStateSpotRange(s32 s, s32& first, s32& end) const {
  const EntityState* st = Find(s);
  first = st ? st->firstSpot : 0;
  end = st ? st->endSpot : 0;
}
// A type that is not found gives either -1, -1 or 0, 0, depending on whether the state has a
// table. Both are empty ranges, so loop from first to end and do not test for -1 alone.
void Entity::GetSpotRange(s32 s, s32 typeId, s32& first, s32& end) const {
  first = end = -1;
  const EntityState* st = Find(s);
  if (!st) return;
  const s32 type = typeId - kSpotTypeBase;
  if (!st->spotTypeTable.empty()) {
    s32 packed = type >= 0 && std::size_t(type) < st->spotTypeTable.size()
                     ? st->spotTypeTable[std::size_t(type)]
                     : 0;
    first = packed & 0xFFFF;
    // Shifting as unsigned keeps the sign bit from spreading into the end when that is 32768 or
    // more.
    end = s32(u32(packed) >> 16);
  } else if (st->singleSpot >= 0 && st->singleSpotType == type) {
    first = st->singleSpot;
    end = st->singleSpot + 1;
  }
}

// Takes an index into the spots of the whole entity, as the range getters return it, not one
// relative to a state.
const EntitySpot* Entity::Spot(s32 n) const {
  if (n < 0 || std::size_t(n) >= m_Spots.size()) {
    LogBadSpot();
    return nullptr;
  }
  return &m_Spots[std::size_t(n)];
}
const KOB::Atom& Entity::GetSpotName(s32 n) const {
  const EntitySpot* p = Spot(n);
  return p ? p->type : KOB::Atom::Empty();
}
const KOB::Atom& Entity::GetSpotBoneName(s32 n) const {
  const EntitySpot* p = Spot(n);
  return p ? p->bone : KOB::Atom::Empty();
}
KOB::Point Entity::GetSpotPos(s32 n) const {
  const EntitySpot* p = Spot(n);
  return p ? p->pos : KOB::Point(0, 0, 0);
}
s32 Entity::GetSpotAngle(s32 n) const {
  const EntitySpot* p = Spot(n);
  return p ? p->angle : 0;
}
s32 Entity::GetSpotScale(s32 n) const {
  const EntitySpot* p = Spot(n);
  return p ? p->scale : 0;
}
void Entity::GetSpotMatrix(s32 n, float out[4][4]) const {
  // Its matrix is copied for a bad index, so out is filled in either case.
  static const EntitySpot identity;
  const EntitySpot* p = Spot(n);
  std::memcpy(out, (p ? p : &identity)->matrix, sizeof identity.matrix);
}

void Entity::LogBadSpot() const {
  // insert reports whether the name was new, so a bad index asked for every frame logs once per
  // entity name. DestroyEntities keeps the set, and a reload does not repeat the message.
  if (R().badSpotReported.insert(m_Name.GetText()).second)
    KOB_ERROR(g_CatEntity, "Invalid spot accessed for entity %s", m_Name.GetText());
}

// ---------------------------------------------------------------------------------------------
// Registries and lookups

std::string EntityNameFromPath(const char* path) {
  // Only '/' separates folders. "Units/Tank.ENT.XML" gives "Tank"; without the full suffix only
  // the last extension goes, so "Units/a.b.xml" gives "a.b".
  std::string p = path ? path : "";
  std::size_t slash = p.find_last_of('/');
  std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
  static const char kSuffix[] = ".ent.xml";
  constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
  if (file.size() >= kSuffixLength &&
      EqualNoCase(file.substr(file.size() - kSuffixLength), kSuffix))
    return file.substr(0, file.size() - kSuffixLength);
  std::size_t dot = file.find_last_of('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// Matches the exact case. The registry owns the entity, so the pointer is valid only until
// DestroyEntities.
Entity* FindEntity(const char* name) {
  if (!name || !*name) return nullptr;
  auto it = R().entities.find(name);
  return it == R().entities.end() ? nullptr : it->second.get();
}

Entity* FindEntity(const KOB::Atom& name) { return FindEntity(name.GetText()); }

Entity* GetClassEntity(const IClass* cls) {
  if (!cls) return nullptr;
  static const KOB::Atom kEntity("entity");
  // Asks first whether the class has the string at all; a negative index means it has not.
  if (cls->FindStaticString(kEntity) < 0) return nullptr;
  return FindEntity(cls->GetStaticString(kEntity).c_str());
}

Entity* GetErrorEntity() { return FindEntity("error"); }
s32 GetEntityCount() { return s32(R().entityNames.size()); }
const char* GetEntityName(s32 i) {
  const auto& names = R().entityNames;
  return i >= 0 && std::size_t(i) < names.size() ? names[std::size_t(i)].c_str() : nullptr;
}

s32 GetStateIndex(const char* name) {
  if (!name) return -1;
  const auto& names = R().stateNames;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return s32(i);
  return -1;
}
const char* GetStateName(s32 i) {
  const auto& names = R().stateNames;
  // Gives a printable text for a bad index, where GetEntityName and GetSpotTypeName return null.
  return i >= 0 && std::size_t(i) < names.size() ? names[std::size_t(i)].c_str()
                                                 : "--invalid state--";
}
s32 GetStateCount() { return s32(R().stateNames.size()); }
s32 GetIdleStateIndex() { return R().idleState; }
s32 GetWalkStateIndex() { return R().walkState; }
// Ids seen outside are the list index plus kSpotTypeBase; -1 stands for an unknown name.
s32 GetSpotTypeId(const char* name) {
  if (!name) return -1;
  auto it = R().spotTypeIndex.find(name);
  return it == R().spotTypeIndex.end() ? -1 : kSpotTypeBase + it->second;
}
s32 GetSpotTypeId(const KOB::Atom& name) { return GetSpotTypeId(name.GetText()); }
const char* GetSpotTypeName(s32 typeId) {
  const auto& names = R().spotTypeNames;
  s32 i = typeId - kSpotTypeBase;
  return i >= 0 && std::size_t(i) < names.size() ? names[std::size_t(i)].c_str() : nullptr;
}
s32 GetSpotTypeCount() { return s32(R().spotTypeNames.size()); }
s32 GetOriginSpotType() { return R().originSpotType; }
KOB::Box GetEntitiesBBox() { return R().union_; }
s32 GetEntitiesMaxRadius() { return R().maxRadius; }

// ---------------------------------------------------------------------------------------------
// Files and the loader

void ScanEntityFiles(EntityFileMap& map, const char* folder) {
  if (!folder || !KOB::FS::Exists(folder)) return;
  KOB::RCPtr<KOB::FS::IEnum> e;
  KOB::FS::FindFirst(e, folder);
  std::vector<std::string> subfolders;
  static const char kSuffix[] = ".ent.xml";
  constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
  for (; e && e->IsValid(); e->Next()) {
    std::string name = e->GetName();
    if (e->GetAttributes() & KOB::FS::ATTR_FOLDER) {
      // Skipping names that begin with a dot also leaves out "." and "..", which would make the
      // recursion endless.
      if (!name.empty() && name[0] != '.') subfolders.push_back(e->GetPath());
    } else if (name.size() > kSuffixLength &&
               EqualNoCase(name.substr(name.size() - kSuffixLength), kSuffix)) {
      // A later find with the same name replaces the earlier one. Subfolders are scanned after the
      // files here, so their files win.
      map[name.substr(0, name.size() - kSuffixLength)] = e->GetPath();
    }
  }
  for (const std::string& sub : subfolders) ScanEntityFiles(map, sub.c_str());
}

void ScanGameEntityFiles(EntityFileMap& map) {
  // The order matters: for a name present in several folders, the last folder listed supplies the
  // file.
  for (const char* folder : {"Units", "Buildings", "Decors", "Test", "Data/Entities"})
    ScanEntityFiles(map, folder);
}

// The first entity of a name stays and later ones are refused. No tables are built here; the
// loader's Finish does that for all entities together.
void AddEntity(const char* name, const char* path) {
  if (FindEntity(name)) {
    KOB_ERROR(g_CatEntity, "Entity '%s' meet twice (%s)!", name, path ? path : "");
    return;
  }
  if (!name || !*name) return;
  auto entity = std::make_unique<Entity>();
  // The result is ignored on purpose of lookup: an entity that failed to load is still registered,
  // without states, under its name.
  entity->Load(path, name);
  R().entityNames.push_back(name);
  R().entities[name] = std::move(entity);
}

// Every Entity pointer, state index and spot type id handed out before becomes invalid, as
// numbering starts again at 0.
void DestroyEntities() {
  Registry& r = R();
  r.entities.clear();
  r.entityNames.clear();
  r.stateIndex.clear();
  r.stateNames.clear();
  r.idleState = r.walkState = -1;
  r.spotTypeIndex.clear();
  r.spotTypeNames.clear();
  r.originSpotType = -1;
  r.union_ = kPointBox;
  r.maxRadius = 0;
}

namespace {

void Declare(const std::string& name, s32 value) {
  // The compiler returns an error text, or null on success.
  if (const char* error = TAZSC::RegisterIntConstant(name.c_str(), value))
    KOB_ERROR(g_CatEntity, "Constant %s not declared: %s", name.c_str(), error);
}

std::string Capitalized(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// Loads one entity per Step, so the caller can do other work in between. The order is Begin,
// Start, Step until IsDone, then Finish, without which no entity has tables.
class EntityManagerProgressiveLoad final : public KOB::IProgressiveLoad {
 public:
  void Begin(EntityFileMap map) {
    m_Map = std::move(map);
    m_At = m_Map.begin();
  }
  void Start() override { m_At = m_Map.begin(); }
  void Step() override {
    if (IsDone()) return;
    AddEntity(m_At->first.c_str(), m_At->second.c_str());
    ++m_At;
  }
  bool IsDone() override { return m_At == m_Map.end(); }
  void Finish() override {
    Registry& r = R();
    // Must come before the counts are taken, because the error entity can bring state names and
    // spot types of its own.
    AddEntity("error", kErrorEntityPath);
    const s32 states = s32(r.stateNames.size());
    const s32 spotTypes = s32(r.spotTypeNames.size());
    for (const std::string& name : r.entityNames) {
      Entity* e = r.entities[name].get();
      e->BuildTables(states, spotTypes);
      r.union_.Union(e->GetBox());
      // Widened to 64 bits because the absolute value of the lowest 32-bit integer does not fit in
      // 32.
      auto extent = [](s32 a, s32 b) { return std::max(std::llabs(s64(a)), std::llabs(s64(b))); };
      float mx = float(extent(r.union_.min.x, r.union_.max.x));
      float my = float(extent(r.union_.min.y, r.union_.max.y));
      // Single precision as the renderer measures it; saturates at the largest int.
      double radius = double(std::sqrt(mx * mx + my * my));
      // The radius reaches the farthest corner of the union so far: x from -300 to 200 and y from
      // -400 to 100 give 300 and 400, hence 500.
      r.maxRadius = std::max(r.maxRadius, radius >= 2147483647.0 ? 0x7FFFFFFF : s32(radius));
    }
    // The name-to-index map stays: an entity added later must not give a known name a second index.
    for (s32 i = 0; i < states; ++i) Declare("es" + Capitalized(r.stateNames[std::size_t(i)]), i);
    for (s32 i = 0; i < spotTypes; ++i) {
      const std::string& name = r.spotTypeNames[std::size_t(i)];
      // Scripts see the id, not the index: the type "origin" becomes the constant spOrigin with
      // the value kSpotTypeBase + i.
      Declare("sp" + Capitalized(name), kSpotTypeBase + i);
      if (EqualNoCase(name, "origin")) r.originSpotType = kSpotTypeBase + i;
    }
    m_Map.clear();
    // Clearing the map invalidates the iterator; setting it to the end keeps IsDone true.
    m_At = m_Map.end();
  }

 private:
  EntityFileMap m_Map;
  // Relies on m_Map being declared, and so constructed, before it.
  EntityFileMap::iterator m_At = m_Map.end();
};

EntityManagerProgressiveLoad g_Loader;

}  // namespace

// Drops the loaded entities at once, before the first Step. The loader returned is a single static
// object: the caller must not delete it, and a second call restarts it with the new map.
KOB::IProgressiveLoad* BeginEntityLoad(EntityFileMap map) {
  DestroyEntities();
  g_Loader.Begin(std::move(map));
  return &g_Loader;
}

// Runs the whole load in one blocking call.
void LoadEntities(EntityFileMap map) {
  KOB::IProgressiveLoad* load = BeginEntityLoad(std::move(map));
  load->Start();
  while (!load->IsDone()) load->Step();
  load->Finish();
}

}  // namespace TAZ
