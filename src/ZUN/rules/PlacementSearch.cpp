// The per-frame position step of the construction tool: the nearest-valid search in fixed
// directions, bisection of the boundary, and the remembered positions that keep a found spot
// while the pointer stays near.
#include <algorithm>
#include <optional>

#include "KOB/crTerminal.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/ConstructionState.h"
#include "ZUN/rules/Constructor.h"

namespace ZUN {

using KOB::Point;

namespace {

constexpr int kVkControl = 0x11;

std::optional<Point> g_LastPointer, g_LastFound;

void Forget() {
  g_LastPointer.reset();
  g_LastFound.reset();
}

void AppendAll(const TAZ::ObjList& from, std::deque<TAZ::Handle>& to) {
  for (const TAZ::Handle& h : from.Handles()) to.push_back(h);
}

// Empties the search cache and switches it off, also when a check throws.
struct CacheScope {
  ~CacheScope() {
    SearchCache::List().clear();
    SearchCache::SetOn(false);
  }
};

}  // namespace

void ConstructionCursor::ForgetPositions() { Forget(); }

Point PlacementRequest::Bisect(PlacementRequest& r, const Point& from, const Point& to) {
  const float dx = float(to.x) - float(from.x), dy = float(to.y) - float(from.y);
  // Offsets stay within the 32-bit range of the two points' difference.
  auto offset = [](float v) { return s32(std::clamp(v, -2147483520.0f, 2147483520.0f)); };
  auto at = [&](float t) {
    return ClampToPlayableGround(Point(s32(KOB::u32(from.x) + KOB::u32(offset(dx * t))),
                                       s32(KOB::u32(from.y) + KOB::u32(offset(dy * t))), from.z));
  };
  float lo = 0, hi = 1;
  Point last = from;
  // Each round halves the interval; it ends once a probe lands within 10 units of the last.
  for (;;) {
    const float mid = (lo + hi) / 2;
    const Point q = at(mid);
    if (q.DistSq2D(last) < 100) break;
    last = q;
    r.position = q;
    if (VerifyWithParts(r))
      lo = mid;
    else
      hi = mid;
  }
  r.position = at(lo);
  return r.position;
}

bool PlacementRequest::FindNearestValid(PlacementRequest& r, bool state) {
  CacheScope scope;
  SearchCache::List().clear();
  {
    // The checks run on the request's realm, else the current one (the realm the verify script
    // receives); the cache must come from that same realm.
    PlacementRequest around(r);
    around.realm = r.GetRealm();
    Constructor c(around, -1, true);
    c.FindLevelNeighbours();
    AppendAll(c.Blocking(), SearchCache::List());
    AppendAll(c.LevelNeighbours(), SearchCache::List());
  }
  SearchCache::SetOn(true);
  const Point s = ClampToPlayableGround(r.position);
  Point best = s;
  static const s32 kDirections[8][2] = {{10, 0}, {-10, 0}, {0, 10},  {0, -10},
                                        {7, 7},  {-7, -7}, {7, -7}, {-7, 7}};
  bool done = false;
  for (s32 step = 450; step >= 112 && !done; step /= 2)
    for (const auto& d : kDirections) {
      const Point c = ClampToPlayableGround(
          Point(s32(KOB::u32(s.x) + KOB::u32(d[0] * step / 10)),
                s32(KOB::u32(s.y) + KOB::u32(d[1] * step / 10)), s.z));
      PlacementRequest probe(r);
      probe.position = c;
      if (VerifyWithParts(probe) != state) {
        best = state ? Bisect(probe, s, c) : Bisect(probe, c, s);
        done = true;
        break;
      }
    }
  SearchCache::List().clear();
  SearchCache::SetOn(false);
  r.position = best;
  if (best == s) return state;
  VerifyWithParts(r);
  return true;
}

bool ConstructionCursor::UpdatePosition(const Point& p) {
  failedConflicts.Handles().clear();
  pointer.position = ClampToPlayableGround(p);
  if (well.IsValid()) return UpdateAqueduct(p);

  const s32 r = PlacementRequest::FindPlaceholder(pointer, placement);
  if (r > 0) return true;
  if (r == 0) {
    if (placement.conflicts.Size() == 0) placement = pointer;
    return false;
  }
  bool state = false;
  const bool ctrl = (KOB::Terminal::GetKeyState(kVkControl) & 0x8000) != 0;
  if (!ctrl) {
    if (PlacementRequest::VerifyWithParts(placement)) {
      g_LastPointer = g_LastFound = placement.position;
      return true;
    }
    CopyObjList(placement.conflicts, failedConflicts);
    state = false;
  }
  if (g_LastPointer && KOB::s64(placement.position.DistSq2D(*g_LastPointer)) < 200 * 200) {
    const Point was = placement.position;
    placement.position = ClampToPlayableGround(*g_LastFound);
    if (PlacementRequest::VerifyWithParts(placement)) return true;
    Forget();
    placement.position = was;
  }
  if (ctrl) {
    state = PlacementRequest::VerifyWithParts(placement);
    CopyObjList(placement.conflicts, failedConflicts);
  }
  const Point start = placement.position;
  const bool result = PlacementRequest::FindNearestValid(placement, state);
  if (result && !(placement.position == start)) {
    g_LastPointer = start;
    g_LastFound = placement.position;
  } else {
    Forget();
  }
  return result;
}

}  // namespace ZUN
