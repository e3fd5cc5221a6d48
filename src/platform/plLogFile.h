// Native files of the log: its folder, pruning by creation time, the file itself and the debugger
// output (standard error).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FolderResult { Created, Exists, Failed };
// Creates one folder level (a trailing '/' is allowed).
FolderResult MakeFolder(const char* path);
// The system's temporary folder with a trailing '/'.
std::string TempFolder();

struct FileEntry {
  std::string name;      // the name inside the folder
  std::int64_t created;  // creation time in nanoseconds, or the modification time where unknown
};
// The regular files of folder whose names end in suffix.
void ListFiles(const char* folder, const char* suffix, std::vector<FileEntry>& out);

bool FileExists(const char* path);
bool RemoveFile(const char* path);
// Removes the file unless a live run holds it (a log it writes); false when it stays.
bool RemoveFileUnlessInUse(const char* path);
bool CopyFile(const char* from, const char* to);

// A log file: created or truncated for writing, and held by this run while it lives; -1 on
// failure.
int CreateLogFile(const char* path);
// Writes everything unless the system fails; failures are the caller's to ignore.
bool WriteFile(int fd, const void* data, std::size_t size);
void CloseFile(int fd);

// The debugger output of the system: standard error.
void DebugOutput(const char* text);

}  // namespace platform
