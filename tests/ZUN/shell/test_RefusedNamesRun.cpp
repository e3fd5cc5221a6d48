// Names the file system refuses, given to the game from outside: a control character, one of
// :*?"<>|, an empty name and 4,000 characters. At start-up each way of naming a world or a save
// ends the run with one line on standard error; in play every script function that takes a file
// or folder name refuses them with a script error or does nothing, and the game goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../GameFolder.h"
#include "GameStartUp.h"
#include "KOB/crDebug.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"

namespace {

// The refused names, as the program gets them, and as a script's text writes them.
struct RefusedName {
  const char* label;
  std::string name;
  std::string script;
};
std::vector<RefusedName> RefusedNames() {
  return {
      {"tab", "Sam\tple", "Sam\\tple"},
      {"0x01", "Sam\x01ple", "Sam\\1ple"},
      {"ESC", "Sam\x1b" "ple", "Sam\\27ple"},
      {"colon", "Sam:ple", "Sam:ple"},
      {"star", "Sam*ple", "Sam*ple"},
      {"question mark", "Sam?ple", "Sam?ple"},
      {"double quote", "Sam\"ple", "Sam\\\"ple"},
      {"less than", "Sam<ple", "Sam<ple"},
      {"greater than", "Sam>ple", "Sam>ple"},
      {"bar", "Sam|ple", "Sam|ple"},
      {"empty", "", ""},
      {"4000 characters", std::string(4000, 'a'), std::string(4000, 'a')},
  };
}

// The lines of standard error that the game writes as its own ("zun: ...").
std::vector<std::string> OwnLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, 5, "zun: ") == 0) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

struct RefusedNamesRun : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  void TearDown() override {
    if (game) EndGame(game);
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_LOAD", "ZUN_TIME_STEP", "ZUN_HEADLESS_MS"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  void Write(const char* file, const std::string& text) const {
    std::ofstream(root / file, std::ios::binary) << text;
  }
};

// Each way of naming the first world or save, with each refused name: the start ends with one
// line of its own on standard error (the process then exits 1) and nothing throws. An empty name
// in a settings file or the environment names nothing there: the main menu starts as without it.
TEST_F(RefusedNamesRun, EveryStartEntryEndsWithOneLineOfItsOwn) {
  UseNullDevice();
  game = std::make_unique<ZUN::Game>();
  ZUN::TheGame = game.get();
  ASSERT_TRUE(game->Init());
  ASSERT_TRUE(game->PrecacheMainMenu());
  const std::string config = ZUNTest::ReadAll(root / "config.ini");
  struct Entry {
    const char* label;
    const char* said;  // what the one line says
  } const entries[] = {
      {"-world", "names no folder of missions/"},
      {"config.ini", "names no folder of missions/"},
      {"options.ini", "names no folder of missions/"},
      {"user.ini", "names no folder of missions/"},
      {"ZUN_LOAD", "(ZUN_LOAD) cannot be loaded"},
  };
  for (const Entry& entry : entries) {
    for (const RefusedName& name : RefusedNames()) {
      // The command line's empty name is refused before the game starts (exit status 2).
      if (name.name.empty()) continue;
      SCOPED_TRACE(std::string(entry.label) + ", " + name.label);
      const std::string label = entry.label;
      const std::string setting = "[Game]\nWorld=" + name.name + "\n";
      Write("config.ini", label == "config.ini" ? config + "\n" + setting : config);
      std::filesystem::remove(root / "options.ini");
      std::filesystem::remove(root / "user.ini");
      if (label == "options.ini") Write("options.ini", setting);
      if (label == "user.ini") Write("user.ini", setting);
      ZUN::LoadConfig();
      ASSERT_TRUE(ZUN::Config);
      char program[] = "zun", option[] = "-world";
      std::string world = name.name;
      char* argv[] = {program, option, world.data(), nullptr};
      KOB::SetCommandLineWords(label == "-world" ? 3 : 1, argv);
      game->ParseCommandLine();
      if (label == "ZUN_LOAD")
        setenv("ZUN_LOAD", name.name.c_str(), 1);
      else
        unsetenv("ZUN_LOAD");
      ::testing::internal::CaptureStderr();
      bool started = true;
      EXPECT_NO_THROW(started = game->StartRun());
      const std::vector<std::string> lines = OwnLines(::testing::internal::GetCapturedStderr());
      EXPECT_FALSE(started);
      ASSERT_EQ(lines.size(), 1u);
      // A name longer than any folder's passes the name rules and is a world folder that is not
      // there.
      const bool namesWorld = label != "ZUN_LOAD";
      const std::string said =
          namesWorld && name.name.size() > 255 ? "/realms.xml is missing" : entry.said;
      EXPECT_NE(lines[0].find(said), std::string::npos) << lines[0];
      // Its characters are shown, never sent: the line is one line and moves no cursor.
      EXPECT_EQ(std::count_if(lines[0].begin(), lines[0].end(),
                              [](char c) { return static_cast<unsigned char>(c) < 32; }),
                0);
      EXPECT_EQ(TAZ::GetCurrentSession(), nullptr);
    }
  }
  unsetenv("ZUN_LOAD");
  Write("config.ini", config);
}

// Every script function that takes a file or folder name, on the console of the running sample
// world, with each refused name: none ends the game or leaves it stranded, each pass after it
// runs, and a line typed afterwards still runs.
TEST_F(RefusedNamesRun, EveryFileFunctionRefusesTheNameAndTheGameGoesOn) {
  if (!ZUNTest::HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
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
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(game->RunPass());
  // Each call takes the name from the string n (a, a string array, is at hand).
  const char* const calls[] = {
      "FileExists(n);",
      "ReadFile(n);",
      "WriteFile(\"write/\" + n, \"x\");",
      "AppendFile(\"write/\" + n, \"x\");",
      "DeleteFile(\"write/\" + n);",
      "a.ReadFile(n);",
      "a.resize(1); a.WriteFile(\"write/\" + n);",
      "a.resize(1); a.AppendFile(\"write/\" + n);",
      "ListFiles(n);",
      "ListFiles(n, \".*\");",
      "ListFilesRec(n, \".*\");",
      "PlaySample(n, \"Effects\");",
      "PlaySample(n + \".wav\", \"Effects\");",
      "ParticlePlace(n, Point(51600, 51600));",
      "realm().PlaceParticles(n);",
      "SetSkybox(n);",
      "SetSkybox(n, 100);",
      "SetLightModelEx(n, n, 100);",
      "SetMouseCursor(n);",
      "WriteScreenshot(n);",
      "WriteScreenshot(n + \".png\");",
      "EndUpsampledScreenshot(n + \".png\");",
      "WriteBakedTerrain(n + \".png\");",
      "SaveTerrainHeightMap(n);",
      "SaveTerrainHeightMapUncompressed(n);",
      "LoadTerrainHeightMap(n);",
      "ImportTerrainHeightMap(n, 0, 100);",
      "EnvExport(n);",
      "ResetProfile(n);",
      "Recompile(n);",
      "Recompile(n + \".vqs\");",
      "realm().RunScript(\"probe\", n);",
      "realm().RunScriptAsync(\"probe\", n);",
      "realm().RunScriptImmediate(n);",
      "PlayMovie(n);",
      "PlayMovie(n + \".ogv\");",
      "ChangeWorld(n);",
      "ChangeWorld(\"Missions/\" + n);",
  };
  ZUN::ZUNGameSession* session = ZUN::GameRun::GetSession();
  ASSERT_NE(session, nullptr);
  for (const char* call : calls) {
    for (const RefusedName& name : RefusedNames()) {
      // A long name is put together: the script's texts are shorter.
      std::string line = "string n; int i; stringarray a; n = \"\"; i = 0;";
      if (name.script.size() > 100)
        line += "while (i < " + std::to_string(name.script.size() / 100) + ") { n = n + \"" +
                name.script.substr(0, 100) + "\"; i += 1; }";
      else
        line += "n = \"" + name.script + "\";";
      line += call;
      SCOPED_TRACE(std::string(call) + " " + name.label);
      bool compiled = false;
      EXPECT_NO_THROW(compiled = game->ExecuteConsoleCommand(line.c_str()));
      EXPECT_TRUE(compiled);
      // The line runs in the pass's update; what it queued is drawn or written in that pass.
      ASSERT_TRUE(game->RunPass());
      ASSERT_EQ(ZUN::GameRun::GetSession(), session);
      ASSERT_NE(session->GetRealm(), nullptr);
    }
    // A request the line left is carried out by the main loop at the end of a pass.
    ASSERT_TRUE(game->RunPass());
    ASSERT_EQ(ZUN::GameRun::GetSession(), session);
  }
  EXPECT_FALSE(std::filesystem::exists(root / "Sam\tple"));
  ASSERT_TRUE(game->ExecuteConsoleCommand("WriteFile(\"write/after.txt\", \"went on\");"));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(game->RunPass());
  EXPECT_EQ(ZUNTest::ReadAll(root / "after.txt"), "went on");
}

}  // namespace
