// The sample world's scripted notification in the running game at 1024 x 768 off screen: its
// button appears in the notifications panel four seconds into the game, and a replayed click on
// it opens its message window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with what the data build adds for the interface: the buttons' pictures, the
// notification icons and picture from their PNG sources and, for a picture that does not depend
// on the system's fonts, the tests' page font in place of the two the layouts name.
struct NoticeFolder : GameFolder {
  explicit NoticeFolder(const char* tag) : GameFolder(tag, 1024, 768) {
    const fsys::path images = game / "Data" / "doka" / "Images";
    const fsys::path notes = game / "ui" / "doka" / "assets" / "notifications";
    const fsys::path fonts = game / "ui" / "doka" / "Fonts";
    for (const fsys::path& dir : {images, notes, fonts}) fsys::create_directories(dir);
    auto convert = [&](const fsys::path& out, const std::string& source) {
      const std::string command = std::string(ZUN_TEXCONV) + " " + out.string() + " " + ZUN_TEXTURE_SOURCES +
                                  "/" + source + " >/dev/null";
      ok = ok && std::system(command.c_str()) == 0;
    };
    for (const auto& src : fsys::directory_iterator(ZUN_TEXTURE_SOURCES)) {
      const std::string name = src.path().filename().string();
      if (name.rfind("hud_", 0) == 0) convert(images / (src.path().stem().string() + ".tga"), name);
    }
    for (const char* name : {"scroll", "default", "letter"})
      convert(notes / (std::string(name) + ".tga"), std::string("notify_") + name + ".png");
    convert(images / "approval_bar.tga", "approval_bar.png");
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font, fsys::copy_options::overwrite_existing);
  }
};

// Game time 250 ms a frame: the letter arrives at frame 16; its button is clicked at frame 20 and
// the picture taken at frame 24.
const char* kRun = "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 "
                   "ZUN_GAME_MS=7000 RenderParticles=0 ZUN_SCREENSHOT_FRAME=24 "
                   "ZUN_INPUT='0 focus 0 0;20 move 25 21;20 ldown 25 21;21 lup 25 21' ";

TEST(NotificationsRun, TheSampleLetterOpensFromItsButtonAndMatchesItsGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  NoticeFolder folder("notice-golden");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(kRun);
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  ASSERT_EQ(p.height, 768);
  const std::string out = folder.Output();
  EXPECT_NE(out.find("notice: a letter from Rome"), std::string::npos) << out;
  EXPECT_EQ(out.find("not loaded"), std::string::npos) << out;
  EXPECT_EQ(out.find("Can not load notification image"), std::string::npos) << out;
  EXPECT_TRUE(KOBTest::MatchesGolden("notification-message-1024x768.png", p, 8, 0.01));
}

}  // namespace
