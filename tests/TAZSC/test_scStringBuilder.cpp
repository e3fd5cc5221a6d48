// String builders: id allocation that never reuses a taken id, the record layout, round trips
// into fresh builders, and corrupt or truncated records that leave the builders untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZSC/scStringBuilder.h"
#include "support/PersistBytes.h"

using namespace TAZSC;

namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

Bytes Save(StringBuilders& b) {
  return KOBTest::Save([&](KOB::IPersistStream* s) { b.Persist(s); });
}

// Loads the bytes; true when the stream was consumed to its end.
bool Load(StringBuilders& b, const Bytes& bytes) {
  return KOBTest::Load(bytes, [&](KOB::IPersistStream* s) { b.Persist(s); });
}

Bytes Chars(const char* t) { return Bytes(t, t + std::strlen(t)); }

TEST(StringBuilders, CreationsCountUpAndKeepReleasedIds) {
  StringBuilders b;
  EXPECT_EQ(b.Create(), 0);
  EXPECT_EQ(b.Create(), 1);
  b.Append(0, "abc", 3);
  b.Append(0, "def", 3);
  EXPECT_EQ(b.Get(0), "abcdef");
  b.Release(0);
  EXPECT_EQ(b.Get(0), "");
  EXPECT_EQ(b.Create(), 2);
}

TEST(StringBuilders, CreationNeverTakesAnIdInUse) {
  StringBuilders b;
  b.Append(5, "kept", 4);
  // The count is 1, 2, 3, 4 before each creation; at the fifth the count names entry 5.
  for (s32 want : {1, 2, 3, 4}) EXPECT_EQ(b.Create(), want);
  EXPECT_EQ(b.Create(), 6);
  EXPECT_EQ(b.Get(5), "kept");
  EXPECT_EQ(b.Create(), 7);
  EXPECT_EQ(b.Count(), 7u);
}

TEST(StringBuilders, UnknownIdsAreMadeEmptyOnFirstUse) {
  StringBuilders b;
  EXPECT_EQ(b.Get(-3), "");
  b.Release(9);
  b.Append(0x7FFFFFFF, "x", 1);
  EXPECT_EQ(b.Count(), 3u);
  EXPECT_EQ(b.Create(), 3);
}

TEST(StringBuilders, AppendBeyondTheLongestTextIsRefusedAndChangesNothing) {
  StringBuilders b;
  b.Append(0, "ab", 2);
  // The length is tested before any byte is read.
  EXPECT_THROW(b.Append(0, "", StringBuilders::kMaxLength - 1), std::length_error);
  EXPECT_EQ(b.Get(0), "ab");
}

TEST(StringBuilders, RecordLayout) {
  StringBuilders b;
  b.Append(7, "", 0);
  b.Append(-2, "ab", 2);
  EXPECT_EQ(Save(b), Cat({Le32(2), Le32(-2), Le32(2), Chars("ab"), Le32(7), Le32(0)}));
  StringBuilders none;
  EXPECT_EQ(Save(none), Le32(0));
}

TEST(StringBuilders, RoundTripKeepsEveryIdAndReplacesTheContent) {
  StringBuilders b;
  for (int i = 0; i < 3; ++i) b.Create();
  b.Append(1, "one", 3);
  b.Append(40, "forty\0x", 7);  // bytes as they are
  b.Release(2);
  const Bytes saved = Save(b);

  StringBuilders fresh;
  fresh.Append(99, "stale", 5);
  ASSERT_TRUE(Load(fresh, saved));
  EXPECT_EQ(fresh.Count(), 4u);
  EXPECT_EQ(fresh.Get(1), "one");
  EXPECT_EQ(fresh.Get(40), std::string("forty\0x", 7));
  EXPECT_EQ(fresh.Count(), 4u);  // 99 is gone, so Get(99) would add it
  EXPECT_EQ(Save(fresh), saved);
  // The next id after loading is the count, as before saving.
  EXPECT_EQ(fresh.Create(), 4);
}

TEST(StringBuilders, CorruptRecordsThrowAndLeaveTheBuildersAsTheyWere) {
  const struct {
    const char* fault;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"count past the data", Cat({Le32(3), Le32(0), Le32(0)})},
      {"huge count", Le32(-1)},
      {"text cut short", Cat({Le32(1), Le32(0), Le32(5), Chars("ab")})},
      {"negative text length", Cat({Le32(1), Le32(0), Le32(-4)})},
      {"ids out of order", Cat({Le32(2), Le32(3), Le32(0), Le32(1), Le32(0)})},
      {"id twice", Cat({Le32(2), Le32(3), Le32(0), Le32(3), Le32(0)})},
  };
  for (const auto& k : cases) {
    StringBuilders b;
    b.Append(4, "mine", 4);
    EXPECT_THROW(Load(b, k.bytes), KOB::Exception) << k.fault;
    EXPECT_EQ(b.Count(), 1u) << k.fault;
    EXPECT_EQ(b.Get(4), "mine") << k.fault;
  }
}

}  // namespace
