// The in-game interface in the running game at 1024 x 768 off screen: the sample world under the
// button row, and the pause key bringing up the paused label.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with what the data build adds for the interface: the buttons' pictures from
// their PNG sources and, for a picture that does not depend on the system's fonts, the tests'
// page font in place of the two the interface layouts name.
struct InterfaceFolder : GameFolder {
  explicit InterfaceFolder(const char* tag) : GameFolder(tag, 1024, 768) {
    AddHudPictures();
    AddPageFonts({"Sans14.apf", "Sans16b.apf"});
  }
};

const char* kRun = "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 "
                   "ZUN_GAME_MS=2500 RenderParticles=0 ";

// A paused game's time stands still: that run ends after a fixed time, not at a game time.
// The plate behind the paused label, at the top centre of the screen.
bool PausedPlateShown(const KOBTest::Picture& p) {
  const std::uint32_t c = p.At(440, 60);
  const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
  return std::abs(r - 24) <= 4 && std::abs(g - 22) <= 4 && std::abs(b - 20) <= 4;
}

TEST(InGameInterfaceRun, SampleWorldUnderTheInterfaceMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  InterfaceFolder folder("hud-golden");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(kRun);
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  EXPECT_EQ(folder.Output().find("InGameInterface.ini not loaded"), std::string::npos) << folder.Output();
  EXPECT_FALSE(PausedPlateShown(p));
  EXPECT_TRUE(KOBTest::MatchesGolden("ingame-interface-1024x768.png", p, 8, 0.01));
}

TEST(InGameInterfaceRun, ThePauseKeyShowsThePausedLabel) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  InterfaceFolder folder("hud-pause");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p =
      folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=10000 ZUN_SCREENSHOT_FRAME=8 RenderParticles=0 "
                 "ZUN_INPUT='0 focus 0 0;2 keydown Pause;2 keyup Pause'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  EXPECT_TRUE(PausedPlateShown(p)) << folder.Output();
}

}  // namespace
