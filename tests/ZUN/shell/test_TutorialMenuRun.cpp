// The main menu's continue buttons and the autosaves behind them, with the main loop in the test
// process: "Continue tutorial" enabled as soon as the tutorial's own autosave exists, in the menu
// the tutorial returns to and in the next start's, however the tutorial was started; the picture
// of that autosave; a won mission kept when the program ends at its won box; the tutorial leaving
// the campaign's autosave and its wins; the question before a start replaces won missions; the
// world that [Game] World names; and the keys of a challenge's details and goals window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiWindow.h"
#include "KOB/crMain.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"
#include "ZUN/screens/ChallengeMapDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/GalleryDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/screens/MissionBriefingDlg.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/modes/ChallengeMode.h"
#include "TAZ/scEnv.h"
#include "../GameFolder.h"
#include "../screens/ChallengeScreens.h"
#include "GameStartUp.h"

namespace {

namespace GameState = ZUN::GameState;
using DOKA::CMainMenuDlg;

struct TutorialMenuRun : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  void SetUp() override {
    GameStartUp::SetUp();
    UseNullDevice();
    setenv("ZUN_TIME_STEP", "250", 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
    setenv("ZUN_INPUT", "", 1);
    CopyTestPageFonts(root);
  }
  // configWorld: the [Game] World of the configuration, none when null. withKeys: the pie menu
  // and the key bindings as well, as the program starts them.
  bool Begin(const char* commandLine, const char* configWorld = nullptr, bool withKeys = false) {
    KOB::SetCommandLine(commandLine);
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    if (!game->Init() || !game->PrecacheMainMenu()) {
      ADD_FAILURE() << "the game did not start up";
      return false;
    }
    if (withKeys) game->InitSound();
    if (configWorld) ZUN::Config->SetString("Game", "World", configWorld);
    return game->StartRun();
  }
  void Start(const char* commandLine) { ASSERT_TRUE(Begin(commandLine)); }
  void Stop() {
    EndGame(game);
    GameState::Data() = GameState::Shared{};
  }
  void TearDown() override {
    if (game) Stop();
    if (ZUN::Config) ZUN::Config->SetString("Game", "World", "");
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS", "ZUN_INPUT"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  // Runs passes until the world is `world` (letter case ignored) and, for the main-menu world,
  // its menu is open; false when that does not happen within a minute of game time.
  bool RunUntil(const char* world) {
    for (int pass = 0; pass < 240; ++pass) {
      // The player reads the mission's briefing and each message box and closes them.
      if (ZUN::MissionIntro::IsIntroPaused()) ZUN::MissionIntro::EndIntro();
      if (ZUN::InGameUI::IsMessageBoxOpen()) ZUN::InGameUI::CloseMessageBox();
      if (!game->RunPass()) return false;
      const std::string now = GameState::GetWorld();
      if (now.size() == std::string(world).size() &&
          std::equal(now.begin(), now.end(), world,
                     [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }) &&
          (std::string(world) != "Missions/MainMenu/" || CMainMenuDlg::IsOpen()))
        return true;
    }
    ADD_FAILURE() << "still in " << GameState::GetWorld() << (CMainMenuDlg::IsOpen() ? ", menu open" : "");
    return false;
  }
  // Runs passes, the player clicking each briefing and not waiting for the picture's fade after
  // it (and, when closeBoxes is set, closing each message box), until done() holds; false after
  // a minute of game time without it.
  template <class Done>
  bool RunWhileNot(Done done, bool closeBoxes) {
    for (int pass = 0; pass < 240; ++pass) {
      DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
      auto* briefing = DOKA::QueryClass<DOKA::CMissionBriefingDlg>(screen ? screen->GetHostedText() : nullptr);
      // A click continues a briefing once; further ones do nothing.
      if (briefing) briefing->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{0, 0});
      // The band's slide and the picture's fade after it are not waited for.
      if (ZUN::MissionIntro::IsIntroPaused() && (!briefing || briefing->GetMode() == DOKA::CMissionBriefingDlg::kModeSlide))
        ZUN::MissionIntro::EndIntro();
      if (closeBoxes && ZUN::InGameUI::IsMessageBoxOpen()) ZUN::InGameUI::CloseMessageBox();
      if (!game->RunPass()) return false;
      if (done()) return true;
    }
    ADD_FAILURE() << "not reached in " << GameState::GetWorld() << ", mission " << Mission();
    return false;
  }
  // A game runs with its clock going: no intro holds it.
  static bool Playing() {
    ZUN::ZUNGameSession* session = GameState::Data().session;
    return GameState::GetState() == GameState::kGameRunning && !ZUN::MissionIntro::IsIntroOn() && session &&
           !session->IsPaused();
  }
  static std::string Mission() {
    const auto* m = GameState::Data().currentMission;
    return m ? m->id.GetText() : "";
  }
  static bool Won(const char* mission) {
    const ZUN::Campaign::Mission* m = ZUN::Campaign::FindMission(KOB::Atom(mission));
    return m && m->state == ZUN::Campaign::Mission::mComplete;
  }
  // Runs the script lines as a start script would, inside main.
  void Place(const std::string& lines) {
    std::ofstream(root / "place.vqs") << "void main() {\n  object o;\n" << lines << "}\n";
    ASSERT_TRUE(TAZSC::RunScriptFile("place.vqs"));
  }
  // From no autosave, starts the collection and wins Crossroads; the won box leads back to the
  // collection's map step.
  void WinCrossroads() {
    for (const char* old : {GameState::SaveSet::kCampaignAutosave, GameState::SaveSet::kTutorialAutosave})
      if (KOB::FS::Exists(old)) KOB::FS::Delete(old);
    Start("-world Collection");
    ASSERT_TRUE(RunWhileNot([] { return Mission() == "Choose"; }, true));
    ZUN::GameRun::RequestChangeMission(KOB::Atom("Crossroads"));
    ASSERT_TRUE(RunWhileNot([] { return Mission() == "Crossroads" && Playing(); }, true));
    Place("  o = realm().PlaceObject(\"House\", 0, Point(47000, 47000), 0, 100);\n"
          "  o = realm().PlaceObject(\"House\", 0, Point(55000, 47000), 0, 100);\n"
          "  o = realm().PlaceObject(\"House\", 0, Point(47000, 55000), 0, 100);\n");
    ASSERT_TRUE(RunWhileNot([] { return Mission() == "Choose" && GameState::GetState() == GameState::kGameRunning; }, true));
  }
  static void Press(KOB::s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(KOB::u32(id));
    CMainMenuDlg::Get()->HandleMessage(&m);
  }
  static int GameTime() { return GameState::Data().session ? int(GameState::Data().session->GetGameTime()) : -1; }
  // The game menu opened and its Restart pressed; the question it asks, null when none.
  static DOKA::CConfirmDlg* PressRestart() {
    ZUN::InGameUI::ShowInGameMainMenu(true);
    DOKA::CWindow* ui = ZUN::InGameUI::GetInGameInterface();
    DOKA::CInGameMainMenuDlg* menu = nullptr;
    for (DOKA::CWindow* w = ui ? ui->GetFirstChild() : nullptr; w && !menu; w = w->GetNextSibling())
      menu = DOKA::QueryClass<DOKA::CInGameMainMenuDlg>(w);
    EXPECT_NE(menu, nullptr) << "no game menu";
    if (!menu) return nullptr;
    DOKA::CMessage restart;
    restart.code = DOKA::kMsgCommand;
    restart.param1 = DOKA::MessageParam(KOB::u32(DOKA::CInGameMainMenuDlg::kIdRestart));
    menu->HandleMessage(&restart);
    DOKA::CConfirmDlg* question = nullptr;
    for (DOKA::CWindow* w = ui->GetFirstChild(); w && !question; w = w->GetNextSibling())
      question = DOKA::QueryClass<DOKA::CConfirmDlg>(w);
    return question;
  }
  static std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
  }
  // Once the game of `world` (lower case) runs, Restart in the game menu (no question asked) asks
  // for that world again, or the running challenge, and the next pass starts it afresh: no main
  // menu comes.
  void ExpectRestartPlaysAgain(const std::string& world) {
    ASSERT_TRUE(RunWhileNot([&] { return GameState::GetState() == GameState::kGameRunning && Lower(GameState::GetWorld()) == world; }, true));
    ASSERT_EQ(PressRestart(), nullptr) << "a question";
    const ZUN::GameRun::Requests& r = ZUN::GameRun::GetRequests();
    ASSERT_TRUE(r.changeWorld || r.startPrepared);
    if (r.changeWorld) {
      EXPECT_EQ(Lower(r.worldPath), world);
    }
    ASSERT_TRUE(game->RunPass());
    EXPECT_FALSE(r.changeWorld || r.startPrepared);
    EXPECT_EQ(GameState::GetState(), GameState::kGameRunning);
    EXPECT_EQ(Lower(GameState::GetWorld()), world);
    EXPECT_LE(GameTime(), 1000) << "not started afresh";
    EXPECT_FALSE(ZUN::GameRun::IsMainMenu());
    EXPECT_FALSE(CMainMenuDlg::IsOpen());
    EXPECT_FALSE(ZUN::InGameUI::IsInGameMainMenuOpen());
  }
  void ToMainMenu() {
    ZUN::GameRun::RequestChangeWorld(ZUN::GameRun::kMainMenuWorld);
    ZUN::GameRun::SetMainMenu(true);
    ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  }
  static bool Enabled(KOB::s32 id) {
    DOKA::CWindow* b = CMainMenuDlg::Get() ? CMainMenuDlg::Get()->FindChild(id) : nullptr;
    EXPECT_NE(b, nullptr) << id;
    return b && !b->HasStyle(DOKA::kStyleDisabled);
  }
};

TEST_F(TutorialMenuRun, ContinueTutorialIsEnabledOnceTheTutorialsSaveExists) {
  struct Case {
    const char* what;
    const char* commandLine;  // empty: the main menu, whose Tutorial button starts it
  };
  const Case cases[] = {{"from the main menu", ""}, {"from the command line", "-world Tutorial"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (KOB::FS::Exists(GameState::SaveSet::kTutorialAutosave)) KOB::FS::Delete(GameState::SaveSet::kTutorialAutosave);
    ASSERT_FALSE(KOB::FS::Exists(GameState::SaveSet::kTutorialAutosave));
    Start(c.commandLine);
    if (*c.commandLine == 0) {
      ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
      EXPECT_FALSE(Enabled(CMainMenuDlg::kContinueTutorial));
      DOKA::CMessage m;
      m.code = DOKA::kMsgCommand;
      m.param1 = DOKA::MessageParam(KOB::u32(CMainMenuDlg::kTutorial));
      CMainMenuDlg::Get()->HandleMessage(&m);
    }
    ASSERT_TRUE(RunUntil("Missions/Tutorial/"));
    EXPECT_TRUE(KOB::FS::Exists(GameState::SaveSet::kTutorialAutosave));
    EXPECT_FALSE(KOB::FS::Exists(GameState::SaveSet::kCampaignAutosave));
    // What the tutorial asks for: a house beside its road and a well.
    std::ofstream(root / "place.vqs")
        << "void main() {\n  object o;\n"
           "  o = realm().PlaceObject(\"House\", 0, Point(50000, 52000), 0, 100);\n"
           "  o = realm().PlaceObject(\"AqueductWell\", 0, Point(53000, 53000), 0, 100);\n}\n";
    ASSERT_TRUE(TAZSC::RunScriptFile("place.vqs"));
    ASSERT_TRUE(RunUntil("Missions/MainMenu/")) << "the won tutorial returns to the main menu";
    EXPECT_TRUE(Enabled(CMainMenuDlg::kContinueTutorial));
    EXPECT_FALSE(Enabled(CMainMenuDlg::kContinueCampaign));
    Stop();

    Start("");
    ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
    EXPECT_TRUE(Enabled(CMainMenuDlg::kContinueTutorial));
    EXPECT_FALSE(Enabled(CMainMenuDlg::kContinueCampaign));
    Stop();
  }
}

// The first child of parent of the class D, null when none.
template <class D>
D* ChildOf(DOKA::CWindow* parent) {
  for (DOKA::CWindow* c = parent ? parent->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
    if (D* d = DOKA::QueryClass<D>(c)) return d;
  return nullptr;
}

// Main menu, Challenges, a town: Escape on the details steps back to the challenge map, which
// still opens them; Return there starts the challenge. In the challenge, Escape closes the goals
// window before the game menu comes; with nothing open Escape brings the game menu.
TEST_F(TutorialMenuRun, OnAChallengesDetailsEscapeStepsBackAndReturnStarts) {
  // The pictures the data build draws for the challenge map: a background and the towns' icons.
  fsys::create_directories(root / "ui/doka/assets/MainMenu/background");
  std::ofstream(root / "ui/doka/assets/MainMenu/background/back_320x240.tga", std::ios::binary)
      << ZUNTest::Tga(320, 240, 90);
  const fsys::path icons = root / "ui/doka/assets/Challenge/TownIcons/English";
  fsys::create_directories(icons);
  for (const char* icon : {"town_ridge260x230.tga", "town_marsh560x390.tga",
                           "town_coast330x500.tga", "town_mesa720x270.tga"})
    std::ofstream(icons / icon, std::ios::binary) << ZUNTest::Tga(64, 64, 200);
  ASSERT_TRUE(Begin("", nullptr, true));
  ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  const auto command = [](DOKA::CWindow* window, KOB::s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(KOB::u32(id));
    window->HandleMessage(&m);
  };
  const auto key = [this](int vk) {
    KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, vk, vk);
    KOB::Terminal::SendKey(KOB::Terminal::KEY_UP, vk, vk);
    ASSERT_TRUE(game->RunPass());
  };
  command(CMainMenuDlg::Get(), CMainMenuDlg::kChallengeMap);
  auto* map = ChildOf<DOKA::CChallengeMapDlgNew>(CMainMenuDlg::Get());
  ASSERT_NE(map, nullptr) << "the challenge map opened";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    command(map, DOKA::CChallengeMapDlgNew::kFirstTown + 1);
    ASSERT_NE(ChildOf<DOKA::CChallengeDetailsDlg>(map), nullptr);
    key(27);
    ASSERT_TRUE(CMainMenuDlg::IsOpen());
    ASSERT_EQ(ChildOf<DOKA::CChallengeMapDlgNew>(CMainMenuDlg::Get()), map)
        << "Escape left the map open";
    EXPECT_EQ(ChildOf<DOKA::CChallengeDetailsDlg>(map), nullptr);
  }
  command(map, DOKA::CChallengeMapDlgNew::kFirstTown + 1);
  ASSERT_NE(ChildOf<DOKA::CChallengeDetailsDlg>(map), nullptr);
  key(13);
  ASSERT_TRUE(RunUntil("Missions/Frontier/"));
  ASSERT_NE(GameState::GetCurrentChallenge().Get(), nullptr);
  DOKA::CInGameInterfaceDlg* ui = ZUN::InGameUI::GetInGameInterface();
  ASSERT_NE(ui, nullptr);
  ZUN::InGameUI::ShowGoalsWindow(true);
  ASSERT_NE(ui->GetPanel(DOKA::CInGameInterfaceDlg::kGoals), nullptr);
  key(27);
  EXPECT_EQ(ui->GetPanel(DOKA::CInGameInterfaceDlg::kGoals), nullptr) << "Escape closed the goals";
  EXPECT_FALSE(ZUN::InGameUI::IsInGameMainMenuOpen());
  key(27);
  EXPECT_TRUE(ZUN::InGameUI::IsInGameMainMenuOpen())
      << "with nothing open Escape brings the game menu";
}

struct Colour {
  double r = 0, g = 0, b = 0;
};
// The mean colour of rows [y0, y1) of a 32-bit picture.
Colour MeanColour(const DOKA::CBitmap& picture, int y0, int y1) {
  Colour mean;
  const double n = double(picture.GetWidth()) * (y1 - y0);
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < picture.GetWidth(); ++x) {
      const KOB::u32 c = picture.GetPixel(x, y);
      mean.r += double((c >> 16) & 0xFF) / n, mean.g += double((c >> 8) & 0xFF) / n, mean.b += double(c & 0xFF) / n;
    }
  return mean;
}

// The tutorial's automatic save, written as the tutorial starts from the main menu, shows the
// meadow (sky above green ground, as the mission's camera sees it), not the main menu it was
// started from.
TEST_F(TutorialMenuRun, TheTutorialsAutosaveShowsTheMeadow) {
  if (!ZUNTest::HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
  XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
    return Platform::Gfx::CreateOffscreenDevice(w, h, error);
  });
  std::ofstream(root / "user.ini") << "[Engine]\nWidth=320\nHeight=240\n";
  ZUN::LoadConfig();
  if (KOB::FS::Exists(GameState::SaveSet::kTutorialAutosave)) KOB::FS::Delete(GameState::SaveSet::kTutorialAutosave);
  Start("");
  ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  ASSERT_TRUE(game->RunPass());
  std::unique_ptr<DOKA::CBitmap> menu(GameState::CaptureScreenBitmap(320, 240));
  ASSERT_NE(menu, nullptr);
  DOKA::CMessage m;
  m.code = DOKA::kMsgCommand;
  m.param1 = DOKA::MessageParam(KOB::u32(CMainMenuDlg::kTutorial));
  CMainMenuDlg::Get()->HandleMessage(&m);
  ASSERT_TRUE(RunUntil("Missions/Tutorial/"));
  GameState::SaveInfo info;
  DOKA::CBitmap* read = nullptr;
  ASSERT_TRUE(GameState::ReadSaveThumbnail(GameState::SaveSet::kTutorialAutosave, info, read));
  std::unique_ptr<DOKA::CBitmap> thumbnail(read);
  ASSERT_NE(thumbnail, nullptr);
  ASSERT_EQ(thumbnail->GetWidth(), 320);
  ASSERT_EQ(thumbnail->GetHeight(), 240);
  const Colour sky = MeanColour(*thumbnail, 0, 24), ground = MeanColour(*thumbnail, 120, 240);
  EXPECT_GT(sky.b, sky.g + 10) << "no sky";
  EXPECT_GT(ground.g, ground.r + 20) << "no meadow";
  EXPECT_GT(ground.g, ground.b + 20) << "no meadow";
  int same = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) same += thumbnail->GetPixel(x, y) == menu->GetPixel(x, y);
  EXPECT_LT(same, 320 * 240 / 10) << "the main menu's picture";
}

// A won mission is kept as it is marked won: the program ended while its won box is up (as by the
// window closed or the game menu's Quit), the next start's "Continue campaign" goes on with the
// win and the box, not from the mission's start. A mission of the collection, and the campaign's
// last one, whose box is the campaign's end.
TEST_F(TutorialMenuRun, AWinIsKeptWhenTheProgramEndsAtItsBox) {
  struct Case {
    const char* world;
    const char* mission;   // the mission won at the box
    const char* built;     // what wins it
    KOB::s32 box;
  };
  const Case cases[] = {
      {"Collection", "Crossroads",
       "  o = realm().PlaceObject(\"House\", 0, Point(47000, 47000), 0, 100);\n"
       "  o = realm().PlaceObject(\"House\", 0, Point(55000, 47000), 0, 100);\n"
       "  o = realm().PlaceObject(\"House\", 0, Point(47000, 55000), 0, 100);\n",
       DOKA::CMessageDlg::kMissionWon},
      {"Campaign", "Harvest", "  o = realm().PlaceObject(\"Forum\", 0, Point(70000, 75000), 0, 100);\n",
       DOKA::CMessageDlg::kCampaignEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mission);
    for (const char* old : {GameState::SaveSet::kCampaignAutosave, GameState::SaveSet::kTutorialAutosave})
      if (KOB::FS::Exists(old)) KOB::FS::Delete(old);
    const fsys::path list = root / "Missions" / c.world / "missions.xml";
    const std::string missions = ZUNTest::ReadAll(list);
    if (std::string(c.world) == "Campaign") {
      // The last mission first: the first and the prerequisite on it are taken out of the copy.
      std::string last = missions;
      const std::size_t first = last.find("<mission "), second = last.find("<mission ", first + 1);
      ASSERT_NE(second, std::string::npos);
      last.erase(first, second - first);
      const std::size_t prerequisite = last.find("<prerequisite id=\"Founding\"/>");
      ASSERT_NE(prerequisite, std::string::npos);
      last.erase(prerequisite, std::string("<prerequisite id=\"Founding\"/>").size());
      std::ofstream(list, std::ios::binary | std::ios::trunc) << last;
    }
    Start((std::string("-world ") + c.world).c_str());
    ASSERT_TRUE(RunWhileNot([] { return !Mission().empty(); }, true));
    // The collection's map: the mission's briefing, then the switch to it.
    if (Mission() == "Choose") ZUN::GameRun::RequestChangeMission(KOB::Atom(c.mission));
    ASSERT_TRUE(RunWhileNot([&] { return Mission() == c.mission && Playing(); }, true));
    Place(c.built);
    ASSERT_TRUE(RunWhileNot([] { return ZUN::InGameUI::IsMessageBoxOpen(); }, false));
    ASSERT_EQ(ZUN::InGameUI::GetMessageBoxResult()->kind, c.box);
    ASSERT_TRUE(game->RunPass());
    // The program ends with the box up.
    Stop();
    EXPECT_TRUE(GameState::StartReplacesWonMissions(std::string("Missions/") + c.world));

    Start("");
    ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
    ASSERT_TRUE(Enabled(CMainMenuDlg::kContinueCampaign));
    Press(CMainMenuDlg::kContinueCampaign);
    ASSERT_TRUE(RunWhileNot([] { return GameState::GetState() == GameState::kGameRunning && !Mission().empty(); }, false));
    EXPECT_EQ(Mission(), c.mission) << "the won mission, not another";
    EXPECT_TRUE(Won(c.mission));
    ASSERT_TRUE(ZUN::InGameUI::IsMessageBoxOpen()) << "the won box again";
    EXPECT_EQ(ZUN::InGameUI::GetMessageBoxResult()->kind, c.box);
    EXPECT_FALSE(ZUN::MissionIntro::IsIntroOn()) << "not the mission's start";
    Stop();
    std::ofstream(list, std::ios::binary | std::ios::trunc) << missions;
  }
}

// The tutorial keeps its own autosave: after a won mission of the collection, starting the
// tutorial leaves the campaign autosave with the win, and "Continue campaign" goes on with it.
// A start that would replace those wins asks first: No (the button, Escape) leaves the menu as it
// was, for each start of the main menu that replaces them and for the game menu's Restart; Yes
// (Return) starts afresh.
TEST_F(TutorialMenuRun, TheTutorialLeavesTheWinsWhichAStartReplacesOnlyWhenAskedTo) {
  ASSERT_NO_FATAL_FAILURE(WinCrossroads());
  const std::string won = ZUNTest::ReadAll(root / "Users/1/campaign.sav");
  ASSERT_FALSE(won.empty());
  ASSERT_TRUE(GameState::StartReplacesWonMissions("Missions/Collection/"));
  // The game menu's Restart, which starts the collection afresh, asks too: No (Escape) leaves the
  // game as it was.
  ZUN::InGameUI::ShowInGameMainMenu(true);
  DOKA::CInGameMainMenuDlg* menu = nullptr;
  for (DOKA::CWindow* w = ZUN::InGameUI::GetInGameInterface()->GetFirstChild(); w && !menu; w = w->GetNextSibling())
    menu = DOKA::QueryClass<DOKA::CInGameMainMenuDlg>(w);
  ASSERT_NE(menu, nullptr);
  DOKA::CMessage restart;
  restart.code = DOKA::kMsgCommand;
  restart.param1 = DOKA::MessageParam(KOB::u32(DOKA::CInGameMainMenuDlg::kIdRestart));
  menu->HandleMessage(&restart);
  // The question lies over the interface, not cut to the menu's size.
  const auto restartQuestion = [] {
    DOKA::CConfirmDlg* found = nullptr;
    for (DOKA::CWindow* w = ZUN::InGameUI::GetInGameInterface()->GetFirstChild(); w && !found; w = w->GetNextSibling())
      found = DOKA::QueryClass<DOKA::CConfirmDlg>(w);
    return found;
  };
  ASSERT_NE(restartQuestion(), nullptr) << "no question";
  EXPECT_TRUE(restartQuestion()->GetCatchAll());
  EXPECT_EQ(ZUN::InGameUI::GetInGameInterface()->OnTerminalKey({KOB::Terminal::KEY_DOWN, 27, 0}), 0);
  for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(game->RunPass());
  ASSERT_TRUE(ZUN::InGameUI::IsInGameMainMenuOpen()) << "No leaves the game menu";
  EXPECT_EQ(restartQuestion(), nullptr);
  EXPECT_EQ(Mission(), "Choose");
  EXPECT_TRUE(Won("Crossroads"));
  EXPECT_EQ(ZUNTest::ReadAll(root / "Users/1/campaign.sav"), won);
  Stop();

  Start("");
  ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  Press(CMainMenuDlg::kTutorial);
  EXPECT_EQ(CMainMenuDlg::Get() ? CMainMenuDlg::Get()->GetReplaceQuestion() : nullptr, nullptr)
      << "the tutorial replaces no win";
  ASSERT_TRUE(RunUntil("Missions/Tutorial/"));
  EXPECT_TRUE(KOB::FS::Exists(GameState::SaveSet::kTutorialAutosave));
  EXPECT_EQ(ZUNTest::ReadAll(root / "Users/1/campaign.sav"), won) << "the tutorial left it";
  Stop();

  Start("");
  ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  EXPECT_TRUE(Enabled(CMainMenuDlg::kContinueTutorial));
  EXPECT_TRUE(Enabled(CMainMenuDlg::kContinueCampaign));
  EXPECT_TRUE(Enabled(CMainMenuDlg::kCampaignScreen));
  struct Ask {
    KOB::s32 start;
    bool byKey;  // Escape, else the No button
  };
  for (const Ask& a : {Ask{CMainMenuDlg::kCollection, false}, Ask{CMainMenuDlg::kCampaignScreen, true},
                       Ask{CMainMenuDlg::kStartCampaign, false}}) {
    SCOPED_TRACE(a.start);
    Press(a.start);
    ASSERT_TRUE(CMainMenuDlg::IsOpen());
    DOKA::CConfirmDlg* question = CMainMenuDlg::Get()->GetReplaceQuestion();
    ASSERT_NE(question, nullptr) << "no question";
    EXPECT_TRUE(question->GetCatchAll()) << "the menu under it takes clicks";
    if (a.byKey) {
      EXPECT_EQ(CMainMenuDlg::Get()->OnTerminalKey({KOB::Terminal::KEY_DOWN, 27, 0}), 0);
    } else {
      DOKA::CMessage m;
      m.code = DOKA::kMsgCommand;
      m.param1 = DOKA::MessageParam(KOB::u32(DOKA::CConfirmDlg::kIdNo));
      question->HandleMessage(&m);
    }
    for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(game->RunPass());
    ASSERT_TRUE(CMainMenuDlg::IsOpen()) << "No leaves the menu";
    EXPECT_EQ(CMainMenuDlg::Get()->GetReplaceQuestion(), nullptr);
    EXPECT_TRUE(RunUntil("Missions/MainMenu/"));
    EXPECT_EQ(ZUNTest::ReadAll(root / "Users/1/campaign.sav"), won);
  }
  // "Continue campaign" goes on at the map step with the win.
  Press(CMainMenuDlg::kContinueCampaign);
  ASSERT_TRUE(RunWhileNot([] { return Mission() == "Choose" && GameState::GetState() == GameState::kGameRunning; }, false));
  EXPECT_TRUE(Won("Crossroads"));
  Stop();

  // Yes starts the collection afresh.
  Start("");
  ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  Press(CMainMenuDlg::kCollection);
  ASSERT_NE(CMainMenuDlg::Get()->GetReplaceQuestion(), nullptr);
  EXPECT_EQ(CMainMenuDlg::Get()->OnTerminalKey({KOB::Terminal::KEY_DOWN, 13, 0}), 0);
  ASSERT_TRUE(RunUntil("Missions/Collection/"));
  EXPECT_FALSE(Won("Crossroads"));
  EXPECT_FALSE(GameState::StartReplacesWonMissions("Missions/Collection"));
  EXPECT_FALSE(KOB::FS::Exists("AppData/CurrentUser/campaign-kept-1.sav")) << "Yes keeps nothing aside";
  Stop();
}

// The game menu's Restart starts again the world of the game being played, however that game
// began: a start from the command line or the main menu, Continue campaign, tutorial and free
// build, a load list in a running game, a challenge (again as chosen) and ZUN_LOAD.
TEST_F(TutorialMenuRun, RestartPlaysAgainTheWorldOfTheGameHoweverItBegan) {
  for (const char* old : {GameState::SaveSet::kCampaignAutosave, GameState::SaveSet::kTutorialAutosave})
    if (KOB::FS::Exists(old)) KOB::FS::Delete(old);
  {
    SCOPED_TRACE("-world Collection");
    Start("-world Collection");
    ExpectRestartPlaysAgain("missions/collection/");
    EXPECT_EQ(Mission(), "Choose");
  }
  {
    SCOPED_TRACE("the main menu's Free build world, then a save");
    ToMainMenu();
    // As the free build screen starts it: the menu goes with the screen.
    ZUN::GameRun::RequestChangeWorld("Missions/Valley");
    CMainMenuDlg::CloseMenu();
    ExpectRestartPlaysAgain("missions/valley/");
    GameState::Save("AppData/CurrentUser/save0000.sav");
  }
  {
    SCOPED_TRACE("the main menu's Tutorial");
    ToMainMenu();
    Press(CMainMenuDlg::kTutorial);
    ExpectRestartPlaysAgain("missions/tutorial/");
  }
  const struct {
    KOB::s32 button;
    const char* world;
  } continues[] = {{CMainMenuDlg::kContinueCampaign, "missions/collection/"},
                   {CMainMenuDlg::kContinueTutorial, "missions/tutorial/"},
                   {CMainMenuDlg::kContinueFreeBuild, "missions/valley/"}};
  for (const auto& c : continues) {
    SCOPED_TRACE(c.world);
    ToMainMenu();
    ASSERT_TRUE(Enabled(c.button));
    Press(c.button);
    ExpectRestartPlaysAgain(c.world);
  }
  {
    SCOPED_TRACE("a load list in a running game");
    ZUN::GameRun::RequestLoadGame(GameState::SaveSet::kCampaignAutosave);
    ASSERT_TRUE(RunWhileNot([] { return Mission() == "Choose"; }, true));
    ExpectRestartPlaysAgain("missions/collection/");
  }
  {
    SCOPED_TRACE("a challenge");
    const ZUN::ChallengeMode::ChallengeRealm* realm = nullptr;
    for (KOB::s32 id = 0; id < 100 && !realm; ++id) realm = ZUN::ChallengeMode::GetRealm(id);
    ASSERT_NE(realm, nullptr);
    ASSERT_FALSE(realm->goals.empty());
    KOB::RCPtr<ZUN::ChallengeMode::ChallengeZV> c = new ZUN::ChallengeMode::ChallengeZV;
    c->realmId = realm->id;
    c->world = realm->world;
    c->realm = realm->realm;
    c->description = realm->description;
    c->goal = realm->goals.front();
    ZUN::GameRun::RequestStartPrepared(c);
    // As a finished challenge's record stands.
    c->score.total = 5000;
    c->scoreRecorded = true;
    ExpectRestartPlaysAgain(Lower(std::string("missions/") + realm->world.GetText() + "/"));
    KOB::RCPtr<ZUN::ChallengeMode::ChallengeZV> again = GameState::GetCurrentChallenge();
    ASSERT_TRUE(again);
    EXPECT_NE(again.Get(), c.Get()) << "a fresh record";
    EXPECT_EQ(again->realm, c->realm);
    EXPECT_EQ(again->goal, c->goal);
    EXPECT_EQ(again->score.total, 0);
    EXPECT_FALSE(again->scoreRecorded);
  }
  Stop();
  {
    SCOPED_TRACE("ZUN_LOAD");
    setenv("ZUN_LOAD", "AppData/CurrentUser/save0000.sav", 1);
    Start("");
    unsetenv("ZUN_LOAD");
    ExpectRestartPlaysAgain("missions/valley/");
  }
}

// Every start that writes the campaign autosave over one holding wins: where a question can be
// asked it asks; where none can (the command line, a script's ChangeWorld, the campaign end box's
// next campaign), the autosave is kept aside under the next "campaign-kept-N.sav", which the
// campaign load list shows. Continue campaign, then a mission, loses nothing, and the game
// menu's Restart there asks.
TEST_F(TutorialMenuRun, AStartThatCannotAskKeepsTheWonAutosaveAside) {
  ASSERT_NO_FATAL_FAILURE(WinCrossroads());
  Stop();
  const fsys::path autosave = root / "Users/1/campaign.sav";
  const std::string won = ZUNTest::ReadAll(autosave);
  const auto putWon = [&] {
    std::ofstream(autosave, std::ios::binary | std::ios::trunc) << won;
    // Older than any autosave written next, as a kept autosave is.
    fsys::last_write_time(autosave, fsys::last_write_time(autosave) - std::chrono::hours(1));
  };
  const auto kept = [&](int n) { return root / ("Users/1/campaign-kept-" + std::to_string(n) + ".sav"); };
  const auto expectKept = [&](int n) {
    EXPECT_EQ(ZUNTest::ReadAll(kept(n)), won) << kept(n);
    EXPECT_FALSE(fsys::exists(kept(n + 1)));
    EXPECT_FALSE(GameState::StartReplacesWonMissions("Missions/Collection")) << "the new autosave holds a win";
  };

  // The command line, into another campaign world.
  putWon();
  Start("-world Campaign");
  ASSERT_TRUE(RunWhileNot([] { return Playing(); }, true));
  expectKept(1);

  // The campaign's end box with a next campaign.
  putWon();
  ZUN::Campaign::GetEnvironment()->WriteString("NextCampaign", "Missions/Collection");
  ZUN::MessageBoxRequest end;
  end.kind = DOKA::CMessageDlg::kCampaignEnd;
  ZUN::InGameUI::ShowMessageBox(end);
  DOKA::CMessageDlg* box = nullptr;
  for (DOKA::CWindow* w = ZUN::InGameUI::GetInGameInterface()->GetFirstChild(); w && !box; w = w->GetNextSibling())
    box = DOKA::QueryClass<DOKA::CMessageDlg>(w);
  ASSERT_NE(box, nullptr);
  DOKA::CMessage ok;
  ok.code = DOKA::kMsgCommand;
  ok.param1 = DOKA::MessageParam(KOB::u32(DOKA::CMessageDlg::kIdOk));
  box->HandleMessage(&ok);
  ASSERT_TRUE(RunWhileNot([] { return Mission() == "Choose"; }, true));
  expectKept(2);

  // A script's ChangeWorld.
  putWon();
  Place("  ChangeWorld(\"Missions/Collection\");\n");
  ASSERT_TRUE(RunWhileNot([&] { return fsys::exists(kept(3)) && Mission() == "Choose" && Playing(); }, true));
  expectKept(3);

  // The game menu's Restart asks; Yes replaces the wins without keeping them.
  putWon();
  DOKA::CConfirmDlg* question = PressRestart();
  ASSERT_NE(question, nullptr) << "no question";
  DOKA::CMessage yes;
  yes.code = DOKA::kMsgCommand;
  yes.param1 = DOKA::MessageParam(KOB::u32(DOKA::CConfirmDlg::kIdYes));
  question->HandleMessage(&yes);
  ASSERT_TRUE(ZUN::GameRun::GetRequests().changeWorld);
  ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(Mission(), "Choose");
  EXPECT_FALSE(fsys::exists(kept(4)));
  EXPECT_FALSE(GameState::StartReplacesWonMissions("Missions/Collection"));
  Stop();

  // Continue campaign, Springs from the map: the autosave goes on with the win, and Restart asks
  // before it would start the collection afresh.
  putWon();
  Start("");
  ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  Press(CMainMenuDlg::kContinueCampaign);
  ASSERT_TRUE(RunWhileNot([] { return Mission() == "Choose" && Playing(); }, false));
  ZUN::GameRun::RequestChangeMission(KOB::Atom("Springs"));
  ASSERT_TRUE(RunWhileNot([] { return Mission() == "Springs" && Playing(); }, true));
  EXPECT_FALSE(fsys::exists(kept(4)));
  EXPECT_TRUE(GameState::StartReplacesWonMissions("Missions/Collection")) << "the win went on";
  question = PressRestart();
  ASSERT_NE(question, nullptr) << "Restart after a load asks before it replaces the win";
  EXPECT_EQ(ZUN::InGameUI::GetInGameInterface()->OnTerminalKey({KOB::Terminal::KEY_DOWN, 27, 0}), 0);
  for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(Mission(), "Springs");
  EXPECT_EQ(Lower(GameState::GetWorld()), "missions/collection/");
  EXPECT_FALSE(CMainMenuDlg::IsOpen());
  Stop();

  // The main menu: Continue campaign picks the newest autosave, and the campaign load list shows
  // the kept ones.
  Start("");
  ASSERT_TRUE(RunUntil("Missions/MainMenu/"));
  ASSERT_NE(CMainMenuDlg::Get(), nullptr);
  EXPECT_EQ(CMainMenuDlg::Get()->GetCampaignSave(), GameState::SaveSet::kCampaignAutosave);
  std::vector<ZUN::SaveEntry> list;
  DOKA::BuildSaveList(list, ZUN::kSaveFolder, KOB::Atom(GameState::kTypeCampaign), false);
  int keptListed = 0;
  for (const ZUN::SaveEntry& e : list) keptListed += e.path.find("campaign-kept-") != std::string::npos;
  EXPECT_EQ(keptListed, 3);
}

// [Game] World names a world by its name or by its folder; anything else is refused.
TEST_F(TutorialMenuRun, TheConfiguredWorldIsAWorldsNameOrFolder) {
  struct Case {
    const char* world;
    const char* started;  // the world folder played, null when refused
  };
  const Case cases[] = {{"Tutorial", "Missions/Tutorial/"},
                        {"Missions/Tutorial/", "Missions/Tutorial/"},
                        {"missions/Tutorial", "Missions/Tutorial/"},
                        {"Missions/Tutorial//", nullptr},
                        {"Missions/../Tutorial/", nullptr},
                        {"/", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    const bool started = Begin("", c.world);
    EXPECT_EQ(started, c.started != nullptr);
    if (started && c.started) {
      EXPECT_TRUE(RunUntil(c.started));
    }
    Stop();
  }
}

}  // namespace
