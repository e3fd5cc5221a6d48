// The campaign screen in the running game at 1024 x 768 off screen, left by each of its ways out:
// Escape, a right click and its close button. Opened over the sample world by the interface's
// Global map button, it gives the game back as it was, paused only when it was paused before;
// opened by the first step of the worlds the main menu starts (the mission collection and the
// campaign map), it leads back to the main menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with the interface's button pictures, page fonts in place of the system's, the
// mission worlds' map pictures, and pictures that fade in one step.
struct CampaignScreenFolder : GameFolder {
  explicit CampaignScreenFolder(const std::string& tag) : GameFolder(tag, 1024, 768) {
    AddHudPictures();
    AddPageFonts({"Sans14.apf", "Sans14b.apf", "Sans16b.apf"});
    const fsys::path art =
        fsys::path(ZUN_SAMPLE_DATA) / ".." / "tools" / "modeart" / "make_campaign_map.py";
    ok = ok && std::system(
                   ("python3 " + art.string() + " " + game.string() + " >/dev/null").c_str()) == 0;
    std::ofstream(game / "config.ini", std::ios::binary | std::ios::app)
        << "\n[Game]\nFadeStep=255\n";
    PinSettings();
  }
};

std::string OnFrame(int frame, const char* what) {
  return std::to_string(frame) + " " + what + ";";
}

// The ways out of the screen, as input replayed so that the screen gets it at the frame given.
struct WayOut {
  const char* what;
  std::string (*input)(int frame);
};
const WayOut kWaysOut[] = {
    {"Escape", [](int f) { return OnFrame(f, "keydown Escape") + OnFrame(f + 1, "keyup Escape"); }},
    {"a right click",
     [](int f) {
       return OnFrame(f - 1, "move 300 300") + OnFrame(f, "rdown 300 300") +
              OnFrame(f + 1, "rup 300 300");
     }},
    {"the close button",
     [](int f) {
       return OnFrame(f - 2, "move 940 718") + OnFrame(f - 1, "ldown 940 718") +
              OnFrame(f, "lup 940 718");
     }},
};

bool InLog(const std::string& out, const std::string& line) {
  return out.find(line) != std::string::npos;
}

// The frames the run drew, from its closing line; -1 without it.
int FramesDrawn(const std::string& out) {
  const std::size_t at = out.find("Frames drawn: ");
  int frames = -1;
  if (at != std::string::npos) std::sscanf(out.c_str() + at, "Frames drawn: %d", &frames);
  return frames;
}

bool ColourNear(std::uint32_t c, int r, int g, int b) {
  return std::abs(int((c >> 16) & 0xFF) - r) <= 8 && std::abs(int((c >> 8) & 0xFF) - g) <= 8 &&
         std::abs(int(c & 0xFF) - b) <= 8;
}
// The screen's dark stone panel on the right, and the plate behind the interface's paused label.
bool CampaignPanelShown(const KOBTest::Picture& p) {
  return ColourNear(p.At(870, 400), 78, 66, 50);
}
bool PausedLabelShown(const KOBTest::Picture& p) { return ColourNear(p.At(440, 60), 24, 22, 20); }

// Every frame advances the game by 100 ms, and a frame while the screen or the pause key holds
// the game advances nothing; the run ends at 6 s of game time, so 60 frames go on besides the held
// ones. The Global map button is released at frame 14 + 24 k and the screen left 10 frames later
// by the k-th way out: each stay holds the game for 10 frames, and a way out that fails holds it
// to the end. Then the pause key at frame 80, the screen opened over the paused game and left by
// Escape, the game still paused in the picture at frame 104, and the key again at frame 110:
// 30 frames held.
TEST(CampaignScreenRun, LeftOverTheSampleGameTheGameGoesOnAsItWas) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const auto openMap = [](int f) {
    return OnFrame(f - 4, "move 838 742") + OnFrame(f - 2, "ldown 838 742") +
           OnFrame(f, "lup 838 742");
  };
  CampaignScreenFolder folder("campaign-screen-sample");
  ASSERT_TRUE(folder.ok);
  std::string input = OnFrame(0, "focus 0 0");
  for (int k = 0; k < int(std::size(kWaysOut)); ++k)
    input += openMap(14 + 24 * k) + kWaysOut[k].input(24 + 24 * k);
  input += OnFrame(80, "keydown Pause") + OnFrame(80, "keyup Pause") + openMap(88) +
           kWaysOut[0].input(98) + OnFrame(110, "keydown Pause") + OnFrame(110, "keyup Pause");
  const KOBTest::Picture p = folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=100 ZUN_GAME_MS=6000 "
      "ZUN_SCREENSHOT_FRAME=104 'ZUN_INPUT=" +
      input + "'");
  const std::string out = folder.Output();
  ASSERT_EQ(folder.status, 0) << out;
  ASSERT_EQ(p.width, 1024) << out;
  EXPECT_FALSE(CampaignPanelShown(p)) << "the screen is still open after its last way out";
  EXPECT_TRUE(PausedLabelShown(p)) << "a game paused before the screen stays paused after it";
  EXPECT_NEAR(FramesDrawn(out), 60 + 3 * 10 + 30, 2)
      << "the game is held while the screen is open, then goes on\n"
      << out;
  EXPECT_FALSE(InLog(out, "Campaign.ini not loaded")) << out;
  EXPECT_FALSE(InLog(out, "World on screen: Missions/MainMenu")) << out;
}

// The main menu's mission collection and its campaign map start their worlds on a step whose
// briefing (its band clicked every 20 frames until the map is up; the click falls on no town)
// leads to the campaign screen; a way out of it goes back to the main menu, whose parchment
// panel the last picture shows. (Every way out of the screen is driven over the sample game
// above; here one for each world.)
TEST(CampaignScreenRun, LeftFromAMainMenuWorldsFirstStepItGoesBackToTheMainMenu) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const struct {
    const char* world;
    const WayOut& way;
  } kRuns[] = {{"Collection", kWaysOut[0]}, {"CampaignMap", kWaysOut[2]}};
  for (const auto& run : kRuns) {
    SCOPED_TRACE(std::string(run.world) + ", " + run.way.what);
    CampaignScreenFolder folder("campaign-screen-menu");
    ASSERT_TRUE(folder.ok);
    std::string input = OnFrame(0, "focus 0 0");
    for (int frame = 20; frame <= 80; frame += 20)
      input += OnFrame(frame, "ldown 500 700") + OnFrame(frame + 1, "lup 500 700");
    input += run.way.input(110);
    const KOBTest::Picture p = folder.Run(
        "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=100 ZUN_GAME_MS=12000 "
        "ZUN_SCREENSHOT_FRAME=170 'ZUN_INPUT=" +
            input + "'",
        "", run.world);
    const std::string out = folder.Output();
    ASSERT_EQ(folder.status, 0) << out;
    ASSERT_EQ(p.width, 1024) << out;
    const std::size_t choose = out.find("mission: Choose"),
                      menu = out.find("World on screen: Missions/MainMenu/", choose);
    ASSERT_NE(choose, std::string::npos) << out;
    EXPECT_NE(menu, std::string::npos) << "the main menu's world follows the map\n" << out;
    EXPECT_FALSE(CampaignPanelShown(p));
    EXPECT_TRUE(ColourNear(p.At(700, 630), 241, 230, 200)) << "the main menu is shown";
    // No mission was chosen: the step's briefing is the only one.
    EXPECT_EQ(out.find("Briefing (kind 0)", out.find("Briefing (kind 0)") + 1), std::string::npos)
        << out;
  }
}

}  // namespace
