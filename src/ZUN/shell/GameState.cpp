/*
 * Keeps the single Shared record behind the game state's operations, with small accessors over it,
 * the state check that throws, and the test whether a save's description can be loaded. The
 * operations change this record in place through Data(), so a step that fails halfway leaves its
 * earlier changes visible to the next one. GetSession alone looks beyond the record, to the
 * engine's current session.
 */
#include "ZUN/shell/GameState.h"

#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "TAZ/geGameSession.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameConfig.h"

namespace ZUN {

KOB::Debug::Category g_CatGameState("GameState", true, 0);

namespace GameState {

void SaveInfo::Clear() {
  game = KOB::Atom::Empty();
  version.clear();
  sg_version = 0;
  type = KOB::Atom::Empty();
  mission = KOB::Atom::Empty();
  world.clear();
  // A default Point has z = kUnsetZ and so counts as not set, whereas (0, 0, 0) would be a real
  // position.
  camera = Point{};
  lookat = Point{};
  challenge_score = 0;
  current_challenge = 0;
  gtime = 0;
  user.clear();
  realmText.clear();
  missionText.clear();
  descriptionText.clear();
  commentText.clear();
  autosave = false;
}

Shared& Data() {
  // Built on the first call, so code run during static initialisation elsewhere can already use
  // it.
  static Shared shared;
  return shared;
}

int GetState() { return Data().state; }

void RequireState(int state) {
  if (Data().state != state) KOB_THROW(UnexpectedException);
}

// Before Init the engine's session counts when it is the game's, so that natives find the
// session of a game set up without the game state.
ZUNGameSession* GetSession() {
  if (Data().session) return Data().session;
  // The cast gives null for no session as well as for one of another type, so callers must test
  // the result.
  return dynamic_cast<ZUNGameSession*>(TAZ::GetCurrentSession());
}

const RealmEntry* GetCurrentRealm() { return Data().currentRealm; }

const RealmEntry* FindRealm(const KOB::Atom& id) { return Data().realms.FindById(id); }

KOB::RCPtr<ChallengeMode::ChallengeZV> GetCurrentChallenge() { return Data().currentChallenge; }

void SetGameEnded(bool ended) { Data().ended = ended; }
bool IsGameEnded() { return Data().ended; }

void SetCurrentChallenge(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge) {
  Data().currentChallenge = std::move(challenge);
}

std::string GetVersionText() { return GameVersion ? GameVersion->GetVersionText() : ""; }

std::string GetWorld() { return Data().world; }

void GetChallengeText(std::string& title, std::string& message) {
  KOB::TranslateString(title, Data().freeBuildTitle);
  KOB::TranslateString(message, Data().freeBuildMessage);
}

bool CheckSaveVersion(const SaveInfo& info) {
  if (info.game != KOB::Atom(kGameId)) return false;
  if (info.sg_version != kSaveGameVersion) return false;
  if (info.type != KOB::Atom(kTypeCampaign) && info.type != KOB::Atom(kTypeNormal) &&
      info.type != KOB::Atom(kTypeChallenge))
    return false;
  if (info.mission == KOB::Atom::Empty() || info.mission == KOB::Atom::Null()) return false;
  if (info.world.empty()) return false;
  if (info.version != GetVersionText())
    KOB_LOG(g_CatGameState, "Checking game from different game version: %s", info.version.c_str());
  return true;
}

}  // namespace GameState
}  // namespace ZUN
