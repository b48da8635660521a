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

namespace {

// Hands out the bytes in pieces whose sizes follow the data itself.
class ChoppyInput final : public ostrel_client::ByteInput {
 public:
  explicit ChoppyInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override {
    size_t want = bytes_.empty() ? 0 : 1 + bytes_[0] % 11;
    size_t k = std::min({out.size(), bytes_.size(), want});
    for (size_t i = 0; i < k; ++i) out[i] = bytes_[i];
    bytes_ = bytes_.subspan(k);
    return k;
  }

 private:
  std::span<const uint8_t> bytes_;
};

std::string text_of(const ostrel_client::ByteReadError& e) {
  return std::visit([](const auto& x) { return x.display(); }, e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  ostrel_client::MemoryInput memory(bytes);
  auto whole = ostrel_client::read_star_vertices(memory);
  ChoppyInput choppy(bytes);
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
