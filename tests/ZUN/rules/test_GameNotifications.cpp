// The realm's notifications list: its saved record byte for byte, round-tripped, broken ones
// refused.
#include <gtest/gtest.h>

#include <memory>

#include "KOB/crException.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "ZUN/rules/GameNotifications.h"
#include "support/PersistBytes.h"

namespace ZUN {
namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

// Each test runs between creating and destroying the handle manager. The objects are locals of the
// test body, so they are gone before TearDown destroys the manager that their handles belong to.
struct NotificationsRecord : ::testing::Test {
  void SetUp() override { TAZ::CreateHandleManager(4096, 2048); }
  void TearDown() override { TAZ::DestroyHandleManager(); }
};

// The record is a 32-bit count and that many object handles for the list, then a count and handles
// for the deletion queue. Saving what was just loaded must give back the same bytes.
TEST_F(NotificationsRecord, ByHandAndRoundTrip) {
  std::unique_ptr<TAZ::GameObject> a(new TAZ::GameObject), b(new TAZ::GameObject);
  // Two notifications and one queued for deletion.
  const Bytes fixture = Cat({Le32(2), Le32(a->GetHandle()), Le32(b->GetHandle()), Le32(1),
                             Le32(a->GetHandle())});
  GameNotifications n;
  EXPECT_TRUE(KOBTest::Load(fixture, [&](KOB::IPersistStream* s) { n.Persist(s); }));
  ASSERT_EQ(n.GetList().size(), 2u);
  EXPECT_EQ(n.GetList()[1].value, b->GetHandle());
  ASSERT_EQ(n.GetDeleteQueue().size(), 1u);
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { n.Persist(s); }), fixture);
  // An empty list is two zero counts; a notification gone since is saved as 0.
  GameNotifications empty;
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { empty.Persist(s); }),
            Cat({Le32(0), Le32(0)}));
  // Destroying the object does not shorten the list: the count stays 2 and the second place holds
  // 0, while the queue still names the first object.
  b.reset();
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { n.Persist(s); }),
            Cat({Le32(2), Le32(a->GetHandle()), Le32(0), Le32(1), Le32(a->GetHandle())}));
}

TEST_F(NotificationsRecord, BrokenRecordsAreRefused) {
  struct Case {
    const char* fault;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"no deletion queue", Le32(0)},
      {"negative count", Cat({Le32(-2), Le32(0)})},
      {"count past the data", Cat({Le32(3), Le32(0), Le32(0)})},
  };
  // A fresh list takes each record. The last one announces 3 entries with only two values behind
  // the count, so reading runs out.
  for (const Case& c : cases) {
    GameNotifications n;
    EXPECT_THROW(KOBTest::Load(c.bytes, [&](KOB::IPersistStream* s) { n.Persist(s); }),
                 KOB::Persist::Exception)
        << c.fault;
  }
}

}  // namespace
}  // namespace ZUN
