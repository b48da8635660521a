// Unbuffered writes to a file descriptor (standard error above all).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"

namespace ostrel {

// Writes every byte, retrying interrupted and partial writes. Returns the
// failure, if any: the system error, or "failed to write whole buffer" for a
// write that accepts no bytes.
std::optional<IoError> write_all(int fd, std::string_view text);

// Owns a file descriptor and closes it on every path out.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens a file read-only (close-on-exec), retrying interrupted opens.
Result<UniqueFd, IoError> open_read(const std::filesystem::path& path);

// Reads a whole file into memory, growing with what the file actually holds.
// A directory fails at the first read (EISDIR).
Result<std::vector<uint8_t>, IoError> read_file(const std::filesystem::path& path);

// The process-wide lock that keeps one write to standard error from being
// split by another.
std::mutex& stderr_lock();

}  // namespace ostrel
