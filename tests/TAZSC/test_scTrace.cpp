// Script diagnostics: source lines, the executed-lines ring and error reports.
#include "TAZSC/scTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scValueNatives.h"
#include "support/MemFS.h"

namespace TAZSC::Test {
namespace {

// CaptureError is handed over as a bare function with no object behind it, so what it catches has
// to live outside the fixture. SetUp empties the list for each test.
std::vector<std::string> g_Errors;
std::string g_Location;

void CaptureError(const char* line) { g_Errors.push_back(line); }

s32 WhereNative(CInterpreter&) {
  // Copied into a string while the script is still running. Once no script runs, the same call
  // yields a placeholder text instead of a line.
  g_Location = GetCurrentScriptLocation();
  return kNativeDone;
}
s32 FailNative(CInterpreter& in) {
  ReportScriptError(in, "Something went wrong: %d", 7);
  return kNativeDone;
}
void RegisterTraceNatives() {
  RegisterNative(WhereNative, "void Where()");
  RegisterNative(FailNative, "void Fail()");
}

// SetUp and TearDown mirror each other around the base fixture. The natives are listed before the
// base SetUp runs, and the file system root is cleared while fs still holds the MemFS, since the
// member is destroyed only after TearDown.
struct TraceTest : ScriptFixture {
  void SetUp() override {
    registrars = {RegisterTraceNatives};
    ScriptFixture::SetUp();
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    // The ring is shared by all tests in the process, so entries left by an earlier one would turn
    // up in Text.
    ScTrace::Clear();
    g_Errors.clear();
    KOB::Debug::SetEchoFunctions(nullptr, CaptureError);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
};

// The line number is padded to three columns and simply grows beyond that, as 1234 shows. "\r\n"
// and "\n\r" each count as one line break, and a tab is printed as two spaces. A name starting
// with ':' is itself the source, so it comes back whole whatever the line. A path leading out of
// the root reads like a missing file.
TEST_F(TraceTest, FormatScriptLine) {
  fs->Put("crlf.vqs", "one\r\ntwo\r\nthree\r\nfour");
  fs->Put("lfcr.vqs", "one\n\rtwo\n\rthree");
  fs->Put("five.vqs", "1\n2\n3\n4\n5");
  fs->Put("tab.vqs", "\tint\ta;");
  fs->Put("long.vqs", std::string(3000, 'x'));
  struct Case {
    const char* name;
    s32 line;
    std::string expected;
  } cases[] = {
      {"crlf.vqs", 3, "crlf.vqs(  3): three"},
      {"crlf.vqs", 4, "crlf.vqs(  4): four"},
      {"lfcr.vqs", 2, "lfcr.vqs(  2): two"},
      {"five.vqs", 9, "five.vqs(  9): <can't find line ?!?>"},
      {"missing.vqs", 1, "missing.vqs(  1): <cannot open file>"},
      {"../outside.vqs", 1, "../outside.vqs(  1): <cannot open file>"},
      {"tab.vqs", 1, "tab.vqs(  1):   int  a;"},
      {"five.vqs", 1234, "five.vqs(1234): <can't find line ?!?>"},
      {":void main() { }", 3, ":void main() { }"},
      {"", 1, "<ID is NULL>"},
      {nullptr, 1, "<ID is NULL>"},
  };
  // The message tests the name first, because streaming a null char pointer is not allowed.
  for (const Case& c : cases)
    EXPECT_EQ(FormatScriptLine(c.name, c.line), c.expected) << (c.name ? c.name : "null");
  // The shared buffer holds 1023 characters.
  std::string longLine = FormatScriptLine("long.vqs", 1);
  // "long.vqs(  1): " takes 15 characters, so 1008 of the 3000 x's fit before the text is cut at
  // 1023.
  EXPECT_EQ(longLine.size(), 1023u);
  EXPECT_EQ(longLine.substr(0, 16), "long.vqs(  1): x");
}

// Text(count, skip) looks at the last count entries and leaves out the newest skip of them. A
// count above one adds the heading, which names the count and not the number of lines printed. An
// empty ring gives an empty string.
TEST_F(TraceTest, RingTextAndLimits) {
  fs->Put("a.vqs", "first\nsecond\nthird\n");
  const u8* block = ScriptCache::GetByString("a.vqs", false);  // no code, but no matter
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(ScTrace::Text(3, 0), "");
  // Entries name their script by the block they ran; here a cached one.
  const u8* code = ScriptCache::GetByString(":void main() { }", false);
  ASSERT_NE(code, nullptr);
  ScTrace::Add(code, 1);
  ScTrace::Add(code, 2);
  EXPECT_EQ(ScTrace::Text(1, 0), ":void main() { }\n");
  // Skipping 7 with two entries in the ring leaves nothing to print, so the heading is dropped
  // too.
  EXPECT_EQ(ScTrace::Text(5, 7), "");
  EXPECT_EQ(ScTrace::Text(2, 1), "\n--- Last 2 script lines executed:\n:void main() { }\n");
  // With the two entries above this makes 1025, one more than the ring holds. The line numbers
  // passed here don't matter, as a null block prints as "<ID is NULL>".
  for (int i = 0; i < 1023; ++i) ScTrace::Add(nullptr, i);
  EXPECT_EQ(ScTrace::GetSize(), ScTrace::kRingSize);
  // The 1025th entry dropped the first: the oldest left is the script's second line.
  std::string all = ScTrace::Text(1024, 1023);
  EXPECT_EQ(all, "\n--- Last 1024 script lines executed:\n:void main() { }\n");
  // One more entry pushes out the script's remaining line, so the oldest entry is now the first
  // null one.
  ScTrace::Add(nullptr, 0);
  EXPECT_EQ(ScTrace::Text(1024, 1023), "\n--- Last 1024 script lines executed:\n<ID is NULL>\n");
}

TEST_F(TraceTest, RunningScriptIsNamedWithItsLine) {
  // No script is running yet: the location falls back to a fixed text, while the name is null.
  EXPECT_STREQ(GetCurrentScriptLocation(), "-- No Cur Script ?!? --");
  EXPECT_EQ(GetCurrentScriptName(), nullptr);
  fs->Put("Data/Scripts/t.vqs",
          "void main()\n{\n  int a = 1;\n\tWhere();\n  if (a == 1)\n    Fail();\n}\n");
  ASSERT_TRUE(RunScriptFile("Data/Scripts/t.vqs"));
  EXPECT_EQ(g_Location, "Data/Scripts/t.vqs(  4):   Where();");
  // The error report names the script and line, then the lines executed last.
  ASSERT_FALSE(g_Errors.empty());
  // Searched for within the first error line, not compared whole, so text around it doesn't
  // matter.
  EXPECT_NE(g_Errors[0].find("Data/Scripts/t.vqs(  6):     Fail(); Something went wrong: 7"),
            std::string::npos)
      << g_Errors[0];
  EXPECT_EQ(ScTrace::Text(3, 0),
            "\n--- Last 3 script lines executed:\n"
            "Data/Scripts/t.vqs(  4):   Where();\n"
            "Data/Scripts/t.vqs(  5):   if (a == 1)\n"
            "Data/Scripts/t.vqs(  6):     Fail();\n");
  // A reload keeps the names of lines that ran the replaced code.
  ScriptCache::GetByString("Data/Scripts/t.vqs", true);
  EXPECT_EQ(ScTrace::Text(1, 0), "Data/Scripts/t.vqs(  6):     Fail();\n");
}

TEST_F(TraceTest, RingHoldsEveryExecutedLineInOrder) {
  // Loops run as decoded statements and programs, calls on kept interpreters: each line is
  // recorded as it runs, whichever way it runs.
  const char* twice = ":int Twice(int n) { return n + n; }";
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int Twice(int n)", twice), nullptr);
  GetNativeRegistry().RecompileScripts(false);
  // The for loop runs its body for i = 0, 1, 2 and leaves i at 3. The while loop then steps i down
  // from 3 to 0, where i > 0 fails before a[-1] is read. Each body line is therefore expected
  // three times.
  fs->Put("Data/Scripts/loop.vqs",
          "void main()\n{\n  int i, s;\n  intarray a;\n  for (i = 0; i < 3; i += 1)\n"
          "    a[i] = i;\n  while (i > 0 && a[i - 1] >= 0)\n    i -= 1;\n"
          "  s = Twice(i) + Twice(s);\n  Where();\n}\n");
  ASSERT_TRUE(RunScriptFile("Data/Scripts/loop.vqs"));
  // The loops' tests have their line once, before the loop.
  const std::string loop = "Data/Scripts/loop.vqs(";
  const std::string expected[] = {loop + "  3):   int i, s;",
                                  loop + "  4):   intarray a;",
                                  loop + "  5):   for (i = 0; i < 3; i += 1)",
                                  loop + "  6):     a[i] = i;",
                                  loop + "  6):     a[i] = i;",
                                  loop + "  6):     a[i] = i;",
                                  loop + "  7):   while (i > 0 && a[i - 1] >= 0)",
                                  loop + "  8):     i -= 1;",
                                  loop + "  8):     i -= 1;",
                                  loop + "  8):     i -= 1;",
                                  loop + "  9):   s = Twice(i) + Twice(s);",
                                  twice,
                                  twice,
                                  loop + " 10):   Where();"};
  std::string text = "\n--- Last 14 script lines executed:\n";
  for (const std::string& line : expected) text += line + "\n";
  // The count matches the list exactly, so one extra entry among or after these lines would shift
  // the window and break the comparison.
  EXPECT_EQ(ScTrace::Text(14, 0), text);
}

// A bare function name also matches the same name behind an "object::" prefix. MonitorStop forgets
// the name, which also keeps it from leaking into later tests.
TEST_F(TraceTest, MonitoredFunctions) {
  MonitorFunction("Build");
  EXPECT_TRUE(IsMonitored("Build"));
  EXPECT_TRUE(IsMonitored("object::Build"));
  EXPECT_FALSE(IsMonitored("Other"));
  MonitorStop();
  EXPECT_FALSE(IsMonitored("Build"));
}

}  // namespace
}  // namespace TAZSC::Test
