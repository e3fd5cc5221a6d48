#include "platform/plStack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace Platform {

namespace {
// Stacks are kept for the next deep recursion once it has ended: a fresh stack costs a
// page fault for every page the recursion reaches, which is most of a deep recursion's time. Up
// to kKeptBytes of them stay mapped, their pages given back to the system only when it needs
// them; each has an inaccessible guard below it.
constexpr std::size_t kKeptBytes = std::size_t(256) << 20;
constexpr std::size_t kGuardBytes = 64u << 10;

struct Stack {
  void* map = nullptr;  // the mapping, guard included
  std::size_t bytes = 0;  // usable bytes above the guard
};

std::mutex g_StackLock;
std::vector<Stack>& KeptStacks() {
  static std::vector<Stack>* kept = new std::vector<Stack>;  // outlives every thread
  return *kept;
}

std::size_t PageRound(std::size_t bytes) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t p = page > 0 ? std::size_t(page) : 4096;
  return (bytes + p - 1) / p * p;
}

bool TakeStack(std::size_t bytes, Stack& out) {
  {
    std::lock_guard<std::mutex> lock(g_StackLock);
    std::vector<Stack>& kept = KeptStacks();
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i].bytes == bytes) {
        out = kept[i];
        kept.erase(kept.begin() + std::ptrdiff_t(i));
        return true;
      }
  }
  void* map = mmap(nullptr, kGuardBytes + bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) return false;
  if (mprotect(map, kGuardBytes, PROT_NONE) != 0) {
    munmap(map, kGuardBytes + bytes);
    return false;
  }
  out = {map, bytes};
  return true;
}

void GiveStack(const Stack& stack) {
  {
    std::lock_guard<std::mutex> lock(g_StackLock);
    std::vector<Stack>& kept = KeptStacks();
    std::size_t held = 0;
    for (const Stack& s : kept) held += s.bytes;
    if (held + stack.bytes <= kKeptBytes) {
#ifdef MADV_FREE
      madvise(static_cast<char*>(stack.map) + kGuardBytes, stack.bytes, MADV_FREE);
#endif
      kept.push_back(stack);
      return;
    }
  }
  munmap(stack.map, kGuardBytes + stack.bytes);
}

// The stack switch: the caller's context is kept in the switch while fn runs on the new stack, and
// the new stack's entry switches back when fn returns. AddressSanitizer is told of each switch.
#if defined(__SANITIZE_ADDRESS__)
#define PL_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_STACK_ASAN 1
#endif
#endif
#ifdef PL_STACK_ASAN
extern "C" void __sanitizer_start_switch_fiber(void** fakeStackSave, const void* bottom,
                                               std::size_t size);
extern "C" void __sanitizer_finish_switch_fiber(void* fakeStackSave, const void** oldBottom,
                                                std::size_t* oldSize);
#endif

struct Switch {
  void (*fn)(void*);
  void* arg;
  ucontext_t caller, callee;
  const void* callerBottom = nullptr;  // the caller's stack, for AddressSanitizer
  std::size_t callerSize = 0;
};

thread_local Switch* t_Entering = nullptr;  // the switch the new stack's entry runs
thread_local std::uintptr_t t_Low = 0;      // the low end of the stack switched to, 0 on none

void Entry() {
  Switch* sw = t_Entering;
#ifdef PL_STACK_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &sw->callerBottom, &sw->callerSize);
#endif
  sw->fn(sw->arg);
#ifdef PL_STACK_ASAN
  __sanitizer_start_switch_fiber(nullptr, sw->callerBottom, sw->callerSize);  // never resumed
#endif
  swapcontext(&sw->callee, &sw->caller);
}
}  // namespace

bool RunOnNewStack(void (*fn)(void*), void* arg, std::size_t stackBytes) {
  Stack stack;
  if (!TakeStack(PageRound(stackBytes), stack)) return false;
  Switch sw{fn, arg, {}, {}};
  if (getcontext(&sw.callee) != 0) {
    GiveStack(stack);
    return false;
  }
  char* low = static_cast<char*>(stack.map) + kGuardBytes;
  sw.callee.uc_stack.ss_sp = low;
  sw.callee.uc_stack.ss_size = stack.bytes;
  sw.callee.uc_link = &sw.caller;
  makecontext(&sw.callee, Entry, 0);
  Switch* const entering = t_Entering;
  const std::uintptr_t outerLow = t_Low;
  t_Entering = &sw;
  t_Low = reinterpret_cast<std::uintptr_t>(low);
#ifdef PL_STACK_ASAN
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, low, stack.bytes);
#endif
  const bool switched = swapcontext(&sw.caller, &sw.callee) == 0;
#ifdef PL_STACK_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  t_Entering = entering;
  t_Low = outerLow;
  GiveStack(stack);
  return switched;
}

std::uintptr_t StackLow() {
  if (t_Low) return t_Low;
  thread_local const std::uintptr_t low = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t(0);
    void* addr = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? reinterpret_cast<std::uintptr_t>(addr) : std::uintptr_t(0);
  }();
  return low;
}

}  // namespace Platform
