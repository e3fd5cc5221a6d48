// Challenges: the running challenge's record and the descriptions of the goals, bonuses and
// restrictions a challenge can be made of.
#pragma once
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crRefCount.h"

namespace ZUN {

class ChallengeMode {
 public:
  // A goal, bonus or restriction of the challenge definitions.
  struct PropertyDescription {
    std::string script;  // the script of the property's thread; empty: none
    int score = 0;
    std::string descr;
  };

  // A challenge being played: its goal and its chosen restrictions and bonuses (0 to 2 each).
  class ChallengeFX : public KOB::CRefCounted {
   public:
    KOB::Atom goal;
    std::vector<KOB::Atom> restrictions;
    std::vector<KOB::Atom> bonuses;
    KOB::Atom realm;  // the realm it plays on
    KOB::Atom world;  // the world folder's name under "missions/"

    // The score when the challenge ended, in record order.
    struct Score {
      int goalPoints = 0;
      int bonusPoints = 0;
      int penaltyPoints = 0;
      int coliseumPoints = 0;
      int monumentPoints = 0;
      int domusPoints = 0;
      int villaPoints = 0;
      int happyPoints = 0;
      int contentPoints = 0;
      int barbarianPoints = 0;
      int monuments = 0;
      int domusHouses = 0;
      int villaHouses = 0;
      int happyCitizens = 0;
      int contentCitizens = 0;
      int destroyedVillages = 0;
      int minutesPlayed = 0;
      int timeBonus = 0;  // percent
      int total = 0;
    } score;
  };

  // Reads the challenge definitions. Stand-in: there are none yet; only logs.
  static void LoadChallenges();

  // The description of a property id; null for an id the definitions lack.
  static const PropertyDescription* GetPropertyDescription(const KOB::Atom& id);
  // Enters or replaces a property's description.
  static void SetPropertyDescription(const KOB::Atom& id, PropertyDescription description);
  static void ClearPropertyDescriptions();
};

}  // namespace ZUN
