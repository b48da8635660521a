// Feeds arbitrary bytes to the star-file reader: it must end in a star list
// or the end-of-data error, never read outside the data or allocate on the
// word of the count, and give the same answer however the bytes arrive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <variant>

#include "ostrel/client/plugins/star_vertices.hpp"

#include "choppy_input.hpp"

namespace {

std::string text_of(const ostrel_client::ByteReadError& e) {
  return std::visit([](const auto& x) { return x.display(); }, e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  ostrel_client::MemoryInput memory(bytes);
  auto whole = ostrel_client::read_star_vertices(memory);
  ostrel_client::fuzzing::ChoppyInput choppy(bytes, 11);
  auto pieces = ostrel_client::read_star_vertices(choppy);
  if (whole.ok() != pieces.ok()) std::abort();
  if (whole.ok()) {
    const auto& a = whole.value();
    const auto& b = pieces.value();
    // Every star took 24 bytes after the 8-byte count, and the list is
    // exactly those bytes (compared as bits: NaN is a valid float here).
    if (a.size() != b.size() || size < 8 || a.size() > (size - 8) / 24) std::abort();
    if (!a.empty() && std::memcmp(a.data(), data + 8, a.size() * 24) != 0) std::abort();
    if (!b.empty() && std::memcmp(b.data(), data + 8, b.size() * 24) != 0) std::abort();
  } else if (text_of(whole.error()) != "io error: failed to fill whole buffer" ||
             text_of(whole.error()) != text_of(pieces.error())) {
    std::abort();
  }
  return 0;
}
