/*
 * Compresses a buffer into one zstd frame with the library's one-shot call.
 */
#include "ostrel/texgen/compress.hpp"

#include <zstd.h>

namespace ostrel_tools::texgen {

std::vector<uint8_t> zstd_compress(std::span<const uint8_t> data, int level, std::string* error) {
  std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
  if (ZSTD_isError(n)) {
    if (error) *error = ZSTD_getErrorName(n);
    return {};
  }
  // The bound is a worst case, so the buffer is trimmed to the bytes written.
  out.resize(n);
  return out;
}

}  // namespace ostrel_tools::texgen
