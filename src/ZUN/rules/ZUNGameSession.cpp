/*
 * Creates, saves and destroys the three objects that a running game hangs its script threads on,
 * and loads the world they belong to. Each Create method fills its slot first and then applies
 * effects or starts threads that work on the object; the matching Destroy method deletes it and
 * leaves the slot null. PersistObjects carries the same slots through a save, after the engine's
 * own part. A world whose files are bad ends as a null realm with a stored reason, not as an
 * exception. PrepareGameClasses uses none of this state and works on the class table alone.
 */
#include "ZUN/rules/ZUNGameSession.h"

#include <memory>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZ/geClass.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geScriptable.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scValue.h"
#include "XJ/xjRenderConfig.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/rules/ZUNRealm.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatGameSession("GameSession", true, 0);

constexpr KOB::u32 kThreadSleep = 100;
const char* const kChallengeInit = "data/Scripts/Challenge/init.vqs";

TAZ::GameObject* NewSessionObject(const char* className) {
  return new TAZ::GameObject(nullptr, className);
}

// Takes the slot by reference so that it ends null. Destroying twice, or destroying what was never
// created, then deletes a null pointer and does nothing.
void Delete(TAZ::GameObject*& object) {
  delete object;
  object = nullptr;
}

// Starts a thread on the session object whose one argument is the object itself.
void StartObjectThread(TAZ::GameObject* object, const char* name, const char* script) {
  const bool started = object->GetScriptable()->StartThread(
      false, KOB::Atom(name), script, 0, kThreadSleep,
      TAZSC::ArgPacker().Object(object->GetHandle()));
  // A failed start is logged and nothing more: the caller gets no result and the game goes on
  // without that thread.
  if (!started)
    KOB_ERROR(g_CatGameSession, "Thread %s of %s not started (%s)", name,
              object->GetClass() ? object->GetClass()->GetName() : "?", script);
}

// The property's thread, when the challenge definitions give it a script.
void StartPropertyThread(TAZ::GameObject* object, const char* name, const KOB::Atom& id) {
  const ChallengeMode::ChallengeProperty* d = ChallengeMode::GetPropertyDescription(id);
  // Catches both an id without a definition and a definition with empty script text. The null test
  // has to come first, as the text is read through d.
  if (!d || !*d->script.GetText()) {
    KOB_ERROR(g_CatGameSession, "Challenge property %s has no script: no thread %s", id.GetText(),
              name);
    return;
  }
  StartObjectThread(object, name, d->script.GetText());
}

// An index past the end gives an empty string, so the init script receives five arguments however
// few restrictions and bonuses were chosen.
TAZSC::ScriptString* IdText(const std::vector<KOB::Atom>& ids, std::size_t n) {
  return TAZSC::ScriptString::New(n < ids.size() ? ids[n].GetText() : "");
}

}  // namespace

// A saved realm is rebuilt through the persistence factory, so its creator is entered before this
// session can load one.
ZUNGameSession::ZUNGameSession() { RegisterRealmFactory(); }

bool ZUNGameSession::End() {
  // Goes before the engine's end, so that removing the bonuses still finds the engine's session
  // up.
  DestroySessionObjects();
  return TAZ::GameSession::End();
}

void ZUNGameSession::SetPaused(bool paused) {
  TAZ::GameSession::SetPaused(paused);
  if (!paused) InGameUI::ShowPaused(false);
}

TAZ::Realm* ZUNGameSession::CreateRealm(const char* folder) {
  // Cleared before the attempt, so that a success after a failure does not keep the old reason.
  m_RealmError.clear();
  // The smart pointer frees the half-built realm when loading throws; ownership passes to the
  // caller at the release, after everything has worked.
  auto realm = std::make_unique<ZUNRealm>(folder);
  try {
    realm->LoadFolder(realm->GetFolder().c_str());
    // The render configuration's scene from the start: a save made before the world is first
    // drawn (the campaign's autosave) would otherwise keep an empty scene, no sky and a far
    // plane of 0, and the world would show black.
    if (TAZ::SceneParams* scene = realm->GetSceneParams(); scene && !scene->set)
      XJ::RenderConfig::Get().FillSceneParams(*scene);
    return realm.release();
  } catch (const TAZ::ExRealmFolder& e) {
    m_RealmError = e.GetMessage();
  } catch (const KOB::Exception& e) {
    m_RealmError = TAZ::DescribeGridFailure(e);
  }
  KOB_ERROR(g_CatGameSession, "World %s not loaded: %s", folder, m_RealmError.c_str());
  return nullptr;
}

bool ZUNGameSession::HoldsObject(const TAZ::GameObject* object) const {
  // The null test matters: empty slots are null, and a null argument would otherwise count as
  // held.
  return object && (object == m_Mission || object == m_Bonus || object == m_Challenge ||
                    TAZ::GameSession::HoldsObject(object));
}

void ZUNGameSession::PersistObjects(KOB::IPersistStream* stream) {
  TAZ::GameSession::PersistObjects(stream);
  // The order of the slots is part of the save layout and must be the same for writing and
  // reading. Reading overwrites a slot without deleting what it held, so the objects of a running
  // game have to be destroyed beforehand.
  for (TAZ::GameObject** object : {&m_Mission, &m_Bonus, &m_Challenge}) {
    if (stream->IsWriting()) {
      stream->PersistPtr(static_cast<KOB::IPersistent*>(*object));
      continue;
    }
    KOB::IPersistent* read = stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
    auto* o = read ? dynamic_cast<TAZ::GameObject*>(read) : nullptr;
    // The session deletes its objects itself: one that something else owns (a realm, a realm's
    // object, an attachment parent) or that another slot holds already marks a corrupt save.
    const bool owned = o && (dynamic_cast<TAZ::Realm*>(o) || o->GetRealm() || o->GetParent() ||
                             o == m_Mission || o == m_Bonus);
    // A null entry passes and empties the slot. Were the bonus entry to refer to the object just
    // read as the mission, o would equal m_Mission and the load would fail; accepting it would
    // have both Destroy methods delete one object.
    if ((read && !o) || owned) {
      stream->Discard(read);
      KOB_THROW(KOB::Persist::Exception);
    }
    *object = o;
  }
}

void ZUNGameSession::CreateMissionObject() {
  // Like the other two Create methods, this replaces the pointer without deleting the old object,
  // so the matching Destroy comes before a second call.
  m_Mission = NewSessionObject("Mission");
  if (const CampaignMission* mission = Campaign::GetCurrentMission())
    StartObjectThread(m_Mission, "initscript", mission->initScript.c_str());
}

void ZUNGameSession::CreateBonusObject() {
  // ApplyAll gets no argument, so the object has to be in its slot before the bonuses are applied.
  m_Bonus = NewSessionObject("Bonus");
  Bonuses::ApplyAll();
}

void ZUNGameSession::CreateChallengeObject() {
  m_Challenge = NewSessionObject("Challenge");
  KOB::RCPtr<ChallengeMode::ChallengeZV> challenge = GameState::GetCurrentChallenge();
  if (!challenge) return;
  // When the cache gives no script, the run is skipped without a message. The threads below start
  // in that case too, and also after a failed run.
  if (const KOB::u8* init = TAZSC::ScriptCache::GetByString(kChallengeInit, false)) {
    TAZSC::ArgPacker args;
    args.String(TAZSC::ScriptString::New(challenge->goal.GetText()))
        .String(IdText(challenge->chosenRestrictions, 0))
        .String(IdText(challenge->chosenRestrictions, 1))
        .String(IdText(challenge->chosenBonuses, 0))
        .String(IdText(challenge->chosenBonuses, 1));
    if (!TAZSC::RunScript(init, args)) {
      const char* error = TAZSC::GetLastRunError();
      KOB_ERROR(g_CatGameSession, "%s failed: %s", kChallengeInit, error ? error : "?");
    }
  }
  StartPropertyThread(m_Challenge, "goalscript", challenge->goal);
  static const char* const kRestrictionThreads[] = {"restrictionscript0", "restrictionscript1"};
  static const char* const kBonusThreads[] = {"bonusscript0", "bonusscript1"};
  // Bounded by the two thread names as well as by the list: one chosen restriction starts
  // restrictionscript0 alone.
  for (std::size_t i = 0; i < 2 && i < challenge->chosenRestrictions.size(); ++i)
    StartPropertyThread(m_Challenge, kRestrictionThreads[i], challenge->chosenRestrictions[i]);
  for (std::size_t i = 0; i < 2 && i < challenge->chosenBonuses.size(); ++i)
    StartPropertyThread(m_Challenge, kBonusThreads[i], challenge->chosenBonuses[i]);
}

void ZUNGameSession::DestroyMissionObject() { Delete(m_Mission); }

void ZUNGameSession::DestroyBonusObject() {
  // Guards RemoveAll as well as the delete: without a bonus object the bonuses are left as they
  // are.
  if (!m_Bonus) return;
  Bonuses::RemoveAll();
  Delete(m_Bonus);
}

void ZUNGameSession::DestroyChallengeObject() { Delete(m_Challenge); }

void ZUNGameSession::DestroySessionObjects() {
  DestroyMissionObject();
  DestroyBonusObject();
  DestroyChallengeObject();
}

namespace {

// The largest static "prestige_radius" of the classes visited, from 0.
class MaxPRClassEnum final : public TAZ::IClassEnum {
 public:
  void Visit(TAZ::IClass* cls) override {
    static const KOB::Atom radius("prestige_radius");
    const KOB::s32 r = cls->GetStaticInt(radius);
    if (r > m_Max) m_Max = r;
  }
  KOB::s32 GetMax() const { return m_Max; }

 private:
  KOB::s32 m_Max = 0;
};

}  // namespace

void PrepareGameClasses() {
  MaxPRClassEnum max;
  TAZ::VisitClasses(max);
  // The maximum needs the finished walk over the classes, and the new static has to be in place
  // before PrepareClasses runs.
  if (TAZ::IClass* building = TAZ::FindClass(KOB::Atom("Building")))
    building->AddStaticInt(KOB::Atom("max_prestige_radius"), max.GetMax());
  TAZ::PrepareClasses();
}

}  // namespace ZUN
