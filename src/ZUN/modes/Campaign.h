// The campaign: the missions of a world's "missions.xml" with their results and availability, the
// mission being played, the campaign's key/value environment and "missions.state"; and the
// campaign maps of "maps.xml".
#pragma once
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crGeometry.h"

namespace TAZ {
class ISCEnvironment;
}

namespace ZUN {

// One "mission" element of "missions.xml".
struct Mission {
  // state: the script constants mFailed, mComplete, mNotPlayed.
  enum State : int { mFailed = 0, mComplete = 1, mNotPlayed = 2 };
  // availability: mActive, mInactive, mObsolete.
  enum Availability : int { mActive = 0, mInactive = 1, mObsolete = 2 };

  KOB::Atom id;
  KOB::Atom realm;            // the world's realm the mission plays on
  std::string name;           // title, translated where shown
  std::string descr;          // campaign screen text
  std::string longDescr;      // quest window text
  std::string briefingDescr;  // briefing text; longDescr when not given
  std::string initScript;     // path of the script the mission object runs when the game starts
  std::string screen;         // intro picture
  std::string movie;          // intro movie description
  std::vector<KOB::Atom> prerequisites;
  std::vector<KOB::Atom> obsoletes;
  KOB::Atom voice;  // briefing sound
  int state = mNotPlayed;
  int availability = mInactive;
  bool wasAvailable = false;  // has been active or complete once
  KOB::Point cameraPos;       // z kNoHeight: not set
  KOB::Point cameraLookAt;
  bool gms = true;         // has a quest window
  std::string lightModel;  // light model of the mission's game, when not empty

  void Reset() { *this = Mission(); }
};
using CampaignMission = Mission;

// Three comma-separated decimal integers, blanks allowed around numbers and commas, nothing after
// the third; out is untouched unless all three are read.
bool ParsePoint3(const char* text, KOB::Point& out);

class Campaign {
 public:
  using Mission = ZUN::Mission;

  // A new empty environment; no current mission.
  static void Reset();
  // No missions, no environment, no current mission.
  static void Clear();
  // Appends the missions of the file, then updates the availability. False (logged) when the file
  // is missing, cannot be opened or is no well-formed XML; the missions read before the error
  // stay.
  static bool LoadMissions(const char* path);
  static bool HasMissions();
  static const std::vector<Mission>& GetMissions();
  // The first mission with the id, or null.
  static Mission* FindMission(const KOB::Atom& id);

  // The mission being played; null outside a campaign (free play, challenges).
  static const Mission* GetCurrentMission();
  // The mission must be one of the list.
  static void SetCurrentMission(const Mission* mission);
  // FindMission(id); none for an unknown id.
  static void SetCurrentMission(const KOB::Atom& id);
  static void ClearCurrentMission() { SetCurrentMission(static_cast<const Mission*>(nullptr)); }
  // The current mission back to mNotPlayed.
  static void ResetCurrentState();
  // 0: the current mission is complete, 1: failed; then the availability is updated. Any other
  // result, or no current mission, does nothing.
  static void SetCurrentResult(int result);
  // Every mission's availability from its prerequisites and obsoletes, in list order.
  static void UpdateAvailability();
  // True without a current mission; else the current mission is complete and none is active.
  static bool IsComplete();
  // The realms all of whose missions are complete (in no particular order).
  static void GetFinishedRealms(std::vector<KOB::Atom>& out);

  // Null between Clear and Reset.
  static TAZ::ISCEnvironment* GetEnvironment();
  // "missions.state": the mission count, per mission its id, state, availability and flag, then
  // the environment. False (logged) when the file cannot be written.
  static bool SaveState(const char* path);
  // Reads "missions.state" completely before it changes anything: false, with every mission and
  // the environment as they were, when the count differs from the list, an id names no mission or
  // the data is corrupt or ends early.
  static bool LoadState(const char* path);

  // The constants mComplete ... mObsolete and the campaign's script functions.
  static void RegisterScriptFunctions();
};

// The campaign maps of a world's "maps.xml": pictures with the campaign's realms marked on them.
class UICampaign {
 public:
  // The title of a map that names none.
  static constexpr const char* kDefaultTitle = "[[235][Global Map][]]";
  struct MapRealm {
    KOB::Atom realm;    // a realm of the world's list
    std::string image;  // icon picture; empty when not given
    KOB::s16 x = 0;     // icon's top left corner on the campaign screen
    KOB::s16 y = 0;
  };
  struct Map {
    KOB::Atom id;
    std::string image;  // picture path; empty when no such file exists
    std::string title;  // translated
    std::vector<MapRealm> realms;
  };

  // Reads folder + "maps.xml" (the folder ends with "/"). Without the file the world has no maps.
  // False (logged, maps unchanged) when the file cannot be read or is no well-formed XML.
  static bool LoadMaps(const std::string& folder);
  // No maps, default and active index -1, not loaded: the state before the first load.
  static void Clear();
  static const std::vector<Map>& GetMaps();
  // Index of the first map with the id; -1 when none.
  static int FindMap(const KOB::Atom& id);
  // Null before the first load or without maps; the active map when the active index is one of
  // the list, else the default map.
  static const Map* GetActiveMap();
  // Active index = FindMap(id); an unknown id makes the default map active again.
  static void SetActiveMap(const KOB::Atom& id);
  // "%d,%d": two decimal integers with optional leading blanks and sign around a comma; what
  // follows is ignored. Each is cut to 16 bits.
  static bool ParseMapPos(const char* text, KOB::s16& x, KOB::s16& y);
};

}  // namespace ZUN
