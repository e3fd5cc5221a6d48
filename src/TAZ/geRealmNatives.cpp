// Script natives on realms: the folder, suspending passability rebuilds, destination-lock
// tests, passable and lockable points near a point, and the length of a path.
#include <algorithm>
#include <memory>
#include <string>

#include "KOB/crDebug.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfMove.h"
#include "TAZ/pfPathfinder.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scValueNatives.h"

namespace TAZ {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

namespace {

using TAZSC::Args::PopHandle;

// Answer of the point natives when there is no realm, terrain or matching cell, so a script gets a
// point in every case.
constexpr KOB::Point kInvalidPoint{-1, -1, -1};

// The realm a handle names; null for a dead handle or a game object that is no realm.
Realm* AsRealm(s32 handle) { return dynamic_cast<Realm*>(GameObject::FromHandle(handle)); }

// Null without a session, so the natives that take no realm argument test it before use.
Realm* CurrentRealm() {
  GameSession* session = GetCurrentSession();
  return session ? session->GetRealm() : nullptr;
}

// Turns a search result into a world point: cell (3, 2) becomes (3 * kPassCellSize + 25, 2 *
// kPassCellSize + 25) with the height unset. The searches report "nothing found" as an invalid
// cell, which becomes the invalid point here.
KOB::Point CellCentre(const PassCell& c) {
  if (!c.IsValid()) return kInvalidPoint;
  return KOB::Point(c.x * kPassCellSize + 25, c.y * kPassCellSize + 25, KOB::kNoHeight);
}

// A string is pushed on the error path too: the prototype promises a result, and the script goes
// on after the report.
s32 Folder(CInterpreter& in) {
  Realm* realm = AsRealm(PopHandle(in));
  std::string text = "--invalid folder--";
  if (realm) {
    text = realm->GetFolder();
  } else {
    TAZSC::ReportScriptError(in, "Invalid object in function object::folder");
  }
  TAZSC::Args::PushText(in, text.c_str(), text.size());
  return kNativeDone;
}
// A handle that is no realm is ignored here and in both resume natives, with no script error.
s32 SuspendPassEdits(CInterpreter& in) {
  if (Realm* realm = AsRealm(PopHandle(in))) realm->SuspendPassEdits();
  return kNativeDone;
}
s32 ResumePassEdits(CInterpreter& in) {
  // Without a box the whole map is rebuilt; the overload with a box limits the work to the area
  // that changed.
  if (Realm* realm = AsRealm(PopHandle(in))) realm->ResumePassEdits(realm->GetMapBox());
  return kNativeDone;
}
s32 ResumePassEditsBox(CInterpreter& in) {
  // Arguments come off the stack last first, so the pops run against the order of the prototype:
  // the box, then the handle. The same holds for every native here, and swapping two pops would
  // misread both.
  const KOB::Box box = TAZSC::Args::PopBox(in);
  if (Realm* realm = AsRealm(PopHandle(in))) realm->ResumePassEdits(box);
  return kNativeDone;
}
s32 IsPassEditSuspended(CInterpreter& in) {
  Realm* realm = AsRealm(PopHandle(in));
  in.PushBool(realm && realm->IsPassEditSuspended());
  return kNativeDone;
}
// Measures the path by walking it to its end and adding up the steps, so the cost grows with its
// length. The result is -1 for a bad handle, a realm without a pathfinder, no path, or a walk that
// fails on the way.
s32 GetPathDistance(CInterpreter& in) {
  const KOB::Point dst = TAZSC::Args::PopPoint(in);
  const KOB::Point src = TAZSC::Args::PopPoint(in);
  Realm* realm = AsRealm(PopHandle(in));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::GetPathDistance");
    in.PushInt(-1);
    return kNativeDone;
  }
  IPathfinder* pf = realm->GetPathfinder();
  PathParams params;
  // Fixed walking values, since no object is given: the sum is that of a path walked with a step
  // length of 120.
  params.stepLength = 120;
  params.stepTime = 400;
  params.stat = 2;
  std::unique_ptr<IPath> path(pf ? pf->FindPathTo(src, dst, params) : nullptr);
  if (!path) {
    in.PushInt(-1);
    return kNativeDone;
  }
  KOB::s64 sum = 0;
  KOB::Point prev = src;
  int state = pfInProgress;
  // A path ends; the bound keeps a faulty one from holding the script forever.
  for (int guard = 0; state == pfInProgress && guard < 1000000; ++guard) {
    // A call that takes no step (the end, a failure) leaves the point where the walk stands.
    KOB::Point p = prev;
    s32 time = 0;
    state = path->GetNextStep(p, time);
    // The height difference counts only when both ends have a height. From (0, 0, 0) to (30, 40,
    // 120) the squares are 2500 + 14400 = 16900, a step of 130; with one height unset it is 50.
    KOB::u64 d = KOB::u64(prev.DistSq2D(p));
    if (prev.z != KOB::kNoHeight && p.z != KOB::kNoHeight) {
      // Widened before subtracting, as the difference of two 32-bit heights may not fit in 32
      // bits.
      const KOB::s64 dz = KOB::s64(prev.z) - p.z;
      d += KOB::u64(dz * dz);
    }
    sum += KOB::s64(ISqrt64(d));
    prev = p;
  }
  // A failure discards the length summed so far. A walk stopped by the guard still returns its
  // sum, and a sum too large for a script int is capped instead of wrapping to a negative length.
  in.PushInt(state == pfFailed ? -1 : s32(std::min<KOB::s64>(sum, 0x7FFFFFFF)));
  return kNativeDone;
}
// Makes the path visible by leaving a "PathNode" object on the realm at each point walked. Nothing
// here removes the nodes again.
s32 AddPathTrace(CInterpreter& in) {
  const s32 step = in.PopInt();
  const KOB::Point dst = TAZSC::Args::PopPoint(in);
  const KOB::Point src = TAZSC::Args::PopPoint(in);
  Realm* realm = AsRealm(PopHandle(in));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::AddPathTrace");
    return kNativeDone;
  }
  IPathfinder* pf = realm->GetPathfinder();
  PathParams params;
  params.stepLength = step;
  std::unique_ptr<IPath> path(pf ? pf->FindPathTo(src, dst, params) : nullptr);
  // With no path at all there are no nodes and no log line; the message below is for a walk that
  // fails after it began.
  if (!path) return kNativeDone;
  int state = pfInProgress;
  // The point a call gives stays for the next one, which may take no step (the end, a failure).
  KOB::Point p = src;
  for (int guard = 0; state == pfInProgress && guard < 100000; ++guard) {
    s32 time = 0;
    state = path->GetNextStep(p, time);
    // A node is placed after every call, also the one that ends or fails the walk, so the last
    // point can carry two nodes. A creation that yields no live object is passed over and the walk
    // goes on.
    if (GameObject* node = GameObject::FromHandle(CreateObject(realm, "PathNode"))) node->SetPos(p);
  }
  if (state == pfFailed && KOB::Debug::g_CatDebug.enabled) {
    KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
    KOB::Debug::Log(KOB::Debug::g_CatDebug, "Pathfinding failed: there is no path to (%d,%d,%d)",
                    dst.x, dst.y, dst.z);
  }
  return kNativeDone;
}

// Walks an object along a path for a span of time in one step; the path's state.
s32 GotoFastForward(CInterpreter& in) {
  static const KOB::Atom pfclass("pfclass");
  const s32 time = in.PopInt();
  const KOB::Point dst = TAZSC::Args::PopPoint(in);
  // The realm is taken from the object itself. A dead handle, an object on no realm and a realm
  // without pathfinders all end in the same error and pfFailed.
  GameObject* o = GameObject::FromHandle(PopHandle(in));
  Realm* realm = o ? o->GetRealm() : nullptr;
  IPathfinder* pf = realm ? realm->GetPathfinder() : nullptr;
  if (!pf) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::GotoFastForward");
    in.PushInt(pfFailed);
    return kNativeDone;
  }
  PathParams params;
  const Entity* entity = o->GetEntity();
  // The walk uses the object's own pace: the step length of its present state and the duration of
  // its current animation, both read once and kept for the whole span.
  params.stepLength = entity ? entity->GetStepLength(o->GetState()) : 0;
  params.stepTime = o->GetCurrentAnimDuration();
  params.radius = o->GetRadius();
  params.stat = o->GetClass() ? o->GetClassInstance().GetMemberInt(pfclass) : s32(0x80000001);
  std::unique_ptr<IPath> path(pf->FindPathTo(o->GetPos(), dst, params));
  if (!path) {
    in.PushInt(pfFailed);
    return kNativeDone;
  }
  // No time, no step: the object stays where it stands.
  KOB::Point last = o->GetPos();
  int state = pfInProgress;
  // The step that uses up the time is taken whole. With time 1000 and steps of 400, remaining goes
  // 600, 200, -200: three steps, so the object may end up to one step ahead of its time.
  KOB::s64 remaining = time;
  for (int guard = 0; remaining > 0 && state == pfInProgress && guard < 1000000; ++guard) {
    s32 stepTime = 0;
    state = path->GetNextStep(last, stepTime);
    remaining -= stepTime;
  }
  path.reset();
  // The object moves once, straight to the last point reached, without visiting those between.
  // This holds for a failed walk too, which leaves it where the path broke off.
  o->SetPos(last);
  // pfInProgress tells the script that the time ran out before the path did; a time of 0 or less
  // gives it as well.
  in.PushInt(state);
  return kNativeDone;
}

// A bad realm handle simply answers false, whereas the object form below also reports an error.
s32 CanDestlockRealm(CInterpreter& in) {
  const s32 radius = in.PopInt();
  const KOB::Point p = TAZSC::Args::PopPoint(in);
  Realm* realm = AsRealm(PopHandle(in));
  in.PushBool(realm && CanDestlock(realm->GetMap(), p, radius));
  return kNativeDone;
}
s32 CanDestlockObject(CInterpreter& in) {
  const KOB::Point p = TAZSC::Args::PopPoint(in);
  IWalker* w = GetObjectMovementWorld()->ResolveWalker(PopHandle(in));
  if (!w) TAZSC::ReportScriptError(in, "Invalid object in function object::CanDestlock");
  // The test of w comes first, so after the error the script still gets false and no null walker
  // is used.
  in.PushBool(w && CanDestlockFor(*w, p));
  return kNativeDone;
}
s32 PassablePointNearby(CInterpreter& in) {
  const KOB::Point p = TAZSC::Args::PopPoint(in);
  Realm* realm = CurrentRealm();
  KOB::Point out = kInvalidPoint;
  // The search starts at the cell under p. The answer is a cell centre without a height, so it can
  // differ from p even where p's own cell is the one found.
  if (realm && realm->GetTerrain())
    out = CellCentre(
        FindNearestPassableCell(realm->GetTerrain(), PointToPassCell(p), kAnyPassDistance));
  TAZSC::Args::PushPoint(in, out);
  return kNativeDone;
}
s32 DestlockablePointNearby(CInterpreter& in) {
  const bool check = in.PopBool();
  const s32 radius = in.PopInt();
  const KOB::Point p = TAZSC::Args::PopPoint(in);
  Realm* realm = CurrentRealm();
  KOB::Point out = kInvalidPoint;
  if (realm && realm->GetTerrain())
    out = CellCentre(FindDestlockableCell(realm, PointToPassCell(p), radius, check));
  TAZSC::Args::PushPoint(in, out);
  return kNativeDone;
}

// Takes no radius, as the search is made for the walker itself. A handle that is no walker is an
// error; a walker on no realm quietly gets the invalid point.
s32 DestlockablePointNearbyObject(CInterpreter& in) {
  const bool check = in.PopBool();
  const KOB::Point p = TAZSC::Args::PopPoint(in);
  IWalker* w = GetObjectMovementWorld()->ResolveWalker(PopHandle(in));
  KOB::Point out = kInvalidPoint;
  if (!w)
    TAZSC::ReportScriptError(in, "Invalid object in function object::GetDestlockablePointNearby");
  else if (w->GetRealm())
    out = CellCentre(FindDestlockableCellFor(*w, PointToPassCell(p), check));
  TAZSC::Args::PushPoint(in, out);
  return kNativeDone;
}

}  // namespace

// Ties each handler to its script prototype. Several names appear twice and differ only in their
// parameters, so a prototype must keep matching what its handler pops and pushes.
void RegisterRealmNatives() {
  struct Entry {
    TAZSC::NativeHandler handler;
    const char* prototype;
  };
  static const Entry kNatives[] = {
      {Folder, "string object::folder(object this)"},
      {SuspendPassEdits, "void object::SuspendPassEdits(object this)"},
      {ResumePassEdits, "void object::ResumePassEdits(object this)"},
      {ResumePassEditsBox, "void object::ResumePassEdits(object this, box bx)"},
      {IsPassEditSuspended, "bool object::IsPassEditSuspended(object this)"},
      {GetPathDistance, "int object::GetPathDistance(object this, point src, point dst)"},
      {AddPathTrace, "void object::AddPathTrace(object this, point src, point dst, int step)"},
      {GotoFastForward, "int object::GotoFastForward(object this, point dst, int time)"},
      {CanDestlockRealm, "bool object::CanDestlock(object realm, point pt, int radius)"},
      {CanDestlockObject, "bool object::CanDestlock(object this, point pt)"},
      {PassablePointNearby, "point GetPassablePointNearby(point pt)"},
      {DestlockablePointNearby,
       "point GetDestlockablePointNearby(point pt, int radius, bool checkPassability)"},
      {DestlockablePointNearbyObject,
       "point object::GetDestlockablePointNearby(object this, point pt, bool checkPassability)"},
  };
  for (const Entry& e : kNatives) TAZSC::RegisterNative(e.handler, e.prototype, true);
  RegisterRealmPlaceNatives();
}

}  // namespace TAZ
