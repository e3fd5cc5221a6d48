/*
 * Checks the Debug logger from the outside: what its formatter prints, how lines are tagged and
 * echoed, how log files are opened, pruned and closed, and how settings reach it. Debug keeps its
 * state globally, so categories, echo functions, the file system root and the output switch carry
 * over from one test to the next, and tests that change them put them back. Format tests go
 * through a small wrapper, line tests compare captured stderr, and file tests run on a fixture
 * that silences stderr, works in a temporary folder and closes the log at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "support/MemFS.h"

using namespace KOB;
namespace fsys = std::filesystem;

namespace {

// The last argument is the echo level: at 0 a plain Log or Error stays out of the echo functions,
// at 1 it reaches them.
Debug::Category g_CatTestClasses("TestClasses", true, 0);
Debug::Category g_CatTestEcho("TestEcho", true, 1);
Debug::Category g_CatTestScript("TestScript", true, 0);

// The buffer is fixed, so a result longer than 255 characters comes back cut. Keep test texts
// shorter than that, or call FormatLineV directly as the buffer test does.
std::string Format(const char* format, auto... args) {
  char out[256];
  Debug::FormatLineV(out, sizeof out, format, args...);
  return out;
}

// Binary mode keeps each "\r\n" as two bytes, which the comparisons of log text and file size rely
// on.
std::string ReadFile(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of its own under the system's temporary folder, removed afterwards.
struct TempFolder {
  TempFolder() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char name[] = "/tmp/zun-debug-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { fsys::remove_all(path); }
  fsys::path path;
};

// Quiet debugger output while a test writes logs; the log is closed afterwards.
struct LogFixture : ::testing::Test {
  void SetUp() override { Debug::SetOutputDebugString(false); }
  // TearDown runs before the fixture's members are destroyed, so Done closes the log while its
  // folder still exists. Output is switched on again because other tests compare what arrives on
  // stderr.
  void TearDown() override {
    Debug::Done();
    Debug::SetOutputDebugString(true);
  }
  TempFolder tmp;
};

}  // namespace

TEST(DebugFormat, Conversions) {
  // Both a and b are passed for every row, and a format that takes fewer leaves the rest unread.
  // The hex conversions pad but do not cut: %w gives at least four digits, so 255 is 00ff while
  // 0x12345 keeps its five. For %c, 0x141 keeps only 0x41, which is 'A'.
  struct Case {
    const char* format;
    int a, b;
    const char* expected;
  } cases[] = {
      {"Loaded %d of %u", 3, 4, "Loaded 3 of 4"},
      {"100%% done#c", 0, 0, "100% done\r\n"},
      {"%5d then %d", 3, 4, "d then 3"},   // no widths: "%5" is dropped, no argument taken
      {"%x|%w", 255, 4, "000000ff|0004"},  // one argument each, in order
      {"%w", 255, 0, "00ff"},
      {"%b", 255, 0, "ff"},
      {"%w", 0x12345, 0, "12345"},
      {"%x", -1, 0, "ffffffff"},
      {"%u", int(0x80000000u), 0, "-2147483648"},  // %u prints signed
      {"%c%c", 0x141, 'b', "Ab"},                  // the low byte
      {"%z%d", 7, 0, "7"},                         // unknown conversion: dropped, no argument
      {"a#zb", 0, 0, "ab"},                        // unknown escape: dropped
      {"##", 0, 0, "#"},
      {"end%", 0, 0, "end"},
      {"end#", 0, 0, "end"},
      {"#l", 0, 0, "42"},
      {"#f", 0, 0, "c.cpp"},
  };
  // Feeds the #l and #f rows. The path mixes both separators on purpose: #f has to cut at the
  // backslash as well as the slash to give c.cpp.
  Debug::SetSourceLocation("src/a\\c.cpp", 42);
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.a, c.b), c.expected) << c.format;
}

TEST(DebugFormat, TextsPointersAndState) {
  EXPECT_EQ(Format("[%s]", "abc"), "[abc]");
  EXPECT_EQ(Format("[%s]", static_cast<const char*>(nullptr)), "[(null)]");
  int x = 0;
  char expected[64];
  // The expected text comes from the C library, since the address and the look of %p differ
  // between runs and platforms.
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&x));
  EXPECT_EQ(Format("%p", &x), expected);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%x", Debug::GetLinkTimeStamp());
  EXPECT_EQ(Format("#d"), stamp);
  EXPECT_TRUE(std::regex_match(Format("#s"), std::regex(R"(\d\d\d+ \d+)")));
  EXPECT_TRUE(std::regex_match(Format("#t"), std::regex(R"(\d+)")));
}

TEST(DebugFormat, PathsResolveThroughTheFileSystem) {
  // %q prints the name the mounted file system gives for a file it finds, here with the "mem:"
  // prefix. A missing file, a name starting with a colon and an absolute path come out unchanged.
  RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  mem->Put("data/a.txt", "x");
  FS::SetRoot(mem);
  EXPECT_EQ(Format("%q", "data/a.txt"), "mem:data/a.txt");
  EXPECT_EQ(Format("%q", "data/none.txt"), "data/none.txt");
  EXPECT_EQ(Format("%q", ":data/a.txt"), ":data/a.txt");
  EXPECT_EQ(Format("%q", "/abs/../data/a.txt"), "/abs/../data/a.txt");
  // The root is global, so it is taken down here to keep later tests from resolving paths in this
  // memory file system.
  FS::ClearRoot();
}

TEST(DebugFormat, NeverWritesPastTheBuffer) {
  char out[12];
  // Fills the array with a marker, so that a write beyond the 8 bytes offered below would show up
  // at out[8].
  std::memset(out, 'Z', sizeof out);
  // The size includes the terminator and the result does not: 8 bytes hold "0123456" and a zero,
  // and 7 is returned.
  EXPECT_EQ(Debug::FormatLineV(out, 8, "%s#c%x", "0123456789", 1), 7u);
  EXPECT_STREQ(out, "0123456");
  EXPECT_EQ(out[8], 'Z');
  EXPECT_EQ(Debug::FormatLineV(out, 1, "abc"), 0u);
  EXPECT_STREQ(out, "");
  // A conversion can be cut in the middle: the full text is ab000000ff, and 5 bytes leave room for
  // ab00.
  EXPECT_EQ(Debug::FormatLineV(out, 5, "ab%x", 255), 4u);
  EXPECT_STREQ(out, "ab00");
}

// A line feed is added unless the format itself ends in one: "ends\r\n" gets no second, while a
// line end made by #c is still followed by "\n". An error format that starts with a file and line
// keeps them in front, and the tag goes in after the closing bracket.
TEST(DebugLog, LineShapes) {
  struct Case {
    bool error;
    const char* format;
    const char* expected;
  } cases[] = {
      {false, "Loaded %d of %u", "[TestClasses] Loaded 3 of 4\n"},
      {false, "100%% done#c", "[TestClasses] 100% done\r\n\n"},
      {false, "ends\r\n", "[TestClasses] ends\r\n"},
      {true, "bad %d", "[TestClasses Error] bad 3\n"},
      {true, "%s(%d) : %s", ":f.cpp(3): [TestClasses Error]  : \n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // The location row needs a string for its first %s. Handing it the integer 3 like the other
    // rows would make the formatter read 3 as a pointer.
    if (c.error && std::strncmp(c.format, "%s", 2) == 0)
      Debug::Error(g_CatTestClasses, c.format, ":f.cpp", 3, "");
    else if (c.error)
      Debug::Error(g_CatTestClasses, c.format, 3, 4);
    else
      Debug::Log(g_CatTestClasses, c.format, 3, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.format;
  }
}

namespace {
std::string g_Echoed;
// The prefixes M: and E: record which of the two functions was called, and the shared string keeps
// the order of the calls.
void EchoMessage(const char* line) { g_Echoed += std::string("M:") + line; }
void EchoError(const char* line) { g_Echoed += std::string("E:") + line; }
}  // namespace

TEST(DebugLog, EchoFollowsTheCategoryOrTheCall) {
  Debug::SetOutputDebugString(false);
  Debug::SetEchoFunctions(EchoMessage, EchoError);
  g_Echoed.clear();
  Debug::Log(g_CatTestEcho, "a");
  Debug::Error(g_CatTestEcho, "b");
  Debug::Log(g_CatTestClasses, "not echoed");
  // The level given to LogEx or ErrorEx overrides the category's own, in both directions: 1 echoes
  // a category set to 0, and the 0 below silences one set to 1.
  Debug::LogEx(g_CatTestClasses, 1, "c");
  Debug::ErrorEx(g_CatTestEcho, 0, "not echoed");
  Debug::ErrorEx(g_CatTestClasses, 3, "d");
  EXPECT_EQ(g_Echoed,
            "M:[TestEcho] a\nE:[TestEcho Error] b\nM:[TestClasses] c\nE:[TestClasses Error] d\n");
  // Without this, logging in later tests would go on appending to g_Echoed.
  Debug::SetEchoFunctions(nullptr, nullptr);
  Debug::SetOutputDebugString(true);
}

TEST(DebugLog, CategoriesSwitchByExactName) {
  bool seen = false;
  for (Debug::Category* c = Debug::GetCategoryList(); c; c = c->next)
    seen |= c == &Debug::g_CatAssert;
  EXPECT_TRUE(seen);
  // Names are compared with case, so this lower-case spelling must leave the category on. The
  // unknown name after it is ignored.
  Debug::SetCategory("testclasses", false);
  EXPECT_TRUE(g_CatTestClasses.enabled);
  Debug::SetCategory("no such category", false);
  Debug::SetCategory("TestClasses", false);
  EXPECT_FALSE(g_CatTestClasses.enabled);

  // Counts how often the macro arguments run. With the category off they must not be evaluated at
  // all, so callers may pass costly expressions but must not depend on their side effects.
  int evaluated = 0;
  testing::internal::CaptureStderr();
  KOB_LOG(g_CatTestClasses, "%d", ++evaluated);
  KOB_ERROR(g_CatTestClasses, "%d", ++evaluated);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(evaluated, 0);
  Debug::SetCategory("TestClasses", true);

  testing::internal::CaptureStderr();
  // The next statement works out this call's line as its own minus one, so the two must stay
  // directly next to each other, with not even a comment between them.
  KOB_LOG(g_CatTestClasses, "#l %d", ++evaluated);
  const int line = __LINE__ - 1;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[TestClasses] " + std::to_string(line) + " 1\n");
  // Named from the project folder on, not the folder it was built in.
  EXPECT_STREQ(Debug::GetSourceFile(), "tests/KOB/test_crDebug.cpp");
}

TEST(DebugLog, CriticalLogsTheTextAsItStandsAndThrows) {
  testing::internal::CaptureStderr();
  try {
    // Critical writes the formatted text without tag or line feed, then throws it as the
    // exception's message. FAIL is reached only if it returns.
    Debug::Critical(g_CatTestClasses, "boom %d", 7);
    FAIL();
  } catch (const ExCritical& e) {
    EXPECT_EQ(e.GetMessage(), "boom 7");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "boom 7");
  EXPECT_THROW(Debug::ThrowException(), Exception);
}

// An end the player can mend is shown as its own text in every language, brackets in it and all,
// closed by the box's last sentence; the log has the line as it stands.
TEST(DebugLog, CriticalShownGivesThePlayerItsOwnText) {
  // The first row passes brackets in through %s and ends in a line feed, which is dropped before
  // the closing sentence is added. The second has brackets in the text itself and no conversions,
  // so the arguments go unused.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"Pool %s of %d is full.\n", "Pool [a][b] of 7 is full. Game will now close."},
               {"no [[x]] here]", "no [[x]] here] Game will now close."}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    try {
      Debug::CriticalShown(g_CatTestClasses, c.text, "[a][b]", 7);
      ADD_FAILURE() << c.text;
    } catch (const ExCritical& e) {
      // The message is in the bracketed form that TranslateString reads, so it has to be
      // translated before it can be compared with what the player sees.
      ASSERT_TRUE(IsBracketedText(e.GetMessage())) << e.GetMessage();
      std::string shown;
      TranslateString(shown, e.GetMessage());
      EXPECT_EQ(shown, c.shown);
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find("Game will now close"), std::string::npos) << logged;
  }
}

TEST_F(LogFixture, InitPrunesToTheNewestAndWritesTheDescription) {
  const fsys::path logs = tmp.path / "logs";
  fsys::create_directories(logs);
  // Creates old00.log to old24.log, so order by name and order of creation agree. Keeping the
  // newest 20 removes old00 to old04, which makes old05.log the first survivor.
  for (int i = 0; i < 25; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "old%02d.log", i);
    std::ofstream(logs / name) << i;
  }
  std::ofstream(logs / "keep.crash") << "x";
  Debug::Init((logs.string() + "/").c_str(), "crashes/", "default.dmp");

  std::vector<std::string> names;
  for (auto& e : fsys::directory_iterator(logs)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. Once sorted, the new log comes first because its name
  // starts with a digit, then keep.crash, then the old logs.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 22u);  // 20 kept, the new log, the crash copy
  EXPECT_EQ(names[1], "keep.crash");
  EXPECT_EQ(names[2], "old05.log");
  const std::string logName = fsys::path(Debug::GetLogFileName()).filename().string();
  EXPECT_TRUE(std::regex_match(logName, std::regex(R"(\d{8}-\d\d\.\d\d\.\d\d-[0-9a-f]{8}\.log)")))
      << logName;
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%08x", Debug::GetLinkTimeStamp());
  EXPECT_NE(logName.find(stamp), std::string::npos);

  // Buffered: nothing reaches the file before Done.
  EXPECT_EQ(fsys::file_size(Debug::GetLogFileName()), 0u);
  Debug::Log(g_CatTestClasses, "between");
  // Copied into a string while the log is open, so reading the file afterwards does not depend on
  // what Done does to the stored name.
  const std::string path = Debug::GetLogFileName();
  Debug::Done();
  const std::string text = ReadFile(path);
  // rfind with position 0 can match only at the very start, so this is a prefix check. The parts
  // looked up below may stand anywhere, and their order is not checked.
  EXPECT_EQ(text.rfind("[Debug] *** executable info\r\n", 0), 0u) << text.substr(0, 200);
  for (const char* part :
       {"[Debug] Timestamp: ", "[Debug] *** hardware info\r\n", "[Debug] CPU Info:    \tVendor: ",
        "[Debug] Memory In Use \t", " %\r\n", "[Debug] *** OS info\r\n[Debug] OS\t\n[Debug] ",
        "[Debug] *** Debug::Init()\r\n[Debug] Time (ms)\t ", "[TestClasses] between\n",
        "[Debug] *** Debug::Done()\r\n[Debug] Time (ms)\t"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // 22 is the length of the expected ending: three line ends of 2 bytes and two "[Debug] " tags of
  // 8. Change both together.
  EXPECT_EQ(text.substr(text.size() - 22), "\r\n[Debug] \r\n[Debug] \r\n");
}

TEST_F(LogFixture, LongTextsAndCopiesKeepEveryByte) {
  Debug::Init((tmp.path.string() + "/logs/").c_str(), "crashes/", "default.dmp");
  ASSERT_STRNE(Debug::GetLogFileName(), "");
  // More than 64 KiB in a single write, set between two short ones so that lost or reordered bytes
  // would break the joined text searched for below.
  const std::string big(70000, 'x');
  Debug::WriteLog("head\n");
  Debug::WriteLog(big.c_str());
  Debug::WriteLog("tail\n");
  const std::string copy = (tmp.path / "copy.log").string();
  ASSERT_TRUE(Debug::CopyLogFile(copy.c_str()));
  const std::string copied = ReadFile(copy);
  EXPECT_NE(copied.find("head\n" + big + "tail\n"), std::string::npos);
  // The log is still open here. Equal sizes show that the text held back in the buffer reached the
  // log file too, and not just the copy.
  EXPECT_EQ(copied.size(), fsys::file_size(Debug::GetLogFileName()));
}

TEST_F(LogFixture, UnusableFolderFallsBackToTheTemporaryFolder) {
  const fsys::path work = tmp.path / "work", temp = tmp.path / "temp";
  fsys::create_directories(work);
  fsys::create_directories(temp);
  std::ofstream(work / "logs") << "a file in the way";
  const fsys::path old = fsys::current_path();
  const char* oldTmp = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer getenv returned. From here on
  // oldTmp only tells whether the variable was set.
  const std::string savedTmp = oldTmp ? oldTmp : "";
  // "logs/x/" is relative, so the working folder decides where Init tries first: here, beneath the
  // plain file named logs.
  fsys::current_path(work);
  setenv("TMPDIR", temp.c_str(), 1);
  Debug::Init("logs/x/", "crashes/", "default.dmp");
  // Folder and variable are restored before the checks, so a failed one cannot leave the process
  // inside a folder that is about to be deleted.
  fsys::current_path(old);
  oldTmp ? setenv("TMPDIR", savedTmp.c_str(), 1) : unsetenv("TMPDIR");
  // "logs/x/" cannot be made under a file; its fall-back has no parent either: no log.
  EXPECT_STREQ(Debug::GetLogFileName(), "");

  // With temp/logs in place, the fall-back has only its last level, x, to create, and this time
  // Init gets a log.
  fsys::create_directories(temp / "logs");
  fsys::current_path(work);
  setenv("TMPDIR", temp.c_str(), 1);
  Debug::Init("logs/x/", "crashes/", "default.dmp");
  fsys::current_path(old);
  oldTmp ? setenv("TMPDIR", savedTmp.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_EQ(fsys::path(Debug::GetLogFileName()).parent_path(), temp / "logs" / "x");
}

TEST(DebugFiles, UniqueNamesCountUp) {
  TempFolder tmp;
  struct Case {
    const char* existing;
    const char* expected;
  } cases[] = {{"a.log", "a-1.log"}, {"a-1.log", "a-2.log"}, {"plain", "plain-1"}};
  char path[1024];
  std::snprintf(path, sizeof path, "%s/free.log", tmp.path.c_str());
  // The name is changed in place, within the given size. One that is still free stays as it is.
  Debug::MakeUniqueFileName(path, sizeof path);
  EXPECT_EQ(fsys::path(path).filename(), "free.log");
  // The rows build on each other, since each file made stays there. With a.log taken the answer is
  // a-1.log; once that exists too, asking for a.log again gives a-2.log. Without an extension the
  // number goes at the end.
  for (const Case& c : cases) {
    std::ofstream(tmp.path / c.existing) << "x";
    const std::string first = std::string(c.existing) == "a-1.log" ? "a.log" : c.existing;
    std::snprintf(path, sizeof path, "%s/%s", tmp.path.c_str(), first.c_str());
    Debug::MakeUniqueFileName(path, sizeof path);
    EXPECT_EQ(fsys::path(path).filename(), c.expected);
  }
}

namespace {
// An in-memory stand for a settings file, keyed by section and key, which lets Configure be tested
// without a parser.
struct MapConfig : Debug::IConfig {
  std::map<std::pair<std::string, std::string>, std::string> values;
  bool GetText(const char* s, const char* k, std::string& out) override {
    auto it = values.find({s, k});
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
  // A missing key returns false and leaves out untouched, so the caller's value survives. Text
  // that is no number counts as 0, as atoi has it.
  bool GetInt(const char* s, const char* k, s32& out) override {
    std::string t;
    if (!GetText(s, k, t)) return false;
    out = std::atoi(t.c_str());
    return true;
  }
  void GetKeys(const char* s, std::vector<std::string>& out) override {
    out.clear();
    for (auto& [key, value] : values)
      if (key.first == s) out.push_back(key.second);
  }
};
}  // namespace

TEST(DebugConfigure, SectionsSetFoldersSwitchesAndCategories) {
  MapConfig config;
  config.values = {
      {{"Debug", "Crash folder"}, "c\\rash\\"},  {{"Debug", "MiniDump file"}, "d/x.dmp"},
      {{"Debug", "Map folder"}, "symbols"},      {{"Debug", "AssertMessage"}, "0"},
      {{"Debug Categories", "TestScript"}, "0"}, {{"Debug Categories", "NoSuchCategory"}, "0"}};
  // Backslashes become slashes, and the map folder gains its closing slash. With no map file
  // named, its path is built from the folder and the link time stamp in eight hex digits. The
  // unknown category is passed over.
  Debug::Configure(config);
  EXPECT_STREQ(Debug::GetCrashFolder(), "c/rash/");
  EXPECT_STREQ(Debug::GetMiniDumpFile(), "d/x.dmp");
  char map[32];
  std::snprintf(map, sizeof map, "symbols/%08x.map", Debug::GetLinkTimeStamp());
  EXPECT_STREQ(Debug::GetMapFile(), map);
  EXPECT_STREQ(Debug::GetMapFolder(), "symbols/");
  EXPECT_FALSE(Debug::GetAssertMessage());
  EXPECT_FALSE(g_CatTestScript.enabled);

  // A map file given by name is used as it stands and leaves the map folder empty. The 2 shows
  // that a category is switched on by a value other than 1 too.
  config.values = {{{"Debug", "Map file"}, "x/zun.map"},
                   {{"Debug", "AssertMessage"}, "1"},
                   {{"Debug Categories", "TestScript"}, "2"}};
  Debug::Configure(config);
  EXPECT_STREQ(Debug::GetMapFile(), "x/zun.map");
  EXPECT_STREQ(Debug::GetMapFolder(), "");
  EXPECT_TRUE(Debug::GetAssertMessage());
  EXPECT_TRUE(g_CatTestScript.enabled);
}

TEST(DebugConfigure, ReadsAnIniDocument) {
  RCPtr<IIni> ini;
  CreateIni(ini);
  ini->SetString("Debug", "AssertMessage", "0");
  // The lower-case section name still takes effect: the document matches sections without regard
  // to case, unlike SetCategory with its names.
  ini->SetString("debug categories", "TestScript", "0");
  Debug::Configure(ini);
  EXPECT_FALSE(Debug::GetAssertMessage());
  EXPECT_FALSE(g_CatTestScript.enabled);
  ini->SetString("Debug Categories", "TestScript", "1");
  ini->SetString("Debug", "AssertMessage", "1");
  Debug::Configure(ini);
  EXPECT_TRUE(g_CatTestScript.enabled);
  EXPECT_TRUE(Debug::GetAssertMessage());
  Debug::Configure(RCPtr<IIni>());  // no document: nothing changes
  EXPECT_TRUE(g_CatTestScript.enabled);
}
