// The building blocks of a saved game: the slot file (a pack archive mounted while it is read or
// written), the thumbnail picture, and the record of the script message box.
//
// A slot being written is a sibling temporary file (KOB::FS::TempFilePath); only a complete one
// replaces the slot, in one step, so a save that fails or is cut off at any step leaves the old
// slot as it was.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crTypes.h"
#include "ZUN/shell/GameState.h"

namespace DOKA {
class CBitmap;
struct Rect;
}  // namespace DOKA

namespace ZUN {

struct MessageBoxRequest;

namespace GameState {

// The slot file of a save: opened (create: a new one, written beside the old slot until the save
// completes) and mounted at SaveSet::kMount, and closed again. False on a file-system failure.
bool OpenSaveFile(const char* path, bool create);
bool CloseSaveFile();
// Writes the running game into the slot at path; SaveException on any failed step, with the
// save file closed and the old slot at path left as it was. what names the file in the
// exception's reason.
void Save(const char* path, const char* what = "the save file");
// Opens a new slot file at path, lets write fill the mounted slot, and puts it in place of the old
// file only once it is whole and closed cleanly; otherwise the new file goes, the old one stays,
// and the exception of write (or SaveException, logged with what) goes on.
void WriteSlotFile(const char* path, const std::function<void()>& write, const char* what);
void FillSaveInfo(SaveInfo& info);
// A save whose world no load takes (not SaveGame::IsListedWorldFolder) is not made: a logged
// SaveException that says so, naming the file by what.
void RequireLoadableWorld(const SaveInfo& info, const char* what);
// "savegame.ini" and the four info texts into the mounted save.
bool WriteSaveInfo(const SaveInfo& info);
// The current challenge and its run state; true without one.
bool SaveChallengeState(const char* path);
// The rendered screen fitted (letterboxed) into a new width x height bitmap; null when there is
// no screen.
DOKA::CBitmap* CaptureScreenBitmap(int width, int height);
void CaptureThumbnail(const char* path, int width, int height);
// A picture stretched to width x height (the picture itself when it has that size) as a BMP.
void ScaleBitmapToFile(const char* path, int width, int height, DOKA::CBitmap* bitmap);

// Loads the save at path from state 1 to 4. LoadException (or the exceptions of the world and
// mission starts) on failure, with the save file closed and the state back at 1; a member that
// does not decode (the challenge record of a challenge save among them) is named in it.
void Load(const char* path);
// The member of a save that does not decode (empty when the slot itself is damaged) and what is
// wrong with it.
struct SaveDamage {
  std::string record;
  std::string reason;
};
// "savegame.ini" and the four info texts of the mounted save. False when one cannot be read, or
// the description lacks a key or holds a malformed one (unless its whole game id and save version
// are those of another game or version); damage then names the member.
bool ReadSaveInfo(SaveInfo& info, SaveDamage* damage = nullptr);
// The description and thumbnail of the slot at path (bitmap null when the thumbnail cannot be
// read; the caller owns it). False when the slot or its description cannot be read.
bool ReadSaveThumbnail(const char* path, SaveInfo& info, DOKA::CBitmap*& bitmap);
// The description of the slot at path, without its thumbnail; false when the slot or its
// description cannot be read.
bool ReadSaveDescription(const char* path, SaveInfo& info);
// What a slot promises before a load ends the running game for it.
enum class SaveCheck {
  kLoadable,
  kDamaged,      // no slot, no whole description, a member every save has missing, an empty
                 // session or a challenge record that does not decode
  kUnsupported,  // another game or save version, or a world this game does not list
};
// Reads the slot's description and looks for the members a load needs, without loading.
// damage, when given, names the damaged member of a kDamaged slot.
SaveCheck CheckSaveFile(const char* path, SaveDamage* damage = nullptr);
// 2 -> 3: the session from a realm file of the mounted save, and its realm-list entry.
void LoadSessionRealm(const char* path);
// Reads a challenge save's record and run state; false (no challenge, run state 2) when the file
// is missing or unreadable.
bool LoadChallengeState(const char* path);

// The autosaves and quick-save slots.

// World folders name folders of a file system that ignores letter case: "-world Tutorial" plays
// "missions/Tutorial/", the same world as the menu's "Missions/Tutorial/".
bool IsTutorialWorld(const std::string& world);
// The campaign autosave a game of the world writes: SaveSet::kTutorialAutosave for the
// tutorial's, SaveSet::kCampaignAutosave for every other.
const char* CampaignAutosavePath(const std::string& world);
// Saves the running game as the campaign autosave of its world with the autosave mark; a failed
// save is swallowed and leaves the old autosave as it was. True when it was written. An old
// autosave whose won missions the running campaign does not hold is first kept aside
// (KeepAutosaveAside), unless the player agreed to replace it (GameRun::ReplacesWinsAgreed); when
// it cannot be kept aside, it stays and nothing is written.
bool CampaignAutosave();
// The won missions of the campaign autosave at path that writing the running campaign over it
// would give up: those the running campaign has not won, when the autosave is of its world; all
// of them when it is of another. None when it is missing or unreadable.
std::vector<std::string> WinsLostByAutosave(const char* path);
// The first free name path-kept-N.sav (N from 1) beside the autosave at path: a "*.sav" that the
// load lists show, sorting before every numbered slot and without digits at characters 4 to 7,
// so that the slot numbering passes over it.
std::string KeptAutosaveName(const char* path);
// Renames the autosave at path to KeptAutosaveName, saying where in the log (and on standard
// error when the log does not echo there) with the wins it holds. The kept name; empty when the
// rename fails (logged).
std::string KeepAutosaveAside(const char* path, const std::vector<std::string>& wins);
// Writes the campaign autosave, as CampaignAutosave does, when a campaign game runs whose current
// mission is won in a world with a campaign map, so that the win is kept whatever ends the game
// (a change of world, or the program ending while the won box is up); nothing otherwise (a world
// without a map, as the tutorial's, starts again from its mission's start). True when it was
// written.
bool KeepWonMission();
// Whether starting the world (a '/'-ended folder or not) from the main menu would replace an
// autosave that records a won mission: the world is a campaign world (its "missions.xml"
// exists), so its start writes its campaign autosave, and that autosave's mission states hold a
// complete one. False when the autosave is missing or cannot be read.
bool StartReplacesWonMissions(const std::string& world);
// Whether the current campaign mission is won in a world with a campaign map: its game goes on
// from the map.
bool IsWonMissionOnMap();
// Writes the challenge record and the running game's description as SaveSet::kChallengeAutosave,
// with the autosave mark, replacing the old autosave only once complete. Failures are swallowed
// (false, the old autosave kept); true when written. Nothing is written without a challenge.
bool SaveChallengeAutosave(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge);
// True when SaveSet::kChallengeAutosave exists.
bool HasChallengeAutosave();
// Deletes SaveSet::kChallengeAutosave; a file-system failure is ignored.
void DeleteChallengeAutosave();
// The next slot in folder ('/'-ended): one past the number in characters 4 to 7 of the greatest
// "*.sav" name there, by byte order ("save0000.sav" when there is none). When that name exists
// already or lies past save9999.sav, the lowest free number is taken instead. SaveException when
// all ten thousand slots are taken; the file-system exception when the folder cannot be listed.
std::string NewSaveSlotName(const std::string& folder);
// Requests a deferred save, with the game-saved notice, into the next slot of
// "AppData/CurrentUser/"; when no slot name can be made, the box of a refused save says why.
void QuickSave();

}  // namespace GameState

namespace SaveGame {

// Where the open slot's pack is mounted.
constexpr const char* kMount = "AppData/CurrentUser/Save";
// A slot file is a block pool with this many span entries per block.
constexpr KOB::u32 kSpansPerEntry = 8;
// The thumbnail's size.
constexpr int kThumbWidth = 320;
constexpr int kThumbHeight = 240;

// Opens a slot and mounts its pack at kMount in the dispatch layer of the file-system root.
// create: a new, empty slot in the temporary file beside path (replacing an earlier temporary
// file); else the existing slot at path, read-only unless update. False, with nothing mounted,
// when the file cannot be opened, is no pool or pack, or there is no dispatch layer; a slot
// opened earlier is closed first.
bool OpenSlot(const char* path, bool create, bool update = false);
// Unmounts kMount and writes back (a slot opened for writing only) and releases the pack, the
// pool and the file. False when the write-back fails (everything is released all the same); true
// when nothing was open.
bool CloseSlot();
// True while a slot is open.
bool IsSlotOpen();
// Puts the completed temporary file of path in place of path in one step
// (KOB::FS::ReplaceFileAtomically). False (the old slot kept, the temporary file gone) on failure.
bool CommitSlot(const char* path);
// Why the last OpenSlot, CloseSlot or CommitSlot failed (FailureReason); empty after one that
// did not.
const std::string& SlotFailure();
// A file-system failure as a save gives its reason: the system's own words when the system gave
// the failure ("Is a directory", "No space left on device"), else the file system's ("not
// found", "the file is in use").
std::string FailureReason(const KOB::Exception& e);
// The open slot's file block; null when none is open.
KOB::RCPtr<KOB::IBlock> GetSlotBlock();
// Removes the temporary file of path, if any.
void DiscardSlot(const char* path);
// The temporary file that a new slot at path is written to.
std::string SlotTempPath(const char* path);

// The names of the folders directly under "missions" that hold a "realms.xml", in listing order;
// empty when the folder cannot be listed.
std::vector<std::string> ListWorlds();
// The world folder of a save, which is untrusted: true only for "missions/" + name + "/" where
// name is one of ListWorlds (letter case ignored). No "..", no
// absolute path, no mount prefix and no nested folder passes.
bool IsListedWorldFolder(const std::string& world);
// The one form of a world folder that every start of a world and IsListedWorldFolder take:
// "missions/" (in the letter case world writes it; the file system resolves it) + the listed name
// as ListWorlds spells it + "/". world may be spelled as the file system takes the same folder: a
// leading "./", backslashes for '/', any letter case, with or without the closing '/'. Empty when
// world names no listed world that way ("..", an absolute path, a folder outside "missions/" or
// inside a world, a doubled separator).
std::string ListedWorldFolder(const std::string& world);

// The rectangle a picture of width x height takes when it is fitted, aspect kept, into a
// w x h box and centred.
DOKA::Rect FitRect(int width, int height, int w, int h);
// A new w x h 32-bit bitmap (top row first) holding the top-down BGRA picture of width x height
// fitted with FitRect, the margins black. Null for an empty or oversized picture or box.
DOKA::CBitmap* FitPicture(const KOB::u8* bgra, int width, int height, int w, int h);
// A new w x h 32-bit bitmap with the whole picture resampled into all of it (aspect not kept),
// or the picture itself when it already measures w x h. Null when it cannot be resampled.
DOKA::CBitmap* StretchPicture(DOKA::CBitmap* picture, int w, int h);
// Writes the bitmap as a BMP with its rows bottom-up; false when the file cannot be written.
bool WriteThumbnail(const char* path, DOKA::CBitmap* bitmap);
// Reads a thumbnail: only a kThumbWidth x kThumbHeight BMP of 16, 24 or 32 bits per pixel is
// taken. Null otherwise (the caller owns the bitmap).
DOKA::CBitmap* ReadThumbnail(const char* path);

// Writes the record of a script message box as a persistence stream: kind, the answer's block
// handle (0 when stale), the answer's position in it, the text and the title (each an int32
// length, then the bytes). Throws KOB::Exception when the file cannot be written.
void WriteMessageRecord(const char* path, const MessageBoxRequest& box);
// Reads such a record into out. Throws KOB::Exception when the file is unreadable, truncated,
// has a negative or oversized length or bytes after the title. True when the box may be shown
// again: the handle names a live script data block and the 4-byte answer lies inside it.
bool ReadMessageRecord(const char* path, MessageBoxRequest& out);
// The same over bytes in memory (the fuzz target's entry).
bool ReadMessageRecordBytes(const KOB::u8* data, KOB::u32 size, MessageBoxRequest& out);

// "savegame.ini": the keys in their order ([Control] game, version, sg_version; [Game] type,
// mission, autosave, world, camera, lookat, challenge_score, current_challenge; [Info] gtime,
// user). False when the file cannot be written.
bool WriteDescription(const char* path, const GameState::SaveInfo& info);
// Reads the keys of such a document into info (cleared first): a missing text is empty, a missing
// or malformed int 0; a point is taken only as three decimal integers separated by commas (blanks
// allowed). False when the file cannot be read. fault, when given, is left empty for a document
// with every key written there and each int and point well formed; otherwise it names the first
// key that is not ("[Game] world is missing"), or says that the file cannot be read.
bool ReadDescription(const char* path, GameState::SaveInfo& info, std::string* fault = nullptr);
void ReadDescriptionBytes(const KOB::u8* data, KOB::u32 size, GameState::SaveInfo& info);
// Three decimal integers separated by commas, blanks allowed around each; false (out unchanged)
// otherwise.
bool ParsePoint(const char* text, GameState::Point& out);

// "bonuses.state" (Bonuses::SaveState, Bonuses::LoadState).
bool WriteBonusStates(const char* path);
bool ReadBonusStates(const char* path);
// "missions.state" (Campaign::SaveState, Campaign::LoadState).
bool WriteCampaignStates(const char* path);
bool ReadCampaignStates(const char* path);
// The ids of the won missions (state complete) a "missions.state" records among its mission
// entries, read on their own, without the world's mission list: those before an entry that
// cannot be read (a count or id length past the end); none for a missing file. The bytes forms
// serve the tests; CampaignStatesHoldWinBytes is whether there is any.
std::vector<std::string> CampaignStatesWon(const char* path);
std::vector<std::string> CampaignStatesWonBytes(const KOB::u8* data, KOB::u32 size);
bool CampaignStatesHoldWinBytes(const KOB::u8* data, KOB::u32 size);
// The challenge record (goal, restrictions, bonuses, realm, world: texts, the lists as int32
// count and texts, at most 2 each), then the run state as int32 when runState is given. False on
// any failure.
bool WriteChallengeState(const char* path, const ChallengeMode::ChallengeZV& challenge,
                         const int* runState);
bool ReadChallengeState(const char* path, ChallengeMode::ChallengeZV& challenge, int* runState);

// A mission intro picture through the interface's resource loader (an image with options), and
// its release; null when there is no loader or it cannot be loaded.
DOKA::CBitmap* LoadIntroPicture(const char* path);
void ReleaseIntroPicture(DOKA::CBitmap* picture);

}  // namespace SaveGame
}  // namespace ZUN
