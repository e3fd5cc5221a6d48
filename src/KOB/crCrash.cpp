#include "KOB/crCrash.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include "KOB/crAllocator.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crMapFile.h"
#include "KOB/crSystem.h"
#include "KOB/fs.h"
#include "platform/plLogFile.h"

namespace KOB::Debug {

namespace {

constexpr std::size_t kPathSize = 1024;
// The stack dump covers this many bytes above the stack pointer.
constexpr std::uintptr_t kStackDumpBytes = 1024;
constexpr int kCodeBytes = 32;
constexpr int kPointerDigits = int(2 * sizeof(void*));

constinit CrashHook g_Hook = nullptr;
constinit char g_FaultFunction[kPathSize] = {};
constinit char g_CrashCopy[kPathSize] = {};
// Set by the terminate handler: the abort that follows comes from an escaped exception.
constinit char g_EscapedType[256] = {};
constinit bool g_Escaped = false;
// The log's last line when the report is cut short, composed in the signal handler.
constinit char g_CutShortLine[kPathSize + 128] = {};

// An address as the report shows it: all digits of a pointer.
struct Hex {
  explicit Hex(std::uint64_t value, int digits = kPointerDigits) {
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  }
  char text[24];
};

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The executable's symbols are relative to its load base; other modules have none in the map.
bool ToMapAddress(std::uintptr_t address, u32& out) {
  const std::uintptr_t base = platform::ExecutableBase(), end = platform::ExecutableEnd();
  if (address < base || address >= end || address - base > 0xFFFFFFFFu) return false;
  out = u32(address - base);
  return true;
}

const MapSymbol* SymbolAt(std::uintptr_t address) {
  u32 rel;
  return ToMapAddress(address, rel) ? FindSymbol(rel) : nullptr;
}

std::string ShortName(const MapSymbol* symbol) {
  char name[kPathSize];
  GetSymbolName(symbol, name, sizeof name);
  return name;
}

bool IsThrowMachinery(std::uintptr_t address) {
  struct Result {
    bool is = false;
  } r;
  platform::ResolveSource(
      address, false,
      [](const char* function, const char*, int, void* d) {
        if (function &&
            (std::strstr(function, "__cxa_throw") || std::strstr(function, "__cxa_rethrow") ||
             std::strstr(function, "rethrow_exception")))
          static_cast<Result*>(d)->is = true;
      },
      &r);
  return r.is;
}

// The symbol the report blames: the one at the faulting instruction when it lies in the
// executable, else the first caller in the executable (abort and the like fault inside the C
// library). For an escaped exception, the first caller beyond the throw, the library's throw
// helper skipped.
const MapSymbol* BlamedSymbol(const platform::CrashContext& c) {
  int first = 0;
  if (g_Escaped) {
    for (int i = c.frameCount - 1; i > 0; --i)
      if (IsThrowMachinery(reinterpret_cast<std::uintptr_t>(c.frames[i]))) {
        first = i + 1;
        break;
      }
  } else if (const MapSymbol* s = SymbolAt(c.pc)) {
    return s;
  }
  for (int i = std::max(first, 1); i < c.frameCount; ++i) {
    // A return address may lie just past a call that ends its function: look one byte back.
    const MapSymbol* s = SymbolAt(reinterpret_cast<std::uintptr_t>(c.frames[i]) - 1);
    if (s && s->section == 1 && ShortName(s).rfind("ThrowAt", 0) != 0) return s;
  }
  return nullptr;
}

void WriteCodeBytes(std::uintptr_t pc) {
  Log(g_CatDebug, "CS:EIP:\r\n");
  char line[16 * 3 + 8];
  for (int row = 0; row < kCodeBytes / 16; ++row) {
    char* p = line;
    for (int i = 0; i < 16; ++i) {
      u8 byte;
      if (platform::ReadMemory(pc + std::uintptr_t(row * 16 + i), &byte, 1))
        p += std::sprintf(p, "%02x ", byte);
      else
        p += std::sprintf(p, "?? ");
    }
    *p = 0;
    Log(g_CatDebug, row == 0 ? "%s\r\n" : "%s\r\n\r\n", line);
  }
}

void WriteRegisters(const platform::CrashContext& c) {
  Log(g_CatDebug, "Registers:\r\n");
  std::string line;
  for (int i = 0; i < c.registerCount; ++i) {
    const platform::CrashRegister& r = c.registers[i];
    char text[48];
    std::snprintf(text, sizeof text, "%s%s=%s", line.empty() ? "" : " ", r.name,
                  Hex(r.value, r.digits).text);
    line += text;
    if (i % 4 == 3 || i + 1 == c.registerCount) {
      Log(g_CatDebug, "%s\r\n", line.c_str());
      line.clear();
    }
  }
  Log(g_CatDebug, "\r\n");
}

// The dump runs from the stack pointer to the lesser of 1024 bytes above it and the stack's end;
// false when that memory cannot be read.
bool StackRange(std::uintptr_t sp, std::uintptr_t& end) {
  platform::MemoryRegion region;
  if (!platform::FindRegion(sp, region) || !region.readable) return false;
  end = sp + kStackDumpBytes < region.end ? sp + kStackDumpBytes : region.end;
  return true;
}

bool WriteStackDump(std::uintptr_t sp, std::uintptr_t end) {
  for (std::uintptr_t at = sp; at < end; at += 16) {
    const int count = end - at < 16 ? int(end - at) : 16;
    u8 bytes[16];
    if (!platform::ReadMemory(at, bytes, std::size_t(count))) return false;
    char line[128];
    char* p = line + std::sprintf(line, "%s: ", Hex(at).text);
    for (int i = 0; i < count; ++i) p += std::sprintf(p, "%02x ", bytes[i]);
    p += std::sprintf(p, "%*s", 1 + 3 * (16 - count), "");
    // Only printable ASCII: the log stays a text file.
    for (int i = 0; i < count; ++i) *p++ = bytes[i] < 32 || bytes[i] > 126 ? '.' : char(bytes[i]);
    *p = 0;
    Log(g_CatDebug, "%s\r\n", line);
  }
  return true;
}

// Every pointer-sized word on the stack that falls inside a code symbol: return addresses and
// stray code pointers alike.
bool WriteStackCalls(std::uintptr_t sp, std::uintptr_t end) {
  end -= (end - sp) % sizeof(std::uintptr_t);
  char text[512];
  for (std::uintptr_t at = sp; at < end; at += sizeof(std::uintptr_t)) {
    std::uintptr_t word;
    if (!platform::ReadMemory(at, &word, sizeof word)) return false;
    u32 rel;
    if (ToMapAddress(word, rel) && FormatSymbol(rel, FindSymbol(rel), text))
      Log(g_CatDebug, "%s\r\n", text);
  }
  return true;
}

// The unwound call list with function, file and line from the debug information.
void WriteCallStack(const platform::CrashContext& c) {
  Log(g_CatDebug, "Call stack:\r\n");
  for (int i = 0; i < c.frameCount; ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(c.frames[i]);
    struct Frame {
      int index;
      std::uintptr_t address;
      bool any = false;
    } f{i, address};
    platform::ResolveSource(
        address, i == 0,
        [](const char* function, const char* file, int line, void* d) {
          auto& f = *static_cast<Frame*>(d);
          const char* name = function ? function : "??";
          if (file)
            Log(g_CatDebug, "##%d %s %s at %s:%d\r\n", f.index, Hex(f.address).text, name,
                SourcePath(file), line);
          else
            Log(g_CatDebug, "##%d %s %s\r\n", f.index, Hex(f.address).text, name);
          f.any = true;
        },
        &f);
    if (!f.any) {
      platform::MemoryRegion region;
      Log(g_CatDebug, "##%d %s in %s\r\n", i, Hex(address).text,
          platform::FindRegion(address, region) && region.path[0] ? BaseName(region.path)
                                                                  : "Unknown");
    }
  }
}

void WriteModules() {
  Log(g_CatDebug, "\r\n");
  Log(g_CatDebug, "Modules:\r\n");
  platform::ForEachModule(
      [](const char* path, std::uintptr_t base, std::uint64_t size, void*) {
        Log(g_CatDebug, "%s, loaded at 0x%s, size %s bytes\r\n", path, Hex(base).text,
            std::to_string(size).c_str());
      },
      nullptr);
  Log(g_CatDebug, "\r\n");
}

void OnCrash(const platform::CrashContext& context) {
  g_NoLeakReport = true;
  WriteCrashReport(context);
  if (g_Hook) {
    try {
      g_Hook();
    } catch (...) {
      // The hook must not throw; the report is written either way.
    }
  }
  Done();
  SaveCrashFiles();
  CopyCrashLog("autotest.crash");
  StopLeakTracking();
  try {
    FS::ClearRoot();
  } catch (...) {
  }
  // The raw first report stays only when no crash copy holds the full one.
  platform::RemoveCrashHandler(g_CrashCopy[0] == 0);
  platform::ExitNow(kCrashExitCode);
}

// Plain copies only: the string functions may be intercepted by code that is not safe here.
char* Append(char* at, const char* end, const char* text) {
  while (*text && at + 1 < end) *at++ = *text++;
  *at = 0;
  return at;
}

// The report could not be finished (the faulting thread may hold a lock it needs, or it faulted
// again): what the log holds so far goes to its file, with a line naming the raw report, which
// stays there.
void OnCutShort() {
  const char* raw = platform::GetRawCrashFile();
  char* const end = g_CutShortLine + sizeof g_CutShortLine;
  char* at = Append(g_CutShortLine, end,
                    "[Debug] The crash report could not be finished; the first report ");
  at = Append(at, end, raw[0] ? "is in " : "went to standard error");
  at = Append(at, end, raw);
  Append(at, end, "\r\n");
  WriteLogUnlocked(g_CutShortLine);
}

// An exception nobody catches ends here before any unwinding, so the call list still shows the
// throw. The abort that follows writes the report.
[[noreturn]] void OnTerminate() {
  g_Escaped = true;
  if (std::type_info* type = abi::__cxa_current_exception_type()) {
    int status = -1;
    char* plain = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::snprintf(g_EscapedType, sizeof g_EscapedType, "%s",
                  status == 0 && plain ? plain : type->name());
    std::free(plain);
  }
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& ex) {
      if (g_CatDebug.enabled)
        Log(g_CatDebug, "%s(%d): KOB Exception fired\r\n", ShortFileName(ex.GetFile()),
            ex.GetLine());
    } catch (...) {
    }
  }
  std::abort();
}

struct Protection {
  std::terminate_handler previous;
  ~Protection() {
    std::set_terminate(previous);
    platform::RemoveCrashHandler(false);
    g_Hook = nullptr;
  }
};

}  // namespace

int RunProtected(ProtectedMain main, CrashHook hook) {
  g_Hook = hook;
  g_Escaped = false;
  g_EscapedType[0] = 0;
  g_FaultFunction[0] = 0;
  g_CrashCopy[0] = 0;
  // The first report, written before anything that might fault again, goes beside the log (to
  // another name when an earlier run's report is kept there).
  char raw[kPathSize] = "";
  if (GetLogFolder()[0]) std::snprintf(raw, sizeof raw, "%scrash.raw", GetLogFolder());
  platform::InstallCrashHandler(raw, OnCrash, OnCutShort);
  Protection protection{std::set_terminate(OnTerminate)};
  return main();
}

void WriteCrashReport(const platform::CrashContext& c) {
  const char* noMap = GetMapFile()[0] ? "COULDN'T FIND OR PARSE MAP FILE"
                                      : "MAP FILE PATH (g_pMapFileLocation) NOT INITIALIZED";
  const bool haveMap = GetMapFile()[0] && LoadMapFile(GetMapFile());
  WriteMiniDump(c);

  Log(g_CatDebug, "--------------------------------------------------------------\r\n");
  Log(g_CatDebug, "-- Exception Information\r\n");
  Log(g_CatDebug, "--\r\n");
  Log(g_CatDebug, "\r\n");

  platform::MemoryRegion region;
  Log(g_CatDebug, "Module:        \t%s\r\n",
      platform::FindRegion(c.pc, region) && region.path[0] ? BaseName(region.path) : "Unknown");
  Log(g_CatDebug, "Address:       \t%w:%s\r\n", c.codeSegment, Hex(c.pc).text);

  g_FaultFunction[0] = 0;
  if (haveMap) {
    if (const MapSymbol* s = BlamedSymbol(c)) {
      GetSymbolName(s, g_FaultFunction, sizeof g_FaultFunction);
      Log(g_CatDebug, "Function:      \t%s\r\n", g_FaultFunction);
    } else {
      Log(g_CatDebug, "Function:      \tUnknown\r\n");
    }
  } else {
    Log(g_CatDebug, "Function:      \t%s\r\n", noMap);
  }
  Log(g_CatDebug, "Error:         \t%s\r\n", GetExceptionName(u32(c.code)));
  if (g_Escaped)
    Log(g_CatDebug, "Signal:        \t%s (%d) after an uncaught exception of type %s\r\n",
        platform::SignalName(c.signal), c.signal, g_EscapedType[0] ? g_EscapedType : "unknown");
  else
    Log(g_CatDebug, "Signal:        \t%s (%d), code %d\r\n", platform::SignalName(c.signal),
        c.signal, c.signalCode);
  if (c.code == platform::FaultCode::AccessViolation && c.hasAddress)
    Log(g_CatDebug, "Remarks:       \t%s location %s\r\n", c.write ? "Write to" : "Read from",
        Hex(c.address).text);
  else
    Log(g_CatDebug, "Remarks:       \tnone\r\n");

  Log(g_CatDebug, "\r\n");
  WriteCodeBytes(c.pc);
  WriteRegisters(c);

  Log(g_CatDebug, "Stack:\r\n");
  std::uintptr_t end = 0;
  bool stackOk = StackRange(c.sp, end) && WriteStackDump(c.sp, end);
  if (!stackOk) Log(g_CatDebug, "Error dumping stack!!!\r\n");

  Log(g_CatDebug, "\r\n\r\n");
  Log(g_CatDebug, "Calls:\r\n");
  if (haveMap) {
    u32 rel;
    char text[512];
    const bool found = ToMapAddress(c.pc, rel) && FormatSymbol(rel, FindSymbol(rel), text);
    Log(g_CatDebug, "%s --> exception fired here.\r\n", found ? text : "Unknown Function");
    if (stackOk && !WriteStackCalls(c.sp, end)) Log(g_CatDebug, "Error dumping stack!!!\r\n");
  } else {
    Log(g_CatDebug, "%s\r\n", noMap);
  }
  Log(g_CatDebug, "\r\n");
  WriteCallStack(c);
  WriteModules();
  if (haveMap) FreeMap();
}

void WriteMiniDump(const platform::CrashContext&) {
  // The text report above stands in for a dump: there is no dump writer on this system.
}

const char* GetExceptionName(u32 code) {
  using platform::FaultCode;
  switch (FaultCode(code)) {
    case FaultCode::DatatypeMisalignment:
      return "Datatype misalignment";
    case FaultCode::AccessViolation:
      return "Access violation";
    case FaultCode::InPageError:
      return "In page error";
    case FaultCode::IllegalInstruction:
      return "Illegal instruction";
    case FaultCode::PrivilegedInstruction:
      return "Privilege instruction";
    case FaultCode::ArrayBoundsExceeded:
      return "Array bounds exceeded";
    case FaultCode::FloatDivideByZero:
      return "Float divide by zero";
    case FaultCode::FloatInexactResult:
      return "Float inexact result";
    case FaultCode::FloatInvalidOperation:
      return "Float invalid operation";
    case FaultCode::FloatOverflow:
      return "Float overflow";
    case FaultCode::FloatUnderflow:
      return "Float underflow";
    case FaultCode::IntegerDivideByZero:
      return "Integer divide by zero";
    case FaultCode::IntegerOverflow:
      return "Integer overflow";
    case FaultCode::StackOverflow:
      return "Stack overflow";
    default:
      return "Unknown exception";
  }
}

void SaveCrashFiles() {
  g_CrashCopy[0] = 0;
  const std::string log = GetLogFileName();
  std::string base = BaseName(log.c_str());
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  const std::string user = GetUserName();
  std::string folder = GetLogFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';

  char path[kPathSize];
  if (!log.empty() && platform::FileExists(log.c_str())) {
    std::snprintf(path, sizeof path, "%s%s-%s.crash", folder.c_str(), user.c_str(), base.c_str());
    MakeUniqueFileName(path, sizeof path);
    if (platform::RenameFile(log.c_str(), path)) SetLogFileName(path);
  }

  std::string crash = GetCrashFolder();
  if (crash.empty()) return;
  if (crash.back() != '/') crash += '/';
  if (platform::MakeFolder(crash.c_str()) == platform::FolderResult::Failed) return;

  std::string target = crash;
  if (g_FaultFunction[0]) {
    std::string sub = g_FaultFunction;
    for (char& ch : sub)
      if (std::strchr("\\/:*?\"<>|", ch)) ch = '_';
    if (platform::MakeFolder((crash + sub).c_str()) != platform::FolderResult::Failed)
      target = crash + sub + '/';
  }

  const char* current = GetLogFileName();
  if (current[0] && platform::FileExists(current)) {
    std::snprintf(path, sizeof path, "%s%s-%s.crash", target.c_str(), user.c_str(), base.c_str());
    MakeUniqueFileName(path, sizeof path);
    if (platform::CopyFile(current, path)) std::snprintf(g_CrashCopy, kPathSize, "%s", path);
  }
  const char* dump = GetMiniDumpFile();
  if (dump[0] && platform::FileExists(dump)) {
    std::snprintf(path, sizeof path, "%s%s-%s.dmp", target.c_str(), user.c_str(), base.c_str());
    MakeUniqueFileName(path, sizeof path);
    platform::CopyFile(dump, path);
  }
}

bool CopyCrashLog(const char* target) {
  return target && g_CrashCopy[0] && platform::CopyFile(g_CrashCopy, target);
}

const char* GetFaultFunctionName() { return g_FaultFunction; }
const char* GetCrashCopyPath() { return g_CrashCopy; }

}  // namespace KOB::Debug
