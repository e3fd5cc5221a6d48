// 10,000 interface messages posted with mixed delays and delivered in due-time order: through the
// framework's message queue and through std::priority_queue of the same records with the same
// ordering, measured in one run. Both deliveries are checked for the same order first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include "DOKA/uiMessage.h"

using namespace DOKA;

namespace {

constexpr int kMessages = 10000;
constexpr u32 kStart = 0xFFFF0000u;  // the run crosses the clock wrap

std::vector<MessageParam> g_Order;
MessageResult Collect(CMessage* m) {
  g_Order.push_back(m->param1);
  return 1;
}
MessageResult g_Sum = 0;
MessageResult Count(CMessage* m) {
  g_Sum += MessageResult(m->param1 & 1);
  return 1;
}

std::vector<CMessage> MakeMessages(MessageFunc target) {
  std::mt19937 rng(1234);
  std::vector<CMessage> messages(kMessages);
  u32 sequence = 0;
  for (int i = 0; i < kMessages; ++i) {
    CMessage& m = messages[i];
    m.SetTarget(target);
    m.code = kMsgCommand;
    m.param1 = MessageParam(i);
    m.postTime = kStart + u32(i / 8);  // posting goes on while time passes
    m.dueTime = m.postTime + (rng() % 4 == 0 ? 0 : rng() % 500);
    m.sequence = ++sequence;
  }
  return messages;
}

struct Later {
  bool operator()(const CMessage& a, const CMessage& b) const {
    return CMessageHeap::CompareMessages(&a, &b) > 0;
  }
};
using StdQueue = std::priority_queue<CMessage, std::vector<CMessage>, Later>;

MessageResult RunHeap(const std::vector<CMessage>& messages) {
  CMessageHeap heap(1024, 10);
  for (const CMessage& m : messages) heap.Push(m);
  // Every message is due by then; the clock has wrapped.
  return heap.DispatchDue(kStart + 0x10000u, kMessages);
}

MessageResult RunStd(const std::vector<CMessage>& messages) {
  std::vector<CMessage> storage;
  storage.reserve(1024);
  StdQueue queue(Later{}, std::move(storage));
  for (const CMessage& m : messages) queue.push(m);
  MessageResult delivered = 0;
  for (; !queue.empty(); ++delivered) {
    CMessage m = queue.top();
    queue.pop();
    reinterpret_cast<MessageFunc>(m.target)(&m);
  }
  return delivered;
}

// Both deliver the same messages in the same order.
void CheckSameOrder() {
  const std::vector<CMessage> messages = MakeMessages(&Collect);
  g_Order.clear();
  RunHeap(messages);
  std::vector<MessageParam> heapOrder;
  heapOrder.swap(g_Order);
  RunStd(messages);
  if (heapOrder != g_Order || heapOrder.size() != std::size_t(kMessages)) {
    std::fprintf(stderr, "message queue and std::priority_queue disagree on the order\n");
    std::abort();
  }
}

void BM_MessageHeap(benchmark::State& state) {
  CheckSameOrder();
  const std::vector<CMessage> messages = MakeMessages(&Count);
  for (auto _ : state) benchmark::DoNotOptimize(RunHeap(messages));
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MessageHeap)->Unit(benchmark::kMicrosecond);

void BM_StdPriorityQueue(benchmark::State& state) {
  const std::vector<CMessage> messages = MakeMessages(&Count);
  for (auto _ : state) benchmark::DoNotOptimize(RunStd(messages));
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_StdPriorityQueue)->Unit(benchmark::kMicrosecond);

}  // namespace
