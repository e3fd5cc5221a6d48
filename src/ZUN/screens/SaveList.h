// The player's saved games as the front end sees them: the newest save of each kind, for the
// main menu's continue buttons.
#pragma once
#include <string>
#include <vector>

#include "KOB/crDateTime.h"
#include "ZUN/shell/GameState.h"

namespace ZUN {

// One listed save: the slot file and its description.
struct SaveEntry {
  std::string path;
  GameState::SaveInfo description;
  KOB::DateTime time;
};

// The folder of the current player's saves.
inline constexpr char kSaveFolder[] = "AppData/CurrentUser/";
// The tutorial's world: its campaign saves count as tutorial saves.
inline constexpr char kTutorialWorld[] = "Missions/Tutorial/";

}  // namespace ZUN

namespace DOKA {

// The "*.sav" slots of the folder whose description can be read, newest first (by the slot
// file's modification time); a slot without a readable description is left out.
std::vector<ZUN::SaveEntry> ListSaves(const char* folder);
// From a list newest first, the path of the first save of each kind: a campaign save of the
// tutorial's world, any other campaign save, a challenge save, a free-build save ("normal").
void PickNewestSaves(const std::vector<ZUN::SaveEntry>& newestFirst, std::string& tutorial,
                     std::string& campaign, std::string& challenge, std::string& freeBuild);
// The same over the current player's saves.
void FindNewestSaves(std::string& tutorial, std::string& campaign, std::string& challenge,
                     std::string& freeBuild);

}  // namespace DOKA
