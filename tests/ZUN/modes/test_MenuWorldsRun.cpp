// The worlds the main menu starts, played headless: the tutorial's goals follow what stands on
// its realm, each mission of the mission collection and the campaign map loads and runs, a won
// mission of the collection is kept and continued from its map, neither the tutorial nor a No to
// the menu's question replaces it, nor does a start from the command line, which keeps it aside;
// free build opens its view over dry land beside the river, and
// on an 800 x 600 screen the pointer starts the challenge of the challenge map's rightmost town
// and a free-build game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../GameFolder.h"
#include "../SavedGame.h"

namespace {

using namespace ZUNTest;

// A session start script for the run: the lines given, inside main.
void StartScript(const GameFolder& folder, const std::string& body) {
  fsys::create_directories(folder.game / "Data" / "Scripts");
  std::ofstream(folder.game / "Data" / "Scripts" / "autorun.vqs")
      << "void main() {\n  object o;\n" << body << "}\n";
}

bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

void ExpectNoDataFaults(const std::string& out) {
  for (const char* fault : {"Error parsing", "did not compile", "Error changing",
                            "Can not open", "Script error"})
    EXPECT_FALSE(Has(out, fault)) << fault << "\n" << out;
}

TEST(MenuWorldsRun, TheTutorialsGoalsFollowWhatStandsOnItsRealm) {
  // The road runs from west to east along y = 51200; the goals are checked once a second.
  struct Case {
    const char* what;
    const char* placed;  // script lines placing objects on the realm
    std::vector<const char*> done, notDone;
  };
  const Case cases[] = {
      {"nothing built", "",
       {"mission: Tutorial"},
       {"goal 1 done", "goal 2 done", "goal 3 done", "Tutorial complete"}},
      {"a house away from every road",
       "  o = realm().PlaceObject(\"House\", 0, Point(30000, 80000), 0, 100);\n",
       {"Tutorial: goal 1 done, a house stands"},
       {"goal 2 done", "goal 3 done", "Tutorial complete"}},
      {"a house beside the road",
       "  o = realm().PlaceObject(\"House\", 0, Point(50000, 52000), 0, 100);\n",
       {"Tutorial: goal 1 done, a house stands", "Tutorial: goal 2 done, a road reaches the house"},
       {"goal 3 done", "Tutorial complete"}},
      {"a house beside the road and a well",
       "  o = realm().PlaceObject(\"House\", 0, Point(50000, 52000), 0, 100);\n"
       "  o = realm().PlaceObject(\"AqueductWell\", 0, Point(53000, 53000), 0, 100);\n",
       {"Tutorial: goal 1 done, a house stands", "Tutorial: goal 2 done, a road reaches the house",
        "Tutorial: goal 3 done, a well stands", "Tutorial complete"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder folder("tutorial");
    ASSERT_TRUE(folder.ok);
    StartScript(folder, c.placed);
    folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=500 ZUN_GAME_MS=12000",
               "", "Tutorial");
    const std::string out = folder.Output();
    EXPECT_EQ(folder.status, 0) << out;
    for (const char* line : c.done) EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
    for (const char* line : c.notDone) EXPECT_FALSE(Has(out, line)) << line << "\n" << out;
    ExpectNoDataFaults(out);
  }
}

// The tutorial's second goal, followed as its words say: the road tool chosen, a left click on the
// road, one at the door of the house, a right click to build. The house stands north of the road,
// its door towards it, too far for its own forecourt to reach it. Off screen at 320 x 240; the
// clicks land on the road and at the door as the tutorial's camera shows them.
TEST(MenuWorldsRun, TheTutorialsRoadGoalIsMetByFollowingItsWords) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const std::string script = ReadAll(fsys::path(ZUN_SAMPLE_DATA) / "Missions" / "Tutorial" / "tutorial.vqs");
  const std::size_t from = script.find("Goal 2 of 3"), to = script.find("][]]", from);
  ASSERT_NE(to, std::string::npos);
  const std::string goal = script.substr(from, to - from);
  // The road tool places a point at each left click and builds on a right click.
  for (const char* words : {"Left-click on the road", "left-click again at the door", "right-click to build"})
    EXPECT_NE(goal.find(words), std::string::npos) << words << "\n" << goal;
  for (const char* words : {"drag", "release"}) EXPECT_EQ(goal.find(words), std::string::npos) << words << "\n" << goal;

  GameFolder folder("tutorial-road", 320, 240);
  ASSERT_TRUE(folder.ok);
  // Armed from a thread of the realm, as the Build menu's road item arms it.
  std::ofstream(folder.game / "arm_road.vqs") << "void main(object this) {\n  Sleep(500);\n  RoadConstructionStart();\n}\n";
  StartScript(folder, "  o = realm().PlaceObject(\"House\", 0, Point(51200, 54000), 0, 100);\n"
                      "  realm().RunScript(\"arm\", \"arm_road.vqs\");\n");
  // The camera looks north at (51200, 51200) on the road, the middle of the picture; the house's
  // door, at about y = 53750, lies 20 pixels above it. The pointer waits in the middle (at an edge
  // the view would scroll) until the tool is armed.
  const std::string road = " 160 120", door = " 160 100";
  const std::string input = "0 focus" + road + ";1 move" + road + ";50 move" + road + ";54 ldown" + road + ";54 lup" +
                            road + ";58 move" + door + ";62 ldown" + door + ";62 lup" + door + ";66 rdown" + door +
                            ";66 rup" + door;
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=120000 ZUN_TIME_STEP=250 ZUN_GAME_MS=20000 'ZUN_INPUT=" + input + "'",
             "", "Tutorial");
  const std::string out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  EXPECT_TRUE(Has(out, "Tutorial: goal 1 done, a house stands")) << out;
  EXPECT_TRUE(Has(out, "Tutorial: goal 2 done, a road reaches the house")) << out;
  ExpectNoDataFaults(out);
}

// Each mission of the worlds with a choice on a map: the world starts its first active mission,
// so the missions before the one under test are taken out of the run's copy of "missions.xml".
TEST(MenuWorldsRun, EachMissionOfTheMissionWorldsLoadsAndRuns) {
  struct Case {
    const char* world;
    const char* mission;
  };
  const Case cases[] = {
      {"Collection", "Choose"},   {"Collection", "Crossroads"}, {"Collection", "Springs"},
      {"CampaignMap", "Choose"},  {"CampaignMap", "Founding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.world) + " " + c.mission);
    GameFolder folder("mission-worlds");
    ASSERT_TRUE(folder.ok);
    const fsys::path list = folder.game / "Missions" / c.world / "missions.xml";
    std::string xml = ReadAll(list);
    const std::size_t first = xml.find("<mission "), wanted = xml.find(std::string("<mission id=\"") + c.mission + "\"");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(wanted, std::string::npos);
    xml.erase(first, wanted - first);
    std::ofstream(list, std::ios::binary | std::ios::trunc) << xml;
    folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=500 ZUN_GAME_MS=4000",
               "", c.world);
    const std::string out = folder.Output();
    EXPECT_EQ(folder.status, 0) << out;
    EXPECT_TRUE(Has(out, std::string("mission: ") + c.mission)) << out;
    ExpectNoDataFaults(out);
  }
}

// The collection's folder in a 1024 x 768 window with the interface's fonts and the map's
// pictures; false when the pictures could not be made.
bool PrepareCollection(const GameFolder& folder) {
  const fsys::path fonts = folder.game / "ui" / "doka" / "Fonts";
  fsys::create_directories(fonts);
  for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
    fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", fonts / font);
  const fsys::path art = fsys::path(ZUN_SAMPLE_DATA) / ".." / "tools" / "modeart" / "make_campaign_map.py";
  return std::system(("python3 " + art.string() + " " + folder.game.string()).c_str()) == 0;
}

// The run went from the collection's map through the chosen mission's briefing into Crossroads.
void ExpectTheChosenMissionStarted(const GameFolder& folder) {
  const std::string out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  const std::size_t choose = out.find("mission: Choose"), second = out.find("Briefing (kind 0)", choose),
                    crossroads = out.find("mission: Crossroads");
  ASSERT_NE(choose, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << "the map's start shows the chosen mission's briefing\n" << out;
  ASSERT_NE(crossroads, std::string::npos) << "the chosen mission's briefing did not lead into it\n" << out;
  EXPECT_LT(second, crossroads);
  for (const char* fault : {"Campaign.ini not loaded", "No briefing to show", "Error switching mission"})
    EXPECT_FALSE(Has(out, fault)) << fault << "\n" << out;
}

// The points of the main menu's "Continue campaign", "Tutorial" and "Mission collection" in a
// 1024 x 768 window, and of the No of the question before a start replaces won missions (a
// 420 x 196 box in the middle).
const char* const kContinueCampaign = " 358 244;";
const char* const kTutorialButton = " 358 444;";
const char* const kCollectionButton = " 358 484;";
const char* const kQuestionNo = " 614 450;";

// A click replayed at the frame and point.
std::string Click(int frame, const char* at) {
  return std::to_string(frame) + " ldown" + at + std::to_string(frame + 1) + " lup" + at;
}

// Whether the collection's map step ran with nothing won: its line names no mission after
// "complete:".
bool ChooseWithNothingWon(const std::string& out) {
  const std::string line = "mission: Choose; complete: ";
  for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
    const std::size_t next = at + line.size();
    if (next >= out.size() || out[next] == '\n' || out[next] == '\r') return true;
  }
  return false;
}

// The state of the mission in a "missions.state": the int32 after its id; -1 when it is missing.
int MissionState(const std::string& states, const std::string& mission) {
  const std::size_t at = states.find(mission);
  if (at == std::string::npos || at + mission.size() + 4 > states.size()) return -1;
  int state = 0;
  std::memcpy(&state, states.data() + at + mission.size(), 4);
  return state;
}

// The mission collection as a player meets it, in a 1024 x 768 window with the interface's fonts
// and the map's pictures in place: its briefing, then the map; a click on the Crossroads town and
// on Start shows that mission's briefing, whose end switches to it. Three houses go up there a
// second of game time after its intro (a start script's thread places them, as a player builds
// them); the won mission is kept: its won box leads back to the collection's map step, whose
// start writes the campaign autosave with the win and whose map shows Crossroads as played; the
// run ends there. From the main menu, "Continue campaign" then goes on from that map, not from
// the won mission. The clicks are replayed every few frames at the briefing's band, the town, the
// start button and the won box's Continue (about 300 to 330 pixels down in the test's font), so
// that each lands whenever its screen is up. Between the two the tutorial, started from the main
// menu, writes its own autosave and leaves the collection's; and Mission collection, which would
// start afresh over the win, asks first: No leaves the menu (and the win) as it was.
TEST(MenuWorldsRun, TheCollectionsMapLeadsIntoTheChosenMissionAndContinuesFromItOnceWon) {
  GameFolder folder("collection-map", 1024, 768);
  ASSERT_TRUE(folder.ok);
  ASSERT_TRUE(PrepareCollection(folder));
  std::ofstream(folder.game / "config.ini", std::ios::binary | std::ios::app) << "\n[Game]\nFadeStep=255\n";
  folder.PinSettings();
  std::ofstream(folder.game / "houses.vqs")
      << "void main(object this) {\n  object o;\n  Sleep(1000);\n"
         "  o = realm().PlaceObject(\"House\", 0, Point(47000, 47000), 0, 100);\n"
         "  o = realm().PlaceObject(\"House\", 0, Point(55000, 47000), 0, 100);\n"
         "  o = realm().PlaceObject(\"House\", 0, Point(47000, 55000), 0, 100);\n}\n";
  // The map step started again after the win ends the run once its map is shown: both scripts
  // wake at the step's first game update, the map's first.
  std::ofstream(folder.game / "end.vqs") << "void main(object this) {\n  Sleep(2);\n  quit();\n}\n";
  StartScript(folder,
              "  if (StrStr(realm().folder(), \"Crossroads\") > 0) realm().RunScript(\"houses\", \"houses.vqs\");\n"
              "  if (StrStr(realm().folder(), \"Overview\") > 0 && StrStr(CampaignGetComplete(), \"Crossroads\") > 0)\n"
              "    realm().RunScript(\"end\", \"end.vqs\");\n"
              "  if (StrStr(realm().folder(), \"Meadow\") > 0) realm().RunScript(\"end\", \"end.vqs\");\n");
  // The band of a briefing at the bottom, the Crossroads town (its icon's top left corner at
  // 360, 470 of the map), the start button of the map's panel and the won box's button.
  std::string input;
  for (int frame = 20; frame < 3000; frame += 30)
    for (const char* at : {" 500 700;", " 405 493;", " 815 718;", " 512 305;", " 512 320;"}) {
      input += std::to_string(frame) + " ldown" + at + std::to_string(frame + 1) + " lup" + at;
      frame += 3;
    }
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=150000 ZUN_TIME_STEP=100 ZUN_GAME_MS=20000 'ZUN_INPUT=" +
                 input + "'",
             "", "Collection");
  ExpectTheChosenMissionStarted(folder);
  EXPECT_FALSE(Has(folder.Output(), "mission: Springs")) << folder.Output();
  std::string out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  const std::size_t won = out.find("Crossroads complete"),
                    back = out.find("mission: Choose; complete: Crossroads", won),
                    map = out.find("Campaign map: Crossroads played, Springs available", back);
  ASSERT_NE(won, std::string::npos) << out;
  ASSERT_NE(back, std::string::npos) << "the won box leads back to the map step\n" << out;
  EXPECT_NE(map, std::string::npos) << "the map shows the won town as played\n" << out;
  ExpectNoDataFaults(out);

  const fsys::path autosave = folder.game / "Users" / "1" / "campaign.sav";
  const std::string kept = ReadAll(autosave);
  ASSERT_EQ(MissionState(SaveMember(folder.game, "Users/1/campaign.sav", "missions.state"), "Crossroads"), 1);

  // The main menu of the same player: Mission collection asks before it replaces the win, and No
  // leaves the menu as it was. Then the tutorial: its briefing, then its realm, whose end script
  // ends the run. It writes its own autosave and leaves the collection's.
  input = Click(10, kCollectionButton) + Click(14, kCollectionButton) + Click(30, kQuestionNo) +
          Click(40, kTutorialButton) + Click(44, kTutorialButton);
  for (int frame = 60; frame < 3000; frame += 20) input += Click(frame, " 500 700;");
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=150000 ZUN_TIME_STEP=100 ZUN_GAME_MS=20000 'ZUN_INPUT=" +
                 input + "'",
             "", "MainMenu");
  out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  EXPECT_FALSE(ChooseWithNothingWon(out)) << "No started the collection afresh\n" << out;
  EXPECT_TRUE(Has(out, "mission: Tutorial")) << out;
  EXPECT_TRUE(fsys::exists(folder.game / "Users" / "1" / "autosave-tutorial.sav")) << out;
  EXPECT_EQ(ReadAll(autosave), kept) << "the collection's autosave was replaced\n" << out;

  // "Continue campaign" then loads the autosave of the map step, whose intro a click on its band
  // ends. The end script, a thread of that step's realm, came back with the autosave: it ends
  // this run too once the map is shown.
  input.clear();
  for (int frame : {10, 14, 18}) input += Click(frame, kContinueCampaign);
  for (int frame = 30; frame < 3000; frame += 20) input += Click(frame, " 500 700;");
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=150000 ZUN_TIME_STEP=100 ZUN_GAME_MS=20000 'ZUN_INPUT=" +
                 input + "'",
             "", "MainMenu");
  out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  EXPECT_NE(out.find("Mission intro after loading: Choose"), std::string::npos) << out;
  EXPECT_NE(out.find("Campaign map: Crossroads played, Springs available"), std::string::npos) << out;
  EXPECT_EQ(out.find("mission: Crossroads"), std::string::npos) << "not back into the won mission\n" << out;
  ExpectNoDataFaults(out);

  // "-world Collection" asks nothing before it starts the collection afresh: the autosave with
  // the win is kept aside, and the log and standard error say where.
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=3000 ZUN_TIME_STEP=100", "",
             "Collection");
  out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  EXPECT_TRUE(Has(out, "The autosave AppData/CurrentUser/campaign.sav holds won missions (Crossroads) "
                       "that the game now starting has not won: it is kept as "
                       "AppData/CurrentUser/campaign-kept-1.sav"))
      << out;
  EXPECT_EQ(ReadAll(folder.game / "Users" / "1" / "campaign-kept-1.sav"), kept);
  EXPECT_EQ(MissionState(SaveMember(folder.game, "Users/1/campaign.sav", "missions.state"), "Crossroads"), 2)
      << "the new autosave starts the collection afresh";
}

// The same way with slow frames (50 ms each) and the picture's fade as it is by default (8.5 s):
// the map opens while the collection's first picture still fades, and the chosen mission's
// briefing, shown before that fade ends, waits for its click after it has ended. One click on
// the first briefing's band, one on the town and on Start once the map is up, and then clicks on
// the band only from frame 300 on, long after the first fade's end (about frame 230).
TEST(MenuWorldsRun, ABriefingChosenWhileThePictureBeforeFadesWaitsForItsClick) {
  GameFolder folder("collection-slow", 1024, 768);
  ASSERT_TRUE(folder.ok);
  ASSERT_TRUE(PrepareCollection(folder));
  const auto click = [](int frame, const char* at) {
    return std::to_string(frame) + " ldown" + at + std::to_string(frame + 1) + " lup" + at;
  };
  std::string input = click(20, " 500 700;") + click(100, " 405 493;") + click(104, " 815 718;");
  for (int frame = 300; frame < 700; frame += 20) input += click(frame, " 500 700;");
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=150000 ZUN_TIME_STEP=50 ZUN_GAME_MS=6000 'ZUN_INPUT=" +
                 input + "'",
             "", "Collection");
  ExpectTheChosenMissionStarted(folder);
}

TEST(MenuWorldsRun, FreeBuildOpensOverDryLandBesideTheRiver) {
  GameFolder folder("freebuild-view");
  ASSERT_TRUE(folder.ok);
  // Two seconds into the game: the ground and water under the eye and the point looked at, and
  // the nearest water to that point, on a 400-unit grid within 8000 of it.
  std::ofstream(folder.game / "probe.vqs")
      << "void main(object this) {\n"
         "  point eye, at, p;\n"
         "  object r;\n"
         "  int x, y, nearest;\n"
         "  Sleep(2000);\n"
         "  r = realm();\n"
         "  eye = GetCameraPosition();\n"
         "  at = GetCameraLookat();\n"
         "  WriteLn(\"probe eye: \" + r.GetHeight(eye) + \" \" + r.GetWaterHeight(eye));\n"
         "  WriteLn(\"probe lookat: \" + r.GetHeight(at) + \" \" + r.GetWaterHeight(at));\n"
         "  nearest = -1;\n"
         "  for (y = -8000; y <= 8000; y += 400) {\n"
         "    for (x = -8000; x <= 8000; x += 400) {\n"
         "      p = Point(at.x + x, at.y + y);\n"
         "      if (r.GetWaterHeight(p) > r.GetHeight(p) && (nearest < 0 || x * x + y * y < nearest))\n"
         "        nearest = x * x + y * y;\n"
         "    }\n"
         "  }\n"
         "  WriteLn(\"probe nearest water: \" + nearest);\n"
         "}\n";
  StartScript(folder, "  realm().RunScript(\"probe\", \"probe.vqs\");\n");
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=250 ZUN_GAME_MS=4000", "",
             "Valley");
  const std::string out = folder.Output();
  EXPECT_EQ(folder.status, 0) << out;
  const auto values = [&](const char* label, int* a, int* b) {
    const std::size_t at = out.find(label);
    if (at == std::string::npos) return 0;
    return std::sscanf(out.c_str() + at + std::string(label).size(), "%d %d", a, b);
  };
  int ground = 0, water = 0, nearest = -1, unused = 0;
  ASSERT_EQ(values("probe eye: ", &ground, &water), 2) << out;
  EXPECT_GE(ground, water) << "the eye stands over dry land";
  ASSERT_EQ(values("probe lookat: ", &ground, &water), 2) << out;
  EXPECT_GE(ground, water) << "the view's middle is dry land";
  ASSERT_GE(values("probe nearest water: ", &nearest, &unused), 1) << out;
  EXPECT_GE(nearest, 0) << "the river lies within 8000 of the view's middle\n" << out;
  ExpectNoDataFaults(out);
}

// On an 800 x 600 screen the pointer goes from the main menu through the challenge map to the
// details of its rightmost town (the table hill) and starts its challenge; in a second run,
// through the free build screen to its map. Frames of 100 ms; the main menu takes clicks from
// frame 12, each screen shows within a few frames of the click that opens it.
TEST(MenuWorldsRun, At800x600TheRightmostChallengeAndFreeBuildStart) {
  if (!HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const auto click = [](int f, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return std::to_string(f - 1) + " move " + at + ";" + std::to_string(f) + " ldown " + at + ";" +
           std::to_string(f + 1) + " lup " + at + ";";
  };
  const struct {
    const char* what;
    std::string input;
    const char* world;  // the world on screen at last
  } runs[] = {
      // Challenges, the table hill's town, Start the challenge.
      {"challenge", click(12, 246, 520) + click(24, 731, 266) + click(36, 596, 534),
       "World on screen: missions/Frontier/Mesa/"},
      // Free build, Start.
      {"free build", click(12, 246, 480) + click(24, 560, 552),
       "World on screen: Missions/Valley/Valley/"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    GameFolder folder(std::string("small-") + (run.what[0] == 'c' ? "challenge" : "freebuild"), 800,
                      600);
    ASSERT_TRUE(folder.ok);
    folder.AddPageFonts({"Sans14.apf", "Sans14b.apf", "Sans16b.apf"});
    // The challenge map's town icons and the screens' pictures (the free build screen's frame
    // among them) the game folder's build draws.
    const fsys::path tools = fsys::path(ZUN_SAMPLE_DATA) / ".." / "tools";
    // One background of one colour, of the smallest size the game takes, serves every screen.
    const fsys::path backgrounds =
        folder.game / "ui" / "doka" / "assets" / "MainMenu" / "background";
    fsys::create_directories(backgrounds);
    std::string bmp(54, '\0');
    const auto put32 = [&bmp](int at, unsigned v) {
      for (int i = 0; i < 4; ++i) bmp[std::size_t(at + i)] = char((v >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B', bmp[1] = 'M', bmp[26] = 1, bmp[28] = 24;
    put32(2, 54 + 320 * 240 * 3), put32(10, 54), put32(14, 40), put32(18, 320), put32(22, 240);
    put32(34, 320 * 240 * 3);
    bmp.append(std::size_t(320 * 240 * 3), '\x50');
    std::ofstream(backgrounds / "back_320x240.bmp", std::ios::binary) << bmp;
    ASSERT_EQ(std::system(("python3 " + (tools / "modeart" / "make_mode_art.py").string() + " " +
                           folder.game.string() + " >/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((std::string(ZUN_UIART) + " " + ZUN_SAMPLE_DATA +
                           "/Data/doka/art/gallery.art " +
                           (folder.game / "Data" / "doka" / "Images").string() + " >/dev/null")
                              .c_str()),
              0);
    const KOBTest::Picture p = folder.Run(
        "SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=60000 ZUN_TIME_STEP=100 ZUN_GAME_MS=5000 "
        "'ZUN_INPUT=0 focus 0 0;" +
            run.input + "'",
        "", "MainMenu");
    const std::string out = folder.Output();
    EXPECT_EQ(folder.status, 0) << out;
    EXPECT_EQ(p.width, 800) << out;
    EXPECT_TRUE(Has(out, run.world)) << out;
    ExpectNoDataFaults(out);
  }
}

}  // namespace
