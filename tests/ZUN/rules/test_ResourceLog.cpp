// The resource log: its entries and sums, and the saved record byte for byte, broken ones refused.
#include <gtest/gtest.h>

#include <memory>

#include "KOB/crException.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "ZUN/rules/ResourceLog.h"
#include "support/PersistBytes.h"

namespace ZUN {
namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

// Fills a ResourceLog through Add and AddGlobal and reads it back in two views: single deltas per
// building, summed by Get from a start time, and entries merged per time and resource, summed by
// GetGlobal over a window. The first tests stay in memory. The later ones save and load through
// Persist under a fixture with a handle manager, because a record names its building by handle.
// FixtureRecord spells the record out by hand, so the layout is checked against fixed bytes and
// not only against itself.
constexpr s32 kWood = 3, kStone = 4;
// No object stands behind these values. Add and Get use them only to tell buildings apart, so the
// in-memory tests need no handle manager.
const TAZ::Handle kB{0x1201}, kOther{0x1301};

struct Sums {
  s32 plus, minus;
};
Sums GetSums(ResourceLog& log, TAZ::Handle b, s32 t, s32 resource) {
  // The odd start values show that Get writes both results even when nothing matches; an expected
  // 0 cannot be a leftover.
  Sums s{-99, -99};
  log.Get(b, t, resource, &s.plus, &s.minus);
  return s;
}

TEST(ResourceLog, AddSumsPerBuildingAndPerTime) {
  ResourceLog log(0);
  log.Add(kB, 1000, kWood, 5);
  log.Add(kB, 1000, kWood, -3);
  // Two deltas at one time and resource stay two building entries but merge into one global entry.
  ASSERT_EQ(log.GetEntries().size(), 2u);
  ASSERT_EQ(log.GetGlobalEntries().size(), 1u);
  const ResourceLogGlobalEntry& g = log.GetGlobalEntries()[0];
  EXPECT_EQ(g.time, 1000);
  EXPECT_EQ(g.resource, kWood);
  // The value -1 marks an entry for which AddGlobal has given no amount.
  EXPECT_EQ(g.amount, -1);
  EXPECT_EQ(g.minus, 3);
  EXPECT_EQ(g.plus, 5);
  const Sums s = GetSums(log, kB, 0, kWood);
  EXPECT_EQ(s.plus, 5);
  // The signs differ between the views: Get returns the loss as -3, while the global entry holds
  // it as 3.
  EXPECT_EQ(s.minus, -3);
  // Another building and another resource see nothing.
  EXPECT_EQ(GetSums(log, kOther, 0, kWood).plus, 0);
  EXPECT_EQ(GetSums(log, kB, 0, kStone).minus, 0);
}

TEST(ResourceLog, ADeltaOfZeroMakesAnEmptyGlobalEntry) {
  ResourceLog log(0);
  // A zero delta still creates the entry but counts neither as gain nor as loss.
  log.Add(kB, 10, kWood, 0);
  ASSERT_EQ(log.GetGlobalEntries().size(), 1u);
  EXPECT_EQ(log.GetGlobalEntries()[0].minus, 0);
  EXPECT_EQ(log.GetGlobalEntries()[0].plus, 0);
  EXPECT_EQ(log.GetGlobalEntries()[0].amount, -1);
}

TEST(ResourceLog, AnOlderEntryResortsSoSearchesFromATimeStayExact) {
  ResourceLog log(0);
  // The gains 1, 10 and 100 use separate digits, so each sum below shows which entries were
  // counted.
  log.Add(kB, 3000, kWood, 1);
  log.Add(kB, 1000, kWood, 10);
  log.Add(kB, 2000, kWood, 100);
  ASSERT_EQ(log.GetEntries().size(), 3u);
  EXPECT_EQ(log.GetEntries()[0].time, 1000);
  EXPECT_EQ(log.GetEntries()[2].time, 3000);
  EXPECT_EQ(log.GetGlobalEntries()[0].time, 1000);
  EXPECT_EQ(log.GetGlobalEntries()[2].time, 3000);
  struct Case {
    // The start time is inclusive: 1000 still counts the 10 and gives 111, while 1001 drops it and
    // gives 101.
    s32 from, plus;
  } cases[] = {{0, 111}, {1000, 111}, {1001, 101}, {2500, 1}, {3000, 1}, {3001, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetSums(log, kB, c.from, kWood).plus, c.plus) << c.from;
}

void FillForGlobal(ResourceLog& log) {
  log.Add(kB, 500, kWood, 4);
  log.Add(kB, 1500, kWood, -2);
  log.Add(kB, 1500, kStone, 7);
  log.AddGlobal(1500, kWood, 40);
  log.AddGlobal(1500, kWood, 42);  // the same time and resource: replaced
  log.Add(kB, 1500, kWood, 1);     // adds to the same entry
  log.AddGlobal(2500, kWood, 50);
}

TEST(ResourceLog, GetGlobalSumsTheWindowAndTheLatestAmountWins) {
  ResourceLog filled(0);
  FillForGlobal(filled);
  // The four are wood at 500, wood at 1500, stone at 1500 and wood at 2500; index 1 is the wood
  // entry at 1500.
  ASSERT_EQ(filled.GetGlobalEntries().size(), 4u);
  // The later Add changed the gain to 1 and left the amount at 42.
  EXPECT_EQ(filled.GetGlobalEntries()[1].amount, 42);
  EXPECT_EQ(filled.GetGlobalEntries()[1].plus, 1);
  struct Case {
    // Both ends of the window count. Window 1000 at time 1500 takes in 500 and 1500, so the gains
    // are 4 + 1 = 5. At 1499 only the entry of 500 is left, and its unset amount of -1 comes back
    // as 0.
    s32 window, t, amount, plus, minus;
  } cases[] = {
      {1000, 1500, 42, 5, 2},  // 500..1500
      {1000, 2500, 50, 1, 2},  // 1500..2500
      {1000, 1499, 0, 4, 0},   // 499..1499
      {0, 1500, 42, 1, 2},     // exactly 1500
      {0, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The window is fixed at construction, so each case fills a log of its own.
    ResourceLog log(c.window);
    FillForGlobal(log);
    s32 amount = -9, plus = -9, minus = -9;
    log.GetGlobal(c.t, kWood, &amount, &plus, &minus);
    EXPECT_EQ(amount, c.amount) << c.window << " " << c.t;
    EXPECT_EQ(plus, c.plus) << c.window << " " << c.t;
    EXPECT_EQ(minus, c.minus) << c.window << " " << c.t;
  }
}

TEST(ResourceLog, TrimKeepsOnlyEntriesFromItsTime) {
  ResourceLog log(0);
  // Each amount equals its time, and the two deltas at 300 share one global entry with a gain of
  // 600.
  for (s32 t : {100, 200, 300, 300, 400}) log.Add(kB, t, kWood, t);
  log.Trim(300);
  ASSERT_EQ(log.GetEntries().size(), 3u);
  EXPECT_EQ(log.GetEntries()[0].time, 300);
  ASSERT_EQ(log.GetGlobalEntries().size(), 2u);
  EXPECT_EQ(log.GetGlobalEntries()[0].plus, 600);
  // What is left is 300 + 300 + 400 = 1000; entries exactly at the trim time stay.
  EXPECT_EQ(GetSums(log, kB, 0, kWood).plus, 1000);
  log.Trim(1000);
  EXPECT_TRUE(log.GetEntries().empty());
  EXPECT_TRUE(log.GetGlobalEntries().empty());
}

// A fixture log: two building entries (one of another resource), two global entries, window 250.
Bytes FixtureRecord(s32 building) {
  // A building entry is building, time, resource and signed delta. The loss of -7 appears again as
  // a positive 7 in the global entry, whose amount is -1 because only Add touched it.
  return Cat({Le32(2),                                             // building entries
              Le32(building), Le32(100), Le32(kWood), Le32(-7),    //
              Le32(building), Le32(200), Le32(kStone), Le32(9),    //
              Le32(2),                                             // global entries
              Le32(100), Le32(kWood), Le32(-1), Le32(7), Le32(0),  // time resource amount - +
              Le32(200), Le32(kStone), Le32(55), Le32(0), Le32(9),  //
              Le32(250)});                                          // window
}

// Game objects take their handles from this manager, so it must exist before the first one is
// made. A test's local objects are gone before TearDown destroys it.
struct ResourceLogSaved : ::testing::Test {
  void SetUp() override { TAZ::CreateHandleManager(4096, 2048); }
  void TearDown() override { TAZ::DestroyHandleManager(); }
};

TEST_F(ResourceLogSaved, RecordByHandAndRoundTrip) {
  std::unique_ptr<TAZ::GameObject> b(new TAZ::GameObject);
  const TAZ::Handle h{b->GetHandle()};
  ASSERT_FALSE(h.IsNullValue());
  ResourceLog log(250);
  log.Add(h, 100, kWood, -7);
  log.Add(h, 200, kStone, 9);
  // This fills the amount of the entry that the Add at 200 made, so the record still has two
  // global entries.
  log.AddGlobal(200, kStone, 55);
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { log.Persist(s); });
  EXPECT_EQ(saved, FixtureRecord(h.value));
  EXPECT_EQ(saved.size(), 4u + 2 * 16 + 4 + 2 * 20 + 4);

  std::unique_ptr<ResourceLog> loaded(ResourceLog::Create());
  EXPECT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded->Persist(s); }));
  EXPECT_EQ(loaded->GetWindow(), 250);
  EXPECT_EQ(GetSums(*loaded, h, 0, kWood).minus, -7);
  s32 amount = 0, plus = 0, minus = 0;
  // The loaded window of 250 reaches from 150 to 400 and so includes the entry at 200.
  loaded->GetGlobal(400, kStone, &amount, &plus, &minus);
  EXPECT_EQ(amount, 55);
  EXPECT_EQ(plus, 9);
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { loaded->Persist(s); }), saved);
}

TEST_F(ResourceLogSaved, EntriesOfADeletedBuildingLoadWithTheNullHandle) {
  auto* b = new TAZ::GameObject;
  const TAZ::Handle h{b->GetHandle()};
  ResourceLog log(250);
  log.Add(h, 100, kWood, -7);
  log.Add(h, 200, kStone, 9);
  log.AddGlobal(200, kStone, 55);
  // The building goes before the save, so the record holds 0 in place of its handle while times,
  // resources and deltas are kept.
  delete b;
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { log.Persist(s); });
  EXPECT_EQ(saved, FixtureRecord(0));
  ResourceLog loaded(0);
  EXPECT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded.Persist(s); }));
  EXPECT_EQ(loaded.GetEntries()[0].building.value, 0);
  // The old handle no longer finds the entry after loading.
  EXPECT_EQ(GetSums(loaded, h, 0, kWood).minus, 0);
}

TEST_F(ResourceLogSaved, BrokenRecordsAreRefused) {
  const Bytes good = FixtureRecord(0);
  // Ten bytes hold the count and 6 of the first entry's 16 bytes. The count 0x10000000 times 16 is
  // 2 to the power of 32, which would wrap to 0 in 32 bits, so a size check must not multiply that
  // way.
  struct Case {
    const char* fault;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in the first entry", Bytes(good.begin(), good.begin() + 10)},
      {"cut before the window", Bytes(good.begin(), good.end() - 1)},
      {"negative building count", Cat({Le32(-1), Le32(0), Le32(0)})},
      {"building count past the data", Cat({Le32(0x10000000), Le32(0), Le32(0)})},
      {"global count past the data", Cat({Le32(0), Le32(3), Le32(1), Le32(1), Le32(1)})},
      {"building entries out of time order",
       Cat({Le32(2), Le32(0), Le32(200), Le32(1), Le32(1), Le32(0), Le32(100), Le32(1), Le32(1),
            Le32(0), Le32(0)})},
  };
  for (const Case& c : cases) {
    ResourceLog log(0);
    log.Add(kB, 5, kWood, 1);
    EXPECT_THROW(KOBTest::Load(c.bytes, [&](KOB::IPersistStream* s) { log.Persist(s); }),
                 KOB::Persist::Exception)
        << c.fault;
  }
}

}  // namespace
}  // namespace ZUN
