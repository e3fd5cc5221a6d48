// The start-up's file-system stack over a scratch program folder: which layer serves a path, the
// pack folders and their order, the memory copies of small packs, the user folders, the merged
// configuration, the developer flag and the installation record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crReg.h"
#include "KOB/crSystem.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"

namespace fsys = std::filesystem;
using namespace KOB;

namespace {

using Files = std::map<std::string, std::string>;

// Parent folders are made first, so a test can name "Packs/a.dqk" in an empty program folder.
// Binary mode keeps the bytes as given, and a file already there is replaced.
void WriteNative(const fsys::path& file, const std::string& bytes) {
  fsys::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// Reads straight from the disk, past the mounted layers, so a test can prove in which real folder
// a write through FS landed. A file that cannot be opened reads as an empty string.
std::string ReadNative(const fsys::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A pack archive made with the pack writer, padded with zero bytes to padTo when given.
void WritePack(const fsys::path& file, const Files& files, std::size_t padTo = 0) {
  // The archive is built in a memory block and its raw bytes are copied to disk afterwards, which
  // lets them be padded to an exact size on the way.
  RCPtr<IBlock> storage = CreateMemBlock(65536);
  try {
    RCPtr<IFileSystem> pack = CreatePackFS(CreateBlockPool(storage, 8));
    for (const auto& [path, text] : files) {
      // Makes each ancestor folder from the outermost in: "only/Packs/b.dqk" gives "only", then
      // "only/Packs". The Exists check is there because two files of one pack may share a folder.
      for (std::size_t slash = path.find('/'); slash != std::string::npos;
           slash = path.find('/', slash + 1))
        if (!pack->Exists(path.substr(0, slash).c_str()))
          pack->CreateFolder(path.substr(0, slash).c_str());
      RCPtr<IBlock> out;
      pack->OpenFile(out, path.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
      out->SetSize(u32(text.size()));
      out->Write(0, text.data(), u32(text.size()));
    }
    // The bytes are read below from the storage block and not through the pack, so everything
    // written must have reached that block by then.
    pack->Flush();
  } catch (const KOB::Exception& e) {
    // FAIL returns from this helper only: no pack file is written, but the calling test runs on.
    // It also requires the helper to return void.
    FAIL() << "pack not written: " << e.GetFile() << ":" << e.GetLine();
  }
  std::string bytes(storage->GetSize(), '\0');
  storage->Read(0, bytes.data(), u32(bytes.size()));
  // Without the length check, a padTo below the archive's size would make resize cut the archive
  // instead of padding it.
  if (padTo) {
    ASSERT_LE(bytes.size(), padTo);
    bytes.resize(padTo, '\0');
  }
  WriteNative(file, bytes);
}

// The marker keeps a path that no layer serves apart from a file that is there but empty.
std::string Read(const char* path) {
  std::string text;
  return FS::ReadTextFile(path, text) ? text : "<missing>";
}

class GameFileSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    root = fsys::temp_directory_path() /
           ("zun-fs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, and its folder could be met again under a
    // reused process id.
    fsys::remove_all(root);
    fsys::create_directories(root / "game");
    // canonical needs an existing folder, hence the order. Tests compare this path as text with
    // the paths the game reports, so symbolic links in the temporary path must be resolved here.
    game = fsys::canonical(root / "game");
    // Both registry hives are redirected to files below the scratch folder, so that settings
    // written by a test disappear with it.
    SetRegistryFiles((root / "user.reg").c_str(), (root / "machine.reg").c_str());
    SetRegistryAppKey("Test Product");
  }
  // Mounts, pack lists, configuration and developer flag are shared by the whole process, so each
  // is put back here. The table tests also call this by hand between cases, so it has to work
  // several times within one test. The scratch folder goes last, after the mounts over it are
  // down.
  void TearDown() override {
    ZUN::UnmountUserFolders();
    ZUN::PackMemoryBlocks.clear();
    ZUN::ExtraPackFolders.clear();
    ZUN::Config.Reset();
    ZUN::SetDeveloperMode(false);
    FS::ClearRoot();
    SetRegistryFiles(nullptr, nullptr);
    SetRegistryAppKey(nullptr);
    fsys::remove_all(root);
  }
  // Stores the language under the product key that SetUp names. Call it before Mount, which picks
  // the packs of Local/ by language.
  void SetLanguage(const char* language) {
    RegKey software(RegKey::CURRENT_USER), company(RegKey::CURRENT_USER),
        product(RegKey::CURRENT_USER);
    software.Open(RegKey(RegKey::CURRENT_USER), "Software");
    company.Open(software, "Brosklen Games");
    product.Open(company, "Test Product");
    product.SetValue("Language", language);
    SetRegistryAppKey("Test Product");  // forgets the language read before
  }
  // MountFileSystems is given only the native layer, so the folders from the command line have to
  // be recorded before it runs. An exception becomes a test failure with its place of origin, but
  // only this helper returns then.
  void Mount(const std::vector<std::string>& words = {}) {
    ZUN::AddExtraPackFolders(words);
    RCPtr<IFileSystem> native;
    CreateNativeFS(native, game.c_str());
    try {
      ZUN::MountFileSystems(native);
    } catch (const KOB::Exception& e) {
      FAIL() << "thrown at " << e.GetFile() << ":" << e.GetLine();
    }
  }

  fsys::path root, game;
};

// Each layer serves "a.txt" with its own text; the newest layer that has it is seen.
struct OverlayCase {
  const char* name;
  Files packs;  // pack file (below the program folder) -> its "a.txt" text
  // Text of an "a.txt" lying directly in the program folder; null for no such file.
  const char* loose;
  // Null leaves the registry without a language; the English packs of Local/ are then expected to
  // be served.
  const char* language;
  // The command line split into words, with the program's name first, as the cases give it.
  std::vector<std::string> words;
  const char* expected;
};

TEST_F(GameFileSystems, TheNewestLayerServesAPath) {
  // Together the cases fix the order from oldest to newest: Packs/, Local/, Patches/, the
  // "-packs:" folders, loose files. Within one folder the later name wins, so b.dqk hides a.dqk.
  // Between "-packs:" folders the command line decides: E2/ then E1/ yields "1", although E2 sorts
  // after E1.
  const OverlayCase cases[] = {
      {"a later pack of Packs/ over an earlier",
       {{"Packs/b.dqk", "B"}, {"Packs/a.dqk", "A"}},
       nullptr,
       nullptr,
       {},
       "B"},
      {"Local/ over Packs/",
       {{"Packs/z.dqk", "P"}, {"Local/English1.dqk", "L"}},
       nullptr,
       nullptr,
       {},
       "L"},
      {"Patches/ over Packs/ and Local/",
       {{"Packs/z.dqk", "P"}, {"Local/English.dqk", "L"}, {"Patches/a.dqk", "T"}},
       nullptr,
       nullptr,
       {},
       "T"},
      {"a loose file over every pack",
       {{"Packs/z.dqk", "P"}, {"Patches/a.dqk", "T"}, {"Extra/x.dqk", "X"}},
       "N",
       nullptr,
       {"zun", "-packs:Extra/"},
       "N"},
      {"only the language's packs of Local/",
       {{"Packs/z.dqk", "P"}, {"Local/French.dqk", "F"}, {"Local/English.dqk", "E"}},
       nullptr,
       "German",
       {},
       "P"},
      {"the language's packs of Local/",
       {{"Packs/z.dqk", "P"}, {"Local/German_1.dqk", "G"}, {"Local/French.dqk", "F"}},
       nullptr,
       "German",
       {},
       "G"},
      {"\"-PACKS:\" in capitals after Patches/",
       {{"Patches/z.dqk", "T"}, {"Extra/a.dqk", "X"}},
       nullptr,
       nullptr,
       {"zun", "-PACKS:Extra/"},
       "X"},
      {"the folder of \"-packs:\" without a slash",
       {{"Packs/z.dqk", "P"}, {"Extra/a.dqk", "X"}},
       nullptr,
       nullptr,
       {"zun", "-packs:Extra"},
       "X"},
      {"\"-packs:\" folders in command-line order",
       {{"E1/a.dqk", "1"}, {"E2/a.dqk", "2"}},
       nullptr,
       nullptr,
       {"zun", "-packs:E2/", "-packs:E1/"},
       "1"},
      {"a word that only contains -packs: is no folder",
       {{"Packs/a.dqk", "P"}, {"Extra/a.dqk", "X"}},
       nullptr,
       nullptr,
       {"zun", "x-packs:Extra/"},
       "P"},
      {"other file names in the pack folders are not packs",
       {{"Packs/a.dqk", "P"}, {"Packs/b.pak", "Q"}},
       nullptr,
       nullptr,
       {},
       "P"},
  };
  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    fsys::remove_all(game);
    fsys::create_directories(game);
    for (const auto& [pack, text] : c.packs)
      WritePack(game / pack, {{"a.txt", text}, {"only/" + pack, text}});
    if (c.loose) WriteNative(game / "a.txt", c.loose);
    if (c.language) SetLanguage(c.language);
    Mount(c.words);
    // An EXPECT, not an ASSERT: a wrong layer must not leave the loop before the state is taken
    // down for the next case.
    EXPECT_EQ(Read("a.txt"), c.expected);
    // The framework sets the fixture up once per test, so each case renews it by hand. Ending on
    // SetUp leaves a complete fixture for the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(GameFileSystems, EveryPackIsReachableAndCompressedFilesDecode) {
  WritePack(game / "Packs/a.dqk", {{"Data/one.txt", "1"}});
  WritePack(game / "Patches/b.dqk", {{"Data/two.txt", "2"}});
  WriteNative(game / "Data/three.txt", "3");
  Mount();
  EXPECT_EQ(Read("Data/one.txt"), "1");
  // The pack holds "Data/two.txt"; asking in another case must still find it.
  EXPECT_EQ(Read("data/TWO.txt"), "2");
  EXPECT_EQ(Read("Data/three.txt"), "3");
  // The folder lists the union of the layers.
  std::vector<std::string> names;
  FS::FindFiles(names, "Data", "*.txt");
  // One name from each of the two packs and one loose file. A listing that stopped at the newest
  // layer would give 1.
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(GameFileSystems, SmallPacksAreReadIntoMemory) {
  struct {
    std::size_t size;
    // The limit is inclusive: 4194304 bytes (4 * 1024 * 1024) are held in memory, one byte more is
    // served from the disk. The one-byte file is small enough but is no pack, so it must leave no
    // block behind.
    std::size_t memoryBlocks;
  } const cases[] = {{4194304, 1}, {4194305, 0}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Size 1 marks the broken file; no archive could be padded to a single byte.
    if (c.size > 1)
      WritePack(game / "Packs/a.dqk", {{"a.txt", "A"}}, c.size);
    else
      WriteNative(game / "Packs/a.dqk", "x");  // no pack: logged and skipped
    Mount();
    EXPECT_EQ(ZUN::PackMemoryBlocks.size(), c.memoryBlocks);
    EXPECT_EQ(Read("a.txt"), c.size > 1 ? "A" : "<missing>");
    TearDown();
    SetUp();
  }
}

TEST_F(GameFileSystems, ThePackFilesAreReleasedWithTheRoot) {
  WritePack(game / "Packs/a.dqk", {{"a.txt", "A"}});
  Mount();
  FS::ClearRoot();
  // In use the file is shared for writing; once the stack is down nothing holds it.
  fsys::remove(game / "Packs/a.dqk");
  EXPECT_FALSE(fsys::exists(game / "Packs/a.dqk"));
}

TEST_F(GameFileSystems, TheUserFoldersAreTheProgramFolderAndItsPictures) {
  Mount();
  ASSERT_TRUE(ZUN::MountUserFolders());
  EXPECT_EQ(ZUN::GetPicturesFolder(), game.string() + "/Pictures/");
  // Nothing in the test makes this folder, so mounting has to.
  EXPECT_TRUE(fsys::is_directory(game / "Pictures"));
  ASSERT_TRUE(FS::WriteTextFile("AppData/options.ini", "[A]"));
  ASSERT_TRUE(FS::WriteTextFile("MyDocuments/shot.txt", "S"));
  EXPECT_EQ(ReadNative(game / "options.ini"), "[A]");
  EXPECT_EQ(ReadNative(game / "Pictures/shot.txt"), "S");
  // The overlay itself takes no new files; "write" reaches the program folder.
  EXPECT_FALSE(FS::WriteTextFile("new.txt", "n"));
  EXPECT_TRUE(FS::WriteTextFile("write/new.txt", "n"));
  // The program folder is also the loose-file layer, so what went in through "write" is seen at
  // once under its plain name.
  EXPECT_EQ(Read("new.txt"), "n");
  // A player's folder mounted inside AppData goes with the user folders.
  ASSERT_TRUE(ZUN::MountFolderAlias("AppData/Users/1/", "AppData/CurrentUser"));
  ASSERT_TRUE(FS::WriteTextFile("AppData/CurrentUser/user.ini", "[U]"));
  EXPECT_EQ(ReadNative(game / "Users/1/user.ini"), "[U]");
  ZUN::UnmountUserFolders();
  EXPECT_FALSE(FS::Exists("AppData/options.ini"));
  EXPECT_FALSE(FS::Exists("AppData/CurrentUser/user.ini"));
  EXPECT_FALSE(FS::Exists("MyDocuments/shot.txt"));
  // Unmounting takes away the names, not the files: options.ini is still served by the loose
  // layer.
  EXPECT_TRUE(FS::Exists("options.ini"));
}

TEST_F(GameFileSystems, TheConfigurationMergesOptionsThenUserIni) {
  // Each key shows how far the merge went: k1 stands in config.ini alone, k2 also in options.ini,
  // k3 in all three files. The full merge therefore gives c, o, u.
  WriteNative(game / "config.ini", "[S]\nk1=c\nk2=c\nk3=c\n[System]\n");
  WriteNative(game / "options.ini", "[S]\nk2=o\nk3=o\n[System]\nDeveloper=yes\n");
  WriteNative(game / "user.ini", "[S]\nk3=u\n");
  Mount();
  ZUN::LoadConfig();
  ASSERT_TRUE(ZUN::Config);
  // "AppData/options.ini" is not reachable before the user folders: the developer flag, read
  // then, cannot come from it.
  EXPECT_STREQ(ZUN::Config->GetString("S", "k2"), "c");
  EXPECT_STREQ(ZUN::Config->GetString("S", "k3"), "u");
  ZUN::ReadDeveloperMode();
  EXPECT_FALSE(ZUN::IsDeveloperMode());
  ASSERT_TRUE(ZUN::MountUserFolders());
  // Mounting does not alter a configuration already merged; options.ini only counts once
  // everything is loaded again.
  ZUN::LoadConfig();
  EXPECT_STREQ(ZUN::Config->GetString("S", "k1"), "c");
  EXPECT_STREQ(ZUN::Config->GetString("S", "k2"), "o");
  EXPECT_STREQ(ZUN::Config->GetString("S", "k3"), "u");
  EXPECT_STREQ(ZUN::Config->GetString("System", "Developer"), "yes");
}

TEST_F(GameFileSystems, WithoutConfigIniTheWrongFolderBoxIsShown) {
  WriteNative(game / "user.ini", "[S]\nk=u\n");
  Mount();
  const bool hadDriver = std::getenv("SDL_VIDEODRIVER") != nullptr;
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string driver = hadDriver ? std::getenv("SDL_VIDEODRIVER") : "";
  // Lets the message box open on a machine without a display.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const bool echo = KOB::Debug::GetOutputDebugString();
  // Switched on first, so that finding it off afterwards proves that LoadConfig stopped the echo.
  KOB::Debug::SetOutputDebugString(true);
  ::testing::internal::CaptureStderr();
  ZUN::LoadConfig();
  KOB_LOG(KOB::Debug::g_CatDebug, "a log line after the box");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The box is the last thing said on standard error: the log's echo there has stopped.
  EXPECT_FALSE(KOB::Debug::GetOutputDebugString());
  EXPECT_EQ(err.find("a log line after the box"), std::string::npos) << err;
  KOB::Debug::SetOutputDebugString(echo);
  if (hadDriver)
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  // user.ini alone is not enough: without config.ini no configuration is made.
  EXPECT_FALSE(ZUN::Config);
  EXPECT_NE(err.find("Wrong Folder: config.ini not found, are you running in the wrong folder?"),
            std::string::npos)
      << err;
}

TEST_F(GameFileSystems, DeveloperModeTakesYesOneOrTrueInAnyCase) {
  const struct {
    const char* line;
    bool on;
  } cases[] = {{"Developer=TRUE", true},       {"Developer=yes", true},
               {"Developer=YeS", true},        {"Developer=1", true},
               {"Developer=on", false},        {"Developer=2", false},
               {"Developer=", false},          {"", false},
               {"Developer=yes please", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteNative(game / "config.ini", std::string("[System]\n") + c.line + "\n");
    Mount();
    // Starts from the opposite of the expected value, so that ReadDeveloperMode has to write the
    // flag both ways. For "Developer=on" the flag begins true and must end false.
    ZUN::SetDeveloperMode(!c.on);
    ZUN::LoadConfig();
    ZUN::ReadDeveloperMode();
    EXPECT_EQ(ZUN::IsDeveloperMode(), c.on);
    TearDown();
    SetUp();
  }
}

TEST_F(GameFileSystems, TheInstallationRecordGoesToTheUsersRegistry) {
  WriteNative(game / "config.ini", "[System]\n");
  WriteNative(game / "Version.txt", "2.07.5.1");
  Mount();
  ZUN::LoadGameVersion();
  ASSERT_TRUE(ZUN::GameVersion);
  ZUN::WriteInstallationRecord(ZUN::GameVersion.Get(), "config.ini");
  RegKey software(RegKey::CURRENT_USER), company(RegKey::CURRENT_USER),
      product(RegKey::CURRENT_USER);
  software.Open(RegKey(RegKey::CURRENT_USER), "SOFTWARE");
  company.Open(software, "Brosklen Games");
  product.Open(company, "Test Product");
  EXPECT_EQ(product.GetValue("Version"), "2.07.005");
  EXPECT_EQ(product.GetValue("Path"), game.string() + "/");
  // The machine hive's file is missing, so nothing was written outside the user's hive.
  EXPECT_FALSE(fsys::exists(root / "machine.reg"));
}

TEST_F(GameFileSystems, TheBuiltInVersionStandsWithoutVersionTxt) {
  Mount();
  // TearDown does not reset GameVersion, so this call must also replace a version loaded by an
  // earlier test in the same process.
  ZUN::LoadGameVersion();
  ASSERT_TRUE(ZUN::GameVersion);
  EXPECT_STREQ(ZUN::GameVersion->GetFullVersionText(), "1.51.376");
}

}  // namespace
