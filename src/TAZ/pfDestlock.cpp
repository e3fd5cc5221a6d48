/*
 * Wraps the paths of another pathfinder so that a walk ends on an unoccupied point, which a lock
 * object then marks. DestlockPF delegates the search, and each DestlockPath owns the inner path it
 * got. Before the first step ComputeLock trims the inner waypoints to a free end and places the
 * lock; later steps pass straight through, with pfFinished turned into pfDestLocked when no free
 * point was found. Waypoints run from the goal at the front to the start at the back, and all
 * trimming relies on that order. Lock objects come from a global provider that may be absent.
 */
#include "TAZ/pfDestlock.h"

#include <algorithm>

#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"

namespace TAZ {

namespace {

IDestlockObjects* g_LockObjects = nullptr;

const KOB::Point kNoPoint{-1, -1, -1};

bool CellUnblocked(const Terrain* t, const KOB::Point& p) {
  // Negative coordinates are refused before the conversion to a cell, and a missing terrain counts
  // as blocked.
  if (!t || p.x < 0 || p.y < 0) return false;
  const PassCell c = PointToPassCell(p);
  return c.x < t->GetPassSize() && c.y < t->GetPassSize() && !(t->PassCell(c.x, c.y) & PASS_BLOCKED);
}

}  // namespace

void SetDestlockObjects(IDestlockObjects* provider) { g_LockObjects = provider; }
IDestlockObjects* GetDestlockObjects() { return g_LockObjects; }

s32 MapObjectHandle(IMapObject* object) {
  GameObject* g = object ? object->AsGameObject() : nullptr;
  return g ? g->GetHandle() : 0;
}

int DLEnumer::Visit(IMapObject* object) {
  if (object == m_Ignore) return kGoOn;
  // The zero test matters: map objects without a game object report handle 0, and would all be
  // ignored if 0 were compared as a lock.
  if (m_IgnoreLock != 0 && MapObjectHandle(object) == m_IgnoreLock) return kGoOn;
  free = false;
  return kStop;
}

int Enumer::Visit(IMapObject* object) {
  if (object == m_Walker) return kGoOn;
  blocked = true;
  return kStop;
}

bool CanDestlockExcept(IMap* map, const KOB::Point& p, s32 radius, const IMapObject* ignore,
                       s32 ignoreLock) {
  if (!map) return true;
  DLEnumer e(ignore, ignoreLock);
  map->EnumerateCircle(p.x, p.y, p.z, radius, &e);
  return e.free;
}

bool CanDestlock(IMap* map, const KOB::Point& p, s32 radius) {
  return CanDestlockExcept(map, p, radius, nullptr, 0);
}

PassCell FindDestlockableCell(Realm* realm, const PassCell& cell, s32 radius, bool checkBlocked) {
  const Terrain* t = realm ? realm->GetTerrain() : nullptr;
  if (!t) return kInvalidCell;
  const s32 size = t->GetPassSize();
  IMap* map = realm->GetMap();
  return SearchDestlockRings(cell, size, [&](s32 x, s32 y) {
    // Rings around a cell near the edge run off the grid. The unsigned comparison catches negative
    // coordinates as well as those past the end.
    if (u32(x) >= u32(size) || u32(y) >= u32(size)) return false;
    if (checkBlocked && (t->PassCell(x, y) & PASS_BLOCKED)) return false;
    return CanDestlock(map, PassCellToPoint({x, y}), radius);
  });
}

DestlockPath::DestlockPath(DestlockPF* pathfinder, IPath* inner)
    : m_Pathfinder(pathfinder), m_Inner(inner) {
  if (m_Inner) m_Inner->m_Claimed = true;
}

DestlockPath::~DestlockPath() {
  delete m_Inner;
  DeleteLock();
}

void DestlockPath::DeleteLock() {
  // The object may be gone already, so the handle is checked first. It is zeroed in any case,
  // which makes a second call harmless.
  if (m_Lock != 0 && g_LockObjects && g_LockObjects->IsValid(m_Lock)) g_LockObjects->Delete(m_Lock);
  m_Lock = 0;
}

bool DestlockPath::IsStarted() const { return m_Inner && m_Inner->GetState() != pfNotStarted; }

void DestlockPath::ComputeLock() {
  if (!m_Inner) return;
  std::vector<KOB::Point> wp;
  bool partial = false;
  m_Inner->GetWaypoints(wp, partial);
  if (wp.empty()) return;
  const s32 radius = m_Inner->GetParams().radius;
  Realm* realm = m_Pathfinder ? m_Pathfinder->GetRealm() : nullptr;
  IMap* map = realm ? realm->GetMap() : nullptr;
  const Terrain* terrain = realm ? realm->GetTerrain() : nullptr;
  KOB::Point b = wp.front();
  // A path of one waypoint has nothing to shorten, so it is accepted without asking whether the
  // point is free.
  if (wp.size() <= 1 || CanDestlock(map, b, radius)) {
    m_Locked = false;
  } else {
    m_Locked = true;
    for (size_t i = 0; m_Locked && i + 1 < wp.size(); ++i) {
      const KOB::Point from = wp[i], to = wp[i + 1];
      const s64 dx = s64(to.x) - from.x, dy = s64(to.y) - from.y;
      const s64 len = Length2D(dx, dy);
      // Each leg is sampled every 50 units from its goal side. A straight leg of 170 units gives n
      // = 3 and tests offsets 0, 50 and 100; a leg under 100 tests only its front point. The
      // path's start itself is not tested.
      const s64 n = std::max<s64>(1, len / 50);
      const s64 sx = len > 0 ? dx * 50 / len : 0, sy = len > 0 ? dy * 50 / len : 0;
      for (s64 k = 0; k < n; ++k) {
        const KOB::Point p =
            k == 0 ? from : KOB::Point(s32(from.x + k * sx), s32(from.y + k * sy));
        if (!CellUnblocked(terrain, p) || !CanDestlock(map, p, radius)) continue;
        m_Locked = false;
        b = p;
        // Drops the waypoints nearer the goal than this leg and moves the leg's front to p. With i
        // = 2 of five waypoints, three remain and p is the new end.
        wp.erase(wp.begin(), wp.begin() + s64(i));
        wp.front() = p;
        break;
      }
    }
    // Nothing along the way is free: only the start end is kept, and the lock goes there too.
    if (m_Locked) {
      b = wp.back();
      wp.assign(1, b);
    }
    m_Inner->SetWaypoints(wp, !m_Locked);
  }
  if (!g_LockObjects) return;
  if (m_Lock == 0 || !g_LockObjects->IsValid(m_Lock)) m_Lock = g_LockObjects->Create(realm);
  if (m_Lock != 0) g_LockObjects->Place(m_Lock, b);
}

int DestlockPath::GetNextStep(KOB::Point& point, s32& time) {
  // Replanning comes first because it swaps the inner path and deletes the lock; a fresh path that
  // has not started then gets its own lock below.
  if (NeedsReplan()) Replan();
  if (!m_Inner) return pfFailed;
  if (!IsStarted()) ComputeLock();
  const int s = m_Inner->GetNextStep(point, time);
  return s == pfFinished && m_Locked ? pfDestLocked : s;
}

int DestlockPath::GetState() const {
  if (!m_Inner) return pfFailed;
  const int s = m_Inner->GetState();
  return s == pfFinished && m_Locked ? pfDestLocked : s;
}

KOB::Point DestlockPath::GetCurrentPoint() const {
  return m_Inner ? m_Inner->GetCurrentPoint() : kNoPoint;
}

KOB::Point DestlockPath::GetFinalPoint() const {
  return m_Inner ? m_Inner->GetFinalPoint() : kNoPoint;
}

std::vector<KOB::Point> DestlockPath::GetGoals() const {
  return m_Inner ? m_Inner->GetGoals() : std::vector<KOB::Point>();
}

PathParams DestlockPath::GetParams() const {
  return m_Inner ? m_Inner->GetParams() : PathParams();
}

// Shortens the path to the given distance from its start, and only before the first step. With
// legs of 100 and 200 and a distance of 150, the first leg leaves 50, so the end is cut 50 units
// into the second. A distance beyond the whole length keeps every waypoint.
void DestlockPath::LockDestination(s32 distance) {
  if (!m_Inner || IsStarted()) return;
  std::vector<KOB::Point> wp;
  bool partial = false;
  m_Inner->GetWaypoints(wp, partial);
  if (wp.size() != 1 && !wp.empty()) {
    s64 left = std::max(distance, 0);
    // From the start end (the back) towards the goal end (the front).
    for (size_t i = wp.size() - 1; i > 0; --i) {
      const KOB::Point near = wp[i], far = wp[i - 1];
      const s64 dx = s64(far.x) - near.x, dy = s64(far.y) - near.y;
      const s64 len = Length2D(dx, dy);
      if (left <= len) {
        const KOB::Point cut = len > 0 ? KOB::Point(s32(near.x + dx * left / len),
                                                    s32(near.y + dy * left / len))
                                       : near;
        wp.erase(wp.begin(), wp.begin() + s64(i - 1));
        wp.front() = cut;
        break;
      }
      left -= len;
    }
  }
  m_Inner->SetWaypoints(wp, false);
}

void DestlockPath::Replan() {
  if (!m_Inner) {
    DeleteLock();
    return;
  }
  // Position, parameters and goals are copied out before the inner path that holds them is
  // deleted. If the search then yields nothing, m_Inner stays null and the state reads pfFailed.
  const KOB::Point current = m_Inner->GetCurrentPoint();
  const PathParams params = m_Inner->GetParams();
  const std::vector<KOB::Point> goals = m_Inner->GetGoals();
  delete m_Inner;
  m_Inner = nullptr;
  DeleteLock();
  m_Locked = false;
  if (!m_Pathfinder || goals.empty()) return;
  IPath* fresh = m_Pathfinder->FindPath(current, goals.data(), goals.data() + goals.size(), params);
  // The search returns a complete DestlockPath, of which only the inner path is wanted. Clearing
  // the donor's pointer keeps its destructor from deleting that path.
  if (auto* d = dynamic_cast<DestlockPath*>(fresh)) {
    m_Inner = d->m_Inner;
    d->m_Inner = nullptr;
  }
  if (m_Inner) m_Inner->m_Claimed = true;
  delete fresh;
}

void DestlockPath::Persist(KOB::IPersistStream* stream) {
  DestlockPF* pf = PersistShared(stream, m_Pathfinder);
  // The inner path may have appeared before (among its pathfinder's live paths); it must be a
  // waypoint path that no other lock owns.
  IPath* inner = stream->PersistPtr(m_Inner);
  if (!stream->IsWriting()) {
    if (inner && (inner->m_Claimed || dynamic_cast<DestlockPath*>(inner))) {
      stream->Discard(inner);
      KOB_THROW(KOB::Persist::Exception);
    }
    // Assigned only after the check above, so a refused inner path is never deleted by this
    // object's destructor.
    m_Pathfinder = pf;
    m_Inner = inner;
    if (m_Inner) m_Inner->m_Claimed = true;
  }
  Handle lock{m_Lock};
  lock.Persist(stream);
  m_Lock = lock.value;
  u8 locked = m_Locked;
  stream->PersistU8(&locked);
  m_Locked = locked != 0;
}

DestlockPF::~DestlockPF() { delete m_Inner; }

IPath* DestlockPF::FindPath(const KOB::Point& start, const KOB::Point* first,
                            const KOB::Point* last, const PathParams& params) {
  IPath* inner = m_Inner ? m_Inner->FindPath(start, first, last, params) : nullptr;
  // The wrapper takes over the inner path; a failed search gives null, not an empty wrapper.
  return inner ? new DestlockPath(this, inner) : nullptr;
}

void DestlockPF::Persist(KOB::IPersistStream* stream) {
  IPathfinder* inner = PersistOwned(stream, m_Inner);
  if (!stream->IsWriting()) m_Inner = inner;
}

}  // namespace TAZ
