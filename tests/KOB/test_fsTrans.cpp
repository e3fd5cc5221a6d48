#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KOB/fsDispatch.h"
#include "KOB/fsTrans.h"
#include "support/MemFS.h"

using namespace KOB;
using KOBTest::MemFS;
namespace fsys = std::filesystem;

namespace {

std::string Text(IFileSystem& fs, const char* path) {
  RCPtr<IBlock> b;
  fs.OpenFile(b, path, FS::OPEN_READ);
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}

void Write(IFileSystem& fs, const char* path, const std::string& text) {
  RCPtr<IBlock> b;
  fs.OpenFile(b, path, FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
  b->SetSize(u32(text.size()));
  b->Write(0, text.data(), u32(text.size()));
}

std::vector<std::string> Paths(IFileSystem& fs, const char* folder) {
  std::vector<std::string> out;
  RCPtr<FS::IEnum> e;
  fs.FindFirst(e, folder);
  for (; e->IsValid(); e->Next()) out.push_back(e->GetPath());
  return out;
}

// A dispatcher with a memory file system under "write" and an alias of write/U/ under "AppData"
// that goes back through the dispatcher, as the shell mounts the user's folders.
struct AliasMount : ::testing::Test {
  void SetUp() override {
    mem = new MemFS;
    mem->Put("U/options.ini", "[System]");
    mem->Put("U/saves/a.sav", "save");
    mem->Put("Ux", "beside");
    CreateDispatchFS(dispatch);
    dispatch->Mount(mem, "write");
    CreateTransFS(alias, "write/U/", dispatch);
    dispatch->Mount(alias, "AppData");
  }
  // The alias and the dispatcher hold each other until the alias is unmounted.
  void TearDown() override { dispatch->Unmount("AppData"); }

  RCPtr<MemFS> mem;
  RCPtr<IDispatchFS> dispatch;
  RCPtr<IFileSystem> alias;
};

}  // namespace

TEST_F(AliasMount, PathsReachBaseWithThePrefix) {
  EXPECT_EQ(Text(*alias, "options.ini"), "[System]");
  EXPECT_EQ(Text(*dispatch, "AppData/options.ini"), "[System]");
  EXPECT_EQ(Text(*dispatch, "appdata/saves/a.sav"), "save");

  // The empty path is the prefix alone: the aliased folder itself.
  EXPECT_TRUE(alias->Exists(""));
  EXPECT_EQ(alias->GetAttributes(""), u32(FS::ATTR_FOLDER));
  EXPECT_FALSE(alias->Exists("missing.ini"));
  EXPECT_THROW(Text(*alias, "missing.ini"), FS::ExNotFound);

  Write(*dispatch, "AppData/new.txt", "n");
  EXPECT_EQ(mem->Text("U/new.txt"), "n");
  dispatch->Rename("AppData/new.txt", "AppData/saves/b.sav");
  EXPECT_EQ(mem->Text("U/saves/b.sav"), "n");
  alias->CreateFolder("shots/2024");
  EXPECT_TRUE(mem->Exists("U/shots/2024"));
  alias->Delete("saves/b.sav");
  EXPECT_FALSE(mem->Exists("U/saves/b.sav"));

  RCPtr<IBlock> os;
  alias->GetMetadata(os, "options.ini", FS::KeyOSPath());
  ASSERT_TRUE(os);
  std::string text(os->GetSize(), '\0');
  os->Read(0, text.data(), os->GetSize());
  EXPECT_EQ(text, "mem:U/options.ini");
}

TEST_F(AliasMount, ListsPathsRelativeToTheAlias) {
  EXPECT_EQ(Paths(*alias, "saves"), std::vector<std::string>{"saves/a.sav"});
  EXPECT_EQ(Paths(*dispatch, "AppData/saves"), std::vector<std::string>{"AppData/saves/a.sav"});
  const std::vector<std::string> top = Paths(*alias, "");
  EXPECT_EQ(top, (std::vector<std::string>{"saves", "options.ini"}));
}

TEST_F(AliasMount, PrefixWithoutSeparatorJoinsToTheFolderName) {
  RCPtr<IFileSystem> bare;
  CreateTransFS(bare, "write/U", dispatch);
  EXPECT_EQ(Text(*bare, "x"), "beside");
}

TEST_F(AliasMount, BaseAndFlushThroughTheCycle) {
  RCPtr<IFileSystem> base;
  alias->GetBaseFS(base);
  EXPECT_TRUE(base.Get() == static_cast<IFileSystem*>(dispatch.Get()));
  // The alias flushes the dispatcher that holds it; the dispatcher's guard ends the loop.
  const int before = mem->flushes;
  dispatch->Flush();
  EXPECT_EQ(mem->flushes, before + 1);
  alias->Flush();
  EXPECT_EQ(mem->flushes, before + 2);
}

// The user's folders outside the program folder: a native file system rooted at each, mounted
// under its short name, and an alias of a player's folder over the dispatcher.
TEST(UserFolders, NativeRootAndAliasOfAFolderInside) {
  const fsys::path base =
      fsys::temp_directory_path() /
      ("zun-alias-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fsys::remove_all(base);
  const fsys::path user = base / "config" / "game";
  {
    RCPtr<IFileSystem> appData;
    CreateUserFolderFS(appData, user.c_str());  // made with the folders above it
    EXPECT_TRUE(fsys::is_directory(user));
    RCPtr<IDispatchFS> dispatch;
    CreateDispatchFS(dispatch);
    dispatch->Mount(appData, "AppData");
    dispatch->CreateFolder("AppData/Players/Bob");
    RCPtr<IFileSystem> current;
    CreateTransFS(current, "AppData/Players/Bob/", dispatch);
    dispatch->Mount(current, "AppData/CurrentUser");

    Write(*dispatch, "AppData/CurrentUser/profile.ini", "bob");
    std::ifstream in(user / "Players" / "Bob" / "profile.ini");
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, "bob");
    EXPECT_EQ(Paths(*dispatch, "AppData/CurrentUser"),
              std::vector<std::string>{"AppData/CurrentUser/profile.ini"});
    // The native root is the boundary: nothing above the user's folder is reachable.
    EXPECT_THROW(dispatch->Exists("AppData/../x"), FS::ExBadPath);
    dispatch->Unmount("AppData/CurrentUser");
  }
  fsys::remove_all(base);
}
