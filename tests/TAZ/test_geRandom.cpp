// The Mersenne-twister generators: seeding, the state update against the standard library's
// MT19937, ranges, and the 2,500-byte saved record.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>

#include "KOB/crException.h"
#include "TAZ/geRandom.h"
#include "support/PersistBytes.h"

namespace TAZ {
namespace {

using KOBTest::Bytes;
using KOBTest::Le32;

Bytes Record(RandomGenMercenneTwister& g) {
  return KOBTest::Save([&](KOB::IPersistStream* s) { g.Persist(s); });
}
bool LoadRecord(RandomGenMercenneTwister& g, const Bytes& bytes) {
  return KOBTest::Load(bytes, [&](KOB::IPersistStream* s) { g.Persist(s); });
}

// A record of the given read position whose word k is k * 0x01010101 + extra(k).
Bytes HandMadeRecord(KOB::s32 pos, KOB::u32 word0) {
  Bytes b = Le32(pos);
  for (KOB::u32 k = 0; k < RandomGenMercenneTwister::kWords; ++k) {
    KOB::u32 w = k == 0 ? word0 : k * 0x01010101u;
    for (int i = 0; i < 4; ++i) b.push_back(KOB::u8(w >> (8 * i)));
  }
  return b;
}

TEST(Random, SeedingUsesTheClassicLinearCongruentialSequence) {
  // The first outputs of x = x * 214013 + 2531011 from 0, bits 16..30: 38, 7719, 21238, 2437.
  struct Case {
    KOB::s32 seed;
    KOB::s32 first, second;
  } cases[] = {{0, (38 << 16) + 7719, (21238 << 16) + 2437}, {12345, 497044188, -1}};
  for (const Case& c : cases) {
    RandomGenMercenneTwister g;
    g.Seed(c.seed);
    EXPECT_EQ(g.Next(), c.first) << c.seed;
    if (c.second >= 0) {
      EXPECT_EQ(g.Next(), c.second) << c.seed;
    }
  }
  // A new generator is seeded with 0; bits 15 and 31 of every seeded word are clear.
  RandomGenMercenneTwister fresh;
  EXPECT_EQ(fresh.Next(), (38 << 16) + 7719);
  for (KOB::u32 k = 0; k < RandomGenMercenneTwister::kWords; ++k)
    EXPECT_EQ(fresh.GetState()[k] & 0x80008000u, 0u);
}

TEST(Random, TheStateUpdateIsMt19937s) {
  for (KOB::s32 seed : {0, 1, 0x7FFFFFFF, -42}) {
    RandomGenMercenneTwister g;
    g.Seed(seed);
    // The standard engine with the same words and every word used regenerates on its next call.
    std::stringstream text;
    for (KOB::u32 k = 0; k < RandomGenMercenneTwister::kWords; ++k) text << g.GetState()[k] << ' ';
    text << RandomGenMercenneTwister::kWords;
    std::mt19937 reference;
    text >> reference;
    ASSERT_FALSE(text.fail());
    for (int i = 0; i < 624; ++i) g.Next();
    // The 625th draw regenerates and returns word 0's absolute value, untempered.
    KOB::s32 draw625 = g.Next();
    reference();
    std::stringstream after;
    after << reference;
    for (KOB::u32 k = 0; k < RandomGenMercenneTwister::kWords; ++k) {
      KOB::u32 w = 0;
      after >> w;
      ASSERT_EQ(g.GetState()[k], w) << "seed " << seed << " word " << k;
    }
    KOB::s32 w0 = KOB::s32(g.GetState()[0]);
    EXPECT_EQ(draw625, w0 == INT_MIN ? INT_MAX : (w0 < 0 ? -w0 : w0));
    // Two more turns of the state still agree.
    for (int i = 0; i < 2 * 624; ++i) g.Next();
    for (int i = 0; i < 2 * 624; ++i) reference();
    std::stringstream later;
    later << reference;
    KOB::u32 w = 0;
    later >> w;
    EXPECT_EQ(g.GetState()[0], w);
  }
}

TEST(Random, RangesStayInsideAndSkipDrawingWhenEmpty) {
  RandomGenMercenneTwister g, twin;
  EXPECT_EQ(g.Range(5, 5), 5);
  EXPECT_EQ(g.Range(7, 3), 7);
  EXPECT_EQ(g.Random(0), 0);
  EXPECT_EQ(g.Random(-4), 0);
  EXPECT_EQ(g.GetReadPosition(), 0);  // nothing drawn
  for (int i = 0; i < 2000; ++i) {
    KOB::s32 r = g.Range(-3, 4);
    ASSERT_GE(r, -3);
    ASSERT_LT(r, 4);
    KOB::s32 wide = g.Range(INT_MIN, INT_MAX);
    ASSERT_LT(wide, INT_MAX);
    ASSERT_EQ(g.Random(1), 0);
  }
  // Range is a + Next() % (b - a).
  KOB::s32 next = twin.Next();
  RandomGenMercenneTwister again;
  EXPECT_EQ(again.Range(10, 17), 10 + next % 7);
}

TEST(Random, TheWordWithoutAnAbsoluteValueStillGivesANonNegativeResult) {
  RandomGenMercenneTwister g;
  ASSERT_TRUE(LoadRecord(g, HandMadeRecord(0, 0x80000000u)));
  KOB::s32 v = g.Next();
  EXPECT_GE(v, 0);
  ASSERT_TRUE(LoadRecord(g, HandMadeRecord(0, 0x80000000u)));
  KOB::s32 r = g.Range(0, 10);
  EXPECT_GE(r, 0);
  EXPECT_LT(r, 10);
  // Other words with the top bit set give their absolute value.
  ASSERT_TRUE(LoadRecord(g, HandMadeRecord(0, 0xFFFFFFFEu)));
  EXPECT_EQ(g.Next(), 2);
}

TEST(Random, TheSavedRecordByteForByte) {
  RandomGenMercenneTwister g;
  g.Next();
  g.Next();
  g.Next();
  Bytes saved = Record(g);
  ASSERT_EQ(saved.size(), 2500u);
  // Read position 12 (three words used), then the seeded words, word 0 first: 0x00261E27 ...
  const Bytes head = {12, 0, 0, 0, 0x27, 0x1E, 0x26, 0x00, 0x85, 0x09, 0xF6, 0x52};
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 12), head);
  for (KOB::u32 k = 0; k < RandomGenMercenneTwister::kWords; ++k) {
    KOB::u32 w = KOB::u32(saved[4 + 4 * k]) | KOB::u32(saved[5 + 4 * k]) << 8 |
                 KOB::u32(saved[6 + 4 * k]) << 16 | KOB::u32(saved[7 + 4 * k]) << 24;
    ASSERT_EQ(w, g.GetState()[k]);
  }
  // A hand-made record loads and saves back unchanged.
  Bytes hand = HandMadeRecord(40, 0x12345678u);
  RandomGenMercenneTwister h;
  ASSERT_TRUE(LoadRecord(h, hand));
  EXPECT_EQ(h.GetReadPosition(), 40);
  EXPECT_EQ(h.Next(), KOB::s32(10 * 0x01010101u));
  ASSERT_TRUE(LoadRecord(h, hand));
  EXPECT_EQ(Record(h), hand);
}

TEST(Random, ALoadedGeneratorGoesOnWithTheSameSequence) {
  RandomGenMercenneTwister a;
  a.Seed(99);
  for (int i = 0; i < 700; ++i) a.Next();
  RandomGenMercenneTwister b;
  ASSERT_TRUE(LoadRecord(b, Record(a)));
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(a.Next(), b.Next()) << i;
  // A record whose words are all used regenerates on the next draw.
  RandomGenMercenneTwister used, fresh;
  Bytes all = Record(fresh);
  KOBTest::Put32(all, 0, 2496);
  ASSERT_TRUE(LoadRecord(used, all));
  for (int i = 0; i < 624; ++i) fresh.Next();
  EXPECT_EQ(used.Next(), fresh.Next());
}

TEST(Random, BadRecordsAreRefusedAndChangeNothing) {
  const Bytes whole = HandMadeRecord(0, 1);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"read position not a word offset", HandMadeRecord(6, 1)},
      {"read position past the state", HandMadeRecord(2500, 1)},
      {"negative read position", HandMadeRecord(-4, 1)},
      {"truncated words", Bytes(whole.begin(), whole.end() - 3)},
      {"empty", Bytes()},
  };
  for (const Case& c : cases) {
    RandomGenMercenneTwister g;
    g.Next();
    Bytes before = Record(g);
    EXPECT_THROW(LoadRecord(g, c.bytes), KOB::Persist::Exception) << c.what;
    EXPECT_EQ(Record(g), before) << c.what;
  }
}

TEST(Random, GlobalGeneratorsWithoutAnOwnerAnswerZero) {
  DoneAsyncRandom();
  EXPECT_EQ(AsyncRandom(10), 0);
  EXPECT_EQ(AsyncRandomRange(4, 9), 4);
  EXPECT_EQ(SyncRandom(10), 0);  // no session
  InitAsyncRandom();
  ASSERT_NE(GetAsyncRandom(), nullptr);
  for (int i = 0; i < 100; ++i) {
    KOB::s32 r = AsyncRandomRange(4, 9);
    ASSERT_GE(r, 4);
    ASSERT_LT(r, 9);
  }
  DoneAsyncRandom();
  EXPECT_EQ(GetAsyncRandom(), nullptr);
}

}  // namespace
}  // namespace TAZ
