/*
 * Lists save files with their descriptions and picks the newest of each kind. BuildSaveList finds
 * the files, reads and filters them one by one, then sorts them by time; PickNewestSaves relies on
 * that order, since it takes the first match. FindNewestSaves joins the two for the current
 * player, while HasSavedGames looks only at file names.
 */
#include "ZUN/screens/SaveList.h"

#include <algorithm>

#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "ZUN/shell/SaveGame.h"

namespace DOKA {

namespace {

const KOB::Atom& Campaign() {
  static const KOB::Atom atom(ZUN::GameState::kTypeCampaign);
  return atom;
}

using ZUN::GameState::IsTutorialWorld;

bool Kept(const ZUN::GameState::SaveInfo& info, const KOB::Atom& filter) {
  if (filter == KOB::Atom::Empty()) return true;
  if (info.type != filter) return false;
  if (filter == Campaign() && IsTutorialWorld(info.world))
    return IsTutorialWorld(ZUN::GameState::GetWorld());
  return true;
}

}  // namespace

void BuildSaveList(std::vector<ZUN::SaveEntry>& entries, const char* folder,
                   const KOB::Atom& filter, bool thumbnails, bool damaged) {
  // Cleared before the search, so a folder that cannot be searched gives an empty list.
  entries.clear();
  std::vector<std::string> paths;
  try {
    KOB::FS::FindFiles(paths, folder, "*.sav");
  } catch (const KOB::Exception&) {
    return;
  }
  for (const std::string& path : paths) {
    ZUN::SaveEntry entry;
    entry.path = path;
    CBitmap* thumbnail = nullptr;
    if (!thumbnails) {
      if (!ZUN::GameState::ReadSaveDescription(path.c_str(), entry.description)) {
        if (!damaged) continue;
        entry.description.Clear();
        entry.damaged = true;
      }
    } else if (ZUN::GameState::ReadSaveThumbnail(path.c_str(), entry.description, thumbnail)) {
      // The entry takes ownership of the bitmap; a null one means a readable save without a
      // picture.
      entry.thumbnail.reset(thumbnail);
    } else {
      if (!damaged) continue;
      entry.description.Clear();
      entry.damaged = true;
    }
    // Damaged entries skip the filter because their cleared description has no type to compare.
    if (!entry.damaged && !Kept(entry.description, filter)) continue;
    entry.time.Clear();
    try {
      // A save whose time cannot be read stays in the list with the cleared time.
      KOB::FS::GetModificationTime(path.c_str(), entry.time);
    } catch (const KOB::Exception&) {
    }
    entries.push_back(std::move(entry));
  }
  // Comparing b with a puts later times first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ZUN::SaveEntry& a, const ZUN::SaveEntry& b) { return b.time < a.time; });
}

std::vector<ZUN::SaveEntry> ListSaves(const char* folder) {
  std::vector<ZUN::SaveEntry> entries;
  BuildSaveList(entries, folder, KOB::Atom::Empty(), false);
  return entries;
}

void PickNewestSaves(const std::vector<ZUN::SaveEntry>& newestFirst, std::string& tutorial,
                     std::string& campaign, std::string& challenge, std::string& freeBuild) {
  tutorial.clear();
  campaign.clear();
  challenge.clear();
  freeBuild.clear();
  static const KOB::Atom kChallenge(ZUN::GameState::kTypeChallenge),
      kNormal(ZUN::GameState::kTypeNormal);
  for (const ZUN::SaveEntry& e : newestFirst) {
    std::string* slot = nullptr;
    if (e.description.type == Campaign())
      slot = IsTutorialWorld(e.description.world) ? &tutorial : &campaign;
    else if (e.description.type == kChallenge)
      slot = &challenge;
    else if (e.description.type == kNormal)
      slot = &freeBuild;
    // Only an empty slot is filled, so older saves of the same kind are passed over. A save of
    // another type has no slot and is ignored.
    if (slot && slot->empty()) *slot = e.path;
    if (!tutorial.empty() && !campaign.empty() && !challenge.empty() && !freeBuild.empty()) break;
  }
}

void FindNewestSaves(std::string& tutorial, std::string& campaign, std::string& challenge,
                     std::string& freeBuild) {
  PickNewestSaves(ListSaves(ZUN::kSaveFolder), tutorial, campaign, challenge, freeBuild);
}

// The saves are not opened, so this can be true while FindNewestSaves leaves all four paths empty,
// for instance when the only file is damaged.
bool HasSavedGames() {
  std::vector<std::string> paths;
  try {
    KOB::FS::FindFiles(paths, ZUN::kSaveFolder, "*.sav");
  } catch (const KOB::Exception&) {
    return false;
  }
  return !paths.empty();
}

}  // namespace DOKA
