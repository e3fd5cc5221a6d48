/*
 * Gathers facts about the processor, memory, disk, kernel and user folders from /proc, system
 * calls and the environment. Processor and memory details share one reader that scans the file
 * anew for each key, so values filled in together come from separate reads. No error is reported:
 * a missing fact leaves a plain default such as zero or an empty string.
 */
#include "platform/plSysInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plBuildStamp.h"

namespace platform {

namespace {

std::string Trim(std::string s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The value of the first "key : value" line of a /proc text file.
bool ProcValue(const char* file, const char* key, std::string& out) {
  std::FILE* f = std::fopen(file, "r");
  if (!f) return false;
  char line[4096];
  const std::size_t keyLen = std::strlen(key);
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, keyLen) != 0) continue;
    const char* p = line + keyLen;
    while (*p == ' ' || *p == '\t') ++p;
    // The key is matched as a prefix, so "model" also meets the "model name" line; there p stops
    // at 'n', not ':', and the scan goes on.
    if (*p != ':') continue;
    out = Trim(p + 1);
    found = true;
    break;
  }
  std::fclose(f);
  return found;
}

// A /proc/meminfo value in bytes (the file gives kB).
std::uint64_t MemBytes(const char* key) {
  std::string v;
  if (!ProcValue("/proc/meminfo", key, v)) return 0;
  // strtoull stops at the unit: "2048 kB" gives 2048, so 2097152 bytes.
  return std::strtoull(v.c_str(), nullptr, 10) * 1024u;
}

std::string WithSlash(std::string s) {
  // An empty string stays empty, since a lone '/' would name the root.
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

}  // namespace

std::uint32_t BuildStamp() { return std::uint32_t(ZUN_BUILD_STAMP); }

std::string ExecutablePath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, std::size_t(n));
}

void GetCpuInfo(CpuInfo& out) {
  out = CpuInfo{};
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  out.count = n > 0 ? int(n) : 1;
#if defined(__x86_64__)
  out.type = 8664;
#elif defined(__i386__)
  out.type = 586;
#endif
  std::string v;
  if (ProcValue("/proc/cpuinfo", "model name", v)) out.name = v;
  if (ProcValue("/proc/cpuinfo", "vendor_id", v)) out.vendor = v;
  if (ProcValue("/proc/cpuinfo", "cpu family", v)) out.family = std::atoi(v.c_str());
  if (ProcValue("/proc/cpuinfo", "model", v)) out.model = std::atoi(v.c_str());
  // The added blanks make this a whole-word match: the first and last flags are found, and
  // "mmxext" does not count.
  if (ProcValue("/proc/cpuinfo", "flags", v))
    out.mmx = (" " + v + " ").find(" mmx ") != std::string::npos;
}

void GetMemoryInfo(MemoryInfo& out) {
  out.totalPhys = MemBytes("MemTotal");
  out.availPhys = MemBytes("MemAvailable");
  out.totalSwap = MemBytes("SwapTotal");
  out.freeSwap = MemBytes("SwapFree");
}

std::uint64_t FreeDiskBytes(const char* path) {
  struct statvfs s {};
  if (statvfs(path && *path ? path : ".", &s) != 0) return 0;
  // f_bavail is what unprivileged users may still take, in units of f_frsize: 1000 blocks of 4096
  // give 4096000.
  return std::uint64_t(s.f_bavail) * std::uint64_t(s.f_frsize);
}

void GetOsInfo(OsInfo& out) {
  out = OsInfo{};
  struct utsname u {};
  if (uname(&u) != 0) return;
  out.name = u.sysname;
  out.machine = u.machine;
  out.version = u.version;
  // Text after the numbers is ignored: "6.8.0-45-generic" gives 6, 8 and 0. Fields not reached
  // stay 0.
  std::sscanf(u.release, "%d.%d.%d", &out.major, &out.minor, &out.patch);
}

std::string DocumentsFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? WithSlash(home) + "Documents/" : std::string();
}

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return WithSlash(xdg);
  const char* home = std::getenv("HOME");
  return home && *home ? WithSlash(home) + ".config/" : std::string();
}

}  // namespace platform
