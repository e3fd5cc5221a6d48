#include "ZUN/shell/GameRequests.h"

#include <utility>

namespace ZUN::GameRun {

Requests& GetRequests() {
  static Requests requests;
  return requests;
}

void ResetRequests() { GetRequests() = Requests{}; }

void RequestSaveGame(const std::string& path, bool notice) {
  Requests& r = GetRequests();
  r.savePath = path;
  r.save = true;
  r.saveNotice = notice;
}

void RequestLoadGame(const std::string& path) {
  Requests& r = GetRequests();
  r.savePath = path;
  r.load = true;
  r.mainMenu = false;
}

void RequestChangeWorld(const std::string& folder) {
  Requests& r = GetRequests();
  r.worldPath = folder;
  if (!r.worldPath.empty() && r.worldPath.back() != '/') r.worldPath += '/';
  r.changeWorld = true;
  r.mainMenu = false;
}

void RequestReloadWorld() { RequestChangeWorld(std::string(GetRequests().worldPath)); }

void RequestSwitchRealm(const KOB::Atom& realm) {
  GetRequests().realm = realm;
  GetRequests().switchRealm = true;
}

void RequestChangeMission(const KOB::Atom& mission) {
  GetRequests().mission = mission;
  GetRequests().changeMission = true;
}

void RequestSwitchMission(const KOB::Atom& mission) {
  GetRequests().mission = mission;
  GetRequests().switchMission = true;
}

void RequestStartPrepared(KOB::RCPtr<ChallengeMode::ChallengeFX> challenge) {
  GetRequests().prepared = std::move(challenge);
  GetRequests().startPrepared = true;
}

void SetMainMenu(bool mainMenu) { GetRequests().mainMenu = mainMenu; }
bool IsMainMenu() { return GetRequests().mainMenu; }

}  // namespace ZUN::GameRun
