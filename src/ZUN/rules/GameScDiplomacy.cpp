// The natives on the running realm's diplomacy and resource log. Player numbers outside 0..7 are
// refused with a script error: the diplomacy's tables have eight rows and columns.
#include "KOB/crDebug.h"
#include "TAZ/geObject.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"
#include "TAZSC/scFuncArgs.h"
#include "ZUN/rules/Diplomacy.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/rules/ResourceLog.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"

namespace ZUN {

namespace {

using TAZSC::Args::PopHandle;

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

// Null when no session runs, when the session has no realm, or when its realm is not a ZUNRealm.
// The lookup is repeated on every call, so no pointer is kept across a change of realm.
ZUNRealm* RunningRealm() {
  ZUNGameSession* session = GameState::GetSession();
  return session ? dynamic_cast<ZUNRealm*>(session->GetRealm()) : nullptr;
}

// The running realm's diplomacy; reported under the native's name when there is none.
TAZ::IDiplomacy* DiplomacyFor(CInterpreter& in, const char* name) {
  ZUNRealm* realm = RunningRealm();
  TAZ::IDiplomacy* d = realm ? realm->GetDiplomacy() : nullptr;
  if (!d) TAZSC::ReportScriptError(in, "%s called without a game realm", name);
  return d;
}

// The counterpart of DiplomacyFor for the resource log. The error is already reported when this
// gives null, so callers just skip their work.
IResourceLog* LogFor(CInterpreter& in, const char* name) {
  ZUNRealm* realm = RunningRealm();
  IResourceLog* log = realm ? realm->GetResourceLog() : nullptr;
  if (!log) TAZSC::ReportScriptError(in, "%s called without a game realm", name);
  return log;
}

// Reports the bad number itself, so callers only choose the neutral result. They check before
// fetching the diplomacy, so a bad player is reported even when no realm runs.
bool CheckPlayer(CInterpreter& in, s32 player, const char* name) {
  if (Diplomacy::IsPlayer(player)) return true;
  TAZSC::ReportScriptError(in, "%s called with invalid player %d", name, player);
  return false;
}

// The mask starts at 0 and is pushed on every path: the prototype promises an int, and the script
// needs one on its stack even after an error.
s32 GetEnemies(CInterpreter& in) {
  const s32 player = in.PopInt();
  u32 mask = 0;
  if (CheckPlayer(in, player, "GetEnemies"))
    if (TAZ::IDiplomacy* d = DiplomacyFor(in, "GetEnemies")) mask = d->GetEnemies(player);
  in.PushInt(s32(mask));
  return kNativeDone;
}

// An object given a player outside 0..7 (SetPlayer takes any number) is refused like a bad
// argument.
s32 ObjectGetEnemies(CInterpreter& in) {
  // Unlike GetEnemies, this takes the player from the object, so the handle must be resolved
  // before there is a number to check.
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(PopHandle(in));
  u32 mask = 0;
  if (!o) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::GetEnemies");
  } else if (CheckPlayer(in, o->GetPlayer(), "object::GetEnemies")) {
    if (TAZ::IDiplomacy* d = DiplomacyFor(in, "object::GetEnemies"))
      mask = d->GetEnemies(o->GetPlayer());
  }
  in.PushInt(s32(mask));
  return kNativeDone;
}

// Same pattern as GetEnemies: 0, a mask without any player, after a refusal or without a realm.
s32 PlayerMask(CInterpreter& in) {
  const s32 player = in.PopInt();
  u32 mask = 0;
  if (CheckPlayer(in, player, "PlayerMask"))
    if (TAZ::IDiplomacy* d = DiplomacyFor(in, "PlayerMask")) mask = d->PlayerMask(player);
  in.PushInt(s32(mask));
  return kNativeDone;
}

// Sets one direction only, target towards other; MakeBoth is the form that covers both.
s32 SetRelation(CInterpreter& in) {
  const s32 rel = in.PopInt();
  const s32 other = in.PopInt();
  const s32 target = in.PopInt();
  // The second check runs only when the first passes, so a call reports one error at most:
  // SetRelation(9, 12, rel) names player 9 and never gets to 12.
  if (CheckPlayer(in, target, "SetRelation") && CheckPlayer(in, other, "SetRelation"))
    if (TAZ::IDiplomacy* d = DiplomacyFor(in, "SetRelation")) d->SetRelation(target, other, rel);
  return kNativeDone;
}

// Reads the direction target towards other, which can differ from the reverse one. A refused call
// gives 0.
s32 GetRelation(CInterpreter& in) {
  const s32 other = in.PopInt();
  const s32 target = in.PopInt();
  s32 rel = 0;
  if (CheckPlayer(in, target, "GetRelation") && CheckPlayer(in, other, "GetRelation"))
    if (TAZ::IDiplomacy* d = DiplomacyFor(in, "GetRelation")) rel = d->GetRelation(target, other);
  in.PushInt(rel);
  return kNativeDone;
}

// The relation both ways: first a towards b, then b towards a.
template <s32 Relation>
s32 MakeBoth(CInterpreter& in) {
  // The relation is a template argument, so the two script natives share this body, and each
  // instance has the plain handler signature the registration takes. The name is used for error
  // reports only.
  const char* name = Relation == Diplomacy::kEnemy ? "MakeEnemies" : "MakeNeutrals";
  const s32 b = in.PopInt();
  const s32 a = in.PopInt();
  if (CheckPlayer(in, a, name) && CheckPlayer(in, b, name))
    if (TAZ::IDiplomacy* d = DiplomacyFor(in, name)) {
      d->SetRelation(a, b, Relation);
      d->SetRelation(b, a, Relation);
    }
  return kNativeDone;
}

// The building is resolved before the log is looked up, so an invalid building is the error
// reported when both are absent.
s32 ResourceLogAdd(CInterpreter& in) {
  const s32 delta = in.PopInt();
  const s32 resource = in.PopInt();
  const s32 time = in.PopInt();
  TAZ::GameObject* building = TAZ::GameObject::FromHandle(PopHandle(in));
  if (!building) {
    TAZSC::ReportScriptError(in, "Invalid object in function objectAddResourceLogEntry");
    return kNativeDone;
  }
  // The log is keyed by the building's handle, not by its pointer.
  if (IResourceLog* log = LogFor(in, "ResourceLogAdd"))
    log->Add(TAZ::Handle{building->GetHandle()}, time, resource, delta);
  return kNativeDone;
}

// The pointers are checked from the last one back, then the building; nothing is written unless
// all are valid.
s32 ResourceLogGet(CInterpreter& in) {
  // All five arguments are popped before the first check, so that each early return below leaves
  // the stack balanced.
  TAZSC::Descriptor minusAt = in.PopDescriptor();
  TAZSC::Descriptor plusAt = in.PopDescriptor();
  const s32 resource = in.PopInt();
  const s32 time = in.PopInt();
  const s32 handle = PopHandle(in);
  // Resolving asks for the four bytes of an int. A null descriptor is not resolved, and plus is
  // not tried once minus has failed, so one error covers both.
  s32* minus = minusAt.IsNull() ? nullptr : static_cast<s32*>(minusAt.Resolve(4));
  s32* plus = minus && !plusAt.IsNull() ? static_cast<s32*>(plusAt.Resolve(4)) : nullptr;
  if (!minus || !plus) {
    TAZSC::ReportScriptError(in, "Invalid descriptor in ResourceLogGet");
    return kNativeDone;
  }
  TAZ::GameObject* building = TAZ::GameObject::FromHandle(handle);
  if (!building) {
    TAZSC::ReportScriptError(in, "Invalid object in function object::GetResourceLog");
    return kNativeDone;
  }
  if (IResourceLog* log = LogFor(in, "ResourceLogGet")) {
    // The log fills locals first, so without a log the script's variables keep their values. If a
    // script passes one variable for both pointers, it ends up with minus, which is written last.
    s32 p = 0, m = 0;
    log->Get(TAZ::Handle{building->GetHandle()}, time, resource, &p, &m);
    *plus = p;
    *minus = m;
  }
  return kNativeDone;
}

// The form without a building: it needs no handle check, and the running realm's log is its only
// condition.
s32 ResourceLogAddGlobal(CInterpreter& in) {
  const s32 amount = in.PopInt();
  const s32 resource = in.PopInt();
  const s32 time = in.PopInt();
  if (IResourceLog* log = LogFor(in, "ResourceLogAddGlobal")) log->AddGlobal(time, resource, amount);
  return kNativeDone;
}

// Hands the time on to the log; without a running realm the call ends in the error from LogFor.
s32 ResourceLogTrim(CInterpreter& in) {
  const s32 time = in.PopInt();
  if (IResourceLog* log = LogFor(in, "ResourceLogTrim")) log->Trim(time);
  return kNativeDone;
}

// One row of a registration table: the handler and the script declaration it serves. The handler
// pops its arguments in the reverse of the declaration's order, so the two must be changed
// together.
struct NativeEntry {
  TAZSC::NativeHandler handler;
  const char* prototype;
};

// The array's length is deduced, so a new row needs no count. RegisterNative gives null on success
// and otherwise the reason, which is logged; the loop then goes on, so one bad declaration does
// not cost the others.
template <std::size_t N>
void Register(const NativeEntry (&natives)[N]) {
  for (const NativeEntry& n : natives)
    if (const char* error = TAZSC::RegisterNative(n.handler, n.prototype, true))
      KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, n.prototype);
}

}  // namespace

// MakeBoth appears twice, once for each relation. Its names must match the ones that body picks
// for its error reports.
void RegisterDiplomacyNatives() {
  static const NativeEntry kNatives[] = {
      {GetEnemies, "int GetEnemies(int player)"},
      {ObjectGetEnemies, "int object::GetEnemies(object this)"},
      {PlayerMask, "int PlayerMask(int player)"},
      {SetRelation, "void SetRelation(int targetPlayer, int otherPlayer, int rel)"},
      {GetRelation, "int GetRelation(int targetPlayer, int otherPlayer)"},
      {MakeBoth<Diplomacy::kEnemy>, "void MakeEnemies(int player0, int player1)"},
      {MakeBoth<Diplomacy::kNeutral>, "void MakeNeutrals(int player0, int player1)"},
  };
  Register(kNatives);
}

// The pointers of ResourceLogGet are declared plus before minus, which is why its handler pops
// minus first.
void RegisterResourceLogNatives() {
  static const NativeEntry kNatives[] = {
      {ResourceLogAdd, "void ResourceLogAdd(object building, int time, int resource, int delta)"},
      {ResourceLogGet,
       "void ResourceLogGet(object building, int time, int resource, int *plus, int *minus)"},
      {ResourceLogAddGlobal, "void ResourceLogAddGlobal(int time, int resource, int amount)"},
      {ResourceLogTrim, "void ResourceLogTrim(int time)"},
  };
  Register(kNatives);
}

}  // namespace ZUN
