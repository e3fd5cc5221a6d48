// The campaign: the missions of a world's "missions.xml" and the mission being played.
#pragma once
#include <string>
#include <vector>

#include "KOB/crAtom.h"

namespace ZUN {

struct CampaignMission {
  enum Result : int { kFailed = 0, kComplete = 1, kNotPlayed = 2 };
  enum Availability : int { kActive = 0, kInactive = 1, kObsolete = 2 };
  // A start-camera point; a z of 0x7FFFFFFF is not set.
  struct Point {
    int x = 0;
    int y = 0;
    int z = 0x7FFFFFFF;
  };

  std::string initscript;  // as the missions file gives it: a script path or inline text
  KOB::Atom id;
  KOB::Atom realm;          // the id of the realm it plays on
  std::string name;         // name text
  std::string description;  // description text
  Point eye;                // start camera
  Point lookat;
  std::string picture;      // intro picture file
  std::string movie;        // intro movie file
  std::string voice;        // intro voice sound
  std::string briefing;     // briefing text
  std::string lightmodel;   // light model text
  int result = kNotPlayed;
  int availability = kActive;
};

// "missions.xml": a "missions" element holding one "mission" element per mission, in play order:
//   <mission id="..." realm="..." name="..." description="..." camera="x,y,z" lookat="x,y,z"
//            picture="..." movie="..." voice="..." briefing="..." lightmodel="..."
//            initscript="..." availability="active|inactive|obsolete"/>
// id and realm are required and ids are unique; the rest may be left out (availability active).
class Campaign {
 public:
  using Mission = CampaignMission;

  // No current mission, every result back to not played.
  static void Reset();
  // Forgets the missions.
  static void Clear();
  // Replaces the missions with those of the file; false (logged, no missions kept) when the file
  // is missing, no XML, or a mission lacks its id or realm, repeats an id or has a bad camera or
  // availability.
  static bool LoadMissions(const char* path);
  static bool HasMissions();
  static const std::vector<Mission>& GetMissions();
  static Mission* FindMission(const KOB::Atom& id);

  // The mission being played; null outside a campaign (free play, challenges).
  static const CampaignMission* GetCurrentMission();
  // Null ends the campaign mission. The mission must outlive its being current.
  static void SetCurrentMission(const CampaignMission* mission);
  // By id; an unknown id clears it.
  static void SetCurrentMission(const KOB::Atom& id);
  static void ClearCurrentMission() { SetCurrentMission(static_cast<const Mission*>(nullptr)); }
  // The current mission's result becomes not played.
  static void ResetCurrentState();
  // The realms on which every mission has the result complete, in first-mission order.
  static void GetCompletedRealms(std::vector<KOB::Atom>& out);
};

// The campaign maps of a world. Stand-in: there are no maps yet; only logs.
class UICampaign {
 public:
  static bool LoadMaps(const std::string& world);
};

}  // namespace ZUN
