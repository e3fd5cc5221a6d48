// The console printers: lines wait until the console can take them and keep their order; echoed
// log lines also wait for the renderer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "KOB/crDebug.h"
#include "ZUN/shell/ConsoleCommand.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameConsole.h"

namespace {

std::vector<std::string> g_Shown;
// The console is the main thread's: a line shown on another thread is recorded apart.
std::thread::id g_ConsoleThread = std::this_thread::get_id();
std::vector<std::string> g_ShownElsewhere;
void Show(const char* line) {
  (std::this_thread::get_id() == g_ConsoleThread ? g_Shown : g_ShownElsewhere).push_back(line);
}

KOB::Debug::Category g_CatEchoed("EchoedForTest", true, 1);

class ConsoleMessages : public ::testing::Test {
 protected:
  // Starts with an empty queue, no console and no renderer.
  void SetUp() override {
    ZUN::SetConsoleOutput(Show);
    ZUN::SetRendererReady(true);
    ZUN::FlushPendingMessages();
    ZUN::SetConsoleOutput(nullptr);
    ZUN::SetRendererReady(false);
    g_Shown.clear();
  }
  void TearDown() override {
    ZUN::EchoLogToConsole(false);
    SetUp();
  }
  using Lines = std::vector<std::string>;
};

TEST_F(ConsoleMessages, LinesBeforeTheConsoleComeFirstInTheirOrder) {
  ZUN::PrintMessage("one");
  ZUN::PrintMessage("two");
  ZUN::PrintMessage("three");
  EXPECT_TRUE(g_Shown.empty());
  EXPECT_EQ(ZUN::GetPendingMessageCount(), 3u);
  ZUN::SetConsoleOutput(Show);
  ZUN::PrintError("error");
  EXPECT_EQ(g_Shown, (Lines{"one", "two", "three", "error"}));
  EXPECT_EQ(ZUN::GetPendingMessageCount(), 0u);
}

TEST_F(ConsoleMessages, AScriptErrorBeforeTheConsoleHasNoLocation) {
  ZUN::ReportScriptError("early");
  ZUN::SetConsoleOutput(Show);
  ZUN::ReportScriptError("late");
  EXPECT_EQ(g_Shown, (Lines{"early", "-- No Cur Script ?!? -- late"}));
}

TEST_F(ConsoleMessages, AQueuedEchoIsPrintedBeforeTheNextMessage) {
  ZUN::SetConsoleOutput(Show);
  // The console exists, the renderer not yet: an echo waits, and the next line's flush prints it.
  ZUN::EchoLogError("echoed error");
  EXPECT_TRUE(g_Shown.empty());
  ZUN::EchoLogMessage("echoed");
  EXPECT_EQ(g_Shown, (Lines{"echoed error"}));
  ZUN::PrintMessage("message");
  EXPECT_EQ(g_Shown, (Lines{"echoed error", "echoed", "message"}));
  // With the renderer echoes print at once.
  ZUN::SetRendererReady(true);
  ZUN::EchoLogMessage("now");
  EXPECT_EQ(g_Shown.back(), "now");
}

TEST_F(ConsoleMessages, AnEchoedErrorDoesNotFlushTheLinesBeforeIt) {
  ZUN::PrintMessage("queued");
  ZUN::SetConsoleOutput(Show);
  ZUN::SetRendererReady(true);
  ZUN::EchoLogError("echoed error");
  EXPECT_EQ(g_Shown, (Lines{"echoed error"}));
  ZUN::FlushPendingMessages();
  EXPECT_EQ(g_Shown, (Lines{"echoed error", "queued"}));
}

TEST_F(ConsoleMessages, LogLinesOfEchoedCategoriesReachTheConsole) {
  ZUN::EchoLogToConsole(true);
  ZUN::SetConsoleOutput(Show);
  ZUN::SetRendererReady(true);
  KOB_LOG(g_CatEchoed, "hello %d", 7);
  KOB_ERROR(g_CatEchoed, "bad");
  // The console's own printed lines are not echoed back.
  ZUN::PrintMessage("printed");
  EXPECT_EQ(g_Shown, (Lines{"[EchoedForTest] hello 7", "[EchoedForTest Error] bad", "printed"}));
}

// Lines a worker thread logs never touch the console (or its queue) on that thread: they wait
// for the main thread's next console line and come before it, in their order.
TEST_F(ConsoleMessages, AWorkerThreadsEchoedLinesWaitForTheMainThread) {
  g_ShownElsewhere.clear();
  ZUN::EchoLogToConsole(true);
  ZUN::SetConsoleOutput(Show);
  ZUN::SetRendererReady(true);
  std::thread worker([] {
    for (int i = 0; i < 50; ++i) KOB_LOG(g_CatEchoed, "worker %d", i);
    KOB_ERROR(g_CatEchoed, "worker failed");
  });
  worker.join();
  EXPECT_TRUE(g_ShownElsewhere.empty());
  EXPECT_TRUE(g_Shown.empty());
  EXPECT_EQ(ZUN::GetPendingMessageCount(), 51u);
  ZUN::PrintMessage("printed");
  ASSERT_EQ(g_Shown.size(), 52u);
  EXPECT_EQ(g_Shown.front(), "[EchoedForTest] worker 0");
  EXPECT_EQ(g_Shown[49], "[EchoedForTest] worker 49");
  EXPECT_EQ(g_Shown[50], "[EchoedForTest Error] worker failed");
  EXPECT_EQ(g_Shown.back(), "printed");
}

TEST_F(ConsoleMessages, TheConsoleWrapperComesOffAScriptLocation) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {ZUN::ConsoleThreadSource("print(1)"), ":void prompt(object this){print(1);}"},
      {"Data/Scripts/a.vqs(  3): x = 1;", "Data/Scripts/a.vqs(  3): x = 1;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZUN::UnwrapConsoleCommand(c.text), c.expected) << c.text;
}

}  // namespace
