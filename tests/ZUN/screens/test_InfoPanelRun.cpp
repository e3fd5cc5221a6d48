// The information panel in the running game at 1024 x 768 off screen: a replayed left click on
// the house north of the crossing opens the panel of the house over the sample world.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../GameFolder.h"

namespace {

using namespace ZUNTest;

// The game folder with what the data build adds for the interface and the panel: the pictures
// from their PNG sources and the tests' page font in place of the three the layouts name.
struct PanelFolder : GameFolder {
  explicit PanelFolder(const char* tag) : GameFolder(tag, 1024, 768) {
    const fsys::path fonts = game / "ui" / "doka" / "Fonts";
    fsys::create_directories(fonts);
    const struct {
      const char* prefix;
      fsys::path folder;
    } kinds[] = {{"hud_", game / "Data" / "doka" / "Images"},
                 {"infopanel_icon_", game / "UI" / "Icons"},
                 {"infopanel_ui_", game / "ui" / "doka" / "InfoPanel"}};
    for (const auto& k : kinds) fsys::create_directories(k.folder);
    for (const auto& src : fsys::directory_iterator(ZUN_TEXTURE_SOURCES)) {
      const std::string stem = src.path().stem().string();
      for (const auto& k : kinds) {
        if (stem.rfind(k.prefix, 0) != 0) continue;
        const std::string name = stem.substr(k.prefix == std::string("hud_") ? 0 : std::string(k.prefix).size());
        const std::string command = std::string(ZUN_TEXCONV) + " " + (k.folder / (name + ".tga")).string() +
                                    " " + src.path().string() + " >/dev/null";
        ok = ok && std::system(command.c_str()) == 0;
      }
    }
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font);
  }
};

// The panel's parchment right of its icon (the large placeholder's top left is 8, 480 at this size).
bool PanelShown(const KOBTest::Picture& p) {
  const std::uint32_t c = p.At(250, 530);
  const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
  return std::abs(r - 241) <= 6 && std::abs(g - 230) <= 6 && std::abs(b - 200) <= 6;
}

TEST(InfoPanelRun, AClickOnTheHouseOpensItsPanel) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  PanelFolder folder("infopanel");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=10000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_SCREENSHOT_FRAME=12 "
      "RenderParticles=0 ZUN_INPUT='0 focus 0 0;1 move 538 174;4 ldown 538 174;5 lup 538 174;6 move 600 300'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 1024) << folder.Output();
  EXPECT_TRUE(PanelShown(p));
  EXPECT_TRUE(KOBTest::MatchesGolden("ingame-infopanel-house-1024x768.png", p, 8, 0.01));
}

}  // namespace
