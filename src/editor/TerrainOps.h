// The terrain edit operations: rectangles of the height and water lattice, of the terrain-type
// cells and of the road and pass bytes, copied before and after a change.
#pragma once
#include <memory>

#include "editor/EditOp.h"

namespace TAZ {
class Terrain;
}

namespace EDIT {

// A rectangle of a row-major grid: columns [c0, c1) and rows [r0, r1) of rows `stride` wide.
struct GridRect {
  s32 c0 = 0, c1 = 0, r0 = 0, r1 = 0, stride = 0;
  bool IsEmpty() const { return c1 <= c0 || r1 <= r0; }
  std::size_t Count() const { return IsEmpty() ? 0 : std::size_t(c1 - c0) * std::size_t(r1 - r0); }
  template <class T>
  std::unique_ptr<T[]> Copy(const T* grid) const;
  template <class T>
  void Write(const T* rect, T* grid) const;
};

// The lattice samples, type cells and road bytes a box covers on a terrain of world size W,
// after clipping the box to the map; empty when the clipped box is.
GridRect HeightRect(const KOB::Box& box, s32 worldSize);
GridRect TypeRect(const KOB::Box& box, s32 worldSize);
GridRect RoadRect(const KOB::Box& box, s32 worldSize);

class HeightEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  HeightEditOp(const u16* oldHeights, const u16* oldWater, const u16* newHeights,
               const u16* newWater, const KOB::Box& box, s32 worldSize);
  void Apply(TAZ::Realm* realm) override;
  void Undo(TAZ::Realm* realm) override;
  // Writes the new or the old rectangle into whole-map grids of the same size.
  void WriteGrids(bool newData, u16* heights, u16* water) const;
  const GridRect& GetRect() const { return m_Rect; }
  const KOB::Box& GetBox() const { return m_Box; }

 private:
  void Write(bool newData, TAZ::Realm* realm);
  std::unique_ptr<u16[]> m_OldHeights, m_OldWater, m_NewHeights, m_NewWater;
  GridRect m_Rect;
  KOB::Box m_Box;
};

class TypeEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  // Base grids may be null: then only the displayed grid is restored (the factory always
  // records both).
  TypeEditOp(const u8* oldTypes, const u8* newTypes, const u8* oldBase, const u8* newBase,
             const KOB::Box& box, s32 worldSize);
  void Apply(TAZ::Realm* realm) override { Write(true, realm); }
  void Undo(TAZ::Realm* realm) override { Write(false, realm); }
  const GridRect& GetRect() const { return m_Rect; }

 private:
  void Write(bool newData, TAZ::Realm* realm);
  std::unique_ptr<u8[]> m_Old, m_New, m_OldBase, m_NewBase;
  GridRect m_Rect;
  KOB::Box m_Box;
};

class RoadEditOp final : public IEditOp, public KOB::CRefCounted {
 public:
  RoadEditOp(const u8* oldRoads, const u8* newRoads, const KOB::Box& box, s32 worldSize);
  void Apply(TAZ::Realm* realm) override { Write(true, realm); }
  void Undo(TAZ::Realm* realm) override { Write(false, realm); }
  const GridRect& GetRect() const { return m_Rect; }  // in bytes

 private:
  void Write(bool newData, TAZ::Realm* realm);
  std::unique_ptr<u8[]> m_Old, m_New;
  GridRect m_Rect;
  KOB::Box m_Box;
};

}  // namespace EDIT
