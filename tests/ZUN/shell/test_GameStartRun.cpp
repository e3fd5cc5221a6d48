// The game started headless on the sample data: what its start-up loads, as its log tells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crSystem.h"
#include "../GameFolder.h"

namespace fsys = std::filesystem;

TEST(GameStartRun, TheSampleConstantsAreLoadedAndLogged) {
  fsys::path root = fsys::temp_directory_path() / ("zun-start-" + std::to_string(::getpid()));
  fsys::remove_all(root);
  fsys::path game = root / "game", runtime = root / "run";
  fsys::create_directories(runtime);
  fsys::permissions(runtime, fsys::perms::owner_all);
  ASSERT_TRUE(ZUNTest::CopyBuiltGameFolder(game));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ZUN_HEADLESS_MS", "300", 1);
  KOB::RCPtr<KOB::IBlock> out = KOB::CreateMemBlock(256), err = KOB::CreateMemBlock(256);
  ASSERT_EQ(KOB::RunProcessRedirected(ZUN_EXE, game.c_str(), "zun", 1, nullptr, out, err), 0);
  std::string log;
  for (auto& entry : fsys::directory_iterator(game / "logs"))
    if (entry.path().extension() == ".log") {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      log += text.str();
    }
  // Every key of Data/const.ini (a line neither blank, a comment nor a section with a '='), and
  // 2 in the configuration's section laid over them.
  int keys = 0;
  {
    std::ifstream in(fsys::path(ZUN_SAMPLE_DATA) / "Data" / "const.ini");
    for (std::string line; std::getline(in, line);) {
      const std::size_t first = line.find_first_not_of(" \t");
      if (first != std::string::npos && line[first] != ';' && line[first] != '[' &&
          line.find('=') != std::string::npos)
        ++keys;
    }
  }
  EXPECT_NE(log.find("Script constants: " + std::to_string(keys) +
                     " from Data/const.ini, 2 from config.ini [ScriptConfig]"),
            std::string::npos)
      << log;
  fsys::remove_all(root);
}

// A shader of the main-menu precache list that is not there ends the run: the box names the
// shader and the list, and the shader loader's log line ends before the next one starts.
TEST(GameStartRun, AMissingPrecacheShaderIsNamedWithItsList) {
  ZUNTest::GameFolder folder("precache");
  ASSERT_TRUE(folder.ok);
  const fsys::path listFile = folder.game / "Data" / "MainMenuPrecache.ini";
  std::string list = ZUNTest::ReadAll(listFile);
  const std::size_t shaders = list.find("[Shaders]\n");
  ASSERT_NE(shaders, std::string::npos);
  list.insert(shaders + 10, "0=Gone.fx\n");
  std::ofstream(listFile, std::ios::binary) << list;
  folder.Run("SDL_VIDEODRIVER=offscreen ZUN_HEADLESS_MS=300");
  EXPECT_NE(folder.status, 0);
  const std::string out = folder.Output();
  EXPECT_NE(out.find("The shader 'Gone.fx' listed in Data/MainMenuPrecache.ini cannot be loaded."),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Unspecified error"), std::string::npos) << out;
  std::string log;
  for (auto& entry : fsys::directory_iterator(folder.game / "logs"))
    if (entry.path().extension() == ".log") log += ZUNTest::ReadAll(entry.path());
  EXPECT_NE(log.find("file not found 'shaders/Gone.fx'!\n"), std::string::npos) << log;
}
