// Texts the file system refuses, typed as console lines and handed to every game native that takes
// a string: each line ends, at worst with a script error, and the next line runs as usual.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/shell/ConsoleCommand.h"
#include "ZUN/shell/GameNatives.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"

namespace ZUN {
namespace {

namespace fsys = std::filesystem;
using KOB::u16;
using KOB::u32;
using KOB::u8;

// Script errors, but for the wrapper's write-back of the render configuration and the editor
// state, which the test does not make.
std::vector<std::string> g_Errors;
void Collect(const char* text) {
  if (std::string(text).rfind("Invalid object in function object::TransferTo", 0) != 0)
    g_Errors.push_back(text);
}
// Natives called by name: operators and conversions are not.
bool IsCalledByName(const std::string& name) {
  return !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
}

// Script statements that leave the text in the string s: a doubled separator, a trailing one,
// the characters the file system refuses, a control character and a text of 64 KB.
const struct {
  const char* what;
  const char* make;
} kBadTexts[] = {
    {"doubled separator", "s = \"write//x.txt\";"},
    {"doubled separator in a world", "s = \"missions//Collection\";"},
    {"trailing separator", "s = \"write/x/\";"},
    {"colon", "s = \"write/a:b.txt\";"},
    {"quote", "s = \"write/a\\\"b.txt\";"},
    {"star", "s = \"write/*.txt\";"},
    {"control character", "s = \"write/a\\0x01b.txt\";"},
    {"64 KB", "s = \"aaaaaaaaaaaaaaaa\"; i = 0; while (i < 12) { s = s + s; i = i + 1; }"
              " s = \"write/\" + s;"},
};

struct ScriptTextTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    const std::span<const TAZSC::Registrar> groups = GetGameNativeGroups();
    registrars.assign(groups.begin(), groups.end());
    ScriptFixture::SetUp();
    root = fsys::temp_directory_path() / ("zun-scripttext-" + std::to_string(::getpid()));
    fsys::create_directories(root / "missions" / "Collection");
    fsys::create_directories(root / "write");
    std::ofstream(root / "missions" / "Collection" / "realms.xml") << "<realms/>\n";
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, root.c_str());
    KOB::FS::SetRoot(native);
    GameState::Data() = GameState::Shared{};
    GameRun::ResetRequests();
    TAZSC::CreateScriptEnvironment();
    g_Errors.clear();
    TAZSC::SetScriptErrorReporter(Collect);
    // Thousands of reports, each with its trace: none of them on standard error.
    echo = KOB::Debug::GetOutputDebugString();
    KOB::Debug::SetOutputDebugString(false);
  }
  void TearDown() override {
    KOB::Debug::SetOutputDebugString(echo);
    TAZSC::SetScriptErrorReporter(nullptr);
    TAZSC::DestroyScriptEnvironment();
    GameRun::ResetRequests();
    GameState::Data() = GameState::Shared{};
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
    std::error_code ec;
    fsys::remove_all(root, ec);
  }
  // Runs the line as the console runs a typed line; whether the run finished. The cache is
  // emptied after it: it would hold thousands of lines otherwise.
  static bool Console(const std::string& line) {
    const u8* code = TAZSC::ScriptCache::GetByString(ConsoleThreadSource(line).c_str(), false);
    EXPECT_NE(code, nullptr) << line;
    const bool finished = code && TAZSC::RunScript(code, TAZSC::ArgPacker().Object(0));
    TAZSC::ScriptCache::Clear();
    return finished;
  }
  // The line ends, with a script error when it fails.
  static void ExpectLineEnds(const std::string& line) {
    g_Errors.clear();
    if (!Console(line)) {
      EXPECT_FALSE(g_Errors.empty()) << "failed without a script error: " << line;
    }
  }
  // A plain line runs as usual.
  static void ExpectNextLineRuns() {
    g_Errors.clear();
    EXPECT_TRUE(Console("int k; k = 1;"));
    EXPECT_TRUE(g_Errors.empty()) << g_Errors.front();
  }

  fsys::path root;
  bool echo = false;
};

// The world as the log prints it, with its trailing separator, changes the world as the plain
// folder does; a name the file system refuses or a missing world changes nothing and reports
// nothing.
TEST_F(ScriptTextTest, ChangeWorldTakesTheLogsFormAndIgnoresNamesOfNoWorld) {
  for (const char* world : {"missions/Collection/", "missions/Collection"}) {
    SCOPED_TRACE(world);
    GameRun::ResetRequests();
    EXPECT_TRUE(Console(std::string("ChangeWorld(\"") + world + "\");"));
    EXPECT_TRUE(GameRun::GetRequests().changeWorld);
    EXPECT_EQ(GameRun::GetRequests().worldPath, "missions/Collection/");
  }
  for (const auto& bad : kBadTexts) {
    SCOPED_TRACE(bad.what);
    GameRun::ResetRequests();
    g_Errors.clear();
    EXPECT_TRUE(Console(std::string("string s; int i; ") + bad.make + " ChangeWorld(s);"));
    EXPECT_FALSE(GameRun::GetRequests().changeWorld);
    EXPECT_TRUE(g_Errors.empty()) << g_Errors.front();
  }
  for (const char* none : {"missions/Nowhere/", "missions/Collection//", "", "/"}) {
    SCOPED_TRACE(none);
    GameRun::ResetRequests();
    EXPECT_TRUE(Console(std::string("ChangeWorld(\"") + none + "\");"));
    EXPECT_FALSE(GameRun::GetRequests().changeWorld);
  }
}

// Typed lines the compiler refuses (a literal longer than a string constant may be, a control
// character or a quote left open) give no code, and the next line runs.
TEST_F(ScriptTextTest, LinesThatDoNotCompileGiveNoCode) {
  for (const std::string& line :
       {"ChangeWorld(\"" + std::string(40000, 'a') + "\");", std::string("ChangeWorld(\x01);"),
        std::string("ChangeWorld(\"missions/Collection/);"), std::string(70000, '(')}) {
    SCOPED_TRACE(line.substr(0, 40));
    EXPECT_EQ(TAZSC::ScriptCache::GetByString(ConsoleThreadSource(line).c_str(), false), nullptr);
    TAZSC::ScriptCache::Clear();
    EXPECT_FALSE(GameRun::GetRequests().changeWorld);
  }
  ExpectNextLineRuns();
}

// Every non-latent game native with a string parameter, called with each bad text in all its
// string parameters and default values elsewhere: each console line ends, with a script error
// when it fails, and a plain line runs after them.
TEST_F(ScriptTextTest, EveryStringNativeTakesEveryBadText) {
  const auto typeName = [this](u16 t) { return c->m_Types[t & TAZSC::kTypeIdMask].name; };
  std::vector<std::string> called;
  for (const TAZSC::FunctionEntry& e : c->m_Functions) {
    if (e.isScript || e.latent || !IsCalledByName(e.name)) continue;
    std::string decls = "string s; int i; ", args, receiver;
    bool takesText = false;
    const std::size_t method = e.name.find("::");
    for (u32 k = 0; k < e.paramCount; ++k) {
      const u16 t = e.params[k];
      std::string arg;
      if (t == TAZSC::kTypeString) {
        takesText = true;
        arg = "s";
      } else {
        arg = "v" + std::to_string(k);
        decls += typeName(t) + " " + arg + "; ";
      }
      if (method != std::string::npos && k == 0) {
        receiver = arg;
        continue;
      }
      args += (args.empty() ? "" : ", ") + arg;
    }
    if (!takesText) continue;
    const std::string call = method == std::string::npos
                                 ? e.name + "(" + args + ");"
                                 : receiver + "." + e.name.substr(method + 2) + "(" + args + ");";
    called.push_back(e.name);
    for (const auto& bad : kBadTexts) {
      SCOPED_TRACE(std::string(bad.what) + ": " + call);
      ExpectLineEnds(decls + bad.make + " " + call);
    }
    SCOPED_TRACE(call);
    ExpectNextLineRuns();
  }
  // Among them the natives whose text reaches the file system.
  for (const char* name :
       {"ChangeWorld", "PlayMovie", "Recompile", "ResetProfile", "FileExists", "ReadFile",
        "WriteFile", "AppendFile", "DeleteFile", "EnvExport", "ListFiles", "ListFilesRec",
        "stringarray::ReadFile", "stringarray::WriteFile", "stringarray::AppendFile",
        "LoadTerrainHeightMap", "SaveRoadMap", "SetSkybox", "SetMouseCursor", "WriteScreenshot",
        "PlaySample", "CampaignStart", "CampaignSetActiveMap", "object::RunScript"})
    EXPECT_NE(std::find(called.begin(), called.end(), name), called.end()) << name;
}

}  // namespace
}  // namespace ZUN
