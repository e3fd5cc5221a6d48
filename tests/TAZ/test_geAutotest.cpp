// The autotest flag from the command line, and the runner's report of a script file it cannot
// read. Compiling the scripts of a program folder is checked end to end by the zun_autotest test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "TAZ/geAutotest.h"
#include "support/MemFS.h"

namespace {

std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

TEST(Autotest, OnlyTheFirstWordTurnsItOn) {
  struct Case {
    const char* commandLine;
    bool on;
  } cases[] = {
      {"-autotest", true},        {"-AUTOTEST -world x", true}, {"-AutoTest", true},
      {"-world x -autotest", false}, {"", false},               {"-autotests", false},
      {"autotest", false},
  };
  for (const Case& c : cases) {
    KOB::SetCommandLine(c.commandLine);
    TAZ::InitAutoTest();
    EXPECT_EQ(TAZ::IsAutoTest(), c.on) << c.commandLine;
  }
  KOB::SetCommandLine("");
  TAZ::InitAutoTest();
}

TEST(Autotest, AMissingScriptIsLoggedAndCounted) {
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  KOB::FS::SetRoot(mem);
  const KOB::s32 flags = TAZ::g_CatAutotest.flags;
  TAZ::g_CatAutotest.flags = 1;
  g_Lines.clear();
  KOB::Debug::SetEchoFunctions(Capture, Capture);
  EXPECT_FALSE(TAZ::RunAutoTestScript("Missions/gone.vqs"));
  // No folders: nothing to compile, nothing failed.
  EXPECT_EQ(TAZ::RunAutoTests(), 0);
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  TAZ::g_CatAutotest.flags = flags;
  KOB::FS::ClearRoot();
  bool logged = false;
  for (const std::string& l : g_Lines) logged |= l.find("Missing file: Missions/gone.vqs") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
