// The tools' way out, beside their input check: standard output, a file or a folder that cannot
// be written is one line on standard error naming it with the system's reason,
// "TOOL: PATH: cannot be written (No space left on device)", and a non-zero exit.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace ToolOutput {

// The system's words for an error number; an unknown one reads as an input/output error.
inline std::string Reason(int error) { return std::strerror(error ? error : EIO); }

// Called first in main: a standard stream the tool was started without (closed) gets /dev/null
// opened the other way round, so that writing to a closed standard output still fails, and no
// file the tool opens later takes its number and receives what was meant for standard output.
inline void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

// What went wrong in writing: "cannot be written (REASON)".
inline std::string Unwritten(int error) { return "cannot be written (" + Reason(error) + ")"; }

// Called last in main with the tool's exit status: flushes standard output; when that, or an
// earlier write there, failed, one line says so and the status is non-zero.
inline int Finish(const char* tool, int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "%s: standard output: %s\n", tool, Unwritten(errno).c_str());
  return status ? status : 1;
}

// Writes bytes as the file path, replacing it; what went wrong when the file cannot be opened,
// written or closed, else empty.
inline std::string Write(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Unwritten(errno);
  errno = 0;
  if (size && std::fwrite(data, 1, size, f) != size) {
    const int error = errno;
    std::fclose(f);
    return Unwritten(error);
  }
  errno = 0;
  if (std::fclose(f) != 0) return Unwritten(errno);
  return {};
}

// Makes the folder and its missing parents; what went wrong when it cannot be made ("is not a
// folder" for something else in its place), else empty.
inline std::string MakeFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code made, is;
  fs::create_directories(folder, made);
  if (fs::is_directory(folder, is)) return {};
  if (fs::exists(fs::symlink_status(folder, is))) return "is not a folder";
  return "cannot be made (" + (made ? made.message() : Reason(0)) + ")";
}

// Write and MakeFolder saying "TOOL: PATH: FAULT" on standard error; true when done.
inline bool WriteFile(const char* tool, const std::string& path, const void* data, std::size_t size) {
  const std::string fault = Write(path, data, size);
  if (fault.empty()) return true;
  std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), fault.c_str());
  return false;
}

inline bool MakeFolder(const char* tool, const std::string& folder) {
  const std::string fault = MakeFolder(folder);
  if (fault.empty()) return true;
  std::fprintf(stderr, "%s: %s: %s\n", tool, folder.c_str(), fault.c_str());
  return false;
}

}  // namespace ToolOutput
