// The campaign folder: the running campaign's realms, kept between missions in a pack file of the
// current player, and the switch from one mission to the next.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "TAZSC/scCache.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/CampaignDlg.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/shell/GameIntroHost.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/SaveGame.h"

namespace ZUN {

extern KOB::Debug::Category g_CatGameState;

namespace GameState {

namespace {

// Walks from the root file system down through the base of each layer until one can mount. The
// result is a plain pointer into the layer that holder keeps alive, so the caller must hold on to
// holder for as long as it uses the pointer. Null when the chain ends without such a layer.
KOB::IDispatchFS* FindDispatch(KOB::RCPtr<KOB::IFileSystem>& holder) {
  KOB::FS::GetRoot(holder);
  while (holder) {
    if (auto* dispatch = dynamic_cast<KOB::IDispatchFS*>(holder.Get())) return dispatch;
    // The next layer goes into its own reference first, as holder still has to keep the current
    // one alive during the call.
    KOB::RCPtr<KOB::IFileSystem> base;
    holder->GetBaseFS(base);
    holder = base;
  }
  return nullptr;
}

// Drops every file-system failure, so a return does not prove that the file is gone.
void DeleteQuietly(const char* path) {
  try {
    KOB::FS::Delete(path);
  } catch (const KOB::FS::Exception&) {
  }
}

// Unlike GetSession this does not fall back to the engine's session: the campaign steps work only
// on the one Init took.
ZUNGameSession& Session() {
  if (!Data().session) KOB_THROW(UnexpectedException);
  return *Data().session;
}

// Clears the switching flag however the switch ends.
struct SwitchingFlag {
  SwitchingFlag() { Data().switchingMission = true; }
  ~SwitchingFlag() { Data().switchingMission = false; }
};

}  // namespace

bool OpenCampaignFolder(bool create) {
  try {
    KOB::RCPtr<KOB::IFileSystem> holder;
    KOB::IDispatchFS* dispatch = FindDispatch(holder);
    if (!dispatch) {
      KOB_ERROR(g_CatGameState, "No dispatch layer to mount %s in", CampaignFolder::kMount);
      return false;
    }
    KOB::RCPtr<KOB::IBlock> file;
    // The create flags truncate, so creating discards the realms of an earlier campaign, while
    // opening keeps them.
    KOB::FS::OpenFile(file, CampaignFolder::kFile,
                      create ? SaveSet::kCreateFlags : SaveSet::kOpenFlags);
    KOB::RCPtr<KOB::IPool> pool =
        create ? KOB::CreateBlockPool(file, SaveSet::kPoolSpans) : KOB::OpenBlockPool(file);
    // Mounting comes last, so a file or pool that fails to open leaves nothing mounted.
    dispatch->Mount(KOB::CreatePackFS(pool), CampaignFolder::kMount);
    return true;
  } catch (const KOB::FS::Exception& e) {
    KOB_ERROR(g_CatGameState, "The campaign folder %s cannot be %s (%s line %d)",
              CampaignFolder::kFile, create ? "made" : "opened", e.GetFile(), int(e.GetLine()));
    return false;
  }
}

void CloseCampaignFolder() {
  try {
    KOB::RCPtr<KOB::IFileSystem> holder;
    if (KOB::IDispatchFS* dispatch = FindDispatch(holder)) dispatch->Unmount(CampaignFolder::kMount);
  } catch (const KOB::FS::Exception&) {
  }
}

std::string CampaignRealmPath(const KOB::Atom& realm) {
  std::string path = CampaignFolder::kRealms;
  path += '/';
  path += realm.GetText();
  path += ".rlm";
  return path;
}

void SaveCampaignRealm(bool asCurrent) {
  Shared& d = Data();
  std::string target;
  if (asCurrent) {
    target = CampaignFolder::kCurrent;
  } else {
    // Without a completed mission there is nothing to keep: the call returns quietly, with no file
    // written or deleted.
    if (!d.currentMission || d.currentMission->state != Campaign::Mission::mComplete) return;
    // ContinueCampaignMission prefers "current.rlm" to a realm's file, so a stale one left here
    // would hide the realm about to be stored.
    DeleteQuietly(CampaignFolder::kCurrent);
    if (!d.currentRealm) KOB_THROW(SaveException);
    target = CampaignRealmPath(d.currentRealm->id);
  }
  try {
    if (!KOB::FS::Exists(CampaignFolder::kRealms)) KOB::FS::CreateFolder(CampaignFolder::kRealms);
    // Cleared so that a value left by some earlier call is not reported as the cause; it is copied
    // right after the failure, before logging can overwrite it.
    errno = 0;
    if (!Session().Save(target.c_str())) {
      const int error = errno;
      KOB_ERROR(g_CatGameState, "The campaign realm %s cannot be written", target.c_str());
      // Not a file-system exception, so it passes the catch below and keeps this reason.
      KOB_THROW(SaveException,
                "the campaign realm " + target + " cannot be written" +
                    (error ? std::string(": ") + std::strerror(error) : std::string()));
    }
    DeleteFinishedRealms();
  } catch (const KOB::FS::Exception& e) {
    KOB_ERROR(g_CatGameState, "The campaign realm %s cannot be written (%s line %d)",
              target.c_str(), e.GetFile(), int(e.GetLine()));
    KOB_THROW(SaveException,
              "the campaign realm " + target + " cannot be written: " + SaveGame::FailureReason(e));
  }
}

void DeleteFinishedRealms() {
  std::vector<KOB::Atom> realms;
  Campaign::GetFinishedRealms(realms);
  for (const KOB::Atom& realm : realms) {
    const std::string path = CampaignRealmPath(realm);
    // The try sits inside the loop, so one file that cannot be deleted does not keep the others.
    try {
      if (KOB::FS::Exists(path.c_str())) KOB::FS::Delete(path.c_str());
    } catch (const KOB::FS::Exception&) {
    }
  }
}

void ContinueCampaignMission(const KOB::Atom& id) {
  const Campaign::Mission* mission = Campaign::FindMission(id);
  if (!mission) {
    KOB_ERROR(g_CatGameState, "No mission %s to continue", id.GetText());
    KOB_THROW(InitException);
  }
  Shared& d = Data();
  const std::string realmFile = CampaignRealmPath(mission->realm);
  // "current.rlm" wins when both files exist. With neither, the mission starts anew and the state
  // stays as it was.
  const bool saved = KOB::FS::Exists(CampaignFolder::kCurrent);
  if (!saved && !KOB::FS::Exists(realmFile.c_str())) {
    StartCampaignMission(id);
    return;
  }
  const RealmEntry* realm = FindRealm(mission->realm);
  if (!realm) {
    KOB_ERROR(g_CatGameState, "Mission %s: no realm %s", id.GetText(), mission->realm.GetText());
    KOB_THROW(InitException);
  }
  ZUNGameSession& session = Session();
  const char* from = saved ? CampaignFolder::kCurrent : realmFile.c_str();
  if (!session.Load(from)) {
    KOB_ERROR(g_CatGameState, "Mission %s cannot continue from %s", id.GetText(), from);
    KOB_THROW(LoadException);
  }
  // Mission and realm change only after the load succeeded, so the throws above leave both
  // pointers as they were.
  Campaign::SetCurrentMission(mission);
  d.currentMission = mission;
  d.currentRealm = realm;
  if (saved) {
    // The session's own mission, bonus and challenge objects came back with it.
    InGameUI::CloseAllWindows();
    InGameUI::Refresh();
  } else {
    // The realm an earlier mission finished: the new mission's objects run their scripts on it.
    session.DestroyMissionObject();
    session.DestroyBonusObject();
    session.CreateMissionObject();
    session.CreateBonusObject();
  }
  d.state = kGameSetUp;
}

void ChangeMission(const KOB::Atom& id) {
  // The null of an unknown id is passed on as it is; a negative number stands for that case and
  // for a mission without an intro.
  const KOB::s32 intro = IntroMissionId(Campaign::FindMission(id));
  if (intro < 0) return;
  // The map the mission was chosen on gives way to its briefing.
  DOKA::CCampaignDlg::CloseOverGame();
  MissionIntro::ShowMissionIntro(intro, 0);
}

void ShowCampaignMap() {
  const DOKA::CCampaignDlg* screen = DOKA::CCampaignDlg::OpenOverGame();
  if (!screen) return;
  // Builds one line such as "A played, B available"; an icon without a realm shows as "?".
  std::string towns;
  for (KOB::s32 i = 0; i < screen->GetIconCount(); ++i) {
    const RealmEntry* realm = screen->GetIconRealm(i);
    towns += i ? ", " : "";
    towns += realm ? realm->id.GetText() : "?";
    towns += screen->GetIconStatus(i) == DOKA::CCampaignDlg::kVisited ? " played" : " available";
  }
  KOB_LOG(g_CatGameState, "Campaign map: %s", towns.empty() ? "no towns" : towns.c_str());
}

// Keeps the finished realm, closes the interface, then either swaps the mission on the loaded
// realm or loads another one, and starts the game again. The order matters: the session must be
// stored before its mission objects are destroyed, and both branches must end in state 3 for
// OnGameStarted.
void SwitchMission(const KOB::Atom& id) {
  RequireState(kGameRunning);
  static const KOB::Atom destructor("Data/Scripts/Functions/CampaignMissionDestructor.vqs");
  if (const KOB::u8* code = TAZSC::ScriptCache::Get(destructor, false)) {
    TAZSC::ScriptCall call;
    if (const char* err = call.Run(code))
      KOB_ERROR(g_CatGameState, "CampaignMissionDestructor: %s", err);
  }
  Shared& d = Data();
  const Campaign::Mission* next = Campaign::FindMission(id);
  if (!next) {
    // Back from the intro state to the running mission.
    KOB_ERROR(g_CatGameState, "No mission %s to switch to", id.GetText());
    if (d.introPaused && d.session) d.session->SetPaused(false);
    d.introPaused = false;
    CKeybindings::Enable(true);
    return;
  }
  // Raised only after the return for an unknown id, so that path never counts as a switch.
  SwitchingFlag switching;
  if (EDIT::IEditor* editor = GetEditor()) editor->Leave();
  // May throw, so it comes before ResetUI, while the state is still 4 and the old mission is
  // whole.
  SaveCampaignRealm(false);
  ResetUI();
  // SaveCampaignRealm deletes this file only for a completed mission. After an unfinished one it
  // could still be there, and ContinueCampaignMission would load it instead of the next mission's
  // realm.
  DeleteQuietly(CampaignFolder::kCurrent);
  ZUNGameSession& session = Session();
  const Campaign::Mission* finished = d.currentMission;
  // The loaded realm is reused only when the next mission plays on it and the old one is complete.
  // With missions A and B both on realm R, finishing A keeps R in memory for B; leaving A
  // unfinished clears the session, and R comes from its stored file or starts anew.
  if (d.currentRealm && next->realm == d.currentRealm->id && finished &&
      finished->state == Campaign::Mission::mComplete) {
    session.DestroyMissionObject();
    session.DestroyBonusObject();
    if (Campaign::GetCurrentMission()) Campaign::ClearCurrentMission();
    Campaign::SetCurrentMission(next);
    d.currentMission = next;
    session.CreateMissionObject();
    session.CreateBonusObject();
    // Resetting z is enough, since it alone tells whether a point is set; a camera position meant
    // for an earlier start must not carry over.
    d.pendingEye.z = kUnsetZ;
    d.pendingLookAt.z = kUnsetZ;
  } else {
    ClearSessionObjects();
    d.pendingEye.z = kUnsetZ;
    d.pendingLookAt.z = kUnsetZ;
    ContinueCampaignMission(id);
    // ResetUI has already brought the state from 4 to 3. Starting the mission anew leaves it there
    // and loading sets it again, so both ways through ContinueCampaignMission pass this check.
    if (d.state != kGameSetUp) KOB_THROW(UnexpectedException);
  }
  OnGameStarted();
}

}  // namespace GameState
}  // namespace ZUN
