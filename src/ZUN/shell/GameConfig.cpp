#include "ZUN/shell/GameConfig.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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
constexpr char kPinnedFile[] = "user.ini";

// Not constant: the window's floor is the interface's on a screen (SetWindowFloor).
SettingRange g_SettingRanges[] = {
    {"Engine", "Width", kMinWindowSide, kMaxWindowSide},
    {"Engine", "Height", kMinWindowSide, kMaxWindowSide},
    {"Engine", "ColorBits", 0, 32},
    {"Engine", "Frequency", 0, 1000},
    {"RenderConfig", "ShadowmapSize", 128, 4096},
    {"RenderConfig", "ShadowRange", 0, 100000},
    {"RenderConfig", "BakedSize", 0, 4096},
    {"RenderConfig", "BakedBlendStart", 0, 1000000},
    {"RenderConfig", "BakedBlendEnd", 0, 1000001},
    {"RenderConfig", "Antialiasing", 0, 2},
    {"RenderConfig", "Anisotropy", 0, 2},
    {"RenderConfig", "MaxInstanceCap", 0, 256},
    {"RenderConfig", "MaxParticles", 0, 1000000},
    {"RenderConfig", "FadeDistanceModifier", 1, 10000},
    {"RenderConfig", "DistanceModifier", 1, 10000},
    {"Listener", "SoundVolume", 0, 100},
    {"Listener", "MusicVolume", 0, 100},
    {"Listener", "VoiceVolume", 0, 100},
    {"HandleManager", "PoolSize", kMinHandlePoolSize, 1 << 24},
    {"HandleManager", "AsyncHandles", kMinAsyncHandles, (1 << 24) - 1 - kMinSyncHandles},
    {"Game", "FadeSlice", 0, 10000},
    {"Game", "FadeStep", 0, 255},
};

// Whether the floor of the window's size is known: not while the game starts before its settings
// are loaded, which check the window's size once they know it.
bool g_WindowFloorKnown = true;

bool IsWindowSide(const SettingRange& range) {
  return strcasecmp(range.section, "Engine") == 0 &&
         (strcasecmp(range.key, "Width") == 0 || strcasecmp(range.key, "Height") == 0);
}

// The files merged over the one being checked, with their names: a value they give too is not
// the one used.
struct Above {
  KOB::IIni* document;
  const char* file;
};
std::vector<Above> g_Above;

bool ParseWhole(const char* text, long long& value);

// The file above that gives the key (a number the range check leaves in); null when none does.
const char* FileAbove(const char* section, const char* key) {
  long long value = 0;
  for (auto it = g_Above.rbegin(); it != g_Above.rend(); ++it) {
    const char* text = it->document ? it->document->GetString(section, key) : nullptr;
    if (text && ParseWhole(text, value)) return it->file;
  }
  return nullptr;
}

// The file that gave each number of the table to Config, with the value as it stood there.
struct SettingSource {
  const char* file;
  std::string text;
};
std::map<std::string, SettingSource> g_SettingSources;

std::string SourceKey(const SettingRange& range) {
  return std::string(range.section) + "]" + range.key;
}

// The file that gave Config the number of range; null when none did.
const SettingSource* FindSettingSource(const SettingRange* range) {
  if (!range) return nullptr;
  const auto it = g_SettingSources.find(SourceKey(*range));
  return it == g_SettingSources.end() ? nullptr : &it->second;
}

// Blanks, a sign, then decimal digits, or "0x" and hex digits, to the end, as the configuration
// reads whole numbers; beyond the int range it stays beyond it rather than wrapping.
bool ParseWhole(const char* text, long long& value) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (hex) p += 2;
  if (!*p) return false;
  constexpr long long kCap = 1LL << 40;
  value = 0;
  for (; *p; ++p) {
    int digit = -1;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (hex && *p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (hex && *p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    if (digit < 0) return false;
    value = std::min(value * (hex ? 16 : 10) + digit, kCap);
  }
  if (negative) value = -value;
  return true;
}

// The document's numbers brought into range; the file noted as the source of each it gives.
void CheckAndNote(KOB::IIni& document, const char* file) {
  KeepSettingsInRange(document, file);
  for (const SettingRange& range : g_SettingRanges)
    if (const char* text = document.GetString(range.section, range.key))
      g_SettingSources[SourceKey(range)] = {file, text};
}

// The player's file stores no size when either side is not a positive whole number: the detail
// preset's size is used then (Settings), so neither side of the file is merged.
void LeaveOutStoredSizeOfNone(KOB::IIni& document, const char* file) {
  if (!g_WindowFloorKnown) return;
  const char* bad = nullptr;
  long long value = 0;
  for (const char* key : {"Width", "Height"})
    if (const char* text = document.GetString("Engine", key))
      if (!bad && (!ParseWhole(text, value) || value <= 0)) bad = key;
  if (!bad) return;
  KOB_ERROR(KOB::Debug::g_CatDebug,
            "%s: [Engine] %s=%s is not a window size; the size of the detail preset is used", file,
            bad, document.GetString("Engine", bad));
  document.RemoveKey("Engine", "Width");
  document.RemoveKey("Engine", "Height");
}

void MergeChecked(const KOB::RCPtr<KOB::IIni>& document, const char* file) {
  if (std::strcmp(file, kUserOptionsFile) == 0) LeaveOutStoredSizeOfNone(*document, file);
  CheckAndNote(*document, file);
  KOB::MergeIni(Config, document);
}

KOB::RCPtr<KOB::IIni> LoadIfPresent(const char* path) {
  KOB::RCPtr<KOB::IIni> extra;
  try {
    if (!KOB::FS::Exists(path)) return nullptr;
    KOB::LoadIni(extra, path);
  } catch (const KOB::Exception&) {
    return nullptr;
  }
  return extra;
}

// The asynchronous handles leave the pool's slot 0 and at least kMinSyncHandles for the game
// objects of the other pool.
void FitAsyncHandles(KOB::IIni& config) {
  const bool poolGiven = config.HasKey("HandleManager", "PoolSize");
  const bool asyncGiven = config.HasKey("HandleManager", "AsyncHandles");
  const int pool = poolGiven ? config.GetInt("HandleManager", "PoolSize") : kHandlePoolSize;
  const int async = asyncGiven ? config.GetInt("HandleManager", "AsyncHandles") : kAsyncHandles;
  const int most = pool - 1 - kMinSyncHandles;
  if (async <= most) return;
  const char* file = SettingFile("HandleManager", asyncGiven ? "AsyncHandles" : "PoolSize");
  if (asyncGiven)
    KOB_ERROR(KOB::Debug::g_CatDebug,
              "%s: [HandleManager] AsyncHandles=%d leaves fewer than %d of the pool of %d for "
              "game objects; %d is used",
              file ? file : kConfigFile, async, kMinSyncHandles, pool, most);
  else
    KOB_ERROR(KOB::Debug::g_CatDebug,
              "%s: [HandleManager] PoolSize=%d holds fewer than the %d asynchronous handles and "
              "%d for game objects; %d asynchronous ones are used",
              file ? file : kConfigFile, pool, async, kMinSyncHandles, most);
  config.SetInt("HandleManager", "AsyncHandles", most);
}

}  // namespace

std::span<const SettingRange> SettingRanges() { return g_SettingRanges; }

void SetWindowFloor(int width, int height) {
  g_WindowFloorKnown = width > 0 && height > 0;
  for (SettingRange& range : g_SettingRanges) {
    if (!IsWindowSide(range)) continue;
    const bool wide = strcasecmp(range.key, "Width") == 0;
    range.low = std::clamp(wide ? width : height, kMinWindowSide, kMaxWindowSide);
  }
}

const SettingRange* FindSettingRange(const char* section, const char* key) {
  if (!section || !key) return nullptr;
  for (const SettingRange& range : g_SettingRanges)
    if (strcasecmp(range.section, section) == 0 && strcasecmp(range.key, key) == 0) return &range;
  return nullptr;
}

void KeepSettingsInRange(KOB::IIni& document, const char* file) {
  for (const SettingRange& range : g_SettingRanges) {
    const char* text = document.GetString(range.section, range.key);
    if (!text || (!g_WindowFloorKnown && IsWindowSide(range))) continue;
    long long value = 0;
    if (!ParseWhole(text, value)) {
      KOB_ERROR(KOB::Debug::g_CatDebug, "%s: [%s] %s=%s is not a whole number; it is left out",
                file, range.section, range.key, text);
      document.RemoveKey(range.section, range.key);
      continue;
    }
    const long long used = std::clamp<long long>(value, range.low, range.high);
    if (used == value) continue;
    if (const char* over = FileAbove(range.section, range.key))
      KOB_ERROR(KOB::Debug::g_CatDebug,
                "%s: [%s] %s=%s is outside %d to %d; %d would be used, but %s gives the value", file,
                range.section, range.key, text, range.low, range.high, int(used), over);
    else
      KOB_ERROR(KOB::Debug::g_CatDebug, "%s: [%s] %s=%s is outside %d to %d; %d is used", file,
                range.section, range.key, text, range.low, range.high, int(used));
    document.SetInt(range.section, range.key, int(used));
  }
}

const char* SettingFileAbove(const char* section, const char* key) {
  return FileAbove(section, key);
}

const char* SettingFile(const char* section, const char* key) {
  const SettingSource* source = FindSettingSource(FindSettingRange(section, key));
  return source ? source->file : nullptr;
}

std::string DescribeSetting(const char* section, const char* key) {
  const SettingRange* range = FindSettingRange(section, key);
  const SettingSource* source = FindSettingSource(range);
  if (!source) return "";
  return std::string("[") + range->section + "] " + range->key + "=" + source->text + " of " +
         source->file;
}

void LoadConfig() {
  if (!KOB::FS::Exists(kConfigFile)) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "config.ini not found, are you running in the wrong folder?");
    ReportFatal("Wrong Folder", "config.ini not found, are you running in the wrong folder?");
  }
  Config.Reset();
  g_SettingSources.clear();
  Settings::UpdateWindowFloor();
  try {
    KOB::LoadIni(Config, kConfigFile);
  } catch (const KOB::Exception&) {
    Config.Reset();
  }
  if (!Config) return;
  const KOB::RCPtr<KOB::IIni> options = LoadUserOptions();
  const KOB::RCPtr<KOB::IIni> pinnedFile = LoadIfPresent(kPinnedFile);
  g_Above = {{options.Get(), kUserOptionsFile}, {pinnedFile.Get(), kPinnedFile}};
  CheckAndNote(*Config, kConfigFile);
  g_Above = {{pinnedFile.Get(), kPinnedFile}};
  if (options) MergeChecked(options, kUserOptionsFile);
  // The size stored for a larger screen opens a window this desktop holds.
  Settings::FitWindowToDesktop(*Config, false);
  g_Above.clear();
  if (pinnedFile) MergeChecked(pinnedFile, kPinnedFile);
  // A size pinned in user.ini is cut to the screen too; off screen, where no screen bounds it, it
  // is taken as it stands.
  const auto pinned = [](const char* key) {
    const char* file = SettingFile("Engine", key);
    return file && std::strcmp(file, kPinnedFile) == 0;
  };
  if (pinned("Width") || pinned("Height")) Settings::FitWindowToDesktop(*Config, true);
  FitAsyncHandles(*Config);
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
