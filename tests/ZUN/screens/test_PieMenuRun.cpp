// The pie menu in the running game over the sample world, off screen: a right click on a house
// opens its menu, the mouse over an item shows it lit with its sub-items and rollover text, a
// click on a sub-item runs it, and the "Plant a pine" item asks for a target and plants there. On
// bare ground the Build level shows its groups, and a house chosen there arms the construction
// tool, whose preview is red over another house.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../GameFolder.h"
#include "support/Golden.h"

namespace {

using namespace ZUNTest;

// The game folder with what the data build adds for the interface and the pie menu: the buttons'
// pictures from their PNG sources, the menu's icons and rings, and the tests' page font in place
// of the two the interface layouts name.
struct PieFolder : GameFolder {
  PieFolder(const char* tag, int width, int height) : GameFolder(tag, width, height) {
    AddHudPictures();
    const fsys::path pieart =
        fsys::path(ZUN_TEXTURE_SOURCES).parent_path().parent_path() / "pieart" / "make_pie_art.py";
    ok = ok && std::system(("python3 " + pieart.string() + " " + game.string()).c_str()) == 0;
    AddPageFonts({"Sans14.apf", "Sans16b.apf"});
  }
};

const char* kRun = "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 "
                   "ZUN_GAME_MS=3500 ";

// The house north of the crossing stands under (341, 105) of the 640 x 480 view once the mouse
// is on the window; its menu opens there and moves down to (341, 154) to lie on the screen whole,
// with "Information" above, "City level" to the right and "Plant a pine" to the left of the
// centre, 92 pixels away.
const char* kOpen = "ZUN_INPUT='0 focus 0 0;1 move 341 105;3 rdown 341 105;3 rup 341 105;";
const char* kCityLevel = "433 154";
const char* kRaise = "433 114";  // the sub-item above "City level"
const char* kPlant = "249 154";

// Blue is low on the lit disc of an icon and high on its parchment.
bool Lit(const KOBTest::Picture& p, int x, int y) { return (p.At(x, y) & 0xFF) < 170; }

TEST(PieMenuRun, TheMenuOfAHouseWithAnItemUnderTheMouseMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  PieFolder folder("pie-golden", 640, 480);
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(std::string(kRun) + "ZUN_SCREENSHOT_FRAME=7 " + kOpen +
                                        "5 move " + kCityLevel + "'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 640) << folder.Output();
  EXPECT_EQ(folder.Output().find("Unable to load texture"), std::string::npos) << folder.Output();
  // The item under the mouse is lit, the one above the centre is not.
  EXPECT_TRUE(Lit(p, 423, 144));
  EXPECT_FALSE(Lit(p, 331, 52));
  EXPECT_TRUE(KOBTest::MatchesGolden("piemenu-house-640x480.png", p, 8, 0.01));
}

TEST(PieMenuRun, AClickOnASubItemRunsItsActionOnTheHouse) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  PieFolder folder("pie-raise", 640, 480);
  ASSERT_TRUE(folder.ok);
  folder.Run(std::string(kRun) + kOpen + "4 move " + kCityLevel + ";5 move " + kRaise + ";6 ldown " +
             kRaise + ";6 lup " + kRaise + "'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  EXPECT_NE(folder.Output().find("[Console] house level 1"), std::string::npos) << folder.Output();
}

// "Plant a pine" asks for a target: a click near the house plants there; Escape gives up.
TEST(PieMenuRun, PlantAPineChoosesItsPlaceOrIsCancelled) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const std::string choose = std::string(kRun) + kOpen + "4 move " + kPlant + ";5 ldown " + kPlant +
                             ";5 lup " + kPlant + ";7 move 360 140;";
  {
    PieFolder folder("pie-plant", 640, 480);
    ASSERT_TRUE(folder.ok);
    folder.Run(choose + "8 ldown 360 140;8 lup 360 140'");
    ASSERT_EQ(folder.status, 0) << folder.Output();
    const std::string out = folder.Output();
    EXPECT_NE(out.find("[Console] planted a pine"), std::string::npos) << out;
    EXPECT_EQ(out.find("no pine planted"), std::string::npos) << out;
  }
  {
    PieFolder folder("pie-cancel", 640, 480);
    ASSERT_TRUE(folder.ok);
    folder.Run(choose + "8 keydown Escape;8 keyup Escape;9 ldown 360 140;9 lup 360 140'");
    ASSERT_EQ(folder.status, 0) << folder.Output();
    const std::string out = folder.Output();
    EXPECT_NE(out.find("[Console] no pine planted"), std::string::npos) << out;
    EXPECT_EQ(out.find("planted a pine"), std::string::npos) << out;
  }
}

// On bare ground the menu is the game's own: Build leads to its groups, and a house chosen from
// them arms the construction tool, whose preview follows the pointer; over a house it is red.
const char* kGround = "200 300";
const char* kOpenGround = "ZUN_INPUT='0 focus 0 0;1 move 200 300;3 rdown 200 300;3 rup 200 300;";
const char* kBuild = "200 208";  // above the centre: Build, then Houses, then House

TEST(PieMenuRun, TheBuildLevelMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  PieFolder folder("pie-build", 640, 480);
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(std::string(kRun) + "ZUN_SCREENSHOT_FRAME=9 " + kOpenGround +
                                        "5 move " + kBuild + ";6 ldown " + kBuild + ";6 lup " + kBuild +
                                        ";8 move " + kBuild + "'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 640) << folder.Output();
  EXPECT_EQ(folder.Output().find("Unable to load texture"), std::string::npos) << folder.Output();
  EXPECT_EQ(folder.Output().find("Can't find menu items"), std::string::npos) << folder.Output();
  EXPECT_TRUE(KOBTest::MatchesGolden("piemenu-build-640x480.png", p, 8, 0.01));
}

// Build, Houses, House: the menu closes and the preview stands under the pointer at `at`.
std::string ArmHouseAndMoveTo(const std::string& at) {
  std::string input = std::string(kRun) + "ZUN_SCREENSHOT_FRAME=13 " + kOpenGround;
  int frame = 5;
  for (int i = 0; i < 3; ++i, frame += 2)
    input += std::to_string(frame) + " move " + kBuild + ";" + std::to_string(frame) + " ldown " + kBuild + ";" +
             std::to_string(frame) + " lup " + kBuild + ";";
  return input + "11 move " + at + "'";
}

TEST(PieMenuRun, TheConstructionPreviewIsRedWhereTheHouseCannotStand) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const struct {
    const char* tag;
    const char* at;
    const char* golden;
  } cases[] = {
      {"pie-preview-valid", kGround, "construction-preview-valid-640x480.png"},
      {"pie-preview-red", "60 28", "construction-preview-red-640x480.png"},
  };
  for (const auto& c : cases) {
    PieFolder folder(c.tag, 640, 480);
    ASSERT_TRUE(folder.ok);
    const KOBTest::Picture p = folder.Run(ArmHouseAndMoveTo(c.at));
    ASSERT_EQ(folder.status, 0) << folder.Output();
    ASSERT_EQ(p.width, 640) << folder.Output();
    EXPECT_TRUE(KOBTest::MatchesGolden(c.golden, p, 8, 0.01)) << c.tag;
  }
}

}  // namespace
