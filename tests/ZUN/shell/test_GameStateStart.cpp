// Starting and ending games through the game state, the campaign folder and mission switching,
// on worlds made in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/fsDispatch.h"
#include "KOB/loc.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geMap.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRandom.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfPathfinder.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameState.h"
#include "support/MemFS.h"
#include "GameStateWorlds.h"

namespace ZUN {
namespace {

using namespace GameState;
using namespace GameStateTest;

// Adds nothing to GameStateWorlds, whose worlds, session and log helpers the tests use; it gives
// this group of tests a name of its own.
struct GameStateGames : GameStateWorlds {};

// Each operation has one state it may be called in. In the four others it must throw before it
// changes anything, which the unchanged state and the absent realm show.
TEST_F(GameStateGames, EveryOperationRefusesEveryStateButItsOwn) {
  struct Case {
    const char* name;
    // The one state the call accepts, from 0, not initialised, through 1, initialised, 2, world
    // loaded, and 3, game set up, to 4, game running.
    int state;
    std::function<void()> call;
  };
  // The StartChallenge row captures this by reference, so it has to outlive the table.
  const KOB::RCPtr<ChallengeMode::ChallengeZV> fx = new ChallengeMode::ChallengeZV;
  const Case cases[] = {
      {"Init", 0, [] { Init(); }},
      {"Shutdown", 1, [] { Shutdown(); }},
      {"LoadWorldData", 1, [] { LoadWorldData("missions/Free/"); }},
      {"Done", 2, [] { Done(); }},
      {"StartWorld", 2, [] { StartWorld(); }},
      {"StartRealm", 2, [] { StartRealm(KOB::Atom("Plain")); }},
      {"StartCampaign", 2, [] { StartCampaign(KOB::Atom("A")); }},
      {"StartChallenge", 1, [&] { StartChallenge(fx); }},
      {"OnGameStarted", 3, [] { OnGameStarted(); }},
      {"ResetUI", 4, [] { ResetUI(); }},
      {"EndGameCleanup", 3, [] { EndGameCleanup(); }},
      {"ClearChallenge", 1, [] { ClearChallenge(); }},
      {"SwitchMission", 4, [] { SwitchMission(KOB::Atom("B")); }},
  };
  for (const Case& c : cases)
    for (int state = 0; state <= 4; ++state) {
      if (state == c.state) continue;
      // The number is set without the work that belongs to it: in state 3 here there is no realm
      // or mission. A call that passed its check would therefore act on a game that does not
      // exist.
      Data().state = state;
      EXPECT_THROW(c.call(), UnexpectedException) << c.name << " in state " << state;
      EXPECT_EQ(GetState(), state) << c.name;
      EXPECT_EQ(session->GetRealm(), nullptr) << c.name;
    }
  // Back to the state the fixture set up, so that the teardown starts from a state that matches
  // what exists.
  Data().state = kInitialised;
}

// Walks the whole cycle: load the world, start it, run, reset the interface, clean up, and then
// either start another realm of the same world or unload it with Done. A loaded world outlives the
// games played on it.
TEST_F(GameStateGames, AFreePlayWorldGoesThroughEveryStateAndBack) {
  EXPECT_EQ(GetState(), kInitialised);
  EXPECT_EQ(GetSession(), session);
  LoadWorldData("missions/Free/");
  EXPECT_EQ(GetState(), kWorldLoaded);
  EXPECT_EQ(GetWorld(), "missions/Free/");
  EXPECT_NE(TAZ::GetMenuManager(), nullptr);
  // The bonuses' apply state follows the world: 1 while their list is loaded, 2 while a bonus
  // object exists, and 0 again after Done.
  EXPECT_EQ(Bonuses::GetApplyState(), 1);
  ASSERT_NE(FindRealm(KOB::Atom("Plain")), nullptr);
  // A realm's folder has no end slash, unlike the world's path it is built from.
  EXPECT_EQ(FindRealm(KOB::Atom("Plain"))->folder, "missions/Free/Plain");
  EXPECT_EQ(FindRealm(KOB::Atom("Nowhere")), nullptr);
  // No "missions.xml": free play on the default realm, with a bonus object and no mission.
  Data().pendingEye = {1, 2, 3};
  StartWorld();
  EXPECT_EQ(GetState(), kGameSetUp);
  EXPECT_EQ(Realm(), "Hill");
  // The camera position set just before the start is dropped, so a free game does not open on a
  // view left by an earlier one.
  EXPECT_FALSE(Data().pendingEye.IsSet());
  ASSERT_NE(session->GetRealm(), nullptr);
  EXPECT_NE(session->GetBonusObject(), nullptr);
  EXPECT_EQ(session->GetMissionObject(), nullptr);
  EXPECT_EQ(Data().currentMission, nullptr);
  OnGameStarted();
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(TAZ::g_RunDestructorScripts, 1);
  // Takes the running game back to the set-up state, the one state EndGameCleanup accepts, so it
  // has to come first.
  ResetUI();
  EXPECT_EQ(GetState(), kGameSetUp);
  EndGameCleanup();
  EXPECT_EQ(GetState(), kWorldLoaded);
  EXPECT_EQ(session->GetRealm(), nullptr);
  EXPECT_EQ(session->GetBonusObject(), nullptr);
  EXPECT_EQ(GetCurrentRealm(), nullptr);
  // Another realm of the same world.
  StartRealm(KOB::Atom("Plain"));
  EXPECT_EQ(Realm(), "Plain");
  OnGameStarted();
  ResetUI();
  EndGameCleanup();
  // Unloads the world itself: its path, realm list and menu manager go, and another world can be
  // loaded.
  Done();
  EXPECT_EQ(GetState(), kInitialised);
  EXPECT_TRUE(GetWorld().empty());
  EXPECT_EQ(FindRealm(KOB::Atom("Plain")), nullptr);
  EXPECT_EQ(TAZ::GetMenuManager(), nullptr);
  EXPECT_EQ(Bonuses::GetApplyState(), 0);
}

// A load that fails halfway must leave no part of the world behind, so that another load can
// follow from the same state.
TEST_F(GameStateGames, AWorldThatCannotBeReadLeavesTheStateAtOne) {
  // The realm list is whole and the mission list is cut off, so this world fails on its missions
  // and not on its realms.
  mem->Put("missions/BadCamp/realms.xml", kCampRealms);
  mem->Put("missions/BadCamp/missions.xml", "<missions><mission id=\"A\">");
  mem->Put("missions/Cut/realms.xml", "<realms><realm name=\"R1\" dir=");
  // "missions/Free" names a good world but lacks the end slash; the load takes the exact folder
  // form and does not repair a path.
  for (const char* world : {"missions/None/", "missions/BadCamp/", "missions/Cut/",
                            "missions/Free", "", "../missions/Free/"}) {
    EXPECT_THROW(LoadWorldData(world), InitException) << world;
    EXPECT_EQ(GetState(), kInitialised) << world;
    EXPECT_TRUE(GetWorld().empty()) << world;
  }
}

TEST_F(GameStateGames, ARealmThatCannotStartThrowsAndKeepsTheWorld) {
  LoadWorldData("missions/Free/");
  // Empty is in the realm list but has no terrain file, while Nowhere is not in the list at all.
  for (const char* id : {"Empty", "Nowhere"}) {
    EXPECT_THROW(StartRealm(KOB::Atom(id)), InitException) << id;
    EXPECT_EQ(GetState(), kWorldLoaded) << id;
    EXPECT_EQ(GetCurrentRealm(), nullptr) << id;
  }
  // This is still the error of Empty, although Nowhere was tried after it: an unknown id is
  // refused before the session is asked to make a realm.
  EXPECT_EQ(session->GetRealmError(), "Missing realm-heightmap file. (missions/Free/Empty/realm.terrain)");
  // The world is still there to start.
  StartRealm(KOB::Atom("Plain"));
  EXPECT_EQ(GetState(), kGameSetUp);
}

TEST_F(GameStateGames, ACampaignStartsItsFirstActiveMissionInANewCampaignFolder) {
  // A pack left by an earlier campaign lies where the new one goes, and the start must replace it
  // instead of opening it.
  mem->Put("AppData/CurrentUser/CampaignTemp.dqk", "left over from an earlier campaign");
  LoadWorldData("missions/Camp/");
  StartWorld();
  EXPECT_EQ(GetState(), kGameSetUp);
  EXPECT_EQ(Mission(), "A");
  EXPECT_EQ(Realm(), "R1");
  EXPECT_EQ(Campaign::GetCurrentMission(), Data().currentMission);
  // The mission's own camera position and target wait here, in contrast to free play, where the
  // start clears them.
  EXPECT_EQ(Data().pendingEye, (Point{100, 200, 300}));
  EXPECT_EQ(Data().pendingLookAt, (Point{400, 500, 600}));
  EXPECT_NE(session->GetMissionObject(), nullptr);
  EXPECT_NE(session->GetBonusObject(), nullptr);
  // The folder is new and mounted: a file written into it lands in the pack.
  EXPECT_NE(mem->Text("AppData/CurrentUser/CampaignTemp.dqk").substr(0, 4), "left");
  EXPECT_FALSE(KOB::FS::Exists(CampaignFolder::kCurrent));
  // Writes the running realm into the campaign folder as its current one, which did not exist
  // before this call.
  SaveCampaignRealm(true);
  EXPECT_TRUE(KOB::FS::Exists(CampaignFolder::kCurrent));
  // A new game resets the mission's result and runs its init script.
  Complete("A");
  OnGameStarted();
  EXPECT_EQ(Campaign::FindMission(KOB::Atom("A"))->state, Campaign::Mission::mNotPlayed);
  // The mission's init script runs as a thread in game time, so nothing of it is logged until that
  // time moves.
  TAZ::GetThreadManager(TAZ::kGameTime)->AdvanceTo(1);
  EXPECT_TRUE(Logged("note mission Mission")) << Log();
  EXPECT_TRUE(Logged("Mission intro: A"));
  ResetUI();
  EndGameCleanup();
  // The cleanup takes the pack out of the file system, so its paths stop existing for the game
  // although the pack stays on disk.
  EXPECT_FALSE(KOB::FS::Exists(CampaignFolder::kCurrent));
  EXPECT_EQ(Data().currentMission, nullptr);
  EXPECT_EQ(Campaign::GetCurrentMission(), nullptr);
}

// A start that fails late has already made its mission current. The state falls back to the loaded
// world, and Done has to clear that mission, or the next world would run with it.
TEST_F(GameStateGames, ACampaignWhoseFolderCannotBeMadeLeavesNoMissionBehindTheWorld) {
  // Without a dispatch layer there is nowhere to mount the folder.
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  LoadWorldData("missions/Camp/");
  EXPECT_THROW(StartWorld(), InitException);
  EXPECT_EQ(GetState(), kWorldLoaded);
  EXPECT_EQ(Mission(), "A");
  // The world's data goes, and with it the mission the failed start made current.
  Done();
  EXPECT_EQ(Data().currentMission, nullptr);
  EXPECT_EQ(GetCurrentRealm(), nullptr);
  LoadWorldData("missions/Free/");
  // The next world is a free one, so a mission left over from Camp would show as an intro line in
  // the log.
  StartWorld();
  OnGameStarted();
  EXPECT_EQ(Realm(), "Hill");
  EXPECT_FALSE(Logged("Mission intro"));
}

TEST_F(GameStateGames, ARealmThatCannotBeKeptEndsTheSwitchWithTheOldMissionRunning) {
  StartCampaignWorld();
  // A file where the realms' folder belongs (the mission start's autosave made the folder).
  KOB::FS::DeleteFolderTree(CampaignFolder::kRealms);
  {
    // The inner block closes the file before the switch; the empty file then stays in the place of
    // the folder.
    KOB::RCPtr<KOB::IBlock> file;
    KOB::FS::OpenFile(file, CampaignFolder::kRealms,
                      KOB::FS::OPEN_READ | KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE);
  }
  TAZ::Realm* realm = session->GetRealm();
  // A switch stores the realm of a completed mission, so completing A is what makes it try to
  // write and fail.
  Complete("A");
  EXPECT_THROW(SwitchMission(KOB::Atom("B")), SaveException);
  // The realm is stored before the old game is taken down, so the failure leaves A running on the
  // same realm object.
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Mission(), "A");
  EXPECT_EQ(session->GetRealm(), realm);
  // The flag is cleared on the way out of the exception too; left set, it would mark a switch that
  // is no longer going on.
  EXPECT_FALSE(Data().switchingMission);
}

TEST_F(GameStateGames, TheLightModelScriptGetsTheMissionsText) {
  mem->Put("Data/Scripts/Functions/SetLightModel.vqs", "void main(string model) { Note(\"light \" + model); }");
  // Replaces Camp's mission list with one mission whose screen entry carries the text "dawn",
  // which the start hands to the script.
  mem->Put("missions/Camp/missions.xml",
           "<missions><mission id=\"A\"><realm id=\"R1\"/><screen lm=\"dawn\"/></mission></missions>");
  StartCampaignWorld();
  EXPECT_TRUE(Logged("note light dawn")) << Log();
  // An empty text is passed on to the script like any other instead of being skipped.
  SetLightModel("");
  EXPECT_TRUE(Logged("note light ")) << Log();
  EXPECT_FALSE(Logged("Unable to set the light model"));
}

TEST_F(GameStateGames, BonusesAreReadWithTheWorldAndAppliedWithTheBonusObject) {
  // The script is written into the attribute itself, after a colon, so its quotes have to be
  // escaped for the XML. Its note carries the class of the object it runs on, which shows that it
  // gets the bonus object.
  mem->Put("missions/Camp/bonuses.xml",
           "<bonuses><bonus id=\"On\" name=\"n\" desc=\"d\""
           " script=\":void main(object this) { Note(&quot;bonus &quot; + this.class()); }\"/>"
           "<bonus id=\"Off\" name=\"n\" desc=\"d\" script=\":void main(object this) {}\"/></bonuses>");
  LoadWorldData("missions/Camp/");
  ASSERT_EQ(Bonuses::GetBonuses().size(), 2u);
  EXPECT_EQ(Bonuses::GetApplyState(), 1);
  // Switched on before the game: only the flag, applied when the session makes its Bonus object.
  Bonuses::SetBonusState(KOB::Atom("On"), true);
  StartWorld();
  EXPECT_EQ(Bonuses::GetApplyState(), 2);
  TAZ::GameObject* bonus = session->GetBonusObject();
  ASSERT_NE(bonus, nullptr);
  // An applied bonus is a thread on the bonus object, named by the bonus's id, so the thread's
  // presence tells whether the bonus is on.
  EXPECT_TRUE(bonus->GetScriptable()->HasThread(KOB::Atom("On")));
  EXPECT_FALSE(bonus->GetScriptable()->HasThread(KOB::Atom("Off")));
  OnGameStarted();
  TAZ::GetThreadManager(TAZ::kGameTime)->AdvanceTo(1);
  EXPECT_TRUE(Logged("note bonus Bonus")) << Log();
  // While applied, switching acts at once; switching to the same state does nothing.
  Bonuses::SetBonusState(KOB::Atom("Off"), true);
  Bonuses::SetBonusState(KOB::Atom("Off"), true);
  EXPECT_TRUE(bonus->GetScriptable()->HasThread(KOB::Atom("Off")));
  Bonuses::SetBonusState(KOB::Atom("On"), false);
  EXPECT_FALSE(bonus->GetScriptable()->HasThread(KOB::Atom("On")));
  ResetUI();
  EndGameCleanup();
  // The bonus object is gone with the game, but the list belongs to the world and stays until
  // Done.
  EXPECT_EQ(Bonuses::GetApplyState(), 1);
  Done();
  EXPECT_TRUE(Bonuses::GetBonuses().empty());
}

// The maps and the active map are shared state that outlives a world. Loading Camp and then a
// world without a "maps.xml" shows that the load empties them; both a campaign and a free world
// are tried.
TEST_F(GameStateGames, EveryWorldLoadReplacesTheCampaignMaps) {
  mem->Put("missions/Camp/maps.xml", "<maps><map id=\"M\" image=\"m.tga\"/></maps>");
  // Camp2 gets the same realm and mission lists as Camp, so the maps are the difference that
  // counts.
  mem->Put("missions/Camp2/realms.xml", kCampRealms);
  mem->Put("missions/Camp2/missions.xml", kCampMissions);
  mem->Put("missions/Camp2/note.vqs", "void main(object this) {}");
  for (const char* world : {"missions/Camp2/", "missions/Free/"}) {
    SCOPED_TRACE(world);
    LoadWorldData("missions/Camp/");
    ASSERT_EQ(UICampaign::GetMaps().size(), 1u);
    // An active map is chosen first, so that a choice kept past the load would be noticed.
    UICampaign::SetActiveMap(KOB::Atom("M"));
    ASSERT_NE(UICampaign::GetActiveMap(), nullptr);
    // A world is loaded from the initialised state alone, so the old one has to be unloaded first.
    Done();
    LoadWorldData(world);
    EXPECT_TRUE(UICampaign::GetMaps().empty());
    EXPECT_EQ(UICampaign::GetActiveMap(), nullptr);
    Done();
  }
}

TEST_F(GameStateGames, ACampaignWithoutAnActiveMissionDoesNotStart) {
  // The prerequisite names a mission that does not exist and so cannot be completed, which keeps
  // A, the one mission, from becoming active.
  mem->Put("missions/Camp/missions.xml",
           "<missions><mission id=\"A\"><realm id=\"R1\"/><prerequisite id=\"Nowhere\"/></mission></missions>");
  LoadWorldData("missions/Camp/");
  EXPECT_THROW(StartWorld(), InitException);
  EXPECT_EQ(GetState(), kWorldLoaded);
}

TEST_F(GameStateGames, ALoadedGameKeepsTheMissionResult) {
  LoadWorldData("missions/Camp/");
  StartWorld();
  Complete("A");
  // While this is set, OnGameStarted treats the game as one read from a save: it keeps the
  // mission's result and makes no campaign autosave. In a new game it would put A back to not
  // played.
  Data().loading = true;
  OnGameStarted();
  Data().loading = false;
  EXPECT_EQ(Campaign::FindMission(KOB::Atom("A"))->state, Campaign::Mission::mComplete);
  EXPECT_FALSE(Logged("Campaign autosave"));
}

TEST_F(GameStateGames, SwitchingFromACompletedMissionOnTheSameRealmKeepsTheRealm) {
  // Three missions on one realm, so that a switch can carry the running realm over or return to
  // the stored one, depending on how the last mission ended.
  mem->Put("missions/Camp/missions.xml",
           "<missions><mission id=\"A\"><realm id=\"R1\"/></mission><mission id=\"A2\"><realm id=\"R1\"/></mission>"
           "<mission id=\"A3\"><realm id=\"R1\"/></mission></missions>");
  StartCampaignWorld();
  TAZ::Realm* realm = session->GetRealm();
  TAZ::GameObject* mission = session->GetMissionObject();
  // The speed is saved with the realm and serves as a mark: it tells later which copy of the realm
  // is running.
  session->SetSpeed(2500);
  Complete("A");
  SwitchMission(KOB::Atom("A2"));
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_FALSE(Data().switchingMission);
  EXPECT_EQ(Mission(), "A2");
  // The same realm object runs on, with its speed, while the mission object is replaced by a new
  // one.
  EXPECT_EQ(session->GetRealm(), realm);
  EXPECT_EQ(session->GetTimeFactor(), 2500);
  EXPECT_NE(session->GetMissionObject(), nullptr);
  EXPECT_NE(session->GetMissionObject(), mission);
  EXPECT_EQ(Campaign::FindMission(KOB::Atom("A2"))->state, Campaign::Mission::mNotPlayed);
  // A2 is not complete: the realm file is kept, as A3 still needs the realm.
  EXPECT_TRUE(KOB::FS::Exists(CampaignRealmPath(KOB::Atom("R1")).c_str()));
  // A failed mission does not keep the realm: A3 continues from the stored file, which A left.
  session->SetSpeed(5000);
  // A2 fails at speed 5000. The switch to A3 drops that realm and loads the file stored when A was
  // completed, so the speed is 2500 again.
  Campaign::FindMission(KOB::Atom("A2"))->state = Campaign::Mission::mFailed;
  SwitchMission(KOB::Atom("A3"));
  EXPECT_EQ(Mission(), "A3");
  EXPECT_EQ(session->GetTimeFactor(), 2500);
}

TEST_F(GameStateGames, TheCampaignFolderCarriesARealmAcrossMissionsOnAnother) {
  StartCampaignWorld();
  // Each realm gets its own speed as a mark: 3000 for R1 here and 4000 for R2 below.
  session->SetSpeed(3000);
  Complete("A");
  SwitchMission(KOB::Atom("B"));
  EXPECT_EQ(Mission(), "B");
  EXPECT_EQ(Realm(), "R2");
  // R2 is started fresh and has the normal speed, so nothing of R1's state has leaked into it.
  EXPECT_EQ(session->GetTimeFactor(), 1000);
  // R1 waits for C in the folder.
  EXPECT_TRUE(KOB::FS::Exists(CampaignRealmPath(KOB::Atom("R1")).c_str()));
  // B's autosave keeps its running realm as the folder's current one.
  EXPECT_TRUE(KOB::FS::Exists(CampaignFolder::kCurrent));
  session->SetSpeed(4000);
  Complete("B");
  SwitchMission(KOB::Atom("C"));
  EXPECT_EQ(Mission(), "C");
  EXPECT_EQ(Realm(), "R1");
  // C continues on A's realm with a new mission object; R2 is finished, so its file went again.
  EXPECT_EQ(session->GetTimeFactor(), 3000);
  EXPECT_NE(session->GetMissionObject(), nullptr);
  EXPECT_FALSE(KOB::FS::Exists(CampaignRealmPath(KOB::Atom("R2")).c_str()));
  // This test supplies no SetLightModel script, and the start only logs that and goes on.
  EXPECT_TRUE(Logged("Unable to set the light model because the SetLightModel script function does not exist!")) << Log();
  // The whole folder survives the game's end on disk and opens again.
  ResetUI();
  EndGameCleanup();
  // The pack is closed with the game, so the realm's path is gone until the pack is opened again.
  EXPECT_FALSE(KOB::FS::Exists(CampaignRealmPath(KOB::Atom("R1")).c_str()));
  // With false the existing pack is opened instead of a new one being made, which is why R1 is
  // found in it.
  ASSERT_TRUE(OpenCampaignFolder(false));
  EXPECT_TRUE(KOB::FS::Exists(CampaignRealmPath(KOB::Atom("R1")).c_str()));
  CloseCampaignFolder();
}

TEST_F(GameStateGames, ASwitchToAnUnknownMissionLeavesTheRunningOne) {
  StartCampaignWorld();
  TAZ::Realm* realm = session->GetRealm();
  // Sets up the pause of a mission's intro. The refused switch must still lift it, or the old
  // mission would stand still with nothing left to resume it.
  Data().introPaused = true;
  session->SetPaused(true);
  // An unknown id is no exception here: the call returns and the running game keeps its mission
  // and realm.
  SwitchMission(KOB::Atom("Nowhere"));
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Mission(), "A");
  EXPECT_EQ(session->GetRealm(), realm);
  EXPECT_FALSE(session->IsPaused());
  EXPECT_FALSE(Data().switchingMission);
}

TEST_F(GameStateGames, AFolderThatCannotBeOpenedGivesFalse) {
  // No pack has been made yet, so there is nothing to open, and the call answers false without
  // making one.
  EXPECT_FALSE(OpenCampaignFolder(false));
  // The first letters alone do not make a pack; a file that cannot be read as one is refused and
  // nothing is mounted.
  mem->Put("AppData/CurrentUser/CampaignTemp.dqk", "BPUL but not a pool");
  EXPECT_FALSE(OpenCampaignFolder(false));
  EXPECT_FALSE(KOB::FS::Exists(CampaignFolder::kCurrent));
  // Closing what is not open is no error.
  CloseCampaignFolder();
}

TEST_F(GameStateGames, AChallengeLoadsItsWorldAndStartsItsRealm) {
  KOB::RCPtr<ChallengeMode::ChallengeZV> fx = new ChallengeMode::ChallengeZV;
  // A challenge holds the bare name of its world, and StartChallenge makes the path
  // "missions/Free/" from it.
  fx->world = KOB::Atom("Free");
  fx->realm = KOB::Atom("Plain");
  // Loads the world and starts the realm in one call, so it goes from the initialised state
  // straight to a game that is set up.
  StartChallenge(fx);
  EXPECT_EQ(GetState(), kGameSetUp);
  EXPECT_EQ(GetWorld(), "missions/Free/");
  EXPECT_EQ(Realm(), "Plain");
  EXPECT_EQ(GetCurrentChallenge().Get(), fx.Get());
  EXPECT_EQ(Data().challengeRunState, kChallengeRunning);
  EXPECT_NE(session->GetChallengeObject(), nullptr);
  OnGameStarted();
  ResetUI();
  EndGameCleanup();
  EXPECT_EQ(session->GetChallengeObject(), nullptr);
  Done();
  // Comes after Done, as the challenge can be cleared in the initialised state alone; it outlives
  // both the game and its world.
  ClearChallenge();
  EXPECT_EQ(GetCurrentChallenge().Get(), nullptr);
  EXPECT_EQ(Data().challengeRunState, kChallengeCleared);
  // A challenge whose world is missing stops after taking the challenge, in state 1.
  fx->world = KOB::Atom("Nowhere");
  EXPECT_THROW(StartChallenge(fx), InitException);
  EXPECT_EQ(GetState(), kInitialised);
  // The failed start has already taken the challenge, so it still has to be cleared.
  ClearChallenge();
}

TEST_F(GameStateGames, InitWantsTheGamesSessionAndShutdownClosesIt) {
  // The fixture has already initialised the game state, and Init accepts state 0 alone, so the
  // shared data is put back to its defaults. The session itself lives on in the fixture.
  Data() = Shared{};
  TAZ::GameSession* current = TAZ::GetCurrentSession();
  // Without a current session Init must throw and leave the state at 0, so that it can be tried
  // again once the session is back.
  TAZ::SetCurrentSession(nullptr);
  EXPECT_THROW(Init(), UnexpectedException);
  EXPECT_EQ(GetState(), kNotInitialised);
  TAZ::SetCurrentSession(current);
  Init();
  LoadWorldData("missions/Free/");
  StartWorld();
  // Called without OnGameStarted or ResetUI in between: a game that was set up but did not run is
  // already in the state this wants.
  EndGameCleanup();
  Done();
  Shutdown();
  // Shutdown lets go of the session without deleting it, so the fixture's pointer can still be
  // asked for its realm.
  EXPECT_EQ(Data().session, nullptr);
  EXPECT_EQ(session->GetRealm(), nullptr);
}

}  // namespace
}  // namespace ZUN
