// The game state: which world folder is loaded, which realm of it runs, whether the game is a
// campaign mission, a challenge or free play, and the layout of the saved-game file set. One set
// of state per process, main thread only.
//
// States: 0 not initialised, 1 initialised (no world), 2 a world's data loaded, 3 a game set up
// but not running, 4 the game runs. Every operation first checks the state it needs and throws
// UnexpectedException in any other.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crAtom.h"
#include "KOB/crException.h"
#include "KOB/crRefCount.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/rules/RealmsBrowser.h"

namespace ZUN {

class ZUNGameSession;

// The tutorial's world: its campaign saves count as tutorial saves, and it has an autosave of its
// own.
inline constexpr char kTutorialWorld[] = "Missions/Tutorial/";

namespace GameState {

// The exception family; the main loop catches only the base. The throw site records file and
// line (KOB_THROW).
class Exception : public KOB::Exception {
 public:
  ~Exception() override = default;
};
// An operation was called in the wrong state.
class UnexpectedException : public Exception {
 public:
  ~UnexpectedException() override = default;
};
// A world, realm, mission or challenge could not be started.
class InitException : public Exception {
 public:
  ~InitException() override = default;
};
// A step of loading failed. A member of the save that does not decode is named (record), with
// what is wrong with it; other failures name none.
class LoadException : public Exception {
 public:
  LoadException() = default;
  LoadException(std::string record, std::string reason)
      : m_Record(std::move(record)), m_Reason(std::move(reason)) {}
  ~LoadException() override = default;
  const std::string& GetRecord() const { return m_Record; }
  const std::string& GetReason() const { return m_Reason; }

 private:
  std::string m_Record;
  std::string m_Reason;
};
// A step of saving failed; the reason names the step and, where there is one, the system's cause.
class SaveException : public Exception {
 public:
  SaveException() = default;
  explicit SaveException(std::string reason) : m_Reason(std::move(reason)) {}
  ~SaveException() override = default;
  const std::string& GetReason() const { return m_Reason; }

 private:
  std::string m_Reason;
};
// The session refused to end.
class DoneException : public Exception {
 public:
  ~DoneException() override = default;
};

enum : int {
  kNotInitialised = 0,
  kInitialised = 1,
  kWorldLoaded = 2,
  kGameSetUp = 3,
  kGameRunning = 4,
};

inline constexpr char kGameId[] = "ZUN";
inline constexpr char kTypeCampaign[] = "campaign";
inline constexpr char kTypeNormal[] = "normal";
inline constexpr char kTypeChallenge[] = "challenge";
inline constexpr int kSaveGameVersion = 8;
// A point whose z is this is not set.
inline constexpr int kUnsetZ = 0x7FFFFFFF;
// The challenge slot number written as current_challenge; the only value it takes.
inline constexpr int kChallengeSlot = 4;
// Challenge run state: running since the challenge started, and cleared (or unreadable).
inline constexpr int kChallengeRunning = 0;
inline constexpr int kChallengeCleared = 2;

// A point in integer world units.
struct Point {
  int x = 0;
  int y = 0;
  int z = kUnsetZ;
  bool IsSet() const { return z != kUnsetZ; }
  bool operator==(const Point&) const = default;
};

// What "savegame.ini" and the info texts of a save carry.
struct SaveInfo {
  KOB::Atom game = KOB::Atom::Empty();        // [Control] game
  std::string version;                         // [Control] version
  int sg_version = 0;                          // [Control] sg_version
  KOB::Atom type = KOB::Atom::Empty();         // [Game] type
  KOB::Atom mission = KOB::Atom::Empty();      // [Game] mission
  std::string world;                           // [Game] world
  Point camera;                                // [Game] camera
  Point lookat;                                // [Game] lookat
  int challenge_score = 0;                     // [Game] challenge_score
  int current_challenge = 0;                   // [Game] current_challenge
  int gtime = 0;                               // [Info] gtime
  std::string user;                            // [Info] user
  std::string realmText;                       // "info/realm.txt"
  std::string missionText;                     // "info/mission.txt"
  std::string descriptionText;                 // "info/description.txt"
  std::string commentText;                     // "info/comment.txt"
  bool autosave = false;                       // [Game] autosave

  // Empty names and texts, zero numbers, both points unset, autosave off.
  void Clear();
};

// The saved-game file set: one slot file, a block pool whose root block is a pack, mounted at
// kSaveMount while it is open. Nothing in it is compressed.
namespace SaveSet {
inline constexpr char kMount[] = "AppData/CurrentUser/Save";
// File flags of a new slot file (read, write, create, truncate, share read, share write) and of
// an existing one (read, write, share read, share write); span entries of a new pool.
inline constexpr unsigned kCreateFlags = 63;
inline constexpr unsigned kOpenFlags = 51;
inline constexpr unsigned kPoolSpans = 8;

// Members, as paths inside the pack.
inline constexpr char kBonuses[] = "bonuses.state";
inline constexpr char kMissions[] = "missions.state";
inline constexpr char kSession[] = "savegame.rlm";
inline constexpr char kChallenge[] = "challenge.state";
inline constexpr char kCampaign[] = "savegame.dqk";
inline constexpr char kMessage[] = "message.pst";
inline constexpr char kDescription[] = "savegame.ini";
inline constexpr char kRealmText[] = "info/realm.txt";
inline constexpr char kMissionText[] = "info/mission.txt";
inline constexpr char kDescriptionText[] = "info/description.txt";
inline constexpr char kCommentText[] = "info/comment.txt";
inline constexpr char kFreeBuildTitle[] = "fbtitle.txt";
inline constexpr char kFreeBuildMessage[] = "fbmessage.txt";
inline constexpr char kThumbnail[] = "info/thumbnail.bmp";

// "savegame.ini": sections and keys in the order they are written.
inline constexpr char kSectionControl[] = "Control";
inline constexpr char kSectionGame[] = "Game";
inline constexpr char kSectionInfo[] = "Info";
inline constexpr char kKeyGame[] = "game";
inline constexpr char kKeyVersion[] = "version";
inline constexpr char kKeySgVersion[] = "sg_version";
inline constexpr char kKeyType[] = "type";
inline constexpr char kKeyMission[] = "mission";
inline constexpr char kKeyAutosave[] = "autosave";
inline constexpr char kKeyWorld[] = "world";
inline constexpr char kKeyCamera[] = "camera";
inline constexpr char kKeyLookat[] = "lookat";
inline constexpr char kKeyChallengeScore[] = "challenge_score";
inline constexpr char kKeyCurrentChallenge[] = "current_challenge";
inline constexpr char kKeyGtime[] = "gtime";
inline constexpr char kKeyUser[] = "user";

// The thumbnail: a 32-bit bottom-up BMP of 320 x 240 behind a 54-byte header.
inline constexpr int kThumbnailWidth = 320;
inline constexpr int kThumbnailHeight = 240;
inline constexpr unsigned kThumbnailFileSize = 54 + 320 * 240 * 4;

// Save files by role.
inline constexpr char kSlotPattern[] = "save%04d.sav";
inline constexpr char kCampaignAutosave[] = "AppData/CurrentUser/campaign.sav";
// The tutorial's own autosave, so that starting the tutorial never replaces a campaign's. A slot
// name ("*.sav"), so that "Continue tutorial" finds it, that sorts before every numbered slot and
// holds no digits at 4 to 7, so that the slot numbering passes over it as over "campaign.sav".
inline constexpr char kTutorialAutosave[] = "AppData/CurrentUser/autosave-tutorial.sav";
inline constexpr char kChallengeAutosave[] = "AppData/CurrentUser/challenge.asv";
}  // namespace SaveSet

// The campaign folder: a slot-style file of the current player, mounted while a campaign runs.
namespace CampaignFolder {
inline constexpr char kFile[] = "AppData/CurrentUser/CampaignTemp.dqk";
inline constexpr char kMount[] = "AppData/CurrentUser/CampaignTemp";
inline constexpr char kCurrent[] = "AppData/CurrentUser/CampaignTemp/current.rlm";
inline constexpr char kRealms[] = "AppData/CurrentUser/CampaignTemp/Realms";
}  // namespace CampaignFolder

// The state shared by the game state's operations and the save and load steps.
struct Shared {
  int state = kNotInitialised;
  ZUNGameSession* session = nullptr;            // taken by Init; null before and after
  const Campaign::Mission* currentMission = nullptr;
  const RealmEntry* currentRealm = nullptr;     // an entry of realms
  RealmsList realms;                            // the loaded world's "realms.xml"
  std::string world;                            // the world folder, '/'-ended; empty before one
  KOB::RCPtr<ChallengeMode::ChallengeZV> currentChallenge;
  int challengeRunState = kChallengeCleared;
  int challengeSlot = kChallengeSlot;
  std::string freeBuildTitle;
  std::string freeBuildMessage;
  Point pendingEye;                             // where the next game puts the camera
  Point pendingLookAt;
  bool switchingMission = false;                // while SwitchMission runs
  bool loading = false;                         // while Load runs
  bool autosave = false;                        // while an autosave is written
  bool introPaused = false;                     // a mission intro paused the game
  bool ended = false;                           // the running game is over (SetGameEnded)
  KOB::RCPtr<KOB::IBlock> openSaveFile;         // the save file opened last, while mounted
  int voiceChannel = -1;                        // the mission voice that plays
  int voiceFadeStart = 0;                       // interface-clock ms
};

// The one instance.
Shared& Data();
int GetState();

// The game's session: the one Init took, else the engine's session when it is the game's.
ZUNGameSession* GetSession();
// The realm being played; may be null.
const RealmEntry* GetCurrentRealm();
// The loaded world's realm with that id, or null.
const RealmEntry* FindRealm(const KOB::Atom& id);
// A new counted reference to the challenge being played; null outside a challenge.
KOB::RCPtr<ChallengeMode::ChallengeZV> GetCurrentChallenge();
// Null ends the challenge (the run state is kept).
void SetCurrentChallenge(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge);
// The running game is over: its game-over window or its challenge score came. Until the next
// game starts (OnGameStarted) it is not saved, as a save would go on as a game that plays on.
void SetGameEnded(bool ended);
bool IsGameEnded();
std::string GetWorld();
// The program's version text as [Control] version holds it; empty before start-up sets it.
std::string GetVersionText();
// The free-build title and message through the translation lookup.
void GetChallengeText(std::string& title, std::string& message);
// True for a save this program can load: game "ZUN", sg_version 8, a known type, a mission and a
// world. Another version text only logs.
bool CheckSaveVersion(const SaveInfo& info);

// Throws UnexpectedException unless the state is the one given.
void RequireState(int state);

// Starting and ending games. Each checks its state first; what an operation did before a failing
// step stays done.

// 0 -> 1: reads the challenge definitions and takes the engine's session, which must be the
// game's (UnexpectedException) and must initialise (InitException).
void Init();
// 1 -> 1: closes the session (DoneException when it refuses) and releases the challenge.
void Shutdown();
// 1 -> 2: the world folder's ("missions/NAME/", '/'-ended) realm list, campaign, bonuses and
// translations. InitException when the folder or its realm list or campaign cannot be read.
void LoadWorldData(const std::string& world);
// 2 -> 1: forgets the world's data.
void Done();
// 2 -> 3: the first active campaign mission, or without a campaign the default realm.
void StartWorld();
// 2 -> 3: free play on a realm of the world.
void StartRealm(const KOB::Atom& id);
// 2 -> 3: a campaign mission in a new campaign folder.
void StartCampaign(const KOB::Atom& id);
// Any state, unchanged: starts the session on the mission's realm and makes it current.
void StartCampaignMission(const KOB::Atom& id);
// 1 -> 3: loads the challenge's world and starts its realm as a challenge.
void StartChallenge(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge);
// 3 -> 4: brings the set-up game to life.
void OnGameStarted();
// 4 -> 3: closes the interface and the tools of the running game.
void ResetUI();
// 3 -> 2: ends the session and closes the campaign folder.
void EndGameCleanup();
// Any state, unchanged: ends the session with its mission, bonus and challenge objects
// (DoneException when the session refuses to end).
void ClearSessionObjects();
// 1 -> 1: releases the challenge; its run state becomes cleared.
void ClearChallenge();
// Runs "Data/Scripts/Functions/SetLightModel.vqs" with the text; only logs when it is missing.
void SetLightModel(const std::string& text);

// The campaign folder and mission switching.

// Opens (or creates, empty) the campaign folder and mounts it; false on a file-system failure.
bool OpenCampaignFolder(bool create);
// Unmounts it; nothing when it is not mounted.
void CloseCampaignFolder();
// "AppData/CurrentUser/CampaignTemp/Realms/" + id + ".rlm".
std::string CampaignRealmPath(const KOB::Atom& realm);
// Stores the running session in the folder: as "current.rlm", or, once the current mission is
// complete, as its realm's file. SaveException when it cannot be written.
void SaveCampaignRealm(bool asCurrent);
// Deletes the realm files of realms whose missions are all complete.
void DeleteFinishedRealms();
// Sets the mission up from the folder ("current.rlm", else its realm's file; state 3 afterwards)
// or starts it anew (state unchanged).
void ContinueCampaignMission(const KOB::Atom& id);
// Any state, unchanged: shows the intro of the campaign's mission with that id (briefing kind 0);
// nothing for an unknown id or a mission without an intro.
void ChangeMission(const KOB::Atom& id);
// 4 -> 4: moves the running campaign game to another mission; an unknown id only closes the
// intro state. SaveException from keeping the finished realm leaves the old mission running.
void SwitchMission(const KOB::Atom& id);
// Opens (or refreshes) the campaign screen over the running game and logs its towns, each as
// available or played.
void ShowCampaignMap();

// The script natives and the operations they share with the game screens.

// Declares the game state's script natives ("UserSaveGame" ...): a registrar of the script system.
void RegisterScriptFunctions();
// The speed after a toggle from current (thousandths): normal speed goes to the constant
// "HighSpeed" (3000 without it), any other speed back to normal.
int ToggledSpeed(int current);
// Toggles the session's speed, then updates the interface's speed button (also without session).
void ToggleSpeed();
// Writes an album screenshot under the wait cursor.
void TakeScreenshotBusy();
// Opens the message window of the first notification of the realm that is not seen.
void ShowFirstUnseenNotification();
// Ids joined with ","; empty for none.
std::string JoinIds(const std::vector<std::string>& ids);

// The challenge score.

// The points of a goal, bonus or restriction id; 0 for an id without a description.
int GetPropertyPoints(const KOB::Atom& id);
// The time bonus in percent for s seconds played against a limit of limit seconds at percent.
int ChallengeTimeBonus(int seconds, int limit, int percent);
// The score's total from its points and time bonus; never negative.
int ChallengeScoreTotal(const ChallengeMode::ChallengeZV::Score& score);
// Fills the current challenge's score; nothing without one.
void ComputeChallengeScore();
// The score the challenge has in the running game now, its record unchanged.
ChallengeMode::ChallengeZV::Score CurrentChallengeScore(const ChallengeMode::ChallengeZV& challenge);

}  // namespace GameState
}  // namespace ZUN
