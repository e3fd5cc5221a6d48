// The game's session and realm: the session objects and their threads, the pause label, the
// post-load step of the classes, the realm saved with its diplomacy and resource log, and the
// natives on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geObject.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRandom.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geScriptable.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfPath.h"
#include "TAZ/pfPathfinder.h"
#include "TAZ/pfStraightLine.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "XJ/xjRenderConfig.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/rules/Diplomacy.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/rules/ResourceLog.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "support/MemFS.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "../NullInterface.h"

namespace ZUN {
namespace {

// Lines from two sources end up here in the order they happen: debug messages through Capture and
// script output through the Note native. The list outlives a single step, so a check for the
// absence of a line means something only after a clear.
std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// The native takes its argument off the interpreter's stack and owns that string until it releases
// it. The "note " prefix keeps script output apart from debug messages, so a search for "note "
// alone tells whether any script has spoken.
KOB::s32 Note(TAZSC::CInterpreter& in) {
  TAZSC::ScriptString* s = in.PopString();
  g_Log.push_back("note " + std::string(TAZSC::ScriptString::TextOf(s)));
  // The text has already been copied into the log line by now, so giving the string up here leaves
  // nothing pointing at it.
  TAZSC::ScriptString::Release(s);
  return TAZSC::kNativeDone;
}
void TestNatives() { TAZSC::RegisterNative(Note, "void Note(string what)"); }

// Each entry is a class name and the inside of its class file, which SetUp wraps in a class
// element. The radii matter to the prestige test: House has 700, Temple 300 and Hut -5, while
// Villa has none of its own and takes House's.
const char* const kClasses[][2] = {
    {"Building", "<static_int id=\"SyncHandle\" value=\"1\"/>"},
    {"House", "<parent id=\"Building\"/><static_int id=\"prestige_radius\" value=\"700\"/>"
              "<member_int id=\"level\"/>"},
    {"Villa", "<parent id=\"House\"/>"},
    {"MediumMonument", "<parent id=\"Building\"/>"},
    {"Obelisk", "<parent id=\"MediumMonument\"/>"},
    {"Coliseum", "<parent id=\"Building\"/>"},
    {"Temple", "<parent id=\"Building\"/><static_int id=\"prestige_radius\" value=\"300\"/>"},
    {"Hut", "<parent id=\"Building\"/><static_int id=\"prestige_radius\" value=\"-5\"/>"},
    {"Mission", "<static_int id=\"SyncHandle\" value=\"1\"/>"},
    {"Bonus", "<static_int id=\"SyncHandle\" value=\"1\"/><member_int id=\"rounds\"/>"},
    {"Challenge", "<static_int id=\"SyncHandle\" value=\"1\"/>"},
};

// Each test gets a fresh file system in memory, freshly loaded classes and a current session in
// which no game has been started. Tests that need a realm call Start on "w/" themselves; the
// others rely on there being none.
struct GameSessionTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // The list is filled before the base set-up is called, so that it is complete by then. Two
    // functions named RegisterSessionNatives are in it, one from each namespace, hence the full
    // qualification.
    registrars = {TAZ::RegisterClassNatives,       TAZ::RegisterObjListNatives,
                  TAZ::RegisterObjectNatives,      TAZSC::RegisterScriptEnvNatives,
                  TAZ::RegisterSessionNatives,     ZUN::RegisterSessionNatives,
                  ZUN::RegisterDiplomacyNatives,   ZUN::RegisterResourceLogNatives,
                  TestNatives};
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    TAZ::InitAsyncRandom();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    for (const auto& c : kClasses)
      mem->Put(std::string("classes/") + c[0] + ".sc.xml",
               std::string("<class>") + c[1] + "</class>");
    mem->Put("Data/Scripts/note.vqs", "void main(object this) { Note(\"thread \" + this.class()); }");
    // The world "w/": flat dry ground as raw grids of 257 samples; saves hold its map, scene and
    // pathfinders.
    PutWorld("w/");
    TAZ::RegisterMapFactory();
    TAZ::RegisterSceneParamsFactory();
    TAZ::RegisterPathfindingFactories();
    g_Log.clear();
    // The echo is switched on before the classes are loaded, so messages from the loading land in
    // g_Log too. Tests that count lines or look for a missing one clear the log first.
    KOB::Debug::SetEchoFunctions(Capture, Capture);
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    // PrepareGameClasses is handed in as the step that runs on the loaded classes; it is what
    // gives "Building" its max_prestige_radius.
    TAZ::LoadClasses("classes", PrepareGameClasses);
    TAZ::RegisterMapFactory();
    TAZ::RegisterSceneParamsFactory();
    TAZ::RegisterPathfindingFactories();
    session = new ZUNGameSession;
    TAZ::SetCurrentSession(session);
  }
  // The order runs from users to what they use: session objects and the game go first, while their
  // classes, threads and files still exist, and the managers follow. The current mission, the
  // current challenge, the property descriptions and the pause label are static state that would
  // otherwise carry over into the next test.
  void TearDown() override {
    session->DestroySessionObjects();
    session->End();
    delete session;
    Campaign::SetCurrentMission(nullptr);
    GameState::SetCurrentChallenge(nullptr);
    ChallengeMode::ClearPropertyDescriptions();
    InGameUI::ShowPaused(false);
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::DestroyThreadManagers();
    TAZ::DoneAsyncRandom();
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }
  // The folder is joined to the file names as it stands, so it must end in a slash. Heights and
  // water take two bytes for each of the 257 by 257 samples, 132098 bytes each, and a file of
  // another length is not a raw grid.
  void PutWorld(const std::string& folder) {
    mem->Put(folder + "realm.terrain", std::string(257 * 257 * 2, '\0'));
    mem->Put(folder + "realm.water", std::string(257 * 257 * 2, '\0'));
    mem->Put(folder + "realm.type", std::string(512 * 512, '\0'));
    mem->Put(folder + "realm.road", std::string(2048 * 1024, '\0'));
  }
  // Looks for the part anywhere in a line, over everything logged since the last clear. An old
  // line satisfies it just as well as a new one.
  bool Logged(const std::string& part) const {
    for (const std::string& l : g_Log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // A null object counts as having no thread, so a caller that expects the thread gets a failed
  // check and not a crash.
  static bool HasThread(TAZ::GameObject* o, const char* name) {
    return o && o->GetScriptable()->HasThread(KOB::Atom(name));
  }
  // Runs every thread that is due at game time 1.
  static void RunThreads() { TAZ::GetThreadManager(TAZ::kGameTime)->AdvanceTo(1); }
  // Gives null when the session has no realm or one of another type. A load replaces the realm, so
  // tests ask again afterwards and do not keep the pointer across it.
  ZUNRealm* Realm() { return dynamic_cast<ZUNRealm*>(session->GetRealm()); }
  // The started game's realm gets a flat terrain with an empty map, its pathfinders and the scene
  // parameters of a new realm, as the script test runner gives its world.
  void GiveRealmAMap() {
    TAZ::Realm* realm = session->GetRealm();
    auto terrain = std::make_unique<TAZ::Terrain>();
    terrain->Allocate(257);
    // The size has to be read here, because the next line moves the terrain into the realm and the
    // local pointer no longer gives access to it. The map is then made exactly as large as the
    // terrain.
    const KOB::s32 size = terrain->GetWorldSize();
    realm->SetTerrain(std::move(terrain));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({size, size, 0})));
    // No file of this name is put into the file system in memory, so no cost table is read from
    // one.
    realm->CreatePathfinders("no-such-costs.ini");
    auto scene = std::make_unique<TAZ::SceneParams>();
    scene->SetNewRealmDefaults();
    realm->SetSceneParams(std::move(scene));
  }
  // Makes the object through the realm as a script would and finds it again by its handle. The map
  // flags are set before Init and SetPos, so they already hold when the house gets its place. The
  // result is null if the object could not be made.
  TAZ::GameObject* NewHouse(const KOB::Point& at) {
    TAZ::GameObject* o =
        TAZ::GameObject::FromHandle(TAZ::CreateObject(session->GetRealm(), "House"));
    if (!o) return nullptr;
    o->SetMapFlags(TAZ::GameObject::kMapNoSurfaces);
    o->Init();
    o->SetPos(at);
    return o;
  }
  // The steps left on an object's path, walked to its end (the path is used up).
  static std::vector<KOB::Point> RemainingSteps(KOB::s32 handle) {
    std::vector<KOB::Point> steps;
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(handle);
    TAZ::IPath* path = o ? o->GetPath() : nullptr;
    // The limit of 1000 steps keeps a path that never reports its end from hanging the test. With
    // no object or no path the loop does not run and the list stays empty.
    for (int i = 0; path && i < 1000; ++i) {
      KOB::Point p;
      KOB::s32 time = 0;
      const int state = path->GetNextStep(p, time);
      // The point is stored before the state is looked at, so the step that ends the path is part
      // of the list as well.
      steps.push_back(p);
      if (state != TAZ::pfInProgress) break;
    }
    return steps;
  }
  // Compiles the body as a function of two objects and runs it. Both parameters are there whether
  // or not the body uses them; a handle left at 0 arrives as an object that names nothing.
  static KOB::s32 Run(const char* body, KOB::s32 a = 0, KOB::s32 b = 0) {
    return TAZSC::Test::RunIntBody("object a, object b", body,
                                   TAZSC::ArgPacker().Object(a).Object(b));
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  // Owned by the fixture: SetUp makes it and TearDown deletes it after ending the game.
  ZUNGameSession* session = nullptr;
};

// One world has a damaged grid and the other has no files at all. Both the global autorun script
// and the world's own would write a note, so a log without "note " shows that neither was started.
TEST_F(GameSessionTest, AWorldThatCannotBeBuiltFailsTheStartAndRunsNoScript) {
  mem->Put("Data/Scripts/autorun.vqs", "void main() { Note(\"autorun\"); }");
  PutWorld("cut/");
  // 1000 bytes in place of 2048 * 1024 = 2097152, with the other three grids left whole, so the
  // road grid alone decides the failure.
  mem->Put("cut/realm.road", std::string(1000, '\0'));
  mem->Put("cut/autorun.vqs", "void main() { Note(\"world\"); }");
  mem->Put("w/autorun.vqs", "void main() { Note(\"world\"); }");
  for (const char* folder : {"cut/", "none/"}) {
    g_Log.clear();
    EXPECT_FALSE(session->Start(folder, 0)) << folder;
    EXPECT_EQ(session->GetRealm(), nullptr) << folder;
    EXPECT_FALSE(Logged("note ")) << folder;
  }
  // The error belongs to the latest start, and the loop ended with "none/". That is why "cut/" is
  // started once more below before its own message is compared.
  EXPECT_EQ(session->GetRealmError(), "Missing realm-heightmap file. (none/realm.terrain)");
  EXPECT_FALSE(session->Start("cut/", 0));
  EXPECT_EQ(session->GetRealmError(),
            "cut/realm.road: damaged or truncated (neither the raw grid nor a whole compressed block of it)");
  // A world that builds starts both scripts and clears the error.
  g_Log.clear();
  ASSERT_TRUE(session->Start("w/", 0));
  EXPECT_NE(Realm(), nullptr);
  EXPECT_EQ(session->GetRealmError(), "");
  EXPECT_TRUE(Logged("note autorun"));
  EXPECT_TRUE(Logged("note world"));
}

TEST_F(GameSessionTest, FreePlayHasABonusObjectOnlyAndTheNativesSayNull) {
  ASSERT_TRUE(session->Start("w/", 0));
  ASSERT_NE(Realm(), nullptr);
  session->CreateBonusObject();
  EXPECT_EQ(Bonuses::GetApplyState(), 2);
  // Each answer takes its own decimal digit, so one number reports them all: a valid bonus gives
  // 10 and its class name 1000, together 1010. A mission would add 1 and a challenge 100.
  const char* body =
      "int r; r = 0; if (mission().IsValid()) r += 1; if (bonus().IsValid()) r += 10;"
      " if (challenge().IsValid()) r += 100; if (bonus().class() == \"Bonus\") r += 1000;"
      " return r;";
  EXPECT_EQ(TAZSC::Test::RunIntBody("", body, TAZSC::ArgPacker()), 1010);
  session->DestroyBonusObject();
  EXPECT_EQ(Bonuses::GetApplyState(), 1);
  EXPECT_EQ(session->GetBonusObject(), nullptr);
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "return ObjToInt(bonus());", TAZSC::ArgPacker()), 0);
  // Destroying what does not exist is harmless.
  session->DestroySessionObjects();
}

// Scripts reach the realm and the session's three objects through natives, and both ways of
// destroying are tried on all four. The refusal has to hold for a list as well as for a single
// object, since the session keeps pointers to them and deletes them itself.
TEST_F(GameSessionTest, ScriptsCannotDestroyTheObjectsTheSessionHolds) {
  ASSERT_TRUE(session->Start("w/", 0));
  session->CreateMissionObject();
  session->CreateBonusObject();
  session->CreateChallengeObject();
  // The addresses are kept from before the scripts run. Comparing them afterwards shows that the
  // very same objects are still held, and not replacements that merely look valid.
  TAZ::GameObject* const held[] = {session->GetRealm(), session->GetMissionObject(),
                                   session->GetBonusObject(), session->GetChallengeObject()};
  // Appended to each body, it counts what is still valid after the attempts: 1 + 10 + 100 + 1000 =
  // 1111 when all four have survived.
  const char* const count =
      " r = 0; if (realm().IsValid()) r += 1; if (mission().IsValid()) r += 10;"
      " if (bonus().IsValid()) r += 100; if (challenge().IsValid()) r += 1000; return r;";
  const struct {
    const char* what;
    const char* body;
  } cases[] = {
      {"object::Destroy",
       "realm().Destroy(); mission().Destroy(); bonus().Destroy(); challenge().Destroy();"},
      {"objlist::Destroy",
       "l.Add(realm()); l.Add(mission()); l.Add(bonus()); l.Add(challenge());"
       " l.Destroy();"},
  };
  for (const auto& c : cases) {
    g_Log.clear();
    EXPECT_EQ(TAZSC::Test::RunIntBody("", std::string("int r; objlist l; ") + c.body + count, TAZSC::ArgPacker()), 1111)
        << c.what;
    const std::string refusal =
        std::string("The session's own object cannot be destroyed in function ") + c.what;
    // The message must come exactly four times, once for each object. A list that gave up after
    // its first refused member would log it only once.
    EXPECT_EQ(std::count_if(g_Log.begin(), g_Log.end(),
                            [&](const std::string& l) {
                              return l.find(refusal) != std::string::npos;
                            }),
              4)
        << c.what;
    EXPECT_EQ(session->GetRealm(), held[0]);
    EXPECT_EQ(session->GetMissionObject(), held[1]);
    EXPECT_EQ(session->GetBonusObject(), held[2]);
    EXPECT_EQ(session->GetChallengeObject(), held[3]);
  }
  // The session goes on with them: an update, a save, and the end that deletes them.
  session->Update(16);
  EXPECT_TRUE(session->Save("game.sav"));
}

TEST_F(GameSessionTest, ACampaignMissionStartsItsInitscriptOnTheMissionObject) {
  // With no current mission the object is still made, but nothing is started on it.
  session->CreateMissionObject();
  EXPECT_FALSE(HasThread(session->GetMissionObject(), "initscript"));  // no campaign
  session->DestroyMissionObject();
  CampaignMission mission;
  mission.initScript = "Data/Scripts/note.vqs";
  // The campaign must have its mission before the object is created, because the script is picked
  // during creation. The session object made without one is destroyed above and made anew.
  Campaign::SetCurrentMission(&mission);
  session->CreateMissionObject();
  ASSERT_NE(session->GetMissionObject(), nullptr);
  EXPECT_TRUE(HasThread(session->GetMissionObject(), "initscript"));
  // Starting the thread does not run it. Its presence is checked first, and only this advance of
  // the game clock lets it write its note.
  RunThreads();
  EXPECT_TRUE(Logged("note thread Mission"));
}

// One challenge with what it should lead to: initArgs is the line the init script logs, and
// threads are the only ones of the five possible names that may exist afterwards.
struct ChallengeCase {
  const char* what;
  std::vector<const char*> restrictions, bonuses;
  const char* initArgs;
  std::vector<const char*> threads;
};

TEST_F(GameSessionTest, AChallengeRunsItsInitScriptAndStartsOneThreadPerProperty) {
  // The script takes five strings whatever the challenge holds, and places without a property are
  // passed as empty text. With the goal and only the bonus "Wood" it logs "init Goal|||Wood|": r0
  // and r1 are empty, then b0, then an empty b1.
  mem->Put("data/Scripts/Challenge/init.vqs",
           "void main(string g, string r0, string r1, string b0, string b1) {"
           " Note(\"init \" + g + \"|\" + r0 + \"|\" + r1 + \"|\" + b0 + \"|\" + b1); }");
  // A property gets a thread only if it has a description naming a script, so every id used in the
  // cases is described here.
  for (const char* id : {"Goal", "NoRoads", "NoTaxes", "Wood", "Stone"})
    ChallengeMode::SetPropertyDescription(KOB::Atom(id), "Data/Scripts/note.vqs", 10, "");
  const ChallengeCase cases[] = {
      {"one bonus, no restriction", {}, {"Wood"}, "init Goal|||Wood|", {"goalscript", "bonusscript0"}},
      {"two of each",
       {"NoRoads", "NoTaxes"},
       {"Wood", "Stone"},
       "init Goal|NoRoads|NoTaxes|Wood|Stone",
       {"goalscript", "restrictionscript0", "restrictionscript1", "bonusscript0", "bonusscript1"}},
      {"one restriction", {"NoRoads"}, {}, "init Goal|NoRoads|||", {"goalscript", "restrictionscript0"}},
  };
  const char* const allThreads[] = {"goalscript", "restrictionscript0", "restrictionscript1",
                                    "bonusscript0", "bonusscript1"};
  for (const ChallengeCase& c : cases) {
    KOB::RCPtr<ChallengeMode::ChallengeZV> fx(new ChallengeMode::ChallengeZV);
    fx->goal = KOB::Atom("Goal");
    for (const char* r : c.restrictions) fx->chosenRestrictions.emplace_back(r);
    for (const char* b : c.bonuses) fx->chosenBonuses.emplace_back(b);
    GameState::SetCurrentChallenge(fx);
    g_Log.clear();
    session->CreateChallengeObject();
    TAZ::GameObject* o = session->GetChallengeObject();
    ASSERT_NE(o, nullptr) << c.what;
    // RunThreads has not been called, so the note can be there only because the init script runs
    // within CreateChallengeObject itself, unlike the property threads.
    EXPECT_TRUE(Logged(std::string("note ") + c.initArgs)) << c.what;
    // All five names are checked, not just the expected ones, so a thread too many fails the case
    // as surely as a missing one. The names are compared as text, not as pointers.
    for (const char* t : allThreads) {
      bool expected = false;
      for (const char* e : c.threads) expected = expected || std::string(e) == t;
      EXPECT_EQ(HasThread(o, t), expected) << c.what << ": " << t;
    }
    session->DestroyChallengeObject();
  }
}

// No init script is put into the file system here, and the goal's thread must start regardless.
// The bonus has no description and is passed over without stopping the rest.
TEST_F(GameSessionTest, ChallengeThreadsStartWithoutInitScriptAndSkipUndescribedProperties) {
  ChallengeMode::SetPropertyDescription(KOB::Atom("Goal"), "Data/Scripts/note.vqs", 0, "");
  KOB::RCPtr<ChallengeMode::ChallengeZV> fx(new ChallengeMode::ChallengeZV);
  fx->goal = KOB::Atom("Goal");
  fx->chosenBonuses.emplace_back("Undescribed");
  GameState::SetCurrentChallenge(fx);
  session->CreateChallengeObject();
  EXPECT_TRUE(HasThread(session->GetChallengeObject(), "goalscript"));
  EXPECT_FALSE(HasThread(session->GetChallengeObject(), "bonusscript0"));
  // Outside a challenge the object has no threads.
  session->DestroyChallengeObject();
  GameState::SetCurrentChallenge(nullptr);
  session->CreateChallengeObject();
  EXPECT_FALSE(HasThread(session->GetChallengeObject(), "goalscript"));
}

TEST_F(GameSessionTest, ResumingHidesThePauseLabelAndPausingLeavesItAlone) {
  // The label belongs to the in-game interface, which the interface host makes from the sample
  // layout (with the tests' page font).
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // EXPECT is used because the lambda returns a value, and the ASSERT macros work only in
    // functions returning void. A file that is not found gives empty text along with the failure.
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  mem->Put("data/doka/InGameInterface.ini", read(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/InGameInterface.ini"));
  mem->Put("ui/doka/Fonts/Sans16b.apf", read(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
  ZUNTest::NullInterface ui;
  ASSERT_TRUE(InGameUI::GetInGameInterface()->IsReady());
  ASSERT_NE(InGameUI::GetInGameInterface(), nullptr);
  // The label stays visible only if it was shown before and the session is being paused: resuming
  // hides it, while pausing never brings it up by itself.
  struct Case {
    bool shownBefore, pause, shownAfter;
  } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}, {false, false, false}};
  for (const Case& c : cases) {
    InGameUI::ShowPaused(c.shownBefore);
    session->SetPaused(c.pause);
    EXPECT_EQ(session->IsPaused(), c.pause);
    EXPECT_EQ(InGameUI::IsPausedShown(), c.shownAfter) << c.shownBefore << c.pause;
  }
}

// The challenge score counts the human player's houses of levels 2 and 3, monuments and one
// coliseum; other players' buildings and other levels count nothing.
TEST_F(GameSessionTest, ChallengeScoreCountsTheHumanPlayersBuildings) {
  ASSERT_TRUE(session->Start("w/", 0));
  auto* realm = session->GetRealm();
  KOB::RCPtr<KOB::IIni> ini;
  const std::string text =
      "[T]\nplrHuman = 2\nChallengeScoreDomus = 10\nChallengeScoreVilla = 100\n"
      "ChallengeScoreMonument = 1000\nChallengeScoreColiseum = 10000\n"
      "ChallengeTimeInSeconds = 3600\nChallengeTimeScorePercent = 50\n";
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
  // The section becomes the table of constants the score is computed from. It makes player 2 the
  // human and gives each kind of building a weight of its own power of ten, so a wrong count shows
  // in the total.
  TAZ::ReadConstantsSection(ini.Get(), "T");
  TAZ::RegisterConstants();
  int x = 1000;
  // Places buildings 300 apart along x so that they do not share a spot. Level 0 means that the
  // member is left alone, which the monuments and coliseums need as their classes declare no
  // level. The lambda returns nothing, as ASSERT_NE requires.
  auto make = [&](const char* cls, KOB::s32 player, KOB::s32 level) {
    TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm, cls));
    ASSERT_NE(o, nullptr) << cls;
    o->SetMapFlags(TAZ::GameObject::kMapNoSurfaces);
    o->Init();
    o->SetPos({x, 1000, 0});
    x += 300;
    o->SetPlayer(player);
    if (level) o->GetClassInstance().SetMemberInt(KOB::Atom("level"), level);
  };
  // Of these six houses the two of level 2 and the one of level 3 count. The Villa of level 3
  // added next counts too, since it descends from House, which makes two of each kind.
  for (KOB::s32 level : {1, 2, 2, 3, 4, 0}) make("House", 2, level);
  make("Villa", 2, 3);
  make("House", 3, 2);
  make("House", 3, 3);
  make("MediumMonument", 2, 0);
  make("Obelisk", 2, 0);
  make("MediumMonument", 1, 0);
  make("Coliseum", 2, 0);
  make("Coliseum", 2, 0);
  make("Coliseum", 4, 0);
  // Half an hour of game time played against a limit of an hour at 50 percent: a bonus of 25.
  session->SetRealTime(0);
  // 18 updates of 1000 ms make 18000 ms of real time, and at this speed a hundred times as much
  // game time: 1800000 ms, or 30 minutes. The assertion pins this down before the score relies on
  // it.
  session->SetSpeed(100000);
  for (KOB::s32 t = 1000; t <= 18000; t += 1000) session->Update(t);
  ASSERT_EQ(session->GetGameTime(), 1800000);
  KOB::RCPtr<ChallengeMode::ChallengeZV> c(new ChallengeMode::ChallengeZV);
  GameState::SetCurrentChallenge(c);
  GameState::ComputeChallengeScore();
  const ChallengeMode::ChallengeZV::Score& s = c->score;
  EXPECT_EQ(s.domusHouses, 2);
  EXPECT_EQ(s.villaHouses, 2);
  EXPECT_EQ(s.monuments, 2);
  EXPECT_EQ(s.domusPoints, 20);
  EXPECT_EQ(s.villaPoints, 200);
  EXPECT_EQ(s.monumentPoints, 2000);
  // Player 2 has two coliseums, yet the points are those of one.
  EXPECT_EQ(s.coliseumPoints, 10000);
  EXPECT_EQ(s.minutesPlayed, 30);
  EXPECT_EQ(s.timeBonusPercent, 25);
  // The points add up to 20 + 200 + 2000 + 10000 = 12220. The time bonus is 50 percent times the
  // unused half of the hour, 25, so the total is 12220 * 125 / 100 = 15275.
  EXPECT_EQ(s.total, 12220 * 125 / 100);
  TAZ::ClearConstants();
}

TEST_F(GameSessionTest, BuildingGetsTheLargestPrestigeRadius) {
  TAZ::IClass* building = TAZ::FindClass(KOB::Atom("Building"));
  ASSERT_NE(building, nullptr);
  // House's 700 wins over Temple's 300, and Hut's -5 cannot lower it.
  EXPECT_EQ(building->GetStaticInt(KOB::Atom("max_prestige_radius")), 700);
  // No class with a radius: 0.
  TAZ::CreateClassManager();
  mem->Put("classes2/Building.sc.xml", "<class><static_int id=\"cost\" value=\"1\"/></class>");
  mem->Put("classes2/Hut.sc.xml", "<class><parent id=\"Building\"/></class>");
  TAZ::LoadClasses("classes2", PrepareGameClasses);
  // The class is looked up again because a new class manager has been created since; the pointer
  // found earlier belongs to the classes before it.
  building = TAZ::FindClass(KOB::Atom("Building"));
  ASSERT_NE(building, nullptr);
  EXPECT_EQ(building->GetStaticInt(KOB::Atom("max_prestige_radius")), 0);
  // Without a "Building" class nothing is added.
  TAZ::CreateClassManager();
  mem->Put("classes3/Hut.sc.xml", "<class><static_int id=\"prestige_radius\" value=\"9\"/></class>");
  TAZ::LoadClasses("classes3", PrepareGameClasses);
  ASSERT_NE(TAZ::FindClass(KOB::Atom("Hut")), nullptr);
  // -1 is what a static int reads as when the class does not have it. It differs from the 0 above,
  // where the member was added with nothing to take a maximum of.
  EXPECT_EQ(TAZ::FindClass(KOB::Atom("Hut"))->GetStaticInt(KOB::Atom("max_prestige_radius")), -1);
}

// Two ways of making a realm are compared. Create leaves both parts empty for a load to fill,
// while the constructor with a name makes them at once, ready for a new game.
TEST_F(GameSessionTest, ARealmMadeForLoadingHasNoDiplomacyOrLogUntilItsPersistReadsThem) {
  std::unique_ptr<ZUNRealm> loading(ZUNRealm::Create());
  EXPECT_EQ(loading->GetDiplomacy(), nullptr);
  EXPECT_EQ(loading->GetResourceLog(), nullptr);
  EXPECT_EQ(loading->GetClassId(), 0x7A756E72u);
  ZUNRealm fresh("w");
  ASSERT_NE(fresh.GetDiplomacy(), nullptr);
  ASSERT_NE(fresh.GetResourceLog(), nullptr);
  // Players 0 to 7 have bits 24 to 31, so player 2 is 1 << 26 = 0x04000000. In a new realm all
  // relations are neutral, which sets all eight bits. Player 8 has no bit left and gives 0.
  EXPECT_EQ(fresh.GetDiplomacy()->GetNeutrals(3), 0xff000000u);
  // The game realm's diplomacy gives objects their player bits.
  EXPECT_EQ(fresh.GetPlayerFlags(2), 0x04000000u);
  EXPECT_EQ(fresh.GetPlayerFlags(8), 0u);
}

TEST_F(GameSessionTest, SaveAndLoadKeepTheRealmsDiplomacyLogAndSessionObjects) {
  ASSERT_TRUE(session->Start("w/", 0));
  session->CreateBonusObject();
  // MakeEnemies works in both directions, SetRelation only from its first player to its second.
  // The checks after the load depend on that difference: relation (2, 3) is 2 while (3, 2) is
  // still 0.
  const char* body =
      "MakeEnemies(0, 1); SetRelation(2, 3, 2);"
      " ResourceLogAdd(bonus(), 100, 7, 5); ResourceLogAdd(bonus(), 200, 7, -3);"
      " ResourceLogAddGlobal(200, 7, 40); return 1;";
  ASSERT_EQ(TAZSC::Test::RunIntBody("", body, TAZSC::ArgPacker()), 1);
  // The handle is noted as a number because the object itself does not survive the load. The
  // object read from the save must come back under the same handle.
  const KOB::s32 bonusHandle = session->GetBonusObject()->GetHandle();
  ASSERT_TRUE(session->Save("game.sav"));
  // The running game's objects go when the load ends it.
  ASSERT_TRUE(session->Load("game.sav"));
  ZUNRealm* realm = Realm();
  ASSERT_NE(realm, nullptr);
  ASSERT_NE(realm->GetDiplomacy(), nullptr);
  EXPECT_EQ(realm->GetDiplomacy()->GetEnemies(0), 0x02000000u);
  EXPECT_EQ(realm->GetDiplomacy()->GetRelation(2, 3), 2);
  EXPECT_EQ(realm->GetDiplomacy()->GetRelation(3, 2), 0);
  auto* log = dynamic_cast<ResourceLog*>(realm->GetResourceLog());
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->GetEntries().size(), 2u);
  EXPECT_EQ(log->GetGlobalEntries().size(), 2u);
  ASSERT_NE(session->GetBonusObject(), nullptr);
  EXPECT_EQ(session->GetBonusObject()->GetHandle(), bonusHandle);
  EXPECT_EQ(session->GetMissionObject(), nullptr);
  // With plus = 5 and minus = -3 the first part is 5 * 100 + 3 = 503. Player 1's enemies add
  // player 0's bit, 0x01000000, so one number covers both the log and the diplomacy.
  const char* check =
      "int plus, minus; ResourceLogGet(bonus(), 0, 7, plus, minus);"
      " return plus * 100 - minus + GetEnemies(1);";
  EXPECT_EQ(TAZSC::Test::RunIntBody("", check, TAZSC::ArgPacker()), 503 + 0x01000000);
}

// A save made before the world is first drawn (the campaign's autosave at the start) keeps the
// render configuration's scene: loaded, it shows the sky and the far plane, not a black world.
TEST_F(GameSessionTest, ASaveBeforeTheFirstFrameKeepsTheConfiguredScene) {
  XJ::RenderConfig& config = XJ::RenderConfig::Get();
  // The configuration is one shared object, so its old values are kept here and put back at the
  // end of the test.
  const KOB::Atom skybox = config.Skybox;
  const float farZ = config.FarZ;
  config.Skybox = KOB::Atom("terrain/sky/test");
  config.FarZ = 850;
  ASSERT_TRUE(session->Start("w/", 0));
  TAZ::SceneParams* scene = Realm()->GetSceneParams();
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->set);
  EXPECT_EQ(scene->skyName, "terrain/sky/test");
  // The scene holds the distance in hundredths of the configuration's unit: 850 becomes 85000.
  EXPECT_EQ(scene->farPlane.ValueAt(0), 85000);
  ASSERT_TRUE(session->Save("early.sav"));
  ASSERT_TRUE(session->Load("early.sav"));
  scene = Realm()->GetSceneParams();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->skyName, "terrain/sky/test");
  EXPECT_EQ(scene->farPlane.ValueAt(0), 85000);
  config.Skybox = skybox;
  config.FarZ = farZ;
}

// A game whose scripts filled the environment (entries, realm-local ones, an object reference
// and named lists) and released one object's handle saves, loads and saves again to the same
// bytes; the loaded game reads back what the scripts wrote.
// A filled script environment, a cleared object and a unit half-way along its path: the loaded
// game saves the same bytes and the unit walks on step for step.
TEST_F(GameSessionTest, AFilledEnvironmentAClearedObjectAndAWalkingUnitSaveLoadAndSaveTheSameBytes) {
  ASSERT_TRUE(session->Start("w/", 0));
  GiveRealmAMap();
  session->CreateBonusObject();
  TAZ::GameObject* house = NewHouse({5025, 5025, KOB::kNoHeight});
  TAZ::GameObject* cleared = NewHouse({9025, 5025, KOB::kNoHeight});
  ASSERT_NE(house, nullptr);
  ASSERT_NE(cleared, nullptr);
  const KOB::s32 houseHandle = house->GetHandle();
  TAZ::GameObject* walker = NewHouse({5025, 9025, KOB::kNoHeight});
  ASSERT_NE(walker, nullptr);
  const KOB::s32 walkerHandle = walker->GetHandle();
  walker->SetPath(session->GetRealm()->GetStraightLinePF()->FindPathTo(
      {5025, 9025, KOB::kNoHeight}, {9025, 9025, KOB::kNoHeight}, TAZ::PathParams{50, 100, 0, 0}));
  ASSERT_NE(walker->GetPath(), nullptr);
  // Three steps are taken before saving, so the save holds a path with a position inside it and
  // not one at its beginning.
  for (int i = 0; i < 3; ++i) {
    KOB::Point p;
    KOB::s32 time = 0;
    ASSERT_EQ(walker->GetPath()->GetNextStep(p, time), TAZ::pfInProgress);
  }
  // The script gives "n1" two values, 3 among the general entries and 7 for the realm, which must
  // not mix. House b joins the list before clear() takes its handle away, so the list holds an
  // entry for an object that can no longer be reached.
  const char* fill =
      "int i; for (i = 0; i < 60; i += 1) EnvWriteInt(\"n\" + int2str(i), i * 3);"
      " EnvWriteString(\"city\", \"Roma\"); EnvWriteObj(\"house\", a);"
      " EnvWriteInt(realm(), \"n1\", 7); EnvObjList(\"houses\").Add(a);"
      " EnvObjList(realm(), \"bonus\").Add(bonus()); EnvObjList(\"houses\").Add(b);"
      " b.clear(); return 1;";
  ASSERT_EQ(Run(fill, houseHandle, cleared->GetHandle()), 1);
  ASSERT_EQ(cleared->GetHandle(), 0);
  EXPECT_FALSE(Logged("No script environment"));

  ASSERT_TRUE(session->Save("game.sav"));
  const std::string saved = mem->Text("game.sav");
  // Walking the path uses it up, so this has to come after the save. For the same reason the
  // loaded game is saved again before its own steps are read.
  const std::vector<KOB::Point> steps = RemainingSteps(walkerHandle);
  ASSERT_GT(steps.size(), 10u);
  ASSERT_TRUE(session->Load("game.sav"));
  ASSERT_TRUE(session->Save("again.sav"));
  // The texts are compared inside EXPECT_TRUE because EXPECT_EQ would print both whole saves on a
  // mismatch.
  EXPECT_TRUE(mem->Text("again.sav") == saved) << "the loaded game saves other bytes";
  EXPECT_EQ(RemainingSteps(walkerHandle), steps);

  // The entries are 59 * 3 = 177 and 1 * 3 = 3. The realm's own "n1" of 7 has not replaced the
  // general one.
  EXPECT_EQ(Run("return EnvReadInt(\"n59\") + EnvReadInt(\"n1\");"), 177 + 3);
  EXPECT_EQ(Run("return EnvReadInt(realm(), \"n1\");"), 7);
  EXPECT_EQ(Run("if (EnvReadString(\"city\") == \"Roma\") return 1; return 0;"), 1);
  EXPECT_EQ(Run("if (EnvReadObj(\"house\") == a) return 1; return 0;", houseHandle), 1);
  // 21 stands for two houses and one bonus. The cleared house is still counted, so loading keeps
  // its entry in the list.
  EXPECT_EQ(Run("return EnvObjList(\"houses\").count() * 10 +"
                " EnvObjList(realm(), \"bonus\").count();"),
            21);
  EXPECT_EQ(Run("return EnvObjList(realm(), \"bonus\").Find(bonus());"), 0);
  EXPECT_NE(TAZ::GameObject::FromHandle(houseHandle), nullptr);
}

// A waypoint path that only its pathfinder's record lists (no walker or lock claims it when the
// game loads) belongs to no one: the load deletes it, and so does a load refused after it.
TEST_F(GameSessionTest, AWaypointPathNoOneClaimsIsFreedByTheLoad) {
  // Reaches the A* search inside the realm's pathfinder, or gives null if either is of another
  // type. It looks the search up anew on each call, since a load brings a new realm with
  // pathfinders of its own.
  const auto search = [this] {
    auto* locks = dynamic_cast<TAZ::DestlockPF*>(Realm()->GetPathfinder());
    return locks ? dynamic_cast<TAZ::AStarPathfinder*>(locks->GetInner()) : nullptr;
  };
  ASSERT_TRUE(session->Start("w/", 0));
  ASSERT_NE(search(), nullptr);
  // The path is built directly on the search and given to no object, so this pointer is its only
  // owner in the running game. It has to be alive during the save for the search to list it.
  auto stray = std::make_unique<TAZ::CPath>(search(), std::vector<KOB::Point>{{100, 100}},
                                            std::vector<KOB::Point>{{100, 100}, {0, 0}},
                                            TAZ::PathParams{60, 500, 0, 0}, false);
  ASSERT_TRUE(session->Save("game.sav"));
  // The path was made with the running realm's search, so it goes before the load ends that realm.
  stray.reset();
  ASSERT_TRUE(session->Load("game.sav"));
  ASSERT_NE(search(), nullptr);
  EXPECT_TRUE(search()->GetLivePaths().empty());
  // Refused at its very end, after the realm was read: the leak checker watches this one.
  const std::string saved = mem->Text("game.sav");
  mem->Put("cut.sav", saved.substr(0, saved.size() - 1));
  EXPECT_FALSE(session->Load("cut.sav"));
}

// A thread that holds one of the environment's named lists (its parameter, across a sleep) holds
// that very list again after the game is saved and loaded: the list keeps what it had, and what
// the thread adds later is in the environment.
TEST_F(GameSessionTest, AThreadsEnvironmentListStaysTheEnvironmentsListThroughALoad) {
  ASSERT_TRUE(session->Start("w/", 0));
  TAZ::ObjList* band = TAZSC::GetScriptEnvironment()->GetNamedList("band");
  // The thread's objlist parameter is a four-byte reference to the list and not a copy of it. That
  // reference is what must lead to the environment's list again after the load.
  const TAZSC::CellRef ref = band->GetRef();
  ASSERT_TRUE(Realm()->GetScriptable()->StartThread(
      false, KOB::Atom("keeper"),
      ":void main(objlist l) { l.Add(realm()); Sleep(1000); l.Add(bonus()); }", 0, 0,
      TAZSC::ArgPacker().Bytes(&ref, 4)));
  // This update lets the thread add the realm and fall asleep, so the save catches it in the
  // middle of its script with the list still in hand.
  session->Update(session->GetRealTime() + 100);
  ASSERT_EQ(Run("return EnvObjList(\"band\").count();"), 1);

  ASSERT_TRUE(session->Save("game.sav"));
  ASSERT_TRUE(session->Load("game.sav"));
  EXPECT_EQ(Run("return EnvObjList(\"band\").count();"), 1);
  // 30 passes of 100 ms make 3000 ms, well beyond the sleep of 1000, so the thread wakes and
  // finishes.
  for (int pass = 0; pass < 30; ++pass) session->Update(session->GetRealTime() + 100);
  EXPECT_FALSE(Realm()->GetScriptable()->HasThread(KOB::Atom("keeper")));
  EXPECT_EQ(Run("return EnvObjList(\"band\").count();"), 2);
  // No bonus object was made in this test, so bonus() names nothing. Adding it still creates an
  // entry, the second one, and Find gives that entry's index 1.
  EXPECT_EQ(Run("return EnvObjList(\"band\").Find(bonus());"), 1);
}

TEST_F(GameSessionTest, ARecordOfTheWrongKindLoadsAsNoLogAndNoDiplomacy) {
  ASSERT_TRUE(session->Start("w/", 0));
  ASSERT_TRUE(session->Save("game.sav"));
  std::string bytes = mem->Text("game.sav");
  // The realm's last two references: the empty log ("rlog", two counts and the window), then
  // the diplomacy ("dipl" and 80 values). Swapped, each slot receives the other's kind.
  const std::string logRecord = std::string("golr") + std::string(12, '\0');
  // The log record is mostly zeros, so the search also asks for the tag that follows it. This
  // makes sure that the two records stand next to each other before they are exchanged.
  const std::size_t at = bytes.find(logRecord + "lpid");
  ASSERT_NE(at, std::string::npos);
  // The tag and 80 values of four bytes make 4 + 320 = 324, and the log before it takes 4 + 12 =
  // 16. The swap keeps the total of 340 bytes, so everything after it stays in place.
  const std::string dipl = bytes.substr(at + 16, 324);
  bytes.replace(at, 16 + 324, dipl + logRecord);
  mem->Put("swapped.sav", bytes);
  ASSERT_TRUE(session->Load("swapped.sav"));
  ASSERT_NE(Realm(), nullptr);
  EXPECT_EQ(Realm()->GetResourceLog(), nullptr);
  EXPECT_EQ(Realm()->GetDiplomacy(), nullptr);
  // Its natives then report instead of reaching through null.
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "return GetEnemies(0) + 1;", TAZSC::ArgPacker()), 1);
  EXPECT_TRUE(Logged("GetEnemies called without a game realm"));
}

TEST_F(GameSessionTest, ASessionObjectSlotNamingAnObjectOwnedElsewhereFailsTheLoad) {
  ASSERT_TRUE(session->Start("w/", 0));
  ASSERT_TRUE(session->Save("game.sav"));
  const std::string bytes = mem->Text("game.sav");
  // The three empty slots at the end of the session's objects: "inva" each, little-endian.
  const std::size_t at = bytes.rfind("avniavniavni");
  ASSERT_NE(at, std::string::npos);
  // The bonus slot refers back to one of the first objects read (the realm among them).
  for (KOB::s32 index = 0; index < 4; ++index) {
    std::string bad = bytes;
    // Builds the tag followed by the index in the machine's own byte order, as the save has it.
    // These 8 bytes replace a slot of 4, so the file grows by 4 and the last slot moves along.
    const std::string repeat = std::string("acse") + std::string(reinterpret_cast<char*>(&index), 4);
    // The slots stand in the order mission, bonus, challenge, 4 bytes each, so the bonus starts at
    // at + 4. Accepting the reference would leave one object with two owners.
    bad.replace(at + 4, 4, repeat);
    mem->Put("bad.sav", bad);
    EXPECT_FALSE(session->Load("bad.sav")) << index;
    EXPECT_EQ(session->GetBonusObject(), nullptr) << index;
    EXPECT_EQ(session->GetRealm(), nullptr) << index;
  }
  // The untouched save must load after the four refusals, so nothing of them may be left in the
  // session.
  EXPECT_TRUE(session->Load("game.sav"));
}

TEST_F(GameSessionTest, AFailedLoadLeavesNoSessionObjectsBehind) {
  ASSERT_TRUE(session->Start("w/", 0));
  session->CreateBonusObject();
  ASSERT_TRUE(session->Save("game.sav"));
  std::string bytes = mem->Text("game.sav");
  // One cut takes the last byte, so nearly everything has been read when the load fails; the other
  // stops it half-way.
  for (std::size_t keep : {bytes.size() - 1, bytes.size() / 2}) {
    mem->Put("cut.sav", bytes.substr(0, keep));
    // A running mission object is made before each attempt, although the save has none. Its
    // absence afterwards shows that a failed load also clears what the session held before.
    session->CreateMissionObject();
    EXPECT_FALSE(session->Load("cut.sav")) << keep;
    EXPECT_EQ(session->GetMissionObject(), nullptr) << keep;
    EXPECT_EQ(session->GetBonusObject(), nullptr) << keep;
    EXPECT_EQ(session->GetRealm(), nullptr) << keep;
  }
  // The whole save still loads afterwards.
  ASSERT_TRUE(session->Load("game.sav"));
  EXPECT_NE(session->GetBonusObject(), nullptr);
}

// Each bad call: its script error, and the value it gives.
TEST_F(GameSessionTest, NativesRefusePlayersOutsideTheTableAndBadPointers) {
  ASSERT_TRUE(session->Start("w/", 0));
  // Cases with an output variable set p to 4 first and expect 4 back: a refused call leaves the
  // caller's variables as they were. In the descriptor case the object is invalid too, and the bad
  // reference must still be reported.
  struct Case {
    const char* body;
    KOB::s32 result;
    const char* error;
  } cases[] = {
      {"return GetEnemies(8);", 0, "GetEnemies called with invalid player 8"},
      {"return GetEnemies(-1);", 0, "GetEnemies called with invalid player -1"},
      {"return PlayerMask(32);", 0, "PlayerMask called with invalid player 32"},
      {"SetRelation(0, 9, 1); return GetRelation(0, 1);", 0, "SetRelation called with invalid player 9"},
      {"return GetRelation(0x7fffffff, 0);", 0, "GetRelation called with invalid player 2147483647"},
      {"MakeEnemies(-8, 1); return GetEnemies(1);", 0, "MakeEnemies called with invalid player -8"},
      {"MakeNeutrals(1, 8); return 5;", 5, "MakeNeutrals called with invalid player 8"},
      {"object o; return o.GetEnemies();", 0, "Invalid object in function object::GetEnemies"},
      {"object o; ResourceLogAdd(o, 1, 1, 1); return 2;", 2,
       "Invalid object in function objectAddResourceLogEntry"},
      {"object o; int p; intarrfixed e; p = 4; ResourceLogGet(o, 0, 1, p, e[0]); return p;", 4,
       "Invalid descriptor in ResourceLogGet"},
      {"object o; int p, m; p = 4; ResourceLogGet(o, 0, 1, p, m); return p;", 4,
       "Invalid object in function object::GetResourceLog"},
  };
  for (const Case& c : cases) {
    g_Log.clear();
    // The body runs to its end after the error, so a refused native only logs and gives its
    // neutral value; it does not stop the script.
    EXPECT_EQ(TAZSC::Test::RunIntBody("", c.body, TAZSC::ArgPacker()), c.result) << c.body;
    EXPECT_TRUE(Logged(c.error)) << c.body;
  }
  // Nothing was written: every relation is still 0.
  for (KOB::s32 p = 0; p < 8; ++p) EXPECT_EQ(Realm()->GetDiplomacy()->GetEnemies(p), 0u) << p;
}

// Start is not called here, so the session has no realm. Natives with a result give 0, and one
// without lets the script go on to return 3.
TEST_F(GameSessionTest, NativesWithoutAGameRealmReportAndGiveTheNeutralValue) {
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "return GetEnemies(0);", TAZSC::ArgPacker()), 0);
  EXPECT_TRUE(Logged("GetEnemies called without a game realm"));
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "ResourceLogTrim(5); return 3;", TAZSC::ArgPacker()), 3);
  EXPECT_TRUE(Logged("ResourceLogTrim called without a game realm"));
}

TEST_F(GameSessionTest, ObjectEnemiesFollowTheObjectsPlayer) {
  ASSERT_TRUE(session->Start("w/", 0));
  session->CreateBonusObject();
  const char* body =
      "object b; b = bonus(); MakeEnemies(2, 5); b.SetPlayer(5); return b.GetEnemies();";
  // The object belongs to player 5, whose only enemy is player 2, hence player 2's bit.
  EXPECT_EQ(TAZSC::Test::RunIntBody("", body, TAZSC::ArgPacker()), 0x04000000);
  // An object given a player outside the table is refused.
  g_Log.clear();
  // The object accepts player 9 without complaint. The check comes when its enemies are looked up,
  // and gives 0 with an error in place of a read outside the table.
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "bonus().SetPlayer(9); return bonus().GetEnemies();",
                                    TAZSC::ArgPacker()),
            0);
  EXPECT_TRUE(Logged("object::GetEnemies called with invalid player 9"));
}

}  // namespace
}  // namespace ZUN
