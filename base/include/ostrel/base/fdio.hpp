// Unbuffered writes to a file descriptor (standard error above all).
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "ostrel/base/error.hpp"

namespace ostrel {

// Writes every byte, retrying interrupted and partial writes. Returns the
// failure, if any: the system error, or "failed to write whole buffer" for a
// write that accepts no bytes.
std::optional<IoError> write_all(int fd, std::string_view text);

// The process-wide lock that keeps one write to standard error from being
// split by another.
std::mutex& stderr_lock();

}  // namespace ostrel
