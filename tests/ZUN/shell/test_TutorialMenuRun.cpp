// The main menu's "Continue tutorial" button around a won tutorial, with the main loop in the test
// process: enabled as soon as the tutorial's save exists, in the menu the tutorial returns to and
// in the next start's, however the tutorial was started; the picture of its automatic save; the
// world that [Game] World names; and the keys of a challenge's details and goals window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/SaveGame.h"
#include "../GameFolder.h"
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
    // The interface's page fonts, as the data build makes them: without them no screen loads.
    fsys::create_directories(root / "ui/doka/Fonts");
    for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", root / "ui/doka/Fonts" / font,
                      fsys::copy_options::overwrite_existing);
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
    if (KOB::FS::Exists(GameState::SaveSet::kCampaignAutosave)) KOB::FS::Delete(GameState::SaveSet::kCampaignAutosave);
    ASSERT_FALSE(KOB::FS::Exists(GameState::SaveSet::kCampaignAutosave));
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
    EXPECT_TRUE(KOB::FS::Exists(GameState::SaveSet::kCampaignAutosave));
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

// A TGA of 32 bits per pixel, one shade, as the data build's pictures are.
std::string Tga(int width, int height, unsigned char shade) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = char(width & 0xff), t[13] = char(width >> 8);
  t[14] = char(height & 0xff), t[15] = char(height >> 8);
  t[16] = 32;
  for (int i = 0; i < width * height; ++i) t += {char(shade), char(shade), char(shade), char(255)};
  return t;
}

// Main menu, Challenges, a town: Escape on the details steps back to the challenge map, which
// still opens them; Return there starts the challenge. In the challenge, Escape closes the goals
// window before the game menu comes; with nothing open Escape brings the game menu.
TEST_F(TutorialMenuRun, OnAChallengesDetailsEscapeStepsBackAndReturnStarts) {
  // The pictures the data build draws for the challenge map: a background and the towns' icons.
  fsys::create_directories(root / "ui/doka/assets/MainMenu/background");
  std::ofstream(root / "ui/doka/assets/MainMenu/background/back_320x240.tga", std::ios::binary)
      << Tga(320, 240, 90);
  const fsys::path icons = root / "ui/doka/assets/Challenge/TownIcons/English";
  fsys::create_directories(icons);
  for (const char* icon : {"town_ridge260x230.tga", "town_marsh560x390.tga",
                           "town_coast330x500.tga", "town_mesa720x270.tga"})
    std::ofstream(icons / icon, std::ios::binary) << Tga(64, 64, 200);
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
  if (KOB::FS::Exists(GameState::SaveSet::kCampaignAutosave)) KOB::FS::Delete(GameState::SaveSet::kCampaignAutosave);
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
  ASSERT_TRUE(GameState::ReadSaveThumbnail(GameState::SaveSet::kCampaignAutosave, info, read));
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
