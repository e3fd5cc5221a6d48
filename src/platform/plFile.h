// The POSIX file calls behind the native file system. Paths are relative to a root folder and are
// resolved beneath it: never above it and never through a symbolic link that leads out of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

// Every call answers 0 or an errno value; kShortTransfer is a read or write that moved fewer bytes
// than asked (the file shrank under it, or the device is full).
constexpr int kShortTransfer = -1;

// A broken-down local time in the form the file system reports times.
struct LocalTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

struct FileInfo {
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool folder = false;
  bool regular = false;
  bool writable = false;  // the owner may write
  bool link = false;      // a symbolic link itself (only from a stat that does not follow it)
  int64_t modifiedNs = 0;  // the modification time in nanoseconds since 1970, for change tests
  LocalTime created{};    // birth time where the file system keeps one, else the modification time
  LocalTime modified{};
};

struct FolderEntry {
  std::string name;
  bool folder;
};

enum : unsigned {
  FILE_READ = 1,
  FILE_WRITE = 2,
  FILE_CREATE = 4,
  FILE_EXCLUSIVE = 8,  // with FILE_CREATE: the file must not exist yet
};

// Opens a folder that later calls resolve beneath; fullPath receives its canonical path.
int OpenRoot(const char* path, int& root, std::string& fullPath);
void CloseRoot(int root);

// Opens a file beneath root; without FILE_READ and FILE_WRITE the handle only answers StatFile.
int OpenFile(int root, const char* path, unsigned how, int& fd);
void CloseFile(int fd);
int StatFile(int fd, FileInfo& info);
// Positional transfers of exactly count bytes; they never move a file position.
int ReadAt(int fd, uint64_t offset, void* buffer, uint32_t count);
int WriteAt(int fd, uint64_t offset, const void* data, uint32_t count);
int SetFileSize(int fd, uint64_t size);
int SyncFile(int fd);
// How many times SyncFile was called in this process.
uint64_t GetSyncCount();
// A write past the process's file-size limit fails with EFBIG instead of ending the process by
// SIGXFSZ; called before the first file is opened for writing.
void IgnoreFileSizeSignal();

// The empty path names root itself. Without followLast a final symbolic link is reported as
// itself, wherever it points.
int StatPath(int root, const char* path, FileInfo& info, bool followLast = true);
int RemovePath(int root, const char* path, bool folder);
// Never replaces an existing entry: a taken target answers EEXIST.
int RenamePath(int root, const char* from, const char* to);
// Renames a file over another in one step (the target may be missing), then makes the change of
// the target's folder durable; a crash at any moment leaves the old or the new file under the
// name. A folder on either side answers EISDIR.
int ReplacePath(int root, const char* from, const char* to);
int MakeFolder(int root, const char* path);
int SetWritable(int root, const char* path, bool writable);
// Every entry but "." and "..", in the order the system lists them.
int ListFolder(int root, const char* path, std::vector<FolderEntry>& out);

}  // namespace PL
