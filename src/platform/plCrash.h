// The operating-system side of the crash handler: fault signals caught on an alternate stack, a
// first report of raw frames written with async-signal-safe calls only, and the memory, module
// and source-line lookups the full crash report is built from.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// What went wrong, in the terms the crash report names.
enum class FaultCode : std::uint32_t {
  Unknown,  // abort, escaped exceptions and anything not listed below
  DatatypeMisalignment,
  AccessViolation,
  InPageError,
  IllegalInstruction,
  PrivilegedInstruction,
  ArrayBoundsExceeded,
  FloatDivideByZero,
  FloatInexactResult,
  FloatInvalidOperation,
  FloatOverflow,
  FloatUnderflow,
  IntegerDivideByZero,
  IntegerOverflow,
  StackOverflow,
};

struct CrashRegister {
  const char* name;
  std::uint64_t value;
  int digits;  // hexadecimal digits to show
};

// The state of the faulting thread when the signal arrived.
struct CrashContext {
  static constexpr int kMaxFrames = 64;
  static constexpr int kMaxRegisters = 24;

  FaultCode code = FaultCode::Unknown;
  int signal = 0;
  int signalCode = 0;  // the signal's si_code
  std::uintptr_t pc = 0;
  std::uintptr_t sp = 0;
  std::uint16_t codeSegment = 0;
  bool hasAddress = false;  // address is the faulting data address
  bool write = false;       // the faulting access was a write (where the processor says)
  std::uintptr_t address = 0;
  CrashRegister registers[kMaxRegisters] = {};
  int registerCount = 0;
  // Return addresses from the faulting instruction outwards; frames[0] is pc.
  void* frames[kMaxFrames] = {};
  int frameCount = 0;
};

// Called on the alternate stack after the raw frames were written; it must not return.
using CrashCallback = void (*)(const CrashContext& context);
// Called once when the report is cut short (a fault inside it, or not done in time), just before
// the process ends: only what is safe in a signal handler (plain writes of what is in memory).
using CrashCutShortCallback = void (*)();

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate stack of the calling thread.
// The first, async-signal-safe report goes to standard error and to a file created now at rawPath
// (may be empty), or, when a report of an earlier run is kept there (the file is not empty) or
// another live run holds it, at the first free name "stem-N.ext" beside it: GetRawCrashFile says
// which. The run holds a lock on its file while it lives, so no other run reuses or removes it. A
// fault inside the callback ends the process at once (exit code 254); a report that stops working
// for a few seconds (the faulting thread may hold a lock the callback waits for), or is not done
// within half a minute, ends it with the raw report alone (exit code 255); either way cutShort (may
// be null) is called first, and the raw file stays. False when the handlers could not be installed.
bool InstallCrashHandler(const char* rawPath, CrashCallback callback,
                         CrashCutShortCallback cutShort = nullptr);
// Restores the previous handlers and stack, closes this run's raw file and removes it unless keep.
void RemoveCrashHandler(bool keep);
// The raw file's path while installed ("" when none).
const char* GetRawCrashFile();

// "SIGSEGV" and the like; "signal" for others.
const char* SignalName(int signal);

// Copies size bytes at address without faulting; false when any of them cannot be read.
bool ReadMemory(std::uintptr_t address, void* out, std::size_t size);

// A mapping of the process, as /proc/self/maps lists it.
struct MemoryRegion {
  std::uintptr_t start = 0, end = 0;  // [start, end)
  std::uint64_t fileOffset = 0;
  bool readable = false;
  char path[512] = {};  // "" for anonymous memory
};
// The mapping that holds address; false when none does. Allocates nothing.
bool FindRegion(std::uintptr_t address, MemoryRegion& out);
// Each file mapped into the process once, at its lowest address, when it begins with an ELF
// header: full path, base address and the file's size on disk.
using ModuleVisitor = void (*)(const char* path, std::uintptr_t base, std::uint64_t fileSize,
                               void* data);
void ForEachModule(ModuleVisitor visit, void* data);

// The executable's load base (what its symbol addresses are relative to) and the end of its image.
std::uintptr_t ExecutableBase();
std::uintptr_t ExecutableEnd();

// Function, source file and line of a code address from the debug information (inlined calls
// first, the outermost last); exact is false for return addresses, which point past their call.
// A missing file is null and line 0; without any information the visitor is not called.
using SourceVisitor = void (*)(const char* function, const char* file, int line, void* data);
void ResolveSource(std::uintptr_t address, bool exact, SourceVisitor visit, void* data);

bool IsDebuggerAttached();
// Stops in the debugger when one is attached; nothing otherwise.
void DebugBreak();
// Ends the process at once: no exit handlers, no flushing of C streams.
[[noreturn]] void ExitNow(int code);
bool RenameFile(const char* from, const char* to);

}  // namespace platform
