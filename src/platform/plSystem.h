// Process-wide facts of the operating system: paths, user, memory, processor text, display and
// message output.
#pragma once
#include <cstdint>
#include <string>

namespace Platform {

std::string GetExecutablePath();
// The environment variable's value, or empty when unset.
std::string GetEnv(const char* name);
std::string GetLoginName();  // empty when the system gives none
std::string GetHomeFolder();
std::string GetConfigFolder();    // $XDG_CONFIG_HOME, else ~/.config
std::string GetDataHomeFolder();  // $XDG_DATA_HOME, else ~/.local/share
std::string GetDocumentsFolder(); // $XDG_DOCUMENTS_DIR, else ~/Documents
std::string GetPicturesFolder();  // $XDG_PICTURES_DIR, else ~/Pictures
std::string GetTempFolder();      // $TMPDIR, else /tmp
std::string GetRuntimeFolder();   // $XDG_RUNTIME_DIR, else the temp folder

struct MemoryStatus {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};
MemoryStatus GetMemoryStatus();

// The whole content of a small system file such as /proc/cpuinfo; false when unreadable.
bool ReadSystemFile(const char* path, std::string& out);

// True when a window can be shown: a display server is named and SDL is not told to run
// off-screen.
bool HasDisplay();
// A modal box with an OK button when a display exists, else the text on standard error.
void ShowMessageBox(const char* caption, const char* text);
// The stand-in for the debugger's output: standard error.
void DebugOutput(const char* text);

}  // namespace Platform
