// The height, type and road edit operations.
#include "editor/TerrainOps.h"

#include <algorithm>
#include <cstring>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"

namespace EDIT {

namespace {

// The box clipped to the map; false when nothing of it remains (a zero-width box on the map
// still covers the samples or cells on its edge).
bool ClipToMap(const KOB::Box& box, s32 worldSize, KOB::Box& out) {
  KOB::Box::Intersection(box, KOB::Box({0, 0}, {worldSize, worldSize}), out);
  if (out.max.x < out.min.x || out.max.y < out.min.y) return false;
  if (out.Is3D() && out.max.z < out.min.z) return false;
  return worldSize > 0;
}

// The end of a cell range: the cell holding `hi`, left out when hi falls exactly on its start
// (unless the range is a single edge, lo = hi).
s32 CellEnd(s32 lo, s32 hi, s32 cell) { return hi / cell + ((hi % cell != 0 || lo == hi) ? 1 : 0); }

TAZ::Terrain* TerrainOf(TAZ::Realm* realm) { return realm ? realm->GetTerrain() : nullptr; }

}  // namespace

template <class T>
std::unique_ptr<T[]> GridRect::Copy(const T* grid) const {
  if (IsEmpty() || !grid) return nullptr;
  const s32 w = c1 - c0;
  std::unique_ptr<T[]> out(new T[Count()]);
  T* to = out.get();
  for (s32 r = r0; r < r1; ++r, to += w)
    std::memcpy(to, grid + std::size_t(r) * std::size_t(stride) + std::size_t(c0), w * sizeof(T));
  return out;
}

template <class T>
void GridRect::Write(const T* rect, T* grid) const {
  if (IsEmpty() || !rect || !grid) return;
  const s32 w = c1 - c0;
  for (s32 r = r0; r < r1; ++r, rect += w)
    std::memcpy(grid + std::size_t(r) * std::size_t(stride) + std::size_t(c0), rect, w * sizeof(T));
}

GridRect HeightRect(const KOB::Box& box, s32 worldSize) {
  KOB::Box b;
  if (!ClipToMap(box, worldSize, b)) return {};
  const s32 n = worldSize / TAZ::Terrain::kLattice + 1;
  return {b.min.x / TAZ::Terrain::kLattice, b.max.x / TAZ::Terrain::kLattice + 1,
          b.min.y / TAZ::Terrain::kLattice, b.max.y / TAZ::Terrain::kLattice + 1, n};
}

GridRect TypeRect(const KOB::Box& box, s32 worldSize) {
  KOB::Box b;
  if (!ClipToMap(box, worldSize, b)) return {};
  constexpr s32 cell = TAZ::Terrain::kTypeCell;
  const s32 t = worldSize / cell;
  // A box ending on the map's far edge with x0 = x1 = W would name the cell past the grid.
  return {std::min(b.min.x / cell, t), std::min(CellEnd(b.min.x, b.max.x, cell), t),
          std::min(b.min.y / cell, t), std::min(CellEnd(b.min.y, b.max.y, cell), t), t};
}

GridRect RoadRect(const KOB::Box& box, s32 worldSize) {
  KOB::Box b;
  if (!ClipToMap(box, worldSize, b)) return {};
  constexpr s32 cell = TAZ::Terrain::kPassCell;
  const s32 m = worldSize / cell;
  // Whole bytes: the first column rounded down and the end rounded up to even.
  const s32 c0 = std::min((b.min.x / cell) & ~1, m);
  const s32 c1 = std::min((CellEnd(b.min.x, b.max.x, cell) + 1) & ~1, m);
  return {c0 / 2, c1 / 2, std::min(b.min.y / cell, m), std::min(CellEnd(b.min.y, b.max.y, cell), m),
          m / 2};
}

// ---- HeightEditOp ----

HeightEditOp::HeightEditOp(const u16* oldHeights, const u16* oldWater, const u16* newHeights,
                           const u16* newWater, const KOB::Box& box, s32 worldSize)
    : m_Rect(HeightRect(box, worldSize)) {
  ClipToMap(box, worldSize, m_Box);
  m_OldHeights = m_Rect.Copy(oldHeights);
  m_OldWater = m_Rect.Copy(oldWater);
  m_NewHeights = m_Rect.Copy(newHeights);
  m_NewWater = m_Rect.Copy(newWater);
}

void HeightEditOp::WriteGrids(bool newData, u16* heights, u16* water) const {
  m_Rect.Write((newData ? m_NewHeights : m_OldHeights).get(), heights);
  m_Rect.Write((newData ? m_NewWater : m_OldWater).get(), water);
}

void HeightEditOp::Write(bool newData, TAZ::Realm* realm) {
  TAZ::Terrain* terrain = TerrainOf(realm);
  // A terrain of another size than the one recorded is not this operation's.
  if (!terrain || m_Rect.IsEmpty() || terrain->GetSamples() != m_Rect.stride) return;
  WriteGrids(newData, terrain->GetHeights(), terrain->GetWater());
  terrain->InvalidateHeights(m_Box);
  // Passability and the objects' blocking surfaces follow the ground, as after the brush stroke
  // itself: every pass cell of a lattice cell that touches a written sample is recomputed.
  constexpr s32 lattice = TAZ::Terrain::kLattice;
  const KOB::Box around{{(m_Rect.c0 - 1) * lattice, (m_Rect.r0 - 1) * lattice},
                        {m_Rect.c1 * lattice, m_Rect.r1 * lattice}};
  terrain->InvalidatePassability(around);
  realm->ReapplySurfaces(around, 1);
}

void HeightEditOp::Apply(TAZ::Realm* realm) { Write(true, realm); }
void HeightEditOp::Undo(TAZ::Realm* realm) { Write(false, realm); }

// ---- TypeEditOp ----

TypeEditOp::TypeEditOp(const u8* oldTypes, const u8* newTypes, const u8* oldBase,
                       const u8* newBase, const KOB::Box& box, s32 worldSize)
    : m_Rect(TypeRect(box, worldSize)) {
  ClipToMap(box, worldSize, m_Box);
  m_Old = m_Rect.Copy(oldTypes);
  m_New = m_Rect.Copy(newTypes);
  if (oldBase && newBase) {
    m_OldBase = m_Rect.Copy(oldBase);
    m_NewBase = m_Rect.Copy(newBase);
  }
}

void TypeEditOp::Write(bool newData, TAZ::Realm* realm) {
  TAZ::Terrain* terrain = TerrainOf(realm);
  if (!terrain || m_Rect.IsEmpty() || terrain->GetTypeSize() != m_Rect.stride) return;
  m_Rect.Write((newData ? m_New : m_Old).get(), terrain->GetTypes());
  m_Rect.Write((newData ? m_NewBase : m_OldBase).get(), terrain->GetBaseTypes());
  terrain->InvalidateTypes(m_Box);
}

// ---- RoadEditOp ----

RoadEditOp::RoadEditOp(const u8* oldRoads, const u8* newRoads, const KOB::Box& box,
                       s32 worldSize)
    : m_Rect(RoadRect(box, worldSize)) {
  ClipToMap(box, worldSize, m_Box);
  m_Old = m_Rect.Copy(oldRoads);
  m_New = m_Rect.Copy(newRoads);
}

void RoadEditOp::Write(bool newData, TAZ::Realm* realm) {
  TAZ::Terrain* terrain = TerrainOf(realm);
  if (!terrain || m_Rect.IsEmpty() || terrain->GetPassSize() / 2 != m_Rect.stride) return;
  m_Rect.Write((newData ? m_New : m_Old).get(), terrain->GetPassGrid());
  terrain->InvalidateRoads(m_Box);
  terrain->InvalidatePassability(m_Box);
}

// ---- factories ----

KOB::RCPtr<IEditOp> MakeHeightEditOp(const u16* oldHeights, const u16* oldWater,
                                     const u16* newHeights, const u16* newWater,
                                     const KOB::Box& box, s32 worldSize) {
  return new HeightEditOp(oldHeights, oldWater, newHeights, newWater, box, worldSize);
}

KOB::RCPtr<IEditOp> MakeTypeEditOp(const u8* oldTypes, const u8* newTypes, const u8* oldBase,
                                   const u8* newBase, const KOB::Box& box, s32 worldSize) {
  return new TypeEditOp(oldTypes, newTypes, oldBase, newBase, box, worldSize);
}

KOB::RCPtr<IEditOp> MakeRoadEditOp(const u8* oldRoads, const u8* newRoads, const KOB::Box& box,
                                   s32 worldSize) {
  return new RoadEditOp(oldRoads, newRoads, box, worldSize);
}

}  // namespace EDIT
