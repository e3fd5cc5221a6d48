#include "ZUN/shell/GameConfig.h"

#include <cstring>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/blkPageCompress.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crReg.h"
#include "KOB/crSystem.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/FileFailures.h"
#include "ZUN/shell/Main.h"
#include "ZUN/shell/Settings.h"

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
  // The size stored for a larger screen opens a window this desktop holds; a size pinned in
  // user.ini is taken as it stands.
  if (Config) Settings::FitWindowToDesktop(*Config);
  MergeIfPresent("user.ini");
}

KOB::RCPtr<KOB::IIni> LoadPlayerFile(const char* path, bool* damaged) {
  if (damaged) *damaged = false;
  const char* reason = nullptr;
  const char* where = nullptr;
  int line = 0;
  try {
    if (!KOB::FS::Exists(path)) return nullptr;
    KOB::RCPtr<KOB::IBlock> file;
    KOB::FS::OpenFile(file, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    const KOB::u32 size = file->GetSize();
    KOB::RCPtr<KOB::IBlock> text = KOB::CreateMemBlock(4096);
    text->SetSize(size);
    KOB::u8* bytes = static_cast<KOB::CMemBlock*>(text.Get())->GetData();
    if (size) file->Read(0, bytes, size);
    // The game never writes an empty file, and its documents hold no zero byte: a compressed
    // file whose codec tag or header is damaged reads as its stored bytes, header and page table
    // with them.
    if (size == 0) {
      KOB::RCPtr<KOB::IBlock> stored;
      KOB::FS::OpenFile(stored, path,
                        KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_RAW);
      if (stored->GetSize() == 0) reason = "it is empty";
    } else if (std::memchr(bytes, 0, size)) {
      reason = "it is neither text nor readable compressed data";
    }
    if (!reason) {
      KOB::RCPtr<KOB::IIni> ini;
      KOB::ReadIni(ini, text);
      return ini;
    }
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
  if (damaged) *damaged = true;
  std::string detail = reason;
  if (where) {
    detail += " (";
    detail += KOB::ShortFileName(where);
    detail += "(" + std::to_string(line) + "))";
  }
  SetPlayerFileAside(path, detail.c_str());
  return nullptr;
}

void SetPlayerFileAside(const char* path, const char* reason) {
  const std::string bad = std::string(path) + ".bad";
  if (KOB::FS::KeepAsBad(path))
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s is not used: %s; it is kept as %s", path, reason,
              bad.c_str());
  else
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s is not used: %s; it cannot be moved to %s", path, reason,
              bad.c_str());
}

// Through LoadPlayerFile, so that the defaults written in place of a damaged file do not replace
// it unseen.
KOB::RCPtr<KOB::IIni> LoadUserOptions() { return LoadPlayerFile(kUserOptionsFile); }

void FatalLayout(const char* screen, const char* path, const char* reason) {
  // A bracketed text without an id: the box shows it as it stands in every language.
  const std::string text = std::string("[[][The ") + screen + " cannot be shown: " + path +
                           " could not be loaded: " + reason + ". Game will now close.][]]";
  KOB_THROW(KOB::ExCritical, text.c_str());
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
