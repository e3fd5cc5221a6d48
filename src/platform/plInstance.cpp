/*
 * Lets one running copy hold a file lock and listen on a local socket, so that a later copy can
 * detect it and send it a short message. IsHeldElsewhere must come first, since it builds the
 * paths the other methods use. If it returns true, SendRaise can reach the holder; if it returns
 * false, this copy may own the lock and socket and collects messages with PollRaise. Release gives
 * both up and also runs on destruction.
 */
#include "platform/plInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/plSystem.h"

namespace Platform {

namespace {

constexpr char kRaise[] = "raise\n";

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too: a sun_path of 108 bytes takes a path of at most 107
  // characters.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

InstanceGuard::~InstanceGuard() { Release(); }

bool InstanceGuard::IsHeldElsewhere(const char* name) {
  std::string folder = GetRuntimeFolder();
  std::string stem = folder + "/" + name;
  // Without a private runtime folder the temp folder is shared: keep users apart.
  if (GetEnv("XDG_RUNTIME_DIR").empty()) stem += "-" + std::to_string(getuid());
  m_LockPath = stem + ".lock";
  m_SocketPath = stem + ".sock";

  m_LockFd = open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_LockFd < 0) return false;
  if (flock(m_LockFd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno. Any failure other than a held lock counts as not
    // held, so the caller is not taken for a second copy.
    const bool held = errno == EWOULDBLOCK;
    close(m_LockFd);
    m_LockFd = -1;
    return held;
  }
  // The kernel drops the lock when its holder dies, so a socket left by a dead copy is stale.
  sockaddr_un addr;
  if (!FillAddress(m_SocketPath, addr)) return false;
  // Bind fails on a path that exists, so the old socket file has to go. This is done only with the
  // lock held; otherwise it could remove a living holder's socket.
  unlink(m_SocketPath.c_str());
  m_ListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_ListenFd >= 0 &&
      (bind(m_ListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
       listen(m_ListenFd, 4) != 0)) {
    // Failing to listen costs only the raise requests; the lock stays held and this is still the
    // first copy.
    close(m_ListenFd);
    m_ListenFd = -1;
  }
  return false;
}

bool InstanceGuard::SendRaise() const {
  sockaddr_un addr;
  if (!FillAddress(m_SocketPath, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The six characters go out without the terminating zero, matching the length PollRaise reads.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            write(fd, kRaise, sizeof kRaise - 1) == ssize_t(sizeof kRaise - 1);
  close(fd);
  return ok;
}

bool InstanceGuard::PollRaise() {
  if (m_ListenFd < 0) return false;
  bool raise = false;
  for (;;) {
    // The listening socket is non-blocking, so this fails once the queue is empty and ends the
    // loop. Several waiting requests merge into one true result.
    int fd = accept4(m_ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    // The peer writes its request and closes; wait briefly for it.
    struct timeval tv = {0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[sizeof kRaise] = {};
    ssize_t n = read(fd, buf, sizeof kRaise - 1);
    if (n == ssize_t(sizeof kRaise - 1) && std::memcmp(buf, kRaise, sizeof kRaise - 1) == 0)
      raise = true;
    close(fd);
  }
  return raise;
}

void InstanceGuard::Release() {
  // The socket file is removed while the lock is still held; after unlocking, the path could
  // already belong to a new first copy.
  if (m_ListenFd >= 0) {
    close(m_ListenFd);
    m_ListenFd = -1;
    unlink(m_SocketPath.c_str());
  }
  if (m_LockFd >= 0) {
    close(m_LockFd);
    m_LockFd = -1;
  }
}

}  // namespace Platform
