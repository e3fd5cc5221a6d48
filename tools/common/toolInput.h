// The tools' check of an input path before it is read, so that every tool names the file and
// its fault alike: "FILE: no such file", "FILE: is a folder, not a page font", ...
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace ToolInput {

enum class Want { File, NonEmptyFile, Folder };

// What is wrong with path as an input (what: "a page font", "a layout file", ...); empty when
// it can be read. A file that is not a plain file (a FIFO, a device) is refused before it is
// opened, since reading one may never end.
inline std::string Fault(const std::string& path, const char* what, Want want = Want::NonEmptyFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found)
    return want == Want::Folder ? "no such folder" : "no such file";
  if (ec) return "cannot be read (" + ec.message() + ")";
  if (want == Want::Folder) {
    if (!fs::is_directory(status)) return std::string("is not a folder, not ") + what;
    std::error_code listed;
    fs::directory_iterator(path, listed);
    if (listed) return "cannot be read (" + listed.message() + ")";
    return {};
  }
  if (fs::is_directory(status)) return std::string("is a folder, not ") + what;
  if (!fs::is_regular_file(status)) return std::string("is not a plain file, not ") + what;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string("cannot be read (") + std::strerror(errno) + ")";
  const bool empty = std::fgetc(f) == EOF;
  std::fclose(f);
  if (empty && want == Want::NonEmptyFile) return std::string("is empty, not ") + what;
  return {};
}

// In the tools' own description formats every line ends with its line end, so a description cut
// inside a line is told apart: this fault when text's last line has none, else empty.
inline std::string CutInsideLine(const std::string& text) {
  if (text.empty() || text.back() == '\n') return {};
  return "its last line has no line end (a description cut short?)";
}

// Prints "TOOL: PATH: FAULT" on standard error when path is no readable input; true when it is.
inline bool Check(const char* tool, const std::string& path, const char* what,
                  Want want = Want::NonEmptyFile) {
  const std::string fault = Fault(path, what, want);
  if (fault.empty()) return true;
  std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), fault.c_str());
  return false;
}

}  // namespace ToolInput
