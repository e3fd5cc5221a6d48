/*
 * Walks units along paths and offers this to scripts as latent natives. The first call of a Goto
 * function requests a path and leaves it on the walker; UpdatePathRequest then takes one step per
 * call, starts the move and returns how long to sleep before the next. A negative sleep ends the
 * call with the result beside it. RunLatent carries the state between calls in a block on the
 * script's data stack, while the path and the failure counters stay with the walker.
 */
#include "TAZ/pfMove.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/crMath.h"
#include "TAZ/geMap.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"

namespace TAZ {

namespace {

// In pfFailTime this means that no run of failures is being timed.
constexpr s32 kNoMemberTime = 0x7FFFFFFF;
const char kFailCount[] = "pfFailCount";
const char kFailTime[] = "pfFailTime";

IMovementWorld* g_World = nullptr;

bool SameXY(const KOB::Point& a, const KOB::Point& b) { return a.x == b.x && a.y == b.y; }

// Saturates at the 32-bit limits instead of wrapping, so an oversized product keeps its sign.
s32 Clamp32(s64 v) { return s32(std::clamp<s64>(v, INT32_MIN, INT32_MAX)); }

// Same count and every destination present among the goals.
bool SameGoals(const std::vector<KOB::Point>& goals, const KOB::Point* first,
               const KOB::Point* last) {
  if (goals.size() != size_t(last - first)) return false;
  for (const KOB::Point* p = first; p != last; ++p)
    if (std::find(goals.begin(), goals.end(), *p) == goals.end()) return false;
  return true;
}

void Stand(IWalker& w) {
  // The standing flag is added only on the change to idle; UpdatePathRequest removes it when the
  // walk state begins.
  if (w.InIdleState()) return;
  w.SetIdleState();
  w.AddMapFlags(kStandingFlag);
}

// Whether another walker stands within the radius of p.
bool MeetsObject(IWalker& w, const KOB::Point& p, s32 radius) {
  IMap* map = w.GetMap();
  if (!map) return false;
  Enumer e(w.GetMapObject());
  map->EnumerateCircle(p.x, p.y, p.z, radius, &e);
  return e.blocked;
}

bool FreeCandidate(IWalker& w, const KOB::Point& p, s32 radius) {
  Realm* realm = w.GetRealm();
  const Terrain* t = realm ? realm->GetTerrain() : nullptr;
  // Off-map points and a missing terrain count as not free, so a sidestep never leaves the grid.
  if (!t || p.x < 0 || p.y < 0) return false;
  const PassCell c = PointToPassCell(p);
  if (c.x >= t->GetPassSize() || c.y >= t->GetPassSize()) return false;
  if (t->PassCell(c.x, c.y) & PASS_BLOCKED) return false;
  return !MeetsObject(w, p, radius);
}

IPathfinder* PathfinderOf(IWalker& w, bool straightLine) {
  Realm* realm = w.GetRealm();
  if (!realm) return nullptr;
  return straightLine ? realm->GetStraightLinePF() : realm->GetPathfinder();
}

bool TimeIsUp(IWalker& w, s32 start, s32 timeout) {
  // The difference is taken in 64 bits and cannot overflow. A call exactly timeout after the start
  // still goes on.
  return s64(w.GetTime()) - s64(start) > s64(timeout);
}

}  // namespace

PathParams WalkingParams(IWalker& w) {
  PathParams p;
  // Scale and speed are percentages: a length of 150 at scale 80 gives 120, and a duration of 600
  // at speed 150 gives 400. Results below 1 fall back to 120 and 500, and the divisor is kept at 1
  // or more.
  const s64 length = s64(w.GetWalkStepLength()) * w.GetScale() / 100;
  p.stepLength = length < 1 ? 120 : Clamp32(length);
  const s64 time = s64(w.GetWalkAnimDuration()) * 100 / std::max(w.GetAnimSpeedModifier(), 1);
  p.stepTime = time < 1 ? 500 : Clamp32(time);
  p.radius = w.GetRadius();
  p.stat = w.GetMemberInt("pfclass");
  return p;
}

bool StartPathRequest(IPathfinder* pf, IWalker& w, const KOB::Point* first,
                      const KOB::Point* last) {
  const PathParams params = WalkingParams(w);
  const KOB::Point pos = w.GetPos();
  // A path already under way from this very position, with equal parameters and goals, is kept. A
  // script that repeats its call after a timeout thus continues the walk without a new search.
  if (IPath* p = w.GetPath()) {
    if (p->GetState() == pfInProgress && SameXY(p->GetCurrentPoint(), pos) &&
        p->GetParams() == params && SameGoals(p->GetGoals(), first, last))
      return true;
  }
  // The walker ends with the new path or with none; UpdatePathRequest reads a missing path as a
  // failed request.
  w.SetPath(nullptr);
  IPath* path = pf && first != last ? pf->FindPath(pos, first, last, params) : nullptr;
  w.SetPath(path);
  return path != nullptr;
}

bool CanDestlockFor(IWalker& w, const KOB::Point& p) {
  if (!w.GetRealm()) return false;
  IPath* path = w.GetPath();
  // The walker's own body and the lock of its own path must not make a place look taken. Without a
  // path the lock handle is 0, which ignores no lock.
  return CanDestlockExcept(w.GetMap(), p, w.GetRadius(), w.GetMapObject(),
                           path ? path->GetDestLock() : 0);
}

PassCell FindDestlockableCellFor(IWalker& w, const PassCell& cell, bool checkBlocked) {
  Realm* realm = w.GetRealm();
  const Terrain* t = realm ? realm->GetTerrain() : nullptr;
  if (!t) return kInvalidCell;
  const s32 size = t->GetPassSize();
  // The same ring search as FindDestlockableCell, but each cell is tested with this walker and its
  // lock left out.
  return SearchDestlockRings(cell, size, [&](s32 x, s32 y) {
    if (u32(x) >= u32(size) || u32(y) >= u32(size)) return false;
    if (checkBlocked && (t->PassCell(x, y) & PASS_BLOCKED)) return false;
    return CanDestlockFor(w, PassCellToPoint({x, y}));
  });
}

DriverStep UpdatePathRequest(KOB::Point& step, IWalker& w, const KOB::Point& destination,
                             KOB::Point& last, s32& stuck, bool sidestep, bool firstCall) {
  if (firstCall) {
    stuck = 0;
    last = w.GetPos();
  }
  IPath* path = w.GetPath();
  if (!path) {
    Stand(w);
    // Ten failures in a row are handled at once; the eleventh sets the counter to -1 and sleeps a
    // second, so a script that retries in a tight loop is slowed down. The next failure then
    // counts as 0. The unsigned sum avoids signed overflow.
    const s32 fails = s32(u32(w.GetMemberInt(kFailCount)) + 1);
    w.SetMemberInt(kFailCount, fails);
    if (fails > 10) {
      w.SetMemberInt(kFailCount, -1);
      return {1000, pfInProgress};
    }
    const s32 since = w.GetMemberInt(kFailTime);
    const s32 now = w.GetGameTime();
    if (since == kNoMemberTime) {
      w.SetMemberInt(kFailTime, now);
      return {-1, pfFailed};
    }
    // The first failure only noted the time. Once failures have lasted kGiveUpMs, the walker is
    // put directly on a free cell near the destination. Only a destination that is exactly that
    // cell's centre counts as pfFinished; without such a cell the call fails.
    if (s64(now) - s64(since) >= kGiveUpMs) {
      const PassCell c = FindDestlockableCellFor(w, PointToPassCell(destination), true);
      if (c.IsValid()) {
        const KOB::Point p = PassCellToPoint(c);
        w.SetPos(p);
        return {-1, p == destination ? pfFinished : pfDestLocked};
      }
    }
    return {-1, pfFailed};
  }

  s32 time = 0;
  // While the walker waits for an obstacle, step still holds the point it could not enter. Asking
  // the path again would skip that point, so only a duration is fetched.
  if (sidestep && stuck > 0) {
    time = w.GetCurrentAnimDuration();
  } else {
    const int s = path->GetNextStep(step, time);
    if (s != pfInProgress) {
      w.SetPath(nullptr);
      // On a first call the walker may already be at its goal, and then its state is left alone.
      if (!firstCall) Stand(w);
      // A failed path is not reported here: the call comes back after a sleep of 0, finds no path
      // and goes through the failure counting above.
      if (s == pfFailed) return {0, pfInProgress};
      w.SetMemberInt(kFailCount, 0);
      w.SetMemberInt(kFailTime, kNoMemberTime);
      return {-1, s};
    }
  }
  const s32 duration = Clamp32(s64(time) * 100 / std::max(w.GetAnimSpeedModifier(), 1));

  // The final point is exempt, because stepping aside there would miss the path's end.
  if (sidestep && !SameXY(step, path->GetFinalPoint())) {
    const s32 radius = w.GetRadius();
    if (MeetsObject(w, step, radius)) {
      // Turns the direction of travel by a right angle and scales it to the radius. Moving 100
      // along x with radius 30 gives px = 0 and py = -30, so the two candidates lie 30 below and
      // 30 above the step in y.
      const s64 vx = s64(step.x) - last.x, vy = s64(step.y) - last.y;
      const s64 len = Length2D(vy, -vx);
      const s64 px = len ? vy * radius / len : 0, py = len ? -vx * radius / len : 0;
      const KOB::Point right(Clamp32(step.x + px), Clamp32(step.y + py), step.z);
      const KOB::Point left(Clamp32(step.x - px), Clamp32(step.y - py), step.z);
      if (FreeCandidate(w, right, radius)) {
        step = right;
        stuck = 0;
      } else if (FreeCandidate(w, left, radius)) {
        step = left;
        stuck = 0;
      } else if (++stuck <= 5) {
        Stand(w);
        return {200, pfInProgress};
      } else {
        stuck = 0;
      }
    } else {
      stuck = 0;
    }
  }

  if (!w.InWalkState()) {
    w.SetWalkState();
    w.RemoveMapFlags(kStandingFlag);
  }
  const s32 now = w.GetTime();
  w.MoveTo(step, now, duration);
  // The turn takes the first third of the step. It needs the previous point, so last is updated
  // only afterwards.
  w.SetOrientation(last.AngleTo(step), now, duration / 3);
  last = step;
  return {duration, pfInProgress};
}

DriverStep GotoLatentCommon(IWalker* w, GotoState& s, const KOB::Point& destination, s32 timeout,
                            bool sidestep, bool straightLine, bool firstCall) {
  if (!w) return {-1, pfFailed};
  if (firstCall) {
    s.startTime = w->GetTime();
    // The result can be ignored, since a failed request leaves no path and UpdatePathRequest deals
    // with that.
    StartPathRequest(PathfinderOf(*w, straightLine), *w, &destination, &destination + 1);
  } else if (TimeIsUp(*w, s.startTime, timeout)) {
    // A timeout ends the call but leaves the path on the walker, where StartPathRequest can pick
    // it up again.
    return {-1, pfInProgress};
  }
  return UpdatePathRequest(s.step, *w, destination, s.last, s.stuck, sidestep, firstCall);
}

DriverStep GotoMilLatent(IWalker* w, MilState& s, const KOB::Point& destination, s32 timeout,
                         bool firstCall) {
  if (!w) return {-1, pfFailed};
  if (firstCall &&
      StartPathRequest(PathfinderOf(*w, false), *w, &destination, &destination + 1)) {
    const s64 length = s64(w->GetWalkStepLength()) * w->GetScale() / 100;
    const s64 time = s64(w->GetWalkAnimDuration()) * 100 / std::max(w->GetAnimSpeedModifier(), 1);
    const s64 step = length > 0 ? length : 120, stepTime = time > 0 ? time : 500;
    // This variant checks no clock; it cuts the path to what can be walked in the time. Steps of
    // 120 every 500 ms with a timeout of 2000 give 480 units. A kept path that has already started
    // is not cut.
    w->GetPath()->LockDestination(Clamp32(step * timeout / stepTime));
  }
  return UpdatePathRequest(s.step, *w, destination, s.last, s.stuck, true, firstCall);
}

DriverStep GotoSpotLatent(IWalker* w, SpotState& s, const std::vector<KOB::Point>& spots,
                          s32 timeout, bool firstCall) {
  if (!w) return {-1, pfFailed};
  if (firstCall) {
    s.startTime = w->GetTime();
    if (spots.empty()) return {-1, pfFailed};
    // The search gets every spot, but the fallback for lasting failure needs a single destination
    // and uses the first.
    s.destination = spots.front();
    StartPathRequest(PathfinderOf(*w, false), *w, spots.data(), spots.data() + spots.size());
  } else if (TimeIsUp(*w, s.startTime, timeout)) {
    return {-1, pfInProgress};
  }
  return UpdatePathRequest(s.step, *w, s.destination, s.last, s.stuck, true, firstCall);
}

void SetMovementWorld(IMovementWorld* world) { g_World = world; }

namespace {

using TAZSC::CInterpreter;

constexpr u32 kObjectBytes = 8, kPointBytes = 12, kIntBytes = 4;

IMovementWorld* World() { return g_World ? g_World : GetObjectMovementWorld(); }
IWalker* Walker(s32 handle) { return World()->ResolveWalker(handle); }

s32 ReadS32(const u8* at) {
  // Copied bytewise because arguments on the script stack need not be aligned.
  s32 v;
  std::memcpy(&v, at, 4);
  return v;
}
KOB::Point ReadPoint(const u8* at) {
  s32 v[3];
  std::memcpy(v, at, sizeof v);
  return {v[0], v[1], v[2]};
}

// The arguments, the state block and the first-call byte of a latent call on top of the stack.
// Runs body(args, state, first) and either finishes the call (dropping all of it and pushing the
// result) or leaves it for the next wake with the sleep time set.
template <class State, class Body>
s32 RunLatent(CInterpreter& in, u32 argBytes, Body body) {
  const u32 frame = argBytes + u32(sizeof(State)) + 1;
  u8* top = in.Top();
  // The frame must fit on the stack before any of it is read; otherwise the script is stopped.
  if (!top || u32(top - in.DataStart()) < frame) {
    in.Fault();
    return TAZSC::kNativeKill;
  }
  u8* args = top - frame;
  u8* block = top - 1 - sizeof(State);
  const bool first = top[-1] != 0;
  State state;
  // On the first call the block is not read; the drivers set the start time, last and stuck
  // themselves.
  if (!first) std::memcpy(&state, block, sizeof state);
  const DriverStep r = body(args, state, first);
  if (r.sleep < 0) {
    in.Drop(frame);
    in.PushInt(r.result);
    return TAZSC::kNativeDone;
  }
  std::memcpy(block, &state, sizeof state);
  in.SetSleepTime(u32(r.sleep));
  return TAZSC::kNativeNotFinished;
}

template <bool kSidestep, bool kStraight>
s32 GotoNative(CInterpreter& in) {
  // Offsets are 0 for the object, 8 for the point and 20 for the timeout. An object takes eight
  // bytes, of which the first four are read as the handle.
  return RunLatent<GotoState>(in, kObjectBytes + kPointBytes + kIntBytes,
                              [](const u8* a, GotoState& s, bool first) {
                                IWalker* w = Walker(ReadS32(a));
                                return GotoLatentCommon(w, s, ReadPoint(a + kObjectBytes),
                                                        ReadS32(a + kObjectBytes + kPointBytes),
                                                        kSidestep, kStraight, first);
                              });
}

s32 GotoMilNative(CInterpreter& in) {
  return RunLatent<MilState>(in, kObjectBytes + kPointBytes + kIntBytes,
                             [](const u8* a, MilState& s, bool first) {
                               return GotoMilLatent(Walker(ReadS32(a)), s,
                                                    ReadPoint(a + kObjectBytes),
                                                    ReadS32(a + kObjectBytes + kPointBytes), first);
                             });
}

s32 GotoSpotNative(CInterpreter& in) {
  return RunLatent<SpotState>(
      in, kObjectBytes * 2 + kIntBytes * 2, [](const u8* a, SpotState& s, bool first) {
        IWalker* w = Walker(ReadS32(a));
        std::vector<KOB::Point> spots;
        // Spots are looked up on the first call only, since the path keeps its goals afterwards. A
        // null walker skips the lookup and fails in GotoSpotLatent.
        if (first && w &&
            !World()->GetSpotPositions(ReadS32(a + kObjectBytes), ReadS32(a + 2 * kObjectBytes),
                                       spots))
          return DriverStep{-1, pfFailed};
        return GotoSpotLatent(w, s, spots, ReadS32(a + 2 * kObjectBytes + kIntBytes), first);
      });
}

void Latent(TAZSC::NativeHandler handler, u16 size, const char* prototype) {
  // A failed registration is logged and the remaining natives are still registered.
  if (!TAZSC::RegisterLatentNative(handler, size, prototype))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared: %s\n", prototype);
}

}  // namespace

void RegisterMovementNatives() {
  Latent(GotoNative<true, false>, 32, "int object::GotoLowLevel(object this, point ptDest, int timeout)");
  // Differs from GotoLowLevel only in walking on without sidestepping; GotoStraightLine below
  // sidesteps but takes its path from the straight-line pathfinder.
  Latent(GotoNative<false, false>, 32,
         "int object::GotoLowLevelNoCA(object this, point ptDest, int timeout)");
  Latent(GotoNative<true, true>, 32,
         "int object::GotoStraightLine(object this, point ptDest, int timeout)");
  Latent(GotoSpotNative, 44,
         "int object::GotoSpotLowLevel(object this, object target, int spotType, int timeout)");
  Latent(GotoMilNative, 28, "int object::GotoMilLowLevel(object this, point ptDest, int timeout)");
  const struct {
    const char* name;
    s32 value;
  } constants[] = {{"pfNotStarted", pfNotStarted}, {"pfInProgress", pfInProgress},
                   {"pfFinished", pfFinished},     {"pfDestLocked", pfDestLocked},
                   {"pfFailed", pfFailed}};
  // Gives scripts the names of the result codes the natives return; a non-null return is the error
  // text.
  for (const auto& c : constants)
    if (const char* error = TAZSC::RegisterIntConstant(c.name, c.value))
      KOB_ERROR(TAZSC::g_CatScript, "Constant not declared (%s): %s\n", error, c.name);
}

}  // namespace TAZ
