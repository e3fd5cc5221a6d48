// The score of a challenge when it ends.
#include <cstdint>

#include "KOB/crAtom.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geObject.h"
#include "TAZ/geQuery.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scHandleTable.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameState.h"

namespace ZUN::GameState {

namespace {

// v starts at 0, so a name for which the lookup writes nothing counts as 0; as a time limit that
// makes ChallengeTimeBonus return 0.
int Const(const char* name) {
  KOB::s32 v = 0;
  TAZ::LookupConstInt(KOB::Atom(name), v);
  return v;
}

// An int the score script writes through a reference: an async handle on the field for the
// length of one call.
class IntOut {
 public:
  // The handle refers to the caller's int itself, so the field must outlive this object. Copying
  // is ruled out because two copies would release the same handle twice.
  explicit IntOut(int& field) : m_Handle(TAZSC::NewAsyncHandle(&field, sizeof field)) {}
  ~IntOut() { TAZSC::ReleaseHandle(m_Handle); }
  IntOut(const IntOut&) = delete;
  IntOut& operator=(const IntOut&) = delete;
  TAZSC::Descriptor Pointer() const { return TAZSC::Descriptor{m_Handle, 0}; }

 private:
  TAZSC::HandleValue m_Handle;
};

// Adds to the counters already in s, so it expects a fresh Score. Only objects that share a map
// flag bit with the human player's mask are counted.
void CountBuildings(ChallengeMode::ChallengeZV::Score& s, TAZ::Realm* realm) {
  const TAZ::IClass* house = TAZ::FindClass(KOB::Atom("House"));
  const TAZ::IClass* monument = TAZ::FindClass(KOB::Atom("MediumMonument"));
  const TAZ::IClass* coliseum = TAZ::FindClass(KOB::Atom("Coliseum"));
  const KOB::u32 mask = realm->GetPlayerFlags(Const("plrHuman"));
  static const KOB::Atom level("level");
  bool hasColiseum = false;
  for (TAZ::Handle h : TAZ::GetObjectsOfClass(realm, "House, Coliseum, MediumMonument")) {
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(h.value);
    if (!o || !(o->GetMapFlags() & mask)) continue;
    const TAZ::IClass* cls = o->GetClass();
    if (house && cls->IsKindOf(house)) {
      const int l = o->GetClassInstance().GetMemberInt(level);
      // Other levels add nothing: houses of levels 1, 2, 3 and 3 give one domus and two villas.
      if (l == 2) ++s.domusHouses;
      if (l == 3) ++s.villaHouses;
    }
    if (monument && cls->IsKindOf(monument)) ++s.monuments;
    if (coliseum && cls->IsKindOf(coliseum)) hasColiseum = true;
  }
  // A flat award for having one at all: three coliseums pay the same as one.
  s.coliseumPoints = hasColiseum ? Const("ChallengeScoreColiseum") : 0;
}

// A script without code in the cache is skipped, and the fields it would fill keep their values.
void RunScoreScripts(ChallengeMode::ChallengeZV::Score& s) {
  static const KOB::Atom scores("Data/Scripts/Functions/Challenge/GetChallengeScores.vqs");
  if (const KOB::u8* code = TAZSC::ScriptCache::Get(scores, false)) {
    // Declared in the same block ahead of the call, so the handles are released only after the
    // script has written through them.
    IntOut happy(s.happyCitizens), content(s.contentCitizens), happyPts(s.happyPoints),
        contentPts(s.contentPoints);
    TAZSC::ArgPacker args;
    args.Pointer(happy.Pointer())
        .Pointer(content.Pointer())
        .Pointer(happyPts.Pointer())
        .Pointer(contentPts.Pointer());
    TAZSC::ScriptCall call;
    call.Run(code, args);
  }
  static const KOB::Atom villages("Data/Scripts/Functions/GetDestroyedBarbarianVillages.vqs");
  if (const KOB::u8* code = TAZSC::ScriptCache::Get(villages, false)) {
    TAZSC::ScriptCall call;
    // A null return from Run means success; only then is there a result to read.
    if (call.Run(code, TAZSC::ArgPacker()) == nullptr) s.destroyedBarbarians = call.GetIntResult();
  }
}

// A product or sum held to the int range.
int Held(std::int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}

// Widened before multiplying: 100000 times 50000 is 5000000000, which Held cuts to 2147483647
// instead of overflowing.
int Times(int count, int points) { return Held(std::int64_t(count) * points); }

}  // namespace

int GetPropertyPoints(const KOB::Atom& id) {
  const ChallengeMode::ChallengeProperty* d = ChallengeMode::GetPropertyDescription(id);
  return d ? d->score : 0;
}

int ChallengeTimeBonus(int seconds, int limit, int percent) {
  // Also keeps the division below from a zero limit.
  if (limit <= 0 || seconds >= limit) return 0;
  // The share of the limit left over, scaled by percent: limit 3600, 900 seconds and 50 percent
  // give 2700 * 50 / 3600 = 37, the fraction dropped.
  return int(std::int64_t(limit - seconds) * percent / limit);
}

int ChallengeScoreTotal(const ChallengeMode::ChallengeZV::Score& s) {
  const std::int64_t sum = std::int64_t(s.barbarianPoints) + s.restrictionPoints + s.contentPoints +
                           s.coliseumPoints + s.goalPoints + s.happyPoints + s.villaPoints +
                           s.domusPoints + s.monumentPoints + s.bonusPoints;
  // Multiplied before dividing to keep precision: a sum of 250 with a bonus of 37 gives 137 * 250
  // / 100 = 342.
  const std::int64_t total = (100 + std::int64_t(s.timeBonusPercent)) * sum / 100;
  if (total <= 0) return 0;
  return total > INT32_MAX ? INT32_MAX : int(total);
}

void ComputeChallengeScore() {
  const KOB::RCPtr<ChallengeMode::ChallengeZV> challenge = GetCurrentChallenge();
  if (!challenge) return;
  challenge->score = CurrentChallengeScore(*challenge);
}

// The order matters: counts come before the points made from them, the scripts before
// barbarianPoints, which needs destroyedBarbarians, and the total last.
ChallengeMode::ChallengeZV::Score CurrentChallengeScore(const ChallengeMode::ChallengeZV& challenge) {
  ChallengeMode::ChallengeZV::Score s;
  s.goalPoints = GetPropertyPoints(challenge.goal);
  std::int64_t restrictions = 0, bonuses = 0;
  for (const KOB::Atom& id : challenge.chosenRestrictions) restrictions += GetPropertyPoints(id);
  for (const KOB::Atom& id : challenge.chosenBonuses) bonuses += GetPropertyPoints(id);
  s.restrictionPoints = Held(restrictions);
  s.bonusPoints = Held(bonuses);

  ZUNGameSession* session = GetSession();
  // Milliseconds to whole seconds; 125000 becomes 125, which is 2 minutes played.
  const int seconds = session ? session->GetGameTime() / 1000 : 0;
  s.minutesPlayed = seconds / 60;
  s.timeBonusPercent =
      ChallengeTimeBonus(seconds, Const("ChallengeTimeInSeconds"), Const("ChallengeTimeScorePercent"));

  if (TAZ::Realm* realm = session ? session->GetRealm() : nullptr) CountBuildings(s, realm);
  s.domusPoints = Times(s.domusHouses, Const("ChallengeScoreDomus"));
  s.villaPoints = Times(s.villaHouses, Const("ChallengeScoreVilla"));
  s.monumentPoints = Times(s.monuments, Const("ChallengeScoreMonument"));

  RunScoreScripts(s);
  s.barbarianPoints = Times(s.destroyedBarbarians, Const("ChallengeDestroyedBarbarians"));
  s.total = ChallengeScoreTotal(s);
  return s;
}

}  // namespace ZUN::GameState
