/*
 * Exercises the allocator layer: which heap is installed, what a failing heap does to new, and two
 * wrappers placed in front of another heap, one guarding and tracking blocks, the other counting
 * sizes. RecordingAllocator serves as the heap behind several tests; it notes granted requests,
 * can fail once on demand and holds on to freed blocks, so a test can read what a wrapper left in
 * them. The report tests capture standard error and depend on its exact wording.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <regex>
#include <vector>

#include "KOB/crAllocator.h"
#include "KOB/crDebug.h"

using namespace KOB;

namespace {

// Backing heap that records requests and keeps freed blocks until the end, so tests can look at
// freed memory.
struct RecordingAllocator : CStdAllocator {
  // The flag clears itself, so one request fails, and the failed one is not recorded; requests
  // therefore holds only the sizes that were granted.
  void* Alloc(std::size_t size) override {
    if (failNext) {
      failNext = false;
      return nullptr;
    }
    requests.push_back(size);
    void* p = CStdAllocator::Alloc(size);
    sizes[p] = size;
    return p;
  }
  void Free(void* p) override {
    if (p) freed.push_back(p);
  }
  // Calls the base Free by name, since the override would append to the list being walked.
  ~RecordingAllocator() override {
    for (void* p : freed) CStdAllocator::Free(p);
  }
  std::vector<std::size_t> requests;
  std::map<void*, std::size_t> sizes;
  std::vector<void*> freed;
  bool failNext = false;
};

}  // namespace

TEST(Allocator, DefaultIsTheCHeapAndStaysInstalled) {
  delete new int(1);  // the first allocation has long happened in a test program
  EXPECT_EQ(GetCurrentAllocator(), &CStdAllocator::Instance());
  // An allocator can be installed only before the first allocation, so this is refused and the C
  // heap stays current.
  EXPECT_FALSE(InstallAllocator(CDLeaAllocator::Instance()));
  EXPECT_EQ(GetCurrentAllocator(), &CStdAllocator::Instance());
  void* p = Allocate(10);
  ASSERT_NE(p, nullptr);
  GetCurrentAllocator()->Free(p);
  GetCurrentAllocator()->Free(nullptr);
  EXPECT_TRUE(GetCurrentAllocator()->CheckHeap());
  ReportLeaksNow();  // nothing to report on the C heap

  AutoArray<char> owned(static_cast<char*>(Allocate(16)));
  owned.Reset();
  EXPECT_EQ(owned.Get(), nullptr);
  AutoArray<char> freedByDestructor(new char[8]);
}

TEST(Allocator, NewThrowsWhenTheHeapFails) {
  RecordingAllocator heap;
  heap.failNext = true;
  EXPECT_THROW(NewFrom(heap, 100), std::bad_alloc);

  // The new handler gets its chance before the throw.
  static int calls = 0;
  // The counter is static because a new handler is a plain function pointer, so the lambda can
  // capture nothing; the reset lets the test run again in the same process.
  calls = 0;
  heap.failNext = true;
  std::new_handler old = std::set_new_handler([] { ++calls; });
  // Only the first attempt fails, so NewFrom must call the handler once and then try the heap
  // again.
  void* p = NewFrom(heap, 0);
  std::set_new_handler(old);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(heap.requests.back(), 1u);  // a zero-size new still gets its own block
  heap.CStdAllocator::Free(p);
  heap.sizes.erase(p);
}

TEST(DbgAllocator, GuardsFillsAndCounters) {
  RecordingAllocator heap;
  {
    CDbgAllocator dbg(heap);
    auto* p = static_cast<u8*>(dbg.Alloc(3));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.requests.back(), 3 + CDbgAllocator::kOverhead);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(p[0], 0xCE);
    EXPECT_EQ(p[2], 0xCE);
    EXPECT_TRUE(dbg.IsValid(p));
    EXPECT_TRUE(dbg.CheckHeap());
    p[3] = 0;  // one byte past the end: the rear guard
    EXPECT_FALSE(dbg.IsValid(p));
    EXPECT_FALSE(dbg.CheckHeap());
    p[3] = 0xCD;
    p[-1] = 0;  // the front guard
    EXPECT_FALSE(dbg.IsValid(p));
    p[-1] = 0xCD;

    void* q = dbg.Alloc(100);
    void* r = dbg.Alloc(20);
    EXPECT_EQ(dbg.GetBlocksLive(), 3u);
    EXPECT_EQ(dbg.GetBytesInUse(), 123u);
    dbg.Free(q);
    // The whole raw block is filled on free, header and guards included; it can be read here only
    // because the recording heap still holds it.
    const u8* raw = static_cast<const u8*>(heap.freed.back());
    for (std::size_t i = 0; i < 100 + CDbgAllocator::kOverhead; ++i) ASSERT_EQ(raw[i], 0xDD) << i;
    dbg.Free(nullptr);
    EXPECT_EQ(dbg.GetBlocksLive(), 2u);
    EXPECT_EQ(dbg.GetBytesInUse(), 23u);
    EXPECT_EQ(dbg.GetMostBlocks(), 3u);
    EXPECT_EQ(dbg.GetMostBytes(), 123u);
    EXPECT_EQ(dbg.GetLargestSize(), 100u);
    EXPECT_TRUE(dbg.CheckHeap());

    heap.failNext = true;
    EXPECT_EQ(dbg.Alloc(5), nullptr);
    EXPECT_EQ(dbg.GetBlocksLive(), 2u);
    // p, q and r took serials 1 to 3; the failed allocation used none.
    EXPECT_EQ(dbg.GetNextSerial(), 4u);
    EXPECT_EQ(dbg.Alloc(~std::size_t(0) - 10), nullptr);  // the header would overflow the size
    dbg.Free(r);
    // The destructor gives the last block back.
  }
  // Three requests were granted and three blocks came back: q and r through Free, p through the
  // destructor.
  EXPECT_EQ(heap.freed.size(), heap.requests.size());
}

TEST(DbgAllocator, ReportsOnlyTheWatchedRange) {
  RecordingAllocator heap;
  CDbgAllocator dbg(heap);
  std::vector<void*> blocks;
  for (int i = 1; i <= 4; ++i) blocks.push_back(dbg.Alloc(8));
  dbg.StartWatch();
  for (int i = 5; i <= 8; ++i) blocks.push_back(dbg.Alloc(std::size_t(i)));
  // Seven bytes are copied, so serial 7 holds H, i, the value 1, t, h, e, r; the dump must show
  // the unprintable 1 as a dot.
  std::memcpy(blocks[6], "Hi\x01there", 7);
  dbg.EndWatch();
  blocks.push_back(dbg.Alloc(30));     // serial 9: after the range
  static_cast<u8*>(blocks[7])[8] = 0;  // damage serial 8

  testing::internal::CaptureStderr();
  dbg.ReportLeaks();
  const std::string out = testing::internal::GetCapturedStderr();
  for (int serial = 1; serial <= 9; ++serial) {
    const std::string line = "[memDbgAlloc Error] <unknown>: allocation leak, size " +
                             std::to_string(serial >= 5 && serial <= 8 ? serial : 8) +
                             " bytes, serial allocation " + std::to_string(serial) + "\n";
    EXPECT_EQ(out.find(line) != std::string::npos, serial >= 5 && serial <= 8) << serial;
  }
  EXPECT_NE(out.find("[memDbgAlloc Error]       (block damaged)\n"), std::string::npos);
  EXPECT_TRUE(
      std::regex_search(out, std::regex(R"(\[memDbgAlloc\] 0x[0-9a-f]+: Hi\.ther\. \.{8}\n)")))
      << out;
  // The totals cover all nine blocks, 4 * 8 + 5 + 6 + 7 + 8 + 30 = 88 bytes, while only the four
  // watched ones count as leaks.
  EXPECT_NE(out.find("\tMaxNumBlocks allocated : 9, MaxMem used : 88, MaxMemBlock allocated : 30"
                     "\r\n\tAll allocations : 9, Allocation leaks : 4\r\n"),
            std::string::npos)
      << out;

  dbg.DisableLeakReport();
  testing::internal::CaptureStderr();
  dbg.ReportLeaks();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (void* p : blocks) dbg.Free(p);
}

// Bucket limits double from 8: bucket 0 takes sizes under 8, bucket 9 sizes from 2048 to 4095, and
// bucket 11 everything from 8192 up.
TEST(AllocStats, Buckets) {
  struct Case {
    std::size_t size;
    int bucket;
  } cases[] = {{0, 0},    {7, 0},     {8, 1},     {15, 1},    {16, 2},       {31, 2},
               {4095, 9}, {4096, 10}, {8191, 10}, {8192, 11}, {1 << 20, 11}, {~std::size_t(0), 11}};
  for (const Case& c : cases) EXPECT_EQ(CAllocStats::Bucket(c.size), c.bucket) << c.size;
}

TEST(AllocStats, ReportSummaryAndReset) {
  RecordingAllocator heap;
  CStatsAllocator counting(heap);
  CAllocStats stats;
  counting.SetStats(&stats);
  std::vector<void*> blocks;
  for (std::size_t size : {1, 7, 8, 8, 100, 100, 100, 5000, 9000, 20000})
    blocks.push_back(counting.Alloc(size));
  for (void* p : blocks) counting.Free(p);  // freeing is not counted
  EXPECT_EQ(stats.totalCount, 10u);
  EXPECT_EQ(stats.totalBytes, 34324u);

  char out[512];
  // Ten allocations in half a second give 20 per second; the two under 8 bytes likewise show as 4.
  char* end = stats.Report(out, out + sizeof out, 0.5f, 30);
  EXPECT_EQ(std::string(out, end),
            "20.00 allocations per second\nDistribution: <8:4 <16:4 <32:0 <64:0 <128:6 <256:0 "
            "<512:0 <1024:0 <2048:0 <4096:0 <8192:2 larger:2\n");
  end = stats.Report(out, out + sizeof out, 0.5f, 30);  // the period starts again
  EXPECT_EQ(std::string(out).substr(0, 29), "0.00 allocations per second\nD");
  char small[10];
  end = stats.Report(small, small + sizeof small, 1.0f, 1);
  // Ten bytes hold nine characters and the terminator, and the returned end points at the
  // terminator.
  EXPECT_EQ(end, small + 9);
  EXPECT_STREQ(small, "0.00 allo");

  testing::internal::CaptureStderr();
  // The summary uses the running totals, which the Report calls above did not clear: still ten
  // allocations, and 34324 / 1024 rounds down to 33KB.
  stats.LogSummary();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[AllocStats] Total number of allocations: 10\n"
                     "[AllocStats] Total size of memmory allocated: 33KB\n"
                     "[AllocStats] Distribution:\n"
                     "[AllocStats] size under 8 bytes : 2 allocations\n"
                     "[AllocStats] size under 16 bytes : 2 allocations\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[AllocStats] size under 128 bytes : 3 allocations\n"), std::string::npos);
  EXPECT_NE(log.find("[AllocStats] larger sizes : 2 allocations\n"), std::string::npos);

  stats.Reset();
  EXPECT_EQ(stats.totalCount, 0u);
  EXPECT_EQ(stats.totalHistogram[11], 0u);
  // The wrapper was given a pointer to stats, and stats, declared later, is destroyed first, so it
  // is detached here.
  counting.SetStats(nullptr);
}

TEST(AllocStats, StaticInstanceEnableAndDisable) {
  CStatsAllocator& instance = CStatsAllocator::Instance(CStdAllocator::Instance());
  EXPECT_EQ(&CStatsAllocator::Instance(CDLeaAllocator::Instance()), &instance);
  CStatsAllocator::EnableStats();
  ASSERT_NE(instance.GetStats(), nullptr);
  instance.Free(instance.Alloc(64));
  EXPECT_EQ(instance.GetStats()->totalCount, 1u);
  CStatsAllocator::ResetStats();
  EXPECT_EQ(instance.GetStats()->totalCount, 0u);
  testing::internal::CaptureStderr();
  // Turning statistics off logs the summary as well as detaching the counters.
  CStatsAllocator::DisableStats();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[AllocStats] Total number"),
            std::string::npos);
  EXPECT_EQ(instance.GetStats(), nullptr);
  CStatsAllocator::DisableStats();  // nothing attached: nothing happens
}
