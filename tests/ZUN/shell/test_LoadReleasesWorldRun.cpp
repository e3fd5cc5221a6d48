// Loads from within the running sample game, one after another: what the world before a load
// holds on the render device (the device copies of its terrain's road and splat maps, among
// others) goes with that world, so the device holds as many textures after several loads as
// after the first ones, whether the loads succeed or are refused (the running game taken back).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "TAZ/geGameSession.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/SaveGame.h"
#include "platform/plGfx.h"
#include "GameStartUp.h"

namespace {

namespace LoadRun = ZUN::GameRun;

constexpr char kLoadedSlot[] = "AppData/CurrentUser/loaded-again.sav";
constexpr char kRefusedSlot[] = "AppData/CurrentUser/refused-again.sav";
constexpr int kStep = 250;

struct RepeatedLoads : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  void SetUp() override {
    GameStartUp::SetUp();
    UseNullDevice();
    setenv("ZUN_TIME_STEP", std::to_string(kStep).c_str(), 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
  }
  void TearDown() override {
    if (game) EndGame(game);
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  Platform::Gfx::NullDevice* Device() const {
    return dynamic_cast<Platform::Gfx::NullDevice*>(game->GetEngine()->GetDevice()->GetGfx());
  }
  void Start() {
    KOB::SetCommandLine("-world Sample");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    ASSERT_TRUE(game->Init());
    ASSERT_TRUE(game->PrecacheMainMenu());
    ASSERT_TRUE(game->StartRun());
    ASSERT_NE(Device(), nullptr);
  }
  void SaveTo(const char* slot) {
    savedAt = GameTime();
    LoadRun::RequestSaveGame(slot, false);
    ASSERT_TRUE(game->RunPass());
    ASSERT_TRUE(KOB::FS::Exists(slot));
  }
  // One load of the slot by the main loop, then a pass that draws the game that runs after it. A
  // refused load ends the running game and takes it back from its kept copy: the same world and
  // realm run on from the game time they had, not from the save's, and the kept copy is gone.
  void LoadAndDraw(const char* slot, bool refused) {
    const std::string world = ZUN::GameState::GetWorld();
    const std::string realm = TAZ::GetCurrentSession()->GetName();
    const int before = GameTime();
    LoadRun::RequestLoadGame(slot);
    ASSERT_TRUE(game->RunPass());
    ASSERT_FALSE(LoadRun::GetRequests().load);
    ASSERT_EQ(ZUN::GameState::GetState(), ZUN::GameState::kGameRunning);
    if (refused) {
      EXPECT_EQ(ZUN::GameState::GetWorld(), world);
      EXPECT_EQ(TAZ::GetCurrentSession()->GetName(), realm);
      EXPECT_EQ(GameTime(), before + kStep);
      EXPECT_FALSE(KOB::FS::Exists(LoadRun::kKeptGamePath));
    } else {
      EXPECT_EQ(GameTime(), savedAt + kStep);
    }
    ASSERT_TRUE(game->RunPass());
  }
  // Loads the slot over and over: the device's texture count after the later loads is the count
  // after the first two (the first may bring in resources cached by name for the run).
  void ExpectNoGrowth(const char* slot, bool refused) {
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(LoadAndDraw(slot, refused));
    const int afterTwo = Device()->GetTextureCount();
    ASSERT_GT(afterTwo, 0);
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(LoadAndDraw(slot, refused));
    EXPECT_EQ(Device()->GetTextureCount(), afterTwo);
  }
  static int GameTime() { return int(TAZ::GetCurrentSession()->GetGameTime()); }
  int savedAt = 0;  // the game time the slot holds
};

TEST_F(RepeatedLoads, TheDeviceHoldsNoMoreTexturesAfterEachLoad) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(SaveTo(kLoadedSlot));
  ExpectNoGrowth(kLoadedSlot, false);
}

// The session cut in half shows only as the save loads: each load ends the running game, fails
// and takes the kept game back.
TEST_F(RepeatedLoads, TheDeviceHoldsNoMoreTexturesAfterEachRefusedLoad) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(SaveTo(kRefusedSlot));
  const std::string session = std::string(ZUN::GameState::SaveSet::kMount) + "/" +
                              ZUN::GameState::SaveSet::kSession;
  ASSERT_TRUE(ZUN::SaveGame::OpenSlot(kRefusedSlot, false, true));
  KOB::RCPtr<KOB::IBlock> block;
  KOB::FS::OpenFile(block, session.c_str(), KOB::FS::OPEN_READ);
  std::string bytes(block->GetSize() / 2, '\0');
  ASSERT_FALSE(bytes.empty());
  block->Read(0, bytes.data(), KOB::u32(bytes.size()));
  block = nullptr;
  EXPECT_TRUE(KOB::FS::WriteTextFile(session.c_str(), bytes));
  ASSERT_TRUE(ZUN::SaveGame::CloseSlot());
  // Nothing tells the damage before the load begins.
  ASSERT_EQ(ZUN::GameState::CheckSaveFile(kRefusedSlot), ZUN::GameState::SaveCheck::kLoadable);
  ExpectNoGrowth(kRefusedSlot, true);
}

}  // namespace
