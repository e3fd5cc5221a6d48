#include "platform/plStack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace Platform {

namespace {
struct Call {
  void (*fn)(void*);
  void* arg;
};
void* Trampoline(void* p) {
  Call* call = static_cast<Call*>(p);
  call->fn(call->arg);
  return nullptr;
}

// Stacks are kept for the next deep recursion once their thread has ended: a fresh stack costs a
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
}  // namespace

bool RunOnNewStack(void (*fn)(void*), void* arg, std::size_t stackBytes) {
  Stack stack;
  if (!TakeStack(PageRound(stackBytes), stack)) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    GiveStack(stack);
    return false;
  }
  Call call{fn, arg};
  pthread_t thread;
  bool started =
      pthread_attr_setstack(&attr, static_cast<char*>(stack.map) + kGuardBytes, stack.bytes) == 0 &&
      pthread_create(&thread, &attr, Trampoline, &call) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  GiveStack(stack);
  return started;
}

std::uintptr_t StackLow() {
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
