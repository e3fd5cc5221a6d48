// Crashes on purpose under the crash handler, in the folder it is started in:
//   crash_helper null|divide|abort|overflow|throw|assert|clean|locked-allocator|
//                locked-allocator-thread|hook-fault|wait-clean|wait-hook-fault
// "assert" fails an assertion and goes on; "clean" returns 7 through the handler.
// "locked-allocator" faults inside an allocation while holding the allocator's lock, so the
// report waits for it at its first allocation; "locked-allocator-thread" does so on a second
// thread while every thread blocks SIGALRM; "hook-fault" faults again inside the crash hook.
// The "wait-" modes write the file "ready<tag>" once the handler is in place, wait up to 2 min for
// a file "go<tag>" (which they remove), then do what the rest of the mode says; the tag is the
// second argument, "" without one.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "KOB/crAssert.h"
#include "KOB/crCrash.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"

namespace {

KOB::Debug::Category g_CatHelper("CrashHelper", true, 0);
const char* g_Mode = "";
const char* g_Tag = "";

}  // namespace

namespace CrashTest {

// The pointers and divisors come through volatile variables so the compiler cannot see the fault.
volatile int* volatile g_Null = nullptr;
volatile int g_Zero = 0;

// The undefined-behaviour checker would stop the program before the processor faults.
struct CGame {
  __attribute__((noinline, no_sanitize("undefined"))) static void Run() { *g_Null = 1; }
};

__attribute__((noinline, no_sanitize("undefined"))) int CrashDivide() { return 100 / g_Zero; }

__attribute__((noinline)) void CrashAbort() { std::abort(); }

#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int CrashRecurse(int depth) {
  volatile char pad[256];
  pad[depth % 256] = char(depth);
  return CrashRecurse(depth + 1) + pad[0];
}

__attribute__((noinline)) void CrashThrow() { KOB_THROW(KOB::Exception); }

// Every allocation of this program takes this lock, as the C library's allocator takes its own:
// a fault while it is held leaves whoever allocates next on that thread waiting for good.
pthread_mutex_t g_AllocatorLock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> g_FaultInAllocator{false};

__attribute__((noinline, no_sanitize("undefined"))) void LockAllocator() {
  pthread_mutex_lock(&g_AllocatorLock);
  if (g_FaultInAllocator.exchange(false)) *g_Null = 1;
}

void UnlockAllocator() { pthread_mutex_unlock(&g_AllocatorLock); }

__attribute__((noinline)) void CrashInAllocator() {
  KOB_LOG(g_CatHelper, "Faulting inside an allocation");
  g_FaultInAllocator = true;
  void* volatile block = std::malloc(16);
  std::free(block);
}

}  // namespace CrashTest

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRASH_HELPER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CRASH_HELPER_ASAN 1
#endif

#if CRASH_HELPER_ASAN
// The sanitizer owns malloc: its allocation hooks take the lock instead.
#include <sanitizer/allocator_interface.h>

namespace {

void OnAllocate(const volatile void*, std::size_t) {
  CrashTest::LockAllocator();
  CrashTest::UnlockAllocator();
}

void OnFree(const volatile void*) {
  CrashTest::LockAllocator();
  CrashTest::UnlockAllocator();
}

void WrapAllocator() { __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree); }

}  // namespace
#else
// The C library's allocator behind this program's own malloc, calloc, realloc and free, which
// the library's own calls (stdio and the like) reach as well.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
  CrashTest::LockAllocator();
  void* block = __libc_malloc(size);
  CrashTest::UnlockAllocator();
  return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  CrashTest::LockAllocator();
  void* block = __libc_calloc(count, size);
  CrashTest::UnlockAllocator();
  return block;
}

void* realloc(void* old, std::size_t size) noexcept {
  CrashTest::LockAllocator();
  void* block = __libc_realloc(old, size);
  CrashTest::UnlockAllocator();
  return block;
}

void free(void* block) noexcept {
  CrashTest::LockAllocator();
  __libc_free(block);
  CrashTest::UnlockAllocator();
}
}

namespace {
void WrapAllocator() {}
}  // namespace
#endif

namespace {

__attribute__((no_sanitize("undefined"))) void Hook() {
  KOB_LOG(g_CatHelper, "Crash hook called");
  if (!std::strcmp(g_Mode, "hook-fault")) *CrashTest::g_Null = 2;
}

// Waits for the file "go<tag>" of the working folder, having said it is ready; false after 2 min.
bool WaitForGo() {
  char ready[64], go[64];
  std::snprintf(ready, sizeof ready, "ready%s", g_Tag);
  std::snprintf(go, sizeof go, "go%s", g_Tag);
  if (FILE* file = std::fopen(ready, "w")) std::fclose(file);
  for (int i = 0; i < 12000; ++i) {
    if (std::remove(go) == 0) return true;
    usleep(10000);
  }
  return false;
}

int Run() {
  if (!std::strncmp(g_Mode, "wait-", 5)) {
    if (!WaitForGo()) return 3;
    g_Mode += 5;
  }
  if (!std::strcmp(g_Mode, "null")) CrashTest::CGame::Run();
  if (!std::strcmp(g_Mode, "divide")) return CrashTest::CrashDivide();
  if (!std::strcmp(g_Mode, "abort")) CrashTest::CrashAbort();
  if (!std::strcmp(g_Mode, "overflow")) return CrashTest::CrashRecurse(0);
  if (!std::strcmp(g_Mode, "throw")) CrashTest::CrashThrow();
  if (!std::strcmp(g_Mode, "assert")) {
    KOB_ASSERT(g_Mode[0] == 'x');
    KOB_LOG(g_CatHelper, "After the assertion");
    return 0;
  }
  if (!std::strcmp(g_Mode, "clean")) return 7;
  if (!std::strcmp(g_Mode, "locked-allocator")) CrashTest::CrashInAllocator();
  if (!std::strcmp(g_Mode, "locked-allocator-thread")) {
    // Threads start with their creator's mask: this one blocks SIGALRM, as the media library's
    // threads do, and so does every other thread.
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
    std::thread(CrashTest::CrashInAllocator).join();
  }
  if (!std::strcmp(g_Mode, "hook-fault")) CrashTest::CGame::Run();
  std::fprintf(stderr, "unknown mode %s\n", g_Mode);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_Mode = argv[1];
  if (argc > 2) g_Tag = argv[2];
  WrapAllocator();
  KOB::Debug::SetOutputDebugString(false);
  KOB::Debug::Init("logs/", "crashes/", "logs/default.dmp");
  const int result = KOB::Debug::RunProtected(Run, Hook);
  KOB::Debug::Done();
  return result;
}
