// The sample campaign played headless: its first mission starts with its bonuses read, the
// game is saved and loaded back with the campaign and bonus states, and the mission's goal of
// game time completes it and makes the second mission active.
#include <gtest/gtest.h>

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
