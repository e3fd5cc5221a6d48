// Loading a game: a slot file of the saved-game set read back into a running game. A save is
// untrusted: its world must be a listed world folder, and its message box comes back only when
// the answer still has a live place to go.
#include <string>
#include <utility>

#include "DOKA/uiBitmap.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/GameIntroHost.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/SaveGame.h"

namespace ZUN {

extern KOB::Debug::Category g_CatGameState;

namespace GameState {

namespace {

// The briefing kind of an intro shown again for a resumed campaign autosave.
constexpr KOB::s32 kIntroResumed = 2;

std::string Member(const char* path) { return std::string(SaveSet::kMount) + "/" + path; }

[[noreturn]] void Refuse(const char* why) {
  KOB_ERROR(g_CatGameState, "Loading failed: %s", why);
  KOB_THROW(LoadException);
}

// A member of the save that does not decode.
[[noreturn]] void RefuseDamaged(const std::string& record, const std::string& why) {
  KOB_ERROR(g_CatGameState, "Loading failed: the save is damaged: %s: %s", record.c_str(),
            why.c_str());
  KOB_THROW(LoadException, record, why);
}

// Sets the loading flag for the length of a load, and closes the save file and rolls a half-made
// game back to state 1 on the way out of a failed one.
class LoadScope {
 public:
  LoadScope() { Data().loading = true; }
  ~LoadScope() {
    if (Data().openSaveFile || SaveGame::IsSlotOpen()) CloseSaveFile();
    if (!m_Done) RollBack();
    Data().loading = false;
  }
  void Done() { m_Done = true; }

 private:
  // A failure after the world load leaves state 2 or 3; the fallback of the main loop loads a
  // world from state 1 only.
  static void RollBack() {
    try {
      if (GetState() == kGameRunning) ResetUI();
      if (GetState() == kGameSetUp) EndGameCleanup();
      if (GetState() == kWorldLoaded) GameState::Done();
    } catch (const KOB::Exception&) {
      KOB_ERROR(g_CatGameState, "A failed load could not be taken back to state %d", GetState());
    }
  }
  bool m_Done = false;
};

bool ReadText(const char* member, std::string& out) {
  return KOB::FS::ReadTextFile(Member(member).c_str(), out);
}

}  // namespace

bool ReadSaveInfo(SaveInfo& info, SaveDamage* damage) {
  std::string fault;
  const auto damaged = [&](const char* record, std::string why) {
    if (damage) *damage = SaveDamage{record, std::move(why)};
    return false;
  };
  if (!SaveGame::ReadDescription(Member(SaveSet::kDescription).c_str(), info, &fault))
    return damaged(SaveSet::kDescription, fault);
  // A whole game id and save version of another game or version make the save unsupported,
  // not damaged, whatever else its description lacks.
  if (!fault.empty()) {
    const bool versionRead = fault.rfind(std::string("[") + SaveSet::kSectionControl + "] " +
                                             SaveSet::kKeyGame + " ", 0) != 0 &&
                             fault.rfind(std::string("[") + SaveSet::kSectionControl + "] " +
                                             SaveSet::kKeySgVersion + " ", 0) != 0;
    if (!versionRead || (info.game == KOB::Atom(kGameId) && info.sg_version == kSaveGameVersion))
      return damaged(SaveSet::kDescription, fault);
  }
  for (const auto& [member, text] :
       {std::pair{SaveSet::kRealmText, &info.realmText}, {SaveSet::kMissionText, &info.missionText},
        {SaveSet::kDescriptionText, &info.descriptionText},
        {SaveSet::kCommentText, &info.commentText}})
    if (!ReadText(member, *text)) return damaged(member, "it cannot be read");
  return true;
}

bool ReadSaveThumbnail(const char* path, SaveInfo& info, DOKA::CBitmap*& bitmap) {
  bitmap = nullptr;
  if (!OpenSaveFile(path, false)) return false;
  if (!ReadSaveInfo(info)) {
    CloseSaveFile();
    return false;
  }
  bitmap = SaveGame::ReadThumbnail(Member(SaveSet::kThumbnail).c_str());
  CloseSaveFile();
  return true;
}

bool ReadSaveDescription(const char* path, SaveInfo& info) {
  if (!OpenSaveFile(path, false)) return false;
  const bool read = ReadSaveInfo(info);
  CloseSaveFile();
  return read;
}

SaveCheck CheckSaveFile(const char* path, SaveDamage* damage) {
  if (damage) *damage = SaveDamage{};
  if (!path || !*path || !OpenSaveFile(path, false)) return SaveCheck::kDamaged;
  SaveCheck result = SaveCheck::kLoadable;
  SaveInfo info;
  const auto damaged = [&](const char* record, const char* why) {
    if (result == SaveCheck::kDamaged) return;
    result = SaveCheck::kDamaged;
    if (damage) *damage = SaveDamage{record, why};
  };
  if (!ReadSaveInfo(info, damage)) {
    result = SaveCheck::kDamaged;
  } else if (!CheckSaveVersion(info) || !SaveGame::IsListedWorldFolder(info.world)) {
    result = SaveCheck::kUnsupported;
  } else {
    const bool campaign = info.type == KOB::Atom(kTypeCampaign);
    try {
      for (const char* member : {SaveSet::kMissions, campaign ? SaveSet::kCampaign : SaveSet::kSession,
                                 SaveSet::kFreeBuildTitle, SaveSet::kFreeBuildMessage})
        if (!KOB::FS::Exists(Member(member).c_str())) damaged(member, "it is missing");
      // An empty session is no session; the rest of it decodes only as the game loads.
      if (!campaign && KOB::FS::Exists(Member(SaveSet::kSession).c_str())) {
        KOB::RCPtr<KOB::IBlock> session;
        KOB::FS::OpenFile(session, Member(SaveSet::kSession).c_str(),
                          KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
        if (session->GetSize() == 0) damaged(SaveSet::kSession, "it is empty");
      }
      // The challenge record decodes on its own.
      if (info.type == KOB::Atom(kTypeChallenge)) {
        ChallengeMode::ChallengeZV challenge;
        int runState = kChallengeCleared;
        if (!SaveGame::ReadChallengeState(Member(SaveSet::kChallenge).c_str(), challenge,
                                          &runState))
          damaged(SaveSet::kChallenge, "it does not decode");
      }
    } catch (const KOB::Exception&) {
      damaged("", "its members cannot be listed");
    }
  }
  CloseSaveFile();
  return result;
}

void LoadSessionRealm(const char* path) {
  RequireState(kWorldLoaded);
  Shared& d = Data();
  d.pendingEye.z = kUnsetZ;
  d.pendingLookAt.z = kUnsetZ;
  if (!d.session) Refuse("there is no session");
  if (!d.session->Load(path)) RefuseDamaged(SaveSet::kSession, "the session does not decode");
  const RealmEntry* entry = nullptr;
  for (const RealmEntry& realm : d.realms.GetRealms())
    if (realm.folder == d.session->GetName()) {
      entry = &realm;
      break;
    }
  if (!entry) {
    KOB_ERROR(g_CatGameState, "The loaded realm %s is not in the world's list",
              d.session->GetName().c_str());
    KOB_THROW(InitException);
  }
  d.currentRealm = entry;
  // As a started realm shows it: the load began by hiding the running game's.
  InGameUI::Show(true);
  InGameUI::CloseAllWindows();
  InGameUI::Refresh();
  d.state = kGameSetUp;
}

bool LoadChallengeState(const char* path) {
  Shared& d = Data();
  if (!KOB::FS::Exists(path)) return false;
  KOB::RCPtr<ChallengeMode::ChallengeZV> challenge(new ChallengeMode::ChallengeZV);
  d.currentChallenge = challenge;
  int runState = kChallengeCleared;
  if (!SaveGame::ReadChallengeState(path, *challenge, &runState)) {
    d.currentChallenge = nullptr;
    d.challengeRunState = kChallengeCleared;
    d.challengeSlot = kChallengeSlot;
    return false;
  }
  d.challengeRunState = runState;
  return true;
}

void Load(const char* path) {
  RequireState(kInitialised);
  LoadScope scope;
  if (!path || !*path || !OpenSaveFile(path, false)) Refuse("the save file cannot be opened");
  SaveInfo info;
  SaveDamage damage;
  if (!ReadSaveInfo(info, &damage)) RefuseDamaged(damage.record, damage.reason);
  if (!CheckSaveVersion(info)) Refuse("the save is of another game or version");
  if (!SaveGame::IsListedWorldFolder(info.world)) Refuse("the save's world is not a listed world");
  LoadWorldData(info.world);
  RequireState(kWorldLoaded);
  // The bonus states are the one member a load goes on without.
  if (!SaveGame::ReadBonusStates(Member(SaveSet::kBonuses).c_str()))
    KOB_LOG(g_CatGameState,
            "The save's %s cannot be read: its bonuses are as the world starts them",
            SaveSet::kBonuses);
  if (!SaveGame::ReadCampaignStates(Member(SaveSet::kMissions).c_str()))
    RefuseDamaged(SaveSet::kMissions, "the campaign states do not decode");
  if (info.type == KOB::Atom(kTypeCampaign)) {
    try {
      KOB::FS::CopyFile(Member(SaveSet::kCampaign).c_str(), CampaignFolder::kFile, true);
    } catch (const KOB::FS::Exception&) {
      RefuseDamaged(SaveSet::kCampaign, "the campaign folder cannot be copied");
    }
    if (!OpenCampaignFolder(false))
      RefuseDamaged(SaveSet::kCampaign, "the campaign folder cannot be opened");
    ContinueCampaignMission(info.mission);
  } else {
    // A challenge without its record would never end or score.
    if (info.type == KOB::Atom(kTypeChallenge) &&
        !LoadChallengeState(Member(SaveSet::kChallenge).c_str()))
      RefuseDamaged(SaveSet::kChallenge, "the challenge record does not decode");
    LoadSessionRealm(Member(SaveSet::kSession).c_str());
  }
  RequireState(kGameSetUp);
  bool reopen = false;
  if (KOB::FS::Exists(Member(SaveSet::kMessage).c_str())) {
    MessageBoxRequest box;
    try {
      reopen = SaveGame::ReadMessageRecord(Member(SaveSet::kMessage).c_str(), box);
    } catch (const KOB::Exception&) {
      RefuseDamaged(SaveSet::kMessage, "the message record does not decode");
    }
    if (reopen)
      InGameUI::ShowMessageBox(box);
    else
      KOB_LOG(g_CatGameState, "The saved message box has no live answer; not shown again");
  }
  Shared& d = Data();
  for (const auto& [member, text] : {std::pair{SaveSet::kFreeBuildTitle, &d.freeBuildTitle},
                                     {SaveSet::kFreeBuildMessage, &d.freeBuildMessage}})
    if (!ReadText(member, *text)) RefuseDamaged(member, "the free-build text cannot be read");
  CloseSaveFile();
  d.pendingEye = info.camera;
  d.pendingLookAt = info.lookat;
  OnGameStarted();
  // A campaign autosave shows its mission's intro again (briefing kind 2), which pauses the game
  // until it closes; every other save resumes with the clock running. The autosave of a won
  // mission goes on from the campaign map instead, which holds the game while it is open; or,
  // kept while its won box was up, from that box, whose script leads on as it would have.
  const bool campaignAutosave = info.autosave && info.type == KOB::Atom(kTypeCampaign);
  const bool won = IsWonMissionOnMap();
  const KOB::s32 intro = campaignAutosave && !won ? IntroMissionId(d.currentMission) : -1;
  if (intro >= 0) {
    KOB_LOG(g_CatGameState, "Mission intro after loading: %s", info.mission.GetText());
    MissionIntro::ShowMissionIntro(intro, kIntroResumed);
  } else if (d.session) {
    d.session->SetPaused(false);
  }
  RequireState(kGameRunning);
  scope.Done();
  if (campaignAutosave && won && !reopen) {
    KOB_LOG(g_CatGameState, "Won mission %s: the campaign map after loading", info.mission.GetText());
    ShowCampaignMap();
  }
}

}  // namespace GameState
}  // namespace ZUN
