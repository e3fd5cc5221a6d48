// The developer natives: the print forms, assertions, the profiler reset and the reload request,
// and the error report of a native while no script runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crProfiler.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/DevNatives.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/GameRequests.h"

namespace ZUN {
namespace {

// The console and debug hooks take plain functions, which can't capture the fixture, so the lines
// are collected in globals that SetUp clears.
std::vector<std::string> g_Lines;
void CaptureLine(const char* line) { g_Lines.push_back(line); }
std::vector<std::string> g_Errors;
void CaptureError(const char* line) { g_Errors.push_back(line); }

struct DevNativesTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, TAZ::RegisterObjectNatives,
                  GameConsole::RegisterNatives, RegisterDevNatives, RegisterViewNatives};
    ScriptFixture::SetUp();
    // The requests are global and outlast a test. They are reset here and in TearDown, so
    // ReloadScriptsRequestsTheReloadCycle can expect exactly 1.
    GameRun::ResetRequests();
    SetConsoleOutput(CaptureLine);
    // Messages still pending from earlier are pushed into the capture first and thrown away by the
    // clear below. In the other order they could show up as lines of the test.
    FlushPendingMessages();
    g_Lines.clear();
    g_Errors.clear();
    KOB::Debug::SetEchoFunctions(nullptr, CaptureError);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    SetConsoleOutput(nullptr);
    GameRun::ResetRequests();
    ScriptFixture::TearDown();
  }
  // The body becomes part of an int function, so the return is appended here and the tests pass
  // bare statements.
  void Run(const std::string& body) {
    TAZSC::Test::RunIntBody("", body + " return 0;", TAZSC::ArgPacker());
  }
};

TEST_F(DevNativesTest, PrintFormsWriteOneConsoleLineEach) {
  struct Case {
    const char* call;
    const char* line;
  } const cases[] = {
      {"print(\"hello\");", "hello"},
      {"print(-42);", "-42"},
      {"print(0);", "0"},
      {"print(Point(3, 4));", "(3, 4)"},
      {"print(Point(3, 4, 5));", "(3, 4, 5)"},
      {"object o; print(o);", "--invalid-object--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    g_Lines.clear();
    Run(c.call);
    // Checked fatally before g_Lines[0] is read, which would be out of range if nothing was
    // printed.
    ASSERT_EQ(g_Lines.size(), 1u);
    EXPECT_EQ(g_Lines[0], c.line);
  }
}

TEST_F(DevNativesTest, FormatPointShowsTheHeightOnlyWhenThereIsOne) {
  EXPECT_EQ(FormatPoint(KOB::Point(1, 2)), "(1, 2)");
  // A height of 0 that was given is still shown; only a point made from two coordinates leaves it
  // out.
  EXPECT_EQ(FormatPoint(KOB::Point(1, 2, 0)), "(1, 2, 0)");
  // The lowest 32-bit value is written as a subtraction because 2147483648 itself doesn't fit an
  // int.
  EXPECT_EQ(FormatPoint(KOB::Point(-2147483647 - 1, 7, -3)), "(-2147483648, 7, -3)");
}

TEST_F(DevNativesTest, ObjectNativesOnAnInvalidObjectReportAndPrintNothingElse) {
  struct Case {
    const char* call;
    const char* report;
  } const cases[] = {
      {"object o; o.print(\"x\");", "Invalid object in function object::print"},
      {"object o; o.PrintExecutedCommands();",
       "Invalid object in function object::PrintExecutedCommands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    g_Lines.clear();
    // One line in all means that the report replaces the output: \"x\" must not follow it.
    Run(c.call);
    ASSERT_EQ(g_Lines.size(), 1u);
    EXPECT_NE(g_Lines[0].find(c.report), std::string::npos) << g_Lines[0];
  }
}

TEST_F(DevNativesTest, AssertWritesOnlyWhenFalse) {
  Run("Assert(true);");
  EXPECT_TRUE(g_Errors.empty());
  // A failed assertion is looked for in the debug error echo, not among the console lines.
  Run("Assert(false);");
  ASSERT_EQ(g_Errors.size(), 1u);
  EXPECT_NE(g_Errors[0].find("ScriptAssert"), std::string::npos) << g_Errors[0];
  g_Errors.clear();
  Run("object o; o.Assert(true);");
  EXPECT_TRUE(g_Errors.empty());
  Run("object o; o.Assert(false);");
  EXPECT_EQ(g_Errors.size(), 1u);
}

TEST_F(DevNativesTest, ReportScriptErrorWithoutAScriptNamesNone) {
  ReportScriptError("boom");
  ASSERT_EQ(g_Lines.size(), 1u);
  EXPECT_EQ(g_Lines[0], "-- No Cur Script ?!? -- boom");
}

// Gives ReportScriptError the plain function form that SetScriptErrorReporter takes.
void ToConsole(const char* text) { ReportScriptError(text); }

// With the game's reporter installed, a native's error reaches the console after the script's
// line, once; without it the console stays empty.
TEST_F(DevNativesTest, NativeErrorsReachTheConsoleThroughTheReporter) {
  const char* call = "object o; o.KeepRenderObject();";
  Run(call);
  EXPECT_TRUE(g_Lines.empty());
  TAZSC::SetScriptErrorReporter(ToConsole);
  Run(call);
  // Removed before the checks, because a failing ASSERT leaves the test at once and would leave
  // the reporter installed for later tests.
  TAZSC::SetScriptErrorReporter(nullptr);
  ASSERT_EQ(g_Lines.size(), 1u);
  const std::string& line = g_Lines[0];
  const std::size_t at = line.find(" Invalid object in function object::KeepRenderObj");
  ASSERT_NE(at, std::string::npos) << line;
  // A position above 0 means that some text, the script's location, stands before the message.
  EXPECT_GT(at, 0u) << "no location in front: " << line;
}

// The log holds a native's error once: the console's line, not a second one of the script
// system's own.
TEST_F(DevNativesTest, ANativeErrorIsLoggedOnce) {
  TAZSC::SetScriptErrorReporter(ToConsole);
  // The echo setting is global, so its old value is kept and put back after the run. It is
  // switched on to make the log appear on the captured standard error.
  const bool echo = KOB::Debug::GetOutputDebugString();
  KOB::Debug::SetOutputDebugString(true);
  ::testing::internal::CaptureStderr();
  Run("object o; o.KeepRenderObject();");
  const std::string err = ::testing::internal::GetCapturedStderr();
  KOB::Debug::SetOutputDebugString(echo);
  TAZSC::SetScriptErrorReporter(nullptr);
  const std::string message = "Invalid object in function object::KeepRenderObj";
  std::size_t count = 0;
  // Each search starts one character after the last hit, so every occurrence is counted; a second
  // log line would make it 2.
  for (std::size_t at = err.find(message); at != std::string::npos; at = err.find(message, at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << err;
  EXPECT_EQ(g_Lines.size(), 1u);
}

TEST_F(DevNativesTest, ResetProfileClearsTheCountersAndSurvivesWithoutAProfiler) {
  // No profiler exists yet, so this run only has to finish without failing.
  Run("ResetProfile(\"\"); ResetMemStats();");
  KOB::Profiler* p = KOB::Profiler::Create();
  ASSERT_NE(p, nullptr);
  const int s = p->AddSection("work", "test");
  p->Start();
  p->EnterSection(s);
  p->LeaveSection(s);
  // Proves that the counter had moved; without this, the 0 after the reset would show nothing.
  ASSERT_EQ(p->GetSections()[std::size_t(s)].calls, 1u);
  Run("ResetProfile(\"\");");
  EXPECT_EQ(p->GetSections()[std::size_t(s)].calls, 0u);
  KOB::Profiler::Destroy();
}

TEST_F(DevNativesTest, ReloadScriptsRequestsTheReloadCycle) {
  Run("ReloadScripts();");
  // The native only records the request. Nothing in this test carries out the reload.
  EXPECT_EQ(GameRun::GetRequests().reloadCycle, 1);
}

}  // namespace
}  // namespace ZUN
