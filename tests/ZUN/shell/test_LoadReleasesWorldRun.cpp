// Loads from within the running sample game, one after another: what the world before a load
// holds on the render device (the device copies of its terrain's road and splat maps, among
// others) goes with that world, so the device holds as many textures after several loads as
// after the first ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "platform/plGfx.h"
#include "GameStartUp.h"

namespace {

namespace LoadRun = ZUN::GameRun;

constexpr char kLoadedSlot[] = "AppData/CurrentUser/loaded-again.sav";

struct RepeatedLoads : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  void SetUp() override {
    GameStartUp::SetUp();
    UseNullDevice();
    setenv("ZUN_TIME_STEP", "250", 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
  }
  void TearDown() override {
    if (game) {
      game->EndRun();
      game->Done();
      ZUN::TheGame = nullptr;
      game.reset();
    }
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  Platform::Gfx::NullDevice* Device() const {
    return dynamic_cast<Platform::Gfx::NullDevice*>(game->GetEngine()->GetDevice()->GetGfx());
  }
  // One load of the slot by the main loop, then a pass that draws the loaded world.
  void LoadAndDraw() {
    LoadRun::RequestLoadGame(kLoadedSlot);
    ASSERT_TRUE(game->RunPass());
    ASSERT_FALSE(LoadRun::GetRequests().load);
    ASSERT_EQ(ZUN::GameState::GetState(), ZUN::GameState::kGameRunning);
    ASSERT_TRUE(game->RunPass());
  }
};

TEST_F(RepeatedLoads, TheDeviceHoldsNoMoreTexturesAfterEachLoad) {
  KOB::SetCommandLine("-world Sample");
  game = std::make_unique<ZUN::Game>();
  ZUN::TheGame = game.get();
  ASSERT_TRUE(game->Init());
  ASSERT_TRUE(game->PrecacheMainMenu());
  ASSERT_TRUE(game->StartRun());
  ASSERT_NE(Device(), nullptr);
  LoadRun::RequestSaveGame(kLoadedSlot, false);
  ASSERT_TRUE(game->RunPass());
  ASSERT_TRUE(KOB::FS::Exists(kLoadedSlot));

  // The first load may bring in resources cached by name for the rest of the run.
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(LoadAndDraw());
  const int afterTwo = Device()->GetTextureCount();
  ASSERT_GT(afterTwo, 0);
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(LoadAndDraw());
  EXPECT_EQ(Device()->GetTextureCount(), afterTwo);
}

}  // namespace
