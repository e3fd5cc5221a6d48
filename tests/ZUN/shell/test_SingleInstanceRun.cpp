#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "KOB/blkMemBlock.h"
#include "KOB/crSystem.h"
#include "../GameFolder.h"

using namespace KOB;
namespace fsys = std::filesystem;

namespace {
std::string Text(RCPtr<IBlock> b) {
  std::string s(b->GetSize(), '\0');
  if (!s.empty()) b->Read(0, s.data(), u32(s.size()));
  return s;
}
}  // namespace

// Two real copies of the game: a plain second start asks the first to raise its window and exits
// 0 at once without writing anything; one asked for work only a running game does (an autotest,
// a save to write or to continue) does none of it, says so in one line and exits 1.
TEST(SingleInstanceRun, SecondCopyRaisesTheFirstOrRefusesItsWork) {
  fsys::path runtime = fsys::temp_directory_path() / ("zun-single-" + std::to_string(::getpid()));
  fsys::remove_all(runtime);
  fsys::create_directories(runtime);
  fsys::permissions(runtime, fsys::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ZUN_HEADLESS_MS", "6000", 1);
  // A program folder: the game does not start without its configuration.
  const fsys::path game = runtime / "game";
  ASSERT_TRUE(ZUNTest::CopyBuiltGameFolder(game));

  RCPtr<IBlock> firstOut = CreateMemBlock(256), firstErr = CreateMemBlock(256);
  auto first = std::async(std::launch::async, [&] {
    return RunProcessRedirected(ZUN_EXE, game.c_str(), "zun", 1, nullptr, firstOut, firstErr);
  });

  // The first copy listens once it holds the guard.
  bool listening = false;
  for (int i = 0; i < 500 && !listening; ++i) {
    for (auto& entry : fsys::directory_iterator(runtime))
      if (entry.path().extension() == ".sock") listening = true;
    if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(listening);

  const struct {
    const char* commandLine;
    const char* variable;  // set to "second.sav" for this start
    int status;
    const char* said;  // the one line on standard error; null for none
  } starts[] = {
      {"zun -world x", nullptr, 0, nullptr},
      {"zun -world Sample", "ZUN_SAVE", 1,
       "zun: another copy of the game is running; not done: ZUN_SAVE\n"},
      {"zun", "ZUN_LOAD", 1, "zun: another copy of the game is running; not done: ZUN_LOAD\n"},
      {"zun -AutoTest", nullptr, 1,
       "zun: another copy of the game is running; not done: -autotest\n"},
      {"zun -autotest", "ZUN_SAVE", 1,
       "zun: another copy of the game is running; not done: -autotest, ZUN_SAVE\n"},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(std::string(start.commandLine) + " " + (start.variable ? start.variable : ""));
    if (start.variable) setenv(start.variable, "second.sav", 1);
    RCPtr<IBlock> out = CreateMemBlock(256), err = CreateMemBlock(256);
    EXPECT_EQ(RunProcessRedirected(ZUN_EXE, game.c_str(), start.commandLine, 1, nullptr, out, err),
              start.status);
    if (start.variable) unsetenv(start.variable);
    EXPECT_EQ(Text(out), "");
    EXPECT_EQ(Text(err), start.said ? start.said : "");
  }
  EXPECT_FALSE(fsys::exists(game / "second.sav"));
  EXPECT_FALSE(fsys::exists(game / "autotest.log"));
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the first copy ended before the second was refused";

  EXPECT_EQ(first.get(), 0);
  EXPECT_NE(Text(firstErr).find("raise"), std::string::npos) << Text(firstErr);
  fsys::remove_all(runtime);
}
