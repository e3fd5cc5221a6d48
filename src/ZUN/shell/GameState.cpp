#include "ZUN/shell/GameState.h"

#include "TAZ/geGameSession.h"
#include "ZUN/rules/ZUNGameSession.h"

namespace ZUN {

namespace {
KOB::RCPtr<ChallengeMode::ChallengeFX>& Current() {
  static KOB::RCPtr<ChallengeMode::ChallengeFX> challenge;
  return challenge;
}
}  // namespace

ZUNGameSession* GameState::GetSession() {
  return dynamic_cast<ZUNGameSession*>(TAZ::GetCurrentSession());
}

KOB::RCPtr<ChallengeMode::ChallengeFX> GameState::GetCurrentChallenge() { return Current(); }

void GameState::SetCurrentChallenge(KOB::RCPtr<ChallengeMode::ChallengeFX> challenge) {
  Current() = std::move(challenge);
}

}  // namespace ZUN
