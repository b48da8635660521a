/*
 * Wraps POSIX descriptors: write_all and read_file loop over partial transfers and EINTR and
 * report failures as IoError, while UniqueFd owns a descriptor so it is closed on every return
 * path.
 */
#include "ostrel/base/fdio.hpp"

#include <fcntl.h>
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
    // A write of zero bytes would make the loop spin forever, so it is reported as an error
    // instead.
    if (n == 0) return IoError::custom("WriteZero", "failed to write whole buffer");
    off += static_cast<size_t>(n);
  }
  return std::nullopt;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The descriptor held before is closed first, so moving into a live UniqueFd does not leak it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Result<UniqueFd, IoError> open_read(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Err{IoError::last_os_error()};
  return UniqueFd(fd);
}

Result<std::vector<uint8_t>, IoError> read_file(const std::filesystem::path& path) {
  UniqueFd fd = OSTREL_TRY(open_read(path));
  std::vector<uint8_t> data;
  constexpr size_t kPiece = 64 * 1024;
  for (;;) {
    const size_t used = data.size();
    // Grows by a 64 KiB piece and trims back to what arrived: a 100-byte file reads 100, then a
    // read of 0 trims the second piece and the data is returned.
    data.resize(used + kPiece);
    const ssize_t n = ::read(fd.get(), data.data() + used, kPiece);
    if (n < 0) {
      data.resize(used);
      if (errno == EINTR) continue;
      return Err{IoError::last_os_error()};
    }
    data.resize(used + static_cast<size_t>(n));
    if (n == 0) return data;
  }
}

std::mutex& stderr_lock() {
  static std::mutex m;
  return m;
}

}  // namespace ostrel
