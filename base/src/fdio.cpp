#include "ostrel/base/fdio.hpp"

#include <unistd.h>

#include <cerrno>

namespace ostrel {

std::optional<IoError> write_all(int fd, std::string_view text) {
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoError::from_errno(errno);
    }
    if (n == 0) return IoError::custom("WriteZero", "failed to write whole buffer");
    off += static_cast<size_t>(n);
  }
  return std::nullopt;
}

std::mutex& stderr_lock() {
  static std::mutex m;
  return m;
}

}  // namespace ostrel
