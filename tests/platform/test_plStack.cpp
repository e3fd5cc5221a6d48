#include <gtest/gtest.h>

#include <thread>

#include "platform/plStack.h"

namespace {

thread_local int t_StackMarker = 0;

// What a function saw of its thread and stack while it ran on a new stack, the next level down
// included.
struct StackSeen {
  std::thread::id thread;
  int marker = 0;
  std::uintptr_t low = 0, position = 0;
  std::uintptr_t innerLow = 0, lowAfterInner = 0;
  bool innerRan = false;
};

void InnerSwitch(void* arg) { static_cast<StackSeen*>(arg)->innerLow = Platform::StackLow(); }

void OuterSwitch(void* arg) {
  StackSeen& seen = *static_cast<StackSeen*>(arg);
  seen.thread = std::this_thread::get_id();
  seen.marker = t_StackMarker;
  seen.low = Platform::StackLow();
  seen.position = Platform::StackPosition();
  seen.innerRan = Platform::RunOnNewStack(InnerSwitch, &seen, 256 * 1024);
  seen.lowAfterInner = Platform::StackLow();
}

}  // namespace

// The function runs on the caller's thread, its thread-local state included, on a stack of its
// own that StackLow reports until it returns; switches nest.
TEST(RunOnNewStack, RunsOnTheCallersThreadWithTheNewStacksBounds) {
  constexpr std::size_t kBytes = 1 << 20;
  t_StackMarker = 7;
  const std::uintptr_t ownLow = Platform::StackLow();
  StackSeen seen;
  ASSERT_TRUE(Platform::RunOnNewStack(OuterSwitch, &seen, kBytes));
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.marker, 7);
  EXPECT_NE(seen.low, ownLow);
  EXPECT_GT(seen.position, seen.low);
  EXPECT_LT(seen.position, seen.low + kBytes);
  ASSERT_TRUE(seen.innerRan);
  EXPECT_NE(seen.innerLow, seen.low);
  EXPECT_EQ(seen.lowAfterInner, seen.low);
  EXPECT_EQ(Platform::StackLow(), ownLow);
}
