#include "ZUN/shell/GameRequests.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "KOB/crDebug.h"
#include "KOB/crString.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"
#include "XJ/xjEngine.h"
#include "XJ/xjMinimap.h"
#include "ZUN/rules/RoadTools.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "ZUN/screens/EditorInterfaceDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SaveGame.h"

namespace ZUN {
namespace GameRun {

namespace {
KOB::Debug::Category g_CatRun("Game", true, 0);

// A box text with its parameters, stored as translation composes it: the bracketed format and the
// parameters joined by "@@@".
std::string CompositeText(const char* format, std::initializer_list<std::string> parameters) {
  std::string text = format;
  for (const std::string& parameter : parameters) {
    text += "@@@";
    text += parameter;
  }
  return text;
}
}  // namespace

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
  // The main menu's load list asks while the menu is still open.
  r.loadFromMainMenu = r.mainMenu || DOKA::CMainMenuDlg::IsOpen();
  r.mainMenu = false;
}

std::string LoadDamagedText(const std::string& record) {
  if (record.empty()) return kLoadDamagedText;
  return CompositeText(kLoadDamagedRecordText, {record});
}

std::string LoadNotBegunText(const std::string& reason) {
  return CompositeText(kLoadNotBegunText, {reason});
}

std::string SaveFailedText(const std::string& path, const std::string& reason, bool oldKept) {
  return CompositeText(oldKept ? kSaveNotMadeKeptText : kSaveNotMadeText,
                       {path, reason.empty() ? "the log says why" : reason});
}

void ShowSaveFailure(const std::string& path, const std::string& reason, bool oldKept) {
  MessageBoxRequest box;
  box.kind = 1;
  box.title = kSaveFailedTitle;
  box.text = SaveFailedText(path, reason, oldKept);
  // The box of a mission's or the campaign's end waits for its answer: the report stands over it
  // as a notice of its own instead of taking its place.
  DOKA::CInGameInterfaceDlg* game = InGameUI::GetInGameInterface();
  if (const MessageBoxRequest* open = game ? game->GetMessageBox() : nullptr;
      open && open->kind >= 2 && open->kind <= 6) {
    auto* notice = new DOKA::COKMsgBoxDlg(game, box.title.c_str(), box.text.c_str(),
                                          DOKA::CInGameInterfaceDlg::kIdPlaceMessageBox, nullptr);
    if (!notice->IsReady()) delete notice;
    return;
  }
  InGameUI::ShowMessageBox(box);
}

void RequestChangeWorld(const std::string& folder) {
  Requests& r = GetRequests();
  // A listed world starts under its one folder name; any other name fails as the world starts.
  r.worldPath = SaveGame::ListedWorldFolder(folder);
  if (r.worldPath.empty()) r.worldPath = folder;
  if (!r.worldPath.empty() && r.worldPath.back() != '/') r.worldPath += '/';
  r.changeWorld = true;
  r.mainMenu = false;
  r.replaceWinsWorld.clear();
}

void RequestChangeWorldReplacingWins(const std::string& folder) {
  RequestChangeWorld(folder);
  GetRequests().replaceWinsWorld = GetRequests().worldPath;
}

bool SameWorld(const std::string& a, const std::string& b) {
  const auto key = [](const std::string& folder) {
    std::string k = KOB::ToLower(folder);
    if (!k.empty() && k.back() != '/') k += '/';
    return k;
  };
  return key(a) == key(b);
}

bool ReplacesWinsAgreed(const std::string& world) {
  const std::string& agreed = GetRequests().replaceWinsWorld;
  return !agreed.empty() && SameWorld(agreed, world);
}

std::string ReloadWorldPath() {
  // A load sets no request's world: the world loaded is the game state's.
  std::string world = GameState::GetWorld();
  return world.empty() ? GetRequests().worldPath : world;
}

void RequestReloadWorld() {
  if (KOB::RCPtr<ChallengeMode::ChallengeZV> running = GameState::GetCurrentChallenge()) {
    // The challenge as chosen, with none of the game's score.
    KOB::RCPtr<ChallengeMode::ChallengeZV> again(new ChallengeMode::ChallengeZV(*running));
    again->score = {};
    again->scoreRecorded = false;
    RequestStartPrepared(std::move(again));
    return;
  }
  RequestChangeWorld(ReloadWorldPath());
}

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

void RequestStartPrepared(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge) {
  GetRequests().prepared = std::move(challenge);
  GetRequests().startPrepared = true;
}

void SetMainMenu(bool mainMenu) { GetRequests().mainMenu = mainMenu; }
bool IsMainMenu() { return GetRequests().mainMenu; }
void RequestKeepWonMission() { GetRequests().keepWonMission = true; }
void RequestQuit() { GetRequests().quit = true; }
void RequestReloadCycle() { GetRequests().reloadCycle = 1; }

// ---- The session

namespace {

KOB::Debug::Category g_CatConsoleLog("Console", true, 0);

std::unique_ptr<ZUNGameSession> g_Session;

// The game state taken down to state 1 from wherever a game or a failed request left it.
void UnwindGame() {
  if (GameState::GetState() == GameState::kGameRunning) GameState::ResetUI();
  if (GameState::GetState() == GameState::kGameSetUp) GameState::EndGameCleanup();
  if (GameState::GetState() == GameState::kWorldLoaded) GameState::Done();
}

void SetCursor(const char* name) {
  if (TheGame && TheGame->GetEngine()) TheGame->GetEngine()->SetCursorImage(name);
}

// The view leaves the realm before the realm goes, and follows the new one once it runs. The
// editor goes off with its game: the next one starts with it off and its interface hidden.
void LeaveWorld() {
  if (EDIT::IEditor* editor = GetEditor()) editor->Leave();
  DOKA::CEditorInterfaceDlg::ShowGlobal(false);
  if (TheGame) TheGame->DetachTerrain();
}
void EnterWorld() {
  if (TheGame) TheGame->AttachWorld();
}

void LogFailure(const char* what, const GameState::Exception& e) {
  KOB_ERROR(KOB::Debug::g_CatDebug, "%s (%s line %d)", what, e.GetFile(), int(e.GetLine()));
}

// The main-menu world on a new session after a failed request; the loop ends when even that
// fails.
void FallBackOnNewSession() {
  LeaveWorld();
  DeleteSession();
  if (!CreateSession() || !StartMainMenuWorld()) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can't change to main menu after error");
    GetRequests().quit = true;
  }
  SetCursor(kNormalCursor);
}

}  // namespace

bool CreateSession() {
  if (g_Session) return true;
  g_Session = std::make_unique<ZUNGameSession>();
  TAZ::SetCurrentSession(g_Session.get());
  try {
    GameState::Init();
  } catch (const GameState::Exception& e) {
    LogFailure("Can not initialize game", e);
    g_Session.reset();
    TAZ::SetCurrentSession(nullptr);
    return false;
  }
  return true;
}

void DeleteSession() {
  if (!g_Session) return;
  LeaveWorld();
  try {
    UnwindGame();
    if (GameState::GetState() == GameState::kInitialised) GameState::Shutdown();
  } catch (const GameState::Exception& e) {
    LogFailure("error while ending game", e);
  }
  GameState::CloseCampaignFolder();
  // The next session starts the game state afresh.
  GameState::Data().session = nullptr;
  GameState::Data().state = GameState::kNotInitialised;
  g_Session.reset();
  TAZ::SetCurrentSession(nullptr);
}

ZUNGameSession* GetSession() { return g_Session.get(); }

bool StartMainMenuWorld() {
  Requests& r = GetRequests();
  r.worldPath = kMainMenuWorld;
  r.worldPath += '/';
  r.mainMenu = true;
  InGameUI::ShowInGameMainMenu(false);
  try {
    GameState::LoadWorldData(r.worldPath);
    GameState::StartWorld();
    GameState::OnGameStarted();
  } catch (const GameState::Exception& e) {
    LogFailure("The main-menu world did not start", e);
    return false;
  }
  EnterWorld();
  return true;
}

void LoadGame(const std::string& path) {
  InGameUI::Show(true);
  GameState::Load(path.c_str());
  EnterWorld();
  SetCursor(kNormalCursor);
  XJ::Minimap::Render(true);
  InGameUI::UpdateModeButtons();
}

void DeleteQueuedObjects() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  if (!session) return;
  if (auto* realm = dynamic_cast<ZUNRealm*>(session->GetRealm()))
    realm->GetNotifications().DeleteQueuedObjects();
}

// ---- The requests

namespace {

// A box over the main menu when it is open (reopened first in the main-menu world, whose load
// list closed it), else over the running game.
void ShowLoadFailure(const std::string& text, bool mainMenu) {
  if (mainMenu) DOKA::CMainMenuDlg::Open();
  if (DOKA::CMainMenuDlg::IsOpen()) {
    DOKA::CMainMenuDlg::ShowMessage(kLoadFailedTitle, text.c_str(), nullptr);
    return;
  }
  MessageBoxRequest box;
  box.kind = 1;
  box.title = kLoadFailedTitle;
  box.text = text;
  InGameUI::ShowMessageBox(box);
}

// The box text of a load that failed after the running game ended.
std::string LoadFailureText(const GameState::Exception& e) {
  if (const auto* load = dynamic_cast<const GameState::LoadException*>(&e);
      load && !load->GetRecord().empty())
    return LoadDamagedText(load->GetRecord());
  return kLoadUnsupportedText;
}

void DeleteKeptGame() {
  try {
    if (KOB::FS::Exists(kKeptGamePath)) KOB::FS::Delete(kKeptGamePath);
  } catch (const KOB::Exception&) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s cannot be deleted", kKeptGamePath);
  }
}

// The running game written to kKeptGamePath; false when it cannot be written, with why in
// failure.
bool KeepRunningGame(std::string& failure) {
  try {
    GameState::Save(kKeptGamePath, kKeptGameWhat);
  } catch (const GameState::Exception& e) {
    LogFailure("The running game cannot be kept while a save loads", e);
    const auto* save = dynamic_cast<const GameState::SaveException*>(&e);
    failure = save && !save->GetReason().empty() ? save->GetReason() : "the log says why";
    // A part of the save that failed names itself: the file it goes into is named first.
    if (!failure.starts_with(kKeptGameWhat)) failure = std::string(kKeptGameWhat) + ": " + failure;
    return false;
  }
  return true;
}

// The kept game loaded again, paused as it was; false (back at state 1) when it does not load.
bool RestoreKeptGame(bool paused) {
  if (GameState::GetState() != GameState::kInitialised) return false;
  try {
    GameState::ClearChallenge();
    LoadGame(kKeptGamePath);
  } catch (const GameState::Exception& e) {
    LogFailure("The running game cannot be taken back", e);
    try {
      UnwindGame();
    } catch (const GameState::Exception& again) {
      LogFailure("The running game cannot be taken back", again);
    }
    return false;
  }
  if (ZUNGameSession* session = GameState::Data().session) session->SetPaused(paused);
  return true;
}

void DoLoad(Requests& r) {
  const bool fromMainMenu = std::exchange(r.loadFromMainMenu, false);
  // A load refused before the running world ends leaves that world as it was.
  const auto refuse = [&](const std::string& text) {
    r.mainMenu = fromMainMenu;
    ShowLoadFailure(text, fromMainMenu);
  };
  if (!KOB::FS::Exists(r.savePath.c_str())) {
    r.mainMenu = fromMainMenu;
    if (fromMainMenu) DOKA::CMainMenuDlg::Open();
    return;
  }
  // A save that can be told bad before the running game ends leaves that game running.
  GameState::SaveDamage damage;
  if (const GameState::SaveCheck check = GameState::CheckSaveFile(r.savePath.c_str(), &damage);
      check != GameState::SaveCheck::kLoadable) {
    const bool damaged = check == GameState::SaveCheck::kDamaged;
    KOB_ERROR(KOB::Debug::g_CatDebug, "The save %s is %s%s%s%s%s; the game goes on",
              r.savePath.c_str(), damaged ? "damaged" : "not supported",
              damage.record.empty() ? "" : ": ", damage.record.c_str(),
              damage.reason.empty() ? "" : ": ", damage.reason.c_str());
    refuse(damaged ? LoadDamagedText(damage.record) : std::string(kLoadUnsupportedText));
    return;
  }
  SetCursor(kWaitCursor);
  // Damage that shows only as the save loads must not cost the running game: it is kept first,
  // and when it cannot be kept the load is not begun.
  ZUNGameSession* running = GameState::Data().session;
  const bool paused = running && running->IsPaused();
  const bool kept = !fromMainMenu && GameState::GetState() == GameState::kGameRunning;
  if (std::string failure; kept && !KeepRunningGame(failure)) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "The save %s is not loaded: the running game cannot be kept: %s",
              r.savePath.c_str(), failure.c_str());
    SetCursor(kNormalCursor);
    refuse(LoadNotBegunText(failure));
    return;
  }
  LeaveWorld();
  try {
    UnwindGame();
    GameState::ClearChallenge();
    if (r.reloadCycle == 3) {
      RecompileObjectScripts();
      TAZSC::ReloadScripts();
      r.reloadCycle = 0;
    }
    LoadGame(r.savePath);
  } catch (const GameState::Exception& e) {
    LogFailure("Loading of file failed", e);
    const std::string text = LoadFailureText(e);
    try {
      UnwindGame();
    } catch (const GameState::Exception& again) {
      LogFailure("Loading of file failed", again);
    }
    // The game that ran goes on from where it was kept.
    if (kept && RestoreKeptGame(paused)) {
      DeleteKeptGame();
      KOB_LOG(g_CatRun, "The running game goes on after the failed load of %s",
              r.savePath.c_str());
      ShowLoadFailure(text, false);
      return;
    }
    if (kept) DeleteKeptGame();
    // Else the main menu on the same session, without a second change of world.
    if (GameState::GetState() != GameState::kInitialised || !StartMainMenuWorld()) {
      // The session is in no state to carry on: a new one.
      KOB_ERROR(KOB::Debug::g_CatDebug, "Can't change to main menu after error");
      FallBackOnNewSession();
      return;
    }
    ShowLoadFailure(text, true);
    // The wait cursor stays until the next request sets one.
    return;
  }
  if (kept) DeleteKeptGame();
  KOB_LOG(g_CatRun, "Game loaded: %s", r.savePath.c_str());
}

// Whether a saved game (a file, not a folder) lies at path; a name the file system refuses holds
// none.
bool SavedGameAt(const std::string& path) {
  try {
    return KOB::FS::ExistsQuietly(path.c_str()) &&
           !(KOB::FS::GetAttributes(path.c_str()) & KOB::FS::ATTR_FOLDER);
  } catch (const KOB::Exception&) {
    return false;
  }
}

void DoSave(Requests& r) {
  SetCursor(kWaitCursor);
  RoadDestructor::CancelActive();
  const bool existed = SavedGameAt(r.savePath);
  try {
    GameState::Save(r.savePath.c_str());
  } catch (const GameState::Exception& e) {
    LogFailure("Failed saving game", e);
    SetCursor(kNormalCursor);
    // The player or a script asked for the save: a box says that none was made and why. Only a
    // slot written whole replaces the old one, which is otherwise left as it was.
    const auto* save = dynamic_cast<const GameState::SaveException*>(&e);
    ShowSaveFailure(r.savePath, save ? save->GetReason() : std::string(),
                    existed && SavedGameAt(r.savePath));
    return;
  }
  KOB_LOG(g_CatRun, "Game saved: %s", r.savePath.c_str());
  SetCursor(kNormalCursor);
  if (r.saveNotice) {
    r.saveNotice = false;
    InGameUI::ShowGameSaved(r.savePath.c_str());
  }
}

// A request that replaces the running game: its steps under the wait cursor, and on failure the
// main-menu world on a new session.
template <class Steps>
void Replace(const char* failure, Steps steps) {
  SetCursor(kWaitCursor);
  LeaveWorld();
  try {
    steps();
  } catch (const GameState::Exception& e) {
    LogFailure(failure, e);
    FallBackOnNewSession();
    return;
  }
  EnterWorld();
  SetCursor(kNormalCursor);
}

}  // namespace

void ProcessRequests() {
  Requests& r = GetRequests();
  // A won mission is kept as soon as it is marked, while its won box is still up: the program may
  // end there (the window closed, the game menu's Quit).
  if (std::exchange(r.keepWonMission, false)) GameState::KeepWonMission();
  if (r.load) {
    r.load = false;
    DoLoad(r);
  } else if (r.save) {
    r.save = false;
    DoSave(r);
  } else if (r.changeWorld) {
    r.changeWorld = false;
    // A won mission's game that ends here (its script, or the campaign's end box, leaves for
    // another world) is kept first.
    GameState::KeepWonMission();
    Replace("Can't change world", [&] {
      UnwindGame();
      GameState::ClearChallenge();
      GameState::LoadWorldData(r.worldPath);
      GameState::StartWorld();
      GameState::OnGameStarted();
    });
    r.replaceWinsWorld.clear();
  } else if (r.switchRealm) {
    r.switchRealm = false;
    Replace("Error switching realms", [&] {
      if (GameState::GetState() == GameState::kGameRunning) GameState::ResetUI();
      if (GameState::GetState() == GameState::kGameSetUp) GameState::EndGameCleanup();
      GameState::StartRealm(r.realm);
      GameState::OnGameStarted();
    });
  } else if (r.changeMission) {
    r.changeMission = false;
    Replace("Error changing mission", [&] { GameState::ChangeMission(r.mission); });
  } else if (r.switchMission) {
    r.switchMission = false;
    Replace("Error switching mission", [&] { GameState::SwitchMission(r.mission); });
  } else if (r.startPrepared) {
    r.startPrepared = false;
    Replace("Error switching mission", [&] {
      UnwindGame();
      r.mainMenu = false;
      if (r.prepared) {
        KOB::RCPtr<ChallengeMode::ChallengeZV> challenge = std::move(r.prepared);
        r.prepared = nullptr;
        GameState::StartChallenge(challenge);
      }
      GameState::OnGameStarted();
    });
  } else if (r.reloadCycle == 1) {
    r.savePath = kReloadPath;
    r.save = true;
    r.reloadCycle = 2;
  } else if (r.reloadCycle == 2) {
    r.savePath = kReloadPath;
    r.load = true;
    r.reloadCycle = 3;
  }
}

}  // namespace GameRun

void RecompileObjectScripts() {
  KOB::RCPtr<KOB::FS::IEnum> e;
  try {
    KOB::FS::FindFirst(e, "Data/Scripts/Objects");
  } catch (const KOB::Exception&) {
    return;
  }
  for (; e && e->IsValid(); e->Next()) {
    try {
      if (e->GetAttributes() & KOB::FS::ATTR_FOLDER) continue;
      const std::string path = e->GetPath();
      if (!TAZSC::ScriptCache::GetByString(path.c_str(), true))
        KOB_ERROR(GameRun::g_CatConsoleLog, "error compiling script: %s\n", path.c_str());
    } catch (const KOB::Exception&) {
    }
  }
}

}  // namespace ZUN
