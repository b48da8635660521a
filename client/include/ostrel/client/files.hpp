// Opening the client's input files.
#pragma once

#include <filesystem>

#include "ostrel/base/fdio.hpp"
#include "ostrel/client/error.hpp"

namespace ostrel_client {

// Opens an existing file read-only; the descriptor closes when dropped. A
// failure is an Io error with the system's text (no path).
ClientResult<ostrel::UniqueFd> open_for_reading(const std::filesystem::path& path);

}  // namespace ostrel_client
