// The deferred requests of the running game: loading, saving and changing world, realm or mission
// are not done where they are asked for (often inside a script or a dialog handler) but raised
// here and carried out by the main loop, one per pass; and the game's session, which the loop
// makes and, after a failed request, makes anew. Main thread only.
#pragma once
#include <string>

#include "KOB/crAtom.h"
#include "KOB/crRefCount.h"
#include "ZUN/modes/ChallengeMode.h"

namespace ZUN {

class ZUNGameSession;

// Compiles every script of "Data/Scripts/Objects" afresh; one that yields no code is logged.
void RecompileObjectScripts();

namespace GameRun {

inline constexpr char kDefaultSavePath[] = "AppData/CurrentUser/savegame.zun";
// The save and load of the developer reload cycle.
inline constexpr char kReloadPath[] = "AppData/CurrentUser/reload.sgf";
// The running game, kept while a save loads in its place and taken back when that load fails;
// one left in a player's folder (the game was killed meanwhile) is removed at the next start.
inline constexpr char kKeptGameName[] = "kept.sgf";
inline constexpr char kKeptGamePath[] = "AppData/CurrentUser/kept.sgf";
// The kept game as a failure to keep it names it.
inline constexpr char kKeptGameWhat[] = "the running game's copy kept.sgf";
// The world a failed request falls back to.
inline constexpr char kMainMenuWorld[] = "Missions/MainMenu";
// The cursors around a request's work.
inline constexpr char kWaitCursor[] = "UI/waitcursor.tga";
inline constexpr char kNormalCursor[] = "UI/cursor.tga";
// The boxes of a load that failed: a damaged save, and one of another game or version (or one
// that failed after the running game had ended).
inline constexpr char kLoadFailedTitle[] = "[[76][Load Game][]]";
inline constexpr char kLoadDamagedText[] =
    "[[9943][An error has occurred while loading the game.\nThis saved game is damaged.][]]";
inline constexpr char kLoadUnsupportedText[] =
    "[[75][An error has occurred while loading the game.\n"
    "This save game is not supported by the current game version.][]]";
// The damaged save's box naming the member that does not decode: a composite text whose
// parameter is the member's name.
inline constexpr char kLoadDamagedRecordText[] =
    "[[9957][An error has occurred while loading the game.\nThis saved game is damaged.\n"
    "The damaged part: %d1][]]";
// The box of a load not begun because the running game could not be kept first: a composite text
// whose parameter is the system's reason.
inline constexpr char kLoadNotBegunText[] =
    "[[9983][The game cannot be loaded: the running game could not be kept while the save loads,\n"
    "so it goes on as it was.\nThe reason: %d1][]]";
// The box of a save that could not be made: composite texts whose parameters are the file asked
// for and the reason (the game is over, or the part that failed with the system's cause), one
// for a file that did not exist and one for a saved game left as it was.
inline constexpr char kSaveFailedTitle[] = "[[9662][Save game][]]";
inline constexpr char kSaveNotMadeText[] =
    "[[9986][The game could not be saved. No save was made.\nThe file: %d1\nThe reason: %d2][]]";
inline constexpr char kSaveNotMadeKeptText[] =
    "[[9989][The game could not be saved. The saved game that was there is kept as it was.\n"
    "The file: %d1\nThe reason: %d2][]]";

// The one request block; every flag false and every text empty at first.
struct Requests {
  bool quit = false;  // the main loop ends after this pass
  bool save = false;
  bool saveNotice = false;  // show the game-saved window after the save
  bool load = false;
  bool changeWorld = false;
  bool switchRealm = false;
  bool changeMission = false;
  bool switchMission = false;
  bool startPrepared = false;
  bool keepWonMission = false;  // a mission was marked won: keep it in its autosave
  std::string savePath = kDefaultSavePath;  // the file a save writes or a load reads
  std::string worldPath;                    // '/'-ended when not empty
  KOB::Atom realm = KOB::Atom::Empty();
  KOB::Atom mission = KOB::Atom::Empty();  // shared by the change and switch of mission
  KOB::RCPtr<ChallengeMode::ChallengeZV> prepared;
  bool mainMenu = false;  // the running world is the main-menu world
  bool loadFromMainMenu = false;  // the load was asked for while the main-menu world ran
  // The world whose start the player agreed may replace won missions (answered the question);
  // empty when none.
  std::string replaceWinsWorld;
  // The developer reload cycle: 1 asks for the save, 2 for the load, 3 recompiles before loading.
  int reloadCycle = 0;
};

Requests& GetRequests();
// Back to the initial block (start-up and tests).
void ResetRequests();

void RequestSaveGame(const std::string& path, bool notice);
// Clears the main-menu mark (noting whether it was set or the main menu is open: a load refused
// before the running world ends goes back to the main menu).
void RequestLoadGame(const std::string& path);
// The box text of a damaged save: kLoadDamagedRecordText with the member, or kLoadDamagedText
// when none is named.
std::string LoadDamagedText(const std::string& record);
// The box text of a load not begun: kLoadNotBegunText with the reason.
std::string LoadNotBegunText(const std::string& reason);
// The box text of a save refused: kSaveNotMadeKeptText when a saved game at path was left as it
// was, else kSaveNotMadeText; an empty reason points to the log.
std::string SaveFailedText(const std::string& path, const std::string& reason, bool oldKept);
// The box of a save the player or a script asked for that was not made.
void ShowSaveFailure(const std::string& path, const std::string& reason, bool oldKept);
// A listed world is named by its one folder name (SaveGame::ListedWorldFolder); any other
// folder as given, '/' appended when it lacks it. Clears the main-menu mark.
void RequestChangeWorld(const std::string& folder);
// The change of world the player asked for by answering Yes to the question before a start
// replaces won missions: the world's autosave is then replaced without being kept aside.
void RequestChangeWorldReplacingWins(const std::string& folder);
// Whether two world folders name one world: letter case and a trailing '/' ignored.
bool SameWorld(const std::string& a, const std::string& b);
// Whether the player agreed that the pending or running change to world (SameWorld) replaces won
// missions.
bool ReplacesWinsAgreed(const std::string& world);
// The world a restart plays again: the world of the game being played, however it began (a
// start, a load, ZUN_LOAD); the last world asked for while none is loaded.
std::string ReloadWorldPath();
// A restart of the game being played: a challenge starts again as it was chosen (its score
// afresh), any other game's world changes to ReloadWorldPath.
void RequestReloadWorld();
void RequestSwitchRealm(const KOB::Atom& realm);
void RequestChangeMission(const KOB::Atom& mission);
void RequestSwitchMission(const KOB::Atom& mission);
// Holds a reference to the challenge; a new one releases the old one.
void RequestStartPrepared(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge);
void SetMainMenu(bool mainMenu);
bool IsMainMenu();
// Keeps the current mission, just marked won, in its campaign autosave at the end of the pass
// (GameState::KeepWonMission), before the pass's request.
void RequestKeepWonMission();
// Ends the main loop after the pass.
void RequestQuit();
// Starts the developer reload cycle: save, load, recompile.
void RequestReloadCycle();

// Keeps a mission marked won since the last pass, then carries out the first raised request in
// the order load, save, change world, switch realm, change mission, switch mission, start
// prepared, reload cycle; its flag is cleared first. A
// failed change of world, realm or mission or start of a prepared challenge ends in the main-menu
// world on a new session. A load refused before the running world ends leaves that world
// running, with a box; so does one whose running game cannot be kept first (the box gives the
// reason). A load that fails later takes the running game back from the copy kept before it (a
// load from the main menu goes back to the main-menu world on its session), with the box. When
// that fails too the error is logged and the loop asked to end.
void ProcessRequests();
// Deletes the notification objects queued for deletion on the current realm.
void DeleteQueuedObjects();

// The game's session: made, made current and the game state started on it. False, with
// "Can not initialize game" logged, when the game state does not start; the session is then gone.
bool CreateSession();
// Takes the game down from whatever state it is in to no game state, and deletes the session.
void DeleteSession();
// The session CreateSession made; null without one.
ZUNGameSession* GetSession();
// Loads the save at path from state 1 and enters its world as every loaded game is entered, at
// the start (ZUN_LOAD) as from a load list: the in-game interface shown, the view on the realm,
// the minimap drawn and the mode buttons set. Throws as GameState::Load does.
void LoadGame(const std::string& path);
// The main-menu world started on the running session, which must have no world: true when it
// runs. The world path names it and the running world is marked as the main menu.
bool StartMainMenuWorld();

}  // namespace GameRun
}  // namespace ZUN
