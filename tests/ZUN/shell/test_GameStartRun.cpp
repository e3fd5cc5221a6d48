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
