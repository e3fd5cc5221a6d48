// Function libraries: declaring every file first, then compiling, then calling by name.
#include "TAZ/geScriptParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"
#include "support/MemFS.h"

namespace TAZ {
namespace {

std::vector<std::string> g_Lines;
// It gets no context argument, so the lines have to land in a variable at namespace scope. It is
// installed for both echo functions, so an empty g_Lines means that neither printed.
void Capture(const char* line) { g_Lines.push_back(line); }

// SetUp brings up the handle manager, the script system and an in-memory file root in that order.
// TearDown goes the other way and destroys the parser while the script system and the file root
// still exist. Load creates the parser, so a test can put its files in place first.
struct LibraryTest : ::testing::Test {
  void SetUp() override {
    CreateHandleManager(4096, 2048);
    ASSERT_EQ(TAZSC::InitScriptSystem(nullptr, 0), nullptr);
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    g_Lines.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    DestroyScriptParser();
    KOB::FS::ClearRoot();
    TAZSC::ShutdownScriptSystem();
    DestroyHandleManager();
  }
  // Runs the parser to completion; the number of steps it took.
  int Load() {
    CParser* p = CreateScriptParser();
    p->Start();
    int steps = 0;
    // The limit turns a parser that never finishes into a failed check instead of a hung run.
    while (!p->IsDone() && steps < 100000) {
      p->Step();
      ++steps;
    }
    EXPECT_TRUE(p->IsDone());
    return steps;
  }
  s32 RunInt(const char* source) {
    TAZSC::ScriptCall call;
    const char* err = call.Run(TAZSC::ScriptCache::GetByString(source, false));
    EXPECT_EQ(err, nullptr) << source;
    return call.GetIntResult();
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : g_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
};

// The calls go both ways between two files, so no compile order would work unless both prototypes
// were known beforehand. The blank lines around IsEven and the nested folders must not matter, and
// notes.txt must be passed over without a log line.
TEST_F(LibraryTest, FunctionsCallEachOtherWhateverTheFileOrder) {
  // IsOdd.vqs sorts before a/IsEven.vqs, yet calls it; both recurse through each other.
  fs->Put("Data/Scripts/Functions/IsOdd.vqs",
          "bool IsOdd(int n) {\n  if (n == 0) return false;\n  return IsEven(n - 1);\n}\n");
  fs->Put("Data/Scripts/Functions/a/IsEven.vqs",
          "\n\n  bool IsEven(int n)\n{\n  if (n == 0) return true;\n  return IsOdd(n - 1);\n}"
          "\n\n\t  \n");
  fs->Put("Data/Scripts/Functions/b/c/Fib.vqs",
          "int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }");
  fs->Put("Data/Scripts/Functions/notes.txt", "not a script");
  Load();
  EXPECT_EQ(RunInt(":int main() { if (IsEven(10)) return 1; return 0; }"), 1);
  EXPECT_EQ(RunInt(":int main() { if (IsOdd(7)) return 1; return 0; }"), 1);
  EXPECT_EQ(RunInt(":int main() { return Fib(15); }"), 610);
  // g_Lines[0] is evaluated only when the check fails, and then at least one line exists.
  EXPECT_TRUE(g_Lines.empty()) << g_Lines[0];
}

TEST_F(LibraryTest, RefusedFilesAreLoggedAndSkipped) {
  fs->Put("Data/Scripts/Functions/1.vqs", "int Twice(int n) { return n * 2; }");
  // Same name and parameter types as in 1.vqs; a different parameter name doesn't make a different
  // prototype.
  fs->Put("Data/Scripts/Functions/2.vqs", "int Twice(int m) { return m + m; }");
  fs->Put("Data/Scripts/Functions/3.vqs", "int NoBody(int n)");
  fs->Put("Data/Scripts/Functions/4.vqs", "int Broken(int n) { return \"x\"; }");
  fs->Put("Data/Scripts/Functions/5.vqs", "int (int n) { return 1; }");
  Load();
  EXPECT_TRUE(Logged("Bad C-style function header"));
  EXPECT_TRUE(
      Logged("Another function with the same prototype was declared: Data/Scripts/Functions/2.vqs"));
  // The first declaration of the prototype is the one that runs.
  EXPECT_EQ(RunInt(":int main() { return Twice(21); }"), 42);
  // A declared function without code kills its caller.
  TAZSC::ScriptCall call;
  // The header of 4.vqs is valid, so main compiles against it and the failure shows only at the
  // call.
  EXPECT_EQ(call.Run(TAZSC::ScriptCache::GetByString(":int main() { return Broken(1); }", false)),
            TAZSC::kErrUnknown);
  EXPECT_TRUE(Logged("Function Data/Scripts/Functions/4.vqs does not compile - script killed"));
}

TEST_F(LibraryTest, EmptyOrMissingFolderCompletes) {
  EXPECT_GT(Load(), 0);  // the compiling phase still walks the natives' declarations
  fs->Put("Data/Scripts/Functions/.keep", "");
  EXPECT_GT(Load(), 0);
}

TEST_F(LibraryTest, ReloadRecompilesFromTheChangedFile) {
  fs->Put("Data/Scripts/Functions/Value.vqs", "int Value() { return 1; }");
  Load();
  EXPECT_EQ(RunInt(":int main() { return Value(); }"), 1);
  fs->Put("Data/Scripts/Functions/Value.vqs", "int Value() { return 2; }");
  // The calling source stays the same text and Load isn't run again, so the 2 below shows that
  // this call alone picks up the new file.
  TAZSC::ReloadScripts();
  EXPECT_EQ(RunInt(":int main() { return Value(); }"), 2);
}

}  // namespace
}  // namespace TAZ
