// The message dialogs with the sample layouts: scripts waiting in the message functions on the
// interface host over the null device, answered by the boxes' buttons, with the interface queue's
// timed messages delivered by an injected clock; the pause of the game, a layout that fails, two
// boxes in turn, a thread that ends first, the end of the campaign after its last mission; the OK
// box of the front end; and one box drawn in memory against its golden image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "../../DOKA/MemDesktop.h"
#include "../NullInterface.h"
#include "support/Golden.h"
#include "support/MemFS.h"

namespace {

namespace UI = ZUN::InGameUI;
using DOKA::CMessageDlg;
using KOB::s32;
using KOB::u32;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const kMessageLayouts[] = {"MessageOk",      "EndMissionWin",   "EndMissionLose",
                                       "EndMissionWin2", "EndMissionLose2", "EndCampaign"};

// The interface's and the boxes' layouts of the sample data with the tests' page font.
void PutLayouts(KOBTest::MemFS& mem) {
  const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
  std::vector<std::string> names = {"InGameInterface", "GalleryStyles", "mainmenu_zv", "minimap",
                                    "MessageStyles", "OkMsgBox"};
  names.insert(names.end(), std::begin(kMessageLayouts), std::end(kMessageLayouts));
  for (const std::string& name : names) mem.Put("data/doka/" + name + ".ini", ReadFile(doka + name + ".ini"));
  const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
  for (const char* name : {"Sans14", "Sans14b", "Sans16b"}) mem.Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
}

std::vector<s32> g_Got;

// "void GotInt(int n)": what the scripts under test answer.
s32 GotInt(TAZSC::CInterpreter& in) {
  g_Got.push_back(in.PopInt());
  return TAZSC::kNativeDone;
}
void RegisterGot() { TAZSC::RegisterNative(GotInt, "void GotInt(int n)"); }

struct MessageBoxTest : TAZSC::Test::ScriptFixture {
  KOB::RCPtr<KOBTest::MemFS> mem{new KOBTest::MemFS};
  std::unique_ptr<ZUNTest::NullInterface> ui;
  ZUN::ZUNGameSession session;
  std::vector<TAZSC::CInterpreter*> running;
  std::vector<std::vector<KOB::u8>> code;

  void SetUp() override {
    registrars = {ZUN::RegisterMessageBoxNatives, ZUN::Campaign::RegisterScriptFunctions, RegisterGot};
    ScriptFixture::SetUp();
    PutLayouts(*mem);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    ui = std::make_unique<ZUNTest::NullInterface>(1024, 768);
    TAZ::SetCurrentSession(&session);
    ZUN::GameRun::ResetRequests();
    g_Got.clear();
  }
  void TearDown() override {
    UI::CloseMessageBox();
    for (TAZSC::CInterpreter* in : running) in->Destroy();
    ui.reset();
    TAZ::SetCurrentSession(nullptr);
    ZUN::GameRun::ResetRequests();
    ZUN::Campaign::Clear();
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }

  // Starts "void f() {body}" and runs it until it finishes or waits.
  TAZSC::CInterpreter* Start(const std::string& body) {
    const std::string source = "void f() {" + body + "}";
    code.push_back(TAZSC::CompileScriptSource("test.vqs", source.c_str(), nullptr));
    EXPECT_FALSE(code.back().empty()) << body;
    TAZSC::CInterpreter* in = TAZSC::CInterpreter::Create();
    running.push_back(in);
    EXPECT_EQ(in->Call(code.back().data(), nullptr, 0), nullptr);
    in->Execute(1000000);
    return in;
  }
  // One wake of a waiting script after its 250 ms; true when it finished.
  static bool Poll(TAZSC::CInterpreter* in) {
    EXPECT_EQ(in->GetSleepTime(), 250u);
    in->Execute(1000000);
    return in->GetRunState() == TAZSC::kRunFinished;
  }
  static bool Waiting(TAZSC::CInterpreter* in) { return in->GetRunState() != TAZSC::kRunFinished; }

  CMessageDlg* Box() {
    return DOKA::QueryClass<CMessageDlg>(UI::GetInGameInterface()->GetMessageBoxWindow());
  }
  static void Command(DOKA::CWindow* window, s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(id);
    window->HandleMessage(&m);
  }
  static std::string TextOf(CMessageDlg* box, s32 id) {
    DOKA::CUITextEx* t = box->GetControl<DOKA::CUITextEx>(id);
    if (!t) return "<none>";
    std::string out;
    for (const char16_t* p = t->GetTextW(); *p; ++p) out += *p == u'\r' ? ' ' : char(*p);
    return out;
  }
  // The interface's queue driven by an injected clock: the box's message of that code, and the
  // delivery of everything due ms after it was posted.
  static DOKA::CMessageHeap* Queue() { return ZUN::GetTerminal()->GetQueue(); }
  DOKA::CMessage* Queued(u32 code) { return Queue()->FindMessage(Box(), code, nullptr, nullptr); }
  // The box's timers of those codes that are due ms after postTime, delivered to it in order of
  // their due times (the rest of the queue runs on the real clock).
  void RunClock(u32 postTime, u32 ms, std::initializer_list<u32> codes) {
    for (;;) {
      DOKA::CMessage* next = nullptr;
      for (u32 code : codes)
        if (DOKA::CMessage* m = Box() ? Queued(code) : nullptr)
          if (s32(postTime + ms - m->dueTime) >= 0 && (!next || s32(m->dueTime - next->dueTime) < 0)) next = m;
      if (!next) return;
      DOKA::CMessage copy = *next;
      next->Cancel();
      Box()->HandleMessage(&copy);
    }
  }
};

// Each function opens its kind; the box shows the script's texts; kinds 2 to 6 pause the game
// until the box goes; every button writes its answer, which the waiting script returns.
TEST_F(MessageBoxTest, TheButtonsAnswerTheWaitingScript) {
  const struct {
    const char* call;
    s32 kind;
    s32 button;
    s32 answer;
  } cases[] = {
      {"MessageBoxOk(\"Notice\", \"Granary full\")", 1, 4096, 5},
      {"CampaignMissionEndMessage(false, \"Notice\", \"Granary full\")", 3, 4097, 3},
      {"CampaignMissionEndMessage(false, \"Notice\", \"Granary full\")", 3, 4098, 4},
      {"CampaignMissionEndMessage2(true, \"Notice\", \"Granary full\")", 4, 4099, 1},
      {"CampaignMissionEndMessage2(false, \"Notice\", \"Granary full\")", 5, 4097, 3},
      // An unknown button closes without an answer: the box's end answers "closed".
      {"CampaignMissionEndMessage2(false, \"Notice\", \"Granary full\")", 5, 4200, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " button " + std::to_string(c.button));
    g_Got.clear();
    session.SetPaused(false);
    TAZSC::CInterpreter* in = Start(std::string("GotInt(") + c.call + ");");
    ASSERT_TRUE(Waiting(in));
    ASSERT_NE(Box(), nullptr);
    EXPECT_TRUE(Box()->IsLoaded());
    EXPECT_EQ(Box()->GetRequest().kind, c.kind);
    EXPECT_EQ(TextOf(Box(), CMessageDlg::kIdTitle), "Notice");
    EXPECT_EQ(TextOf(Box(), CMessageDlg::kIdMessage), "Granary full");
    EXPECT_EQ(session.IsPaused(), c.kind != 1);
    // The box stands in the message placeholder, as tall as its message needs.
    const DOKA::Rect place =
        UI::GetInGameInterface()->GetControl<DOKA::CUIControl>(DOKA::CInGameInterfaceDlg::kIdPlaceMessageBox)->Bounds();
    EXPECT_EQ(Box()->Bounds().top, place.top);
    EXPECT_EQ(Box()->Bounds().left - place.left, place.right - Box()->Bounds().right);
    EXPECT_FALSE(Poll(in));
    Command(Box(), c.button);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_FALSE(session.IsPaused());
    EXPECT_TRUE(Poll(in));
    EXPECT_EQ(g_Got, std::vector<s32>{c.answer});
  }
}

// Bracketed title and message texts show in the current language in every kind, the mission and
// campaign ends included; plain texts stay as they are.
TEST_F(MessageBoxTest, BracketedTextsAreTranslatedInEveryKind) {
  const struct {
    const char* call;
    s32 kind;
  } cases[] = {
      {"MessageBoxOk", 1},
      {"CampaignMissionEndMessage(true, ", 2},
      {"CampaignMissionEndMessage2(false, ", 5},
      {"CampaignEndMessage", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string call = std::string(c.call).back() == ' '
                                 ? std::string(c.call)
                                 : std::string(c.call) + "(";
    Start("GotInt(" + call + "\"[[9996][The end][]]\", \"[[9997][All is built][]]\"));");
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetRequest().kind, c.kind);
    EXPECT_EQ(TextOf(Box(), CMessageDlg::kIdTitle), "The end");
    EXPECT_EQ(TextOf(Box(), CMessageDlg::kIdMessage), "All is built");
    UI::CloseMessageBox();
  }
}

// A game paused before the box stays paused after it.
TEST_F(MessageBoxTest, AGamePausedBeforeStaysPaused) {
  session.SetPaused(true);
  TAZSC::CInterpreter* in = Start("GotInt(CampaignMissionEndMessage(false, \"\", \"Lost\"));");
  ASSERT_NE(Box(), nullptr);
  EXPECT_FALSE(Box()->PausedTheGame());
  Command(Box(), CMessageDlg::kIdNo);
  EXPECT_TRUE(session.IsPaused());
  EXPECT_TRUE(Poll(in));
  EXPECT_EQ(g_Got, std::vector<s32>{CMessageDlg::kResNo});
}

// An empty title shows the name of the realm being played, centred; without one it stays as the
// layout has it.
TEST_F(MessageBoxTest, AnEmptyTitleShowsTheRealmCentred) {
  ZUN::RealmEntry valley{KOB::Atom("Valley"), "missions/Campaign/Valley", "A river valley"};
  ZUN::GameState::Data().currentRealm = &valley;
  Start("GotInt(MessageBoxOk(\"\", \"m\"));");
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(TextOf(Box(), CMessageDlg::kIdTitle), "<center>A river valley");
  UI::CloseMessageBox();
  ZUN::GameState::Data().currentRealm = nullptr;
  Start("GotInt(MessageBoxOk(\"\", \"m\"));");
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(TextOf(Box(), CMessageDlg::kIdTitle), "");
}

// OK on a won mission answers at once; the box goes one second later on the interface's clock.
TEST_F(MessageBoxTest, AWonMissionAnswersAtOnceAndClosesASecondLater) {
  TAZSC::CInterpreter* in = Start("GotInt(CampaignMissionEndMessage(true, \"Victory\", \"Won\"));");
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->GetRequest().kind, CMessageDlg::kMissionWon);
  Command(Box(), CMessageDlg::kIdOk);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->GetResult(), CMessageDlg::kResOk);
  EXPECT_TRUE(Poll(in));
  EXPECT_EQ(g_Got, std::vector<s32>{CMessageDlg::kResOk});
  DOKA::CMessage* close = Queued(CMessageDlg::kMsgClose);
  ASSERT_NE(close, nullptr);
  const u32 posted = close->postTime;
  EXPECT_EQ(close->dueTime, posted + 1000);
  RunClock(posted, 999, {CMessageDlg::kMsgClose});
  EXPECT_NE(Box(), nullptr);
  EXPECT_TRUE(session.IsPaused());
  RunClock(posted, 1000, {CMessageDlg::kMsgClose});
  EXPECT_EQ(Box(), nullptr);
  EXPECT_FALSE(session.IsPaused());
}

// A box whose layout does not load has no button to answer with: it answers "closed" at once and
// the game goes on.
TEST_F(MessageBoxTest, ABoxWhoseLayoutFailsAnswersClosedAndResumesTheGame) {
  for (const char* layout : {"MessageOk", "EndMissionLose", "EndCampaign"}) {
    SCOPED_TRACE(layout);
    g_Got.clear();
    mem->Put(std::string("data/doka/") + layout + ".ini", "");
    session.SetPaused(false);
    const std::string call = std::string(layout) == "MessageOk"        ? "MessageBoxOk(\"\", \"x\")"
                             : std::string(layout) == "EndCampaign"    ? "CampaignEndMessage(\"\", \"x\")"
                                                                        : "CampaignMissionEndMessage(false, \"\", \"x\")";
    TAZSC::CInterpreter* in = Start("GotInt(" + call + ");");
    EXPECT_FALSE(UI::IsMessageBoxOpen());
    EXPECT_FALSE(session.IsPaused());
    EXPECT_TRUE(Poll(in));
    EXPECT_EQ(g_Got, std::vector<s32>{CMessageDlg::kResClosed});
  }
}

// Two scripts at once: the second waits while the first's box is open, then shows its own.
TEST_F(MessageBoxTest, TwoBoxesShowInTurn) {
  TAZSC::CInterpreter* first = Start("GotInt(MessageBoxOk(\"\", \"first\"));");
  TAZSC::CInterpreter* second = Start("GotInt(MessageBoxOk(\"\", \"second\") + 100);");
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->GetRequest().text, "first");
  EXPECT_FALSE(Poll(second));
  EXPECT_EQ(Box()->GetRequest().text, "first");
  Command(Box(), CMessageDlg::kIdOk);
  EXPECT_EQ(Box(), nullptr);
  // The second shows its box at its next wake; the first returns at its own.
  EXPECT_FALSE(Poll(second));
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->GetRequest().text, "second");
  EXPECT_TRUE(Poll(first));
  Command(Box(), CMessageDlg::kIdYes);
  EXPECT_TRUE(Poll(second));
  EXPECT_EQ(g_Got, (std::vector<s32>{CMessageDlg::kResOk, 100 + CMessageDlg::kResYes}));
}

// Only the four mission kinds count as a mission-end message; closing it by script answers
// "closed".
TEST_F(MessageBoxTest, TheMissionEndQueriesSeeOnlyTheMissionKinds) {
  const struct {
    const char* call;
    bool missionEnd;
  } cases[] = {
      {"MessageBoxOk(\"\", \"m\")", false},
      {"CampaignMissionEndMessage(true, \"\", \"m\")", true},
      {"CampaignMissionEndMessage(false, \"\", \"m\")", true},
      {"CampaignMissionEndMessage2(true, \"\", \"m\")", true},
      {"CampaignMissionEndMessage2(false, \"\", \"m\")", true},
      {"CampaignEndMessage(\"\", \"m\")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    g_Got.clear();
    TAZSC::CInterpreter* in = Start(std::string("GotInt(") + c.call + ");");
    ASSERT_TRUE(UI::IsMessageBoxOpen());
    Start("if (CampaignMissionEndMessageIsOpen()) { GotInt(1); } else { GotInt(0); } "
          "CampaignMissionEndMessageClose();");
    EXPECT_FALSE(UI::IsMessageBoxOpen());
    EXPECT_TRUE(Poll(in));
    EXPECT_EQ(g_Got, (std::vector<s32>{c.missionEnd ? 1 : 0, CMessageDlg::kResClosed}));
  }
  Start("if (CampaignMissionEndMessageIsOpen()) { GotInt(1); } else { GotInt(0); }");
  EXPECT_EQ(g_Got.back(), 0);
}

// A thread that ends before the answer leaves a stale answer location: the box clears it and
// writes nothing.
TEST_F(MessageBoxTest, AThreadThatEndedFirstGetsNothingWritten) {
  TAZSC::CInterpreter* in = Start("GotInt(MessageBoxOk(\"\", \"orphan\"));");
  ASSERT_NE(Box(), nullptr);
  ASSERT_NE(Box()->GetRequest().result.handle, 0u);
  in->Destroy();
  running.clear();
  CMessageDlg* box = Box();
  box->SetResult(CMessageDlg::kResYes);
  EXPECT_EQ(box->GetRequest().result.handle, 0u);
  Command(box, CMessageDlg::kIdOk);
  EXPECT_FALSE(UI::IsMessageBoxOpen());
  EXPECT_TRUE(g_Got.empty());
}

// The last mission's script ends the campaign: the box silences the game and keeps its button
// for five seconds; then it leaves for the main-menu world with the credits, or for the next
// campaign that the campaign's environment names.
TEST_F(MessageBoxTest, TheLastMissionEndsTheCampaign) {
  const std::string missions =
      "<missions><mission id=\"First\"><realm id=\"Valley\"/><name>First</name></mission>"
      "<mission id=\"Last\"><realm id=\"Valley\"/><prerequisite id=\"First\"/><name>Last</name></mission>"
      "</missions>";
  const struct {
    const char* next;
    const char* world;
    bool mainMenu;
  } cases[] = {{"", "Missions/MainMenu/", true}, {"Missions/Frontier", "Missions/Frontier/", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world);
    g_Got.clear();
    ZUN::GameRun::ResetRequests();
    ZUN::Campaign::Clear();
    ZUN::Campaign::Reset();
    mem->Put("Missions/Test/missions.xml", missions);
    ASSERT_TRUE(ZUN::Campaign::LoadMissions("Missions/Test/missions.xml"));
    ZUN::Campaign::SetCurrentMission(KOB::Atom("First"));
    ZUN::Campaign::SetCurrentResult(0);
    ZUN::Campaign::SetCurrentMission(KOB::Atom("Last"));
    ZUN::Campaign::GetEnvironment()->WriteString("NextCampaign", c.next);
    session.SetPaused(false);
    TAZSC::CInterpreter* in = Start(
        "CampaignMarkComplete(true); "
        "if (CampaignIsComplete()) { GotInt(CampaignEndMessage(\"The end\", \"Rome salutes you\")); }");
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetRequest().kind, CMessageDlg::kCampaignEnd);
    EXPECT_TRUE(session.IsPaused());
    DOKA::CUIButton* ok = Box()->GetControl<DOKA::CUIButton>(CMessageDlg::kIdOk);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->HasStyle(DOKA::kStyleDisabled));
    DOKA::CMessage* sound = Queued(CMessageDlg::kMsgCampaignEndSound);
    DOKA::CMessage* release = Queued(CMessageDlg::kMsgReleaseButton);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(release, nullptr);
    const u32 posted = release->postTime;
    EXPECT_EQ(sound->dueTime, sound->postTime + 101);
    EXPECT_EQ(release->dueTime, posted + 5000);
    RunClock(posted, 4999, {CMessageDlg::kMsgCampaignEndSound, CMessageDlg::kMsgReleaseButton});
    // Without a sound system the sound does not play and its channel stays unset.
    EXPECT_EQ(Box()->GetSoundChannel(), -1);
    EXPECT_TRUE(ok->HasStyle(DOKA::kStyleDisabled));
    RunClock(posted, 5000, {CMessageDlg::kMsgCampaignEndSound, CMessageDlg::kMsgReleaseButton});
    EXPECT_FALSE(ok->HasStyle(DOKA::kStyleDisabled));
    EXPECT_FALSE(ZUN::GameRun::GetRequests().changeWorld);
    Command(Box(), CMessageDlg::kIdOk);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_TRUE(ZUN::GameRun::GetRequests().changeWorld);
    EXPECT_EQ(ZUN::GameRun::GetRequests().worldPath, c.world);
    EXPECT_EQ(ZUN::GameRun::IsMainMenu(), c.mainMenu);
    EXPECT_EQ(DOKA::CMainMenuDlg::TakeCreditsRequest(), c.mainMenu);
    EXPECT_TRUE(Poll(in));
    EXPECT_EQ(g_Got, std::vector<s32>{CMessageDlg::kResOk});
  }
}

// Without the in-game interface no box can show: the functions answer "closed" at once.
TEST_F(MessageBoxTest, WithoutTheInterfaceTheFunctionsAnswerClosed) {
  ui.reset();
  TAZSC::CInterpreter* in = Start("GotInt(MessageBoxOk(\"\", \"nobody\"));");
  EXPECT_FALSE(Waiting(in));
  EXPECT_EQ(g_Got, std::vector<s32>{CMessageDlg::kResClosed});
}

// ---- In memory: the OK box of the front end and one box drawn

struct MemBoxes : ::testing::Test {
  KOB::RCPtr<KOBTest::MemFS> mem{new KOBTest::MemFS};
  DOKA::CDefRL resources;
  std::unique_ptr<DokaTest::MemDesktop> md;

  void SetUp() override {
    PutLayouts(*mem);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
  }
  void TearDown() override {
    md.reset();
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  KOBTest::Picture Screen() {
    md->desktop->AddDirtyRect(md->desktop->Bounds(), nullptr, false);
    md->Pass();
    const DOKA::CBitmap* screen = md->os->GetScreen();
    KOBTest::Picture p;
    p.width = screen->GetWidth();
    p.height = screen->GetHeight();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const u32 v = screen->GetPixel(x, y);
        p.bgra.insert(p.bgra.end(), {KOB::u8(v), KOB::u8(v >> 8), KOB::u8(v >> 16), 255});
      }
    return p;
  }
};

// The OK box shows its title and its text with "\n" as a line break, grows by the extra lines
// and centres on the control the opener names; its button closes and deletes it.
TEST_F(MemBoxes, TheOkBoxBreaksLinesGrowsAndCentres) {
  md = std::make_unique<DokaTest::MemDesktop>(640, 480);
  auto* anchor = new DOKA::CUIDialog(md->desktop, nullptr, DOKA::kStyleVisible);
  anchor->SetRect(DOKA::Rect{100, 100, 539, 379}, false, true);
  auto* mark = new DOKA::CUIControl(anchor, nullptr, DOKA::kStyleVisible, 8738, 0, nullptr);
  mark->SetRect(DOKA::Rect{300, 200, 339, 239}, false, true);
  auto* one = new DOKA::COKMsgBoxDlg(anchor, "Load Game", "One line", 8738, nullptr);
  auto* two = new DOKA::COKMsgBoxDlg(anchor, "Load Game", "First line\\nSecond line", 8738, nullptr);
  ASSERT_TRUE(one->IsReady());
  ASSERT_TRUE(two->IsReady());
  DOKA::CUITextW* text = two->GetControl<DOKA::CUITextW>(DOKA::COKMsgBoxDlg::kIdText);
  ASSERT_NE(text, nullptr);
  char buffer[64];
  text->GetText(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "First line\nSecond line");
  EXPECT_EQ(text->GetLineCount(), 2);
  const auto height = [](DOKA::CWindow* w) { return w->Bounds().bottom - w->Bounds().top; };
  EXPECT_EQ(height(two) - height(one), text->GetLineHeight());
  for (DOKA::CWindow* box : {static_cast<DOKA::CWindow*>(one), static_cast<DOKA::CWindow*>(two)}) {
    const DOKA::Rect& b = box->Bounds();
    EXPECT_LE(std::abs((b.left + b.right) / 2 - 319), 1);
    EXPECT_LE(std::abs((b.top + b.bottom) / 2 - 219), 1);
  }
  DOKA::CMessage m;
  m.code = DOKA::kMsgCommand;
  m.param1 = DOKA::COKMsgBoxDlg::kIdOk;
  one->HandleMessage(&m);
  int boxes = 0;
  for (DOKA::CWindow* c = anchor->GetFirstChild(); c; c = c->GetNextSibling())
    boxes += DOKA::QueryClass<DOKA::COKMsgBoxDlg>(c) != nullptr;
  EXPECT_EQ(boxes, 1);
}

// A parent whose layout lacks the control to centre on (the main menu's) gets the box centred on
// its whole area, not left where the box's layout put it.
TEST_F(MemBoxes, TheOkBoxCentresOnItsParentWithoutTheAnchor) {
  md = std::make_unique<DokaTest::MemDesktop>(640, 480);
  auto* parent = new DOKA::CUIDialog(md->desktop, nullptr, DOKA::kStyleVisible);
  parent->SetRect(DOKA::Rect{0, 0, 639, 479}, false, true);
  auto* box = new DOKA::COKMsgBoxDlg(parent, "Load Game", "This saved game is damaged.", 8738, nullptr);
  ASSERT_TRUE(box->IsReady());
  const DOKA::Rect& b = box->Bounds();
  EXPECT_LE(std::abs((b.left + b.right) / 2 - 319), 1);
  EXPECT_LE(std::abs((b.top + b.bottom) / 2 - 239), 1);
}

// The sample page fonts as the data build makes them from DejaVu; empty when it cannot.
std::string BuildFont(const char* ttf, int pixels) {
  const std::string out = ::testing::TempDir() + "/msgbox-" + std::to_string(pixels) + ttf + ".apf";
  const std::string command = std::string("'") + ZUN_APFTOOL + "' build '/usr/share/fonts/truetype/dejavu/" +
                              ttf + ".ttf' " + std::to_string(pixels) + " '" + out + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::string bytes = ReadFile(out);
  std::filesystem::remove(out);
  return bytes;
}

TEST_F(MemBoxes, AMissionLostBoxMatchesItsGoldenImage) {
  const struct {
    const char* name;
    const char* ttf;
    int pixels;
  } fonts[] = {{"Sans14", "DejaVuSans", 14}, {"Sans14b", "DejaVuSans-Bold", 14}, {"Sans16b", "DejaVuSans-Bold", 16}};
  for (const auto& f : fonts) {
    const std::string bytes = BuildFont(f.ttf, f.pixels);
    if (bytes.empty()) GTEST_SKIP() << "apftool or the DejaVu fonts are missing";
    mem->Put(std::string("ui/doka/Fonts/") + f.name + ".apf", bytes);
  }
  md = std::make_unique<DokaTest::MemDesktop>(400, 200);
  // Page fonts draw through the glyph cache, which the interface host makes in the game.
  DOKA::InitGlyphCache();
  ZUN::MessageBoxRequest request;
  request.kind = CMessageDlg::kMissionLost;
  request.title = "<center>The granary burned";
  request.text = "The village has no food left for the winter. Try again, or give up this mission?";
  CMessageDlg* box = CMessageDlg::Create(md->desktop, request);
  ASSERT_TRUE(box->IsLoaded());
  ASSERT_EQ(box->Show(), nullptr);
  box->FitTo(DOKA::Point{0, 10}, DOKA::Point{399, 189});
  EXPECT_EQ(box->Bounds().top, 10);
  EXPECT_TRUE(KOBTest::MatchesGolden("message-box-lost-400x200.png", Screen()));
  delete box;
  md.reset();
  DOKA::DoneGlyphCache();
}

}  // namespace
