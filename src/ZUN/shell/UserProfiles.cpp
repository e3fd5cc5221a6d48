#include "ZUN/shell/UserProfiles.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "KOB/blkLZSS.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsTrans.h"
#include "KOB/fsUtil.h"
#include "KOB/loc.h"
#include "TAZ/geRandom.h"
#include "ZUN/shell/FileFailures.h"
#include "platform/plRandom.h"
#include "platform/plTime.h"

namespace ZUN {

using KOB::RCPtr;
using KOB::s32;
using KOB::u32;

namespace {

constexpr const char* kUsersFolder = "AppData/Users";
constexpr const char* kCurrentFile = "AppData/Users/current.ini";
constexpr const char* kCurrentMount = "AppData/CurrentUser";
constexpr const char* kCountriesFile = "Data/Countries.ini";
constexpr u32 kUserPageSize = 32768;
constexpr KOB::u8 kUserParameter = 196;
constexpr u32 kUidDigits = 19;

std::string SeedKey(u32 i) { return "seed" + std::to_string(i); }

// The seed of a new profile's generator: the four words of a fresh 128-bit value folded by XOR.
s32 NewProfileSeed() {
  u32 words[4] = {};
  if (!Platform::GetRandomBytes(words, sizeof words)) {
    // Still distinct within the run: the clock and a counter.
    static u32 made = 0;
    KOB_ERROR(KOB::Debug::g_CatDebug, "No random value from the system for a new profile");
    const std::uint64_t ns = platform::MonotonicNs();
    words[0] = u32(ns);
    words[1] = u32(ns >> 32);
    words[2] = ++made * 0x9E3779B9u;
  }
  return s32(words[0] ^ words[1] ^ words[2] ^ words[3]);
}

// The first layer below the root, following each layer's base, that dispatches by mount name.
KOB::IDispatchFS* FindDispatchLayer(RCPtr<KOB::IFileSystem>& holder) {
  KOB::FS::GetRoot(holder);
  while (holder) {
    if (auto* dispatch = dynamic_cast<KOB::IDispatchFS*>(holder.Get())) return dispatch;
    RCPtr<KOB::IFileSystem> base;
    holder->GetBaseFS(base);
    holder = base;
  }
  return nullptr;
}

// A folder name read as a decimal number; a name that is no number (or too long for one) is 0.
std::uint64_t FolderNumber(const char* name) {
  std::uint64_t n = 0;
  const char* end = name;
  while (*end) ++end;
  if (std::from_chars(name, end, n).ec != std::errc()) return 0;
  return n;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// An INI value keeps neither ';' (it starts a comment), line breaks, nor blanks at either end
// (they are trimmed). Those bytes are stored as %XX; a '%' is escaped only where it would read
// as such an escape, so a stored text without escapes reads back as it stands.
std::string EscapeText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool blank = c == ' ' || c == '\t';
    const bool edge = i == 0 || i + 1 == text.size();
    const bool looksEscaped =
        c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]);
    if (c == ';' || c == '\r' || c == '\n' || (blank && edge) || looksEscaped) {
      out += '%';
      out += kHex[(unsigned char)c >> 4];
      out += kHex[(unsigned char)c & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
        IsHexDigit(text[i + 2])) {
      out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// UserProfile

UserProfile::UserProfile() {
  KOB::Translate(m_Name, "[[43][No name][]]");
  m_Country = "[[101][unknown][]]";
  std::unique_ptr<TAZ::IRandomGenerator> gen(TAZ::CreateRandomGenMercenneTwister());
  gen->Seed(NewProfileSeed());
  static const char kDigits[] = "0123456789";
  m_Uid.reserve(kUidDigits);
  for (u32 i = 0; i < kUidDigits; ++i) m_Uid += kDigits[gen->Random(10)];
  for (s32& seed : m_Seeds) seed = gen->Next();
}

void UserProfile::Load(const std::string& folder) {
  m_Folder = folder;
  // A damaged file is kept as "user.ini.bad": the profile starts afresh in the same folder, so
  // that the player's saved games there stay his.
  bool damaged = false;
  RCPtr<KOB::IIni> ini = LoadPlayerFile((folder + "/user.ini").c_str(), &damaged);
  if (damaged) {
    *this = UserProfile();
    Save(folder);
    return;
  }
  const auto text = [&](const char* key) {
    const char* value = ini ? ini->GetString("user", key) : nullptr;
    return std::string(value ? value : "");
  };
  m_Uid = text("uid");
  m_Name = UnescapeText(text("name"));
  m_Country = UnescapeText(text("country"));
  for (u32 i = 0; i < kSeedCount; ++i)
    m_Seeds[i] = ini ? ini->GetInt("user", SeedKey(i).c_str()) : 0;
}

bool UserProfile::Save(const std::string& folder) {
  m_Folder = folder;
  RCPtr<KOB::IIni> ini;
  KOB::CreateIni(ini);
  ini->SetString("user", "uid", m_Uid.c_str());
  ini->SetString("user", "name", EscapeText(m_Name).c_str());
  ini->SetString("user", "country", EscapeText(m_Country).c_str());
  for (u32 i = 0; i < kSeedCount; ++i) ini->SetInt("user", SeedKey(i).c_str(), m_Seeds[i]);

  const std::string path = folder + "/user.ini";
  try {
    KOB::FS::CreateFolder(folder.c_str());
  } catch (const KOB::FS::Exception&) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can't create path: %s", folder.c_str());
    return false;
  }
  const bool written = KOB::FS::WriteFileAtomically(path.c_str(), [&](RCPtr<KOB::IBlock> file) {
    RCPtr<KOB::IBlock> packed = KOB::CreateLZSSBlock(file, kUserPageSize, kUserParameter);
    if (!ini->Write(packed)) KOB_THROW(KOB::FS::Exception);
    // Write-back errors surface here rather than in the destructor, which only logs them.
    packed->Flush();
  });
  if (!written) KOB_ERROR(KOB::Debug::g_CatDebug, "Can't write the profile %s", path.c_str());
  return written;
}

s32 UserProfile::GetSeed(u32 index) const { return index < kSeedCount ? m_Seeds[index] : 0; }

bool UserProfile::RenewSeed(u32 index) {
  if (index < kSeedCount) m_Seeds[index] = TAZ::AsyncRandomNext();
  return Save(m_Folder);
}

// ---------------------------------------------------------------------------------------------
// UserProfiles

UserProfiles& UserProfiles::Instance() {
  static UserProfiles profiles;
  return profiles;
}

UserProfile* UserProfiles::Get(u32 index) const {
  return index < m_Profiles.size() ? m_Profiles[index].get() : nullptr;
}

void UserProfiles::Load() {
  m_Profiles.clear();
  try {
    if (!KOB::FS::Exists(kUsersFolder)) KOB::FS::CreateFolder(kUsersFolder);
    RCPtr<KOB::FS::IEnum> e;
    KOB::FS::FindFirst(e, kUsersFolder);
    for (; e->IsValid(); e->Next()) {
      if (e->GetName()[0] == '.' || !(e->GetAttributes() & KOB::FS::ATTR_FOLDER)) continue;
      const std::string folder = e->GetPath();
      if (!KOB::FS::Exists((folder + "/user.ini").c_str())) continue;
      auto profile = std::make_unique<UserProfile>();
      profile->Load(folder);
      m_Profiles.push_back(std::move(profile));
    }
  } catch (const KOB::FS::Exception&) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can't list the profiles in %s", kUsersFolder);
  }
  if (m_Profiles.empty()) Create();

  if (!KOB::FS::ExistsQuietly(kCurrentFile)) {
    SetCurrent(0);
    return;
  }
  m_Current = 0;
  // A file that is damaged, or names no player, is kept as "current.ini.bad" and written afresh
  // for the first profile; the log says whose profile that is, as it may not be the player's.
  bool damaged = false;
  RCPtr<KOB::IIni> ini = LoadPlayerFile(kCurrentFile, &damaged);
  const char* player = ini ? ini->GetString("current", "player") : nullptr;
  if (ini && (!player || !*player)) {
    SetPlayerFileAside(kCurrentFile, "it names no player");
    damaged = true;
  }
  if (damaged || !ini) {
    SetCurrent(0);
    if (damaged)
      KOB_ERROR(KOB::Debug::g_CatDebug,
                "%s gave no player: the current player is the profile %s (%s)", kCurrentFile,
                m_Profiles[0]->GetFolder().c_str(), m_Profiles[0]->GetName().c_str());
    return;
  }
  const auto named = std::find_if(m_Profiles.begin(), m_Profiles.end(),
                                  [&](const auto& profile) { return profile->GetFolder() == player; });
  if (named != m_Profiles.end())
    m_Current = u32(named - m_Profiles.begin());
  else
    KOB_ERROR(KOB::Debug::g_CatDebug,
              "%s names %s, which is no profile: the current player is the profile %s (%s)",
              kCurrentFile, player, m_Profiles[0]->GetFolder().c_str(),
              m_Profiles[0]->GetName().c_str());
  MountCurrentUser();
}

void UserProfiles::SetCurrent(u32 index) {
  if (index >= m_Profiles.size()) return;
  m_Current = index;
  RCPtr<KOB::IIni> ini;
  KOB::CreateIni(ini);
  ini->SetString("current", "player", m_Profiles[index]->GetFolder().c_str());
  bool saved = false;
  try {
    saved = ini->SaveFile(kCurrentFile);
  } catch (const KOB::Exception&) {
  }
  if (!saved) KOB_ERROR(KOB::Debug::g_CatDebug, "Can't write %s", kCurrentFile);
  MountCurrentUser();
}

void UserProfiles::Create() {
  m_Profiles.push_back(std::make_unique<UserProfile>());
  std::uint64_t greatest = 0;
  try {
    if (!KOB::FS::Exists(kUsersFolder)) KOB::FS::CreateFolder(kUsersFolder);
    RCPtr<KOB::FS::IEnum> e;
    KOB::FS::FindFirst(e, kUsersFolder);
    for (; e->IsValid(); e->Next()) {
      if (!(e->GetAttributes() & KOB::FS::ATTR_FOLDER)) continue;
      const std::uint64_t n = FolderNumber(e->GetName());
      if (n > greatest) greatest = n;
    }
  } catch (const KOB::FS::Exception&) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can't list the profiles in %s", kUsersFolder);
  }
  // Past the greatest number, or from 1 when that one is the largest there is; a name already
  // taken (by a file, or by a folder the greatest number wrapped onto) is skipped, never
  // written over.
  std::uint64_t number = greatest == UINT64_MAX ? 1 : greatest + 1;
  std::string folder;
  for (;; number = number == UINT64_MAX ? 1 : number + 1) {
    folder = std::string(kUsersFolder) + "/" + std::to_string(number);
    if (!KOB::FS::ExistsQuietly(folder.c_str())) break;
  }
  m_Profiles.back()->Save(folder);
  SetCurrent(u32(m_Profiles.size() - 1));
}

void UserProfiles::Delete(u32 index) {
  if (m_Current == index)
    m_Current = 0;
  else if (m_Current > index)
    --m_Current;
  if (m_Profiles.empty() || m_Current >= m_Profiles.size() || index >= m_Profiles.size()) return;
  const std::string folder = m_Profiles[index]->GetFolder();
  try {
    KOB::FS::DeleteFolderTree(folder.c_str());
  } catch (const KOB::FS::Exception&) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can't delete the profile folder %s", folder.c_str());
  }
  m_Profiles.erase(m_Profiles.begin() + index);
}

void UserProfiles::MountCurrentUser() {
  RCPtr<KOB::IFileSystem> holder;
  KOB::IDispatchFS* dispatch = FindDispatchLayer(holder);
  if (!dispatch) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "No dispatch layer to mount %s in", kCurrentMount);
    return;
  }
  try {
    dispatch->Unmount(kCurrentMount);
  } catch (const KOB::FS::Exception&) {
    // Not mounted yet.
  }
  const UserProfile* current = GetCurrent();
  if (!current) return;
  RCPtr<KOB::IFileSystem> alias;
  KOB::CreateTransFS(alias, (current->GetFolder() + "/").c_str(), holder);
  dispatch->Mount(alias, kCurrentMount);
}

void UserProfiles::LoadCountries() {
  m_Countries.clear();
  m_CountryPictures.clear();
  RCPtr<KOB::IIni> ini;
  KOB::LoadIni(ini, kCountriesFile);
  if (!ini) return;
  std::vector<std::string> keys;
  RCPtr<KOB::IIni::IEnum> e;
  ini->CreateKeyEnum(e, "Countries");
  while (e->Next()) keys.push_back(e->GetName());
  for (std::size_t i = 0; i + 1 < keys.size(); i += 2) {
    const char* name = ini->GetString("Countries", keys[i].c_str());
    const char* picture = ini->GetString("Countries", keys[i + 1].c_str());
    if (!name || !picture) continue;
    m_Countries.push_back(name);
    m_CountryPictures[name] = picture;
  }
}

std::string UserProfiles::GetCountryName(u32 index) const {
  return index < m_Countries.size() ? m_Countries[index] : std::string();
}

std::string UserProfiles::LookupCountry(const std::string& name) const {
  const auto it = m_CountryPictures.find(name);
  return it != m_CountryPictures.end() ? it->second : std::string();
}

}  // namespace ZUN
