// Game-state tests on worlds made in memory: a free-play world of three realms and a campaign of
// four missions on two realms, over a script fixture with the session natives.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <functional>
#include <string>
#include <vector>
#include "KOB/crDebug.h"
#include "KOB/fs.h"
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

namespace ZUN {

// Gives each game-state test two small worlds in a memory file system and a game state brought up
// to Init. SetUp writes the worlds' files, loads the classes, resets the process-wide state and
// creates the session; TearDown walks the game back down from whatever state the test left it in.
// Debug output and the scripts' Note calls land in one shared log, so a test can check what
// happened and in which order. The small helpers start the campaign world, complete a mission and
// name the current realm and mission.
extern KOB::Debug::Category g_CatGameState;

namespace GameStateTest {

using namespace GameState;


// Written by both Capture and Note, and emptied in SetUp before capturing starts.
inline std::vector<std::string> g_Log;
inline void Capture(const char* line) { g_Log.push_back(line); }

// Takes its one argument off the script stack and has to release it, after its text has been
// copied into the log.
inline KOB::s32 Note(TAZSC::CInterpreter& in) {
  TAZSC::ScriptString* s = in.PopString();
  g_Log.push_back("note " + std::string(TAZSC::ScriptString::TextOf(s)));
  TAZSC::ScriptString::Release(s);
  return TAZSC::kNativeDone;
}
// The declared signature has to match what Note pops: one string and no result.
inline void TestNatives() { TAZSC::RegisterNative(Note, "void Note(string what)"); }

// The default realm is not the first one, so taking the first by mistake would show. Empty gets a
// folder but no grid files.
inline constexpr char kFreeRealms[] =
    "<realms><realm name=\"Plain\" dir=\"Plain\" desc=\"A plain\"/>"
    "<realm name=\"Hill\" dir=\"Hill\" desc=\"A hill\"/>"
    "<realm name=\"Empty\" dir=\"Empty\" desc=\"No grids\"/>"
    "<default realm=\"Hill\"/></realms>";
// The default is R2 while mission A plays on R1, which tells a mission's realm from the world's
// default.
inline constexpr char kCampRealms[] =
    "<realms><realm name=\"R1\" dir=\"R1\" desc=\"First\"/>"
    "<realm name=\"R2\" dir=\"R2\" desc=\"Second\"/><default realm=\"R2\"/></realms>";
// Z (on R1) is not yet available; A, B and C play on R1, R2 and R1 again.
inline constexpr char kCampMissions[] =
    "<missions>"
    "<mission id=\"Z\"><realm id=\"R1\"/><prerequisite id=\"Nowhere\"/></mission>"
    "<mission id=\"A\"><realm id=\"R1\"/><name>First</name><camera_pos>100, 200, 300</camera_pos><camera_lookat>400,500,600</camera_lookat><init filename=\"note.vqs\"/></mission>"
    "<mission id=\"B\"><realm id=\"R2\"/></mission>"
    "<mission id=\"C\"><realm id=\"R1\"/><screen lm=\"dusk\"/></mission>"
    "</missions>";

struct GameStateWorlds : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // Filled in before the base SetUp runs, so that the natives are listed by then; the note
    // scripts need Note.
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjectNatives,
                  TAZSC::RegisterScriptEnvNatives, ZUN::RegisterSessionNatives, TestNatives};
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    TAZ::InitAsyncRandom();
    mem = new KOBTest::MemFS;
    KOB::RCPtr<KOB::CDispatchFS> dispatch = new KOB::CDispatchFS;
    dispatch->Mount(KOB::RCPtr<KOB::IFileSystem>(mem.Get()), "");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    // These class files must be in place before LoadClasses reads the folder below.
    for (const char* c : {"Mission", "Bonus", "Challenge"})
      mem->Put(std::string("classes/") + c + ".sc.xml",
               "<class><static_int id=\"SyncHandle\" value=\"1\"/></class>");
    mem->Put("Data/Scripts/note.vqs", "void main(object this) { Note(\"mission \" + this.class()); }");
    mem->Put("missions/Free/realms.xml", kFreeRealms);
    PutRealm("missions/Free/Plain/");
    PutRealm("missions/Free/Hill/");
    mem->Put("missions/Free/Empty/notes.txt", "no grids");
    mem->Put("missions/Camp/realms.xml", kCampRealms);
    mem->Put("missions/Camp/missions.xml", kCampMissions);
    mem->Put("missions/Camp/note.vqs", "void main(object this) { Note(\"mission \" + this.class()); }");
    PutRealm("missions/Camp/R1/");
    PutRealm("missions/Camp/R2/");
    mem->CreateFolder("AppData");
    mem->CreateFolder("AppData/CurrentUser");
    g_Log.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
    // The category is a global that outlives the test, so TearDown clears this bit again.
    g_CatGameState.flags |= 1;
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", PrepareGameClasses);
    TAZ::RegisterMapFactory();
    TAZ::RegisterSceneParamsFactory();
    TAZ::RegisterPathfindingFactories();
    // State left by an earlier test in the same process is wiped before Init.
    Data() = Shared{};
    Campaign::Clear();
    session = new ZUNGameSession;
    Init();
  }
  void TearDown() override {
    try {
      // Separate ifs, not a chain: each call is meant to bring the state down one step, so that
      // the next condition then holds. A running game passes through all four.
      if (GetState() == kGameRunning) ResetUI();
      if (GetState() == kGameSetUp) EndGameCleanup();
      if (GetState() == kWorldLoaded) Done();
      if (GetState() == kInitialised) Shutdown();
    } catch (const Exception& e) {
      // Recorded as a failure without leaving TearDown, so the globals below are still reset for
      // the next test.
      ADD_FAILURE() << "the game did not end: " << e.GetFile() << " line " << e.GetLine();
    }
    CloseCampaignFolder();
    Data() = Shared{};
    // The session and its objects go before the class manager.
    session->DestroySessionObjects();
    session->End();
    delete session;
    Campaign::Clear();
    TAZ::DestroyMenuManager();
    KOB::UnloadTranslationTables();
    g_CatGameState.flags &= ~1;
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::DestroyThreadManagers();
    TAZ::DoneAsyncRandom();
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }
  // Writes zero-filled grids of fixed sizes: terrain and water take 257*257*2 = 132098 bytes each,
  // type 262144 and road 2097152. The folder must end in a slash, as the file names are appended
  // directly.
  void PutRealm(const std::string& folder) {
    mem->Put(folder + "realm.terrain", std::string(257 * 257 * 2, '\0'));
    mem->Put(folder + "realm.water", std::string(257 * 257 * 2, '\0'));
    mem->Put(folder + "realm.type", std::string(512 * 512, '\0'));
    mem->Put(folder + "realm.road", std::string(2048 * 1024, '\0'));
  }
  std::string Log() const {
    std::string all;
    for (const std::string& l : g_Log) all += l + "\n";
    return all;
  }
  // Looks for the part within single log lines; text running over two lines is not found.
  bool Logged(const std::string& part) const {
    for (const std::string& l : g_Log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string Realm() const { return GetCurrentRealm() ? GetCurrentRealm()->id.GetText() : ""; }
  std::string Mission() const {
    return Data().currentMission ? Data().currentMission->id.GetText() : "";
  }
  void StartCampaignWorld() {
    LoadWorldData("missions/Camp/");
    StartWorld();
    OnGameStarted();
  }
  // Sets the state only. The id must name a mission of the loaded campaign, since the result is
  // used at once.
  static void Complete(const char* id) {
    Campaign::FindMission(KOB::Atom(id))->state = Campaign::Mission::mComplete;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  // Owned by the fixture: created in SetUp, deleted in TearDown.
  ZUNGameSession* session = nullptr;
};

}  // namespace GameStateTest
}  // namespace ZUN
