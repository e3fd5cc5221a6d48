/*
 * Fills a buffer from getrandom, going on after short reads and interrupting signals until the
 * count is met or reading fails.
 */
#include "platform/plRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace Platform {

bool GetRandomBytes(void* out, std::size_t count) {
  unsigned char* p = static_cast<unsigned char*>(out);
  while (count > 0) {
    const ssize_t got = getrandom(p, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    count -= std::size_t(got);
  }
  return true;
}

}  // namespace Platform
