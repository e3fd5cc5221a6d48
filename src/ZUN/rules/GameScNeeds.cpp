// Script natives over the needs, the prestige bonuses and the proper names. Arguments that would
// index outside the tables (need ids outside 0..99, name types outside their range, oversized
// class names) are refused with a script error and give the neutral result.
#include <cstring>
#include <string>

#include "KOB/crDebug.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncDesc.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/rules/subaiNeeds.h"
#include "ZUN/rules/subaiPrestige.h"

namespace ZUN {

namespace {

using TAZSC::CInterpreter;
using TAZSC::Descriptor;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

// Class names are atoms of at most this many bytes; a longer one names no class.
constexpr std::size_t kMaxClassName = 255;
// The type numbers the name natives accept; only the first ProperNames::kListCount hold names.
constexpr s32 kLastNameType = 50100;

// Passes the length along with the bytes, so an empty string is pushed as a text of length 0.
void PushText(CInterpreter& in, const std::string& text) {
  TAZSC::Args::PushText(in, text.data(), text.size());
}

// An object argument takes eight bytes on the stack, two ints, of which only the first, the
// handle, is used. Both must be popped, or the arguments below it would be read from the wrong
// place.
TAZ::GameObject* PopObject(CInterpreter& in, const char* name) {
  s32 v[2] = {0, 0};
  in.Pop(v, sizeof v);
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(v[0]);
  if (!o) TAZSC::ReportScriptError(in, "Invalid object in function %s", name);
  return o;
}

// The valid ids run from 0 to kNeedCount - 1, so with 100 needs, 99 passes while 100 and -1 are
// reported.
bool ValidNeed(CInterpreter& in, s32 need, const char* name) {
  if (need >= 0 && need < Needs::kNeedCount) return true;
  TAZSC::ReportScriptError(in, "%s called with invalid need %d", name, need);
  return false;
}

// The limit itself is allowed: a name of 255 bytes passes, one of 256 is reported.
bool ValidClassName(CInterpreter& in, const StrArg& cls, const char* name) {
  if (cls.Length() <= kMaxClassName) return true;
  TAZSC::ReportScriptError(in, "%s called with a class name longer than %d bytes", name,
                           int(kMaxClassName));
  return false;
}

// ---- needs

template <std::string NeedTexts::*Field>
s32 NeedTextNative(CInterpreter& in, const char* name) {
  // The shared body of the natives that give one text of a need; the member pointer chooses which.
  // The id is checked before the table, so a bad id is reported even when no needs are loaded. A
  // refused id, an absent table and a need without texts all give the empty string.
  const s32 need = in.PopInt();
  const Needs* needs = Needs::Get();
  const NeedTexts* t = ValidNeed(in, need, name) && needs ? needs->FindNeedTexts(need) : nullptr;
  PushText(in, t ? t->*Field : std::string());
  return kNativeDone;
}

// These wrappers exist because a handler takes the interpreter alone; each fixes the field and the
// name shown in errors.
s32 NeedText(CInterpreter& in) { return NeedTextNative<&NeedTexts::display>(in, "NeedText"); }
s32 UnhappyText(CInterpreter& in) {
  return NeedTextNative<&NeedTexts::unhappy>(in, "UnhappyText");
}
s32 ProtestText(CInterpreter& in) {
  return NeedTextNative<&NeedTexts::protest>(in, "ProtestText");
}
s32 PeopleNeedText(CInterpreter& in) {
  return NeedTextNative<&NeedTexts::peopleNeed>(in, "PeopleNeedText");
}
// The name passed on is the one scripts call, not that of this function, so that an error points
// to something the script's writer can find.
s32 ResolverText(CInterpreter& in) {
  return NeedTextNative<&NeedTexts::resolver>(in, "GetNeedResolverText");
}
s32 ClassList(CInterpreter& in) {
  return NeedTextNative<&NeedTexts::classList>(in, "GetNeedClassList");
}

// The building-need record of (need, class), or null after any refusal.
const BuildingNeed* Record(CInterpreter& in, s32 need, const StrArg& cls, const char* name) {
  // Both arguments are checked before the table is tested, so errors are reported without one too.
  // Callers can't tell a refusal from a pair that has no record; both lead to the neutral result.
  const Needs* needs = Needs::Get();
  if (!ValidNeed(in, need, name) || !ValidClassName(in, cls, name) || !needs) return nullptr;
  return needs->FindBuildingNeed(need, cls.Text());
}

// The counterpart of NeedTextNative for texts that depend on the building class as well as on the
// need.
template <std::string BuildingNeed::*Field>
s32 PhraseNative(CInterpreter& in, const char* name) {
  // Constructing the StrArg pops the string, so its place among the pops matters: the class is
  // declared last and has to come off first.
  StrArg cls(in);
  const s32 need = in.PopInt();
  const BuildingNeed* r = Record(in, need, cls, name);
  PushText(in, r ? r->*Field : std::string());
  return kNativeDone;
}

s32 FulfillingText(CInterpreter& in) {
  return PhraseNative<&BuildingNeed::fulfilling>(in, "FulfillingText");
}
s32 GoingToText(CInterpreter& in) {
  return PhraseNative<&BuildingNeed::goingTo>(in, "GoingToText");
}
s32 WaitingOnQueueText(CInterpreter& in) {
  return PhraseNative<&BuildingNeed::waitingOnQueue>(in, "WaitingOnQueueText");
}

// Resolves the pointer operands from the last one back; the first null or stale one is
// reported and nothing may be written.
template <std::size_t N>
bool Targets(CInterpreter& in, Descriptor (&d)[N], s32* (&out)[N], const char* name) {
  // The index is unsigned, so it is tested before it is decreased: for N = 3 the body sees 2, 1, 0
  // and the loop ends without wrapping. On failure the entries of out not yet reached keep the
  // caller's null.
  for (std::size_t i = N; i-- > 0;) {
    out[i] = reinterpret_cast<s32*>(TAZSC::Desc::Target(in, d[i], 4, name));
    if (!out[i]) return false;
  }
  return true;
}

// Copying bytes puts no demand on the alignment of the script's variable.
void Store(s32* at, s32 value) { std::memcpy(at, &value, 4); }

s32 GetNeedInfoInBuilding(CInterpreter& in) {
  const char* name = "GetNeedInfoInBuilding";
  Descriptor d[3];
  // Filling from the back leaves d in declared order although the pops are reversed: d[0] is
  // resource, d[1] amount and d[2] wait_time.
  for (std::size_t i = 3; i-- > 0;) d[i] = in.PopDescriptor();
  StrArg cls(in);
  const s32 need = in.PopInt();
  s32* out[3] = {};
  // The pointers are settled before the need and the class are looked at, so a bad pointer is the
  // only error reported and leaves all three variables untouched.
  if (!Targets(in, d, out, name)) return kNativeDone;
  const BuildingNeed* r = Record(in, need, cls, name);
  // From here on all three are written: a refused argument or an unknown pair gives -1 in each,
  // which replaces any value from an earlier call.
  Store(out[0], r ? r->resource : -1);
  Store(out[1], r ? r->amount : -1);
  Store(out[2], r ? r->waitTime : -1);
  return kNativeDone;
}

s32 NeedTicksForward(CInterpreter& in) {
  const s32 need = in.PopInt();
  const Needs* needs = Needs::Get();
  // The condition covers both tests, so 0 is pushed for a bad id as well as for an absent table.
  in.PushInt(ValidNeed(in, need, "NeedTicksForward") && needs ? needs->GetNeedTicks(need) : 0);
  return kNativeDone;
}

s32 IsNeedEnabled(CInterpreter& in) {
  const s32 need = in.PopInt();
  const Needs* needs = Needs::Get();
  // A need counts as disabled when its id is refused or no needs are loaded.
  in.PushBool(ValidNeed(in, need, "IsNeedEnabled") && needs && needs->IsNeedEnabled(need));
  return kNativeDone;
}

s32 EnableNeed(CInterpreter& in) {
  // The flag is declared last and so popped first. Both values leave the stack before the id is
  // checked, which keeps it balanced after a refusal.
  const bool enable = in.PopBool();
  const s32 need = in.PopInt();
  if (ValidNeed(in, need, "EnableNeed"))
    if (Needs* needs = Needs::Get()) needs->EnableNeed(need, enable);
  return kNativeDone;
}

// There is no id to check here, and without a needs table the call does nothing and reports
// nothing.
s32 EnableAllNeeds(CInterpreter& in) {
  const bool enable = in.PopBool();
  if (Needs* needs = Needs::Get()) needs->EnableAllNeeds(enable);
  return kNativeDone;
}

// The session's game time when a session exists, otherwise the time the objects keep, so PickNeed
// has a time in either case.
s32 Now() {
  if (TAZ::GameSession* s = TAZ::GetCurrentSession()) return s->GetGameTime();
  return TAZ::GameObject::GetTime();
}

s32 PickNeed(CInterpreter& in) {
  TAZ::GameObject* o = PopObject(in, "object::PickNeed");
  // An invalid object was already reported by PopObject; an absent needs table is passed over in
  // silence.
  if (o && Needs::Get()) Needs::Get()->PickNeed(o, Now());
  return kNativeDone;
}

s32 ResetOldNeeds(CInterpreter& in) {
  TAZ::GameObject* o = PopObject(in, "object::scResetOldNeeds");
  if (o && Needs::Get()) Needs::Get()->ResetOldNeeds(o);
  return kNativeDone;
}

// The object is declared first and therefore popped last. An invalid object or an absent table
// gives the weight 0.
s32 GetNeedWeight(CInterpreter& in) {
  const s32 need = in.PopInt();
  const s32 level = in.PopInt();
  TAZ::GameObject* o = PopObject(in, "object::GetNeedWeight");
  in.PushInt(o && Needs::Get() ? Needs::Get()->GetNeedWeight(o, level, need) : 0);
  return kNativeDone;
}

// ---- prestige and names

s32 GetPrestigeBonus(CInterpreter& in) {
  const char* name = "GetPrestigeBonus";
  Descriptor d[2];
  // As in GetNeedInfoInBuilding, d ends up in declared order: the numerator, then the denominator.
  for (std::size_t i = 2; i-- > 0;) d[i] = in.PopDescriptor();
  StrArg worker(in);
  s32* out[2] = {};
  if (!Targets(in, d, out, name)) return kNativeDone;
  // This pair stands when the class name is too long or no table is loaded; the script then reads
  // -1 in both variables, not values left from before.
  std::pair<s32, s32> bonus{-1, -1};
  if (ValidClassName(in, worker, name))
    if (const PrestigeBonuses* table = PrestigeBonuses::GetTable()) bonus = table->Get(worker.Text());
  Store(out[0], bonus.first);
  Store(out[1], bonus.second);
  return kNativeDone;
}

// Both ends of the range are accepted. Passing this check does not mean that the type holds names,
// so callers still have to handle a count of 0.
bool ValidNameType(CInterpreter& in, s32 type, const char* name) {
  if (type >= ProperNames::kFirstType && type <= kLastNameType) return true;
  TAZSC::ReportScriptError(in, "%s called with invalid type", name);
  return false;
}

s32 GetProperNamesCount(CInterpreter& in) {
  const s32 type = in.PopInt();
  // The count is asked for only after the type has passed; a refused type gives 0, so a script's
  // loop over the names simply does not run.
  in.PushInt(ValidNameType(in, type, "GetProperNamesCount") ? ProperNames::GetCount(type) : 0);
  return kNativeDone;
}

s32 GetProperName(CInterpreter& in) {
  const char* name = "GetProperName";
  const s32 index = in.PopInt();
  const s32 type = in.PopInt();
  // A refused type ends the call here, but the empty text is still pushed because the prototype
  // promises a string.
  if (!ValidNameType(in, type, name)) {
    PushText(in, std::string());
    return kNativeDone;
  }
  const s32 count = ProperNames::GetCount(type);
  // With a count of 12 the indexes 0 to 11 pass in silence, while 12 and -1 are reported. For an
  // accepted type that holds no names no index is reported. The report does not end the call: the
  // text still comes from GetName below.
  if (count > 0 && (index < 0 || index >= count))
    TAZSC::ReportScriptError(in, "%s called with invalid index %d (type %d holds %d)", name, index,
                             type, count);
  PushText(in, ProperNames::GetName(type, index));
  return kNativeDone;
}

// RegisterNative gives null on success, otherwise the reason. A failure is logged and registration
// goes on with the next native.
void Add(TAZSC::NativeHandler handler, const char* prototype) {
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace

// Must run after the object natives are registered, since otherwise the three object forms are
// skipped for good; nothing here tries them again.
void RegisterNeedsNatives() {
  Add(NeedText, "string NeedText(int need)");
  Add(UnhappyText, "string UnhappyText(int need)");
  Add(ProtestText, "string ProtestText(int need)");
  Add(PeopleNeedText, "string PeopleNeedText(int need)");
  Add(ResolverText, "string GetNeedResolverText(int need)");
  Add(ClassList, "string GetNeedClassList(int need)");
  Add(FulfillingText, "string FulfillingText(int need, string bulding_class)");
  Add(GoingToText, "string GoingToText(int need, string bulding_class)");
  Add(WaitingOnQueueText, "string WaitingOnQueueText(int need, string bulding_class)");
  Add(GetNeedInfoInBuilding,
      "void GetNeedInfoInBuilding(int need, string bulding_class, int *resource, int *amount, "
      "int *wait_time)");
  Add(NeedTicksForward, "int NeedTicksForward(int need)");
  Add(IsNeedEnabled, "bool IsNeedEnabled(int need)");
  Add(EnableNeed, "void EnableNeed(int need, bool enable)");
  Add(EnableAllNeeds, "void EnableAllNeeds(bool enable)");
  // The object forms need the script type "object", which the object natives declare first.
  TAZSC::Compiler* compiler = TAZSC::GetNativeRegistry().GetCompiler();
  // The 6 is the length of the type's name. Without a compiler the type can't be looked up, which
  // is handled like a missing type.
  if (compiler && compiler->FindType("object", 6)) {
    Add(PickNeed, "void object::PickNeed(object this)");
    Add(ResetOldNeeds, "void object::ResetOldNeeds(object this)");
    Add(GetNeedWeight, "int object::GetNeedWeight(object this, int level, int need)");
  } else {
    // Leaving them out costs one logged error, and the natives below, which don't use the object
    // type, are still registered.
    KOB_ERROR(TAZSC::g_CatScript, "No script type object yet: the need natives on objects are "
                                  "left out\n");
  }
  Add(GetPrestigeBonus,
      "void GetPrestigeBonus(string worker_class, int *numerator, int *denumerator)");
  Add(GetProperNamesCount, "int GetProperNamesCount(int type)");
  Add(GetProperName, "string GetProperName(int type, int index)");
}

}  // namespace ZUN
