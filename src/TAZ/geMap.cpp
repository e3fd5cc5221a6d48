/*
 * Keeps the map objects in a grid of cells and answers area queries by walking only the cells an
 * area touches, skipping those whose flag union rules out a match. A position change goes through
 * Move or Detach while the object still reports its old position, because the old cell is found
 * from GetPos(). Flag changes of an object on the grid go through AddFlags and RemoveFlags, so
 * that the per-bit counts keep agreeing with the objects. Moves also grow two boxes, dirty and
 * moved, which are emptied when taken. Saving and loading cover the grid, the cells and the
 * detached objects, and both mark the whole map as changed.
 */
#include "TAZ/geMap.h"

#include <algorithm>

#include "KOB/crDebug.h"

namespace TAZ {

using KOB::Box;
using KOB::Point;
using KOB::s64;
using KOB::u64;

namespace {

KOB::Debug::Category g_CatMap("Map", true, 0);

constexpr s32 kNoZ = KOB::kNoHeight;
// A saved map larger than this many cells is refused: the cells are allocated before they are read.
constexpr u64 kMaxCells = 1u << 20;

// Used on an object's flags and on a cell's union. The union holds every bit of its objects, so a
// union that fails proves that no object in the cell can pass; one that passes proves nothing yet,
// as the bits may come from different objects. Flags of 0 never pass.
bool Passes(u32 flags, u32 required, u32 accepted) {
  return (flags & required) == required && (flags & accepted) != 0;
}

}  // namespace

// ---- areas ------------------------------------------------------------------------------------

CMapAreaCircle::CMapAreaCircle(const Point& centre, s32 radius)
    : m_Circle(Point(centre.x, centre.y, kNoZ), radius),
      m_Bounds(Point(s32(s64(centre.x) - radius), s32(s64(centre.y) - radius), kNoZ),
               Point(s32(s64(centre.x) + radius), s32(s64(centre.y) + radius), kNoZ)) {}

// The caller owns the returned area.
IMapArea* CreateMapAreaBox(const Point& min, const Point& max) {
  return new CMapAreaBox(Box(min, max));
}
IMapArea* CreateMapAreaCircle(const Point& centre, s32 radius) {
  return new CMapAreaCircle(centre, radius);
}

// ---- cells ------------------------------------------------------------------------------------

void CMapSlot::CountFlags(u32 bits) {
  for (int b = 0; b < 32; ++b)
    if (bits & (1u << b)) {
      ++m_Counts[b];
      m_Union |= 1u << b;
    }
}

// The bits must have been counted before. A union bit goes only with the last object that has it:
// at a count of 3 it stays, at 1 it is cleared.
void CMapSlot::UncountFlags(u32 bits) {
  for (int b = 0; b < 32; ++b)
    if (bits & (1u << b)) {
      if (m_Counts[b] == 1) m_Union &= ~(1u << b);
      // A count of 0 stays 0 instead of wrapping to the largest value.
      if (m_Counts[b]) --m_Counts[b];
    }
}

// The object stores its index in the cell, which lets Remove find it without a search.
void CMapSlot::Add(IMapObject* object) {
  m_Objects.push_back(object);
  object->SetMapSlotIndex(s32(m_Objects.size()) - 1);
  CountFlags(object->GetMapFlags());
}

void CMapSlot::Remove(IMapObject* object) {
  const s32 i = object->GetMapSlotIndex();
  // An index that does not name the object means a caller broke the invariant; find it instead
  // of overwriting another object's entry.
  size_t at = size_t(i);
  if (i < 0 || at >= m_Objects.size() || m_Objects[at] != object) {
    auto it = std::find(m_Objects.begin(), m_Objects.end(), object);
    if (it == m_Objects.end()) return;
    KOB_ERROR(g_CatMap, "Object with a wrong cell index %d left its cell", int(i));
    at = size_t(it - m_Objects.begin());
  }
  // The last entry fills the gap, so removal takes constant time but changes the order. With
  // entries A, B, C, removing A gives C, B and C gets index 0. If the object is itself the last
  // entry, it is written onto itself and then popped.
  m_Objects[at] = m_Objects.back();
  m_Objects[at]->SetMapSlotIndex(s32(at));
  m_Objects.pop_back();
  // The flags must be the ones counted so far, or the counts drift away from the objects.
  UncountFlags(object->GetMapFlags());
}

int CMapSlot::Enumerate(const IMapArea* area, IMapEnum* e, bool partly, u32 required,
                        u32 accepted) {
  // Walks by index and reads the size on each pass, so objects that a visit appends to this cell
  // are reached too.
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    IMapObject* o = m_Objects[i];
    if (!Passes(o->GetMapFlags(), required, accepted)) continue;
    // Only a cell that lies partly in the area needs the test per object; in a cell fully inside,
    // every point qualifies.
    if (partly && area && !area->ContainsPoint(o->GetPos())) continue;
    if (e->Visit(o) == IMapEnum::kStop) return IMapEnum::kStop;
  }
  return IMapEnum::kGoOn;
}

void CMapSlot::Persist(KOB::IPersistStream* s) {
  s->Label("MapSlot");
  // The union, 32 counts and the object count, at 4 bytes each, make the 136 bytes that
  // CMap::Persist takes as the least size of a cell.
  s->PersistU32(&m_Union);
  for (u32& c : m_Counts) s->PersistU32(&c);
  u32 count = u32(m_Objects.size());
  s->PersistU32(&count);
  if (s->IsWriting()) {
    for (IMapObject* o : m_Objects) {
      auto* p = dynamic_cast<KOB::IPersistent*>(o);
      if (!p) KOB_THROW(KOB::Persist::Exception);
      s->PersistPtr(p);
    }
    return;
  }
  // The count comes from the stream and is checked before memory is reserved for it; one too large
  // for s32 is passed as -1.
  KOB::Persist::CheckCount(s, s32(count > 0x7FFFFFFF ? -1 : s32(count)), 4);
  m_Objects.clear();
  m_Objects.reserve(count);
  for (u32 k = 0; k < count; ++k) {
    auto* o = dynamic_cast<IMapObject*>(s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr)));
    if (!o) KOB_THROW(KOB::Persist::Exception);
    m_Objects.push_back(o);
  }
}

// ---- the map ----------------------------------------------------------------------------------

CMap::CMap(const Point& size) : m_Size(size) {
  // Rounds up, so a partial cell at the edge gets a column: 3200 units give 2, 3201 give 3. The
  // 64-bit sum cannot overflow for sizes near the s32 limit.
  m_Columns = size.x > 0 ? u32((s64(size.x) + kCellSize - 1) / kCellSize) : 0;
  m_Rows = size.y > 0 ? u32((s64(size.y) + kCellSize - 1) / kCellSize) : 0;
  m_Cells.resize(size_t(m_Columns) * m_Rows);
  m_Dirty = m_Moved = WholeMap();
}

IMap* CreateMap(const Point& size) { return new CMap(size); }

CMap::~CMap() {
  while (!m_Detached.empty()) {
    // The entry leaves the set before its object is deleted, and the loop starts from begin() each
    // time, so a destructor that calls Unregister does no harm.
    IMapObject* o = *m_Detached.begin();
    m_Detached.erase(m_Detached.begin());
    delete o;
  }
}

Box CMap::WholeMap() const { return {{0, 0, kNoZ}, {m_Size.x, m_Size.y, m_Size.z}}; }

bool CMap::OnGrid(const Point& p) const {
  return p.x >= 0 && p.y >= 0 && p.x < m_Size.x && p.y < m_Size.y;
}

// Needs a grid with cells, which the callers check first. x = 4000 falls into column 2;
// coordinates off the map land in the nearest edge cell.
CMapSlot& CMap::CellOf(const Point& p) {
  const s32 cx = std::clamp<s32>(p.x / kCellSize, 0, s32(m_Columns) - 1);
  const s32 cy = std::clamp<s32>(p.y / kCellSize, 0, s32(m_Rows) - 1);
  return m_Cells[size_t(cy) * m_Columns + size_t(cx)];
}

// Hands the box over and empties it, so each change is reported once; false leaves out untouched.
bool CMap::Take(Box& box, Box& out) {
  if (box.IsEmpty()) return false;
  out = box;
  box = {{0, 0, kNoZ}, {0, 0, kNoZ}};
  return true;
}

void CMap::Grow(Box& box, const Point& p) {
  if (box.IsEmpty())
    box = Box(p);
  else
    box.Union(Box(p));
}

// Called for the old and the new position of a move, so both the place left and the place reached
// are covered.
void CMap::TrackBoxes(IMapObject* object, const Point& p) {
  const u32 flags = object->GetMapFlags();
  if (flags & kFlagMinimap) AddDirtyPoint(p);
  if (flags & kFlagMoves) AddMovedPoint(p);
}

void CMap::Enumerate(const IMapArea* area, IMapEnum* e) {
  if (m_Cells.empty()) return;
  const u32 required = e->GetRequiredFlags(), accepted = e->GetAcceptedFlags();
  const Box b = area ? area->GetBoundingBox() : WholeMap();
  // The column and row ranges are clipped to the grid. A circle at x = 4000 with radius 1000 spans
  // 3000 to 5000, which gives columns 1 to 3, with c1 = 4 as the exclusive end.
  const s32 c0 = std::max(0, b.min.x / kCellSize);
  const s32 c1 = s32(std::min<s64>(m_Columns, s64(b.max.x / kCellSize) + 1));
  const s32 r0 = std::max(0, b.min.y / kCellSize);
  const s32 r1 = s32(std::min<s64>(m_Rows, s64(b.max.y / kCellSize) + 1));
  for (s32 row = r0; row < r1; ++row) {
    for (s32 col = c0; col < c1; ++col) {
      int kind = 1;
      if (area) {
        const Box cell({col * kCellSize, row * kCellSize, kNoZ},
                       {(col + 1) * kCellSize, (row + 1) * kCellSize, kNoZ});
        kind = area->ClassifyBox(cell);
        if (kind == 0) continue;
      }
      CMapSlot& slot = m_Cells[size_t(row) * m_Columns + size_t(col)];
      if (!Passes(slot.GetUnion(), required, accepted)) continue;
      if (slot.Enumerate(area, e, kind == 2, required, accepted) == IMapEnum::kStop) return;
    }
  }
}

void CMap::EnumerateCircle(s32 x, s32 y, s32 z, s32 radius, IMapEnum* e) {
  const CMapAreaCircle area(Point(x, y, z), radius);
  Enumerate(&area, e);
}

void CMap::EnumerateBox(s32 x1, s32 y1, s32 z1, s32 x2, s32 y2, s32 z2, IMapEnum* e) {
  const CMapAreaBox area(Box(Point(x1, y1, z1), Point(x2, y2, z2)));
  Enumerate(&area, e);
}

// Detached objects have no cell, so no area query reaches them. The walk holds an iterator into
// the set, so a visit must not take the visited object out of it.
void CMap::EnumerateDetached(IMapEnum* e) {
  const u32 required = e->GetRequiredFlags(), accepted = e->GetAcceptedFlags();
  for (IMapObject* o : m_Detached)
    if (Passes(o->GetMapFlags(), required, accepted) && e->Visit(o) == IMapEnum::kStop) return;
}

void CMap::Move(IMapObject* object, const Point& to) {
  if (m_Cells.empty()) return;
  if (!OnGrid(to))
    KOB_ERROR(g_CatMap, "Move to (%d, %d) off the map of %d x %d: kept in the nearest cell",
              to.x, to.y, m_Size.x, m_Size.y);
  const Point from = object->GetPos();
  CMapSlot* oldCell = nullptr;
  if (IsOffMapPoint(from)) {
    // Erasing is harmless for an object that was never detached, such as one being placed for the
    // first time.
    m_Detached.erase(object);
  } else {
    TrackBoxes(object, from);
    oldCell = &CellOf(from);
  }
  TrackBoxes(object, to);
  CMapSlot* newCell = &CellOf(to);
  if (oldCell != newCell) {
    // Remove has to come before Add: it relies on the index the object stores, which Add
    // overwrites with the one in the new cell.
    if (oldCell) oldCell->Remove(object);
    newCell->Add(object);
  }
}

// The map deletes objects that are still detached when it is destroyed; Unregister takes one out
// of that ownership.
void CMap::Detach(IMapObject* object) {
  const Point p = object->GetPos();
  if (!IsOffMapPoint(p) && !m_Cells.empty()) {
    TrackBoxes(object, p);
    CellOf(p).Remove(object);
  }
  m_Detached.insert(object);
}

void CMap::Unregister(IMapObject* object) { m_Detached.erase(object); }

// Pass only bits the object did not have before; a bit counted twice would keep the union set
// after the object leaves.
void CMap::AddFlags(IMapObject* object, u32 bits) {
  const Point p = object->GetPos();
  if (IsOffMapPoint(p) || m_Cells.empty()) return;
  CellOf(p).CountFlags(bits);
}

void CMap::RemoveFlags(IMapObject* object, u32 bits) {
  const Point p = object->GetPos();
  if (IsOffMapPoint(p) || m_Cells.empty()) return;
  CellOf(p).UncountFlags(bits);
}

void CMap::Persist(KOB::IPersistStream* s) {
  Point size = m_Size, cell = m_CellSize;
  u32 columns = m_Columns, rows = m_Rows;
  s->PersistS32(&size.x);
  s->PersistS32(&size.y);
  s->PersistS32(&size.z);
  s->PersistS32(&cell.x);
  s->PersistS32(&cell.y);
  s->PersistS32(&cell.z);
  s->PersistU32(&columns);
  s->PersistU32(&rows);
  if (s->IsWriting()) {
    m_Dirty = m_Moved = WholeMap();
    for (CMapSlot& slot : m_Cells) slot.Persist(s);
    u32 count = u32(m_Detached.size());
    s->PersistU32(&count);
    for (IMapObject* o : m_Detached) {
      auto* p = dynamic_cast<KOB::IPersistent*>(o);
      if (!p) KOB_THROW(KOB::Persist::Exception);
      s->PersistPtr(p);
    }
    return;
  }
  // The grid must be the one the size gives, with the fixed cell size.
  const auto cells = [](s32 extent) {
    return extent > 0 ? u32((s64(extent) + kCellSize - 1) / kCellSize) : 0u;
  };
  // The product is taken in 64 bits, so it cannot wrap below the limit. A square map may have at
  // most 1024 x 1024 cells, which is 1638400 units a side.
  if (cell.x != kCellSize || cell.y != kCellSize || columns != cells(size.x) ||
      rows != cells(size.y) || u64(columns) * rows > kMaxCells)
    KOB_THROW(KOB::Persist::Exception);
  // Each cell takes 136 bytes at least.
  KOB::Persist::CheckCount(s, s32(columns * rows), 136);
  // Everything is read into locals first, so an exception on the way leaves this map's own fields
  // as they were.
  std::vector<CMapSlot> loaded(size_t(columns) * rows);
  for (CMapSlot& slot : loaded) slot.Persist(s);
  u32 count = 0;
  s->PersistU32(&count);
  KOB::Persist::CheckCount(s, s32(count > 0x7FFFFFFF ? -1 : s32(count)), 4);
  std::set<IMapObject*> detached;
  for (u32 k = 0; k < count; ++k) {
    auto* o = dynamic_cast<IMapObject*>(s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr)));
    if (!o) KOB_THROW(KOB::Persist::Exception);
    detached.insert(o);
  }
  m_Size = size;
  m_CellSize = cell;
  m_Columns = columns;
  m_Rows = rows;
  m_Cells = std::move(loaded);
  m_Detached = std::move(detached);
  m_Dirty = m_Moved = WholeMap();
}

// The factory makes an empty map, whose grid then comes from Persist.
void RegisterMapFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(CMap::kClassId,
                                                  []() -> KOB::IPersistent* { return new CMap; });
}

}  // namespace TAZ
