// The minimap panel in the running game at 1024 x 768 off screen: the sample realm drawn in the
// bottom-left corner under its name, and a click into the map moving the camera over the world.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with the interface's pictures from their PNG sources and the tests' page font
// in place of the three the layouts name, so the picture does not depend on the system's fonts.
struct MinimapFolder : GameFolder {
  explicit MinimapFolder(const char* tag) : GameFolder(tag, 1024, 768) {
    AddHudPictures();
    AddPageFonts({"Sans14.apf", "Sans14b.apf", "Sans16b.apf"});
  }
};

const char* kRun = "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 "
                   "ZUN_GAME_MS=2500 RenderParticles=0 ";

// The map area of the panel on the 1024 x 768 screen: the placeholder keeps its bottom-left
// corner (8, 560) and the area lies 12 right of and 22 below the panel's top-left corner.
constexpr int kAreaLeft = 8 + 12, kAreaTop = 560 + 22, kAreaSize = 176;

TEST(MinimapRun, TheSampleRealmShowsInTheMinimapUnderItsName) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  MinimapFolder folder("minimap-golden");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(kRun);
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  EXPECT_EQ(folder.Output().find("minimap.ini not loaded"), std::string::npos) << folder.Output();
  EXPECT_TRUE(KOBTest::MatchesGolden("ingame-minimap-1024x768.png", p, 8, 0.01));
}

// A click at the map's top-right pixel takes the camera to the world's corner nearest the
// origin in x and farthest in y: the world in the picture is another.
TEST(MinimapRun, AClickIntoTheMapMovesTheCamera) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  MinimapFolder still("minimap-still"), clicked("minimap-click");
  ASSERT_TRUE(still.ok && clicked.ok);
  const std::string x = std::to_string(kAreaLeft + kAreaSize / 4), y = std::to_string(kAreaTop + kAreaSize / 4);
  const KOBTest::Picture a = still.Run(kRun);
  const KOBTest::Picture b = clicked.Run(std::string(kRun) + "ZUN_INPUT='0 focus 0 0;2 move " + x + " " + y +
                                         ";3 ldown " + x + " " + y + ";3 lup " + x + " " + y + "'");
  ASSERT_EQ(still.status, 0) << still.Output();
  ASSERT_EQ(clicked.status, 0) << clicked.Output();
  ASSERT_EQ(a.width, 1024);
  ASSERT_EQ(b.width, 1024);
  // The middle of the screen shows other ground.
  int differing = 0;
  for (int py = 200; py < 400; py += 4)
    for (int px = 300; px < 700; px += 4) differing += a.At(px, py) != b.At(px, py);
  EXPECT_GT(differing, 1000) << clicked.Output();
}

}  // namespace
