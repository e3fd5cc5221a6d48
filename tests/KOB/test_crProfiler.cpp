/*
 * Drives the profiler on a hand-set clock and checks the exact reports it writes, then does the
 * same for the global profile and the stats senders. The fixture plays one fixed run of section
 * calls, so the CSV and XML tests all expect numbers from that single run. Reports are read back
 * from an in-memory file system set as the root. The clock values and the file root are shared
 * globals, so each test sets the ones it relies on before use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "KOB/blkMemBlock.h"
#include "KOB/crProfiler.h"
#include "KOB/crStatsSender.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

using namespace KOB;

namespace {

// Advanced only by the tests, so a measured time is the exact difference between two assignments.
u64 g_Ticks = 0;
u32 g_Ms = 0;
u64 FakeTicks() { return g_Ticks; }
u32 FakeMs() { return g_Ms; }

// A profile of 10 ms at 1000 ticks per microsecond: one nested section, one section called twice
// and one never called.
struct ProfileFixture : ::testing::Test {
  void SetUp() override {
    mem = new KOBTest::MemFS;
    FS::SetRoot(mem);
    g_Ticks = 1000;
    g_Ms = 100;
    update = p.AddSection("Update", "game");
    render = p.AddSection("Render", nullptr);
    say = p.AddSection("Say \"hi\"", "x");
    // The run starts at tick 1000 and 100 ms, and these are the values the totals are measured
    // from.
    p.Start();
    // The nested Update pair at 3000 and 4000 adds no call of its own. Only the outer pair counts,
    // giving one call of 5000 - 2000 = 3000 ticks, which is 3 microseconds.
    At(2000), p.EnterSection(update);
    At(3000), p.EnterSection(update);
    At(4000), p.LeaveSection(update);
    At(5000), p.LeaveSection(update);
    // Two separate calls of 1000 and 3000 ticks give Say a minimum of 1, a maximum of 3, a mean of
    // 2 and a total of 4 microseconds.
    At(5000), p.EnterSection(say);
    At(6000), p.LeaveSection(say);
    At(7000), p.EnterSection(say);
    At(10000), p.LeaveSection(say);
    // An index of -1 must be accepted and leave no trace in the report.
    p.EnterSection(-1);
    p.LeaveSection(-1);
    p.LeaveSection(render);  // not open: ignored
    // 10000000 ticks pass while the millisecond clock moves from 100 to 110, so the rate is
    // 10000000 / 10000 = 1000 ticks per microsecond.
    g_Ticks = 1000 + 10000000;
    g_Ms = 110;
  }
  void TearDown() override { FS::ClearRoot(); }
  static void At(u64 ticks) { g_Ticks = ticks; }

  Profiler p{FakeTicks, FakeMs};
  RCPtr<KOBTest::MemFS> mem;
  int update = 0, render = 0, say = 0;
};

// The first line carries the run length in seconds and the second the tick rate. Update's fraction
// is 3 / 10000 = 0.00030, or 0.03 percent. Quotes inside a name are doubled, and Render has no row
// because it was never called.
const char* kCSV =
    "0.01;(name);(called);(min time);(max time);(mean time);(total time);(total "
    "fraction);(percentage)\n"
    "1000;;;;;;;;\n"
    "\"game\";\"Update\";1;3;3;3;3;0.00030;0.03\n"
    "\"x\";\"Say \"\"hi\"\"\";2;1;3;2;4;0.00040;0.04\n";

TEST_F(ProfileFixture, CSVReport) {
  p.Stop();
  std::string csv;
  p.FormatCSV(csv);
  EXPECT_EQ(csv, kCSV);
  EXPECT_EQ(p.GetSections()[say].name, "Say \"hi\"");

  RCPtr<IBlock> block = CreateMemBlock(16);
  // The block starts out longer than the report, so the comparison below also proves that saving
  // cuts it down to the report's length.
  block->SetSize(5000);
  p.SaveToBlock(block);
  std::string text(block->GetSize(), 0);
  block->Read(0, text.data(), u32(text.size()));
  EXPECT_EQ(text, kCSV);
  EXPECT_FALSE(p.IsRunning());
}

TEST_F(ProfileFixture, SaveChoosesTheFormatAndKeepsRunning) {
  EXPECT_TRUE(p.Save("x.csv"));
  EXPECT_TRUE(p.IsRunning());
  EXPECT_EQ(mem->Text("write/profiles/x.csv"), kCSV);
  EXPECT_EQ(p.GetSections()[update].calls, 0u);  // reset after the save
  p.Save("a.x");                                 // shorter than 4 characters: XML
  // A search with rfind limited to position 0 tests whether the text starts with the prefix.
  EXPECT_EQ(mem->Text("write/profiles/a.x").rfind("<?xml ", 0), 0u);
}

TEST_F(ProfileFixture, XMLReport) {
  p.Save("profile.XML");
  const std::string xml = mem->Text("write/profiles/profile.XML");
  EXPECT_EQ(xml.rfind("<?xml ", 0), 0u);
  EXPECT_NE(xml.find("<?xml-stylesheet type=\"text/xsl\""), std::string::npos);
  EXPECT_NE(xml.find("<global total=\"0.01\" mhz=\"1000\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<sectiongame name=\"Update\" times=\"1\" min=\"3\" max=\"3\" avg=\"3\" "
                     "total=\"3\" part=\"0.0003\" part_percent=\"0.03\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<sectionx name=\"Say &quot;hi&quot;\" times=\"2\""), std::string::npos);
  EXPECT_EQ(xml.find("Render"), std::string::npos);  // never called
  // The closing tag and its line break are 11 characters, so nothing may follow them.
  EXPECT_EQ(xml.substr(xml.size() - 11), "</profile>\n");
}

TEST_F(ProfileFixture, ReportNamesStayInTheProfileFolder) {
  // Folders are dropped at either kind of slash, unsuitable characters and a leading dot become
  // underscores, and a name with nothing left after its last slash becomes "profile".
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"x.csv", "write/profiles/x.csv"},
      {"../../etc/passwd.csv", "write/profiles/passwd.csv"},
      {"C:\\temp\\p r*o.csv", "write/profiles/p_r_o.csv"},
      {"..", "write/profiles/_."},
      {"dir/", "write/profiles/profile"},
      {"", "write/profiles/profile"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileReportPath(c.name), c.path) << c.name;
  p.Save("../../escape.csv");
  EXPECT_TRUE(mem->files.count("write/profiles/escape.csv"));
  EXPECT_EQ(mem->files.size(), 1u);
}

TEST_F(ProfileFixture, UnwritableReportIsSkipped) {
  // With no root there is nowhere to write, yet saving still reports true and the profiler goes on
  // running. A null name is accepted too.
  FS::ClearRoot();
  EXPECT_TRUE(p.Save("x.csv"));
  EXPECT_TRUE(p.IsRunning());
  EXPECT_TRUE(p.Save(nullptr));
}

TEST(Profiler, EmptyRunAndGlobalInstance) {
  Profiler p{FakeTicks, FakeMs};
  g_Ms = 5;
  // Start and stop read the same clock values, so the elapsed time is zero. The tick rate is then
  // reported as 1, and the text ends after that line because there are no sections.
  p.Start();
  p.Stop();
  std::string csv;
  p.FormatCSV(csv);
  EXPECT_EQ(csv.substr(csv.find('\n') + 1), "1;;;;;;;;\n");
  EXPECT_EQ(Profiler::Get(), nullptr);
  Profiler* global = Profiler::Create();
  // A second create returns the existing instance, so one destroy is enough to clear it.
  EXPECT_EQ(Profiler::Create(), global);
  EXPECT_EQ(Profiler::Get(), global);
  Profiler::Destroy();
  EXPECT_EQ(Profiler::Get(), nullptr);
}

TEST(Profiler, RealClockKeepsAtLeastOneTickPerMicrosecond) {
  Profiler p;
  const int s = p.AddSection("sleep", "");
  p.Start();
  p.EnterSection(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  p.LeaveSection(s);
  p.Stop();
  std::string csv;
  p.FormatCSV(csv);
  const std::size_t line2 = csv.find('\n') + 1;
  EXPECT_GE(std::atoll(csv.c_str() + line2), 1);
  // Section totals are kept in ticks: 3 ms at 1000 or more ticks per microsecond make at least
  // 3000000.
  EXPECT_GE(p.GetSections()[0].total, 3000000u);
}

TEST(GlobalProfile, CSVColumns) {
  // The global profile is static state, so it is emptied and restarted before anything is counted.
  GlobalProfile::Reset();
  GlobalProfile::SetStopped(false);
  GlobalProfile::AddTicks("tick", 4000);
  GlobalProfile::AddTicks("tick", 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  std::string csv;
  GlobalProfile::FormatCSV(csv);
  EXPECT_NE(csv.find(";;;;;;;;\n"), std::string::npos);
  // The row has an empty group, two calls, four whole-number time columns and a fraction with five
  // decimals. Actual times vary, so only their form is checked.
  EXPECT_TRUE(
      std::regex_search(csv, std::regex("\n\"\";\"tick\";2;\\d+;\\d+;\\d+;\\d+;0\\.\\d{5};")))
      << csv;
  GlobalProfile::AddTicks("late", 1);  // stopped: not counted
  csv.clear();
  GlobalProfile::FormatCSV(csv);
  EXPECT_EQ(csv.find("late"), std::string::npos);
}

std::string g_Order;
// Constructing a sender enters it in the shared list and destroying it takes it out. Each report
// appends the sender's tag to g_Order, which shows the calling order.
struct Sender : StatsSender {
  Sender(int priority, char tag) : StatsSender(priority), m_Tag(tag) {}
  void OnFrame() override { ++m_Frames; }
  char* Report(char* out, char* end, float seconds, int frames) override {
    g_Order += m_Tag;
    const int n = std::snprintf(out, std::size_t(end - out), "%c%d:%.1f;", m_Tag, frames, seconds);
    // snprintf returns the length it wanted to write, so the step is limited to the position of
    // the terminator. Otherwise a cut-off report would move past the end.
    return out + std::min<std::ptrdiff_t>(n, end - out - 1);
  }
  char m_Tag;
  int m_Frames = 0;
};

TEST(StatsSender, PriorityOrderFramesAndBoundedReports) {
  // Lower priority numbers report first, and equal ones keep their order of creation: b, then a,
  // then c.
  Sender a(500, 'a'), b(100, 'b'), c(500, 'c');
  StatsSender::FrameAll();
  StatsSender::FrameAll();
  EXPECT_EQ(a.m_Frames, 2);
  char out[64];
  g_Order.clear();
  int n = StatsSender::ReportAll(out, sizeof out, 1.5f);
  EXPECT_EQ(g_Order, "bac");
  EXPECT_STREQ(out, "b2:1.5;a2:1.5;c2:1.5;");
  EXPECT_EQ(n, int(std::strlen(out)));
  StatsSender::ReportAll(out, sizeof out, 1.0f);
  EXPECT_STREQ(out, "b0:1.0;a0:1.0;c0:1.0;");  // the frame count starts again
  char small[8];
  StatsSender::ReportAll(small, sizeof small, 1.0f);
  // The first report's seven characters and the terminator fill all eight bytes, leaving no room
  // for the others.
  EXPECT_STREQ(small, "b0:1.0;");
  {
    Sender d(50, 'd');
    g_Order.clear();
    StatsSender::ReportAll(out, sizeof out, 1.0f);
    EXPECT_EQ(g_Order, "dbac");
  }
  g_Order.clear();
  StatsSender::ReportAll(out, sizeof out, 1.0f);
  EXPECT_EQ(g_Order, "bac");
}

}  // namespace
