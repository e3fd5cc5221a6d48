// Destination locks: paths that end on a free point near their goal and mark it with a lock
// object, so that units sent to one point spread over the free points around it; and the
// free-point tests and searches they share with the movement driver and the realm's natives.
#pragma once
#include "TAZ/geMap.h"
#include "TAZ/pfPathfinder.h"

namespace TAZ {

// Map flags of objects a destination lock counts as occupying their place: standing units and
// lock objects.
inline constexpr u32 kDestlockBlockingFlags = 0x880;
// Map flags of objects that walkers step around (both required).
inline constexpr u32 kWalkerObstacleFlags = 0x600;

// Clears its flag at the first object with any of the flags 0x880 other than the ones it
// ignores.
class DLEnumer : public IMapEnum {
 public:
  DLEnumer(const IMapObject* ignore, s32 ignoreLock) : m_Ignore(ignore), m_IgnoreLock(ignoreLock) {}
  int Visit(IMapObject* object) override;
  u32 GetRequiredFlags() override { return 0; }
  u32 GetAcceptedFlags() override { return kDestlockBlockingFlags; }
  bool free = true;

 private:
  const IMapObject* m_Ignore;
  s32 m_IgnoreLock;
};

// Sets its flag at the first object with both flags 0x600 other than the walker.
class Enumer : public IMapEnum {
 public:
  explicit Enumer(const IMapObject* walker) : m_Walker(walker) {}
  int Visit(IMapObject* object) override;
  u32 GetRequiredFlags() override { return kWalkerObstacleFlags; }
  u32 GetAcceptedFlags() override { return 0xFFFFFFFF; }
  bool blocked = false;

 private:
  const IMapObject* m_Walker;
};

// The handle of the game object behind a map object; 0 for map objects that are none.
s32 MapObjectHandle(IMapObject* object);

// No object with the flags 0x880 within radius of the point (a null map holds none).
bool CanDestlock(IMap* map, const KOB::Point& p, s32 radius);
// The same ignoring one object and the lock object of its path.
bool CanDestlockExcept(IMap* map, const KOB::Point& p, s32 radius, const IMapObject* ignore,
                       s32 ignoreLock);
// The square rings the destination-lock searches walk around a cell, at most: 32 cells (1600
// world units) each way, 4,225 cells in all. The searches look for a place near a goal; every
// ring to the map's edge would be up to 4 million cells, each an object query, before saying
// that there is none.
inline constexpr s32 kDestlockSearchRings = 32;

// The cell itself when passes(x, y) holds for it, else the first such cell in the rings of
// FindNearestPassableCell (k = 2, 4, ... cells a side, below passSize), at most
// kDestlockSearchRings of them; the invalid cell when none passes or the cell is invalid.
template <class Passes>
PassCell SearchDestlockRings(const PassCell& cell, s32 passSize, Passes passes) {
  if (!cell.IsValid()) return kInvalidCell;
  if (passes(cell.x, cell.y)) return cell;
  static constexpr s32 kDir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  s32 cx = cell.x, cy = cell.y;
  for (s32 k = 2; k < passSize && k <= 2 * kDestlockSearchRings; k += 2) {
    --cx;
    --cy;
    s32 x = cx, y = cy;
    for (const auto& d : kDir)
      for (s32 i = 0; i < k; ++i, x += d[0], y += d[1])
        if (passes(x, y)) return {x, y};
  }
  return kInvalidCell;
}

// SearchDestlockRings over the realm's pass grid: a cell passes when it lies inside the grid,
// (if asked) is not blocked and its centre passes CanDestlock with the radius.
PassCell FindDestlockableCell(Realm* realm, const PassCell& cell, s32 radius, bool checkBlocked);

// The objects that mark locked destinations. The game makes them ("Destlock" objects); without
// a provider no lock is placed.
class IDestlockObjects {
 public:
  virtual ~IDestlockObjects() = default;
  // A new lock object on the realm; 0 when none can be made.
  virtual s32 Create(Realm* realm) = 0;
  virtual bool IsValid(s32 handle) = 0;
  // Clears the object's map flag 8 and puts it at p.
  virtual void Place(s32 handle, const KOB::Point& p) = 0;
  virtual void Delete(s32 handle) = 0;
};
void SetDestlockObjects(IDestlockObjects* provider);
IDestlockObjects* GetDestlockObjects();

class DestlockPF;

class DestlockPath : public IPath {
 public:
  static constexpr u32 kClassId = 0x646C7074;  // "dlpt"

  // Takes ownership of inner.
  DestlockPath(DestlockPF* pathfinder, IPath* inner);
  // Deletes the inner path and the lock object.
  ~DestlockPath() override;
  DestlockPath(const DestlockPath&) = delete;
  DestlockPath& operator=(const DestlockPath&) = delete;

  // The pathfinder reference, the inner path reference, the lock object's handle, the locked
  // flag (byte).
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  int GetNextStep(KOB::Point& point, s32& time) override;
  KOB::Point GetCurrentPoint() const override;
  bool IsPartial() const override { return m_Inner && m_Inner->IsPartial(); }
  KOB::Point GetFinalPoint() const override;
  std::vector<KOB::Point> GetGoals() const override;
  int GetState() const override;
  PathParams GetParams() const override;
  s32 GetDestLock() const override { return m_Lock; }
  void LockDestination(s32 distance) override;
  bool IntersectsBox(const KOB::Box& box) override {
    return m_Inner && m_Inner->IntersectsBox(box);
  }
  void Invalidate() override {
    if (m_Inner) m_Inner->Invalidate();
  }
  bool NeedsReplan() const override { return m_Inner && m_Inner->NeedsReplan(); }
  void Replan() override;
  void GetWaypoints(std::vector<KOB::Point>&, bool&) const override {}
  void SetWaypoints(const std::vector<KOB::Point>&, bool) override {}

  IPath* GetInner() const { return m_Inner; }
  DestlockPF* GetPathfinder() const { return m_Pathfinder; }
  bool IsLocked() const { return m_Locked; }
  // Runs once before the inner path's first step: moves the path's end to a free point.
  void ComputeLock();

  static DestlockPath* CreateForLoad() { return new DestlockPath; }

 private:
  DestlockPath() = default;
  void DeleteLock();
  bool IsStarted() const;

  DestlockPF* m_Pathfinder = nullptr;
  IPath* m_Inner = nullptr;
  s32 m_Lock = 0;
  bool m_Locked = false;
};

class DestlockPF : public IPathfinder {
 public:
  static constexpr u32 kClassId = 0x646C7066;  // "dlpf"

  // Takes ownership of inner (the realm's grid search).
  explicit DestlockPF(IPathfinder* inner) : m_Inner(inner) {}
  ~DestlockPF() override;
  DestlockPF(const DestlockPF&) = delete;
  DestlockPF& operator=(const DestlockPF&) = delete;

  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }
  IPath* FindPath(const KOB::Point& start, const KOB::Point* first, const KOB::Point* last,
                  const PathParams& params) override;
  IPath* FindPathTo(const KOB::Point& start, const KOB::Point& goal,
                    const PathParams& params) override {
    return FindPath(start, &goal, &goal + 1, params);
  }
  void OnAreaChanged(const KOB::Box& box) override {
    if (m_Inner) m_Inner->OnAreaChanged(box);
  }
  Realm* GetRealm() const override { return m_Inner ? m_Inner->GetRealm() : nullptr; }
  PathCosts* GetCosts() override { return m_Inner ? m_Inner->GetCosts() : nullptr; }
  void FreeUnclaimedPaths() override {
    if (m_Inner) m_Inner->FreeUnclaimedPaths();
  }
  IPathfinder* GetInner() const { return m_Inner; }

  static DestlockPF* CreateForLoad() { return new DestlockPF(nullptr); }

 private:
  IPathfinder* m_Inner;
};

}  // namespace TAZ
