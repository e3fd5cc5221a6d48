// The sample world on screen: the game started on it draws its terrain with the lake and roads,
// its houses and walkers, seen from above. Off screen at 320 x 240 the picture at a fixed camera,
// game time and seed matches the golden image; under a virtual X display the game's own window,
// asked for larger than the screen, fills the screen and shows the same kinds of region.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "../GameFolder.h"
#include "support/Golden.h"

namespace fsys = std::filesystem;

namespace {

using ZUNTest::GameFolder;
using ZUNTest::HasOpenGL;
using ZUNTest::ReadAll;

struct Mean {
  double r = 0, g = 0, b = 0;
};
// The mean colour of rows [y0, y1).
Mean MeanOfRows(const KOBTest::Picture& p, int y0, int y1) {
  Mean m;
  double n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.At(x, y);
      m.r += (c >> 16) & 0xFF, m.g += (c >> 8) & 0xFF, m.b += c & 0xFF, n += 1;
    }
  if (n > 0) m.r /= n, m.g /= n, m.b /= n;
  return m;
}

// What the sample world shows from its first camera, which looks down on it from above: grass
// (green the strongest) from the top rows to the bottom, roof tiles of the houses (red well above
// green and blue) and far more than a handful of colours.
void ExpectWorldRegions(const KOBTest::Picture& p) {
  ASSERT_GT(p.width, 0);
  const Mean far = MeanOfRows(p, p.height / 10, p.height / 5);
  EXPECT_GT(far.g, far.r + 20) << "no ground at the top: the camera looks at the horizon";
  EXPECT_GT(far.g, far.b + 20) << "no ground at the top: the camera looks at the horizon";
  const Mean ground = MeanOfRows(p, p.height * 6 / 10, p.height * 9 / 10);
  EXPECT_GT(ground.g, ground.r + 20) << "no grass below";
  EXPECT_GT(ground.g, ground.b + 20) << "no grass below";
  int roof = 0;
  std::set<std::uint32_t> colours;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r > 100 && r > g + 50 && r > b + 60) ++roof;
      colours.insert(c & 0xF0F0F0);
    }
  EXPECT_GT(roof, 20) << "no house roofs";
  EXPECT_GT(colours.size(), 40u) << "too few colours for a world";
}

TEST(GameViewRun, SampleWorldOffScreenMatchesGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  GameFolder folder("view-golden", 320, 240);
  ASSERT_TRUE(folder.ok);
  // The fifth frame, at the first camera, after five updates of 250 ms from seed 1234.
  const KOBTest::Picture p =
      folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_GAME_MS=2500");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 320) << folder.Output();
  ASSERT_EQ(p.height, 240);
  ExpectWorldRegions(p);
  EXPECT_TRUE(KOBTest::MatchesGolden("sample-world-320x240.png", p, 8, 0.01));
  EXPECT_NE(folder.Output().find("World on screen: missions/Sample/Sample/"), std::string::npos) << folder.Output();
}

// ZUN_SCREENSHOT takes the frame ZUN_SCREENSHOT_FRAME names as the window shows it, interface
// layer included: the test square of developer mode is there, and a player's window has none.
TEST(GameViewRun, DeveloperTestSquareOnlyInDeveloperModeAndInTheScreenshot) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  auto shot = [](const char* tag, bool developer) {
    GameFolder folder(tag, 160, 120);
    EXPECT_TRUE(folder.ok);
    if (developer) {
      std::string config = ReadAll(folder.game / "config.ini");
      config.replace(config.find("[System]\n"), 9, "[System]\nDeveloper=1\n");
      std::ofstream(folder.game / "config.ini", std::ios::binary) << config;
      folder.PinSettings();
    }
    const KOBTest::Picture p = folder.Run(
        "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_GAME_MS=2500 "
        "ZUN_SCREENSHOT_FRAME=7");
    EXPECT_EQ(folder.status, 0) << folder.Output();
    EXPECT_EQ(p.width, 160) << folder.Output();
    return p;
  };
  const KOBTest::Picture player = shot("player", false), developer = shot("developer", true);
  ASSERT_EQ(player.width, 160);
  ASSERT_EQ(developer.width, 160);
  // The square covers (8, 8)-(72, 72); outside it and the counter below, the pictures agree.
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      const bool differs = player.At(x, y) != developer.At(x, y);
      (x >= 8 && x < 72 && y >= 8 && y < 72 ? inside : outside) += differs;
    }
  EXPECT_GT(inside, 64 * 64 / 2) << "no test square in the developer's screenshot";
  EXPECT_EQ(outside, 0);
}

// The window size pinned is one no screen can show: the window opens as large as the screen.
TEST(GameViewRun, SampleWorldInAWindowUnderAVirtualDisplay) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  GameFolder folder("view-xvfb", 100000, 100000);
  ASSERT_TRUE(folder.ok);
  // Fixed game steps, not a wall-clock limit: a loaded machine still reaches the screenshot.
  const KOBTest::Picture p =
      folder.Run("-u SDL_VIDEODRIVER ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_GAME_MS=2500",
                 "xvfb-run -a -s '-screen 0 1024x768x24'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  EXPECT_NE(folder.Output().find("user.ini: [Engine] Width=8192 is more than the screen's 1024 x 768"),
            std::string::npos)
      << folder.Output();
  ExpectWorldRegions(p);
}

// A window size below any window's, pinned in user.ini, opens the smallest window the game lays
// out in, and the log says which file and key gave it.
TEST(GameViewRun, ANegativeWindowSizeOpensTheSmallestWindow) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  GameFolder folder("view-negative");
  ASSERT_TRUE(folder.ok);
  std::string pinned = ReadAll(folder.game / "user.ini");
  for (const char* key : {"\nWidth=", "\nHeight="}) {
    const std::size_t at = pinned.find(key);
    ASSERT_NE(at, std::string::npos);
    pinned.replace(at, pinned.find('\n', at + 1) - at, std::string(key) + "-5");
  }
  std::ofstream(folder.game / "user.ini", std::ios::binary) << pinned;
  const KOBTest::Picture p =
      folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_GAME_MS=2500");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  EXPECT_EQ(p.width, 64) << folder.Output();
  EXPECT_EQ(p.height, 64);
  for (const char* line : {"user.ini: [Engine] Width=-5 is outside 64 to 8192; 64 is used",
                           "user.ini: [Engine] Height=-5 is outside 64 to 8192; 64 is used"})
    EXPECT_NE(folder.Output().find(line), std::string::npos) << folder.Output();
}

}  // namespace
