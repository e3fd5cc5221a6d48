// What every pathfinder and path offers: a search from a start to goal points that yields a path,
// and a path walked one step per call. Also the 50-unit pass cells the searches run on.
#pragma once
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/psPersistStream.h"

namespace TAZ {

using KOB::s32;
using KOB::s64;
using KOB::u32;
using KOB::u64;

class Realm;
class PathCosts;

// A cell of the terrain's pass grid; (-1, -1) is the invalid cell.
struct PassCell {
  s32 x = -1, y = -1;
  bool operator==(const PassCell& o) const { return x == o.x && y == o.y; }
  bool operator<(const PassCell& o) const { return x < o.x || (x == o.x && y < o.y); }
  bool IsValid() const { return x >= 0 && y >= 0; }
};
inline constexpr PassCell kInvalidCell{-1, -1};
inline constexpr s32 kPassCellSize = 50;

// (x / 50, y / 50) truncating; the off-map point (-1, -1, -1) gives the invalid cell.
PassCell PointToPassCell(const KOB::Point& p);
// The cell's centre, standing on the terrain.
KOB::Point PassCellToPoint(const PassCell& c);
// The larger of |dx| and |dy|.
inline s32 CellDistance(const PassCell& a, const PassCell& b) {
  const s32 dx = a.x > b.x ? a.x - b.x : b.x - a.x;
  const s32 dy = a.y > b.y ? a.y - b.y : b.y - a.y;
  return dx > dy ? dx : dy;
}
// The truncated square root of a 64-bit value.
u64 ISqrt64(u64 v);
// The truncated length of (dx, dy) for differences of 32-bit coordinates (below 2^33).
s64 Length2D(s64 dx, s64 dy);

// Path states; also the script constants "pfNotStarted" ... "pfFailed".
enum PathState : int {
  pfNotStarted = 0,
  pfInProgress = 1,
  pfFinished = 2,
  pfDestLocked = 3,
  pfFailed = 4,
};

// What a request gives every path it makes: step length (world units a step), step time
// (milliseconds a step length), radius (used by destination locks) and stat (the movement
// profile 0..6 of the cost table).
struct PathParams {
  s32 stepLength = 0;
  s32 stepTime = 0;
  s32 radius = 0;
  s32 stat = 0;
  bool operator==(const PathParams& o) const {
    return stepLength == o.stepLength && stepTime == o.stepTime && radius == o.radius &&
           stat == o.stat;
  }
};

// Construction numbers of path and pathfinder objects, counting up: a record's reference to an
// object it owns must name one made by that very read, never one seen before (which has an
// owner already).
u64 NextPathObjectSerial();
u64 LastPathObjectSerial();

class IPath : public KOB::IPersistent {
 public:
  const u64 m_Serial = NextPathObjectSerial();
  // Set while another path owns this one (a destination lock over its waypoint path).
  bool m_Claimed = false;

  // Takes one step: the point to walk to and the milliseconds it takes; returns the state.
  virtual int GetNextStep(KOB::Point& point, s32& time) = 0;
  virtual KOB::Point GetCurrentPoint() const = 0;
  virtual bool IsPartial() const = 0;
  virtual KOB::Point GetFinalPoint() const = 0;
  virtual std::vector<KOB::Point> GetGoals() const = 0;
  virtual int GetState() const = 0;
  virtual PathParams GetParams() const = 0;
  // The handle of the object that marks this path's destination; 0 for none.
  virtual s32 GetDestLock() const = 0;
  // Cuts a path not yet started to the given length from its start.
  virtual void LockDestination(s32 distance) = 0;
  virtual bool IntersectsBox(const KOB::Box& box) = 0;
  virtual void Invalidate() = 0;
  virtual bool NeedsReplan() const = 0;
  virtual void Replan() = 0;
  // Waypoints end first; only while the path is not started (otherwise nothing happens).
  virtual void GetWaypoints(std::vector<KOB::Point>& out, bool& partial) const = 0;
  virtual void SetWaypoints(const std::vector<KOB::Point>& points, bool partial) = 0;
};

class IPathfinder : public KOB::IPersistent {
 public:
  const u64 m_Serial = NextPathObjectSerial();

  // A new path from start to the goals [first, last), owned by the caller; null when none.
  virtual IPath* FindPath(const KOB::Point& start, const KOB::Point* first, const KOB::Point* last,
                          const PathParams& params) = 0;
  virtual IPath* FindPathTo(const KOB::Point& start, const KOB::Point& goal,
                            const PathParams& params) = 0;
  // Passability changed inside box: the live paths crossing it must be planned again.
  virtual void OnAreaChanged(const KOB::Box& box) = 0;
  virtual Realm* GetRealm() const = 0;
  virtual PathCosts* GetCosts() = 0;
  // Once a whole load is read: deletes the waypoint paths its record brought that no walker or
  // lock claimed (no one else would ever delete them).
  virtual void FreeUnclaimedPaths() {}
};

// A pathfinder that a path's record brought in before its owner's reference to it: a walker's
// path on the map comes before the realm's own pathfinders in the realm's record. The realm being
// read (the pathfinder's GetRealm) keeps it until the owner's reference claims it, and refuses
// its own record when one is left unclaimed. Adopting is false when no realm is being read for
// it (no one would own it); claiming is false for a pathfinder no realm keeps so.
bool AdoptLoadedPathfinder(IPathfinder* pathfinder);
bool ClaimLoadedPathfinder(IPathfinder* pathfinder);

// Reads or writes a reference to a pathfinder the caller owns; reading takes one made by this
// read or one a realm kept for its owner, and refuses any other seen before (it has an owner
// already) with KOB::Persist::Exception.
template <class T>
T* PersistOwned(KOB::IPersistStream* stream, T* object) {
  if (stream->IsWriting()) {
    stream->PersistPtr(object);
    return object;
  }
  const u64 before = LastPathObjectSerial();
  T* read = stream->PersistPtr<T>(nullptr);
  if (read && read->m_Serial <= before && !ClaimLoadedPathfinder(read))
    KOB_THROW(KOB::Persist::Exception);
  return read;
}

// Reads or writes a path's reference to the pathfinder that made it, which the realm owns; one
// that this read made goes to the realm being read (AdoptLoadedPathfinder), and is refused and
// deleted when there is none.
template <class T>
T* PersistShared(KOB::IPersistStream* stream, T* object) {
  if (stream->IsWriting()) {
    stream->PersistPtr(object);
    return object;
  }
  const u64 before = LastPathObjectSerial();
  T* read = stream->PersistPtr<T>(nullptr);
  if (read && read->m_Serial > before && !AdoptLoadedPathfinder(read)) {
    stream->Discard(read);
    KOB_THROW(KOB::Persist::Exception);
  }
  return read;
}

// Registers the creators of every pathfinder and path class with the persistence factory;
// idempotent.
void RegisterPathfindingFactories();

}  // namespace TAZ
