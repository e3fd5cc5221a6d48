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
// mission worlds' map pictures, and intro pictures that fade by the step given (255: at once).
struct CampaignScreenFolder : GameFolder {
  explicit CampaignScreenFolder(const std::string& tag, int fadeStep = 255, int width = 1024,
                                int height = 768)
      : GameFolder(tag, width, height) {
    AddHudPictures();
    AddPageFonts({"Sans14.apf", "Sans14b.apf", "Sans16b.apf"});
    const fsys::path art =
        fsys::path(ZUN_SAMPLE_DATA) / ".." / "tools" / "modeart" / "make_campaign_map.py";
    ok = ok && std::system(
                   ("python3 " + art.string() + " " + game.string() + " >/dev/null").c_str()) == 0;
    std::ofstream(game / "config.ini", std::ios::binary | std::ios::app)
        << "\n[Game]\nFadeStep=" << fadeStep << "\n";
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
// to the end. The pause key pressed at frame 18, while the screen is open, does nothing: the
// screen keeps holding the game. Then the pause key at frame 80, the screen opened over the paused
// game and left by Escape, the game still paused in the picture at frame 104, and the key again at
// frame 110: 30 frames held.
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
    input += openMap(14 + 24 * k) +
             (k == 0 ? OnFrame(18, "keydown Pause") + OnFrame(18, "keyup Pause") : "") +
             kWaysOut[k].input(24 + 24 * k);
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
// briefing (its band clicked) leads to the campaign screen; every way out of it goes back to the
// main menu, which takes input at once, whether the screen is left while the step's intro still
// holds the game (its picture fading: the intro's end must not be lost with its world) or after
// it. One run goes round six times: the collection's world first, then the main menu's Campaign
// map and Mission collection buttons in turn, the map left by Escape, a right click and Close,
// three times at once and three times after the intro. At last the main menu's Credits roll.
TEST(CampaignScreenRun, LeftFromAMainMenuWorldsFirstStepItGoesBackToTheMainMenu) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  // Frames of 100 ms. A round starts at frame s with the world's briefing up within 5 frames; its
  // band is clicked at s + 8, the map shows at s + 19, the briefing slides away and then the
  // picture fades (by 15 a step) until about s + 41. The map is left at s + 32 (at once) or at
  // s + 52 (after the intro); the main menu is back two frames later and clicked 10 frames after
  // the way out.
  const auto click = [](int f, const char* at) {
    return OnFrame(f - 1, (std::string("move ") + at).c_str()) +
           OnFrame(f, (std::string("ldown ") + at).c_str()) +
           OnFrame(f + 1, (std::string("lup ") + at).c_str());
  };
  const char* const kCollection = "357 483";
  const char* const kCampaignMap = "357 523";
  const char* const kCredits = "665 483";
  const struct {
    const char* button;  // the main menu's button that starts the round; null: the run's world
    const WayOut& way;
    bool atOnce;
  } kRounds[] = {
      {nullptr, kWaysOut[0], true},      {kCampaignMap, kWaysOut[1], true},
      {kCollection, kWaysOut[2], true},  {kCampaignMap, kWaysOut[0], false},
      {kCollection, kWaysOut[1], false}, {kCampaignMap, kWaysOut[2], false},
  };
  CampaignScreenFolder folder("campaign-screen-menu", 15);
  ASSERT_TRUE(folder.ok);
  std::string input = OnFrame(0, "focus 0 0");
  int start = 12;
  for (const auto& round : kRounds) {
    if (round.button) input += click(start, round.button);
    input += click(start + 8, "500 700");
    const int leave = start + (round.atOnce ? 32 : 52);
    input += round.way.input(leave);
    start = leave + 10;
  }
  input += click(start, kCredits);
  const KOBTest::Picture p = folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=100 ZUN_GAME_MS=5000 "
      "ZUN_SCREENSHOT_FRAME=" +
          std::to_string(start + 20) + " 'ZUN_INPUT=" + input + "'",
      "", "Collection");
  const std::string out = folder.Output();
  ASSERT_EQ(folder.status, 0) << out;
  // Each round's world, its step and the main menu after it, in turn.
  std::size_t at = 0;
  for (const auto& round : kRounds) {
    SCOPED_TRACE(std::string(round.button == kCampaignMap ? "CampaignMap" : "Collection") + ", " +
                 round.way.what + (round.atOnce ? " at once" : " after the intro"));
    const std::size_t world = out.find(
        std::string(round.button == kCampaignMap ? "CampaignMap" : "Collection") + "/Overview/",
        at);
    const std::size_t choose = out.find("mission: Choose", world);
    const std::size_t menu = out.find("World on screen: Missions/MainMenu/", choose);
    ASSERT_NE(world, std::string::npos) << "the main menu's button did nothing\n" << out;
    ASSERT_NE(choose, std::string::npos) << out;
    ASSERT_NE(menu, std::string::npos) << "the main menu's world follows the map\n" << out;
    at = menu + 1;
  }
  // The Credits button acted: the credits roll over the menu's background and the menu is hidden.
  ASSERT_EQ(p.width, 1024) << out;
  EXPECT_FALSE(CampaignPanelShown(p));
  EXPECT_FALSE(ColourNear(p.At(700, 630), 241, 230, 200)) << "the main menu is still shown\n"
                                                          << out;
  // No mission was chosen: only the steps' briefings showed.
  std::size_t briefings = 0;
  for (std::size_t b = out.find("Briefing (kind 0)"); b != std::string::npos;
       b = out.find("Briefing (kind 0)", b + 1))
    ++briefings;
  EXPECT_EQ(briefings, std::size(kRounds)) << out;
}

// The main menu covers the whole window wherever its picture leaves room (black bars), whatever
// screen stood there before: at 1280 x 720 after a game of the sample world left through the
// game menu and its quit question, with the console opened over the minimap twice on the way:
// closed by Escape in its input line (the log goes with it), then a line run (the log stays to
// show it until the game menu hides it) and over the game menu the console key pressed twice (it
// opens the console there and closes it with its log); again with the log left shown by a line run
// on the way to the quit question (the game menu hides it); at 1920 x 1080
// after the mission collection's campaign screen left by Escape. Nothing of the game's bar,
// minimap or console, or of the screen's side panel, stays in the bars.
TEST(CampaignScreenRun, TheMainMenuCoversWhatTheScreenBeforeItLeft) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const auto click = [](int f, const char* at) {
    return OnFrame(f - 1, (std::string("move ") + at).c_str()) +
           OnFrame(f, (std::string("ldown ") + at).c_str()) +
           OnFrame(f + 1, (std::string("lup ") + at).c_str());
  };
  const auto key = [](int f, const char* name) {
    return OnFrame(f, (std::string("keydown ") + name).c_str()) +
           OnFrame(f, (std::string("keyup ") + name).c_str());
  };
  const struct {
    int w, h;
    const char* world;
    std::string input;
    // Where the menu's picture lies with the pictures of the game folder; the bars lie outside
    // (the test folders have none, so the menu shows its panel on black).
    int left, right, top, bottom;
  } kRuns[] = {
      {1280, 720, "Sample",
       OnFrame(0, "focus 0 0") + key(5, "`") + OnFrame(7, "text print(\"hi\")") + key(8, "Escape") +
           key(10, "`") + OnFrame(12, "text print(\"hi\")") + key(13, "Return") +
           key(15, "Escape") + key(17, "`") + key(18, "`") + click(20, "640 493") +
           click(25, "567 393"),
       128, 1152, 0, 720},
      {1280, 720, "Sample",
       OnFrame(0, "focus 0 0") + key(5, "`") + OnFrame(7, "text print(\"hi\")") + key(8, "Return") +
           key(10, "Escape") + click(12, "640 493") + click(17, "567 393"),
       128, 1152, 0, 720},
      {1920, 1080, "Collection",
       OnFrame(0, "focus 0 0") + click(8, "960 1015") + key(30, "Escape"), 320, 1600, 28, 1052},
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(std::to_string(run.w) + "x" + std::to_string(run.h));
    CampaignScreenFolder folder("main-menu-cover", 255, run.w, run.h);
    ASSERT_TRUE(folder.ok);
    const KOBTest::Picture p = folder.Run(
        "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=100 ZUN_GAME_MS=6000 "
        "ZUN_SCREENSHOT_FRAME=55 'ZUN_INPUT=" + run.input + "'",
        "", run.world);
    const std::string out = folder.Output();
    ASSERT_EQ(folder.status, 0) << out;
    ASSERT_EQ(p.width, run.w) << out;
    ASSERT_NE(out.find("World on screen: Missions/MainMenu/"), std::string::npos) << out;
    int bright = 0;
    for (int y = 0; y < run.h; ++y)
      for (int x = 0; x < run.w; ++x) {
        if (x >= run.left && x < run.right && y >= run.top && y < run.bottom) continue;
        bright += !ColourNear(p.At(x, y), 0, 0, 0);
      }
    EXPECT_EQ(bright, 0) << "pixels in the bars beside the main menu's picture";
    // The menu is shown: its parchment panel in the middle.
    EXPECT_TRUE(ColourNear(p.At(700 + (run.w - 1024) / 2, 630 + (run.h - 768) / 2), 241, 230, 200));
  }
}

}  // namespace
