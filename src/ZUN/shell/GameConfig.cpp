#include "ZUN/shell/GameConfig.h"

#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crReg.h"
#include "KOB/crSystem.h"
#include "KOB/fs.h"
#include "ZUN/rules/GameSc.h"

namespace ZUN {

KOB::RCPtr<KOB::IIni> Config;
KOB::RCPtr<KOB::IVersion> GameVersion;

namespace {

constexpr char kConfigFile[] = "config.ini";

void MergeIfPresent(const char* path) {
  if (!Config) return;
  KOB::RCPtr<KOB::IIni> extra;
  try {
    if (!KOB::FS::Exists(path)) return;
    KOB::LoadIni(extra, path);
  } catch (const KOB::Exception&) {
    return;
  }
  if (extra) KOB::MergeIni(Config, extra);
}

}  // namespace

void LoadConfig() {
  if (!KOB::FS::Exists(kConfigFile)) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "config.ini not found, are you running in the wrong folder?");
    KOB::MessageBoxF("Wrong Folder", "config.ini not found, are you running in the wrong folder?");
  }
  Config.Reset();
  try {
    KOB::LoadIni(Config, kConfigFile);
  } catch (const KOB::Exception&) {
    Config.Reset();
  }
  MergeIfPresent("AppData/options.ini");
  MergeIfPresent("user.ini");
}

void ReadDeveloperMode() {
  SetDeveloperMode(Config && IsDeveloperFlag(Config->GetString("System", "Developer")));
}

void LoadGameVersion() {
  GameVersion.Reset();
  KOB::LoadVersion(GameVersion, "Version.txt", kBuiltInVersion);
}

void WriteInstallationRecord(KOB::IVersion* version, const char* fileName) {
  try {
    using KOB::RegKey;
    RegKey software(RegKey::CURRENT_USER), company(RegKey::CURRENT_USER),
        product(RegKey::CURRENT_USER);
    software.Open(RegKey(RegKey::CURRENT_USER), "SOFTWARE");
    company.Open(software, "Brosklen Games");
    product.Open(company, KOB::GetRegistryAppKey());
    if (version) product.SetValue("Version", version->GetFullVersionText());
    std::string path;
    const std::string name = fileName ? fileName : "";
    if (KOB::FS::GetMetadataString(name.c_str(), KOB::FS::KeyOSPath(), path) &&
        path.size() >= name.size()) {
      path.resize(path.size() - name.size());
      product.SetValue("Path", path.c_str());
    }
  } catch (const KOB::Exception&) {
  }
}

}  // namespace ZUN
