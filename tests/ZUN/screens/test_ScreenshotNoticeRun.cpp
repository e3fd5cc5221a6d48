// The screenshot notice in the running game at 1024 x 768 off screen: a click on the interface's
// camera button brings up the notice, centred, with a thumbnail of the screen in its frame. The
// album key and the Print key take theirs into the same album of the day and realm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
      "ZUN_INPUT='0 focus 0 0;4 move 718 742;6 ldown 718 742;6 lup 718 742;7 move 300 200;"
      "12 keydown F12;12 keyup F12;16 keydown PrintScreen;16 keyup PrintScreen'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  EXPECT_EQ(folder.Output().find("screenshotnotify.ini not shown"), std::string::npos) << folder.Output();
  // The notice's plate, 208 x 176 centred: its dark top band.
  const std::uint32_t band = p.At(420, 310);
  EXPECT_NEAR(int((band >> 16) & 0xFF), 78, 4) << std::hex << band;
  EXPECT_NEAR(int((band >> 8) & 0xFF), 66, 4);
  EXPECT_NEAR(int(band & 0xFF), 50, 4);
  // The three shots, the button's, the album key's and the Print key's, in one album named by
  // the realm's description.
  std::vector<std::string> albums;
  int shots = 0;
  for (const auto& entry : fsys::directory_iterator(folder.game / "Pictures")) {
    if (!entry.is_directory()) continue;
    albums.push_back(entry.path().filename().string());
    for (const auto& shot : fsys::directory_iterator(entry.path()))
      if (shot.path().extension() == ".jpg") ++shots;
  }
  ASSERT_EQ(albums.size(), 1u) << folder.Output();
  EXPECT_NE(albums[0].find(" Two Roads"), std::string::npos) << albums[0];
  EXPECT_EQ(shots, 3) << folder.Output();
  EXPECT_TRUE(KOBTest::MatchesGolden("screenshot-notice-1024x768.png", p, 8, 0.01));
}

}  // namespace
