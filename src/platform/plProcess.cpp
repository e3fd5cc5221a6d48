/*
 * Runs a program to its end with chosen descriptors as its standard streams, and offers helpers
 * for the files behind them. A temporary file can be filled with WriteAll, rewound and passed to
 * RunProcess as input; one that the child wrote is read back with ReadAllFrom0. RunProcess leaves
 * the descriptors open, so closing them is up to the caller.
 */
#include "platform/plProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/plSystem.h"

extern char** environ;

namespace Platform {

int LastError() { return errno; }

std::string ErrorText(int errorNumber) {
  char buf[256];
  // The GNU strerror_r returns the text, which may not be buf.
  return strerror_r(errorNumber, buf, sizeof buf);
}

int RunProcess(const char* path, const std::vector<std::string>& argv, const char* workDir,
               bool normalPriority, int in, int out, int err, std::string& error) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // Programs expect their own name as the first argument, so an empty list gets the path.
  if (args.empty()) args.push_back(const_cast<char*>(path));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The index is the child's descriptor number. Copies made by dup2 lose close-on-exec, so a file
  // from CreateTempFile reaches the child.
  const int fds[3] = {in, out, err};
  for (int i = 0; i < 3; ++i)
    if (fds[i] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[i], i);
  if (workDir && *workDir) posix_spawn_file_actions_addchdir_np(&actions, workDir);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = ErrorText(rc);
    return -1;
  }
  if (!normalPriority) setpriority(PRIO_PROCESS, pid, 19);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = ErrorText(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int CreateTempFile(std::string& error) {
  const std::string folder = GetTempFolder();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Filesystems without O_TMPFILE: a random unique name, removed at once.
    std::string name = folder + "/kob-temp-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) error = ErrorText(errno);
  return fd;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

bool ReadAllFrom0(int fd, std::vector<std::uint8_t>& out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  out.resize(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    // Reads at an explicit offset, so the descriptor's own position neither matters nor moves.
    ssize_t n = pread(fd, out.data() + got, out.size() - got, off_t(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The file shrank after fstat; the buffer is cut to what was read.
    if (n == 0) break;
    got += std::size_t(n);
  }
  out.resize(got);
  return true;
}

bool Rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

void CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace Platform
