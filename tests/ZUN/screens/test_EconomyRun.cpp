// The economy window in the running game at 1024 x 768 off screen: the sample world's economy,
// opened with the interface's button and switched to its graph by replayed clicks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with what the data build adds for the window: the interface's buttons from
// their PNG sources, the economy window's pictures from their description and, for a picture that
// does not depend on the system's fonts, the tests' page font in place of the layouts' fonts.
struct EconomyFolder : GameFolder {
  explicit EconomyFolder(const char* tag) : GameFolder(tag, 1024, 768) {
    const fsys::path images = game / "Data" / "doka" / "Images";
    AddHudPictures();
    const std::string art = std::string(ZUN_UIART) + " " + ZUN_SAMPLE_DATA +
                            "/Data/doka/art/economy.art " + images.string() + " >/dev/null";
    ok = ok && std::system(art.c_str()) == 0;
    AddPageFonts({"Sans14.apf", "Sans14b.apf", "Sans16b.apf", "Tahoma14b.apf"});
  }
};

// Ten minutes of game time in big steps, so that the graph has a history: the economy
// button of the interface's row at 1024 x 768, then the window's graph toggle (the window centred
// on its placeholder), then the mouse away from the window.
const char* kRun =
    "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=10000 ZUN_SEED=1234 "
    "ZUN_GAME_MS=2000000 RenderParticles=0 ZUN_SCREENSHOT_FRAME=62 "
    "ZUN_INPUT='0 focus 0 0;50 move 918 742;51 ldown 918 742;51 lup 918 742;"
    "54 move 686 217;55 ldown 686 217;55 lup 686 217;56 move 600 650' ";

// Pixels of the rectangle (inclusive) whose channels are all below the limit.
int DarkPixels(const KOBTest::Picture& p, int left, int top, int right, int bottom, int limit) {
  int dark = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const std::uint32_t c = p.At(x, y);
      if (int(c & 0xFF) < limit && int(c >> 8 & 0xFF) < limit && int(c >> 16 & 0xFF) < limit) ++dark;
    }
  return dark;
}

// Pixels of the rectangle (inclusive) whose channels are all above the limit.
int LightPixels(const KOBTest::Picture& p, int left, int top, int right, int bottom, int limit) {
  int light = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const std::uint32_t c = p.At(x, y);
      if (int(c & 0xFF) > limit && int(c >> 8 & 0xFF) > limit && int(c >> 16 & 0xFF) > limit) ++light;
    }
  return light;
}

TEST(EconomyRun, TheEconomyGraphOverTheSampleWorldMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  EconomyFolder folder("economy-golden");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(kRun);
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  EXPECT_EQ(folder.Output().find("Economy.ini"), std::string::npos) << folder.Output();
  EXPECT_TRUE(KOBTest::MatchesGolden("ingame-economy-graph-1024x768.png", p, 8, 0.01));
  // Every one of the page's six rows has its label beside its button (the tolerance above would
  // let an empty row pass).
  for (const int y : {268, 313, 357, 401, 445, 489})
    EXPECT_GT(LightPixels(p, 336, y - 6, 380, y + 2, 100), 0) << "row at y " << y;
}

// At the big time step the sample's scripts print hundreds of console lines a frame. The
// economy button's click opens its window, and the tooltip of the window's graph toggle goes
// when the pointer leaves the button for the open world below.
TEST(EconomyRun, AtABigTimeStepTheButtonOpensTheWindowAndTheTooltipGoesWithThePointer) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  EconomyFolder folder("economy-tooltip");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=10000 ZUN_SEED=1234 "
      "ZUN_GAME_MS=2000000 RenderParticles=0 ZUN_SCREENSHOT_FRAME=62 "
      "ZUN_INPUT='0 focus 0 0;50 move 918 742;51 ldown 918 742;51 lup 918 742;"
      "54 move 686 217;56 move 600 650' ");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  // The window's dark body over the sky and the grass.
  EXPECT_EQ(DarkPixels(p, 420, 500, 520, 540, 80), 101 * 41);
  // Right of the graph toggle, where its tooltip opens, the sky shows again.
  EXPECT_EQ(DarkPixels(p, 764, 200, 820, 235, 80), 0);
}

}  // namespace
