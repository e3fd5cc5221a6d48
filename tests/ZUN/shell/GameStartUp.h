// The game object started in the test process: a copy of the build's sample folder (the sample
// data with its realms' grid files) as the program folder, mounted as start-up mounts it, with
// the renderer on the null device and no window.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameState.h"
#include "platform/plGfx.h"
#include "support/GameFolderPath.h"

namespace {

namespace fsys = std::filesystem;

// The interface's page fonts, as the data build makes them, from the tests' own font: without
// them no screen loads.
inline void CopyTestPageFonts(const fsys::path& root) {
  fsys::create_directories(root / "ui/doka/Fonts");
  for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
    fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", root / "ui/doka/Fonts" / font,
                    fsys::copy_options::overwrite_existing);
}

// A copy of the sample folder as the program folder, mounted as start-up mounts it, with the
// renderer on the null device and no window.
struct GameStartUp : ::testing::Test {
  fsys::path root;
  void SetUp() override {
    root = fsys::temp_directory_path() / ("zun-game-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    ASSERT_TRUE(ZUNTest::CopyBuiltGameFolder(root));
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, (root.string() + "/").c_str());
    ZUN::MountFileSystems(native);
    ZUN::LoadConfig();
    ASSERT_TRUE(ZUN::Config);
    ASSERT_TRUE(ZUN::MountFolderAlias("write/", "AppData"));
    ASSERT_TRUE(ZUN::MountFolderAlias("write/Pictures/", "MyDocuments"));
    ZUN::LoadConfig();
    XJ::Engine::SetOpenWindow(false);
    KOB::SetCommandLine("");
  }
  void UseNullDevice() {
    XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
      return std::unique_ptr<Platform::Gfx::IDevice>(std::make_unique<Platform::Gfx::NullDevice>(w, h));
    });
  }
  // Ends the game's run and takes the game down.
  static void EndGame(std::unique_ptr<ZUN::Game>& game) {
    game->EndRun();
    game->Done();
    ZUN::TheGame = nullptr;
    game.reset();
  }
  void TearDown() override {
    // The game state lives for the process (its shutdown keeps state 1); each test starts afresh.
    ZUN::GameState::Data() = ZUN::GameState::Shared{};
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    XJ::Engine::SetOpenWindow(true);
    ZUN::UnmountUserFolders();
    ZUN::Config = nullptr;
    KOB::FS::ClearRoot();
    fsys::remove_all(root);
  }
};

}  // namespace
