#include "platform/plCrash.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if ZUN_HAVE_LIBBACKTRACE
#include <backtrace.h>
#endif

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// A fault within this distance of the stack pointer, outside readable memory, ran off the stack.
constexpr std::uintptr_t kStackOverflowReach = 65536;
// Exit code of a crash, and of a crash inside the crash handler itself.
constexpr int kCrashExit = 255;
constexpr int kNestedCrashExit = 254;
// The faulting thread may hold a lock the report needs (the allocator's, the log's): a report
// whose thread got less than kReportCpuNs of processor time in kReportCheckSeconds waits for
// something that will not come, and the process ends with the raw report alone. A report that
// works slowly (a loaded machine) goes on, up to kReportSeconds in all.
constexpr unsigned kReportCheckSeconds = 2;
constexpr long kReportCpuNs = 10'000'000;
constexpr long kReportSeconds = 30;
// Raw reports of earlier runs stay beside the new one's file, each under its own name; with this
// many kept, a start tries no further names and the first report goes to standard error alone.
constexpr int kMaxKeptRawReports = 9999;

// The report is formatted on this stack: the log's nested buffers, the symbol lookup and the
// debug-information reader all run here.
alignas(64) char g_AltStack[1 << 20];

constinit CrashCallback g_Callback = nullptr;
constinit CrashCutShortCallback g_CutShort = nullptr;
constinit bool g_Installed = false;
constinit int g_RawFd = -1;
constinit char g_RawPath[1024] = {};
constinit std::atomic<int> g_InHandler{0};
constinit std::atomic<int> g_CutShortCalled{0};
// The faulting thread's processor-time clock, and where the watchdog last read it and the
// monotonic clock (nanoseconds).
constinit clockid_t g_ReportClock = CLOCK_MONOTONIC;
constinit std::atomic<long long> g_ReportStart{0}, g_ReportCpu{0};
struct sigaction g_OldActions[kSignalCount];
stack_t g_OldStack;
CrashContext g_Context;
constinit int g_Pipe[2] = {-1, -1};
constinit std::uintptr_t g_ExeBase = 0, g_ExeEnd = 0;
constinit bool g_ExeKnown = false;

// ---- async-signal-safe output ----

void WriteFd(int fd, const char* text, std::size_t n) {
  while (fd >= 0 && n) {
    ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= std::size_t(w);
  }
}

void Emit(const char* text) {
  const std::size_t n = std::strlen(text);
  WriteFd(STDERR_FILENO, text, n);
  WriteFd(g_RawFd, text, n);
}

// Hexadecimal with "0x", no allocation.
void EmitHex(std::uintptr_t value) {
  char buf[2 + 2 * sizeof value + 1];
  char* p = buf + sizeof buf - 1;
  *p = 0;
  do {
    *--p = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value);
  *--p = 'x';
  *--p = '0';
  Emit(p);
}

void EmitDec(long value) {
  char buf[24];
  char* p = buf + sizeof buf - 1;
  *p = 0;
  const bool negative = value < 0;
  unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : value;
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) *--p = '-';
  Emit(p);
}

// ---- /proc/self/maps without allocation ----

class MapsReader {
 public:
  MapsReader() : m_Fd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}
  ~MapsReader() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  bool Next(MemoryRegion& r) {
    char line[1200];
    for (;;) {
      if (!ReadLine(line, sizeof line)) return false;
      if (Parse(line, r)) return true;
    }
  }

 private:
  bool ReadLine(char* line, std::size_t size) {
    std::size_t n = 0;
    for (;;) {
      if (m_Pos == m_Len) {
        if (m_Fd < 0) return false;
        ssize_t got = ::read(m_Fd, m_Buf, sizeof m_Buf);
        if (got <= 0) {
          line[n] = 0;
          return n > 0;
        }
        m_Pos = 0;
        m_Len = std::size_t(got);
      }
      char c = m_Buf[m_Pos++];
      if (c == '\n') {
        line[n] = 0;
        return true;
      }
      if (n + 1 < size) line[n++] = c;  // longer paths are cut
    }
  }
  static std::uint64_t Hex(const char*& p) {
    std::uint64_t v = 0;
    for (;; ++p) {
      const char c = *p;
      if (c >= '0' && c <= '9')
        v = v * 16 + std::uint64_t(c - '0');
      else if (c >= 'a' && c <= 'f')
        v = v * 16 + std::uint64_t(c - 'a' + 10);
      else
        return v;
    }
  }
  static void SkipField(const char*& p) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  static bool Parse(const char* line, MemoryRegion& r) {
    const char* p = line;
    r.start = std::uintptr_t(Hex(p));
    if (*p++ != '-') return false;
    r.end = std::uintptr_t(Hex(p));
    if (*p++ != ' ') return false;
    r.readable = p[0] == 'r';
    SkipField(p);  // permissions
    r.fileOffset = Hex(p);
    while (*p == ' ') ++p;
    SkipField(p);  // device
    SkipField(p);  // inode
    std::size_t n = 0;
    while (p[n] && n + 1 < sizeof r.path) {
      r.path[n] = p[n];
      ++n;
    }
    r.path[n] = 0;
    return true;
  }

  int m_Fd;
  char m_Buf[4096];
  std::size_t m_Pos = 0, m_Len = 0;
};

bool InReadableMemory(std::uintptr_t address) {
  MemoryRegion r;
  return FindRegion(address, r) && r.readable;
}

// ---- the executable's image ----

int FindExecutable(dl_phdr_info* info, std::size_t, void*) {
  // The first object listed is the program itself.
  std::uintptr_t end = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && ph.p_vaddr + ph.p_memsz > end) end = ph.p_vaddr + ph.p_memsz;
  }
  g_ExeBase = info->dlpi_addr;
  g_ExeEnd = info->dlpi_addr + end;
  return 1;
}

void LocateExecutable() {
  if (g_ExeKnown) return;
  dl_iterate_phdr(FindExecutable, nullptr);
  g_ExeKnown = true;
}

// ---- the faulting thread's state ----

FaultCode Classify(int sig, const siginfo_t* info, std::uintptr_t sp) {
  switch (sig) {
    case SIGSEGV: {
      const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
      const std::uintptr_t distance = address > sp ? address - sp : sp - address;
      if (distance <= kStackOverflowReach && !InReadableMemory(address))
        return FaultCode::StackOverflow;
      return FaultCode::AccessViolation;
    }
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? FaultCode::DatatypeMisalignment : FaultCode::InPageError;
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
                 ? FaultCode::PrivilegedInstruction
                 : FaultCode::IllegalInstruction;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          return FaultCode::IntegerDivideByZero;
        case FPE_INTOVF:
          return FaultCode::IntegerOverflow;
        case FPE_FLTDIV:
          return FaultCode::FloatDivideByZero;
        case FPE_FLTOVF:
          return FaultCode::FloatOverflow;
        case FPE_FLTUND:
          return FaultCode::FloatUnderflow;
        case FPE_FLTRES:
          return FaultCode::FloatInexactResult;
        case FPE_FLTINV:
          return FaultCode::FloatInvalidOperation;
        case FPE_FLTSUB:
          return FaultCode::ArrayBoundsExceeded;
        default:
          return FaultCode::Unknown;
      }
    default:
      return FaultCode::Unknown;
  }
}

void AddRegister(CrashContext& c, const char* name, std::uint64_t value, int digits = 16) {
  if (c.registerCount < CrashContext::kMaxRegisters)
    c.registers[c.registerCount++] = {name, value, digits};
}

void ReadRegisters(CrashContext& c, const ucontext_t* uc) {
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  c.pc = std::uintptr_t(g[REG_RIP]);
  c.sp = std::uintptr_t(g[REG_RSP]);
  c.codeSegment = std::uint16_t(g[REG_CSGSFS] & 0xFFFF);
  c.write = (g[REG_ERR] & 2) != 0;  // page-fault error code: bit 1 is a write
  static constexpr struct {
    const char* name;
    int index;
  } kRegs[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX},
               {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP},
               {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
               {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15},
               {"RIP", REG_RIP}};
  for (const auto& r : kRegs) AddRegister(c, r.name, std::uint64_t(g[r.index]));
  AddRegister(c, "EFLAGS", std::uint64_t(g[REG_EFL]), 8);
  const auto csgsfs = std::uint64_t(g[REG_CSGSFS]);
  AddRegister(c, "CS", csgsfs & 0xFFFF, 4);
  AddRegister(c, "GS", (csgsfs >> 16) & 0xFFFF, 4);
  AddRegister(c, "FS", (csgsfs >> 32) & 0xFFFF, 4);
#elif defined(__aarch64__)
  const auto& m = uc->uc_mcontext;
  c.pc = std::uintptr_t(m.pc);
  c.sp = std::uintptr_t(m.sp);
  static const char* const kNames[] = {"X0",  "X1",  "X2",  "X3",  "X4",  "X5",  "X6",  "X7",
                                       "X8",  "X9",  "X10", "X11", "X12", "X13", "X14", "X15",
                                       "X16", "X17", "X18", "X19", "X20", "X29", "X30"};
  for (int i = 0; i < 21; ++i) AddRegister(c, kNames[i], m.regs[i]);
  AddRegister(c, "FP", m.regs[29]);
  AddRegister(c, "LR", m.regs[30]);
  AddRegister(c, "SP", m.sp);
  AddRegister(c, "PC", m.pc);
  AddRegister(c, "PSTATE", m.pstate, 8);
#else
  (void)uc;
#endif
}

// backtrace() lists the handler's own frames and the signal trampoline first: the faulting
// instruction follows them. When it cannot be found (a jump to a bad address) the list starts at
// pc.
void TakeFrames(CrashContext& c) {
  void* raw[CrashContext::kMaxFrames + 8];
  const int n = backtrace(raw, CrashContext::kMaxFrames + 8);
  int first = -1;
  for (int i = 0; i < n; ++i)
    if (reinterpret_cast<std::uintptr_t>(raw[i]) == c.pc) {
      first = i;
      break;
    }
  c.frameCount = 0;
  if (first < 0) {
    c.frames[c.frameCount++] = reinterpret_cast<void*>(c.pc);
    return;
  }
  for (int i = first; i < n && c.frameCount < CrashContext::kMaxFrames; ++i)
    c.frames[c.frameCount++] = raw[i];
}

// The first lines need no unwinding: they are out before anything that might wait.
void WriteRawHeader(const CrashContext& c) {
  Emit("\n*** Fatal signal ");
  EmitDec(c.signal);
  Emit(" (");
  Emit(SignalName(c.signal));
  Emit("), code ");
  EmitDec(c.signalCode);
  Emit(", pc ");
  EmitHex(c.pc);
  Emit(", sp ");
  EmitHex(c.sp);
  if (c.hasAddress) {
    Emit(", address ");
    EmitHex(c.address);
  }
  Emit("\n*** Executable base ");
  EmitHex(g_ExeBase);
  Emit("\n");
}

void WriteRawFrames(const CrashContext& c) {
  backtrace_symbols_fd(const_cast<void* const*>(c.frames), c.frameCount, STDERR_FILENO);
  if (g_RawFd >= 0) backtrace_symbols_fd(const_cast<void* const*>(c.frames), c.frameCount, g_RawFd);
  Emit("*** Writing the crash report\n");
}

// _exit without a call the compiler knows never returns: the address sanitizer prepares such a
// call with work that allocates, and the allocator's lock may be what the handler waits for.
void EndProcess(int code) { ::syscall(SYS_exit_group, long(code)); }

// Once only: a fault inside the callback comes back through the handler.
void CutShort() {
  if (g_CutShort && !g_CutShortCalled.exchange(1)) g_CutShort();
}

long long ClockNs(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void OnWatchdog(int) {
  const long long cpu = ClockNs(g_ReportClock);
  const long long seconds = (ClockNs(CLOCK_MONOTONIC) - g_ReportStart) / 1'000'000'000;
  if (cpu - g_ReportCpu.exchange(cpu) >= kReportCpuNs && seconds < kReportSeconds) {
    const int error = errno;  // the interrupted thread's
    ::alarm(kReportCheckSeconds);
    errno = error;
    return;
  }
  Emit("\n*** The crash report is not done after ");
  EmitDec(long(seconds));
  Emit(" s: the process ends\n");
  CutShort();
  EndProcess(kCrashExit);
}

// SIGALRM goes to the process: whichever thread takes it checks the report, and the faulting
// thread can take it even when it was started with SIGALRM blocked.
void ArmWatchdog() {
  if (pthread_getcpuclockid(pthread_self(), &g_ReportClock) != 0) g_ReportClock = CLOCK_MONOTONIC;
  g_ReportStart = ClockNs(CLOCK_MONOTONIC);
  g_ReportCpu = ClockNs(g_ReportClock);
  struct sigaction action {};
  action.sa_handler = OnWatchdog;
  // The other threads go on where the check interrupted them.
  action.sa_flags = SA_ONSTACK | SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  ::alarm(kReportCheckSeconds);
}

void OnSignal(int sig, siginfo_t* info, void* ucontext) {
  if (g_InHandler.exchange(1)) {
    Emit("\n*** Fault while writing the crash report: ");
    Emit(SignalName(sig));
    Emit("\n");
    CutShort();
    EndProcess(kNestedCrashExit);
  }
  ArmWatchdog();
  CrashContext& c = g_Context;
  c = CrashContext{};
  c.signal = sig;
  c.signalCode = info ? info->si_code : 0;
  ReadRegisters(c, static_cast<const ucontext_t*>(ucontext));
  // Only a fault the processor raised has a data address; a signal sent by a process does not.
  if (info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS)) {
    c.hasAddress = true;
    c.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  }
  if (info) c.code = Classify(sig, info, c.sp);
  WriteRawHeader(c);
  TakeFrames(c);
  WriteRawFrames(c);
  if (g_Callback) g_Callback(c);
  EndProcess(kCrashExit);
}

#if ZUN_HAVE_LIBBACKTRACE
backtrace_state* SourceState() {
  static backtrace_state* state = backtrace_create_state(
      nullptr, 1, [](void*, const char*, int) {}, nullptr);
  return state;
}

struct SourceQuery {
  SourceVisitor visit;
  void* data;
  bool found;
};

// Debug information names functions by their linkage names.
void VisitDemangled(SourceQuery& q, const char* function, const char* file, int line) {
  int status = -1;
  char* plain = function ? abi::__cxa_demangle(function, nullptr, nullptr, &status) : nullptr;
  q.visit(status == 0 && plain ? plain : function, file, line, q.data);
  std::free(plain);
  q.found = true;
}
#endif

enum class RawName { Opened, Taken, Failed, Gone };

// Makes the file open on fd this run's own: an exclusive lock, held while the run lives (the
// kernel drops it when the process ends, however it ends), on the empty file that path still
// names. Another run's live lock, or a report already in the file, leaves it to that run; a file
// removed or replaced since it was opened (its run ended) is Gone and the name is tried again.
RawName ClaimRawFile(const char* path, int fd) {
  // A file system without locks is used as before.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return RawName::Taken;
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return RawName::Taken;
  if (::lstat(path, &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    return RawName::Gone;
  return held.st_size == 0 ? RawName::Opened : RawName::Taken;
}

// An empty file is this run's to use unless a live run holds it: a run that ended without a
// report (killed) leaves one. A report of an earlier run stays until the player removes it, so a
// file with anything in it is never written to: the caller takes the next name.
RawName OpenEmptyRawFile(const char* path, int& fd) {
  fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno != EEXIST) return RawName::Failed;
    // Not through a link, and a pipe of that name does not hold up the start.
    fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? RawName::Gone : RawName::Taken;
  }
  const RawName claim = ClaimRawFile(path, fd);
  if (claim != RawName::Opened) {
    ::close(fd);
    fd = -1;
  }
  return claim;
}

// Opens the raw report's file at path, or at the first name "stem-N.ext" after it that is free,
// and keeps that name in g_RawPath; -1 (and no name) when none can be made.
int OpenRawFile(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  if (!dot || (slash && dot < slash)) dot = path + std::strlen(path);
  const int stem = int(dot - path);
  char name[sizeof g_RawPath];
  for (int n = 0; n <= kMaxKeptRawReports; ++n) {
    const int length = n ? std::snprintf(name, sizeof name, "%.*s-%d%s", stem, path, n, dot)
                         : std::snprintf(name, sizeof name, "%s", path);
    if (length < 0 || std::size_t(length) >= sizeof name) return -1;
    int fd = -1;
    RawName got = RawName::Gone;
    // A name freed while it was being claimed is tried again, a few times.
    for (int attempt = 0; attempt < 8 && got == RawName::Gone; ++attempt)
      got = OpenEmptyRawFile(name, fd);
    switch (got) {
      case RawName::Opened:
        std::memcpy(g_RawPath, name, std::size_t(length) + 1);
        return fd;
      case RawName::Taken:
      case RawName::Gone:
        break;
      case RawName::Failed:  // a folder that cannot be written to has no free name either
        return -1;
    }
  }
  return -1;
}

}  // namespace

bool InstallCrashHandler(const char* rawPath, CrashCallback callback,
                         CrashCutShortCallback cutShort) {
  if (g_Installed) RemoveCrashHandler(false);
  g_Callback = callback;
  g_CutShort = cutShort;
  g_InHandler = 0;
  g_CutShortCalled = 0;
  LocateExecutable();
  // The first call loads the unwinder; a signal handler must not be the one to do it.
  void* warm[4];
  backtrace(warm, 4);
#if ZUN_HAVE_LIBBACKTRACE
  ResolveSource(
      reinterpret_cast<std::uintptr_t>(&InstallCrashHandler), true,
      [](const char*, const char*, int, void*) {}, nullptr);
#endif
  if (g_Pipe[0] < 0 && ::pipe2(g_Pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_Pipe[0] = g_Pipe[1] = -1;

  g_RawPath[0] = 0;
  g_RawFd = -1;
  if (rawPath && *rawPath) g_RawFd = OpenRawFile(rawPath);

  stack_t stack{};
  stack.ss_sp = g_AltStack;
  stack.ss_size = sizeof g_AltStack;
  if (sigaltstack(&stack, &g_OldStack) != 0) return false;
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  // SA_NODEFER: a fault inside the handler comes back to it, which then ends the process.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_OldActions[i]);
  g_Installed = true;
  return true;
}

void RemoveCrashHandler(bool keep) {
  if (g_Installed) {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_OldActions[i], nullptr);
    sigaltstack(&g_OldStack, nullptr);
    g_Installed = false;
  }
  // Removed while this run still holds it, so no other run takes it up in between.
  if (g_RawPath[0] && !keep && g_RawFd >= 0) ::unlink(g_RawPath);
  if (g_RawFd >= 0) ::close(g_RawFd);
  g_RawFd = -1;
  g_RawPath[0] = 0;
  g_Callback = nullptr;
  g_CutShort = nullptr;
}

const char* GetRawCrashFile() { return g_RawPath; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    default:
      return "signal";
  }
}

// Raw system calls: the kernel copies the bytes (or refuses with EFAULT), so nothing faults, and
// the sanitizers' interceptors don't check memory that is only being dumped.
bool ReadMemory(std::uintptr_t address, void* out, std::size_t size) {
  if (!size) return true;
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  const long got = ::syscall(SYS_process_vm_readv, long(::getpid()), &local, 1L, &remote, 1L, 0L);
  if (got == long(size)) return true;
  if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return false;
  // Without process_vm_readv: through a pipe, a page at a time.
  if (g_Pipe[0] < 0) return false;
  auto* dst = static_cast<char*>(out);
  while (size) {
    const std::size_t chunk = size < 4096 ? size : 4096;
    if (::syscall(SYS_write, long(g_Pipe[1]), address, long(chunk)) != long(chunk)) {
      char drain[4096];
      while (::syscall(SYS_read, long(g_Pipe[0]), drain, long(sizeof drain)) > 0) {
      }
      return false;
    }
    if (::syscall(SYS_read, long(g_Pipe[0]), dst, long(chunk)) != long(chunk)) return false;
    address += chunk;
    dst += chunk;
    size -= chunk;
  }
  return true;
}

bool FindRegion(std::uintptr_t address, MemoryRegion& out) {
  MapsReader maps;
  while (maps.Next(out))
    if (address >= out.start && address < out.end) return true;
  return false;
}

void ForEachModule(ModuleVisitor visit, void* data) {
  // Paths already listed, by hash: a library maps several times and may come back after a gap.
  constexpr int kSeen = 1024;
  std::uint64_t seen[kSeen];
  int seenCount = 0;
  MapsReader maps;
  MemoryRegion r;
  while (maps.Next(r)) {
    if (r.path[0] != '/' || !r.readable || r.fileOffset != 0) continue;
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char* p = r.path; *p; ++p) hash = (hash ^ std::uint8_t(*p)) * 1099511628211ULL;
    bool known = false;
    for (int i = 0; i < seenCount && !known; ++i) known = seen[i] == hash;
    if (known) continue;
    if (seenCount < kSeen) seen[seenCount++] = hash;
    char magic[4];
    if (!ReadMemory(r.start, magic, 4) || std::memcmp(magic,
                                                      "\x7f"
                                                      "ELF",
                                                      4) != 0)
      continue;
    struct stat s {};
    const std::uint64_t size = ::stat(r.path, &s) == 0 ? std::uint64_t(s.st_size) : 0;
    visit(r.path, r.start, size, data);
  }
}

std::uintptr_t ExecutableBase() {
  LocateExecutable();
  return g_ExeBase;
}

std::uintptr_t ExecutableEnd() {
  LocateExecutable();
  return g_ExeEnd;
}

void ResolveSource(std::uintptr_t address, bool exact, SourceVisitor visit, void* data) {
  const std::uintptr_t pc = exact || !address ? address : address - 1;
#if ZUN_HAVE_LIBBACKTRACE
  backtrace_state* state = SourceState();
  if (state) {
    SourceQuery q{visit, data, false};
    backtrace_pcinfo(
        state, pc,
        [](void* d, std::uintptr_t, const char* file, int line, const char* function) -> int {
          if (function || file) VisitDemangled(*static_cast<SourceQuery*>(d), function, file, line);
          return 0;
        },
        [](void*, const char*, int) {}, &q);
    if (q.found) return;
    backtrace_syminfo(
        state, pc,
        [](void* d, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
          if (symbol) VisitDemangled(*static_cast<SourceQuery*>(d), symbol, nullptr, 0);
        },
        [](void*, const char*, int) {}, &q);
    if (q.found) return;
  }
#endif
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(pc), &info) && info.dli_sname) {
    int status = -1;
    char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    visit(status == 0 && plain ? plain : info.dli_sname, nullptr, 0, data);
    std::free(plain);
  }
}

bool IsDebuggerAttached() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  const char* tracer = std::strstr(buf, "TracerPid:");
  if (!tracer) return false;
  tracer += 10;
  while (*tracer == ' ' || *tracer == '\t') ++tracer;
  return *tracer && *tracer != '0';
}

void DebugBreak() {
  if (IsDebuggerAttached()) ::raise(SIGTRAP);
}

void ExitNow(int code) { ::_exit(code); }

bool RenameFile(const char* from, const char* to) { return ::rename(from, to) == 0; }

}  // namespace platform
