// The gallery in the running game over the sample world at 640 x 480 off screen: the camera button
// takes an album shot, the game menu's gallery button opens the gallery, which shows the shot
// over the whole window with its bar of buttons and the album named after the realm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../GameFolder.h"
#include "support/Golden.h"

namespace {

using namespace ZUNTest;

// The game folder with the interface buttons' pictures from their PNG sources and the tests' page
// font in place of the ones the layouts name.
struct GalleryFolder : GameFolder {
  GalleryFolder() : GameFolder("gallery-run", 640, 480) {
    AddHudPictures();
    AddPageFonts({"Sans14.apf", "Sans14b.apf", "Sans16b.apf"});
  }
};

TEST(GalleryRun, TheShotTakenInTheGameShowsInTheGalleryAndMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  GalleryFolder folder;
  ASSERT_TRUE(folder.ok);
  // The camera button (bottom right); the view then moves north, so that the shot differs from
  // the world under it; then the menu button beside the camera and the menu's gallery button.
  // The mouse rests on the picture away from the bar.
  const KOBTest::Picture p = folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=20000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_SCREENSHOT_FRAME=16 "
      "ZUN_INPUT='0 focus 0 0;4 move 334 454;5 ldown 334 454;5 lup 334 454;6 keydown Up;8 keyup Up;"
      "8 move 294 454;9 ldown 294 454;9 lup 294 454;11 move 320 294;12 ldown 320 294;12 lup 320 294;"
      "13 move 320 200'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 640) << folder.Output();
  ASSERT_EQ(p.height, 480);
  EXPECT_EQ(folder.Output().find("Gallery.ini not loaded"), std::string::npos) << folder.Output();
  EXPECT_EQ(folder.Output().find("[PictureLayer"), std::string::npos) << folder.Output();
  // The album is named after the realm's description, and holds the shot.
  bool shot = false;
  for (const auto& entry : fsys::recursive_directory_iterator(folder.game / "Pictures"))
    if (entry.path().extension() == ".jpg") {
      shot = true;
      const std::string album = entry.path().parent_path().filename().string();
      EXPECT_NE(album.find(" Two Roads"), std::string::npos) << album;
    }
  ASSERT_TRUE(shot);
  // The bar's parchment at the bottom centre.
  const std::uint32_t bar = p.At(320, 414);
  EXPECT_NEAR(int((bar >> 16) & 0xFF), 241, 6) << std::hex << bar;
  EXPECT_NEAR(int((bar >> 8) & 0xFF), 230, 6);
  EXPECT_NEAR(int(bar & 0xFF), 200, 6);
  // The shot, not the world: the road across the view stands where it stood when the shot was
  // taken. The album name's text differs by the date; the rest is the golden's.
  EXPECT_TRUE(KOBTest::MatchesGolden("gallery-run-640x480.png", p, 8, 0.01));
}

}  // namespace
