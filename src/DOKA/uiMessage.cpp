/*
 * Queues interface messages as separately allocated blocks in a heap ordered by due time and hands
 * them out once the clock reaches them. Push copies a message in; DispatchDue pops the due ones
 * and sends each through Deliver, which runs the filter table and then Dispatch. Cancelling only
 * marks a message where it lies, so the order keys stay intact. The marked block is freed later,
 * when it is popped or when a full heap is compacted.
 */
#include "DOKA/uiMessage.h"

#include "DOKA/uiMem.h"

namespace DOKA {

const char MHFULLHEAP[] = "MHFULLHEAP";

u32 g_WindowMessageSequence = 0;
u32 g_TerminalMessageSequence = 0;

namespace {

void FreeQueuedMessage(void* message, void*) { MemFree(message); }

bool Matches(const CMessage& m, const CWindow* window, u32 code, const MessageParam* param1,
             const MessageParam* param2) {
  return m.code == code && (m.target == window || m.source == window) &&
         (!param1 || m.param1 == *param1) && (!param2 || m.param2 == *param2);
}

}  // namespace

// A filter table that is not wanted or cannot be allocated leaves the capacity at 0, and AddFilter
// then refuses. The division keeps the byte count from overflowing std::size_t.
CMessageHeap::CMessageHeap(u32 capacity, u32 filterCapacity) {
  Init(capacity, &CompareMessages, &FreeQueuedMessage);
  if (filterCapacity && std::size_t(filterCapacity) <= SIZE_MAX / sizeof(FilterEntry)) {
    m_Filters = static_cast<FilterEntry*>(MemAlloc(filterCapacity * sizeof(FilterEntry)));
    if (m_Filters) m_FilterCapacity = filterCapacity;
  }
}

CMessageHeap::~CMessageHeap() {
  MemFree(m_Filters);
  Destroy();
}

int CMessageHeap::CompareMessages(const void* a, const void* b) {
  const auto& x = *static_cast<const CMessage*>(a);
  const auto& y = *static_cast<const CMessage*>(b);
  // Due times 0xFFFFFFF0 and 0x10 differ by -32 as a signed number, so the first sorts earlier
  // although the clock wrapped between them.
  if (x.dueTime != y.dueTime) return IsTimeBefore(x.dueTime, y.dueTime) ? -1 : 1;
  if (x.sequence != y.sequence) return x.sequence < y.sequence ? -1 : 1;
  return 0;
}

MessageResult CMessageHeap::Dispatch(CMessage* message) {
  if (!message || !message->target) return 0;
  switch (message->targetKind) {
    case kTargetFunction:
      return reinterpret_cast<MessageFunc>(message->target)(message);
    case kTargetObject:
      return static_cast<IMessageTarget*>(message->target)->OnMessage(message);
    default:
      return 0;
  }
}

u32 CMessageHeap::DispatchDue(u32 now, u32 maximum) {
  u32 taken = 0;
  for (; taken < maximum; ++taken) {
    CMessage* first = MessageAt(1);
    if (!first || IsTimeBefore(now, first->dueTime)) break;
    // Taken out before delivery, so the target may push, cancel or compact without touching the
    // message it is handling. A message it posts that is already due can still run in this call,
    // within maximum.
    Pop();
    Deliver(first);
    FreeMessage(first);
  }
  return taken;
}

u32 CMessageHeap::GetNextDueTime() {
  CMessage* first = MessageAt(1);
  return first ? first->dueTime : 0;
}

void CMessageHeap::CancelAt(u32 position) {
  if (CMessage* m = MessageAt(position)) m->Cancel();
}

void CMessageHeap::RemoveWindow(const void* object) {
  if (!object) return;
  for (u32 i = 1; i <= GetCount(); ++i) {
    CMessage* m = MessageAt(i);
    if (m->target == object) m->Cancel();
    if (m->source == object) {
      m->sourceKind = kSourceNone;
      m->source = nullptr;
    }
  }
}

Result CMessageHeap::AddFilter(MessageFilter filter, s32 priority) {
  if (!m_Filters || m_FilterCount >= m_FilterCapacity) return UNKNOWNERROR;
  u32 at = 0;
  while (at < m_FilterCount && m_Filters[at].priority > priority) ++at;
  // Shifts from the end so that no entry is overwritten. With priorities 10, 5, 5 a new 5 lands at
  // index 1, ahead of both older ones.
  for (u32 i = m_FilterCount; i > at; --i) m_Filters[i] = m_Filters[i - 1];
  m_Filters[at] = {priority, filter};
  ++m_FilterCount;
  return nullptr;
}

Result CMessageHeap::RemoveFilter(MessageFilter filter) {
  for (u32 i = 0; i < m_FilterCount; ++i) {
    if (m_Filters[i].filter != filter) continue;
    for (--m_FilterCount; i < m_FilterCount; ++i) m_Filters[i] = m_Filters[i + 1];
    return nullptr;
  }
  return UNKNOWNERROR;
}

Result CMessageHeap::Push(const CMessage& message) {
  if (IsFull()) Compact();
  if (message.targetKind == kTargetCancelled) return nullptr;
  CMessage* block = AllocMessage();
  if (!block) return MHFULLHEAP;
  *block = message;
  Result r = CHeap::Push(block);
  // A message the heap refused is not left behind.
  if (r) FreeMessage(block);
  return r;
}

MessageResult CMessageHeap::Deliver(CMessage* message) {
  if (!message || message->targetKind == kTargetCancelled) return 0;
  // Filters may add or remove filters while they run; the count is read on each step.
  MessageResult result = reinterpret_cast<MessageResult>(message);
  // A filter that returns 0 without writing its slot makes the message's address the result. When
  // the filters let the message pass, the slot is dropped and Dispatch's result counts.
  for (u32 i = 0; i < m_FilterCount; ++i)
    if (!m_Filters[i].filter(message, &result)) return result;
  return Dispatch(message);
}

CMessage* CMessageHeap::AllocMessage() { return static_cast<CMessage*>(MemAlloc(sizeof(CMessage))); }

void CMessageHeap::FreeMessage(CMessage* message) { MemFree(message); }

Result CMessageHeap::Compact() {
  bool removed = false;
  for (u32 i = 1; i <= GetCount(); ++i) {
    CMessage* m = MessageAt(i);
    if (m && m->targetKind == kTargetCancelled) {
      FreeMessage(m);
      EmptyAt(i);
      removed = true;
    }
  }
  if (removed) Rebuild();
  // Grow takes the amount to add, so passing the present capacity doubles it; a capacity of 0
  // grows by 1.
  if (IsFull()) return Grow(GetCapacity() ? GetCapacity() : 1);
  return nullptr;
}

void CMessageHeap::CancelMessages(const CWindow* window, u32 code, const MessageParam* param1,
                                  const MessageParam* param2) {
  for (u32 i = 1; i <= GetCount(); ++i) {
    CMessage* m = MessageAt(i);
    if (Matches(*m, window, code, param1, param2)) m->Cancel();
  }
}

// The heap still owns the returned block, so the pointer is good only until that message is
// delivered or freed.
CMessage* CMessageHeap::FindMessage(const CWindow* window, u32 code, const MessageParam* param1,
                                    const MessageParam* param2) {
  for (u32 i = 1; i <= GetCount(); ++i) {
    // A cancelled message keeps its source but is no longer pending.
    CMessage* m = MessageAt(i);
    if (m->targetKind != kTargetCancelled && Matches(*m, window, code, param1, param2)) return m;
  }
  return nullptr;
}

}  // namespace DOKA
