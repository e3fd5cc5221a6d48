/*
 * Finds the user's names and folders, the state of memory and whether a display is there, and
 * shows messages. Folder lookups try the environment first and then fall back: the home folder
 * goes on to the password database and last to the temporary folder, so a bare environment still
 * yields a path. No trailing slash is added to folder paths.
 */
#include "platform/plSystem.h"

#include <SDL.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Platform {

std::string GetExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string GetLoginName() {
  struct passwd pw, *result = nullptr;
  char buf[4096];
  // A user without an entry gives 0 with a null result, so both are checked. The name lies in buf
  // and is copied out on return.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name)
    return result->pw_name;
  return GetEnv("USER");
}

std::string GetHomeFolder() {
  std::string home = GetEnv("HOME");
  if (!home.empty()) return home;
  struct passwd pw, *result = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return GetTempFolder();
}

namespace {
// A variable set to nothing counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
  std::string v = GetEnv(name);
  return v.empty() ? fallback : v;
}
}  // namespace

std::string GetConfigFolder() { return EnvOr("XDG_CONFIG_HOME", GetHomeFolder() + "/.config"); }
std::string GetDataHomeFolder() { return EnvOr("XDG_DATA_HOME", GetHomeFolder() + "/.local/share"); }
std::string GetDocumentsFolder() { return EnvOr("XDG_DOCUMENTS_DIR", GetHomeFolder() + "/Documents"); }
std::string GetPicturesFolder() { return EnvOr("XDG_PICTURES_DIR", GetHomeFolder() + "/Pictures"); }
std::string GetTempFolder() { return EnvOr("TMPDIR", "/tmp"); }
std::string GetRuntimeFolder() { return EnvOr("XDG_RUNTIME_DIR", GetTempFolder()); }

MemoryStatus GetMemoryStatus() {
  MemoryStatus status;
  struct sysinfo info;
  if (sysinfo(&info) == 0) {
    status.total = std::uint64_t(info.totalram) * info.mem_unit;
    // A first estimate, kept when /proc/meminfo cannot be read or has no MemAvailable line.
    status.available = std::uint64_t(info.freeram + info.bufferram) * info.mem_unit;
  }
  // MemAvailable counts reclaimable cache too, which is what "available" means to a player.
  std::string meminfo;
  if (ReadSystemFile("/proc/meminfo", meminfo)) {
    std::istringstream in(meminfo);
    std::string key;
    std::uint64_t kb;
    // Takes name and number and skips the unit with the rest of the line: "MemAvailable: 2000 kB"
    // gives 2048000 bytes. A line without a number ends the loop.
    while (in >> key >> kb) {
      if (key == "MemAvailable:") status.available = kb * 1024;
      in.ignore(1 << 20, '\n');
    }
  }
  return status;
}

bool ReadSystemFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // Copies to the end of the stream, as files under /proc report a size of 0.
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool HasDisplay() {
  std::string driver = GetEnv("SDL_VIDEODRIVER");
  // These SDL drivers put nothing on a screen, so they outrank the display variables.
  if (driver == "offscreen" || driver == "dummy") return false;
  return !GetEnv("DISPLAY").empty() || !GetEnv("WAYLAND_DISPLAY").empty();
}

void ShowMessageBox(const char* caption, const char* text) {
  // stderr takes the text when there is no display or SDL fails to show the box.
  if (HasDisplay() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0)
    return;
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

void DebugOutput(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace Platform
