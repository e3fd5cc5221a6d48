// The sample campaign played headless by a start script that builds the house the first
// mission asks for: the mission completes at its first check, the second becomes active, and the
// game saved at the end of the run holds a "missions.state" byte for byte as checked in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsWin.h"
#include "../GameFolder.h"
#include "../SavedGame.h"
#include "support/Golden.h"

namespace {

using namespace ZUNTest;

TEST(CampaignGoldenRun, AHouseByTheFordCompletesTheFirstMission) {
  GameFolder folder("campaign-golden");
  ASSERT_TRUE(folder.ok);
  fsys::create_directories(folder.game / "Data" / "Scripts");
  std::ofstream(folder.game / "Data" / "Scripts" / "autorun.vqs")
      << "void main() {\n"
         "  // The first mission's goal: a house in the valley, by the ford.\n"
         "  object house;\n"
         "  house = realm().PlaceObject(\"House\", 0, Point(51200, 51200), 0, 100);\n"
         "  if (house.IsValid()) { WriteLn(\"golden run: house placed\"); }\n"
         "}\n";
  folder.Run(
      "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=1000 ZUN_SEED=1234 "
      "ZUN_GAME_MS=20000 ZUN_SAVE=end.sav",
      "", "Campaign");
  const std::string out = folder.Output();
  ASSERT_EQ(folder.status, 0) << out;
  EXPECT_NE(out.find("golden run: house placed"), std::string::npos) << out;
  EXPECT_NE(out.find("Founding: a house stands"), std::string::npos) << out;
  EXPECT_NE(out.find("Founding complete; active: Harvest"), std::string::npos) << out;
  std::string state;
  try {
    state = SaveMember(folder.game, "end.sav", "missions.state");
  } catch (const KOB::Exception& e) {
    FAIL() << "end.sav: " << e.GetFile() << " line " << e.GetLine() << "\n" << out;
  }
  const fsys::path golden = fsys::path(ZUN_TEST_DATA) / "campaign-run-missions.state";
  if (std::getenv("ZUN_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << state;
  EXPECT_EQ(state, ReadAll(golden));
}

}  // namespace
