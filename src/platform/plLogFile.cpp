/*
 * Provides the file operations behind run logs: creating and writing them, listing them with their
 * times, copying them and deleting those no longer in use. CreateLogFile and RemoveFileUnlessInUse
 * cooperate through an advisory flock on the log itself, which lasts as long as the descriptor
 * stays open. Failures are reported by return value, or by an empty list or a zero time, and
 * WriteFile is the common path for output.
 */
#include "platform/plLogFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::int64_t CreationTime(int dirFd, const char* name) {
  struct statx sx {};
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) == 0) {
    // Not every file system records a creation time; the mask tells whether it was filled in, and
    // the modification time stands in otherwise. Two seconds and 5 ns become 2000000005.
    const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  return 0;
}

}  // namespace

FolderResult MakeFolder(const char* path) {
  if (mkdir(path, 0755) == 0) return FolderResult::Created;
  if (errno == EEXIST) {
    struct stat s {};
    // stat follows links, so a link to a folder counts as existing, while a plain file of that
    // name is a failure.
    if (stat(path, &s) == 0 && S_ISDIR(s.st_mode)) return FolderResult::Exists;
  }
  return FolderResult::Failed;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  // Callers can append a file name directly: "/var/tmp" becomes "/var/tmp/". The fallback keeps
  // the string non-empty, as back() requires.
  if (folder.back() != '/') folder += '/';
  return folder;
}

void ListFiles(const char* folder, const char* suffix, std::vector<FileEntry>& out) {
  out.clear();
  DIR* dir = opendir(folder && *folder ? folder : ".");
  if (!dir) return;
  const std::size_t suffixLen = std::strlen(suffix);
  while (dirent* e = readdir(dir)) {
    const std::size_t n = std::strlen(e->d_name);
    // Compares only the tail: for "run.log" and ".log" it starts at offset 3. The length test
    // keeps the offset from going below the start of a shorter name.
    if (n < suffixLen || std::strcmp(e->d_name + n - suffixLen, suffix) != 0) continue;
    struct stat s {};
    // Links are not followed, so they are left out along with folders, as is an entry that
    // vanished since it was read.
    if (fstatat(dirfd(dir), e->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(s.st_mode))
      continue;
    out.push_back({e->d_name, CreationTime(dirfd(dir), e->d_name)});
  }
  closedir(dir);
}

bool FileExists(const char* path) {
  struct stat s {};
  return stat(path, &s) == 0;
}

bool RemoveFile(const char* path) { return unlink(path) == 0; }

bool RemoveFileUnlessInUse(const char* path) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer. A link fails to open
  // because of O_NOFOLLOW, and the unlink below then removes the link itself, not its target.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return unlink(path) == 0;
  // Removed while held, so the run that owns it cannot take it up in between.
  const bool inUse = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const bool removed = !inUse && unlink(path) == 0;
  close(fd);
  return removed;
}

bool CopyFile(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  while (true) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero bytes mean the end of the file and success; a negative count is a read error. On
      // failure the partly written target stays.
      ok = n == 0;
      break;
    }
    if (!WriteFile(out, buffer, std::size_t(n))) {
      ok = false;
      break;
    }
  }
  close(in);
  // Some file systems report a delayed write error only on close.
  if (close(out) != 0) ok = false;
  return ok;
}

int CreateLogFile(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Held while the run lives (the kernel lets go when it ends): another run's pruning passes over
  // it. A file system without locks is written all the same.
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

bool WriteFile(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    // A write may take only part of the data: if 60 of 100 bytes go out, the next round sends the
    // remaining 40. An interrupted call is repeated.
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

void CloseFile(int fd) {
  // Accepts the -1 of a failed CreateLogFile. Closing the descriptor also drops its lock, after
  // which the log can be pruned.
  if (fd >= 0) close(fd);
}

void DebugOutput(const char* text) {
  if (text && *text) WriteFile(STDERR_FILENO, text, std::strlen(text));
}

}  // namespace platform
