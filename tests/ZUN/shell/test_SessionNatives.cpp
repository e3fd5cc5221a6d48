// The session and interface natives: game speed and pause, quick save and load, world and realm
// requests, notifications without a realm, and the text helpers.
#include <gtest/gtest.h>

#include <string>

#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SessionNatives.h"
#include "support/MemFS.h"

namespace ZUN {
namespace {

// Runs short script bodies through the registered natives and checks what they leave behind: the
// returned int, the requests in GameRun, the state of the session and the number of pending
// messages. Files come from an in-memory file system set as the root, so a test decides which
// worlds and realms exist. Requests and GameState are shared by the whole process, so SetUp and
// TearDown both reset them. A session exists once a test calls Session(); tests that don't call it
// run the natives without one.
struct SessionNativesTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, TAZ::RegisterObjectNatives,
                  TAZ::RegisterConstantNatives, SessionNatives::Register, InGameUI::RegisterNatives};
    ScriptFixture::SetUp();
    // mem stays a handle on the very file system that becomes the root, so files a test puts in
    // later are seen by the natives it runs.
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    GameState::Data() = GameState::Shared{};
    GameRun::ResetRequests();
    FlushPendingMessages();
  }
  void TearDown() override {
    // Null when the test made no session. The session is ended before it is deleted, and the
    // GameState reset that follows drops the second pointer to it.
    if (session) {
      session->End();
      delete session;
    }
    GameState::Data() = GameState::Shared{};
    GameRun::ResetRequests();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  ZUNGameSession* Session() {
    // Creates the session on the first call and stores the same pointer in GameState, where the
    // natives look for it, and in the fixture, which owns and deletes it. Later calls return that
    // one, so state carries over between the cases of a test.
    if (!session) GameState::Data().session = session = new ZUNGameSession;
    return session;
  }
  // The body must return an int, which is why callers interested in side effects alone append
  // "return 0;".
  KOB::s32 Run(const std::string& body) {
    return TAZSC::Test::RunIntBody("", body, TAZSC::ArgPacker());
  }
  // Compares inside the script and brings the answer back as 1 or 0, since Run returns ints. The
  // text is pasted into a string literal unescaped, so it must hold no quote or backslash.
  bool Gives(const std::string& expr, const std::string& text) {
    return Run("if (" + expr + " == \"" + text + "\") return 1; return 0;") == 1;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  ZUNGameSession* session = nullptr;
};

// The session clamps speed to 100..100000: 50 becomes 100 and 200000 becomes 100000. From 1000 a
// step up gives 1200 and a step down 800, while a step down at 100 stays there. The toggle goes
// from 1000 to 10000 and back.
TEST_F(SessionNativesTest, SpeedNativesKeepTheSessionsBounds) {
  struct Case {
    const char* what;
    const char* call;
    int start, expect;
  } const cases[] = {
      {"below the lower bound", "SetTimeFactor(50);", 1000, 100},
      {"above the upper bound", "SetTimeFactor(200000);", 1000, 100000},
      {"in range", "SetTimeFactor(2500);", 1000, 2500},
      {"speed up", "GameSpeedUp();", 1000, 1200},
      {"slow down", "GameSpeedDown();", 1000, 800},
      {"slow down at the bound", "GameSpeedDown();", 100, 100},
      {"high speed from normal", "ToggleHighSpeed();", 1000, 10000},
      {"normal from high speed", "ToggleHighSpeed();", 10000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one session, so the start speed is set anew or the previous case's result
    // would leak in.
    Session()->SetSpeed(c.start);
    Run(std::string(c.call) + " return 0;");
    EXPECT_EQ(Session()->GetTimeFactor(), c.expect);
    EXPECT_EQ(Run("return GetTimeFactor();"), c.expect);
  }
}

TEST_F(SessionNativesTest, ClockNativesWithoutASessionGiveZeroAndDoNothing) {
  // One sum covers the three getters: a 5000 or 7 kept from the setters would make it differ from
  // 0.
  EXPECT_EQ(Run("SetTimeFactor(5000); GameSpeedUp(); ToggleHighSpeed(); SetOverrideTimeStep(7);"
                " return GetTimeFactor() + GetTime() + GetOverrideTimeStep();"),
            0);
}

TEST_F(SessionNativesTest, OverrideTimeStepRoundTrips) {
  Session();
  EXPECT_EQ(Run("SetOverrideTimeStep(40); return GetOverrideTimeStep();"), 40);
  EXPECT_EQ(Run("SetOverrideTimeStep(0); return GetOverrideTimeStep();"), 0);
}

TEST_F(SessionNativesTest, TogglePauseTwiceRestoresThePauseState) {
  for (bool start : {false, true}) {
    SCOPED_TRACE(start);
    Session()->SetPaused(start);
    Run("TogglePause(); return 0;");
    EXPECT_EQ(Session()->IsPaused(), !start);
    Run("TogglePause(); return 0;");
    EXPECT_EQ(Session()->IsPaused(), start);
  }
}

TEST_F(SessionNativesTest, QuickSaveAndLoadRequestTheQuickSaveFile) {
  Run("QuickSave(); return 0;");
  EXPECT_TRUE(GameRun::GetRequests().save);
  EXPECT_FALSE(GameRun::GetRequests().saveNotice);
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/savegame.zun");
  // Without this reset the path checked after QuickLoad could be the one QuickSave left.
  GameRun::ResetRequests();
  Run("QuickLoad(); return 0;");
  EXPECT_TRUE(GameRun::GetRequests().load);
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/savegame.zun");
}

TEST_F(SessionNativesTest, QuitAndMainMenuFlag) {
  Run("quit(); return 0;");
  EXPECT_TRUE(GameRun::GetRequests().quit);
  EXPECT_EQ(Run("SetMainMenu(true); if (IsMainMenu()) return 1; return 0;"), 1);
  EXPECT_EQ(Run("SetMainMenu(false); if (IsMainMenu()) return 1; return 0;"), 0);
}

// A listed world is requested by its one folder name, however the file system's spellings name
// it; a name of no world does nothing and reports nothing; a world that is not listed, which its
// saves could not name, is refused with a report.
TEST_F(SessionNativesTest, ChangeWorldRequestsAListedWorldByItsOneFolderName) {
  // Good is a listed world, with realms.xml in a folder directly under missions. Deep has the file
  // one level too low, Bare lacks it, and Outside has it but lies beside missions.
  mem->Put("missions/Good/realms.xml", "<realms/>");
  mem->Put("missions/Good/Deep/realms.xml", "<realms/>");
  mem->Put("missions/Bare/readme.txt", "x");
  mem->Put("Outside/realms.xml", "<realms/>");
  struct Case {
    const char* world;
    const char* requested;  // the world path requested; null: none
    bool reported;
  } const cases[] = {
      {"", nullptr, false},
      {"missions/Good", "missions/Good/", false},
      {"Missions/Good/", "Missions/Good/", false},
      {"./Missions/Good", "Missions/Good/", false},
      {"MISSIONS/good/", "MISSIONS/Good/", false},
      {"Missions\\Good\\", "Missions/Good/", false},
      {".\\missions\\Good", "missions/Good/", false},
      {"missions/Bare", nullptr, false},
      {"missions/Missing", nullptr, false},
      {"missions//Good", nullptr, false},
      {"missions/Good//", nullptr, false},
      {"missions/Good/realms.xml", nullptr, false},
      {"missions/Good/Deep", nullptr, true},
      {"Outside", nullptr, true},
      {"../missions/Good", nullptr, true},
      {"missions/../missions/Good", nullptr, true},
      {"/missions/Good", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    GameRun::ResetRequests();
    const std::size_t pending = GetPendingMessageCount();
    std::string literal;  // the name as a script's string literal
    for (const char ch : std::string(c.world)) {
      if (ch == '\\') literal += '\\';
      literal += ch;
    }
    Run("ChangeWorld(\"" + literal + "\"); return 0;");
    EXPECT_EQ(GameRun::GetRequests().changeWorld, c.requested != nullptr);
    // The expected path is null where no request is due, and a null pointer must not be compared
    // with a string.
    if (c.requested) {
      EXPECT_EQ(GameRun::GetRequests().worldPath, c.requested);
    }
    // Messages pile up over the cases, so the count is compared with the one taken just before the
    // call.
    EXPECT_EQ(GetPendingMessageCount(), pending + (c.reported ? 1 : 0));
  }
}

TEST_F(SessionNativesTest, StartRealmRequestsAListedRealmAndReportsAnUnknownOne) {
  mem->Put("w/N/realm.txt", "x");
  mem->Put("w/realms.xml",
           "<realms><realm name=\"North\" dir=\"N\" desc=\"n\"/><default realm=\"North\"/></realms>");
  // The checks below mean nothing without a loaded list, so a failed load stops the test here.
  ASSERT_TRUE(GameState::Data().realms.Load("w/realms.xml"));
  const std::size_t pending = GetPendingMessageCount();
  // The unknown realm goes first, while no switch is requested yet; after North the flag would
  // already be set.
  Run("StartRealm(\"South\"); return 0;");
  EXPECT_FALSE(GameRun::GetRequests().switchRealm);
  EXPECT_EQ(GetPendingMessageCount(), pending + 1);
  Run("StartRealm(\"North\"); return 0;");
  EXPECT_TRUE(GameRun::GetRequests().switchRealm);
  EXPECT_EQ(GameRun::GetRequests().realm, KOB::Atom("North"));
  EXPECT_EQ(GetPendingMessageCount(), pending + 1);
}

TEST_F(SessionNativesTest, NotificationsWithoutARealmGiveTheNullObject) {
  EXPECT_EQ(Run("return ObjToInt(AddNotification(\"Note\"));"), 0);
  EXPECT_EQ(Run("return ObjToInt(FindNotification(\"Note\"));"), 0);
  // The object o is declared but not assigned, so all three natives receive the null object.
  EXPECT_EQ(Run("object o; DeleteNotification(o); OpenNotification(o);"
                " if (IsNotificationOpened(o)) return 1; return 0;"),
            0);
}

TEST_F(SessionNativesTest, InvalidObjectsOfThePanelNativesAreReportedOrIgnored) {
  struct Case {
    // Every call gets an unassigned object o: ShowInfoPanel accepts it silently, the other three
    // add one message apiece.
    const char* call;
    std::size_t reports;
  } const cases[] = {
      {"ShowInfoPanel(o);", 0},
      {"ChooseTarget(o, \"House\");", 1},
      {"ShowTradeRoutes(o);", 1},
      {"ViewTradeRoutes(o);", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::size_t pending = GetPendingMessageCount();
    Run(std::string("object o; ") + c.call + " return 0;");
    EXPECT_EQ(GetPendingMessageCount(), pending + c.reports);
  }
}

// Without an interface, sound or render device the panel natives answer as no window were open.
TEST_F(SessionNativesTest, PanelNativesWithoutAnInterfaceDoNothing) {
  const std::size_t pending = GetPendingMessageCount();
  // The 7 comes from the last statement, so receiving it shows that the calls before it all came
  // back.
  EXPECT_EQ(Run("ToggleInGameInterface(); ShowInGameInterface(true); ShowEditorInterface(true);"
                " HideInfoPanel(); ShowOptions(true); ShowEconomy(false); SetBlinking(3, true, 0);"
                " ShowInGameMainMenu(true); CloseCurrentNotification(); NotificationsShow(true);"
                " EnableIME(true); return 7;"),
            7);
  EXPECT_EQ(GetPendingMessageCount(), pending);
}

// TranslationId reads the number in the first bracket and gives 0 for plain text or a non-number
// such as x7. TinyToInfopanel lowercases the whole path, then replaces the first "tiny", so in
// Data/TINY/Tiny.ini the folder changes and the file name stays. SortNames splits at commas and
// spaces, drops duplicates and puts capitals before small letters, hence B before a.
TEST_F(SessionNativesTest, TextHelpers) {
  EXPECT_EQ(SessionNatives::TranslationId("[[84][Toggle speed][]]"), 84);
  EXPECT_EQ(SessionNatives::TranslationId("Toggle speed"), 0);
  EXPECT_EQ(SessionNatives::TranslationId("[[x7][Word][]]"), 0);
  EXPECT_EQ(SessionNatives::TinyToInfopanel("Data/Layouts/TinyHouse.ini"),
            "data/layouts/infopanelhouse.ini");
  EXPECT_EQ(SessionNatives::TinyToInfopanel("Data/TINY/Tiny.ini"), "data/infopanel/tiny.ini");
  EXPECT_EQ(SessionNatives::TinyToInfopanel("Data/Big.INI"), "data/big.ini");
  EXPECT_EQ(SessionNatives::SortNames("b, a,c  a"), "a, b, c");
  EXPECT_EQ(SessionNatives::SortNames(" ,, "), "");
  EXPECT_EQ(SessionNatives::SortNames("B,a"), "B, a");
}

// The same helpers reached through their script names, so that registration and string passing are
// covered too.
TEST_F(SessionNativesTest, TextNativesFromScripts) {
  EXPECT_EQ(Run("return GetTranslationId(\"[[84][Toggle speed][]]\");"), 84);
  EXPECT_EQ(Run("return GetTranslationId(\"plain\");"), 0);
  EXPECT_TRUE(Gives("sTinyInfopanel(\"Layouts/TinyFarm.ini\")", "layouts/infopanelfarm.ini"));
  EXPECT_TRUE(Gives("SortList(\"b a,c, a\")", "a, b, c"));
  EXPECT_TRUE(Gives("GetKeyName(\"NoSuchFunction\")", ""));
  EXPECT_EQ(Run("UseAltLanguage(true); if (IsAltLanguage()) return 1; return 0;"), 0);
}

}  // namespace
}  // namespace ZUN
