// The game state: the running session and the challenge being played.
#pragma once
#include "KOB/crRefCount.h"
#include "ZUN/modes/ChallengeMode.h"

namespace ZUN {

class ZUNGameSession;

class GameState {
 public:
  // The running game session when it is the game's own; null otherwise.
  static ZUNGameSession* GetSession();
  // A new counted reference to the challenge being played; null outside a challenge.
  static KOB::RCPtr<ChallengeMode::ChallengeFX> GetCurrentChallenge();
  // Null ends the challenge.
  static void SetCurrentChallenge(KOB::RCPtr<ChallengeMode::ChallengeFX> challenge);
};

}  // namespace ZUN
