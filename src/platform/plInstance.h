// Single-instance guard: an exclusive lock on a file, and a local socket through which a second
// copy asks the first to raise its window.
#pragma once
#include <string>

namespace Platform {

class InstanceGuard {
 public:
  InstanceGuard() = default;
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Takes the lock named name in the runtime folder. True when another process holds it; false
  // when we are the first copy (then we listen for raise requests) or the lock cannot be had.
  bool IsHeldElsewhere(const char* name);
  // Asks the holder to raise its window; false when nobody listens.
  bool SendRaise() const;
  // True once for every raise request that arrived since the last call (never blocks).
  bool PollRaise();
  void Release();

 private:
  std::string m_LockPath, m_SocketPath;
  int m_LockFd = -1;
  int m_ListenFd = -1;
};

}  // namespace Platform
