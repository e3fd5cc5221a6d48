// The campaign and challenge autosaves and the numbered quick-save slots.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crString.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/SaveGame.h"

namespace ZUN {

extern KOB::Debug::Category g_CatGameState;

namespace GameState {

namespace {

constexpr int kLastSlot = 9999;
constexpr char kQuickSaveFolder[] = "AppData/CurrentUser/";

[[noreturn]] void Fail(const char* step) {
  KOB_ERROR(g_CatGameState, "Autosave failed: %s", step);
  KOB_THROW(SaveException);
}

std::string SlotName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, SaveSet::kSlotPattern, number);
  return name;
}

// The number in characters 4 to 7 of a file name: its leading decimal digits, 0 when none.
int SlotNumber(const std::string& name) {
  int number = 0;
  for (std::size_t i = 4; i < name.size() && i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') break;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// The challenge autosave's steps; throws at the first failure with the file closed and the old
// autosave left in place.
void WriteChallengeAutosave(const ChallengeMode::ChallengeZV& challenge) {
  const char* path = SaveSet::kChallengeAutosave;
  if (Data().ended) Fail("the game is over");
  SaveInfo info;
  FillSaveInfo(info);
  RequireLoadableWorld(info, "the challenge autosave");
  WriteSlotFile(path, [&] {
    if (!WriteSaveInfo(info)) Fail(SaveSet::kDescription);
    const std::string state = std::string(SaveSet::kMount) + "/" + SaveSet::kChallenge;
    // The run state is not kept: the challenge starts afresh from its autosave.
    if (!SaveGame::WriteChallengeState(state.c_str(), challenge, nullptr))
      Fail(SaveSet::kChallenge);
  }, "the challenge autosave");
}

}  // namespace

bool IsTutorialWorld(const std::string& world) {
  return KOB::ToLower(world) == KOB::ToLower(kTutorialWorld);
}

const char* CampaignAutosavePath(const std::string& world) {
  return IsTutorialWorld(world) ? SaveSet::kTutorialAutosave : SaveSet::kCampaignAutosave;
}

namespace {

// The won missions the campaign autosave at path records; none when it is missing or unreadable.
std::vector<std::string> AutosaveWins(const char* path) {
  if (!KOB::FS::ExistsQuietly(path)) return {};
  if (!OpenSaveFile(path, false)) return {};
  std::vector<std::string> won =
      SaveGame::CampaignStatesWon((std::string(SaveSet::kMount) + "/" + SaveSet::kMissions).c_str());
  CloseSaveFile();
  return won;
}

}  // namespace

std::vector<std::string> WinsLostByAutosave(const char* path) {
  std::vector<std::string> won = AutosaveWins(path);
  if (won.empty()) return won;
  // The running campaign holds the wins of its own world's autosave that it has won too (it went
  // on from that autosave); another world's are all given up.
  SaveInfo info;
  if (!ReadSaveDescription(path, info) || !GameRun::SameWorld(info.world, Data().world))
    return won;
  std::erase_if(won, [](const std::string& id) {
    const Campaign::Mission* mission = Campaign::FindMission(KOB::Atom(id.c_str()));
    return mission && mission->state == Campaign::Mission::mComplete;
  });
  return won;
}

std::string KeptAutosaveName(const char* path) {
  std::string base = path;
  if (base.size() > 4 && base.ends_with(".sav")) base.resize(base.size() - 4);
  for (int n = 1;; ++n) {
    const std::string name = base + "-kept-" + std::to_string(n) + ".sav";
    if (!KOB::FS::Exists(name.c_str())) return name;
  }
}

std::string KeepAutosaveAside(const char* path, const std::vector<std::string>& wins) {
  std::string kept;
  try {
    kept = KeptAutosaveName(path);
    // Renamed, it keeps its time: the autosave written next stays the newest, the one Continue
    // picks.
    KOB::FS::Rename(path, kept.c_str());
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatGameState, "The autosave %s holds won missions and cannot be kept aside", path);
    return {};
  }
  std::string names;
  for (const std::string& id : wins) names += (names.empty() ? "" : ", ") + id;
  // Where the player finds it: tutorial saves are listed only while the tutorial is played.
  const char* where = std::string_view(path) == SaveSet::kTutorialAutosave
                          ? "the game menu's load list shows while the tutorial is played"
                          : "the main menu's campaign load list shows";
  char line[1024];
  std::snprintf(line, sizeof line,
                "The autosave %s holds won missions (%s) that the game now starting has not won: "
                "it is kept as %s, which %s",
                path, names.c_str(), kept.c_str(), where);
  KOB_ERROR(g_CatGameState, "%s", line);
  // Standard error has it too when the log does not echo there.
  if (!KOB::Debug::GetOutputDebugString()) std::fprintf(stderr, "zun: %s\n", line);
  return kept;
}

bool CampaignAutosave() {
  Shared& d = Data();
  const char* path = CampaignAutosavePath(d.world);
  // Won missions given up without a question (the player answers it where one is asked) are kept
  // in a copy aside; when they cannot be, the old autosave stays and this one is not written.
  if (!GameRun::ReplacesWinsAgreed(d.world))
    if (const std::vector<std::string> lost = WinsLostByAutosave(path);
        !lost.empty() && KeepAutosaveAside(path, lost).empty())
      return false;
  d.autosave = true;
  bool written = false;
  try {
    Save(path);
    written = true;
  } catch (const Exception&) {
  }
  d.autosave = false;
  return written;
}

bool IsWonMissionOnMap() {
  const Shared& d = Data();
  return d.currentMission && d.currentMission->state == Campaign::Mission::mComplete &&
         UICampaign::GetActiveMap();
}

bool KeepWonMission() {
  Shared& d = Data();
  if (d.state != kGameRunning || !IsWonMissionOnMap()) return false;
  if (!CampaignAutosave()) return false;
  KOB_LOG(g_CatGameState, "Won mission %s kept in %s", d.currentMission->id.GetText(),
          CampaignAutosavePath(d.world));
  return true;
}

bool StartReplacesWonMissions(const std::string& world) {
  std::string folder = world;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!KOB::FS::ExistsQuietly((folder + "missions.xml").c_str())) return false;
  return !AutosaveWins(CampaignAutosavePath(folder)).empty();
}

bool SaveChallengeAutosave(KOB::RCPtr<ChallengeMode::ChallengeZV> challenge) {
  if (!challenge) return false;
  Shared& d = Data();
  d.autosave = true;
  bool written = false;
  try {
    WriteChallengeAutosave(*challenge);
    written = true;
  } catch (const Exception&) {
  } catch (const KOB::FS::Exception&) {
  }
  d.autosave = false;
  return written;
}

bool HasChallengeAutosave() { return KOB::FS::ExistsQuietly(SaveSet::kChallengeAutosave); }

void DeleteChallengeAutosave() {
  try {
    KOB::FS::Delete(SaveSet::kChallengeAutosave);
  } catch (const KOB::FS::Exception&) {
  }
  DOKA::CMainMenuDlg::UpdateButtons();
}

std::string NewSaveSlotName(const std::string& folder) {
  std::vector<std::string> found;
  KOB::FS::FindFiles(found, folder.c_str(), "*.sav");
  int next = 0;
  if (!found.empty()) {
    const std::string* greatest = &found.front();
    for (const std::string& path : found)
      if (*greatest < path) greatest = &path;
    const std::size_t slash = greatest->rfind('/');
    next = SlotNumber(slash == std::string::npos ? *greatest : greatest->substr(slash + 1)) + 1;
  }
  // A foreign name sorting after the slots, or the end of the numbers, may point at a slot that
  // exists: never hand that out.
  if (next <= kLastSlot && !KOB::FS::Exists((folder + SlotName(next)).c_str()))
    return folder + SlotName(next);
  for (int n = 0; n <= kLastSlot; ++n)
    if (!KOB::FS::Exists((folder + SlotName(n)).c_str())) return folder + SlotName(n);
  KOB_ERROR(g_CatGameState, "Every save slot in %s is taken", folder.c_str());
  KOB_THROW(SaveException, "every save slot is taken");
}

void QuickSave() {
  // A save that finds no slot is refused as one that fails: the box says so.
  try {
    GameRun::RequestSaveGame(NewSaveSlotName(kQuickSaveFolder), true);
  } catch (const SaveException& e) {
    GameRun::ShowSaveFailure(kQuickSaveFolder, e.GetReason(), false);
  } catch (const Exception&) {
  } catch (const KOB::FS::Exception& e) {
    KOB_ERROR(g_CatGameState, "The save folder %s cannot be listed", kQuickSaveFolder);
    GameRun::ShowSaveFailure(kQuickSaveFolder,
                             "the folder cannot be listed: " + SaveGame::FailureReason(e), false);
  }
}

}  // namespace GameState
}  // namespace ZUN
