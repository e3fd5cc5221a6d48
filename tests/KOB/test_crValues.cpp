// Date and time, colours, bit and path helpers, the hash and the critical section.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "KOB/crColor.h"
#include "KOB/crCriticalSection.h"
#include "KOB/crDateTime.h"
#include "KOB/crUtil.h"

using namespace KOB;

// Hours stay on the 24-hour clock while the suffix follows the half of the day: 0 gives am, 12 and
// 23 give pm.
TEST(DateTime, Texts) {
  struct Case {
    DateTime t;
    const char* dateTime;
    const char* time;
    const char* date;
  } cases[] = {
      {DateTime(2024, 3, 5, 12, 5, 9), "05-Mar-2024 12:05:09 pm", "12:05:09 pm", "05-Mar-2024"},
      {DateTime(2000, 1, 31, 0, 0, 0), "31-Jan-2000 00:00:00 am", "00:00:00 am", "31-Jan-2000"},
      {DateTime(2040, 12, 1, 23, 59, 58), "01-Dec-2040 23:59:58 pm", "23:59:58 pm", "01-Dec-2040"},
      // Years without a word of their own show their number.
      {DateTime(2041, 6, 15, 11, 0, 1), "15-Jun-2041 11:00:01 am", "11:00:01 am", "15-Jun-2041"},
      {DateTime(1999, 7, 4, 9, 30, 0), "04-Jul-1999 09:30:00 am", "09:30:00 am", "04-Jul-1999"},
      {DateTime(2107, 2, 28, 13, 1, 2), "28-Feb-2107 13:01:02 pm", "13:01:02 pm", "28-Feb-2107"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t.FormatDateTime(), c.dateTime);
    EXPECT_EQ(c.t.FormatTime(), c.time);
    EXPECT_EQ(c.t.FormatDate(), c.date);
  }
  // Out-of-range fields give empty words, never a read outside the tables.
  EXPECT_EQ(DateTime(2024, 13, 0, 24, 0, 0).FormatDate(), "--2024");
}

TEST(DateTime, OrderZeroAndNow) {
  DateTime a(2024, 3, 5, 12, 5, 9, 0, 2), b(2024, 3, 5, 12, 5, 9, 0, 4);
  EXPECT_FALSE(a < b);  // the day of week is not compared
  EXPECT_FALSE(b < a);
  // Each entry raises one field above a, and the first five also lower a less important one, such
  // as January against March in 2025. The comparison must therefore start at the year and stop at
  // the first difference.
  const DateTime fields[] = {DateTime(2025, 1, 1, 0, 0, 0),    DateTime(2024, 4, 1, 0, 0, 0),
                             DateTime(2024, 3, 6, 0, 0, 0),    DateTime(2024, 3, 5, 13, 0, 0),
                             DateTime(2024, 3, 5, 12, 6, 0),   DateTime(2024, 3, 5, 12, 5, 10),
                             DateTime(2024, 3, 5, 12, 5, 9, 1)};
  for (const DateTime& later : fields) {
    EXPECT_TRUE(a < later);
    EXPECT_FALSE(later < a);
  }
  DateTime now;
  EXPECT_FALSE(now.IsZero());
  EXPECT_GE(now.year, 2020);
  DateTime copy(2000, 1, 1, 0, 0, 0);
  now.CopyTo(copy);
  EXPECT_FALSE(copy < now || now < copy);
  copy.Clear();
  EXPECT_TRUE(copy.IsZero());
  EXPECT_FALSE(DateTime(2024, 3, 5, 1, 2, 3).FormatLocal().empty());
}

TEST(Color, HSVToRGB) {
  // Packs hue from bit 20 up, saturation into bits 10 to 19 and value into the low ten bits, so
  // 1023 is full strength.
  auto hsv = [](u32 h, u32 s, u32 v) { return (h << 20) | (s << 10) | v; };
  struct Case {
    u32 hsv, rgb;
  } cases[] = {
      {hsv(0, 0, 1023), 0xFFFFFF},       {hsv(0, 0, 0), 0x000000},
      {hsv(500, 0, 512), 0x808080},      {hsv(0, 1023, 1023), 0xFF0000},
      {hsv(340, 1023, 1023), 0x00FF00},  {hsv(680, 1023, 1023), 0x0000FF},
      {hsv(85, 1023, 1023), 0xFF7F00},   {hsv(1019, 1023, 1023), 0xFF0001},
      {hsv(1020, 1023, 1023), 0x000000},  // sector 6: black
      {hsv(4095, 512, 1023), 0x000000},
  };
  // A sector spans 170 hue steps: 340 starts sector 2, pure green, and 85 is the middle of sector
  // 0, where red is full and green has reached 7F.
  for (const Case& c : cases) EXPECT_EQ(Color::HSVToRGB(c.hsv), c.rgb) << std::hex << c.hsv;
}

TEST(Color, HSVToARGB) {
  // Here hue is in degrees and the other two in percent; 360 comes round to red, alpha is FF, and
  // 50 percent of 255 is cut from 127.5 to 7F.
  struct Case {
    float h, s, v;
    u32 argb;
  } cases[] = {
      {0, 100, 100, 0xFFFF0000}, {120, 100, 100, 0xFF00FF00}, {240, 100, 100, 0xFF0000FF},
      {0, 0, 50, 0xFF7F7F7F},    {360, 100, 100, 0xFFFF0000}, {60, 50, 100, 0xFFFFFF7F},
      {300, 100, 0, 0xFF000000},
  };
  for (const Case& c : cases) EXPECT_EQ(Color::HSVToARGB(c.h, c.s, c.v), c.argb) << c.h;
}

TEST(Util, BitsPathsAndHash) {
  // The result is the index of the highest set bit: 1023 lies between 512 and 1024, hence 9. Zero
  // has no set bit and gives 0, the same as 1.
  EXPECT_EQ(Log2(0), 0u);
  EXPECT_EQ(Log2(1), 0u);
  EXPECT_EQ(Log2(2), 1u);
  EXPECT_EQ(Log2(1023), 9u);
  EXPECT_EQ(Log2(0x80000000u), 31u);
  EXPECT_EQ(CountTrailingZeros(0), 0u);
  EXPECT_EQ(CountTrailingZeros(8), 3u);
  EXPECT_EQ(CountTrailingZeros(0x80000000u), 31u);

  char out[16];
  // A separator is added only if the folder is not empty and does not already end in a slash or
  // backslash.
  PathJoin(out, sizeof out, "data\\", "a.txt");
  EXPECT_STREQ(out, "data\\a.txt");
  PathJoin(out, sizeof out, "data", "a.txt");
  EXPECT_STREQ(out, "data/a.txt");
  PathJoin(out, sizeof out, "", "a.txt");
  EXPECT_STREQ(out, "a.txt");
  PathJoin(out, sizeof out, "folder/", "a-very-long-name.txt");
  EXPECT_STREQ(out, "folder/a-very-l");  // cut to the buffer
  std::strcpy(out, "dir");
  // Output and folder are the same buffer, so the folder must not be overwritten before it has
  // been read.
  PathJoin(out, sizeof out, out, "x");  // joining in place
  EXPECT_STREQ(out, "dir/x");

  const char* name = "a.b/c.tar.gz";
  EXPECT_EQ(FindExtension(name), name + 9);
  EXPECT_EQ(FindExtension(""), nullptr);
  EXPECT_EQ(FindExtension("abc"), nullptr);
  EXPECT_EQ(FindLastSlash(name), name + 3);
  EXPECT_EQ(FindLastSlash("abc"), nullptr);

  // Reference values of the published algorithm.
  struct Case {
    const char* text;
    u32 hash;
  } cases[] = {{"", 0},
               {"a", 0x4866210b},
               {"ab", 0x8d55535e},
               {"abc", 0x1d272c17},
               {"abcd", 0x1cb7712c},
               {"hello world", 0x0721b312},
               {"\xff\x80\x90", 0x9daa3919}};
  // The text lengths cover the remainders 0 to 3 of division by four, since the hash takes four
  // bytes at a time and treats the tail by its length.
  for (const Case& c : cases) {
    EXPECT_EQ(SuperFastHash(c.text), c.hash) << c.text;
    EXPECT_EQ(SuperFastHash(std::string(c.text)), c.hash);
  }
  EXPECT_EQ(SuperFastHash(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(SuperFastHash(nullptr, 5), 0u);
}

TEST(CriticalSection, RecursiveWithDepthAndTryEnter) {
  CriticalSection cs;
  EXPECT_EQ(cs.GetDepth(), 0);
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());
  EXPECT_EQ(cs.GetDepth(), 2);
  // Starting from true, the false below can only come from the other thread's failed attempt.
  bool otherGot = true;
  std::thread([&] { otherGot = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherGot);
  // Enter and TryEnter each raised the depth, so two calls are needed before another thread can
  // get in.
  cs.Leave();
  cs.Leave();
  EXPECT_EQ(cs.GetDepth(), 0);
  std::thread([&] {
    otherGot = cs.TryEnter();
    if (otherGot) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(CriticalSection, ScopeLockExcludesOtherThreads) {
  CriticalSection cs;
  int counter = 0;
  // inside is atomic so that overlapping threads would be noticed; counter is a plain int and
  // relies on the lock alone, so lost additions would leave it below 8000.
  std::atomic<int> maxInside{0}, inside{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        CriticalSectionLock lock(cs);
        maxInside = std::max(maxInside.load(), ++inside);
        ++counter;
        --inside;
      }
    });
  // Joining comes first because the threads use these locals by reference.
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
  EXPECT_EQ(maxInside.load(), 1);
}
