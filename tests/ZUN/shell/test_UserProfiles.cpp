// Player profiles in a temporary program folder under the file-system stack of start-up: the
// decompressing root over a dispatch layer with the program folder under the empty name and
// "write", and "AppData" as a folder alias of the program folder through "write".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsTrans.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "TAZ/geRandom.h"
#include "ZUN/shell/UserProfiles.h"

namespace {

namespace fsys = std::filesystem;
using namespace KOB;
using ZUN::UserProfile;
using ZUN::UserProfiles;

// A block whose writes fail as on a full disk.
class FullBlock : public IBlock, public CRefCounted {
 public:
  explicit FullBlock(RCPtr<IBlock> inner) : m_Inner(std::move(inner)) {}
  void Read(u32 offset, void* buffer, u32 count) override { m_Inner->Read(offset, buffer, count); }
  void Write(u32, const void*, u32) override { KOB_THROW(FS::ExDiskFull); }
  u32 GetSize() override { return m_Inner->GetSize(); }
  void SetSize(u32 size) override { m_Inner->SetSize(size); }
  void Flush() override { m_Inner->Flush(); }

 private:
  RCPtr<IBlock> m_Inner;
};

// The native file system as the "write" mount, with a switch that makes every file opened for
// writing from then on fail to take bytes.
class WriteLayer : public CTransFS {
 public:
  explicit WriteLayer(RCPtr<IFileSystem> native) : CTransFS("", std::move(native)) {}
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    CTransFS::OpenFile(out, path, flags);
    if (full && (flags & FS::OPEN_WRITE)) out = new FullBlock(out);
  }
  bool full = false;
};

std::string ReadNative(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    program = fsys::temp_directory_path() /
              ("zun-profiles-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(program);
    fsys::create_directories(program);
    RCPtr<IFileSystem> native;
    CreateNativeFS(native, program.c_str());
    write = new WriteLayer(native);
    CreateDispatchFS(dispatch);
    dispatch->Mount(native, "");
    dispatch->Mount(write, "write");
    RCPtr<IBlockDecompressFS> root;
    CreateBlockDecompressFS(root, dispatch);
    RegisterStandardCodecs(*root);
    FS::SetRoot(root);
    RCPtr<IFileSystem> appData;
    CreateTransFS(appData, "write/", dispatch);
    dispatch->Mount(appData, "AppData");
    TAZ::InitAsyncRandom();
  }
  void TearDown() override {
    TAZ::DoneAsyncRandom();
    // The folder aliases hold the dispatch layer they are mounted in: unmounted, the cycle ends.
    for (const char* name : {"AppData/CurrentUser", "AppData"}) {
      try {
        dispatch->Unmount(name);
      } catch (const FS::Exception&) {
      }
    }
    FS::ClearRoot();
    dispatch = nullptr;
    write = nullptr;
    fsys::remove_all(program);
  }

  // A profile folder with a plain "user.ini" naming the player.
  void MakeProfile(const std::string& number, const std::string& name = "P") {
    fsys::create_directories(program / "Users" / number);
    std::ofstream(program / "Users" / number / "user.ini")
        << "[user]\nuid=1234\nname=" << name << "\ncountry=Nowhere\nseed0=7\n";
  }
  std::string CurrentIniPlayer() {
    RCPtr<IIni> ini;
    LoadIni(ini, "AppData/Users/current.ini");
    const char* player = ini ? ini->GetString("current", "player") : nullptr;
    return player ? player : "<none>";
  }
  // Whether a file written through "AppData/CurrentUser" lands in the profile folder.
  bool MountedOver(const std::string& number) {
    const fsys::path landed = program / "Users" / number / "probe.txt";
    fsys::remove(landed);
    if (!FS::WriteTextFile("AppData/CurrentUser/probe.txt", "probe")) return false;
    const bool there = ReadNative(landed) == "probe";
    fsys::remove(landed);
    return there;
  }

  fsys::path program;
  RCPtr<IDispatchFS> dispatch;
  RCPtr<WriteLayer> write;
  UserProfiles profiles;
};

// A damaged "user.ini" is kept as "user.ini.bad": its folder, with what the player keeps there,
// stays a profile with a fresh record written back at once, and the other profiles load as they
// are.
TEST_F(Profiles, ADamagedProfileFileIsKeptAsideAndItsFolderStartsAfresh) {
  MakeProfile("2", "Other");
  {
    UserProfile written;
    written.SetName("Marcus");
    ASSERT_TRUE(written.Save("AppData/Users/1"));
  }
  const std::string whole = ReadNative(program / "Users/1/user.ini");
  ASSERT_GT(whole.size(), 18u);
  std::string flipped = whole;
  flipped[17] = char(flipped[17] ^ 0x80);  // the page table does not end where it says
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"a page-table byte flipped", flipped},
      {"a damaged codec tag", "X" + whole.substr(1)},
      {"emptied", ""},
  };
  for (const auto& c : cases) {
    std::ofstream(program / "Users/1/user.ini", std::ios::binary | std::ios::trunc) << c.bytes;
    profiles.Load();
    ASSERT_EQ(profiles.GetCount(), 2u) << c.what;
    const UserProfile* fresh = profiles.Get(0)->GetFolder() == "AppData/Users/1" ? profiles.Get(0)
                                                                                  : profiles.Get(1);
    const UserProfile* other = fresh == profiles.Get(0) ? profiles.Get(1) : profiles.Get(0);
    EXPECT_EQ(fresh->GetFolder(), "AppData/Users/1") << c.what;
    EXPECT_EQ(fresh->GetName(), "No name") << c.what;
    EXPECT_EQ(fresh->GetUid().size(), 19u) << c.what;
    EXPECT_EQ(other->GetName(), "Other") << c.what;
    EXPECT_EQ(ReadNative(program / "Users/1/user.ini.bad"), c.bytes) << c.what;
    UserProfile again;
    again.Load("AppData/Users/1");
    EXPECT_EQ(again.GetUid(), fresh->GetUid()) << c.what;
  }
}

TEST_F(Profiles, FirstStartCreatesTheFirstProfileNamesItAndMountsIt) {
  profiles.Load();
  ASSERT_EQ(profiles.GetCount(), 1u);
  UserProfile* first = profiles.GetCurrent();
  ASSERT_EQ(first, profiles.Get(0));
  EXPECT_EQ(first->GetFolder(), "AppData/Users/1");
  EXPECT_EQ(first->GetName(), "No name");
  EXPECT_EQ(first->GetCountry(), "[[101][unknown][]]");
  ASSERT_EQ(first->GetUid().size(), 19u);
  EXPECT_EQ(first->GetUid().find_first_not_of("0123456789"), std::string::npos) << first->GetUid();
  EXPECT_EQ(profiles.Get(1), nullptr);

  // user.ini is stored page-compressed; current.ini plainly.
  const std::string stored = ReadNative(program / "Users/1/user.ini");
  EXPECT_EQ(stored.substr(0, 4), "LZSS");
  EXPECT_EQ(CurrentIniPlayer(), "AppData/Users/1");
  EXPECT_EQ(ReadNative(program / "Users/current.ini").substr(0, 9), "[current]");
  EXPECT_TRUE(MountedOver("1"));
  // No temporary file is left beside either.
  EXPECT_EQ(std::distance(fsys::directory_iterator(program / "Users/1"), {}), 1);
  EXPECT_EQ(std::distance(fsys::directory_iterator(program / "Users"), {}), 2);

  // A second start reads the same profile back through the decompressing root and mounts it.
  const std::string uid = first->GetUid();
  std::vector<s32> seeds;
  for (u32 i = 0; i < UserProfile::kSeedCount; ++i) seeds.push_back(first->GetSeed(i));
  UserProfiles again;
  again.Load();
  ASSERT_EQ(again.GetCount(), 1u);
  EXPECT_EQ(again.Get(0)->GetUid(), uid);
  EXPECT_EQ(again.Get(0)->GetName(), "No name");
  for (u32 i = 0; i < UserProfile::kSeedCount; ++i)
    EXPECT_EQ(again.Get(0)->GetSeed(i), seeds[i]) << i;
  EXPECT_TRUE(MountedOver("1"));
}

TEST_F(Profiles, NewProfileTakesTheFolderAfterTheGreatestNumber) {
  struct Case {
    std::vector<std::string> profiles, otherFolders, files;
    std::string expected;
  };
  const Case cases[] = {
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {}, {}, "AppData/Users/11"},
      {{"2"}, {"abc"}, {}, "AppData/Users/3"},
      {{"007"}, {}, {}, "AppData/Users/8"},
      {{"1"}, {"40"}, {}, "AppData/Users/41"},  // a folder that is no profile still counts
      {{"5"}, {}, {"9"}, "AppData/Users/6"},    // files do not
      {{"3"}, {"99999999999999999999999"}, {}, "AppData/Users/4"},
      {{"5"}, {}, {"6"}, "AppData/Users/7"},  // a file of the next number is not written over
      // The greatest number there is: no wrap onto folder 0, the first free number from 1.
      {{"18446744073709551615"}, {"0"}, {}, "AppData/Users/1"},
      {{"18446744073709551615", "1", "2"}, {}, {"3"}, "AppData/Users/4"},
  };
  for (const Case& c : cases) {
    fsys::remove_all(program / "Users");
    for (const std::string& p : c.profiles) MakeProfile(p);
    for (const std::string& f : c.otherFolders) fsys::create_directories(program / "Users" / f);
    for (const std::string& f : c.files) std::ofstream(program / "Users" / f) << "x";
    UserProfiles list;
    list.Load();
    ASSERT_EQ(list.GetCount(), c.profiles.size()) << c.expected;
    list.Create();
    ASSERT_EQ(list.GetCount(), c.profiles.size() + 1);
    EXPECT_EQ(list.GetCurrent(), list.Get(list.GetCount() - 1));
    EXPECT_EQ(list.GetCurrent()->GetFolder(), c.expected);
    EXPECT_EQ(CurrentIniPlayer(), c.expected);
    const std::string number = c.expected.substr(c.expected.rfind('/') + 1);
    EXPECT_EQ(ReadNative(program / "Users" / number / "user.ini").substr(0, 4), "LZSS");
    EXPECT_TRUE(MountedOver(number)) << c.expected;
  }
}

TEST_F(Profiles, FolderWithoutUserIniIsNoProfileAndIsKept) {
  MakeProfile("2", "Second");
  fsys::create_directories(program / "Users/1");
  fsys::create_directories(program / "Users/3");
  std::ofstream(program / "Users/3/notes.txt") << "x";
  std::ofstream(program / "Users/4") << "a file";
  profiles.Load();
  ASSERT_EQ(profiles.GetCount(), 1u);
  EXPECT_EQ(profiles.Get(0)->GetFolder(), "AppData/Users/2");
  EXPECT_EQ(profiles.Get(0)->GetName(), "Second");
  EXPECT_EQ(profiles.Get(0)->GetSeed(0), 7);
  EXPECT_EQ(profiles.Get(0)->GetSeed(1), 0);  // missing keys read as zero
  EXPECT_TRUE(fsys::is_directory(program / "Users/1"));
  EXPECT_TRUE(fsys::exists(program / "Users/3/notes.txt"));
}

// A file that names no player (emptied, cut short) is damaged: it is kept as "current.ini.bad"
// and written afresh for the first profile.
TEST_F(Profiles, CurrentIniPicksTheProfileByItsExactFolder) {
  struct Case {
    const char* currentIni;  // null: no file
    u32 expected;
    const char* mounted;
    bool keptAsBad;
  };
  const Case cases[] = {
      {"[current]\nplayer=AppData/Users/2\n", 1, "2", false},
      {"[current]\nplayer=AppData/Users/3\n", 2, "3", false},
      {"[current]\nplayer=AppData/Users/9\n", 0, "1", false},  // no longer a profile
      {"[current]\nplayer=appdata/users/2\n", 0, "1", false},  // compared with letter case
      {"[current]\nplayer=\n", 0, "1", true},
      {"[current]\n", 0, "1", true},
      {"", 0, "1", true},
      {nullptr, 0, "1", false},
  };
  MakeProfile("1");
  MakeProfile("2");
  MakeProfile("3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currentIni ? c.currentIni : "none");
    fsys::remove(program / "Users/current.ini");
    fsys::remove(program / "Users/current.ini.bad");
    if (c.currentIni) std::ofstream(program / "Users/current.ini") << c.currentIni;
    UserProfiles list;
    list.Load();
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetCurrent(), list.Get(c.expected));
    EXPECT_TRUE(MountedOver(c.mounted));
    // A missing or damaged file is written at start, a readable one is left as it is.
    if (!c.currentIni || c.keptAsBad) {
      EXPECT_EQ(CurrentIniPlayer(), "AppData/Users/1");
    } else {
      EXPECT_EQ(ReadNative(program / "Users/current.ini"), c.currentIni);
    }
    EXPECT_EQ(fsys::exists(program / "Users/current.ini.bad"), c.keptAsBad);
    if (c.keptAsBad) EXPECT_EQ(ReadNative(program / "Users/current.ini.bad"), c.currentIni);
  }
}

TEST_F(Profiles, DeleteMovesTheCurrentIndexAndLeavesCurrentIniAndMount) {
  struct Case {
    u32 current, deleted, expected;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {1, 1, 0, {"1", "3"}},       // the current one itself: the first becomes current
      {2, 0, 1, {"2", "3"}},       // an earlier one: the same record stays current
      {0, 2, 0, {"1", "2"}},       // a later one
      {1, 5, 1, {"1", "2", "3"}},  // beyond the list: nothing is deleted
  };
  for (const Case& c : cases) {
    fsys::remove_all(program / "Users");
    MakeProfile("1");
    MakeProfile("2");
    MakeProfile("3");
    UserProfiles list;
    list.Load();
    list.SetCurrent(c.current);
    const std::string currentIni = ReadNative(program / "Users/current.ini");
    const std::string mounted = std::to_string(c.current + 1);
    list.Delete(c.deleted);
    ASSERT_EQ(list.GetCount(), c.left.size());
    EXPECT_EQ(list.GetCurrent(), list.Get(c.expected));
    std::vector<std::string> folders;
    for (u32 i = 0; i < list.GetCount(); ++i) folders.push_back(list.Get(i)->GetFolder());
    std::vector<std::string> expectedFolders;
    for (const std::string& n : c.left) expectedFolders.push_back("AppData/Users/" + n);
    EXPECT_EQ(folders, expectedFolders);
    for (const char* n : {"1", "2", "3"})
      EXPECT_EQ(fsys::exists(program / "Users" / n),
                std::find(c.left.begin(), c.left.end(), n) != c.left.end())
          << n;
    EXPECT_EQ(ReadNative(program / "Users/current.ini"), currentIni);
    if (c.deleted != c.current) {
      EXPECT_TRUE(MountedOver(mounted));
    }
  }
}

TEST_F(Profiles, SeedsBeyondTheListReadZeroAndRenewingOneStillSaves) {
  profiles.Load();
  UserProfile* p = profiles.GetCurrent();
  EXPECT_EQ(p->GetSeed(25), 0);
  EXPECT_EQ(p->GetSeed(0xFFFFFFFFu), 0);
  std::vector<s32> before;
  for (u32 i = 0; i < UserProfile::kSeedCount; ++i) before.push_back(p->GetSeed(i));

  // Index 25 changes no number but writes the renamed player.
  p->SetName("Renamed");
  EXPECT_TRUE(p->RenewSeed(25));
  UserProfile back;
  back.Load("AppData/Users/1");
  EXPECT_EQ(back.GetName(), "Renamed");
  for (u32 i = 0; i < UserProfile::kSeedCount; ++i) EXPECT_EQ(back.GetSeed(i), before[i]) << i;

  // Index 3 takes a new number from the unsaved generator and saves it.
  EXPECT_TRUE(p->RenewSeed(3));
  back.Load("AppData/Users/1");
  for (u32 i = 0; i < UserProfile::kSeedCount; ++i) {
    EXPECT_EQ(back.GetSeed(i), p->GetSeed(i)) << i;
    if (i != 3) {
      EXPECT_EQ(p->GetSeed(i), before[i]) << i;
    }
  }
  EXPECT_NE(p->GetSeed(3), before[3]);
}

TEST_F(Profiles, ProfilesCreatedInARowDiffer) {
  profiles.Load();
  profiles.Create();
  profiles.Create();
  ASSERT_EQ(profiles.GetCount(), 3u);
  std::set<std::string> uids;
  std::set<std::vector<s32>> seeds;
  for (u32 i = 0; i < 3; ++i) {
    uids.insert(profiles.Get(i)->GetUid());
    std::vector<s32> s;
    for (u32 k = 0; k < UserProfile::kSeedCount; ++k) s.push_back(profiles.Get(i)->GetSeed(k));
    seeds.insert(s);
  }
  EXPECT_EQ(uids.size(), 3u);
  EXPECT_EQ(seeds.size(), 3u);
  EXPECT_EQ(profiles.GetCurrent()->GetFolder(), "AppData/Users/3");
}

TEST_F(Profiles, FailedWriteOfUserIniLeavesTheOldFile) {
  profiles.Load();
  UserProfile* p = profiles.GetCurrent();
  p->SetName("Before");
  ASSERT_TRUE(p->Save(p->GetFolder()));
  const std::string old = ReadNative(program / "Users/1/user.ini");

  write->full = true;
  p->SetName("After");
  EXPECT_FALSE(p->Save(p->GetFolder()));
  EXPECT_FALSE(p->RenewSeed(0));
  write->full = false;

  EXPECT_EQ(ReadNative(program / "Users/1/user.ini"), old);
  EXPECT_EQ(std::distance(fsys::directory_iterator(program / "Users/1"), {}), 1);
  UserProfile back;
  back.Load("AppData/Users/1");
  EXPECT_EQ(back.GetName(), "Before");
  EXPECT_TRUE(p->Save(p->GetFolder()));
  back.Load("AppData/Users/1");
  EXPECT_EQ(back.GetName(), "After");
}

TEST_F(Profiles, NamesAndCountriesSurviveARestart) {
  // Texts an INI value cannot hold as they stand (a comment, trimmed blanks, line breaks), texts
  // that look like the escapes the file uses for them, and texts kept as they are.
  const std::string cases[] = {
      "Tom;Jerry", ";", "a;b;c;",       "#1 Player",   "a=b",        "=x=",
      " lead",     "trail ", "  both  ", "\ttab\t",  " ",          "line\nbreak\r",
      "Ærøskøbing", "Γιώργος", "李小龍", "100%",       "%",          "50%41",
      "%3B",       "%%3b%",  "",         "No name",    "[user]",     "a\\b",
      // Names a file system refuses: a player's name names no file, so it is kept as typed.
      "Sam\x01ple", "Sam\x1b" "ple", "Sam:*?\"<>|ple", std::string(4000, 'a'),
  };
  profiles.Load();
  for (const std::string& name : cases) {
    UserProfile* p = profiles.GetCurrent();
    p->SetName(name);
    p->SetCountry("C" + name);
    ASSERT_TRUE(p->Save(p->GetFolder())) << name;
    UserProfiles again;
    again.Load();
    ASSERT_EQ(again.GetCount(), 1u) << name;
    EXPECT_EQ(again.Get(0)->GetName(), name);
    EXPECT_EQ(again.Get(0)->GetCountry(), "C" + name);
  }
  // A plain file written by hand reads as it stands: a '%' without two hex digits is kept.
  MakeProfile("2", "Ann 100% x");
  UserProfile plain;
  plain.Load("AppData/Users/2");
  EXPECT_EQ(plain.GetName(), "Ann 100% x");
}

TEST_F(Profiles, CountriesArePairsOfKeys) {
  struct Case {
    const char* file;  // null: no file
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> pictures;
  };
  const Case cases[] = {
      {"[Countries]\nc1=Aland\np1=aland.tga\nc2=Borduria\n", {"Aland"}, {{"Aland", "aland.tga"}}},
      {"[Countries]\na=Aland\nb=aland.tga\nc=Borduria\nd=bord.tga\n",
       {"Aland", "Borduria"},
       {{"Aland", "aland.tga"}, {"Borduria", "bord.tga"}, {"Nowhere", ""}, {"aland", ""}}},
      // A repeated name is listed again and keeps its last picture.
      {"[Countries]\na=Aland\nb=one.tga\nc=Aland\nd=two.tga\n",
       {"Aland", "Aland"},
       {{"Aland", "two.tga"}}},
      {"[Other]\na=Aland\nb=aland.tga\n", {}, {{"Aland", ""}}},
      {nullptr, {}, {{"Aland", ""}}},
  };
  for (const Case& c : cases) {
    fsys::remove_all(program / "Data");
    if (c.file) {
      fsys::create_directories(program / "Data");
      std::ofstream(program / "Data/Countries.ini") << c.file;
    }
    UserProfiles list;
    list.LoadCountries();
    const std::string label = c.file ? c.file : "none";
    ASSERT_EQ(list.GetCountryCount(), c.names.size()) << label;
    for (u32 i = 0; i < c.names.size(); ++i) EXPECT_EQ(list.GetCountryName(i), c.names[i]) << label;
    EXPECT_EQ(list.GetCountryName(u32(c.names.size())), "") << label;
    for (const auto& [name, picture] : c.pictures)
      EXPECT_EQ(list.LookupCountry(name), picture) << label;
  }
}

TEST_F(Profiles, SampleCountryTableHasAPictureForEveryCountry) {
  fsys::create_directories(program / "Data");
  fsys::copy_file(fsys::path(ZUN_SAMPLE_DATA) / "Data/Countries.ini",
                  program / "Data/Countries.ini");
  profiles.LoadCountries();
  ASSERT_EQ(profiles.GetCountryCount(), 12u);
  std::set<std::string> names;
  for (u32 i = 0; i < profiles.GetCountryCount(); ++i) {
    const std::string name = profiles.GetCountryName(i);
    names.insert(name);
    EXPECT_FALSE(profiles.LookupCountry(name).empty()) << name;
  }
  EXPECT_EQ(names.size(), 12u);
}

}  // namespace
