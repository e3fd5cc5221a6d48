// The sample world on screen: the game started on it draws its terrain with the lake and roads,
// its houses and walkers under the sky. Off screen at 320 x 240 the picture at a fixed camera,
// game time and seed matches the golden image; under a virtual X display the game's own window
// shows the same kinds of region.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "platform/plGfx.h"
#include "support/Golden.h"

namespace fsys = std::filesystem;

namespace {

std::string ReadAll(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program folder of a test run: the sample data with the sample realm's grid files, the
// window size of the configuration replaced when width is given.
struct GameFolder {
  explicit GameFolder(const char* tag, int width = 0, int height = 0) {
    root = fsys::temp_directory_path() / (std::string("zun-view-") + tag + "-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    game = root / "game";
    runtime = root / "run";
    fsys::create_directories(runtime);
    fsys::permissions(runtime, fsys::perms::owner_all);
    fsys::copy(ZUN_SAMPLE_DATA, game, fsys::copy_options::recursive);
    const std::string realm = (game / "Data/Worlds/Sample").string();
    const std::string gen = std::string(ZUN_REALMGEN) + " " + realm + "/realm.gen " + realm + " >/dev/null";
    ok = std::system(gen.c_str()) == 0;
    if (width > 0) {
      std::string config = ReadAll(game / "config.ini");
      const auto set = [&](const std::string& key, int value) {
        const std::size_t at = config.find("\n" + key + "=");
        const std::size_t end = config.find('\n', at + 1);
        config.replace(at + 1, end - at - 1, key + "=" + std::to_string(value));
      };
      set("Width", width);
      set("Height", height);
      std::ofstream(game / "config.ini", std::ios::binary) << config;
    }
  }
  ~GameFolder() { fsys::remove_all(root); }

  // Runs the game on the sample world with the environment settings given (env's options, then
  // NAME=VALUE ...) through the launcher (none: directly);
  // the screenshot it took, decoded, or an empty picture.
  KOBTest::Picture Run(const std::string& settings, const std::string& launcher = "") {
    const std::string command = "cd " + game.string() + " && env " + settings + " XDG_RUNTIME_DIR=" +
                                runtime.string() + " SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ZUN_SCREENSHOT=view.png " +
                                launcher + " " + ZUN_EXE + " -world Sample >" + (root / "out.txt").string() +
                                " 2>&1";
    status = std::system(command.c_str());
    KOBTest::Picture p;
    const std::string bytes = ReadAll(game / "Screenshots" / "view.png");
    KOBTest::DecodePicture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), p);
    return p;
  }
  std::string Output() const { return ReadAll(root / "out.txt"); }

  fsys::path root, game, runtime;
  bool ok = false;
  int status = 0;
};

struct Mean {
  double r = 0, g = 0, b = 0;
};
// The mean colour of rows [y0, y1).
Mean MeanOfRows(const KOBTest::Picture& p, int y0, int y1) {
  Mean m;
  double n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.At(x, y);
      m.r += (c >> 16) & 0xFF, m.g += (c >> 8) & 0xFF, m.b += c & 0xFF, n += 1;
    }
  if (n > 0) m.r /= n, m.g /= n, m.b /= n;
  return m;
}

// What the sample world shows from its first camera: sky above (blue the strongest channel),
// grass below (green the strongest), roof tiles of the houses (red well above green and blue)
// and far more than a handful of colours.
void ExpectWorldRegions(const KOBTest::Picture& p) {
  ASSERT_GT(p.width, 0);
  const Mean sky = MeanOfRows(p, 0, p.height / 10);
  EXPECT_GT(sky.b, sky.r + 20) << "no sky at the top";
  EXPECT_GT(sky.b, sky.g) << "no sky at the top";
  const Mean ground = MeanOfRows(p, p.height * 6 / 10, p.height * 9 / 10);
  EXPECT_GT(ground.g, ground.r + 20) << "no grass below";
  EXPECT_GT(ground.g, ground.b + 20) << "no grass below";
  int roof = 0;
  std::set<std::uint32_t> colours;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r > 100 && r > g + 50 && r > b + 60) ++roof;
      colours.insert(c & 0xF0F0F0);
    }
  EXPECT_GT(roof, 20) << "no house roofs";
  EXPECT_GT(colours.size(), 40u) << "too few colours for a world";
}

bool HasOpenGL() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  return Platform::Gfx::CreateOffscreenDevice(8, 8, error) != nullptr;
}

TEST(GameView, SampleWorldOffScreenMatchesGolden) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  GameFolder folder("golden", 320, 240);
  ASSERT_TRUE(folder.ok);
  // The fifth frame, at the first camera, after five updates of 250 ms from seed 1234.
  const KOBTest::Picture p =
      folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_GAME_MS=2500");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 320) << folder.Output();
  ASSERT_EQ(p.height, 240);
  ExpectWorldRegions(p);
  EXPECT_TRUE(KOBTest::MatchesGolden("sample-world-320x240.png", p, 8, 0.01));
  EXPECT_NE(folder.Output().find("World on screen: Data/Worlds/Sample/"), std::string::npos) << folder.Output();
}

TEST(GameView, SampleWorldInAWindowUnderAVirtualDisplay) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  GameFolder folder("xvfb");
  ASSERT_TRUE(folder.ok);
  // Fixed game steps, not a wall-clock limit: a loaded machine still reaches the screenshot.
  const KOBTest::Picture p =
      folder.Run("-u SDL_VIDEODRIVER ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_GAME_MS=2500",
                 "xvfb-run -a -s '-screen 0 1024x768x24'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  ASSERT_EQ(p.width, 800) << folder.Output();
  ExpectWorldRegions(p);
}

}  // namespace
