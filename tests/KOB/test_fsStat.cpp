/*
 * Checks the file system that wraps another one and records what passes through it: counts of
 * calls, sizes of reads, a log with times, and the names of files read. An in-memory file system
 * supplies the files and a hand-driven clock supplies the time, so the resulting texts can be
 * compared exactly.
 */
#include <gtest/gtest.h>

#include "KOB/fsStat.h"
#include "support/MemFS.h"

using namespace KOB;

namespace {

// The value carries over from test to test, so expected times must be relative to a Reset.
u32 g_Now = 1000;
u32 FakeClock() { return g_Now; }

struct StatFixture : ::testing::Test {
  void SetUp() override {
    // The clock is set before the file system is created, and TearDown removes it because it is
    // shared by the whole program.
    SetStatFSClock(FakeClock);
    mem = new KOBTest::MemFS;
    CreateStatFS(stat, mem);
  }
  void TearDown() override { SetStatFSClock(nullptr); }
  void ReadFile(const char* path, u32 offset, u32 count) {
    RCPtr<IBlock> b;
    stat->OpenFile(b, path, FS::OPEN_READ);
    std::string buf(count, '\0');
    b->Read(offset, buf.data(), count);
  }
  RCPtr<KOBTest::MemFS> mem;
  RCPtr<IStatFS> stat;
};

TEST_F(StatFixture, FreshSummaryIsAllZero) {
  std::string s;
  stat->GetSummary(s);
  EXPECT_EQ(s,
            "Calls (Open/Exists/FindFirst: 0 / 0 / 0\n"
            "Total reads: 0\n"
            "Whole file reads: 0\n"
            "Total size/time of reads: 0 KB, 0.00 sec\n"
            "Average read rate: 0 bytes/s\n"
            "Average read size: 0 bytes\n");
}

TEST_F(StatFixture, CountsCallsAndRoundsEachReadDown) {
  mem->Put("a.txt", std::string(4096, 'x'));
  // Each 500-byte read counts as 0 KB and the 4096-byte one as 4, giving 4. Rounding the sum of
  // 5596 bytes would give 5.
  for (int i = 0; i < 3; ++i) ReadFile("a.txt", 0, 500);
  ReadFile("a.txt", 0, 4096);
  stat->Exists("a.txt");
  RCPtr<FS::IEnum> e;
  stat->FindFirst(e, "");
  std::string s;
  stat->GetSummary(s);
  EXPECT_NE(s.find("Calls (Open/Exists/FindFirst: 4 / 1 / 1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Total reads: 4\n"), std::string::npos);
  EXPECT_NE(s.find("Whole file reads: 1\n"), std::string::npos);
  EXPECT_NE(s.find("Total size/time of reads: 4 KB,"), std::string::npos) << s;
}

TEST_F(StatFixture, CallLogAndReadFiles) {
  mem->Put("a/x.txt", "hello");
  mem->Put("b.dqk", "pack");
  mem->Put("B.DQK", "pack");
  // Times in the log count from here, hence the 5 after the clock moves.
  stat->Reset();
  g_Now += 5;
  ReadFile("a/x.txt", 1, 3);
  ReadFile("b.dqk", 0, 4);
  ReadFile("a/x.txt", 0, 5);
  ReadFile("B.DQK", 0, 4);
  std::string log;
  stat->GetCallLog(log);
  // A read is logged with its offset, its count and the size of the file.
  EXPECT_EQ(log.substr(0, log.find('\n', log.find('\n') + 1) + 1),
            "5, open, a/x.txt\n5, read, a/x.txt, 1, 3, 5\n");
  std::string files;
  stat->GetReadFiles(files);
  // A file read twice is listed once, and .dqk files are left out in either letter case.
  EXPECT_EQ(files, "a/x.txt\n");
  // A failed open stays in the log.
  RCPtr<IBlock> b;
  EXPECT_THROW(stat->OpenFile(b, "missing", FS::OPEN_READ), FS::ExNotFound);
  stat->GetCallLog(log);
  EXPECT_NE(log.find("open, missing\n"), std::string::npos);
}

TEST_F(StatFixture, BlocksOutliveTheirFileSystem) {
  mem->Put("f", "abc");
  RCPtr<IBlock> b;
  stat->OpenFile(b, "f", FS::OPEN_READ);
  // The open block must keep alive whatever it needs from both file systems.
  stat.Reset();
  mem.Reset();
  char c[3];
  b->Read(0, c, 3);
  EXPECT_EQ(std::string(c, 3), "abc");
}

TEST(StatSizeText, KilobytesAndMegabytes) {
  // 2048 KB read at once shows in megabytes; reads below 1 KB count nothing.
  RCPtr<KOBTest::MemFS> mem(new KOBTest::MemFS);
  mem->Put("big", std::string(2048 * 1024, 'b'));
  mem->Put("mid", std::string(1023 * 1024, 'm'));
  for (auto [path, expect] : {std::pair{"big", "2.00 MB"}, std::pair{"mid", "1023 KB"}}) {
    // A new wrapper for each file means a single read, so total and average are equal.
    RCPtr<IStatFS> stat;
    CreateStatFS(stat, mem);
    RCPtr<IBlock> b;
    stat->OpenFile(b, path, FS::OPEN_READ);
    std::string buf(b->GetSize(), '\0');
    b->Read(0, buf.data(), u32(buf.size()));
    std::string s;
    stat->GetSummary(s);
    EXPECT_NE(s.find(std::string("Total size/time of reads: ") + expect + ","), std::string::npos) << s;
    EXPECT_NE(s.find(std::string("Average read size: ") + expect + "\n"), std::string::npos) << s;
  }
}

}  // namespace
