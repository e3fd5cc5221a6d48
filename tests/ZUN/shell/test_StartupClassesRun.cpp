// The game started on its sample data loads the sample classes and says so in its log.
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

// Runs the built program as a child process on a private copy of the game folder, then compares
// the number it logged with a count of the class files on disk, so a new sample class needs no
// change here.
TEST(StartupRun, LogsTheSampleClasses) {
  const fsys::path game =
      fsys::temp_directory_path() / ("zun-classes-" + std::to_string(::getpid()));
  // A folder left under the same process id would bring its old logs into the search.
  fsys::remove_all(game);
  fsys::create_directories(game / "run");
  // The XDG runtime directory must be accessible to its owner alone.
  fsys::permissions(game / "run", fsys::perms::owner_all);
  ASSERT_TRUE(ZUNTest::CopyBuiltGameFolder(game / "data"));
  setenv("XDG_RUNTIME_DIR", (game / "run").c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ZUN_HEADLESS_MS", "100", 1);

  KOB::RCPtr<KOB::IBlock> out = KOB::CreateMemBlock(256), err = KOB::CreateMemBlock(256);
  EXPECT_EQ(KOB::RunProcessRedirected(ZUN_EXE, (game / "data").c_str(), "zun", 1, nullptr, out,
                                      err),
            0);
  std::string log;
  // Joined, as the iteration order is unspecified.
  for (const auto& entry : fsys::directory_iterator(game / "data" / "logs")) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    log += text.str();
  }
  // One class for every class file of the sample data.
  int files = 0;
  for (const auto& entry : fsys::recursive_directory_iterator(game / "data" / "Data" / "classes"))
    if (entry.path().string().ends_with(".sc.xml")) ++files;
  // The newline ends the number: a count of 12 does not match a logged 120.
  EXPECT_NE(log.find("[Game] Classes loaded: " + std::to_string(files) + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("[Classes Error]"), std::string::npos) << log;
  fsys::remove_all(game);
}
