// Surfaces: the entity's triangles stamped on the realm's terrain where the object stands, and
// taken out again before it moves, turns, scales or changes state.
#include <algorithm>
#include <vector>

#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"

namespace TAZ {

namespace {

// The used triangles of one call, by surface type: three points and one value per triangle.
struct SurfaceBatch {
  std::vector<KOB::Point> points[kSurfTypeCount];
  std::vector<s32> values[kSurfTypeCount];
  s32 Count(s32 type) const { return s32(values[type].size()); }
  s32 PointCount(s32 type) const { return s32(points[type].size()); }
};

bool Inside(const KOB::Point& p, s32 size) {
  return p.x >= 0 && p.y >= 0 && p.x < size && p.y < size;
}

// The terrain to stamp on, or null when the object must leave surfaces alone.
Terrain* StampTarget(const GameObject& o, u32 mask) {
  if (mask == 0 || (o.GetMapFlags() & GameObject::kNoSurfaces) || !o.GetEntity()) return nullptr;
  Realm* realm = o.GetRealm();
  if (!realm || realm->IsClosing()) return nullptr;
  const KOB::Point& target = o.GetPos();
  if (target.x == -1 && target.y == -1) return nullptr;
  return realm->GetTerrain();
}

// The world box of the current state's surfaces; false when the state has none.
bool SurfaceWorldBox(const GameObject& o, KOB::Box& world) {
  KOB::Box local = Terrain::EmptyBox();
  o.GetEntity()->GetSurfacesBox(o.GetState(), local);
  if (local.IsEmpty()) return false;
  world = o.LocalBoxToWorld(local);
  return true;
}

void Collect(const GameObject& o, u32 mask, bool withValues, s32 size, SurfaceBatch& batch) {
  const Entity* entity = o.GetEntity();
  const s32 n = entity->GetSurfaceCount(o.GetState());
  for (s32 i = 0; i < n; ++i) {
    const EntitySurface s = entity->GetSurface(o.GetState(), i);
    if (s.type < 0 || s.type >= kSurfTypeCount || !(mask & (1u << s.type))) continue;
    KOB::Point tri[3];
    bool used = true;
    for (int k = 0; k < 3; ++k) {
      tri[k] = o.LocalToWorld(s.points[k]);
      used = used && Inside(tri[k], size);
    }
    if (!used) continue;
    batch.points[s.type].insert(batch.points[s.type].end(), tri, tri + 3);
    batch.values[s.type].push_back(withValues ? s32(s.value) : 0);
  }
}

}  // namespace

void GameObject::RemoveSurfaces(u32 mask) {
  Terrain* terrain = StampTarget(*this, mask);
  if (!terrain) return;
  KOB::Box world;
  if (!SurfaceWorldBox(*this, world)) return;
  if ((mask & kAllSurfaces) == kAllSurfaces) m_Realm->ForgetSurfaces(this);

  // Set directly: the flag lives only for this call, so the map never sees it change.
  m_MapFlags |= kNoSurfaces;  // the realm's rebuild below must leave this object out
  SurfaceBatch b;
  Collect(*this, mask, false, terrain->GetWorldSize(), b);
  if (b.Count(kSurfTerrain))
    terrain->StampTypeTriangles(b.points[kSurfTerrain].data(), b.PointCount(kSurfTerrain),
                                b.values[kSurfTerrain].data(), true);
  if (b.Count(kSurfRoad)) {
    terrain->StampRoadTriangles(b.points[kSurfRoad].data(), b.PointCount(kSurfRoad),
                                b.values[kSurfRoad].data(), true);
    terrain->InvalidateRoads(world);
    m_Realm->ReapplySurfaces(world, 1);
  } else if (b.Count(kSurfBlockPass)) {
    // Blocking is not erased triangle by triangle: the realm recomputes the box from the
    // terrain and stamps every other object there again.
    m_Realm->ReapplySurfaces(world, 1);
  }
  m_MapFlags &= ~kNoSurfaces;
}

void GameObject::ApplySurfaces(u32 mask) {
  Terrain* terrain = StampTarget(*this, mask);
  if (!terrain || m_Entity->GetSurfaceCount(m_State) == 0) return;
  KOB::Box world;
  if (!SurfaceWorldBox(*this, world)) return;
  if (mask & (1u << kSurfRoad)) mask |= 1u << kSurfBlockPass;

  SurfaceBatch b;
  Collect(*this, mask, true, terrain->GetWorldSize(), b);
  if (b.Count(kSurfBlockPass))
    terrain->StampBlockedTriangles(b.points[kSurfBlockPass].data(), b.PointCount(kSurfBlockPass));
  if (b.Count(kSurfTerrain))
    terrain->StampTypeTriangles(b.points[kSurfTerrain].data(), b.PointCount(kSurfTerrain),
                                b.values[kSurfTerrain].data(), false);
  if (b.Count(kSurfClearRoad))
    terrain->StampRoadTriangles(b.points[kSurfClearRoad].data(), b.PointCount(kSurfClearRoad),
                                b.values[kSurfClearRoad].data(), true);
  if (b.Count(kSurfRoad)) {
    terrain->StampRoadTriangles(b.points[kSurfRoad].data(), b.PointCount(kSurfRoad),
                                b.values[kSurfRoad].data(), false);
    terrain->InvalidateRoads(world);
  }
  m_Realm->NoteSurfaces(this, world);
}

namespace {
constexpr s32 kStampCell = 1600;
// Boxes are kept to the terrain's extent, far below 2^31, before they are cut into cells.
s32 CellIndex(s32 v) { return v < 0 ? -1 : v / kStampCell; }
bool Disjoint(const KOB::Box& a, KOB::s64 x0, KOB::s64 y0, KOB::s64 x1, KOB::s64 y1) {
  return a.max.x < x0 || a.min.x > x1 || a.max.y < y0 || a.min.y > y1;
}
}  // namespace

void Realm::CellsOf(const KOB::Box& box, std::vector<KOB::u64>& out) const {
  out.clear();
  const s32 limit = GetTerrain() ? GetTerrain()->GetWorldSize() / kStampCell : 0;
  auto clamp = [&](s32 c) { return std::min(std::max(c, -1), limit + 1); };
  const s32 c0 = clamp(CellIndex(std::min(box.min.x, box.max.x)));
  const s32 c1 = clamp(CellIndex(std::max(box.min.x, box.max.x)));
  const s32 r0 = clamp(CellIndex(std::min(box.min.y, box.max.y)));
  const s32 r1 = clamp(CellIndex(std::max(box.min.y, box.max.y)));
  for (s32 r = r0; r <= r1; ++r)
    for (s32 c = c0; c <= c1; ++c) out.push_back((KOB::u64(u32(r)) << 32) | u32(c));
}

void Realm::NoteSurfaces(GameObject* object, const KOB::Box& box) {
  KOB::u64 order = m_StampOrder;
  auto it = m_Stamped.find(object);
  if (it != m_Stamped.end()) {
    if (it->second.box.min == box.min && it->second.box.max == box.max) return;
    order = it->second.order;
    ForgetSurfaces(object);
  } else {
    ++m_StampOrder;
  }
  Stamped& entry = m_Stamped[object];
  entry.box = box;
  entry.order = order;
  CellsOf(box, entry.cells);
  for (KOB::u64 cell : entry.cells) m_StampCells[cell].push_back(object);
}

void Realm::ForgetSurfaces(GameObject* object) {
  auto it = m_Stamped.find(object);
  if (it == m_Stamped.end()) return;
  for (KOB::u64 cell : it->second.cells) {
    auto list = m_StampCells.find(cell);
    if (list == m_StampCells.end()) continue;
    auto& v = list->second;
    v.erase(std::remove(v.begin(), v.end(), object), v.end());
    if (v.empty()) m_StampCells.erase(list);
  }
  m_Stamped.erase(it);
}

void Realm::ReapplySurfaces(const KOB::Box& box, s32 mode) {
  Terrain* terrain = GetTerrain();
  if (!terrain) return;
  terrain->RecomputePassability(box);
  // Every cell the recomputation touched (one pass cell around the box) may hold another
  // object's stamp; a margin of two cells errs on the side of stamping again.
  constexpr s32 kMargin = 2 * Terrain::kPassCell;
  const KOB::s64 x0 = KOB::s64(box.min.x) - kMargin, x1 = KOB::s64(box.max.x) + kMargin;
  const KOB::s64 y0 = KOB::s64(box.min.y) - kMargin, y1 = KOB::s64(box.max.y) + kMargin;
  const auto narrow = [](KOB::s64 v) {
    return s32(std::min<KOB::s64>(std::max<KOB::s64>(v, -kStampCell), 0x7FFF0000));
  };
  std::vector<KOB::u64> cells;
  CellsOf({{narrow(x0), narrow(y0)}, {narrow(x1), narrow(y1)}}, cells);
  std::vector<std::pair<KOB::u64, GameObject*>> again;
  for (KOB::u64 cell : cells) {
    auto list = m_StampCells.find(cell);
    if (list == m_StampCells.end()) continue;
    for (GameObject* object : list->second) {
      const Stamped& stamped = m_Stamped.at(object);
      if (object->GetMapFlags() & GameObject::kNoSurfaces) continue;
      if (Disjoint(stamped.box, x0, y0, x1, y1)) continue;
      again.emplace_back(stamped.order, object);
    }
  }
  // In the order the objects were noted, never by address, so overlapping terrain types end the
  // same each run; an object in several cells is stamped once.
  std::sort(again.begin(), again.end());
  again.erase(std::unique(again.begin(), again.end()), again.end());
  for (const auto& entry : again) entry.second->ApplySurfaces(GameObject::kAllSurfaces);
  // Blocking changed: the paths that cross the box plan again.
  if (mode & 1) {
    if (m_Pathfinder) m_Pathfinder->OnAreaChanged(box);
    if (m_StraightLine) m_StraightLine->OnAreaChanged(box);
  }
}

}  // namespace TAZ
