// Screenshot albums over native folders: which entries are shots, the albums newest first and
// the newest album, deleting an album (with the shell's thumbnail cache, or refused by another
// file), the remembered startup album (refused outside the pictures folder or with ".."), its
// compressed write that keeps the old options file when it fails, and the album folder's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crIni.h"
#include "ZUN/screens/Albums.h"
#include "ZUN/shell/GameConfig.h"
#include "AlbumFolders.h"

namespace {

namespace afs = std::filesystem;

using namespace ZUN::Albums;
using ZUNTest::AlbumFolders;

// Checks the album functions against real folders that the fixture makes, then the naming of an
// album folder, which needs no files. A test lays out folders, calls the album code and compares
// the result with the disk, including after a refused delete or a failed write. Albums handed out
// by enumeration, by the newest-album query or by the settings loader belong to the caller, so
// this collector deletes what it receives and the tests hold the others in unique_ptr. Settings
// are read and written under "AppData", which the tests also reach natively as the fixture's user
// folder. The global configuration is shared state, so the deletion test resets it before and
// after use.
struct Collect : IAlbumEnum {
  ~Collect() override {
    for (FolderAlbum* a : albums) delete a;
  }
  void OnAlbum(FolderAlbum* album) override { albums.push_back(album); }
  // Names come out in the order the albums were delivered, so comparing the list also checks the
  // enumeration order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (FolderAlbum* a : albums) {
      std::string name;
      a->GetName(name);
      out.push_back(name);
    }
    return out;
  }
  std::vector<FolderAlbum*> albums;
};

// Takes its argument by value, so the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

using Albums = AlbumFolders;

TEST_F(Albums, ShotsAreTheFilesEndingInLowerCaseJpg) {
  struct Case {
    const char* what;
    // An entry ending in "/" stands for a folder instead of a file.
    std::vector<std::string> files;
    std::vector<std::string> shots;  // names, sorted
  } const cases[] = {
      {"jpg, JPG and png", {"a.jpg", "b.JPG", "c.png"}, {"a.jpg"}},
      {"a folder named like a shot", {"x.jpg/", "y.jpg"}, {"y.jpg"}},
      {"a hidden file", {".z.jpg", "shot0000.jpg", "shot0001.jpg"}, {"shot0000.jpg", "shot0001.jpg"}},
      {"nothing but other files", {"Thumbs.db", "notes.txt", "jpg"}, {}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets an album folder of its own, so files of an earlier case cannot count in a
    // later one.
    const std::string name = std::string("album ") + c.what;
    Album(name, c.files);
    FolderAlbum album(std::string(kAlbumRoot) + name);
    // The entry already in the list must disappear: GetAllShots replaces the contents and does not
    // append.
    std::vector<std::string> shots{"left over"};
    album.GetAllShots(shots);
    std::vector<std::string> expected;
    for (const std::string& s : c.shots) expected.push_back(std::string(kAlbumRoot) + name + "/" + s);
    // Only the result is sorted, so the shots in the table must be written in sorted order.
    EXPECT_EQ(Sorted(shots), expected);
  }
  // A folder that does not exist has no shots.
  std::vector<std::string> shots{"left over"};
  FolderAlbum("MyDocuments/gone").GetAllShots(shots);
  EXPECT_TRUE(shots.empty());
}

TEST_F(Albums, NamesAreTheLastPartOfThePath) {
  // Both "/" and "\" separate parts, and a path ending in a separator has an empty name.
  for (const auto& [path, name] : {std::pair<const char*, const char*>{"MyDocuments/2026 1 2 Rome", "2026 1 2 Rome"},
                                   {"a\\b\\c", "c"},
                                   {"plain", "plain"},
                                   {"MyDocuments/", ""}}) {
    // Starts non-empty so that the last case proves an empty name is really written.
    std::string out = "x";
    FolderAlbum(path).GetName(out);
    EXPECT_EQ(out, name) << path;
  }
}

TEST_F(Albums, EnumeratedNewestFirstAndTheNewestIsTheLatest) {
  {
    Collect none;
    EnumAlbums(none);
    EXPECT_TRUE(none.albums.empty());
    EXPECT_EQ(GetLatestAlbum(), nullptr);
    EXPECT_FALSE(HasAlbums());
  }
  // The third argument is an age: 10 is newer than 500, and 500 newer than 3000. The expected
  // order newest, middle, old matches neither the order of creation nor that of the names.
  Album("old", {"shot0000.jpg"}, 3000);
  // Has no shots, yet counts as an album.
  Album("newest", {}, 10);
  Album("middle", {"shot0000.jpg"}, 500);
  // The youngest folder of all, so it would come first if hidden folders were listed.
  Album(".hidden", {"shot0000.jpg"}, 1);
  std::ofstream(pictures / "LastShot.bmp") << "not an album";
  Collect all;
  EnumAlbums(all);
  EXPECT_EQ(all.Names(), (std::vector<std::string>{"newest", "middle", "old"}));
  ASSERT_FALSE(all.albums.empty());
  EXPECT_EQ(all.albums[0]->GetPath(), "MyDocuments/newest");
  std::unique_ptr<FolderAlbum> latest(GetLatestAlbum());
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->GetPath(), "MyDocuments/newest");
  EXPECT_TRUE(HasAlbums());

  // Of equal times the one listed last (the listing is by name) is the latest.
  const auto now = afs::file_time_type::clock::now();
  // One stored time is used for all three, as separate clock readings could differ. By name the
  // listing is middle, newest, old, so "old" wins the tie.
  for (const char* name : {"newest", "middle", "old"}) afs::last_write_time(pictures / name, now);
  latest.reset(GetLatestAlbum());
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->GetPath(), "MyDocuments/old");
}

TEST_F(Albums, DeletingAnAlbum) {
  // Without a configuration the cache name is "Thumbs.db", which lets the first album be emptied
  // completely.
  ZUN::Config.Reset();
  Album("clean", {"shot0000.jpg", "shot0001.jpg", "Thumbs.db"});
  FolderAlbum clean("MyDocuments/clean");
  EXPECT_TRUE(clean.Delete());
  EXPECT_FALSE(afs::exists(pictures / "clean"));

  // Another file keeps the folder: the shots are gone, the rest stays, and the answer is false.
  Album("kept", {"shot0000.jpg", "notes.txt", "Thumbs.db"});
  FolderAlbum kept("MyDocuments/kept");
  EXPECT_FALSE(kept.Delete());
  EXPECT_TRUE(afs::exists(pictures / "kept"));
  EXPECT_FALSE(afs::exists(pictures / "kept/shot0000.jpg"));
  EXPECT_TRUE(afs::exists(pictures / "kept/notes.txt"));

  // A folder named like a shot is not deleted as one; it keeps the album.
  Album("nested", {"shot0000.jpg", "x.jpg/"});
  EXPECT_FALSE(FolderAlbum("MyDocuments/nested").Delete());
  EXPECT_TRUE(afs::exists(pictures / "nested/x.jpg"));

  // The thumbnail cache's name is a setting; a name with a separator falls back to the default.
  KOB::RCPtr<KOB::IIni> config;
  KOB::CreateIni(config);
  // The configuration shares this object, so the later SetString calls take effect without
  // assigning it again.
  ZUN::Config = config;
  config->SetString("Gallery", "ThumbnailCache", ".directory");
  EXPECT_EQ(GetThumbnailCacheName(), ".directory");
  Album("shell", {"shot0000.jpg", ".directory"});
  EXPECT_TRUE(FolderAlbum("MyDocuments/shell").Delete());
  EXPECT_FALSE(afs::exists(pictures / "shell"));
  // The name is looked up inside the album's folder, where "../options.ini" would lead out of it.
  // The values ".." and "" contain no separator but fall back as well.
  for (const char* bad : {"../options.ini", "a/b", "a\\b", "..", ""}) {
    config->SetString("Gallery", "ThumbnailCache", bad);
    EXPECT_EQ(GetThumbnailCacheName(), "Thumbs.db") << bad;
  }
  ZUN::Config.Reset();
  EXPECT_EQ(GetThumbnailCacheName(), "Thumbs.db");
}

TEST_F(Albums, TheStartupAlbumIsOnlyAFolderDirectlyInThePictures) {
  Album("2026 5 1 Two Roads", {"shot0000.jpg"});
  std::ofstream(pictures / "LastShot.bmp") << "a file";
  // These folders exist, so their cases are refused for where the path leads and not because
  // nothing is there.
  afs::create_directories(user / "Users/1");
  afs::create_directories(pictures / "deep/inner");
  struct Case {
    const char* value;  // null: no key
    bool album;
  } const cases[] = {
      {"MyDocuments/2026 5 1 Two Roads", true},
      {"MyDocuments/gone", false},
      {"MyDocuments/LastShot.bmp", false},
      {"AppData/Users", false},
      {"AppData/Users/1", false},
      {"MyDocuments/../AppData/Users", false},
      {"MyDocuments/..", false},
      {"MyDocuments/deep/inner", false},
      {"MyDocuments\\deep", false},
      {"MyDocuments/", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(no key)");
    // A null value writes a file without the Gallery section, which differs from a key with an
    // empty value.
    PutOptions(c.value ? std::string("[Gallery]\nStartupAlbum=") + c.value + "\n" : "[Misc]\nA=1\n");
    std::unique_ptr<FolderAlbum> album(LoadAlbumSetting("AppData/options.ini", "Gallery", "StartupAlbum"));
    EXPECT_EQ(album != nullptr, c.album);
    if (album) {
      EXPECT_EQ(album->GetPath(), c.value);
    }
  }
  // No options file: no album.
  afs::remove(user / "options.ini");
  EXPECT_EQ(LoadAlbumSetting("AppData/options.ini", "Gallery", "StartupAlbum"), nullptr);
}

TEST_F(Albums, SavingTheStartupAlbumKeepsTheOldFileWhenTheWriteFails) {
  Album("a", {"shot0000.jpg"});
  FolderAlbum album("MyDocuments/a");
  // Without a readable file nothing is stored.
  EXPECT_FALSE(SaveAlbumSetting(&album, "AppData/options.ini", "Gallery", "StartupAlbum"));
  EXPECT_FALSE(afs::exists(user / "options.ini"));

  // The unrelated key shows that saving changes one setting and keeps the rest of the file.
  PutOptions("[Engine]\nWidth=800\n");
  ASSERT_TRUE(SaveAlbumSetting(&album, "AppData/options.ini", "Gallery", "StartupAlbum"));
  EXPECT_EQ(OptionsKey("Gallery", "StartupAlbum"), "MyDocuments/a");
  EXPECT_EQ(OptionsKey("Engine", "Width"), "800");
  EXPECT_EQ(OptionsBytes().substr(0, 4), "LZSS") << "stored compressed";

  const std::string old = OptionsBytes();
  // This folder is never created: saving stores the path without asking whether the album exists.
  FolderAlbum other("MyDocuments/b");
  // Makes writes fail until it is cleared, which must happen before the later save that has to
  // succeed.
  layer->full = true;
  EXPECT_FALSE(SaveAlbumSetting(&other, "AppData/options.ini", "Gallery", "StartupAlbum"));
  layer->full = false;
  EXPECT_EQ(OptionsBytes(), old);
  EXPECT_EQ(OptionsKey("Gallery", "StartupAlbum"), "MyDocuments/a");
  // Counts the entries of the user folder, so it has to run before gallery.ini is added below.
  EXPECT_EQ(std::distance(afs::directory_iterator(user), {}), 1) << "no temporary file left";

  // Another settings file is written the same way.
  std::ofstream(user / "gallery.ini") << "[Gallery]\nStartupAlbum=MyDocuments/x\n";
  ASSERT_TRUE(SaveAlbumSetting(&other, "AppData/gallery.ini", "Gallery", "StartupAlbum"));
  EXPECT_EQ(ZUNTest::ReadNativeFile(user / "gallery.ini").substr(0, 4), "LZSS");
  KOB::RCPtr<KOB::IIni> ini;
  KOB::LoadIni(ini, "AppData/gallery.ini");
  ASSERT_TRUE(ini);
  EXPECT_STREQ(ini->GetString("Gallery", "StartupAlbum"), "MyDocuments/b");
}

TEST(AlbumFolderName, DateAndTranslatedRealmDescription) {
  std::tm day{};
  // tm_year counts from 1900 and tm_mon from 0, so 126, 11 and 6 give "2026 12 6", without padding
  // zeros.
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;
  day.tm_mday = 6;
  // The name uses the text in the second inner brackets. In "North/South: a*b?" the characters / :
  // * ? each become a space, so the colon and the space after it leave two, and the one at the end
  // is trimmed. Trailing dots are dropped too.
  struct Case {
    const char* description;
    const char* name;
  } const cases[] = {
      {"[[9778][Two Roads][]]", "2026 12 6 Two Roads"},
      {nullptr, "2026 12 6 Unknown"},
      {"", "2026 12 6 Unknown"},
      {"[[1][North/South: a*b?][]]", "2026 12 6 North South  a b"},
      {"[[2][Trailing...][]]", "2026 12 6 Trailing"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlbumFolderName(day, c.description), c.name) << (c.description ? c.description : "(none)");
}

}  // namespace
