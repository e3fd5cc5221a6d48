// A building placed with the mouse in the sample world: the world script arms the construction
// tool, the run replays a pointer move and a left click, the placing script reports the new house,
// and the screenshot taken after it shows the world. Off screen through llvmpipe; in a window under
// a virtual X display when one can be started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../GameFolder.h"
#include "support/Golden.h"

namespace fsys = std::filesystem;

namespace {

using ZUNTest::HasOpenGL;
using ZUNTest::ReadAll;

void Replace(const fsys::path& path, const std::string& from, const std::string& to) {
  std::string text = ReadAll(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << path << ": " << from;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary) << text;
}

// The sample data with the realm's grid files; its world script arms the tool with a house and
// its placing script writes what it placed.
struct PlacementFolder : ZUNTest::GameFolder {
  explicit PlacementFolder(const char* tag, int width = 0, int height = 0)
      : GameFolder(std::string("place-") + tag, width, height) {
    // Armed from a thread of the realm: starting the game closes the tools its scripts left open.
    std::ofstream(game / "Data/Scripts/arm_house.vqs")
        << "void main(object this) {\n  SetConstructionCursor(\"House\");\n}\n";
    Replace(game / "Missions/Sample/Sample/autorun.vqs", "  WriteLn(\"world: \"",
            "  r.RunScript(\"arm\", \"Data/Scripts/arm_house.vqs\");\n  WriteLn(\"world: \"");
    Replace(game / "Data/Scripts/Functions/PlaceBuilding.vqs", "  return o;",
            "  WriteLn(\"placed \" + o.class());\n  return o;");
  }
};

// The sample data with its world script starting the road builder; the road check run after a
// road is laid writes whether the changed box holds road.
struct RoadFolder : ZUNTest::GameFolder {
  explicit RoadFolder(const char* tag, int width = 0, int height = 0)
      : GameFolder(std::string("road-") + tag, width, height) {
    Replace(game / "Missions/Sample/Sample/autorun.vqs", "  WriteLn(\"world: \"",
            "  RoadConstructionStart();\n  WriteLn(\"world: \"");
    const fsys::path check = game / "Data/Scripts/Functions/ValidateRoadsInRect.vqs";
    Replace(check, "  int x, y, x0, y0, n;", "  int x, y, x0, y0, n;\n  bool built;");
    Replace(check, "      if (r.RoadType(Point(x, y)) & 4) {", "      if (r.RoadType(Point(x, y)) & 4) {\n        built = true;");
    Replace(check, "        if (n == 0) r.ClearRoadCircle(Point(x, y), cell / 2);\n      }\n    }\n  }\n",
            "        if (n == 0) r.ClearRoadCircle(Point(x, y), cell / 2);\n      }\n    }\n  }\n"
            "  if (built) WriteLn(\"road laid\");\n");
  }
};

// A road from (x0, y) to (x1, y): a click at each end, a right click lays it.
std::string RoadClicks(int x0, int x1, int y) {
  const std::string a = " " + std::to_string(x0) + " " + std::to_string(y);
  const std::string b = " " + std::to_string(x1) + " " + std::to_string(y);
  return "ZUN_INPUT='0 focus 0 0;1 move" + a + ";2 ldown" + a + ";2 lup" + a + ";3 move" + b + ";3 ldown" + b +
         ";3 lup" + b + ";4 rdown" + b + ";4 rup" + b + "'";
}

// The pointer goes to the middle of the window on the first frame, the click comes on the third;
// the screenshot is taken on the fifth. Runs end at a game time reached in fixed steps, so a slow
// machine still shows every frame.
std::string Clicks(int x, int y) {
  const std::string at = " " + std::to_string(x) + " " + std::to_string(y);
  return "ZUN_INPUT='0 focus 0 0;1 move" + at + ";3 ldown" + at + ";3 lup" + at + "'";
}

// At 160 x 120 the picture after the click, with the placed house and the preview still armed
// beside the pointer, matches the golden image.
TEST(GamePlacementRun, HousePlacedWithTheMouseOffScreen) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  PlacementFolder folder("offscreen", 160, 120);
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 "
                                        "ZUN_SEED=1234 ZUN_GAME_MS=2500 " + Clicks(80, 66));
  ASSERT_EQ(folder.status, 0) << folder.Output();
  const std::string out = folder.Output();
  EXPECT_NE(out.find("[Console] placed House"), std::string::npos) << out;
  EXPECT_EQ(out.find("ZUN_INPUT"), std::string::npos) << out;
  ASSERT_EQ(p.width, 160) << out;
  ASSERT_EQ(p.height, 120);
  EXPECT_TRUE(KOBTest::MatchesGolden("placement-preview-160x120.png", p, 8, 0.01));
}

// Pixels whose channels differ by more than 8 between two pictures of one size.
int DifferentPixels(const KOBTest::Picture& a, const KOBTest::Picture& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::uint32_t p = a.At(x, y), q = b.At(x, y);
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 8) {
          ++n;
          break;
        }
    }
  return n;
}

// The preview follows every move of the pointer: moved from the left of the window to the right,
// it stands where a pointer that went straight to the right puts it, not where it first was.
TEST(GamePlacementRun, PreviewFollowsEveryMoveOfThePointer) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  auto shot = [](const char* tag, const std::string& moves) {
    PlacementFolder folder(tag, 160, 120);
    EXPECT_TRUE(folder.ok);
    const KOBTest::Picture p =
        folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_SEED=1234 "
                   "ZUN_GAME_MS=2500 ZUN_SCREENSHOT_FRAME=8 ZUN_INPUT='0 focus 0 0;" + moves + "'");
    EXPECT_EQ(folder.status, 0) << folder.Output();
    EXPECT_EQ(p.width, 160) << folder.Output();
    return p;
  };
  const KOBTest::Picture moved = shot("moved", "1 move 40 70;4 move 120 70");
  const KOBTest::Picture right = shot("right", "1 move 120 70");
  const KOBTest::Picture left = shot("left", "1 move 40 70");
  ASSERT_EQ(moved.width, 160);
  ASSERT_EQ(right.width, 160);
  ASSERT_EQ(left.width, 160);
  EXPECT_GT(DifferentPixels(left, right), 20) << "the preview does not show where the pointer is";
  EXPECT_LE(DifferentPixels(moved, right), 2) << "the preview stayed behind the pointer";
}

TEST(GamePlacementRun, HousePlacedWithTheMouseInAWindowUnderAVirtualDisplay) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  PlacementFolder folder("xvfb");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run("-u SDL_VIDEODRIVER ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_GAME_MS=2500 " +
                                            Clicks(400, 330),
                                        "xvfb-run -a -s '-screen 0 1024x768x24'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  EXPECT_NE(folder.Output().find("[Console] placed House"), std::string::npos) << folder.Output();
  EXPECT_EQ(p.width, 800) << folder.Output();
}

TEST(GamePlacementRun, RoadLaidWithTheMouseOffScreen) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  RoadFolder folder("offscreen", 160, 120);
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 "
                                        "ZUN_SEED=1234 ZUN_GAME_MS=2500 " + RoadClicks(40, 120, 95));
  ASSERT_EQ(folder.status, 0) << folder.Output();
  EXPECT_NE(folder.Output().find("[Console] road laid"), std::string::npos) << folder.Output();
  EXPECT_EQ(p.width, 160) << folder.Output();
}

TEST(GamePlacementRun, RoadLaidWithTheMouseInAWindowUnderAVirtualDisplay) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  RoadFolder folder("xvfb");
  ASSERT_TRUE(folder.ok);
  const KOBTest::Picture p = folder.Run("-u SDL_VIDEODRIVER ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_GAME_MS=2500 " +
                                            RoadClicks(200, 600, 475),
                                        "xvfb-run -a -s '-screen 0 1024x768x24'");
  ASSERT_EQ(folder.status, 0) << folder.Output();
  EXPECT_NE(folder.Output().find("[Console] road laid"), std::string::npos) << folder.Output();
  EXPECT_EQ(p.width, 800) << folder.Output();
}

}  // namespace
