// The game state's script natives and the challenge score: speed toggling, the world and realm
// lists, the requests raised for the main loop, the challenge queries and the score's arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crIni.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "TAZ/geConst.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/SaveGame.h"
#include "support/MemFS.h"

namespace ZUN {
namespace {

using ChallengeZV = ChallengeMode::ChallengeZV;

// Runs the game state's natives through small compiled scripts, over a file system held in memory.
// The game state, the requests, the campaign, the property descriptions, the constants and the
// script cache are shared by the whole process, so TearDown resets them and a test leaves nothing
// for the next.
struct GameStateNatives : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // Filled in before the base SetUp is called, so that the base finds the game state's natives
    // in its list.
    registrars = {GameState::RegisterScriptFunctions};
    ScriptFixture::SetUp();
    TAZ::ClearConstants();
    mem = new KOBTest::MemFS;
    // The root gets its own reference to the object that mem holds, so files a test puts through
    // mem later are seen by the natives at once.
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    GameState::Data() = GameState::Shared{};
    GameRun::ResetRequests();
  }
  void TearDown() override {
    // The fixture owns the session and Data().session merely points at it, so it is ended and
    // deleted here and the reset just below drops the pointer.
    if (session) {
      session->End();
      delete session;
    }
    GameState::Data() = GameState::Shared{};
    GameRun::ResetRequests();
    Campaign::Clear();
    ChallengeMode::ClearPropertyDescriptions();
    TAZ::ClearConstants();
    // The cache also remembers scripts that were not found, so without this a later test could get
    // an answer made from this test's files.
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  // Defines constants from "Name = value" lines by parsing them as the one section of an ini text
  // in memory. Each line brings its own line break, and an empty string leaves the section without
  // entries. The text is a local that lives until the return, so its bytes are valid for the whole
  // parse.
  void Constants(const std::string& lines) {
    KOB::RCPtr<KOB::IIni> ini;
    const std::string text = "[T]\n" + lines;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    TAZ::ReadConstantsSection(ini.Get(), "T");
    TAZ::RegisterConstants();
  }
  // Made on the first call, so a test that does not ask for a session runs its natives with a null
  // Data().session.
  ZUNGameSession* Session() {
    if (!session) GameState::Data().session = session = new ZUNGameSession;
    return session;
  }
  // Runs the body of "int f()" and returns its result.
  KOB::s32 Run(const std::string& body) { return TAZSC::Test::RunIntBody("", body, TAZSC::ArgPacker()); }
  // True when the script expression, a string, equals text.
  bool Gives(const std::string& expr, const std::string& text) {
    // Both strings are pasted into the script's source and compared there, so text must not hold a
    // quote or a backslash that would change the literal.
    return Run("if (" + expr + " == \"" + text + "\") return 1; return 0;") == 1;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  ZUNGameSession* session = nullptr;
};

// Exactly 1000 counts as normal speed and goes to HighSpeed, or to 3000 when that constant is not
// defined. Any other speed, above or below, goes back to 1000: with HighSpeed at 4000, a speed of
// 1200 gives 1000 and not 4000.
TEST_F(GameStateNatives, UserToggleSpeedGoesFastFromNormalAndBackFromAnyOther) {
  struct Case {
    const char* what;
    const char* constants;
    int speed, expect;
  } const cases[] = {
      {"normal, no HighSpeed", "", 1000, 3000},
      {"normal, HighSpeed 4000", "HighSpeed = 4000\n", 1000, 4000},
      {"after a speed-up", "HighSpeed = 4000\n", 1200, 1000},
      {"fast", "", 3000, 1000},
      {"slowed down", "", 800, 1000},
      {"HighSpeed past the limit is clamped", "HighSpeed = 500000\n", 1000, 100000},
  };
  for (const Case& c : cases) {
    // Cleared for each row, as a row with no constants would otherwise still see the HighSpeed of
    // the row before.
    TAZ::ClearConstants();
    Constants(c.constants);
    Session()->SetSpeed(c.speed);
    EXPECT_EQ(Run("UserToggleSpeed(); return 0;"), 0) << c.what;
    // The last row asks for 500000 and reads back 100000, so the session's factor is what has to
    // be checked and not the constant.
    EXPECT_EQ(session->GetTimeFactor(), c.expect) << c.what;
  }
}

// The 5 shows that the script runs on past the native when there is no session to change.
TEST_F(GameStateNatives, UserToggleSpeedWithoutASessionDoesNothing) {
  EXPECT_EQ(Run("UserToggleSpeed(); return 5;"), 5);
}

// A world is a direct subfolder of "missions" that holds a "realms.xml". Bare has no such file,
// Deep lies one level too low, and the "realms.xml" directly in "missions" belongs to no
// subfolder.
TEST_F(GameStateNatives, ListWorldsNamesTheMissionFoldersWithARealmList) {
  EXPECT_TRUE(Gives("ListWorlds()", "")) << "no missions folder";
  mem->Put("missions/Alpha/realms.xml", "<realms/>");
  mem->Put("missions/Bare/readme.txt", "no realm list");
  mem->Put("missions/Gamma/realms.xml", "<realms/>");
  mem->Put("missions/Gamma/Deep/realms.xml", "<realms/>");
  mem->Put("missions/realms.xml", "a plain file");
  mem->Put("missions/notes.txt", "a plain file");
  EXPECT_EQ(SaveGame::ListWorlds(), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_TRUE(Gives("ListWorlds()", "Alpha,Gamma"));
  // A save's world must be one of them.
  EXPECT_TRUE(SaveGame::IsListedWorldFolder("missions/gamma/"));
  // Being on the disk is not enough: Bare exists without a realm list, and Deep has one but is not
  // a direct subfolder.
  EXPECT_FALSE(SaveGame::IsListedWorldFolder("missions/Bare/"));
  EXPECT_FALSE(SaveGame::IsListedWorldFolder("missions/Gamma/Deep/"));
  // Each spelling of a listed world that the file system takes gives its one folder name, which
  // a save's check takes; any other gives none.
  const struct {
    // One leading "./" is dropped, backslashes become slashes and a missing end slash is added.
    // The world's name takes the case found on the disk, while the "missions" part keeps the case
    // it was given: ".\Missions\GAMMA\" gives "Missions/Gamma/".
    const char* world;
    const char* folder;
  } spellings[] = {{"missions/gamma", "missions/Gamma/"},
                   {"./MISSIONS/Gamma/", "MISSIONS/Gamma/"},
                   {".\\Missions\\GAMMA\\", "Missions/Gamma/"}};
  for (const auto& s : spellings) {
    EXPECT_EQ(SaveGame::ListedWorldFolder(s.world), s.folder) << s.world;
    EXPECT_TRUE(SaveGame::IsListedWorldFolder(s.folder)) << s.world;
  }
  // An empty result means no listed world. Doubled slashes, a second "./", dots inside the path, a
  // leading slash and a drive are refused even where the path would lead to Gamma, so a world has
  // few spellings to compare.
  for (const char* none :
       {"", "Gamma", "missions/", "missions//Gamma", "missions/Gamma//", "././missions/Gamma",
        "missions/./Gamma", "../missions/Gamma", "missions/../missions/Gamma", "/missions/Gamma",
        "c:missions/Gamma", "missions/Gamma/Deep", "missions/Bare", "missions/realms.xml"})
    EXPECT_EQ(SaveGame::ListedWorldFolder(none), "") << none;
}

TEST_F(GameStateNatives, RealmQueriesJoinTheLoadedWorldsIds) {
  // With no realm list loaded and no current realm, both natives give an empty string and the
  // script goes on.
  EXPECT_TRUE(Gives("ListRealms()", ""));
  EXPECT_TRUE(Gives("RealmID()", ""));
  // A file in each folder makes the three realm folders exist before the list that names them is
  // loaded.
  for (const char* dir : {"N", "S", "E"}) mem->Put(std::string("w/") + dir + "/realm.txt", "x");
  mem->Put("w/realms.xml",
           "<realms><realm name=\"North\" dir=\"N\" desc=\"n\"/><realm name=\"South\" dir=\"S\""
           " desc=\"s\"/><realm name=\"East\" dir=\"E\" desc=\"e\"/><default realm=\"North\"/></realms>");
  ASSERT_TRUE(GameState::Data().realms.Load("w/realms.xml"));
  // Set by hand, so no realm has to be started. FindRealm looks in the loaded list, which is why
  // Load comes first. South is chosen because the list's default is North, so the two cannot be
  // confused.
  GameState::Data().currentRealm = GameState::FindRealm(KOB::Atom("South"));
  ASSERT_EQ(GameState::Data().realms.GetRealms().size(), 3u);
  ASSERT_NE(GameState::GetCurrentRealm(), nullptr);
  // The ids keep the order of the file; sorted by name, East would come first.
  EXPECT_TRUE(Gives("ListRealms()", "North,South,East"));
  EXPECT_TRUE(Gives("RealmID()", "South"));
}

// Empty ids keep their place, so there is one comma fewer than ids: "", "b" and "" give ",b,". An
// empty list and a list of one empty id both give an empty string.
TEST_F(GameStateNatives, JoinIdsSeparatesWithCommas) {
  struct Case {
    std::vector<std::string> ids;
    const char* expect;
  } const cases[] = {
      {{}, ""}, {{"a"}, "a"}, {{"a", "b"}, "a,b"}, {{"", "b", ""}, ",b,"}, {{"x", "y", "z"}, "x,y,z"}};
  for (const Case& c : cases) EXPECT_EQ(GameState::JoinIds(c.ids), c.expect);
}

// The native looks the id up among the loaded missions and raises nothing for an unknown one. For
// a known one it leaves the mission's id for the main loop and starts nothing itself.
TEST_F(GameStateNatives, CampaignStartRequestsAKnownMissionOnly) {
  mem->Put("m.xml", "<missions><mission id=\"One\"><realm id=\"R\"/></mission><mission id=\"Two\"><realm id=\"R\"/></mission></missions>");
  ASSERT_TRUE(Campaign::LoadMissions("m.xml"));
  Run("CampaignStart(\"Nowhere\"); return 0;");
  EXPECT_FALSE(GameRun::GetRequests().changeMission);
  Run("CampaignStart(\"Two\"); return 0;");
  const GameRun::Requests& r = GameRun::GetRequests();
  EXPECT_TRUE(r.changeMission);
  EXPECT_EQ(r.mission, KOB::Atom("Two"));
  EXPECT_FALSE(r.switchMission || r.save || r.load || r.changeWorld || r.switchRealm) << "one request only";

  // The request for Two has not made it the current mission; the id stays empty until one is set.
  EXPECT_TRUE(Gives("CampaignMissionID()", ""));
  Campaign::SetCurrentMission(KOB::Atom("One"));
  EXPECT_TRUE(Gives("CampaignMissionID()", "One"));
  Campaign::ClearCurrentMission();
}

namespace {
// The capture function gets the line and nothing else, so the lines it collects have to live in a
// global.
std::vector<std::string> g_DumpLines;
void CaptureDump(const char* line) { g_DumpLines.push_back(line); }
}  // namespace

TEST_F(GameStateNatives, CEnvDumpWritesTheCampaignsStoreToTheLog) {
  // The category's flags are shared by the process, so they are kept here and put back at the end.
  const KOB::s32 flags = KOB::Debug::g_CatDebug.flags;
  KOB::Debug::g_CatDebug.flags |= 1;
  KOB::Debug::SetEchoFunctions(CaptureDump, nullptr);
  // Searches all lines captured so far, so the check that nothing was dumped has to come before
  // the campaign gets its store.
  const auto dumped = [&](const std::string& part) {
    for (const std::string& l : g_DumpLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  Run("CEnvDump(); return 0;");
  EXPECT_FALSE(dumped("Script environment")) << "no campaign, nothing dumped";
  // Gives the campaign the store that is written to next; before this call the native had nothing
  // to dump.
  Campaign::Reset();
  Campaign::GetEnvironment()->WriteString("gold", "12");
  Run("CEnvDump(); return 0;");
  EXPECT_TRUE(dumped("gold = 12"));
  // The hook is taken out before the lines are cleared, so later output no longer lands in the
  // list.
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  KOB::Debug::g_CatDebug.flags = flags;
  g_DumpLines.clear();
}

// The quick save's slot naming itself is tabled with the slots; here only that the native raises
// the request and writes nothing.
TEST_F(GameStateNatives, UserSaveGameRequestsTheNextSlotWithNotice) {
  // Makes the user's folder exist without any save in it, so the first free slot is 0000.
  mem->Put("AppData/CurrentUser/notes.txt", "");
  Run("UserSaveGame(); return 0;");
  EXPECT_TRUE(GameRun::GetRequests().save);
  EXPECT_TRUE(GameRun::GetRequests().saveNotice);
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/save0000.sav");
  mem->Put("AppData/CurrentUser/save0000.sav", "x");
  // With 0000 and 0002 taken, the next slot is 0003: one past the highest, and the gap at 0001
  // stays unused.
  mem->Put("AppData/CurrentUser/save0002.sav", "x");
  GameRun::ResetRequests();
  Run("UserSaveGame(); return 0;");
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/save0003.sav");
  EXPECT_FALSE(mem->Exists("AppData/CurrentUser/save0003.sav")) << "the save is only requested";
}

TEST_F(GameStateNatives, RequestsKeepTheirData) {
  GameRun::SetMainMenu(true);
  GameRun::RequestChangeWorld("Missions/Sample");
  // The world path is kept with an end slash: one is added when missing, a present one is not
  // doubled, and an empty path stays empty.
  EXPECT_EQ(GameRun::GetRequests().worldPath, "Missions/Sample/");
  // Asking for another world leaves the main menu, as asking for a saved game does below.
  EXPECT_FALSE(GameRun::IsMainMenu());
  GameRun::RequestChangeWorld("Missions/Other/");
  EXPECT_EQ(GameRun::GetRequests().worldPath, "Missions/Other/");
  GameRun::RequestChangeWorld("");
  EXPECT_EQ(GameRun::GetRequests().worldPath, "");
  GameRun::RequestChangeWorld("W");
  // Without this reset the path "W" would still be there, and the next check could not show that a
  // reload is a world change with an empty path.
  GameRun::ResetRequests();
  GameRun::RequestReloadWorld();
  EXPECT_TRUE(GameRun::GetRequests().changeWorld);
  EXPECT_EQ(GameRun::GetRequests().worldPath, "");

  GameRun::SetMainMenu(true);
  // Loading and saving share the savePath field, so the later request decides which file it names.
  GameRun::RequestLoadGame("AppData/CurrentUser/save0003.sav");
  EXPECT_TRUE(GameRun::GetRequests().load);
  EXPECT_FALSE(GameRun::IsMainMenu());
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/save0003.sav");

  GameRun::RequestSwitchRealm(KOB::Atom("South"));
  EXPECT_EQ(GameRun::GetRequests().realm, KOB::Atom("South"));
  // The mission field is shared as well: a switch and a campaign start both fill it, and the flag
  // tells which was meant.
  GameRun::RequestSwitchMission(KOB::Atom("M"));
  EXPECT_TRUE(GameRun::GetRequests().switchMission);
  EXPECT_EQ(GameRun::GetRequests().mission, KOB::Atom("M"));

  // Two different challenges, to show that the second request replaces the first instead of being
  // refused or queued.
  KOB::RCPtr<ChallengeZV> first(new ChallengeZV), second(new ChallengeZV);
  GameRun::RequestStartPrepared(first);
  GameRun::RequestStartPrepared(second);
  EXPECT_EQ(GameRun::GetRequests().prepared.Get(), second.Get());
  EXPECT_TRUE(GameRun::GetRequests().startPrepared);
  GameRun::ResetRequests();
  // The reset lets go of the prepared challenge, and the save path returns to its default instead
  // of becoming empty.
  EXPECT_EQ(GameRun::GetRequests().prepared.Get(), nullptr);
  EXPECT_EQ(GameRun::GetRequests().savePath, GameRun::kDefaultSavePath);
}

TEST_F(GameStateNatives, ChallengeQueries) {
  // Gives the property 500 points and a text; the score reads the points and the description
  // native the text.
  ChallengeMode::SetPropertyDescription(KOB::Atom("goal_gold"), "", 500, "Gather gold");
  EXPECT_EQ(Run("if (IsChallengeGame()) return 1; return 0;"), 0);
  EXPECT_TRUE(Gives("ChallengePropertyDescription(\"goal_gold\")", "Gather gold"));
  EXPECT_TRUE(Gives("ChallengePropertyDescription(\"goal_none\")", ""));
  Run("CompleteChallenge(); return 0;");  // no challenge: nothing
  // The local high-score natives give nothing, whatever the files hold.
  EXPECT_EQ(Run("RegHSLocal(); return HSLocalGetSize();"), 0);
  EXPECT_TRUE(Gives("HSLocalGetItem(0)", ""));

  KOB::RCPtr<ChallengeZV> c(new ChallengeZV);
  c->goal = KOB::Atom("goal_gold");
  GameState::SetCurrentChallenge(c);
  EXPECT_EQ(Run("if (IsChallengeGame()) return 1; return 0;"), 1);
  Run("CompleteChallenge(); return 0;");
  // Completing the challenge fills in its score: the goal's 500 points, and with nothing else
  // chosen a total of 500.
  EXPECT_EQ(c->score.goalPoints, 500);
  EXPECT_EQ(c->score.total, 500);
  // Having a score does not make the challenge count as complete.
  EXPECT_EQ(Run("if (IsChallengeComplete()) return 1; return 0;"), 0);
  GameState::SetCurrentChallenge(nullptr);
}

// A lost game and a challenge whose score opens are over: no save writes them from then on.
TEST_F(GameStateNatives, GameOverAndTheChallengeScoreEndTheGame) {
  EXPECT_FALSE(GameState::IsGameEnded());
  Run("OpenChallengeScoreWindow(); return 0;");  // no challenge: nothing ends
  EXPECT_FALSE(GameState::IsGameEnded());
  Run("GameOver(); return 0;");
  EXPECT_TRUE(GameState::IsGameEnded());
  // Cleared by hand, so that the second half shows the challenge scripts setting the flag again.
  GameState::SetGameEnded(false);
  KOB::RCPtr<ChallengeZV> c(new ChallengeZV);
  GameState::SetCurrentChallenge(c);
  Run("CompleteChallenge(); OpenChallengeScoreWindow(); return 0;");
  EXPECT_TRUE(GameState::IsGameEnded());
  GameState::SetCurrentChallenge(nullptr);
}

TEST_F(GameStateNatives, FreeBuildTextsAndTheChallengeAutosave) {
  Run("SetFreeBuildMissionDescription(\"Title\", \"Message\"); return 0;");
  EXPECT_EQ(GameState::Data().freeBuildTitle, "Title");
  EXPECT_EQ(GameState::Data().freeBuildMessage, "Message");
  EXPECT_EQ(Run("DeleteChallenge(); return 3;"), 3) << "no autosave: nothing to delete";
  // The content is no real save, so the deletion goes by the file's path and does not depend on
  // reading it.
  mem->Put(GameState::SaveSet::kChallengeAutosave, "x");
  Run("DeleteChallenge(); return 0;");
  EXPECT_FALSE(mem->Exists(GameState::SaveSet::kChallengeAutosave));
}

// ---- the score ----

TEST(ChallengeScore, TimeBonus) {
  // The bonus is the percentage scaled by the share of time left, rounded down: 1 of 3 seconds at
  // 100 gives 100 * 2 / 3 = 66. At or past the limit, and with a limit of 0, it is 0. The last
  // row's product, 2000000000 squared, needs more than 32 bits.
  struct Case {
    int seconds, limit, percent, expect;
  } const cases[] = {
      {1800, 3600, 50, 25}, {0, 3600, 50, 50},    {3599, 3600, 50, 0}, {3600, 3600, 50, 0},
      {7200, 3600, 50, 0},  {1, 3, 100, 66},      {10, 0, 50, 0},      {0, 3600, 0, 0},
      {0, 2000000000, 2000000000, 2000000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameState::ChallengeTimeBonus(c.seconds, c.limit, c.percent), c.expect)
        << c.seconds << " of " << c.limit << " at " << c.percent;
}

TEST(ChallengeScore, TotalAddsEveryPointsFieldAndNeverGoesNegative) {
  using S = ChallengeZV::Score;
  struct Case {
    const char* what;
    S score;
    int expect;
  };
  // Starts from a default score and lets the row set the fields it is about, so the others must be
  // zero by Score's own defaults.
  auto with = [](int timeBonus, auto set) {
    S s;
    s.timeBonusPercent = timeBonus;
    set(s);
    return s;
  };
  // The total is the sum of the points raised by the time bonus, cut to a whole number and held
  // between 0 and 2147483647. Three points at 50 give 4.5 and so 4; 10 - 50 is below zero and
  // gives 0; 4000000000 doubled stops at the upper end.
  const Case cases[] = {
      {"nothing", S{}, 0},
      {"every points field counts",
       with(0, [](S& s) {
         // Each field gets its own power of two, so the sum is 1023 just when all ten are counted
         // once; a field left out or added twice gives another total.
         s.goalPoints = 1, s.bonusPoints = 2, s.restrictionPoints = 4, s.coliseumPoints = 8;
         s.monumentPoints = 16, s.domusPoints = 32, s.villaPoints = 64, s.happyPoints = 128;
         s.contentPoints = 256, s.barbarianPoints = 512;
       }),
       1023},
      {"counts are no points",
       with(0, [](S& s) { s.monuments = s.domusHouses = s.villaHouses = s.happyCitizens = 9; }), 0},
      {"time bonus 25", with(25, [](S& s) { s.goalPoints = 100; }), 125},
      {"rounds toward zero", with(50, [](S& s) { s.goalPoints = 3; }), 4},
      {"a restriction lowers it", with(0, [](S& s) { s.goalPoints = 100, s.restrictionPoints = -30; }), 70},
      {"a negative sum gives 0", with(25, [](S& s) { s.goalPoints = 10, s.restrictionPoints = -50; }), 0},
      {"huge sums stay in range",
       with(100, [](S& s) { s.goalPoints = 2000000000, s.bonusPoints = 2000000000; }), 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(GameState::ChallengeScoreTotal(c.score), c.expect) << c.what;
}

TEST_F(GameStateNatives, ScoreSumsThePropertiesAndRunsTheScoreScripts) {
  ChallengeMode::SetPropertyDescription(KOB::Atom("g"), "", 1000, "");
  ChallengeMode::SetPropertyDescription(KOB::Atom("b1"), "", 100, "");
  ChallengeMode::SetPropertyDescription(KOB::Atom("b2"), "", 50, "");
  ChallengeMode::SetPropertyDescription(KOB::Atom("r1"), "", -200, "");
  KOB::RCPtr<ChallengeZV> c(new ChallengeZV);
  c->goal = KOB::Atom("g");
  // The id "unknown" has no description and adds no points, so the bonuses come to 100 + 50 = 150.
  c->chosenBonuses = {KOB::Atom("b1"), KOB::Atom("b2"), KOB::Atom("unknown")};
  c->chosenRestrictions = {KOB::Atom("r1")};
  GameState::SetCurrentChallenge(c);
  c->score.happyPoints = 77;  // left from an earlier computation

  // Neither score script exists yet, and the computation must still finish: 1000 + 150 - 200 =
  // 950.
  GameState::ComputeChallengeScore();
  EXPECT_EQ(c->score.goalPoints, 1000);
  EXPECT_EQ(c->score.bonusPoints, 150);
  EXPECT_EQ(c->score.restrictionPoints, -200);
  EXPECT_EQ(c->score.happyPoints, 0) << "without the score script the mood lines stay 0";
  EXPECT_EQ(c->score.total, 950);

  // The points for one destroyed village; the script below reports 2, which makes 80.
  Constants("ChallengeDestroyedBarbarians = 40\n");
  // Four different numbers, so that a swapped pair of out parameters would show.
  mem->Put("Data/Scripts/Functions/Challenge/GetChallengeScores.vqs",
           "void GetChallengeScores(int *happy, int *content, int *happyPts, int *contentPts)\n"
           "{\n  happy = 3;\n  content = 4;\n  happyPts = 5;\n  contentPts = 6;\n}\n");
  mem->Put("Data/Scripts/Functions/GetDestroyedBarbarianVillages.vqs",
           "int GetDestroyedBarbarianVillages()\n{\n  return 2;\n}\n");
  TAZSC::ScriptCache::Clear();  // the missing scripts were remembered as such
  // A second computation replaces the first instead of adding to it: 950 + 5 + 6 + 80 = 1041. The
  // citizen counts 3 and 4 are kept for display and stay out of the total.
  GameState::ComputeChallengeScore();
  EXPECT_EQ(c->score.happyCitizens, 3);
  EXPECT_EQ(c->score.contentCitizens, 4);
  EXPECT_EQ(c->score.happyPoints, 5);
  EXPECT_EQ(c->score.contentPoints, 6);
  EXPECT_EQ(c->score.destroyedBarbarians, 2);
  EXPECT_EQ(c->score.barbarianPoints, 80);
  EXPECT_EQ(c->score.total, 950 + 5 + 6 + 80);
  GameState::SetCurrentChallenge(nullptr);
  GameState::ComputeChallengeScore();  // no challenge: nothing
}

}  // namespace
}  // namespace ZUN
