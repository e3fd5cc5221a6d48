#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "DOKA/uiMem.h"
#include "DOKA/uiMessage.h"

namespace {

using namespace DOKA;

// What reached a target or a filter.
struct Seen {
  MessageParam tag;
  s16 sourceKind;
  void* source;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_Delivered;
std::vector<MessageParam> Tags() {
  std::vector<MessageParam> tags;
  for (const Seen& s : g_Delivered) tags.push_back(s.tag);
  return tags;
}

MessageResult Record(CMessage* m) {
  g_Delivered.push_back({m->param1, m->sourceKind, m->source});
  return MessageResult(100 + m->param1);
}

// Stand-ins for windows: only their addresses are used.
int g_WindowA, g_WindowB;
CWindow* const kWindowA = reinterpret_cast<CWindow*>(&g_WindowA);
CWindow* const kWindowB = reinterpret_cast<CWindow*>(&g_WindowB);

class MessageQueue : public ::testing::Test {
 protected:
  CMessageHeap heap{4, 3};
  void SetUp() override { g_Delivered.clear(); }

  // A function-target message made at now, due after delay, with the tag in parameter 1.
  static CMessage Make(u32 now, u32 delay, MessageParam tag, u32 code = 7) {
    CMessage m;
    m.SetTarget(&Record);
    m.code = code;
    m.param1 = tag;
    m.postTime = now;
    m.dueTime = now + delay;
    m.sequence = NextWindowMessageSequence();
    return m;
  }
  void Post(u32 now, u32 delay, MessageParam tag) { ASSERT_EQ(heap.Push(Make(now, delay, tag)), nullptr); }
};

TEST_F(MessageQueue, DueTimeThenSequenceOrdersDelivery) {
  Post(1000, 50, 1);
  Post(1000, 50, 2);  // same due time: posting order
  Post(1010, 10, 3);  // posted later, due earlier: overtakes
  Post(1020, 30, 4);
  EXPECT_EQ(heap.GetNextDueTime(), 1020u);
  EXPECT_EQ(heap.DispatchDue(1019, 100), 0u);  // nothing due yet
  EXPECT_TRUE(g_Delivered.empty());
  EXPECT_EQ(heap.DispatchDue(1050, 100), 4u);
  EXPECT_EQ(Tags(), (std::vector<MessageParam>{3, 1, 2, 4}));
  EXPECT_EQ(heap.GetCount(), 0u);
  EXPECT_EQ(heap.GetNextDueTime(), 0u);
}

TEST_F(MessageQueue, GrowsPastItsCapacityAndKeepsTheOrder) {
  std::mt19937 rng(3);
  std::vector<std::pair<u32, MessageParam>> expected;  // (due, tag) in posting order
  for (MessageParam tag = 0; tag < 200; ++tag) {
    u32 delay = rng() % 20;
    Post(500, delay, tag);
    expected.push_back({500 + delay, tag});
  }
  EXPECT_GE(heap.GetCapacity(), 200u);
  std::stable_sort(expected.begin(), expected.end(),
                   [](auto& x, auto& y) { return x.first < y.first; });
  // At most the maximum per call.
  EXPECT_EQ(heap.DispatchDue(600, 150), 150u);
  EXPECT_EQ(heap.DispatchDue(600, 150), 50u);
  std::vector<MessageParam> tags;
  for (auto& e : expected) tags.push_back(e.second);
  EXPECT_EQ(Tags(), tags);
}

TEST_F(MessageQueue, CancelledMessagesAreNeverDelivered) {
  Post(0, 5, 1);
  Post(0, 6, 2);
  Post(0, 7, 3);
  for (u32 i = 1; i <= heap.GetCount(); ++i)
    if (static_cast<CMessage*>(heap.At(i))->param1 == 1) heap.CancelAt(i);
  heap.CancelAt(0);  // out of range: nothing
  heap.CancelAt(9);
  // The cancelled one is taken out as due and counts against the maximum.
  EXPECT_EQ(heap.DispatchDue(10, 2), 2u);
  EXPECT_EQ(Tags(), (std::vector<MessageParam>{2}));
  EXPECT_EQ(heap.DispatchDue(10, 2), 1u);
  EXPECT_EQ(Tags(), (std::vector<MessageParam>{2, 3}));

  // A cancelled message is not queued at all.
  CMessage m = Make(0, 0, 9);
  m.Cancel();
  EXPECT_EQ(heap.Push(m), nullptr);
  EXPECT_EQ(heap.GetCount(), 0u);
}

TEST_F(MessageQueue, CompactReusesTheRoomOfCancelledMessagesElseDoubles) {
  for (MessageParam t = 1; t <= 4; ++t) Post(0, u32(t), t);
  ASSERT_EQ(heap.GetCapacity(), 4u);
  heap.CancelAt(2);
  heap.CancelAt(3);
  Post(0, 0, 5);  // full: compaction frees two entries
  EXPECT_EQ(heap.GetCapacity(), 4u);
  EXPECT_EQ(heap.GetCount(), 3u);
  Post(0, 0, 6);
  Post(0, 0, 7);  // full of live messages: doubles
  EXPECT_EQ(heap.GetCapacity(), 8u);
  EXPECT_EQ(heap.GetCount(), 5u);
  // Dropped by compaction, the cancelled ones were not counted by DispatchDue.
  EXPECT_EQ(heap.DispatchDue(100, 100), 5u);
  EXPECT_EQ(g_Delivered.size(), 5u);
}

struct FilterLog {
  static inline std::vector<int> calls;
  static inline MessageResult slotSeen = 0;
};
template <int Id, int Pass>
int Filter(CMessage* m, MessageResult* result) {
  FilterLog::calls.push_back(Id);
  FilterLog::slotSeen = *result;
  if (!Pass) *result = 77;
  return Pass;
}

TEST_F(MessageQueue, FiltersRunByPriorityNewestFirstAndMayConsume) {
  FilterLog::calls.clear();
  ASSERT_EQ(heap.AddFilter(&Filter<1, 1>, 0), nullptr);
  ASSERT_EQ(heap.AddFilter(&Filter<2, 1>, 5), nullptr);
  ASSERT_EQ(heap.AddFilter(&Filter<3, 1>, 0), nullptr);  // same priority: ahead of filter 1
  EXPECT_STREQ(heap.AddFilter(&Filter<4, 1>, 9), UNKNOWNERROR);  // table full
  EXPECT_EQ(heap.GetFilterCount(), 3u);

  CMessage m = Make(0, 0, 1);
  EXPECT_EQ(heap.Deliver(&m), 101);
  EXPECT_EQ(FilterLog::calls, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(FilterLog::slotSeen, reinterpret_cast<MessageResult>(&m));

  // A consuming filter ends delivery with the value it left in the slot.
  EXPECT_STREQ(heap.RemoveFilter(&Filter<4, 1>), UNKNOWNERROR);
  ASSERT_EQ(heap.RemoveFilter(&Filter<3, 1>), nullptr);
  ASSERT_EQ(heap.AddFilter(&Filter<5, 0>, 3), nullptr);
  FilterLog::calls.clear();
  g_Delivered.clear();
  EXPECT_EQ(heap.Deliver(&m), 77);
  EXPECT_EQ(FilterLog::calls, (std::vector<int>{2, 5}));
  EXPECT_TRUE(g_Delivered.empty());

  // Cancelled messages reach no filter.
  FilterLog::calls.clear();
  m.Cancel();
  EXPECT_EQ(heap.Deliver(&m), 0);
  EXPECT_TRUE(FilterLog::calls.empty());
}

TEST_F(MessageQueue, DispatchByTargetKind) {
  struct Target : IMessageTarget {
    int calls = 0;
    MessageResult OnMessage(CMessage* m) override { return ++calls + MessageResult(m->code); }
  } object;
  CMessage m = Make(0, 0, 1, 40);
  m.SetTarget(&object);
  EXPECT_EQ(heap.Deliver(&m), 41);
  m.targetKind = kTargetNone;  // only filters see it
  EXPECT_EQ(heap.Deliver(&m), 0);
  m.targetKind = kTargetWindow;  // windows are the desktop queue's business
  m.target = kWindowA;
  EXPECT_EQ(heap.Deliver(&m), 0);
  EXPECT_EQ(object.calls, 1);
  EXPECT_EQ(m.TargetWindow(), kWindowA);
}

TEST_F(MessageQueue, RemoveWindowCancelsMessagesToItAndClearsItsSending) {
  CMessage toA = Make(0, 1, 1), fromA = Make(0, 2, 2), other = Make(0, 3, 3);
  toA.targetKind = kTargetWindow;
  toA.target = kWindowA;
  fromA.sourceKind = kSourceWindow;
  fromA.source = kWindowA;
  other.sourceKind = kSourceWindow;
  other.source = kWindowB;
  // A filter records what reaches delivery, whatever the target kind.
  ASSERT_EQ(heap.AddFilter([](CMessage* m, MessageResult*) { return int(Record(m) != 0); }, 0),
            nullptr);
  for (CMessage* m : {&toA, &fromA, &other}) ASSERT_EQ(heap.Push(*m), nullptr);
  heap.RemoveWindow(kWindowA);
  heap.RemoveWindow(nullptr);
  EXPECT_EQ(heap.DispatchDue(10, 10), 3u);
  // Recorded by the filter, then by the function target.
  EXPECT_EQ(g_Delivered, (std::vector<Seen>{{2, kSourceNone, nullptr},
                                            {2, kSourceNone, nullptr},
                                            {3, kSourceWindow, kWindowB},
                                            {3, kSourceWindow, kWindowB}}));
}

TEST_F(MessageQueue, CancelAndFindMatchWindowCodeAndParameters) {
  auto post = [&](CWindow* to, CWindow* from, u32 code, MessageParam p1, MessageParam p2) {
    CMessage m = Make(0, 5, p1, code);
    m.param2 = p2;
    m.targetKind = kTargetWindow;
    m.target = to;
    m.sourceKind = kSourceWindow;
    m.source = from;
    ASSERT_EQ(heap.Push(m), nullptr);
  };
  post(kWindowA, kWindowA, 0x10, 1, 2);
  post(kWindowA, kWindowA, 0x10, 1, 3);
  post(kWindowA, kWindowA, 0x10, 4, 3);
  post(kWindowB, kWindowA, 0x20, 1, 2);  // from A to B
  post(kWindowB, kWindowB, 0x10, 1, 2);
  const MessageParam one = 1, two = 2, three = 3, five = 5;

  CMessage* found = heap.FindMessage(kWindowA, 0x10, &one, &three);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->param2, 3u);
  EXPECT_EQ(heap.FindMessage(kWindowA, 0x10, &five, nullptr), nullptr);
  EXPECT_EQ(heap.FindMessage(kWindowA, 0x30, nullptr, nullptr), nullptr);
  ASSERT_NE(heap.FindMessage(kWindowA, 0x20, nullptr, nullptr), nullptr);  // by source
  EXPECT_EQ(heap.FindMessage(kWindowA, 0x20, nullptr, nullptr)->target, kWindowB);

  heap.CancelMessages(kWindowA, 0x10, &one, nullptr);  // the first two
  EXPECT_EQ(heap.FindMessage(kWindowA, 0x10, &one, nullptr), nullptr);
  ASSERT_NE(heap.FindMessage(kWindowA, 0x10, nullptr, &three), nullptr);
  EXPECT_EQ(heap.FindMessage(kWindowA, 0x10, nullptr, &three)->param1, 4u);
  heap.CancelMessages(kWindowA, 0x20, nullptr, &two);  // matched by its source
  EXPECT_EQ(heap.FindMessage(kWindowA, 0x20, nullptr, nullptr), nullptr);
  // B's own message is untouched.
  EXPECT_NE(heap.FindMessage(kWindowB, 0x10, &one, &two), nullptr);

  ASSERT_EQ(heap.AddFilter([](CMessage* m, MessageResult*) { return int(Record(m) != 0); }, 0),
            nullptr);
  EXPECT_EQ(heap.DispatchDue(5, 100), 5u);
  EXPECT_EQ(Tags(), (std::vector<MessageParam>{4, 1}));
}

TEST_F(MessageQueue, NoBlockForAMessageReportsFullHeap) {
  struct NoBlocks : CMessageHeap {
    NoBlocks() : CMessageHeap(2, 1) {}
    CMessage* AllocMessage() override { return nullptr; }
  } starved;
  EXPECT_STREQ(starved.Push(Make(0, 0, 1)), MHFULLHEAP);
  EXPECT_EQ(starved.GetCount(), 0u);

  // The same through the allocator: a full heap that cannot grow refuses the message and keeps
  // none of it.
  Post(0, 0, 1);
  Post(0, 0, 2);
  Post(0, 0, 3);
  Post(0, 0, 4);
  // The first allocation (the heap's growth) fails, the message's block is granted.
  static int failures;
  failures = 1;
  SetAllocFailHook([](std::size_t) { return failures-- > 0; });
  EXPECT_STREQ(heap.Push(Make(0, 0, 5)), UNKNOWNERROR);
  SetAllocFailHook([](std::size_t) { return true; });
  heap.CancelAt(1);
  EXPECT_STREQ(heap.Push(Make(0, 0, 6)), MHFULLHEAP);
  SetAllocFailHook(nullptr);
  EXPECT_EQ(heap.GetCount(), 3u);
  EXPECT_EQ(heap.DispatchDue(0, 10), 3u);
}

TEST(MessageSequence, TheTwoCountersAreSeparate) {
  const u32 window = g_WindowMessageSequence, terminal = g_TerminalMessageSequence;
  EXPECT_EQ(NextWindowMessageSequence(), window + 1);
  EXPECT_EQ(NextWindowMessageSequence(), window + 2);
  EXPECT_EQ(NextTerminalMessageSequence(), terminal + 1);
}

// The millisecond clock wraps after 49.7 days; messages posted just before must keep their order
// and none may wait for the clock to come round again.
TEST_F(MessageQueue, DueTimesAcrossTheClockWrap) {
  const u32 start = 0xFFFFFF00u;
  Post(start, 0x10, 1);   // due 0xFFFFFF10
  Post(start, 0x200, 4);  // due 0x100, after the wrap
  Post(start, 0xF0, 2);   // due 0xFFFFFFF0
  Post(start, 0x101, 3);  // due 0x1
  EXPECT_EQ(heap.GetNextDueTime(), 0xFFFFFF10u);

  EXPECT_EQ(heap.DispatchDue(0xFFFFFF20u, 100), 1u);
  EXPECT_EQ(Tags(), (std::vector<MessageParam>{1}));
  EXPECT_EQ(heap.DispatchDue(0xFFFFFFF5u, 100), 1u);
  Post(0xFFFFFFF8u, 0x10, 5);  // due 0x8
  Post(0xFFFFFFF8u, 0, 0);     // due at once
  EXPECT_EQ(heap.DispatchDue(0xFFFFFFF8u, 100), 1u);
  EXPECT_EQ(heap.DispatchDue(0x10, 100), 2u);
  EXPECT_EQ(heap.GetNextDueTime(), 0x100u);
  EXPECT_EQ(heap.DispatchDue(0xFF, 100), 0u);
  EXPECT_EQ(heap.DispatchDue(0x100, 100), 1u);
  EXPECT_EQ(Tags(), (std::vector<MessageParam>{1, 2, 0, 3, 5, 4}));
  EXPECT_EQ(heap.GetCount(), 0u);
}

}  // namespace
