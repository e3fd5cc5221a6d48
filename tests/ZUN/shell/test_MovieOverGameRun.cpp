// Movies played over the running sample world, over the loading screen at a world's start, over the
// main menu, a briefing and the boxes over a game, in a window of the offscreen video driver: after
// each, whatever became of it, the screen shows at once what it showed before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../GameFolder.h"
#include "DOKA/uiDesktop.h"
#include "GameStartUp.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjCamera.h"
#include "XJ/xjEngine.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/LoadingDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/UITextureLayer.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/Splash.h"
#include "movieSynth.h"

namespace {

// The game made in the test process, drawn in a window (the interface is drawn only there), with
// the tests' page font for the interface and a fixed time step.
struct MovieRun : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  bool started = false;
  void SetUp() override {
    if (!ZUNTest::HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
    GameStartUp::SetUp();
    started = true;
    CopyTestPageFonts(root);
    XJ::Engine::SetOpenWindow(true);
    setenv("ZUN_TIME_STEP", "250", 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
  }
  // The game on that command line up to its run, with the loading screen opened before the main
  // menu's resources are precached when asked for, as the program's start opens it.
  void Begin(const char* commandLine, bool loadingScreen) {
    KOB::SetCommandLine(commandLine);
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    ASSERT_TRUE(game->Init());
    if (loadingScreen) DOKA::CLoadingDlg::Open();
    ASSERT_TRUE(game->PrecacheMainMenu());
  }
  void TearDown() override {
    if (!started) return;
    DOKA::CLoadingDlg::Close();
    if (game) EndGame(game);
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  // What the window shows, interface included: the back buffer, as the last frame drawn left it.
  static XJ::Image Screen() {
    XJ::Image shot;
    EXPECT_TRUE(XJ::GetRenderDevice()->CaptureBackBuffer(nullptr, shot));
    return shot;
  }
  static std::array<float, 3> Eye() {
    const XJ::Frame* frame = ZUN::GetGameView()->GetCameras().Current().GetFrame();
    return frame ? std::array<float, 3>{frame->position.x, frame->position.y, frame->position.z}
                 : std::array<float, 3>{};
  }
  void Write(const char* path, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(root / path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A short movie of the sample's kind.
  static std::vector<std::uint8_t> ShortMovie() {
    MovieSynth::Options sample;
    sample.frames = 8;
    return MovieSynth::MakeMovie(sample);
  }
  // A copy of the sample world, named name, whose start script plays movie before it places
  // anything.
  void MakeMovieWorld(const std::string& name, const std::string& movie) const {
    const std::filesystem::path world = root / "Missions" / name;
    std::filesystem::copy(root / "Missions/Sample", world,
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path autorun = world / "Sample/autorun.vqs";
    std::ifstream in(autorun);
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string declared = "  int i;\n";
    const std::size_t at = script.find(declared);
    ASSERT_NE(at, std::string::npos);
    script.insert(at + declared.size(), "  PlayMovie(\"" + movie + "\");\n");
    std::ofstream(autorun, std::ios::binary) << script;
  }
  std::uint32_t FramesShown() const { return game->GetEngine()->GetFrameCount(); }
  // One frame of the interface alone, drawn as the loading loop draws it, and what it shows.
  XJ::Image InterfaceFrame() const {
    XJ::Engine& engine = *game->GetEngine();
    ZUN::InGameUI::ProcessMessages();
    engine.BeginMenuFrame();
    ZUN::InGameUI::Draw();
    engine.RenderOverlay();
    engine.EndFrame();
    return Screen();
  }
};

// The game started in the test process on the sample world.
struct MovieOverGameRun : MovieRun {
  void SetUp() override {
    MovieRun::SetUp();
    if (!started) return;
    Begin("-world Sample", false);
    ASSERT_TRUE(game->StartRun());
  }
};

// The share of pixels of which a channel differs by more than 24.
double ChangedShare(const XJ::Image& a, const XJ::Image& b) {
  if (a.width != b.width || a.height != b.height || a.bgra.size() != b.bgra.size() ||
      a.bgra.empty())
    return 1;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.bgra.size(); i += 4)
    for (std::size_t k = 0; k < 3; ++k)
      if (std::abs(int(a.bgra[i + k]) - int(b.bgra[i + k])) > 24) {
        ++changed;
        break;
      }
  return double(changed) / double(a.bgra.size() / 4);
}

// The share of pixels of which a channel is above 24.
double LitShare(const XJ::Image& a) {
  XJ::Image black = a;
  std::fill(black.bgra.begin(), black.bgra.end(), std::uint8_t(0));
  return ChangedShare(a, black);
}

// PlayMovie on the console with a movie of the sample's kind played to its end, one of random
// bytes, one cut short, a folder and a missing file, and as a key's command, one after the other
// in the paused game: the world, the interface, the focus, the camera and the clock stay.
TEST_F(MovieOverGameRun, TheGameComesBackAsItWasAfterEveryMovie) {
  MovieSynth::Options sample;
  sample.frames = 8;
  const std::vector<std::uint8_t> movie = MovieSynth::MakeMovie(sample);
  Write("Missions/Campaign/intro1.ogv", movie);
  std::vector<std::uint8_t> noise(40000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 2654435761u >> 13);
  Write("Missions/Campaign/noise.ogv", noise);
  Write("Missions/Campaign/cut.ogv",
        std::vector<std::uint8_t>(movie.begin(), movie.begin() + movie.size() / 2));
  std::filesystem::create_directories(root / "Missions/Campaign/folder.ogv");

  for (int i = 0; i < 8; ++i) ASSERT_TRUE(game->RunPass());
  ZUN::ZUNGameSession* session = ZUN::GameRun::GetSession();
  ASSERT_NE(session, nullptr);
  session->SetPaused(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(game->RunPass());
  ASSERT_TRUE(ZUN::InGameUI::IsVisible());
  const XJ::Image before = Screen();
  const int time = int(session->GetGameTime());
  const std::array<float, 3> eye = Eye();
  DOKA::CDesktop* desktop = ZUN::GetDesktop()->GetDesktop();
  DOKA::CWindow* focus = desktop->GetFocus();
  const struct {
    const char* file;
    bool byKey;  // run as a key's command, else as a console line
  } movies[] = {{"intro1.ogv", false}, {"noise.ogv", false},   {"cut.ogv", false},
                {"folder.ogv", false}, {"missing.ogv", false}, {"intro1.ogv", true}};
  for (const auto& m : movies) {
    SCOPED_TRACE(std::string(m.file) + (m.byKey ? " by a key" : " on the console"));
    const std::string line = std::string("PlayMovie(\"Missions/Campaign/") + m.file + "\");";
    if (m.byKey)
      ASSERT_TRUE(ZUN::CKeybindings::RunBinding(line, session->GetRealm()));
    else
      ASSERT_TRUE(game->ExecuteConsoleCommand(line.c_str()));
    // The line runs in the game's update and the movie with it: the frame of that pass, drawn
    // right after the movie, and the one after it.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(game->RunPass());
      EXPECT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
      EXPECT_LT(ChangedShare(before, Screen()), 0.01) << "pass " << i;
    }
    EXPECT_TRUE(ZUN::InGameUI::IsVisible());
    EXPECT_EQ(desktop->GetFocus(), focus);
    EXPECT_EQ(desktop->GetCapture(), nullptr);
    EXPECT_EQ(Eye(), eye);
    EXPECT_EQ(int(session->GetGameTime()), time);
    EXPECT_TRUE(session->IsPaused());
  }
}

// A world whose start script plays a movie before it places anything, and a campaign whose first
// mission opens with its movie, each started under the loading screen: the movie plays over the
// loading screen, and the loading screen stands again from the first frame after it, through the
// rest of the load, until the world's own frames replace it.
TEST_F(MovieRun, TheLoadingScreenStandsAgainWhenAMovieAtAWorldsStartEnds) {
  // The loading screen's pictures, which the tools draw for the game folder.
  std::filesystem::create_directories(root / "Data/doka/Images");
  const struct {
    const char* file;
    int width, height;
  } pictures[] = {
      {"loading_back.bmp", 192, 192}, {"loading_turn.bmp", 64, 512}, {"loading_panel.bmp", 48, 48}};
  for (const auto& picture : pictures) {
    MovieSynth::Options size;
    size.width = picture.width;
    size.height = picture.height;
    Write((std::string("Data/doka/Images/") + picture.file).c_str(),
          MovieSynth::MakePicture(size, 1));
  }
  Write("Missions/Sample/start.ogv", ShortMovie());
  ASSERT_NO_FATAL_FAILURE(MakeMovieWorld("MovieStart", "Missions/Sample/start.ogv"));
  Write("Missions/Campaign/intro1.ogv", ShortMovie());
  // The campaign's autosave draws its world into the back buffer for its picture, without showing
  // it, after the mission's movie: what the window shows right after that movie cannot be read.
  const struct {
    const char* commandLine;
    const char* what;
    bool lastDrawnShown;
  } starts[] = {{"-world MovieStart", "the start script's movie", true},
                {"-world Campaign", "the first mission's movie", false}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.what);
    Begin(start.commandLine, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(DOKA::CLoadingDlg::IsOpen());
    const XJ::Image loading = InterfaceFrame();
    ASSERT_GT(LitShare(loading), 0.2);
    const std::uint32_t frames = FramesShown();
    ASSERT_TRUE(game->StartRun());
    // The movie's frames were shown; the last frame shown since is the loading screen.
    EXPECT_GT(FramesShown(), frames + 4);
    EXPECT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
    ASSERT_TRUE(DOKA::CLoadingDlg::IsOpen());
    if (start.lastDrawnShown) {
      EXPECT_LT(ChangedShare(loading, Screen()), 0.01) << "right after the movie";
    }
    ASSERT_TRUE(game->RunPass());
    EXPECT_LT(ChangedShare(loading, Screen()), 0.01) << "the run's first frame";
    DOKA::CLoadingDlg::Close();
    EndGame(game);
    ZUN::GameState::Data() = ZUN::GameState::Shared{};
  }
}

// The main menu, a mission's briefing, the game menu and a script's box over the game, and the main
// menu when the world chosen there plays a movie as it starts: the first frame after the movie,
// shown before the caller draws again, is what the window showed before it, and so is the frame of
// the next pass for a movie from the console.
TEST_F(MovieRun, WhateverAMovieCoversIsShownAgainTheMomentItEnds) {
  Write("Missions/Campaign/intro1.ogv", ShortMovie());
  Write("Missions/Sample/over.ogv", ShortMovie());
  ASSERT_NO_FATAL_FAILURE(MakeMovieWorld("MovieStart", "Missions/Sample/over.ogv"));
  enum Over { kMainMenu, kBriefing, kGameMenu, kScriptBox, kWorldChosen };
  const struct {
    Over over;
    const char* commandLine;
    const char* what;
  } cases[] = {{kMainMenu, "", "the main menu"},
               {kBriefing, "-world Campaign", "a briefing"},
               {kGameMenu, "-world Sample", "the game menu"},
               {kScriptBox, "-world Sample", "a script's box"},
               {kWorldChosen, "", "the main menu, leaving for a world that plays a movie"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.commandLine, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(game->StartRun());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(game->RunPass());
    ZUN::ZUNGameSession* session = ZUN::GameRun::GetSession();
    ASSERT_NE(session, nullptr);
    session->SetPaused(true);
    if (c.over == kGameMenu) ZUN::InGameUI::ShowInGameMainMenu(true);
    if (c.over == kScriptBox)
      ZUN::InGameUI::ShowMessageBox(ZUN::MessageBoxRequest{1, "A box over the game", "Box", {}});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(game->RunPass());
    switch (c.over) {
      case kMainMenu:
      case kWorldChosen:
        ASSERT_TRUE(DOKA::CMainMenuDlg::IsOpen());
        break;
      case kBriefing:
        ASSERT_TRUE(ZUN::UITextureLayer::IsShown());
        break;
      case kGameMenu:
        ASSERT_TRUE(ZUN::InGameUI::IsInGameMainMenuOpen());
        break;
      case kScriptBox:
        ASSERT_TRUE(ZUN::InGameUI::IsMessageBoxOpen());
        break;
    }
    const XJ::Image before = Screen();
    ASSERT_GT(LitShare(before), 0.2);
    std::uint32_t frames = FramesShown();
    if (c.over == kWorldChosen) {
      // The world's load runs at the end of the pass, after its frame: the movie in it leaves the
      // main menu's last frame until the world draws its own.
      ZUN::GameRun::RequestChangeWorld("missions/MovieStart");
      ASSERT_TRUE(game->RunPass());
      EXPECT_GT(FramesShown(), frames + 5);
      EXPECT_LT(ChangedShare(before, Screen()), 0.01) << "right after the movie";
      EXPECT_EQ(ZUN::GameState::Data().world, "missions/MovieStart/");
    } else {
      ZUN::PlayMovie("Missions/Sample/over.ogv");
      EXPECT_GT(FramesShown(), frames + 4);
      EXPECT_LT(ChangedShare(before, Screen()), 0.01) << "right after the movie";
      ASSERT_TRUE(game->ExecuteConsoleCommand("PlayMovie(\"Missions/Sample/over.ogv\");"));
      frames = FramesShown();
      ASSERT_TRUE(game->RunPass());
      EXPECT_GT(FramesShown(), frames + 4);
      EXPECT_LT(ChangedShare(before, Screen()), 0.01) << "the pass after a console line";
    }
    EXPECT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
    EndGame(game);
    ZUN::GameState::Data() = ZUN::GameState::Shared{};
  }
}

}  // namespace
