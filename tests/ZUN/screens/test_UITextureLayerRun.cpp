// The picture layer in the running game off screen: the sample campaign's first mission opens
// with its intro picture over the whole 16:9 window, letterboxed with black bars, the in-game
// interface hidden under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with the intro picture the data build converts, the tests' page font for the
// interface layouts, and a picture fade so slow that the picture stays for the run.
struct IntroFolder : GameFolder {
  IntroFolder() : GameFolder("picture-layer", 800, 450) {
    const std::string command = std::string(ZUN_TEXCONV) + " " +
                                (game / "Missions" / "Campaign" / "intro1.tga").string() + " " +
                                ZUN_TEXTURE_SOURCES + "/intro1.png >/dev/null";
    ok = ok && std::system(command.c_str()) == 0;
    const fsys::path fonts = game / "ui" / "doka" / "Fonts";
    fsys::create_directories(fonts);
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font);
    std::ofstream(game / "config.ini", std::ios::binary | std::ios::app) << "\n[Game]\nFadeStep=1\nFadeSlice=600000\n";
    PinSettings();
  }
  // The campaign world instead of the sample world.
  KOBTest::Picture RunCampaign(const std::string& settings) {
    const std::string line = "cd " + game.string() + " && env " + settings + " XDG_RUNTIME_DIR=" + runtime.string() +
                             " SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ZUN_SCREENSHOT=shot.png " + ZUN_EXE +
                             " -world Campaign >" + (root / "out.txt").string() + " 2>&1";
    status = std::system(line.c_str());
    KOBTest::Picture p;
    const std::string bytes = ReadAll(game / "Screenshots" / "shot.png");
    KOBTest::DecodePicture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), p);
    return p;
  }
};

bool Black(std::uint32_t argb) { return (argb & 0xFFFFFF) == 0; }

TEST(PictureLayerRun, TheCampaignsIntroPictureIsLetterboxedOverTheGameAndMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  IntroFolder folder;
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p =
      folder.RunCampaign("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=6000 ZUN_SCREENSHOT_FRAME=8 RenderParticles=0");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 800) << folder.Output();
  ASSERT_EQ(p.height, 450);
  EXPECT_NE(folder.Output().find("Mission intro: Founding"), std::string::npos) << folder.Output();
  EXPECT_EQ(folder.Output().find("ScreenInterface.ini not loaded"), std::string::npos) << folder.Output();
  // The 4:3 picture over the full height, 600 pixels wide in the middle; black bars beside it.
  for (int y : {0, 225, 449}) {
    EXPECT_TRUE(Black(p.At(0, y))) << y;
    EXPECT_TRUE(Black(p.At(99, y))) << y;
    EXPECT_TRUE(Black(p.At(700, y))) << y;
    EXPECT_TRUE(Black(p.At(799, y))) << y;
    EXPECT_FALSE(Black(p.At(101, y))) << y;
    EXPECT_FALSE(Black(p.At(698, y))) << y;
  }
  EXPECT_TRUE(KOBTest::MatchesGolden("picture-layer-intro-800x450.png", p, 8, 0.01));
}

}  // namespace
