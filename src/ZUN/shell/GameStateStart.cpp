// Starting and ending games: the moves of the game state between its states.
#include <string>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObject.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scValue.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/RoadTools.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/CampaignDlg.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/GameIntroHost.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "platform/plTime.h"

namespace ZUN {

// Moves the one shared game record up and down a ladder of states: initialised, world loaded, game
// set up, game running. The public steps check with RequireState the state they may begin from, do
// their work and store the next state last, so a step that throws leaves its own final state
// unset. A game comes up through LoadWorldData, then StartRealm or StartCampaign, then
// OnGameStarted, and goes down through ResetUI, EndGameCleanup and Done. The current realm and
// mission in the record are plain pointers into the loaded world's data and must be dropped before
// or with that data.
extern KOB::Debug::Category g_CatGameState;

namespace GameState {

namespace {

KOB::s32 Now() { return KOB::s32(platform::TickMs()); }

// Marks both points through z alone; x and y keep their old numbers, so readers have to ask IsSet
// first.
void UnsetPendingCamera() {
  Data().pendingEye.z = kUnsetZ;
  Data().pendingLookAt.z = kUnsetZ;
}

// Fills both points together, because OnGameStarted uses them only as a pair.
void SetPendingCamera(const Campaign::Mission& mission) {
  Data().pendingEye = {mission.cameraPos.x, mission.cameraPos.y, mission.cameraPos.z};
  Data().pendingLookAt = {mission.cameraLookAt.x, mission.cameraLookAt.y, mission.cameraLookAt.z};
}

// Gives the session that Init stored; before Init and after Shutdown the pointer is null, and this
// throws instead of dereferencing it.
ZUNGameSession& Session() {
  if (!Data().session) KOB_THROW(UnexpectedException);
  return *Data().session;
}

}  // namespace

void Init() {
  RequireState(kNotInitialised);
  ChallengeMode::LoadChallenges();
  // The cast gives null both when there is no current session and when it is of another class, so
  // one test covers the two cases.
  auto* session = dynamic_cast<ZUNGameSession*>(TAZ::GetCurrentSession());
  if (!session) KOB_THROW(UnexpectedException);
  if (!session->Init()) KOB_THROW(InitException);
  // Stored only after its Init succeeded, so Session() does not hand out a session that failed to
  // initialise.
  Data().session = session;
  Data().state = kInitialised;
}

void Shutdown() {
  RequireState(kInitialised);
  // The session is closed while the pointer is still held; if Close fails, the throw leaves the
  // pointer in place.
  if (Data().session && !Data().session->Close()) KOB_THROW(DoneException);
  Data().session = nullptr;
  Data().currentChallenge = nullptr;
}

void LoadWorldData(const std::string& world) {
  RequireState(kInitialised);
  // The empty test must come first, as back() on an empty string is undefined. The final slash
  // matters because file names are appended directly: "missions/a/" gives "missions/a/realms.xml",
  // while "missions/a" would give "missions/arealms.xml".
  if (world.empty() || world.back() != '/' || !KOB::FS::IsSafePath(world.c_str())) {
    KOB_ERROR(g_CatGameState, "Not a world folder: \"%s\"", world.c_str());
    KOB_THROW(InitException);
  }
  // A world that its saves could not name again does not start.
  if (!SaveGame::IsListedWorldFolder(world)) {
    KOB_ERROR(g_CatGameState, "Not a listed world: \"%s\"", world.c_str());
    KOB_THROW(InitException);
  }
  // Made only after the folder has passed both checks, so a refused world leaves no menu manager
  // behind. Done destroys it.
  TAZ::CreateMenuManager();
  Shared& d = Data();
  d.realms.Clear();
  d.realms.Reset();
  if (!d.realms.Load((world + "realms.xml").c_str())) KOB_THROW(InitException);
  Campaign::Clear();
  Campaign::Reset();
  // No world shows the campaign maps of the world loaded before it.
  UICampaign::Clear();
  const std::string missions = world + "missions.xml";
  // The missions file is optional: without it the campaign stays empty and StartWorld takes the
  // default realm. Once it exists, a failure in it or in the campaign maps stops the load.
  if (KOB::FS::Exists(missions.c_str())) {
    if (!Campaign::LoadMissions(missions.c_str())) KOB_THROW(InitException);
    if (!UICampaign::LoadMaps(world)) KOB_THROW(InitException);
  }
  Bonuses::SetApplyState();
  Bonuses::LoadBonuses((world + "bonuses.xml").c_str());
  try {
    KOB::LoadSecondaryTranslationTable(world);
  } catch (const KOB::ExCritical&) {
    // Critical errors pass on unchanged. This handler has to stand before the general one, since
    // handlers are tried in order.
    throw;
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatGameState, "The translations of %s cannot be read (%s line %d)", world.c_str(),
              e.GetFile(), int(e.GetLine()));
    // Turned into the exception the other load failures use, so callers need to handle just one
    // type for a world that does not load.
    KOB_THROW(InitException);
  }
  // The world's texts may change the interface's.
  InGameUI::RefreshTexts();
  d.world = world;
  d.state = kWorldLoaded;
}

void Done() {
  RequireState(kWorldLoaded);
  Bonuses::Clear();
  Campaign::Clear();
  Data().realms.Clear();
  // Both point into the data just forgotten; a start that failed half-way may have set them.
  Data().currentRealm = nullptr;
  Data().currentMission = nullptr;
  Data().world.clear();
  Data().ended = false;
  TAZ::DestroyMenuManager();
  Data().state = kInitialised;
}

// Chooses what a freshly loaded world begins with: its first active mission if it has a campaign,
// otherwise its default realm. The order of the mission list decides: with inactive, active,
// active, the second one starts. A campaign without an active mission is an error and does not
// fall back to the realm.
void StartWorld() {
  RequireState(kWorldLoaded);
  if (Campaign::HasMissions()) {
    const Campaign::Mission* first = nullptr;
    for (const Campaign::Mission& m : Campaign::GetMissions())
      if (m.availability == Campaign::Mission::mActive) {
        first = &m;
        break;
      }
    if (!first) {
      KOB_ERROR(g_CatGameState, "The campaign of %s has no active mission", Data().world.c_str());
      KOB_THROW(InitException);
    }
    StartCampaign(first->id);
  } else {
    const RealmEntry* realm = Data().realms.GetCurrent();
    if (!realm) {
      KOB_ERROR(g_CatGameState, "The world %s has no default realm", Data().world.c_str());
      KOB_THROW(InitException);
    }
    StartRealm(realm->id);
  }
  // Both branches end in a step that stores this state, so another value here means an internal
  // error.
  if (Data().state != kGameSetUp) KOB_THROW(UnexpectedException);
}

void StartRealm(const KOB::Atom& id) {
  RequireState(kWorldLoaded);
  // Drops the points of an earlier mission; with none set, OnGameStarted lets the view use the
  // realm's initial position.
  UnsetPendingCamera();
  const RealmEntry* realm = FindRealm(id);
  if (!realm) {
    KOB_ERROR(g_CatGameState, "No realm %s in %s", id.GetText(), Data().world.c_str());
    KOB_THROW(InitException);
  }
  InGameUI::Show(true);
  ZUNGameSession& session = Session();
  if (!session.Start(realm->folder.c_str(), Now())) {
    KOB_ERROR(g_CatGameState, "The realm %s cannot be started: %s", realm->folder.c_str(),
              session.GetRealmError().c_str());
    KOB_THROW(InitException);
  }
  // Recorded only after the session has started, so a refused start does not change the current
  // realm.
  Data().currentRealm = realm;
  session.CreateBonusObject();
  InGameUI::CloseAllWindows();
  // A started realm runs: a label left from the game before (paused under a closing menu or an
  // ended game) goes.
  InGameUI::ShowPaused(session.IsPaused());
  InGameUI::Refresh();
  Data().state = kGameSetUp;
}

// The part of a mission start that neither checks nor changes the state; the caller does both.
// Mission and realm are looked up before the session is touched, so an unknown name throws with
// the session as it was.
void StartCampaignMission(const KOB::Atom& id) {
  const Campaign::Mission* mission = Campaign::FindMission(id);
  if (!mission) {
    KOB_ERROR(g_CatGameState, "No mission %s in %s", id.GetText(), Data().world.c_str());
    KOB_THROW(InitException);
  }
  const RealmEntry* realm = FindRealm(mission->realm);
  if (!realm) {
    KOB_ERROR(g_CatGameState, "Mission %s: no realm %s", id.GetText(), mission->realm.GetText());
    KOB_THROW(InitException);
  }
  ZUNGameSession& session = Session();
  if (!session.Start(realm->folder.c_str(), Now())) {
    KOB_ERROR(g_CatGameState, "The realm %s cannot be started: %s", realm->folder.c_str(),
              session.GetRealmError().c_str());
    KOB_THROW(InitException);
  }
  SetPendingCamera(*mission);
  Data().currentRealm = realm;
  Data().currentMission = mission;
  Campaign::SetCurrentMission(mission);
  session.CreateBonusObject();
  session.CreateMissionObject();
}

void StartCampaign(const KOB::Atom& id) {
  RequireState(kWorldLoaded);
  UnsetPendingCamera();
  StartCampaignMission(id);
  // If this fails, the mission's session has already started but the state is still world loaded,
  // so Done, not EndGameCleanup, is the step the state allows. After a successful start
  // EndGameCleanup closes the folder.
  if (!OpenCampaignFolder(true)) {
    KOB_ERROR(g_CatGameState, "The campaign folder %s cannot be made", CampaignFolder::kFile);
    KOB_THROW(InitException);
  }
  Data().state = kGameSetUp;
}

// Needs only the initialised state, as it loads the world itself and passes through world loaded
// to game set up in one call.
void StartChallenge(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge) {
  RequireState(kInitialised);
  if (!challenge) KOB_THROW(InitException);
  Data().currentChallenge = challenge;
  Data().challengeRunState = kChallengeRunning;
  const std::string world = std::string("missions/") + challenge->world.GetText();
  const std::string folder = SaveGame::ListedWorldFolder(world);
  // With the world "a" the name asked for is "missions/a". A listed folder is used as it was
  // returned; otherwise "missions/a/" is tried, and LoadWorldData makes its own checks on it.
  LoadWorldData(folder.empty() ? world + "/" : folder);
  StartRealm(challenge->realm);
  Session().CreateChallengeObject();
}

void OnGameStarted() {
  RequireState(kGameSetUp);
  Shared& d = Data();
  d.ended = false;
  const Campaign::Mission* mission = d.currentMission;
  // Points already set win over the mission's; if either is missing, both are taken from the
  // mission so that they belong together.
  if (mission && (!d.pendingEye.IsSet() || !d.pendingLookAt.IsSet())) SetPendingCamera(*mission);
  // The view puts the camera at the pending points (or the realm's initial position when either
  // is unset) as it takes the running realm on screen.
  if (GameView* view = GetGameView()) {
    if (d.pendingEye.IsSet() && d.pendingLookAt.IsSet()) {
      const KOB::Point eye(d.pendingEye.x, d.pendingEye.y, d.pendingEye.z);
      const KOB::Point lookat(d.pendingLookAt.x, d.pendingLookAt.y, d.pendingLookAt.z);
      // The view copies both points, so handing it the addresses of locals is fine.
      view->SetStartCamera(&eye, &lookat);
    } else {
      // Also drops a start camera the view may still hold from an earlier call.
      view->SetStartCamera(nullptr, nullptr);
    }
  }
  if (mission && !mission->lightModel.empty()) SetLightModel(mission->lightModel);
  Session().SetRealTime(Now());
  // A loaded game brings its own campaign progress, which a reset would wipe.
  if (mission && !d.loading) Campaign::ResetCurrentState();
  // The order of these branches counts: a mission switch comes first, even while loading, then
  // games without an intro to show, then the mission's intro. Keys are enabled here only where no
  // intro takes over. A switch needs a current mission, since its id is read untested.
  if (d.switchingMission) {
    KOB_LOG(g_CatGameState, "Mission %s continues on the running realm", mission->id.GetText());
    // The intro that asked for the switch goes on: its briefing now slides away.
    if (IntroHost* host = MissionIntro::GetHost()) host->LockCamera(true);
    ScreenInterface::Refresh();
  } else if (!mission || d.loading) {
    InGameUI::UpdateSpeedButton();
    CKeybindings::Enable(true);
  } else if (const KOB::s32 id = IntroMissionId(mission); id >= 0) {
    // The mission intro pauses the game and takes the keys until it ends.
    KOB_LOG(g_CatGameState, "Mission intro: %s", mission->id.GetText());
    MissionIntro::ShowMissionIntro(id, 0);
  } else {
    CKeybindings::Enable(true);
  }
  TAZ::g_RunDestructorScripts = 1;
  RunSelectionRefreshScript();
  // Skipped after a load, and done before the state becomes running.
  if (mission && !d.loading) CampaignAutosave();
  d.state = kGameRunning;
}

// Takes the running game off the interface but keeps its session; the state it stores is the one
// EndGameCleanup requires.
void ResetUI() {
  RequireState(kGameRunning);
  CKeybindings::Enable(false);
  RoadConstructor::CancelActive();
  InGameUI::ShowQuestWindow(false);
  InGameUI::Show(false);
  InGameUI::HideInfoPanel();
  InGameUI::CloseMessageBox();
  InGameUI::CloseTradeRoutes();
  InGameUI::CloseNotificationMessage();
  InGameUI::CloseForModeChange();
  if (ConstructionCursor* tool = GetConstructionTool()) tool->Cancel();
  DestroyEditorState();
  Data().state = kGameSetUp;
}

void ClearSessionObjects() {
  Shared& d = Data();
  DOKA::CCampaignDlg::CloseOverGame();
  KOB::Sound::StopAll();
  // Destructor scripts stay off while the session's objects are torn down. They are turned on
  // again after End, and before the throw when End fails.
  TAZ::g_RunDestructorScripts = 0;
  InGameUI::CloseMessageBox();
  ZUNGameSession& session = Session();
  if (d.currentMission) {
    Campaign::ClearCurrentMission();
    session.DestroyMissionObject();
    d.currentMission = nullptr;
  }
  session.DestroyBonusObject();
  session.DestroyChallengeObject();
  if (!session.End()) {
    TAZ::g_RunDestructorScripts = 1;
    KOB_THROW(DoneException);
  }
  TAZ::g_RunDestructorScripts = 1;
  d.currentRealm = nullptr;
}

void EndGameCleanup() {
  RequireState(kGameSetUp);
  // An intro still under way ends with its game and gives back the keys, the camera and the
  // screen it took.
  MissionIntro::EndWithGame();
  ClearSessionObjects();
  CloseCampaignFolder();
  Data().state = kWorldLoaded;
}

void ClearChallenge() {
  RequireState(kInitialised);
  Data().currentChallenge = nullptr;
  Data().challengeRunState = kChallengeCleared;
}

// Runs the light model script with the text as its single argument. A missing script or an error
// in it is logged and the game goes on, so a bad light model does not stop a start.
void SetLightModel(const std::string& text) {
  static const KOB::Atom path("Data/Scripts/Functions/SetLightModel.vqs");
  const KOB::u8* code = TAZSC::ScriptCache::Get(path, false);
  if (!code) {
    KOB_ERROR(g_CatGameState,
              "Unable to set the light model because the SetLightModel script function does not "
              "exist!");
    return;
  }
  TAZSC::ArgPacker args;
  args.String(TAZSC::ScriptString::New(text.c_str(), text.size()));
  TAZSC::ScriptCall call;
  // Run returns null on success and the error text otherwise.
  if (const char* err = call.Run(code, args))
    KOB_ERROR(g_CatGameState, "SetLightModel(\"%s\"): %s", text.c_str(), err);
}

}  // namespace GameState
}  // namespace ZUN
