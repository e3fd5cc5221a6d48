// The map grid: the realm's spatial index of game objects in 1600-unit cells, each with a union of
// its objects' map flags backed by per-bit counts, the detached objects, the areas and visitors
// every spatial query walks, and the dirty and moved boxes the renderer takes.
#pragma once
#include <set>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/psPersistStream.h"

namespace TAZ {

using KOB::s32;
using KOB::u32;

class GameObject;

// What the map holds of an object. The object reports its target position (the off-map point
// (-1, -1, -1) when it is not on the grid) and keeps its own index in its cell.
class IMapObject {
 public:
  virtual ~IMapObject() = default;
  virtual KOB::Point GetPos() const = 0;
  virtual u32 GetMapFlags() const = 0;
  virtual s32 GetMapSlotIndex() const = 0;
  virtual void SetMapSlotIndex(s32 index) = 0;
  // The game object behind a map object; null for map objects that are not game objects.
  virtual GameObject* AsGameObject() { return nullptr; }
};

inline bool IsOffMapPoint(const KOB::Point& p) { return p.x == -1 && p.y == -1 && p.z == -1; }

class IMapArea {
 public:
  virtual ~IMapArea() = default;
  virtual KOB::Box GetBoundingBox() const = 0;
  virtual bool ContainsPoint(const KOB::Point& p) const = 0;
  // 0 outside, 1 fully inside, 2 partly inside.
  virtual int ClassifyBox(const KOB::Box& cell) const = 0;
};

class CMapAreaBox : public IMapArea {
 public:
  explicit CMapAreaBox(const KOB::Box& box) : m_Box(box) {}
  KOB::Box GetBoundingBox() const override { return m_Box; }
  bool ContainsPoint(const KOB::Point& p) const override { return m_Box.Contains2D(p); }
  int ClassifyBox(const KOB::Box& cell) const override { return m_Box.Classify2D(cell); }

 private:
  KOB::Box m_Box;
};

class CMapAreaCircle : public IMapArea {
 public:
  CMapAreaCircle(const KOB::Point& centre, s32 radius);
  KOB::Box GetBoundingBox() const override { return m_Bounds; }
  bool ContainsPoint(const KOB::Point& p) const override { return m_Circle.Contains(p); }
  int ClassifyBox(const KOB::Box& cell) const override { return m_Circle.Intersects(cell); }

 private:
  KOB::Circle m_Circle;
  KOB::Box m_Bounds;
};

IMapArea* CreateMapAreaBox(const KOB::Point& min, const KOB::Point& max);
IMapArea* CreateMapAreaCircle(const KOB::Point& centre, s32 radius);

// A visitor: an object passes when (flags & required) == required and (flags & accepted) != 0.
class IMapEnum {
 public:
  enum : int { kGoOn = 1, kStop = 2 };
  virtual ~IMapEnum() = default;
  virtual int Visit(IMapObject* object) = 0;
  virtual u32 GetRequiredFlags() { return 0; }
  virtual u32 GetAcceptedFlags() { return 0xFFFFFFFF; }
};

// One cell. Invariant: bit b of the union is set exactly when count[b] > 0, and the counts are the
// bit counts of the map flags of the cell's objects.
class CMapSlot {
 public:
  CMapSlot() { m_Objects.reserve(16); }
  virtual ~CMapSlot() = default;
  virtual void Persist(KOB::IPersistStream* stream);
  // 1 at the end, 2 when a visit asked to stop.
  virtual int Enumerate(const IMapArea* area, IMapEnum* e, bool partly, u32 required,
                        u32 accepted);

  void Add(IMapObject* object);
  void Remove(IMapObject* object);
  void CountFlags(u32 bits);
  void UncountFlags(u32 bits);
  u32 GetUnion() const { return m_Union; }
  u32 GetCount(int bit) const { return m_Counts[bit]; }
  const std::vector<IMapObject*>& GetObjects() const { return m_Objects; }

 private:
  u32 m_Union = 0;
  u32 m_Counts[32] = {};
  std::vector<IMapObject*> m_Objects;
};

class IMap : public KOB::IPersistent {
 public:
  virtual void Enumerate(const IMapArea* area, IMapEnum* e) = 0;
  virtual void EnumerateCircle(s32 x, s32 y, s32 z, s32 radius, IMapEnum* e) = 0;
  virtual void EnumerateBox(s32 x1, s32 y1, s32 z1, s32 x2, s32 y2, s32 z2, IMapEnum* e) = 0;
  virtual void EnumerateAll(IMapEnum* e) = 0;
  virtual void EnumerateDetached(IMapEnum* e) = 0;
  // Called by the object before it stores the new position.
  virtual void Move(IMapObject* object, const KOB::Point& to) = 0;
  virtual void Detach(IMapObject* object) = 0;
  virtual void Unregister(IMapObject* object) = 0;
  virtual void AddFlags(IMapObject* object, u32 bits) = 0;
  virtual void RemoveFlags(IMapObject* object, u32 bits) = 0;
  virtual bool TakeDirtyBox(KOB::Box& out) = 0;
  virtual bool TakeMovedBox(KOB::Box& out) = 0;
  virtual void AddMovedPoint(const KOB::Point& p) = 0;
};

class CMap : public IMap {
 public:
  static constexpr u32 kClassId = 0x5F6D6170;  // "_map"
  static constexpr s32 kCellSize = 1600;
  // Map flags the map gives meaning to.
  static constexpr u32 kFlagMinimap = 0x40;
  static constexpr u32 kFlagMoves = 0x10000;

  // Empty, for loading.
  CMap() = default;
  explicit CMap(const KOB::Point& size);
  // Deletes the objects still detached; never an object in a cell.
  ~CMap() override;

  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }
  void Enumerate(const IMapArea* area, IMapEnum* e) override;
  void EnumerateCircle(s32 x, s32 y, s32 z, s32 radius, IMapEnum* e) override;
  void EnumerateBox(s32 x1, s32 y1, s32 z1, s32 x2, s32 y2, s32 z2, IMapEnum* e) override;
  void EnumerateAll(IMapEnum* e) override { Enumerate(nullptr, e); }
  void EnumerateDetached(IMapEnum* e) override;
  // A position off the grid is clamped to the nearest edge cell and logged.
  void Move(IMapObject* object, const KOB::Point& to) override;
  void Detach(IMapObject* object) override;
  void Unregister(IMapObject* object) override;
  void AddFlags(IMapObject* object, u32 bits) override;
  void RemoveFlags(IMapObject* object, u32 bits) override;
  bool TakeDirtyBox(KOB::Box& out) override { return Take(m_Dirty, out); }
  bool TakeMovedBox(KOB::Box& out) override { return Take(m_Moved, out); }
  void AddMovedPoint(const KOB::Point& p) override { Grow(m_Moved, p); }
  void AddDirtyPoint(const KOB::Point& p) { Grow(m_Dirty, p); }

  const KOB::Point& GetSize() const { return m_Size; }
  u32 GetColumns() const { return m_Columns; }
  u32 GetRows() const { return m_Rows; }
  CMapSlot& GetSlot(u32 column, u32 row) { return m_Cells[row * m_Columns + column]; }
  const std::set<IMapObject*>& GetDetached() const { return m_Detached; }

 private:
  static bool Take(KOB::Box& box, KOB::Box& out);
  static void Grow(KOB::Box& box, const KOB::Point& p);
  KOB::Box WholeMap() const;
  bool OnGrid(const KOB::Point& p) const;
  // The cell of a position, clamped to the grid.
  CMapSlot& CellOf(const KOB::Point& p);
  void TrackBoxes(IMapObject* object, const KOB::Point& p);

  KOB::Point m_Size{0, 0, 0};
  KOB::Point m_CellSize{kCellSize, kCellSize, 0};
  u32 m_Columns = 0;
  u32 m_Rows = 0;
  std::set<IMapObject*> m_Detached;
  std::vector<CMapSlot> m_Cells;
  KOB::Box m_Dirty;
  KOB::Box m_Moved;
};

IMap* CreateMap(const KOB::Point& size);
// Registers the map's creator with the persistence factory.
void RegisterMapFactory();

}  // namespace TAZ
