/*
 * Opens a file for reading and turns a failed open into a client error.
 */
#include "ostrel/client/files.hpp"

namespace ostrel_client {

ClientResult<ostrel::UniqueFd> open_for_reading(const std::filesystem::path& path) {
  auto fd = ostrel::open_read(path);
  if (!fd.ok()) return ostrel::Err{ClientError(std::move(fd).error())};
  return std::move(fd).value();
}

}  // namespace ostrel_client
