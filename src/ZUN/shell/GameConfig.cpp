#include "ZUN/shell/GameConfig.h"

#include "KOB/crException.h"
#include "KOB/fs.h"

namespace ZUN {

KOB::RCPtr<KOB::IIni> Config;
KOB::RCPtr<KOB::IVersion> GameVersion;

namespace {

void MergeIfPresent(const char* path) {
  if (!Config || !KOB::FS::Exists(path)) return;
  KOB::RCPtr<KOB::IIni> extra;
  try {
    KOB::LoadIni(extra, path);
  } catch (const KOB::Exception&) {
    return;
  }
  if (extra) KOB::MergeIni(Config, extra);
}

}  // namespace

void LoadConfig() {
  Config.Reset();
  try {
    KOB::LoadIni(Config, "config.ini");
  } catch (const KOB::Exception&) {
    Config.Reset();
  }
  MergeIfPresent("AppData/options.ini");
  MergeIfPresent("user.ini");
}

}  // namespace ZUN
