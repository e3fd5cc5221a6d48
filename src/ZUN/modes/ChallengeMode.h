// Challenge mode: the definitions of "data/challenges.xml" (goals, restrictions, bonuses, the
// challenge realms and the rank titles), the generator of a realm's challenge from a seed, the
// challenge record that travels through a challenge game, and the local high-score files.
// Main thread only.
#pragma once
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
class IXmlElement;
}  // namespace KOB

namespace ZUN {

class ChallengeMode {
 public:
  enum PropertyKind : KOB::s32 { kGoal = 0, kRestriction = 1, kBonus = 2 };

  // One goal, restriction or bonus.
  struct ChallengeProperty {
    KOB::Atom id;
    KOB::s32 kind = kGoal;
    KOB::Atom script;  // the script the game runs for the property while a challenge is played
    KOB::s32 score = 0;
    std::string descr;
    std::string name;
    std::string image;
    std::string smallImage;
    std::vector<KOB::Atom> conflicts;  // no id twice, in the order first met

    bool Conflicts(const KOB::Atom& other) const;
  };

  // One realm challenges are played on.
  struct ChallengeRealm {
    KOB::s32 id = 0;
    KOB::Atom world;  // folder under "Missions/"
    KOB::Atom realm;  // name inside the world's "realms.xml"; empty when none is given
    std::string realmText;  // "desc" of that realms.xml entry
    std::string description;
    std::string picture;  // "Missions/" + world + "/" + file
    KOB::s32 x = 0, y = 0;
    std::string button;
    std::vector<KOB::Atom> goals;
    std::vector<KOB::Atom> restrictions;
    std::vector<KOB::Atom> bonuses;
  };

  struct ChallengeRank {
    std::string name;
    KOB::s32 score = 0;  // the rank holds the scores below this bound
    std::string icon;
    std::string smallIcon;
  };

  // A challenge: generated for a realm, completed with the player's choice, played, scored.
  class ChallengeZV : public KOB::CRefCounted {
   public:
    std::string playerName;
    KOB::s32 seed = 0;
    KOB::s32 realmId = 0;
    KOB::Atom goal;
    std::vector<KOB::Atom> chosenBonuses;        // of bonuses, in their order
    std::vector<KOB::Atom> chosenRestrictions;   // of restrictions, in their order
    std::vector<KOB::Atom> bonuses;              // the two offered
    std::vector<KOB::Atom> restrictions;         // the two offered
    KOB::Atom realm;
    KOB::Atom world;
    std::string description;
    std::string id;  // 19 decimal digits
    // Set once the finished challenge went into the local high scores; not persisted.
    bool scoreRecorded = false;

    // The score fields, in persisted order; all 0 until the challenge is scored.
    struct Score {
      KOB::s32 goalPoints = 0;
      KOB::s32 restrictionPoints = 0;
      KOB::s32 bonusPoints = 0;
      KOB::s32 coliseumPoints = 0;
      KOB::s32 monumentPoints = 0;
      KOB::s32 domusPoints = 0;
      KOB::s32 villaPoints = 0;
      KOB::s32 happyPoints = 0;
      KOB::s32 contentPoints = 0;
      KOB::s32 barbarianPoints = 0;
      KOB::s32 monuments = 0;
      KOB::s32 domusHouses = 0;
      KOB::s32 villaHouses = 0;
      KOB::s32 happyCitizens = 0;
      KOB::s32 contentCitizens = 0;
      KOB::s32 destroyedBarbarians = 0;
      KOB::s32 minutesPlayed = 0;
      KOB::s32 timeBonusPercent = 0;
      KOB::s32 total = 0;
    } score;

    // Writes or reads the whole record: strings and names as an s32 length and the bytes, numbers
    // as 4 little-endian bytes, vectors as an s32 count and the names. Reading throws
    // KOB::Persist::Exception for data that ends early or counts larger than the bytes left.
    void Persist(KOB::IPersistStream* stream);
    // Seed, then the score fields from goalPoints to timeBonusPercent: 76 bytes.
    void WriteScoreData(KOB::IPersistStream* stream) const;
  };

  // ---- definitions ----
  // Reads "data/challenges.xml" and the realm texts of the worlds' "realms.xml"; true when
  // challenges are available. Failures are logged; what was entered before stays.
  static bool LoadChallenges();
  static bool AreChallengesLoaded();
  static const ChallengeRealm* GetRealm(KOB::s32 id);
  static KOB::s32 GetRealmCount();
  static const ChallengeProperty* GetPropertyDescription(const KOB::Atom& id);
  // Null without ranks.
  static const ChallengeRank* GetRank(KOB::s32 score);
  // Enters or replaces one property (for callers that build definitions without the file).
  static void SetPropertyDescription(const ChallengeProperty& property);
  static void SetPropertyDescription(const KOB::Atom& id, const char* script, KOB::s32 score,
                                     const char* descr);
  static void ClearPropertyDescriptions();

  // ---- generation ----
  // The challenge of a realm for a seed; null for an unknown realm, and (logged) for a realm
  // whose restrictions, bonuses and goals leave no valid combination.
  static KOB::RCPtr<ChallengeZV> GenerateChallenge(KOB::s32 realmId, KOB::s32 seed);

  // ---- local high scores ----
  // "AppData/Users/highscore<id>.dat".
  static std::string LocalHighScorePath(KOB::s32 realmId);
  // Fills the list from the realm's file; false when the file was there but not read whole
  // (the list then holds the entries read before the damage).
  static bool LoadLocalHighScores(KOB::s32 realmId);
  // Sorts the list, highest total first, and replaces the realm's file with it; false when it
  // could not be written (the old file then stays).
  static bool SaveLocalHighScores(KOB::s32 realmId);
  // Loads the realm's list, appends the challenge and saves; a file that did not read whole is
  // not rewritten. The list is empty afterwards.
  static bool AddLocalHighScore(const KOB::RCPtr<ChallengeZV>& challenge);
  static KOB::RCPtr<ChallengeZV> GetLocalHighScore(KOB::s32 row);
  static void ClearLocalHighScores();
};

}  // namespace ZUN
