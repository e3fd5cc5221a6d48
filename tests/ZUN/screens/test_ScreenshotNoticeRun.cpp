// The screenshot notice in the running game at 1024 x 768 off screen: a click on the interface's
// camera button brings up the notice, centred, with a thumbnail of the screen in its frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with the interface buttons' pictures from their PNG sources and the tests'
// page font in place of the ones the layouts name.
struct NoticeFolder : GameFolder {
  NoticeFolder() : GameFolder("screenshot-notice", 1024, 768) {
    AddHudPictures();
    AddPageFonts({"Sans14.apf", "Sans14b.apf", "Sans16b.apf"});
  }
};

TEST(ScreenshotNoticeRun, TheCameraButtonShowsTheNoticeWithAThumbnailAndMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  NoticeFolder folder;
  ASSERT_TRUE(folder.ok);
  // The camera button's centre at this size; the mouse leaves it so that no tooltip shows.
  const KOBTest::Picture p = folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=10000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_SCREENSHOT_FRAME=10 "
      "ZUN_INPUT='0 focus 0 0;4 move 718 742;6 ldown 718 742;6 lup 718 742;7 move 300 200'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  EXPECT_EQ(folder.Output().find("screenshotnotify.ini not shown"), std::string::npos) << folder.Output();
  // The notice's plate, 208 x 176 centred: its dark top band.
  const std::uint32_t band = p.At(420, 310);
  EXPECT_NEAR(int((band >> 16) & 0xFF), 78, 4) << std::hex << band;
  EXPECT_NEAR(int((band >> 8) & 0xFF), 66, 4);
  EXPECT_NEAR(int(band & 0xFF), 50, 4);
  // The album shot was written.
  bool shot = false;
  for (const auto& entry : fsys::recursive_directory_iterator(folder.game / "Pictures"))
    shot = shot || entry.path().extension() == ".jpg";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(KOBTest::MatchesGolden("screenshot-notice-1024x768.png", p, 8, 0.01));
}

}  // namespace
