#include "ZUN/shell/GameConfig.h"

#include <string>

#include "KOB/blkPageCompress.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crReg.h"
#include "KOB/crSystem.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/Main.h"

namespace ZUN {

KOB::RCPtr<KOB::IIni> Config;
KOB::RCPtr<KOB::IVersion> GameVersion;

namespace {

constexpr char kConfigFile[] = "config.ini";
constexpr char kUserOptionsFile[] = "AppData/options.ini";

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
    ReportFatal("Wrong Folder", "config.ini not found, are you running in the wrong folder?");
  }
  Config.Reset();
  try {
    KOB::LoadIni(Config, kConfigFile);
  } catch (const KOB::Exception&) {
    Config.Reset();
  }
  if (Config)
    if (KOB::RCPtr<KOB::IIni> options = LoadUserOptions()) KOB::MergeIni(Config, options);
  MergeIfPresent("user.ini");
}

KOB::RCPtr<KOB::IIni> LoadUserOptions() {
  KOB::RCPtr<KOB::IIni> options;
  const char* reason = nullptr;
  const char* where = "";
  int line = 0;
  try {
    if (!KOB::FS::Exists(kUserOptionsFile)) return nullptr;
    KOB::CreateIni(options);
    options->LoadFile(kUserOptionsFile);
    return options;
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::CPageCompressBlock::ExInvalidFormat& e) {
    reason = "its compressed data is damaged or cut short";
    where = e.GetFile(), line = e.GetLine();
  } catch (const KOB::FS::ExNotFound&) {
    return nullptr;
  } catch (const KOB::FS::Exception& e) {
    reason = "it cannot be opened or read";
    where = e.GetFile(), line = e.GetLine();
  } catch (const KOB::Exception& e) {
    reason = "it cannot be read";
    where = e.GetFile(), line = e.GetLine();
  }
  const std::string bad = std::string(kUserOptionsFile) + ".bad";
  if (KOB::FS::KeepAsBad(kUserOptionsFile))
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s is not used: %s (%s(%d)); it is kept as %s",
              kUserOptionsFile, reason, KOB::ShortFileName(where ? where : ""), line, bad.c_str());
  else
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s is not used: %s (%s(%d)); it cannot be moved to %s",
              kUserOptionsFile, reason, KOB::ShortFileName(where ? where : ""), line, bad.c_str());
  return nullptr;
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
