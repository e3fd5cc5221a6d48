// What the log's system description says about the executable, the machine and the system.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The time of the build (seconds since 1970, UTC), compiled in; stands for the link time.
std::uint32_t BuildStamp();

// Absolute path of the running executable ("" when the system does not say).
std::string ExecutablePath();

struct CpuInfo {
  int type = 0;   // processor architecture number: 8664 for x86-64, 586 for 32-bit x86, else 0
  int count = 0;  // processors online
  std::string name;
  std::string vendor;
  int family = 0;  // signature fields as the processor reports them
  int model = 0;
  bool mmx = false;
};
void GetCpuInfo(CpuInfo& out);

// Byte counts; zero where the system does not say.
struct MemoryInfo {
  std::uint64_t totalPhys = 0, availPhys = 0, totalSwap = 0, freeSwap = 0;
};
void GetMemoryInfo(MemoryInfo& out);

// Free bytes on the volume holding path (0 when unknown).
std::uint64_t FreeDiskBytes(const char* path);

struct OsInfo {
  std::string name;     // "Linux"
  std::string machine;  // "x86_64"
  std::string version;  // the kernel's build text
  int major = 0, minor = 0, patch = 0;
};
void GetOsInfo(OsInfo& out);

// The user's documents folder and per-user configuration folder, each with a trailing '/'.
std::string DocumentsFolder();
std::string ConfigFolder();

}  // namespace platform
