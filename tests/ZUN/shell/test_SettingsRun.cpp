// The numbers of the three settings files that the game cannot use, each in a whole start of the
// sample world (off screen, and one on a virtual screen): the game plays, or ends with one line
// that names the key and exit status 1; never the bare "Unspecified error". Each value moved is
// logged with its file, its key and the value the game then uses: the handle pools it makes, the
// window it opens.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../GameFolder.h"
#include "ZUN/shell/GameConfig.h"

namespace fsys = std::filesystem;

namespace {

using ZUNTest::GameFolder;
using ZUNTest::ReadAll;

void WriteSettingsFile(const fsys::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The text with every line that starts with one of the keys left out.
std::string WithoutKeys(std::string text, const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    for (std::size_t at; (at = text.find("\n" + key + "=")) != std::string::npos;)
      text.erase(at + 1, text.find('\n', at + 1) - at);
  return text;
}

// One start on the sample world, small and short, in the folder shared by every case.
struct SettingsStart {
  GameFolder& folder;
  std::string out;
  KOBTest::Picture shot;

  SettingsStart(GameFolder& f, const std::string& launcher = "") : folder(f) {
    fsys::remove(folder.game / "Screenshots" / "shot.png");
    const std::string env = launcher.empty() ? "SDL_VIDEODRIVER=offscreen " : "-u SDL_VIDEODRIVER ";
    shot = folder.Run(env +
                          "ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_GAME_MS=1000 "
                          "ZUN_SCREENSHOT_FRAME=2",
                      launcher);
    out = folder.Output();
  }
  bool Has(const std::string& line) const { return out.find(line) != std::string::npos; }
  // A start that reached the world and ended as a player's run ends.
  void ExpectPlayed() const {
    EXPECT_TRUE(WIFEXITED(folder.status) && WEXITSTATUS(folder.status) == 0) << out;
    EXPECT_TRUE(Has("World on screen: missions/Sample/")) << out;
    EXPECT_FALSE(Has("Unspecified error")) << out;
  }
};

struct SettingsRun : ::testing::Test {
  static void SetUpTestSuite() {
    folder = new GameFolder("settings", 160, 120);
    ASSERT_TRUE(folder->ok);
    config = ReadAll(folder->game / "config.ini");
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  // Each case starts from the folder's own files: config.ini, user.ini pinning it, no options.ini.
  void SetUp() override {
    ASSERT_TRUE(folder && folder->ok);
    WriteSettingsFile(folder->game / "config.ini", config);
    folder->PinSettings();
    fsys::remove(folder->game / "options.ini");
  }
  // Sets keys ("Key=value" lines) in a section of one of the three files: at the section's head
  // when the file has it, else in a new section at its end.
  static void Add(const std::string& file, const std::string& section, const std::string& keys) {
    const fsys::path path = folder->game / file;
    std::string text = fsys::exists(path) ? ReadAll(path) : "";
    const std::string head = "[" + section + "]\n";
    const std::size_t at = text.find(head);
    if (at == std::string::npos)
      text += "\n" + head + keys + "\n";
    else
      text.insert(at + head.size(), keys + "\n");
    WriteSettingsFile(path, text);
  }

  // The pools' sizes (else the asynchronous counts) the range check moves, each in a start.
  void StartWithHandlePools(bool poolSizes);

  static GameFolder* folder;
  static std::string config;
};
GameFolder* SettingsRun::folder = nullptr;
std::string SettingsRun::config;

// The pools' sizes that the range check moves, from each of the three files: the sample world plays
// with the sizes logged, which are the ones the game makes.
void SettingsRun::StartWithHandlePools(bool poolSizes) {
  const std::string poolLow = std::to_string(ZUN::kMinHandlePoolSize);
  const std::string asyncLow = std::to_string(ZUN::kMinAsyncHandles);
  const std::string asyncHigh = std::to_string((1 << 24) - 1 - ZUN::kMinSyncHandles);
  const std::string asyncMost = std::to_string(ZUN::kHandlePoolSize - 1 - ZUN::kMinSyncHandles);
  const std::string pool = "[HandleManager] PoolSize=", async = "[HandleManager] AsyncHandles=";
  const std::string poolRange = " is outside " + poolLow + " to 16777216; " + poolLow + " is used";
  const std::string asyncRange = " is outside " + asyncLow + " to " + asyncHigh + "; ";
  const struct {
    const char* file;  // as the log names it
    std::string keys;
    std::vector<std::string> lines;
    std::string sizes;  // as made
  } cases[] = {
      {"config.ini",
       "PoolSize=0",
       {pool + "0" + poolRange},
       poolLow + ", AsyncHandles " + asyncLow},
      {"AppData/options.ini",
       "PoolSize=-5",
       {pool + "-5" + poolRange},
       poolLow + ", AsyncHandles " + asyncLow},
      {"user.ini", "PoolSize=1", {pool + "1" + poolRange}, poolLow + ", AsyncHandles " + asyncLow},
      {"config.ini",
       "PoolSize=1023",
       {pool + "1023" + poolRange},
       poolLow + ", AsyncHandles " + asyncLow},
      {"AppData/options.ini",
       "PoolSize=1024",
       {pool + "1024" + poolRange},
       poolLow + ", AsyncHandles " + asyncLow},
      // The table's floor: the asynchronous handles leave the game objects their share.
      {"user.ini",
       "PoolSize=" + poolLow,
       {pool + poolLow + " holds fewer than the 16384 asynchronous handles and " +
        std::to_string(ZUN::kMinSyncHandles) + " for game objects; " + asyncLow +
        " asynchronous ones are used"},
       poolLow + ", AsyncHandles " + asyncLow},
      {"config.ini",
       "AsyncHandles=100\nPoolSize=8192",
       {async + "100" + asyncRange + asyncLow + " is used"},
       "8192, AsyncHandles " + asyncLow},
      {"AppData/options.ini",
       "AsyncHandles=-5",
       {async + "-5" + asyncRange + asyncLow + " is used"},
       "65536, AsyncHandles " + asyncLow},
      {"user.ini",
       "AsyncHandles=100000",
       {async + "100000 leaves fewer than " + std::to_string(ZUN::kMinSyncHandles) +
        " of the pool of 65536 for game objects; " + asyncMost + " is used"},
       "65536, AsyncHandles " + asyncMost},
      {"config.ini",
       "AsyncHandles=16777217",
       {async + "16777217" + asyncRange + asyncHigh + " is used",
        async + asyncHigh + " leaves fewer than"},
       "65536, AsyncHandles " + asyncMost},
  };
  for (const auto& c : cases) {
    if ((c.keys.rfind("PoolSize=", 0) == 0) != poolSizes) continue;
    SCOPED_TRACE(std::string(c.file) + ": " + c.keys);
    SetUp();
    const std::string file = std::string(c.file) == "AppData/options.ini" ? "options.ini" : c.file;
    Add(file, "HandleManager", c.keys);
    const SettingsStart start(*folder);
    start.ExpectPlayed();
    for (const std::string& line : c.lines)
      EXPECT_TRUE(start.Has(std::string(c.file) + ": " + line)) << start.out;
    EXPECT_TRUE(start.Has("Handle pools: PoolSize " + c.sizes + " (")) << start.out;
  }
}

TEST_F(SettingsRun, HandlePoolSizesThatCannotHoldTheWorldAreRaisedToOnesThatDo) {
  StartWithHandlePools(true);
}

TEST_F(SettingsRun, AsynchronousHandleCountsThatCannotServeTheWorldAreBroughtToOnesThatDo) {
  StartWithHandlePools(false);
}

// Window sizes below any window's, pinned in user.ini or stored in the player's file, off screen:
// the window that opens is the one the log names.
TEST_F(SettingsRun, AWindowSizeNoWindowCanHaveOpensTheOneTheLogNames) {
  const struct {
    const char* file;
    const char* sizes;
    const char* lines[2];  // logged; "(preset)" stands for the detail preset's size
    int width, height;     // 0: the detail preset's
  } cases[] = {
      {"user.ini",
       "Width=0\nHeight=63",
       {"user.ini: [Engine] Width=0 is outside 64 to 8192; 64 is used",
        "user.ini: [Engine] Height=63 is outside 64 to 8192; 64 is used"},
       64,
       64},
      {"user.ini",
       "Width=-5\nHeight=1",
       {"user.ini: [Engine] Width=-5 is outside 64 to 8192; 64 is used",
        "user.ini: [Engine] Height=1 is outside 64 to 8192; 64 is used"},
       64,
       64},
      {"options.ini",
       "Width=1\nHeight=63",
       {"AppData/options.ini: [Engine] Width=1 is outside 64 to 8192; 64 is used",
        "AppData/options.ini: [Engine] Height=63 is outside 64 to 8192; 64 is used"},
       64,
       64},
      {"options.ini",
       "Width=0\nHeight=-5",
       {"AppData/options.ini: [Engine] Width=0 is not a window size; the detail preset's ", ""},
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.sizes);
    SetUp();
    // The size is the file's: user.ini pins no size over the player's.
    WriteSettingsFile(folder->game / "user.ini",
                      WithoutKeys(ReadAll(folder->game / "user.ini"), {"Width", "Height"}));
    Add(c.file, "Engine", c.sizes);
    const SettingsStart start(*folder);
    start.ExpectPlayed();
    for (const char* line : c.lines) {
      if (*line) {
        EXPECT_TRUE(start.Has(line)) << start.out;
      }
    }
    int width = c.width, height = c.height;
    if (!width) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(start.out, m,
                                    std::regex("the detail preset's (\\d+) x (\\d+) is used")))
          << start.out;
      width = std::stoi(m[1]), height = std::stoi(m[2]);
    }
    EXPECT_EQ(start.shot.width, width) << start.out;
    EXPECT_EQ(start.shot.height, height);
    EXPECT_TRUE(
        start.Has("Renderer started: " + std::to_string(width) + " x " + std::to_string(height)))
        << start.out;
  }
}

// A key name the game does not know and a key function it has not: each logged with what is used,
// and the file says so afterwards (the next start logs neither).
TEST_F(SettingsRun, KeyBindingsTheGameCannotUseAreLoggedAndWrittenAsUsed) {
  Add("options.ini", "Keybindings", "CamForward=100000\nNoSuchFunction=A");
  const char* const lines[] = {
      "AppData/options.ini: [Keybindings] CamForward=100000 names no key the game knows; the "
      "function is unassigned",
      "AppData/options.ini: [Keybindings] NoSuchFunction=A names no key function; it is passed "
      "over"};
  {
    const SettingsStart first(*folder);
    first.ExpectPlayed();
    for (const char* line : lines) EXPECT_TRUE(first.Has(line)) << first.out;
  }
  const SettingsStart next(*folder);
  next.ExpectPlayed();
  for (const char* line : lines) EXPECT_FALSE(next.Has(line)) << next.out;
}

// On a screen the window is no smaller than the interface is laid out for.
TEST_F(SettingsRun, OnAScreenAWindowTooSmallForTheInterfaceOpensAtItsSize) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  WriteSettingsFile(folder->game / "user.ini",
                    WithoutKeys(ReadAll(folder->game / "user.ini"), {"Width", "Height"}));
  Add("user.ini", "Engine", "Width=63\nHeight=1");
  const SettingsStart start(*folder, "xvfb-run -a -s '-screen 0 1024x768x24'");
  start.ExpectPlayed();
  EXPECT_EQ(start.shot.width, ZUN::kInterfaceWidth) << start.out;
  EXPECT_EQ(start.shot.height, ZUN::kInterfaceHeight);
  for (const char* line : {"user.ini: [Engine] Width=63 is outside 800 to 8192; 800 is used",
                           "user.ini: [Engine] Height=1 is outside 600 to 8192; 600 is used"})
    EXPECT_TRUE(start.Has(line)) << start.out;
}

}  // namespace
