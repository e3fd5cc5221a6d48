// Crashes on purpose under the crash handler, in the folder it is started in:
//   crash_helper null|divide|abort|overflow|throw|assert|clean
// "assert" fails an assertion and goes on; "clean" returns 7 through the handler.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KOB/crAssert.h"
#include "KOB/crCrash.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"

namespace {

KOB::Debug::Category g_CatHelper("CrashHelper", true, 0);
const char* g_Mode = "";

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

}  // namespace CrashTest

namespace {

void Hook() { KOB_LOG(g_CatHelper, "Crash hook called"); }

int Run() {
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
  std::fprintf(stderr, "unknown mode %s\n", g_Mode);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_Mode = argv[1];
  KOB::Debug::SetOutputDebugString(false);
  KOB::Debug::Init("logs/", "crashes/", "logs/default.dmp");
  const int result = KOB::Debug::RunProtected(Run, Hook);
  KOB::Debug::Done();
  return result;
}
