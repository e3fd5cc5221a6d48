// The sample campaign played headless: its first mission starts with its bonuses read, the
// game is saved and loaded back with the campaign and bonus states, and the mission's goal of
// game time completes it and makes the second mission active; played with clicks through both
// missions to its end and continued from the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsWin.h"
#include "../GameFolder.h"
#include "../SavedGame.h"

TEST(CampaignRun, TheFirstMissionCompletesAfterItsSpanOfGameTimeAcrossASaveAndLoad) {
  ZUNTest::GameFolder folder("campaign");
  ASSERT_TRUE(folder.ok);
  folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=5000 "
      "ZUN_RELOAD_MS=100000 ZUN_GAME_MS=620000",
      "", "Campaign");
  const std::string out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  EXPECT_NE(out.find("mission: Founding"), std::string::npos) << out;
  EXPECT_NE(out.find("Founding complete; active: Harvest"), std::string::npos) << out;
  for (const char* fault :
       {"status file failed", "Error parsing", "did not compile", "compile bonus script"})
    EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
}

namespace {

// "id state" of each mission of a "missions.state", in list order.
std::vector<std::string> MissionStatesOf(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t at = 0;
  const auto u32 = [&](std::uint32_t& v) {
    if (at + 4 > bytes.size()) return false;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return true;
  };
  std::uint32_t count = 0, length = 0, state = 0, availability = 0;
  if (!u32(count)) return out;
  for (std::uint32_t i = 0; i < count && u32(length) && at + length <= bytes.size(); ++i) {
    const std::string id = bytes.substr(at, length);
    at += length;
    if (!u32(state) || !u32(availability) || at >= bytes.size()) break;
    ++at;  // the flag "was available"
    out.push_back(id + " " + std::to_string(state));
  }
  return out;
}

// Pixels of the picture's rectangle whose red stands far above their green: the roofs of an
// available town icon; a played town's are faded towards grey.
int RedRoofPixels(const KOBTest::Picture& p, int left, int top, int width, int height) {
  int count = 0;
  for (int y = std::max(top, 0); y < top + height && y < p.height; ++y)
    for (int x = std::max(left, 0); x < left + width && x < p.width; ++x) {
      const std::uint32_t argb = p.At(x, y);
      const int red = int((argb >> 16) & 0xFF), green = int((argb >> 8) & 0xFF);
      count += red > green + 60 ? 1 : 0;
    }
  return count;
}

}  // namespace

// The campaign as a player meets it, with the interface's fonts in place so that the briefings
// show: the first mission's briefing waits for a click (clicks replayed on its band every few
// frames), "Loading..." and the switch start the mission; once it is won its box waits for
// Continue (clicks replayed on it as often), its script starts the second, whose briefing a later
// click ends, and the second mission runs on its own realm. A forum placed there by a start script
// wins it, which ends the campaign: its end box leads to the main menu with the credits, the
// finished campaign kept in the campaign autosave. From there "Continue campaign" shows the map
// with both towns played. The first mission's goal is cut to five seconds of game time.
TEST(CampaignRun, ClickedBriefingsLeadThroughBothMissionsToTheCampaignsEnd) {
  ZUNTest::GameFolder folder("campaign-briefings", 1024, 768);
  ASSERT_TRUE(folder.ok);
  const std::filesystem::path fonts = folder.game / "ui" / "doka" / "Fonts";
  std::filesystem::create_directories(fonts);
  for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
    std::filesystem::copy_file(std::filesystem::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font);
  const std::filesystem::path art = std::filesystem::path(ZUN_SAMPLE_DATA) / ".." / "tools" / "modeart" / "make_campaign_map.py";
  ASSERT_EQ(std::system(("python3 " + art.string() + " " + folder.game.string()).c_str()), 0);
  const std::filesystem::path goal = folder.game / "Missions" / "Campaign" / "founding.vqs";
  std::string script = ZUNTest::ReadAll(goal);
  for (std::size_t at; (at = script.find("600000")) != std::string::npos;) script.replace(at, 6, "5000");
  std::ofstream(goal, std::ios::binary | std::ios::trunc) << script;
  // The forum goes up on Ford a second of game time after its mission's intro, as a player
  // builds it.
  std::filesystem::create_directories(folder.game / "Data" / "Scripts");
  std::ofstream(folder.game / "forum.vqs")
      << "void main(object this) {\n  object o;\n  Sleep(1000);\n"
         "  o = realm().PlaceObject(\"Forum\", 0, Point(70000, 75000), 0, 100);\n}\n";
  std::ofstream(folder.game / "Data" / "Scripts" / "autorun.vqs")
      << "void main() {\n  if (StrStr(realm().folder(), \"Ford\") > 0) realm().RunScript(\"forum\", \"forum.vqs\");\n}\n";
  // The picture fades in one step, so the game goes on 100 ms after a briefing closes.
  std::ofstream(folder.game / "config.ini", std::ios::binary | std::ios::app) << "\n[Game]\nFadeStep=255\n";
  folder.PinSettings();
  // A point on the briefing's band at the bottom of the 1024 x 768 window, beside the in-game
  // interface's buttons, and the button of the won box and of the campaign's end box in the
  // middle.
  std::string input;
  for (int frame = 20; frame < 20000; frame += 25) {
    input += std::to_string(frame) + " ldown 500 700;" + std::to_string(frame + 1) + " lup 500 700;";
    // The boxes' buttons lie about 300 to 330 pixels down in the test's font.
    int at = frame + 10;
    for (const char* box : {" 512 305;", " 512 320;"}) {
      input += std::to_string(at) + " ldown" + box + std::to_string(at + 1) + " lup" + box;
      at += 4;
    }
  }
  // The run ends in the main menu after the campaign's end, six seconds of its game time on: the
  // missions' games end before.
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_GAME_MS=6000 'ZUN_INPUT=" + input + "'", "",
             "Campaign");
  std::string out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  const std::size_t first = out.find("Briefing (kind 0)"), complete = out.find("Founding complete; active: Harvest"),
                    second = out.find("Briefing (kind 0)", complete), harvest = out.find("mission: Harvest"),
                    end = out.find("Harvest complete; the campaign is complete", harvest),
                    kept = out.find("Won mission Harvest kept in AppData/CurrentUser/campaign.sav", end),
                    menu = out.find("World on screen: Missions/MainMenu", kept);
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(complete, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  ASSERT_NE(harvest, std::string::npos) << out;
  EXPECT_LT(second, harvest);
  ASSERT_NE(end, std::string::npos) << "the forum wins the last mission\n" << out;
  ASSERT_NE(kept, std::string::npos) << "the finished campaign is kept\n" << out;
  EXPECT_NE(menu, std::string::npos) << "the end box leads to the main menu\n" << out;
  for (const char* fault : {"No briefing to show", "MissionBriefing.ini not loaded", "Error switching mission"})
    EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
  std::string states;
  try {
    states = ZUNTest::SaveMember(folder.game, "Users/1/campaign.sav", "missions.state");
  } catch (const KOB::Exception& e) {
    FAIL() << "campaign.sav: " << e.GetFile() << " line " << e.GetLine() << "\n" << out;
  }
  EXPECT_EQ(MissionStatesOf(states), (std::vector<std::string>{"Founding 1", "Harvest 1"}));

  // "Continue campaign" (at the top of the menu's first column) goes on from the map over the
  // finished realm, both towns played; Escape leaves the map for the realm, whose game time ends
  // the run.
  input.clear();
  for (int frame : {10, 14, 18}) input += std::to_string(frame) + " ldown 358 244;" + std::to_string(frame + 1) + " lup 358 244;";
  input += "60 keydown Escape;61 keyup Escape;";
  const KOBTest::Picture shot = folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=100 ZUN_GAME_MS=3000 ZUN_SCREENSHOT_FRAME=50 'ZUN_INPUT=" +
          input + "'",
      "", "MainMenu");
  out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  EXPECT_NE(out.find("Won mission Harvest: the campaign map after loading"), std::string::npos) << out;
  EXPECT_NE(out.find("Campaign map: Valley played, Ford played"), std::string::npos) << out;
  EXPECT_EQ(out.find("Mission intro after loading"), std::string::npos) << out;
  EXPECT_EQ(out.find("mission: Harvest"), std::string::npos) << "the won mission does not start again\n" << out;
  // The towns of the map (icons of 96 x 48 at 300, 420 and 620, 260) in their played look.
  ASSERT_EQ(shot.width, 1024);
  EXPECT_EQ(RedRoofPixels(shot, 300, 420, 96, 48), 0);
  EXPECT_EQ(RedRoofPixels(shot, 620, 260, 96, 48), 0);
}
