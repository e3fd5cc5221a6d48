#include "platform/plStack.h"

#include <pthread.h>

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
}  // namespace

bool RunOnNewStack(void (*fn)(void*), void* arg, std::size_t stackBytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  Call call{fn, arg};
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
                 pthread_create(&thread, &attr, Trampoline, &call) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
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
