// Screenshot albums: one album is one folder directly under "MyDocuments/" (the player's pictures
// folder), its screenshots the ".jpg" files in it. A model over the file system only: albums,
// the enumeration of albums (newest first) and of their shots, deletion, the newest album and the
// remembered startup album. Albums are plain objects owned by whoever receives them.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "KOB/crDateTime.h"

namespace ZUN::Albums {

// The folder every album lives in.
inline constexpr char kAlbumRoot[] = "MyDocuments/";

class IScreenshotEnum {
 public:
  virtual void OnShot(std::string path) = 0;
  virtual ~IScreenshotEnum() = default;
};

// Appends every shot's path to a vector.
class CGetAllShotsInVecEnum : public IScreenshotEnum {
 public:
  explicit CGetAllShotsInVecEnum(std::vector<std::string>* shots) : m_Shots(shots) {}
  void OnShot(std::string path) override { m_Shots->push_back(std::move(path)); }

 private:
  std::vector<std::string>* m_Shots;
};

class IAlbum {
 public:
  virtual ~IAlbum() = default;
  // The part of the folder path after its last '\' or '/' (all of it without one).
  virtual void GetName(std::string& out) = 0;
  // Reports every file of the folder whose path ends with exactly ".jpg" (letter case counts;
  // sub-folders never count), in the file system's order. A folder that cannot be listed
  // reports nothing.
  virtual void EnumShots(IScreenshotEnum& receiver) = 0;
  // The paths of EnumShots in a cleared vector.
  virtual void GetAllShots(std::vector<std::string>& out) = 0;
  // Deletes the shots, the desktop shell's thumbnail cache, then the folder. False when the file
  // system refuses a step; what was deleted before stays deleted.
  virtual bool Delete() = 0;
};

class FolderAlbum : public IAlbum {
 public:
  // path: "MyDocuments/" + the folder name.
  explicit FolderAlbum(std::string path) : m_Path(std::move(path)) {}
  void GetName(std::string& out) override;
  void EnumShots(IScreenshotEnum& receiver) override;
  void GetAllShots(std::vector<std::string>& out) override;
  bool Delete() override;
  const std::string& GetPath() const { return m_Path; }

 private:
  std::string m_Path;
};

// Receives each album of EnumAlbums and owns it from then on.
class IAlbumEnum {
 public:
  virtual ~IAlbumEnum() = default;
  virtual void OnAlbum(FolderAlbum* album) = 0;
};

// The scratch record of the enumeration: the folder's modification time (all zero when it
// cannot be read) and its path.
struct AlbumRecord {
  KOB::DateTime time{0, 0, 0, 0, 0, 0};
  std::string path;
};

// Every folder of "MyDocuments/" as an album, the most recently modified first (folders without
// a readable time last).
void EnumAlbums(IAlbumEnum& receiver);
// The album of the most recently modified folder (of equal times, the one listed last); null
// when "MyDocuments/" holds no folder. The caller owns it.
FolderAlbum* GetLatestAlbum();
bool HasAlbums();

// The album the key names, or null. Only a folder directly under "MyDocuments/" counts: a value
// elsewhere, with a further separator or with ".." is refused, as is a missing folder or a file.
FolderAlbum* LoadAlbumSetting(const char* iniPath, const char* section, const char* key);
// Stores the album's folder path under the key, writing the whole document back compressed and
// atomically; nothing is stored when the file cannot be read first. False when nothing was
// stored.
bool SaveAlbumSetting(IAlbum* album, const char* iniPath, const char* section, const char* key);
// Whether a path names a folder directly under "MyDocuments/" by its form alone.
bool IsAlbumPath(const std::string& path);

// The folder name of the album of a day and realm: "%4d %d %d" (UTC year, month, day), a blank
// and the translated realm description (a bracketed text id), or the translation of
// "[[50][Unknown][]]" without one. Separators and characters a folder name cannot hold become
// blanks, and trailing blanks and dots are dropped.
std::string AlbumFolderName(const std::tm& utc, const char* realmDescription);

// The name of the thumbnail cache a desktop shell leaves in picture folders, deleted with an
// album: [Gallery] "ThumbnailCache" of the configuration, "Thumbs.db" when missing or when it is
// not a plain file name.
inline constexpr char kDefaultThumbnailCache[] = "Thumbs.db";
std::string GetThumbnailCacheName();

}  // namespace ZUN::Albums
