/*
 * Checks the memory, string and resizing routines of DOKA against hand-worked results. The plain
 * tests call the routines directly on literals and small buffers. The resizing tests share a
 * fixture that installs an allocation hook, so they can see the sizes asked for and make
 * allocations fail on demand. The resize routines return null on success and an error string
 * otherwise, and change the block pointer they are given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DOKA/uiMem.h"

namespace {

using namespace DOKA;

// Reduces a result to -1, 0 or 1, so one table can hold both the byte compares and the wide
// compares, whose results may be larger.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(MemRoutines, ComparisonsGiveTheSignOfTheFirstDifference) {
  struct Case {
    const char* what;
    int got;
    int expected;  // sign
  };
  // Literals with an embedded \0 show where a routine stops: the Mem versions go on to the count,
  // the Str versions end at the terminator even when the count is 8.
  const Case cases[] = {
      {"MemCompare equal", MemCompare("abc", "abc", 3), 0},
      {"MemCompare unsigned", MemCompare("\x80", "\x7f", 1), 1},
      {"MemCompare count 0", MemCompare("a", "b", 0), 0},
      {"MemCompare past terminators", MemCompare("a\0x", "a\0y", 3), -1},
      {"MemCompareNoCase folded", MemCompareNoCase("ABC", "abc", 3), 0},
      {"MemCompareNoCase counts terminators", MemCompareNoCase("a\0B", "A\0c", 3), -1},
      {"StrCompare", StrCompare("abc", "abd"), -1},
      {"StrCompare unsigned", StrCompare("\xe4", "z"), 1},
      {"StrCompare prefix", StrCompare("ab", "abc"), -1},
      {"StrCompareNoCase ABC abd", StrCompareNoCase("ABC", "abd"), -1},
      {"StrCompareNoCase equal", StrCompareNoCase("Hello", "hELLO"), 0},
      {"StrCompareNoCase [ below {", StrCompareNoCase("a[", "a{"), -1},
      {"StrCompareNoCase unfolded high bytes", StrCompareNoCase("\xc4", "\xe4"), -1},
      {"StrCompareNoCase ends first", StrCompareNoCase("ab", "AB!"), -1},
      {"StrCompareNoCaseN within count", StrCompareNoCaseN("ABCx", "abcy", 3), 0},
      {"StrCompareNoCaseN past count", StrCompareNoCaseN("ABCx", "abcy", 4), -1},
      {"StrCompareNoCaseN stops at terminator", StrCompareNoCaseN("ab\0x", "AB\0y", 8), 0},
      {"StrCompareNoCaseN ends first", StrCompareNoCaseN("ab", "abc", 5), -1},
      {"WStrCompare equal", WStrCompare(u"abc", u"abc"), 0},
      {"WStrCompare unsigned", WStrCompare(u"\xffff", u"a"), 1},
      {"WStrCompare ends first", WStrCompare(u"ab", u"abc"), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Sign(c.got), c.expected) << c.what;
  // Byte compares give exactly -1, 0 or 1; wide compares the difference of the units.
  EXPECT_EQ(MemCompare("a", "z", 1), -1);
  EXPECT_EQ(StrCompare("z", "a"), 1);
  // The second units differ, and 'c' - 'a' is 2.
  EXPECT_EQ(WStrCompare(u"ac", u"aa"), 2);
}

TEST(MemRoutines, CopiesAndSearches) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // StrCopyN of abc with count 2: a and b, no terminator, position after b.
  EXPECT_EQ(StrCopyN(buf, "abc", 2), buf + 2);
  // Only two bytes were written, so the fill from memset still stands at positions 2 and 3.
  EXPECT_EQ(std::string(buf, 4), "abxx");
  // The count exceeds the length here, so the terminator is copied too and the returned position
  // points at it.
  EXPECT_EQ(StrCopyN(buf, "abc", 5), buf + 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(StrCopyN(buf, "abc", 3), buf + 3);
  EXPECT_EQ(StrCopyN(buf, "", 0), buf);

  // StrCopy replaces the initial "Ab" and StrAppend adds two characters, giving 5 + 2 = 7. The
  // characters '-', '{' and the byte 0xE4 must pass through both case conversions unchanged.
  char text[32] = "Ab";
  EXPECT_EQ(StrCopy(text, "a1-z{"), text);
  EXPECT_EQ(StrAppend(text, "\xe4Q"), text);
  EXPECT_STREQ(StrUpper(text), "A1-Z{\xe4Q");
  EXPECT_STREQ(StrLower(text), "a1-z{\xe4q");
  EXPECT_EQ(StrLength(text), 7u);

  const char* s = "banana";
  EXPECT_EQ(StrFind(s, 'n'), s + 2);
  EXPECT_EQ(StrFindLast(s, 'n'), s + 4);
  EXPECT_EQ(StrFind(s, 'q'), nullptr);
  EXPECT_EQ(StrFindLast(s, 'q'), nullptr);
  EXPECT_EQ(MemFind(s, 'a', 6), s + 1);
  // The first 'a' is at index 1, just outside a count of 1.
  EXPECT_EQ(MemFind(s, 'a', 1), nullptr);
  EXPECT_EQ(MemFind(s, 'a', 0), nullptr);

  const char16_t* w = u"r\x20acq\x20ac";
  EXPECT_EQ(WStrLength(w), 4u);
  EXPECT_EQ(WStrFind(w, u'\x20ac'), w + 1);
  EXPECT_EQ(WStrFind(w, u'z'), nullptr);
  char16_t wbuf[8];
  EXPECT_EQ(WStrCopy(wbuf, w), wbuf);
  EXPECT_EQ(WStrCompare(wbuf, w), 0);
  // The count is in bytes, so two bytes fill one 16-bit unit with 0x4141. The return value is the
  // fill value, not the pointer.
  EXPECT_EQ(MemSet(wbuf, 0x41, 2), 0x41);
  EXPECT_EQ(wbuf[0], u'\x4141');
}

TEST(MemRoutines, CopyAndMoveAtEveryAlignment) {
  unsigned char src[40], dst[48];
  // The factor 7 is odd, so the 40 values are all different modulo 256 and a copy from a shifted
  // position cannot pass unnoticed.
  for (int i = 0; i < 40; ++i) src[i] = static_cast<unsigned char>(i * 7 + 1);
  for (int s = 0; s < 4; ++s)
    for (int d = 0; d < 4; ++d)
      for (int n = 0; n <= 13; ++n) {
        std::memset(dst, 0xEE, sizeof dst);
        EXPECT_EQ(MemCopy(dst + d, src + s, n), dst + d);
        EXPECT_EQ(std::memcmp(dst + d, src + s, n), 0) << s << ' ' << d << ' ' << n;
        // For a count of 0 this looks at the first target byte, which must also be untouched.
        EXPECT_EQ(dst[d + n], 0xEE) << "wrote past the count";
      }
  // Overlapping moves in both directions.
  char a[] = "0123456789";
  // The target lies above the source, so copying upwards byte by byte would overwrite '2' to '5'
  // before reading them.
  EXPECT_EQ(MemMove(a + 2, a, 6), a + 2);
  EXPECT_STREQ(a, "0101234589");
  char b[] = "0123456789";
  MemMove(b, b + 3, 7);
  EXPECT_STREQ(b, "3456789789");
  // Moving a block onto itself, and a null source with count 0, must both leave the text as it
  // was.
  MemMove(b, b, 10);
  MemMove(b, nullptr, 0);
  EXPECT_STREQ(b, "3456789789");
}

// Records each allocation size and fails the ones asked for.
struct AllocProbe {
  static inline std::vector<std::size_t> sizes;
  static inline int failAfter = -1;  // allocations still allowed; -1 never fails
  // Returning true makes the allocation fail. The size is recorded first, so refused requests are
  // listed too. Once failAfter has counted down to 0 it stays there, and requests go on failing
  // until a test resets it.
  static bool Hook(std::size_t size) {
    sizes.push_back(size);
    if (failAfter == 0) return true;
    if (failAfter > 0) --failAfter;
    return false;
  }
};

// The probe's state is static and outlives a test, so SetUp clears it before installing the hook.
// TearDown removes the hook to keep later tests from being recorded or refused.
class MemResizing : public ::testing::Test {
 protected:
  void SetUp() override {
    AllocProbe::sizes.clear();
    AllocProbe::failAfter = -1;
    SetAllocFailHook(&AllocProbe::Hook);
  }
  void TearDown() override { SetAllocFailHook(nullptr); }
};

TEST_F(MemResizing, MemResizeCopiesTheCommonPartAndFreesAtZero) {
  void* block = nullptr;
  ASSERT_EQ(MemResize(block, 0, 6), nullptr);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "hello", 6);
  ASSERT_EQ(MemResize(block, 6, 3), nullptr);
  EXPECT_EQ(std::memcmp(block, "hel", 3), 0);
  ASSERT_EQ(MemResize(block, 3, 100), nullptr);
  EXPECT_EQ(std::memcmp(block, "hel", 3), 0);
  // Even shrinking from 6 to 3 bytes asked for a new block, and the sizes are passed on without
  // rounding.
  EXPECT_EQ((std::vector<std::size_t>{6, 3, 100}), AllocProbe::sizes);
  // Size 0 frees (the leak checker of the sanitizer build would see it otherwise).
  EXPECT_EQ(MemResize(block, 100, 0), nullptr);
  EXPECT_EQ(block, nullptr);
  MemFree(nullptr);
}

// Capacity is the count rounded up to a multiple of the granularity, and a new block is made only
// when that capacity changes. With granularity 8, going from 5 to 7 stays at 8 elements, while 8
// to 9 goes from 8 to 16.
TEST_F(MemResizing, ResizeArrayKeepsWholeGranules) {
  struct Case {
    std::size_t oldCount, newCount, granularity;
    bool sameBlock;
    std::size_t allocatedElements;  // when a new block is made
  };
  const Case cases[] = {
      {5, 7, 8, true, 0},    // same granule
      {8, 9, 8, false, 16},  // one granule more
      {9, 16, 8, true, 0},
      {16, 9, 8, true, 0},
      {16, 8, 8, false, 8},  // shrinks by a granule
      {3, 4, 1, false, 4},
      {7, 9, 4, false, 12},
  };
  for (const Case& c : cases) {
    void* block = nullptr;
    ASSERT_EQ(ResizeArray(block, 0, c.oldCount, c.granularity, 4), nullptr);
    std::memset(block, 0x5A, c.oldCount * 4);
    void* before = block;
    // Drops the record of the set-up allocation, so that what follows belongs to the resize under
    // test.
    AllocProbe::sizes.clear();
    ASSERT_EQ(ResizeArray(block, c.oldCount, c.newCount, c.granularity, 4), nullptr);
    if (c.sameBlock) {
      EXPECT_EQ(block, before) << c.oldCount << "->" << c.newCount;
      EXPECT_TRUE(AllocProbe::sizes.empty());
    } else {
      ASSERT_EQ(AllocProbe::sizes.size(), 1u) << c.oldCount << "->" << c.newCount;
      EXPECT_EQ(AllocProbe::sizes[0], c.allocatedElements * 4);
      // The old elements came along and the whole capacity is usable.
      const std::size_t kept = std::min(c.oldCount, c.newCount) * 4;
      const std::vector<char> expected(kept, 0x5A);
      EXPECT_EQ(std::memcmp(block, expected.data(), kept), 0);
      // Writes the full rounded capacity, for 8 to 9 elements 16 * 4 = 64 bytes, which a memory
      // checker would report if the block were smaller.
      std::memset(block, 0, c.allocatedElements * 4);
    }
    EXPECT_EQ(ResizeArray(block, c.newCount, 0, c.granularity, 4), nullptr);
    EXPECT_EQ(block, nullptr);
  }
  // From nothing: round-up of the new count; to 0 from nothing: still nothing.
  void* block = nullptr;
  AllocProbe::sizes.clear();
  ASSERT_EQ(ResizeArray(block, 0, 1, 8, 12), nullptr);
  // One element rounds up to 8, and 8 * 12 bytes make 96.
  EXPECT_EQ(AllocProbe::sizes, std::vector<std::size_t>{96});
  EXPECT_EQ(ResizeArray(block, 1, 0, 8, 12), nullptr);
  EXPECT_EQ(ResizeArray(block, 0, 0, 8, 12), nullptr);
  EXPECT_EQ(block, nullptr);
}

TEST_F(MemResizing, ResizeArrayRejectsBadGranularityAndSizesThatDoNotFit) {
  void* block = nullptr;
  EXPECT_STREQ(ResizeArray(block, 0, 4, 3, 4), BADPARAMS);
  EXPECT_STREQ(ResizeArray(block, 0, 4, 0, 4), BADPARAMS);
  EXPECT_STREQ(ResizeArray(block, 0, 4, 4, 0), BADPARAMS);
  // Rounding SIZE_MAX up to a multiple of 8 would wrap to 0. In the next call the rounding fits,
  // but the multiplication by 8 overflows.
  EXPECT_STREQ(ResizeArray(block, 0, SIZE_MAX, 8, 4), ALLOCFAIL);
  EXPECT_STREQ(ResizeArray(block, 0, SIZE_MAX / 4, 8, 8), ALLOCFAIL);
  EXPECT_EQ(block, nullptr);
  // The bad requests are turned down before the allocator is asked.
  EXPECT_TRUE(AllocProbe::sizes.empty());
}

TEST_F(MemResizing, FailedAllocationReportsAllocFailAndKeepsTheOldBlock) {
  void* block = nullptr;
  ASSERT_EQ(ResizeArray(block, 0, 8, 8, 4), nullptr);
  // The text is 31 characters plus the terminator, exactly the 8 * 4 bytes of the block.
  std::memcpy(block, "0123456789abcdefghijklmnopqrstu", 32);
  void* before = block;

  AllocProbe::failAfter = 0;
  // Going from 8 to 9 crosses a granule, so an allocation is needed and can fail. A resize within
  // the granule would never reach the hook.
  EXPECT_STREQ(ResizeArray(block, 8, 9, 8, 4), ALLOCFAIL);
  EXPECT_EQ(block, before);
  EXPECT_STREQ(MemResize(block, 32, 64), ALLOCFAIL);
  EXPECT_EQ(block, before);
  EXPECT_EQ(std::memcmp(block, "0123456789abcdefghijklmnopqrstu", 32), 0);
  void* none = nullptr;
  EXPECT_STREQ(ResizeArray(none, 0, 1, 8, 4), ALLOCFAIL);
  EXPECT_EQ(none, nullptr);

  // Once memory is back the same resize succeeds with the contents.
  AllocProbe::failAfter = -1;
  ASSERT_EQ(ResizeArray(block, 8, 9, 8, 4), nullptr);
  EXPECT_EQ(std::memcmp(block, "0123456789abcdefghijklmnopqrstu", 32), 0);
  MemFree(block);
}

}  // namespace
