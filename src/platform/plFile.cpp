/*
 * Opens, reads, writes, stats, renames, removes and lists files under a root folder held as a
 * descriptor, answering 0 or an error number. Path calls go through OpenBeneath, which asks the
 * kernel to confine the lookup and falls back to WalkBeneath when that system call is missing.
 * Calls that change a directory entry first split the path with OpenParent, then act on the bare
 * name relative to the parent's descriptor. OpenRoot therefore has to come first, and its
 * descriptor stays open as long as paths are resolved beneath it. The only shared state is a few
 * process-wide atomics.
 */
#include "platform/plFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace PL {

namespace {

// -1 unknown, 0 missing (kernels before 5.6 or a filter that refuses it), 1 present.
std::atomic<int> g_HaveOpenat2{-1};

// An owned descriptor; a borrowed one (the root) is never closed.
class Fd {
 public:
  Fd() = default;
  Fd(int fd, bool owned) : m_Fd(fd), m_Owned(owned) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Closes what it held, then empties the source, so the temporary in "cur = Fd(fd, true)" dies
  // without closing the descriptor it just handed over.
  Fd& operator=(Fd&& o) noexcept {
    Reset();
    m_Fd = o.m_Fd;
    m_Owned = o.m_Owned;
    o.m_Fd = -1;
    return *this;
  }
  ~Fd() { Reset(); }
  void Reset() {
    if (m_Owned && m_Fd >= 0) close(m_Fd);
    m_Fd = -1;
  }
  int Get() const { return m_Fd; }
  int Release() {
    int fd = m_Fd;
    m_Fd = -1;
    return fd;
  }

 private:
  int m_Fd = -1;
  bool m_Owned = false;
};

// The walk used where openat2 is missing: every component is opened without following symbolic
// links, so none is followed at all (stricter than openat2, which follows those that stay inside).
int WalkBeneath(int root, const char* path, int flags, mode_t mode, int& out) {
  // The root belongs to the caller, so it is borrowed; the folders opened further down are owned
  // and closed as the walk moves on.
  Fd cur(root, false);
  const char* p = path;
  while (true) {
    while (*p == '/') ++p;
    const char* end = p;
    while (*end && *end != '/') ++end;
    const char* next = end;
    while (*next == '/') ++next;
    std::string comp(p, end);
    // Refused even where it would stay inside: "a/../b" fails here although it names a place
    // beneath root.
    if (comp == "..") return EXDEV;
    // Trailing slashes are already skipped, so "a//b/" takes two passes: "a" as a folder, then "b"
    // as the last component.
    if (!*next) {
      // The last component.
      if (comp.empty()) comp = ".";
      int fd = openat(cur.Get(), comp.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0) return errno;
      // O_PATH with O_NOFOLLOW opens a link itself instead of failing. A caller that did not ask
      // for the link gets ELOOP, as other opens of a link do.
      if ((flags & O_PATH) && !(flags & O_NOFOLLOW)) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
          close(fd);
          return ELOOP;
        }
      }
      out = fd;
      return 0;
    }
    int fd = openat(cur.Get(), comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    // The old folder is closed only now, after the next one was opened relative to it.
    cur = Fd(fd, true);
    p = next;
  }
}

// Gives the descriptor in out only on success, and the caller then owns it. An empty path becomes
// ".", the root itself.
int OpenBeneath(int root, const char* path, int flags, mode_t mode, int& out) {
  if (!*path) path = ".";
  if (g_HaveOpenat2.load(std::memory_order_relaxed) != 0) {
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = unsigned(flags | O_CLOEXEC);
    // openat2 rejects a nonzero mode with EINVAL when nothing is to be created.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long r;
    do r = syscall(SYS_openat2, root, path, &how, sizeof how);
    while (r < 0 && errno == EINTR);
    if (r >= 0) {
      g_HaveOpenat2.store(1, std::memory_order_relaxed);
      out = int(r);
      return 0;
    }
    // Only a missing system call leads to the walk. Any other error, such as EXDEV for a path that
    // leaves root, is the final answer and must not be retried by other means.
    if (errno != ENOSYS) return errno;
    g_HaveOpenat2.store(0, std::memory_order_relaxed);
  }
  return WalkBeneath(root, path, flags, mode, out);
}

// Splits off the last component; the parent of a one-component path is root itself.
int OpenParent(int root, const char* path, Fd& parent, std::string& name) {
  // "a/b/c" gives the folder "a/b" and the name "c". A path ending in a slash leaves an empty
  // name, which is refused below along with "." and "..", since none of them is an entry that can
  // be renamed or removed.
  const char* slash = strrchr(path, '/');
  if (!slash) {
    parent = Fd(root, false);
    name = path;
  } else {
    std::string folder(path, slash);
    int fd;
    if (int e = OpenBeneath(root, folder.c_str(), O_PATH | O_DIRECTORY, 0, fd)) return e;
    parent = Fd(fd, true);
    name = slash + 1;
  }
  if (name.empty() || name == "." || name == "..") return EINVAL;
  return 0;
}

// Uses the process's time zone. A time that cannot be converted gives all zeros; the weekday
// counts from 0 for Sunday, and 1500000 ns becomes 1 millisecond.
LocalTime ToLocal(int64_t sec, uint32_t nsec) {
  time_t t = time_t(sec);
  struct tm tm;
  LocalTime r{};
  if (!localtime_r(&t, &tm)) return r;
  r.year = uint16_t(tm.tm_year + 1900);
  r.month = uint16_t(tm.tm_mon + 1);
  r.dayOfWeek = uint16_t(tm.tm_wday);
  r.day = uint16_t(tm.tm_mday);
  r.hour = uint16_t(tm.tm_hour);
  r.minute = uint16_t(tm.tm_min);
  r.second = uint16_t(tm.tm_sec);
  r.milliseconds = uint16_t(nsec / 1000000);
  return r;
}

// The empty path with AT_EMPTY_PATH examines the descriptor itself, so this also works on O_PATH
// descriptors, including one of a symbolic link.
int StatFd(int fd, FileInfo& info) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return errno;
  info.size = sx.stx_size;
  // Major number in the high half, minor in the low: 8 and 1 give 0x800000001. Device and inode
  // together identify a file.
  info.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  info.inode = sx.stx_ino;
  info.folder = S_ISDIR(sx.stx_mode);
  info.regular = S_ISREG(sx.stx_mode);
  info.writable = (sx.stx_mode & S_IWUSR) != 0;
  info.link = S_ISLNK(sx.stx_mode);
  info.modifiedNs = int64_t(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
  info.modified = ToLocal(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  info.created = (sx.stx_mask & STATX_BTIME) ? ToLocal(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                              : info.modified;
  return 0;
}

}  // namespace

// root and fullPath are written only when both steps succeed; the caller then releases root with
// CloseRoot.
int OpenRoot(const char* path, int& root, std::string& fullPath) {
  int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[PATH_MAX];
  if (!realpath(path, buf)) {
    int e = errno;
    close(fd);
    return e;
  }
  root = fd;
  fullPath = buf;
  return 0;
}

void CloseRoot(int root) {
  if (root >= 0) close(root);
}

int OpenFile(int root, const char* path, unsigned how, int& fd) {
  int flags = O_NOCTTY;
  if ((how & FILE_READ) && (how & FILE_WRITE)) flags |= O_RDWR;
  else if (how & FILE_WRITE) flags |= O_WRONLY;
  else if (how & FILE_READ) flags |= O_RDONLY;
  else flags |= O_PATH;
  if (!(flags & O_PATH)) flags |= O_NONBLOCK;  // a FIFO must not block the open
  if (how & FILE_CREATE) flags |= O_CREAT;
  if (how & FILE_EXCLUSIVE) flags |= O_EXCL;
  // Must precede the open, so that no descriptor from here can be written while the signal still
  // ends the process.
  if (how & FILE_WRITE) IgnoreFileSizeSignal();
  int f;
  if (int e = OpenBeneath(root, path, flags, 0666, f)) return e;
  if (!(flags & O_PATH)) {
    struct stat st;
    // O_NONBLOCK was needed only for the open itself; regular files get it cleared, other kinds
    // keep it.
    if (fstat(f, &st) == 0 && S_ISREG(st.st_mode)) fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);
  }
  fd = f;
  return 0;
}

void CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

int StatFile(int fd, FileInfo& info) { return StatFd(fd, info); }

// Loops because pread may return less than asked. Reading 100 bytes at offset 950 of a 1000-byte
// file gets 50, then 0, and answers kShortTransfer with those 50 already in the buffer. A count of
// 0 succeeds at once.
int ReadAt(int fd, uint64_t offset, void* buffer, uint32_t count) {
  auto* p = static_cast<char*>(buffer);
  while (count) {
    ssize_t n = pread(fd, p, count, off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return kShortTransfer;
    p += n;
    offset += uint64_t(n);
    count -= uint32_t(n);
  }
  return 0;
}

// A failure partway leaves the bytes written so far in the file; the caller is not told how many.
int WriteAt(int fd, uint64_t offset, const void* data, uint32_t count) {
  auto* p = static_cast<const char*>(data);
  while (count) {
    ssize_t n = pwrite(fd, p, count, off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return kShortTransfer;
    p += n;
    offset += uint64_t(n);
    count -= uint32_t(n);
  }
  return 0;
}

int SetFileSize(int fd, uint64_t size) {
  while (ftruncate(fd, off_t(size)) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

namespace {
std::atomic<uint64_t> g_Syncs{0};
}  // namespace

int SyncFile(int fd) {
  g_Syncs.fetch_add(1, std::memory_order_relaxed);
  return fsync(fd) == 0 ? 0 : errno;
}

uint64_t GetSyncCount() { return g_Syncs.load(std::memory_order_relaxed); }

void IgnoreFileSizeSignal() {
  static std::atomic<bool> done{false};
  // The exchange lets one call install the handler, however many opens for writing follow.
  if (!done.exchange(true)) signal(SIGXFSZ, SIG_IGN);
}

// O_PATH needs no read permission on the file itself, so unreadable files can be examined too.
int StatPath(int root, const char* path, FileInfo& info, bool followLast) {
  int f;
  if (int e = OpenBeneath(root, path, O_PATH | (followLast ? 0 : O_NOFOLLOW), 0, f)) return e;
  Fd fd(f, true);
  return StatFd(fd.Get(), info);
}

int RemovePath(int root, const char* path, bool folder) {
  Fd parent;
  std::string name;
  if (int e = OpenParent(root, path, parent, name)) return e;
  // unlinkat removes a link rather than its target, and a folder only when it is empty.
  return unlinkat(parent.Get(), name.c_str(), folder ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

int RenamePath(int root, const char* from, const char* to) {
  Fd fromParent, toParent;
  std::string fromName, toName;
  if (int e = OpenParent(root, from, fromParent, fromName)) return e;
  if (int e = OpenParent(root, to, toParent, toName)) return e;
  if (renameat2(fromParent.Get(), fromName.c_str(), toParent.Get(), toName.c_str(),
                RENAME_NOREPLACE) == 0)
    return 0;
  // EINVAL also comes from moving a folder into itself; the plain rename below then fails in the
  // same way.
  if (errno != EINVAL) return errno;
  // A file system without the no-replace flag: test, then rename.
  struct stat st;
  if (fstatat(toParent.Get(), toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(fromParent.Get(), fromName.c_str(), toParent.Get(), toName.c_str()) == 0 ? 0
                                                                                           : errno;
}

// Syncs only the target's folder. The source's contents must have gone through SyncFile beforehand
// if they are to survive a crash.
int ReplacePath(int root, const char* from, const char* to) {
  Fd fromParent, toParent;
  std::string fromName, toName;
  if (int e = OpenParent(root, from, fromParent, fromName)) return e;
  if (int e = OpenParent(root, to, toParent, toName)) return e;
  struct stat st;
  if (fstatat(fromParent.Get(), fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (fstatat(toParent.Get(), toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return EISDIR;
  if (renameat(fromParent.Get(), fromName.c_str(), toParent.Get(), toName.c_str()) != 0) return errno;
  // The new name reaches the disk with its folder; a failure here leaves the rename done.
  const int folder = openat(toParent.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return 0;
}

int MakeFolder(int root, const char* path) {
  Fd parent;
  std::string name;
  if (int e = OpenParent(root, path, parent, name)) return e;
  return mkdirat(parent.Get(), name.c_str(), 0777) == 0 ? 0 : errno;
}

int SetWritable(int root, const char* path, bool writable) {
  Fd parent;
  std::string name;
  // OpenParent refuses an empty path, so root is addressed as "." within itself.
  if (!*path) {
    parent = Fd(root, false);
    name = ".";
  } else if (int e = OpenParent(root, path, parent, name)) {
    return e;
  }
  struct stat st;
  if (fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // fchmodat with flags 0 follows links, so a link is turned away before it.
  if (S_ISLNK(st.st_mode)) return ELOOP;
  mode_t mode = st.st_mode & 07777;
  // Clearing drops write permission for everyone, setting restores only the owner's: 0664 becomes
  // 0444, then 0644.
  mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
  return fchmodat(parent.Get(), name.c_str(), mode, 0) == 0 ? 0 : errno;
}

int ListFolder(int root, const char* path, std::vector<FolderEntry>& out) {
  int f;
  if (int e = OpenBeneath(root, path, O_RDONLY | O_DIRECTORY, 0, f)) return e;
  // On success the stream owns f, and closedir closes it; f stays usable for fstatat until then.
  DIR* dir = fdopendir(f);
  if (!dir) {
    int e = errno;
    close(f);
    return e;
  }
  out.clear();
  while (true) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared each round because calls in the loop body may set it.
    errno = 0;
    struct dirent* d = readdir(dir);
    if (!d) break;
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    bool folder = d->d_type == DT_DIR;
    // Some file systems do not report the type, so the entry is examined itself. A link to a
    // folder counts as no folder either way.
    if (d->d_type == DT_UNKNOWN) {
      struct stat st;
      folder = fstatat(f, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({d->d_name, folder});
  }
  // Saved before closedir can change it. After a read error, out holds the entries found so far.
  int e = errno;
  closedir(dir);
  return e;
}

}  // namespace PL
