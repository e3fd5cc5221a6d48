// The deferred requests of the running game: loading, saving and changing world, realm or mission
// are not done where they are asked for (often inside a script or a dialog handler) but raised
// here and carried out by the main loop, one per pass. Main thread only.
#pragma once
#include <string>

#include "KOB/crAtom.h"
#include "KOB/crRefCount.h"
#include "ZUN/modes/ChallengeMode.h"

namespace ZUN::GameRun {

inline constexpr char kDefaultSavePath[] = "AppData/CurrentUser/savegame.zun";

// The one request block; every flag false and every text empty at first.
struct Requests {
  bool save = false;
  bool saveNotice = false;  // show the game-saved window after the save
  bool load = false;
  bool changeWorld = false;
  bool switchRealm = false;
  bool changeMission = false;
  bool switchMission = false;
  bool startPrepared = false;
  std::string savePath = kDefaultSavePath;  // the file a save writes or a load reads
  std::string worldPath;                    // '/'-ended when not empty
  KOB::Atom realm = KOB::Atom::Empty();
  KOB::Atom mission = KOB::Atom::Empty();  // shared by the change and switch of mission
  KOB::RCPtr<ChallengeMode::ChallengeFX> prepared;
  bool mainMenu = false;  // the running world is the main-menu world
};

Requests& GetRequests();
// Back to the initial block (start-up and tests).
void ResetRequests();

void RequestSaveGame(const std::string& path, bool notice);
// Clears the main-menu mark.
void RequestLoadGame(const std::string& path);
// '/' is appended to a folder that lacks it; clears the main-menu mark.
void RequestChangeWorld(const std::string& folder);
// A change of world to the current world path.
void RequestReloadWorld();
void RequestSwitchRealm(const KOB::Atom& realm);
void RequestChangeMission(const KOB::Atom& mission);
void RequestSwitchMission(const KOB::Atom& mission);
// Holds a reference to the challenge; a new one releases the old one.
void RequestStartPrepared(KOB::RCPtr<ChallengeMode::ChallengeFX> challenge);
void SetMainMenu(bool mainMenu);
bool IsMainMenu();

}  // namespace ZUN::GameRun
