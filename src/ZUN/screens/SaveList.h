// The player's saved games as the screens see them: the saves of one game kind, newest first,
// with their descriptions and thumbnails; the newest save of each kind for the main menu's
// continue buttons; whether any save exists.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "KOB/crAtom.h"
#include "KOB/crDateTime.h"
#include "ZUN/shell/GameState.h"

namespace ZUN {

// One listed save: the slot file, its description, the file's modification time and its
// thumbnail (null when it cannot be read or was not asked for). A damaged slot (no pack, or no
// readable description) has an empty description and no thumbnail.
struct SaveEntry {
  std::string path;
  GameState::SaveInfo description;
  KOB::DateTime time;
  std::unique_ptr<DOKA::CBitmap> thumbnail;
  bool damaged = false;
};

// The folder of the current player's saves.
inline constexpr char kSaveFolder[] = "AppData/CurrentUser/";
}  // namespace ZUN

namespace DOKA {

// Fills entries (cleared first) with the "*.sav" slots of the folder whose description can be
// read, newest first by the slot file's modification time (equal times keep the listing order).
// A slot without a readable description is left out unless damaged is true: then it is kept,
// marked damaged, whatever the filter, so that the player can delete it. One without a readable
// thumbnail is kept without a picture. The empty filter keeps every kind, another only saves of
// that kind; with the filter "campaign" a save of the tutorial's world is kept only while the
// tutorial is played. thumbnails false skips the pictures.
void BuildSaveList(std::vector<ZUN::SaveEntry>& entries, const char* folder,
                   const KOB::Atom& filter, bool thumbnails = true, bool damaged = false);
// Every kind, without thumbnails.
std::vector<ZUN::SaveEntry> ListSaves(const char* folder);
// From a list newest first, the path of the first save of each kind: a campaign save of the
// tutorial's world, any other campaign save, a challenge save, a free-build save ("normal").
void PickNewestSaves(const std::vector<ZUN::SaveEntry>& newestFirst, std::string& tutorial,
                     std::string& campaign, std::string& challenge, std::string& freeBuild);
// The same over the current player's saves.
void FindNewestSaves(std::string& tutorial, std::string& campaign, std::string& challenge,
                     std::string& freeBuild);
// True when the current player's folder holds a "*.sav" file.
bool HasSavedGames();

}  // namespace DOKA
