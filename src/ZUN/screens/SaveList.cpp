#include "ZUN/screens/SaveList.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "KOB/crAtom.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "ZUN/shell/SaveGame.h"

namespace DOKA {

std::vector<ZUN::SaveEntry> ListSaves(const char* folder) {
  std::vector<ZUN::SaveEntry> entries;
  std::vector<std::string> paths;
  try {
    KOB::FS::FindFiles(paths, folder, "*.sav");
  } catch (const KOB::Exception&) {
    return entries;
  }
  for (const std::string& path : paths) {
    ZUN::SaveEntry entry;
    entry.path = path;
    CBitmap* thumbnail = nullptr;
    if (!ZUN::GameState::ReadSaveThumbnail(path.c_str(), entry.description, thumbnail)) continue;
    delete thumbnail;
    entry.time.Clear();
    try {
      KOB::FS::GetModificationTime(path.c_str(), entry.time);
    } catch (const KOB::Exception&) {
    }
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ZUN::SaveEntry& a, const ZUN::SaveEntry& b) { return b.time < a.time; });
  return entries;
}

void PickNewestSaves(const std::vector<ZUN::SaveEntry>& newestFirst, std::string& tutorial,
                     std::string& campaign, std::string& challenge, std::string& freeBuild) {
  tutorial.clear();
  campaign.clear();
  challenge.clear();
  freeBuild.clear();
  static const KOB::Atom kCampaign("campaign"), kChallenge("challenge"), kNormal("normal");
  for (const ZUN::SaveEntry& e : newestFirst) {
    std::string* slot = nullptr;
    if (e.description.type == kCampaign)
      slot = e.description.world == ZUN::kTutorialWorld ? &tutorial : &campaign;
    else if (e.description.type == kChallenge)
      slot = &challenge;
    else if (e.description.type == kNormal)
      slot = &freeBuild;
    if (slot && slot->empty()) *slot = e.path;
    if (!tutorial.empty() && !campaign.empty() && !challenge.empty() && !freeBuild.empty()) break;
  }
}

void FindNewestSaves(std::string& tutorial, std::string& campaign, std::string& challenge,
                     std::string& freeBuild) {
  PickNewestSaves(ListSaves(ZUN::kSaveFolder), tutorial, campaign, challenge, freeBuild);
}

}  // namespace DOKA
