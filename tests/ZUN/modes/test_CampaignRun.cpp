// The sample campaign played headless: its first mission starts with its bonuses read, the
// game is saved and loaded back with the campaign and bonus states, and the mission's goal of
// game time completes it and makes the second mission active.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../GameFolder.h"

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

// The campaign as a player meets it, with the interface's fonts in place so that the briefings
// show: the first mission's briefing waits for a click (clicks replayed on its band every few
// frames), "Loading..." and the switch start the mission; once it is won its box waits for
// Continue (clicks replayed on it as often), its script starts the second, whose briefing a later
// click ends, and the second mission runs on its own realm. The first mission's goal is cut to
// five seconds of game time.
TEST(CampaignRun, ClickedBriefingsLeadFromTheFirstMissionIntoTheSecond) {
  ZUNTest::GameFolder folder("campaign-briefings");
  ASSERT_TRUE(folder.ok);
  const std::filesystem::path fonts = folder.game / "ui" / "doka" / "Fonts";
  std::filesystem::create_directories(fonts);
  for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
    std::filesystem::copy_file(std::filesystem::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font);
  const std::filesystem::path goal = folder.game / "Missions" / "Campaign" / "founding.vqs";
  std::string script = ZUNTest::ReadAll(goal);
  for (std::size_t at; (at = script.find("600000")) != std::string::npos;) script.replace(at, 6, "5000");
  std::ofstream(goal, std::ios::binary | std::ios::trunc) << script;
  // The picture fades in one step, so the game goes on 100 ms after a briefing closes.
  std::ofstream(folder.game / "config.ini", std::ios::binary | std::ios::app) << "\n[Game]\nFadeStep=255\n";
  folder.PinSettings();
  // A point on the briefing's band at the bottom of the 800 x 600 window, beside the in-game
  // interface's buttons, and the won box's Continue in the middle.
  std::string input;
  for (int frame = 20, k = 0; frame < 20000; frame += 25, ++k) {
    // The box grows with its message in the font at hand: its button is tried at every height.
    const std::string box = " 400 " + std::to_string(200 + 10 * (k % 12)) + ";";
    input += std::to_string(frame) + " ldown 380 540;" + std::to_string(frame + 1) + " lup 380 540;" +
             std::to_string(frame + 12) + " ldown" + box + std::to_string(frame + 13) + " lup" + box;
  }
  // The run ends once the second mission has run for six seconds of game time: the first
  // mission's game ends at five.
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_GAME_MS=6000 'ZUN_INPUT=" + input + "'", "",
             "Campaign");
  const std::string out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  const std::size_t first = out.find("Briefing (kind 0)"), complete = out.find("Founding complete; active: Harvest"),
                    second = out.find("Briefing (kind 0)", complete), harvest = out.find("mission: Harvest");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(complete, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  ASSERT_NE(harvest, std::string::npos) << out;
  EXPECT_LT(second, harvest);
  for (const char* fault : {"No briefing to show", "MissionBriefing.ini not loaded", "Error switching mission"})
    EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
}
