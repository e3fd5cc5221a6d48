// Movies played over the running sample world, in a window of the offscreen video driver: after
// each, whatever became of it, the screen shows the game as it was before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../GameFolder.h"
#include "DOKA/uiDesktop.h"
#include "GameStartUp.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjCamera.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/Splash.h"
#include "movieSynth.h"

namespace {

// The game started in the test process on the sample world, drawn in a window (the interface is
// drawn only there), with the tests' page font for the interface and a fixed time step.
struct MovieOverGameRun : GameStartUp {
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
    KOB::SetCommandLine("-world Sample");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    ASSERT_TRUE(game->Init());
    ASSERT_TRUE(game->PrecacheMainMenu());
    ASSERT_TRUE(game->StartRun());
  }
  void TearDown() override {
    if (!started) return;
    if (game) EndGame(game);
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  // What the window shows, interface included.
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

}  // namespace
