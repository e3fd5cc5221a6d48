/*
 * Finds, names, remembers and deletes screenshot albums, keeping no list of its own: each call
 * goes back to the file system. One folder walker serves both levels, yielding the album folders
 * under the root and the shots inside an album. Albums go out as newly allocated objects that the
 * receiver must delete. The startup album is kept as a folder path in an ini file, and its form is
 * checked before the disk is asked about it. Ordinary file errors become empty or false results,
 * while critical exceptions pass through.
 */
#include "ZUN/screens/Albums.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "KOB/blkLZSS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/loc.h"
#include "ZUN/screens/OptionsFile.h"
#include "ZUN/shell/GameConfig.h"

namespace ZUN::Albums {

namespace {

KOB::Debug::Category g_CatAlbums("Albums", true, 0);

constexpr char kOptionsPath[] = "AppData/options.ini";

// The folder's modification time; all zero when it cannot be read.
KOB::DateTime FolderTime(const std::string& path) {
  KOB::DateTime time(0, 0, 0, 0, 0, 0);
  try {
    KOB::FS::GetModificationTime(path.c_str(), time);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    // Reset again, since the failed call may have written part of the time.
    time = KOB::DateTime(0, 0, 0, 0, 0, 0);
  }
  return time;
}

// Calls f(path, attributes) for every entry of the folder but those whose name begins with '.';
// a folder that cannot be listed has none.
template <class F>
void ForEachEntry(const std::string& folder, F&& f) {
  KOB::RCPtr<KOB::FS::IEnum> e;
  try {
    KOB::FS::FindFirst(e, folder.c_str());
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    return;
  }
  std::string prefix = folder;
  // Callers pass the root with its slash and albums without one, so "MyDocuments/" and
  // "MyDocuments/Trip" both join properly with an entry's name.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (; e && e->IsValid(); e->Next()) {
    const char* name = e->GetName();
    if (!name || !*name || name[0] == '.') continue;
    f(prefix + name, e->GetAttributes());
  }
}

bool EndsWithJpg(const std::string& path) {
  // The length test keeps size() - 4 from wrapping around on short paths.
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
}

bool IsFolder(const char* path) {
  return KOB::FS::Exists(path) && (KOB::FS::GetAttributes(path) & KOB::FS::ATTR_FOLDER);
}

// The document written back whole over the path, compressed as every settings file is, through
// a temporary file so a failed write keeps the old one.
bool WriteCompressed(const char* path, KOB::IIni& doc) {
  // The options file has its own writer; only this exact spelling of the path selects it.
  if (!std::strcmp(path, kOptionsPath)) return OptionsFile::Write(doc);
  return KOB::FS::WriteFileAtomically(path, [&](KOB::RCPtr<KOB::IBlock> file) {
    KOB::RCPtr<KOB::IBlock> stored = new KOB::CMemBlock(4096);
    {
      // The inner scope releases the packing block after its flush, before the size and data of
      // the memory block beneath it are read.
      KOB::RCPtr<KOB::IBlock> packed = KOB::CreateLZSSBlock(stored, 0x8000, 196);
      doc.Write(packed);
      packed->Flush();
    }
    file->SetSize(stored->GetSize());
    file->Write(0, static_cast<KOB::CMemBlock*>(stored.Get())->GetData(), stored->GetSize());
  });
}

}  // namespace

// ---- Folder albums

void FolderAlbum::GetName(std::string& out) {
  const std::size_t at = m_Path.find_last_of("\\/");
  out = at == std::string::npos ? m_Path : m_Path.substr(at + 1);
}

void FolderAlbum::EnumShots(IScreenshotEnum& receiver) {
  // A sub-folder named like a shot is no picture: it is left out.
  ForEachEntry(m_Path, [&](const std::string& path, KOB::u32 attributes) {
    if (!(attributes & KOB::FS::ATTR_FOLDER) && EndsWithJpg(path)) receiver.OnShot(path);
  });
}

void FolderAlbum::GetAllShots(std::vector<std::string>& out) {
  out.clear();
  CGetAllShotsInVecEnum collect(&out);
  EnumShots(collect);
}

bool FolderAlbum::Delete() {
  try {
    // The paths are gathered first, so no file is deleted while the folder is still being listed.
    std::vector<std::string> shots;
    GetAllShots(shots);
    for (const std::string& shot : shots) KOB::FS::Delete(shot.c_str());
    const std::string cache = m_Path + "/" + GetThumbnailCacheName();
    if (KOB::FS::Exists(cache.c_str())) KOB::FS::Delete(cache.c_str());
    KOB::FS::Delete(m_Path.c_str());
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    KOB_LOG(g_CatAlbums, "The album %s cannot be deleted", m_Path.c_str());
    return false;
  }
  return true;
}

// ---- The albums of the pictures folder

void EnumAlbums(IAlbumEnum& receiver) {
  // Albums are reported only after the listing has ended, so a receiver may change the folders
  // from OnAlbum.
  std::vector<AlbumRecord> records;
  ForEachEntry(kAlbumRoot, [&](const std::string& path, KOB::u32 attributes) {
    if (attributes & KOB::FS::ATTR_FOLDER) records.push_back({FolderTime(path), path});
  });
  // Newest first; a stable sort keeps the listing's order among equal times.
  std::stable_sort(records.begin(), records.end(),
                   [](const AlbumRecord& a, const AlbumRecord& b) { return b.time < a.time; });
  for (const AlbumRecord& r : records) receiver.OnAlbum(new FolderAlbum(r.path));
}

FolderAlbum* GetLatestAlbum() {
  std::string chosen;
  bool any = false;
  // A folder without a readable time is taken only while nothing is chosen, and the zero start
  // value lets the first dated folder replace it. With times 5, unreadable, 5 the third folder
  // wins. EnumAlbums would report the first one first, so the two can disagree on ties.
  KOB::DateTime best(0, 0, 0, 0, 0, 0);
  ForEachEntry(kAlbumRoot, [&](const std::string& path, KOB::u32 attributes) {
    if (!(attributes & KOB::FS::ATTR_FOLDER)) return;
    const KOB::DateTime time = FolderTime(path);
    if (time.IsZero()) {
      if (!any) chosen = path, any = true;
      return;
    }
    if (!(time < best)) chosen = path, best = time, any = true;
  });
  return any ? new FolderAlbum(chosen) : nullptr;
}

bool HasAlbums() {
  FolderAlbum* album = GetLatestAlbum();
  const bool has = album != nullptr;
  // The album was made only for this test and is owned here.
  delete album;
  return has;
}

// The bare root is refused, and the root's letter case counts. "MyDocuments/Trip" passes;
// "MyDocuments/a/b" and even "MyDocuments/a..b" do not.
bool IsAlbumPath(const std::string& path) {
  const std::size_t root = std::strlen(kAlbumRoot);
  if (path.size() <= root || path.compare(0, root, kAlbumRoot) != 0) return false;
  const std::string name = path.substr(root);
  return name.find_first_of("\\/") == std::string::npos && name.find("..") == std::string::npos;
}

FolderAlbum* LoadAlbumSetting(const char* iniPath, const char* section, const char* key) {
  try {
    KOB::RCPtr<KOB::IIni> ini;
    KOB::LoadIni(ini, iniPath);
    if (!ini) return nullptr;
    const char* value = ini->GetString(section, key);
    if (!value || !IsAlbumPath(value)) {
      // A missing or empty value means no album and is not logged.
      if (value && *value) KOB_LOG(g_CatAlbums, "Startup album \"%s\" refused", value);
      return nullptr;
    }
    if (!IsFolder(value)) return nullptr;
    return new FolderAlbum(value);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    return nullptr;
  }
}

bool SaveAlbumSetting(IAlbum* album, const char* iniPath, const char* section, const char* key) {
  // A null album or one of another kind ends here with false, before the file is touched.
  auto* folder = dynamic_cast<FolderAlbum*>(album);
  if (!folder) return false;
  KOB::RCPtr<KOB::IIni> ini;
  try {
    // The whole document is loaded first because it is written back whole; starting from an empty
    // one would lose the other settings.
    KOB::LoadIni(ini, iniPath);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    return false;
  }
  if (!ini) return false;
  ini->SetString(section, key, folder->GetPath().c_str());
  if (WriteCompressed(iniPath, *ini)) return true;
  KOB_ERROR(g_CatAlbums, "\"%s\" cannot be written; the old file is kept", iniPath);
  return false;
}

std::string AlbumFolderName(const std::tm& utc, const char* realmDescription) {
  std::string place;
  KOB::TranslateString(place, realmDescription && *realmDescription ? realmDescription
                                                                    : "[[50][Unknown][]]");
  // Without the cast, bytes above 127 would be negative where char is signed, and the letters of
  // translated names would be blanked as control characters.
  for (char& c : place)
    if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c)) c = ' ';
  char date[48];
  std::snprintf(date, sizeof date, "%4d %d %d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  // For 7 March 2009 (tm_year 109, tm_mon 2) and the place "Nova/Roma." this gives "2009 3 7 Nova
  // Roma". An empty place leaves just the date, as the joining blank is trimmed too.
  std::string name = std::string(date) + " " + place;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name;
}

std::string GetThumbnailCacheName() {
  if (!Config) return kDefaultThumbnailCache;
  const char* name = Config->GetString("Gallery", "ThumbnailCache");
  // Delete appends this name to the album's path and removes the result, so a separator, a colon
  // or a dot name must not get through.
  if (!name || !*name || std::strpbrk(name, "\\/:") || !std::strcmp(name, ".") ||
      !std::strcmp(name, ".."))
    return kDefaultThumbnailCache;
  return name;
}

}  // namespace ZUN::Albums
