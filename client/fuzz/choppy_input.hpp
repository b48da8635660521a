// A byte input for the fuzz targets that hands out the bytes in pieces whose
// sizes follow the data itself (1 to `most` bytes), so that a reader meets
// its input cut at every kind of place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ostrel/client/state/font_atlas.hpp"

namespace ostrel_client::fuzzing {

class ChoppyInput final : public ByteInput {
 public:
  ChoppyInput(std::span<const uint8_t> bytes, size_t most) : bytes_(bytes), most_(most) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override {
    const size_t want = bytes_.empty() ? 0 : 1 + bytes_[0] % most_;
    const size_t k = std::min({out.size(), bytes_.size(), want});
    std::copy_n(bytes_.begin(), k, out.begin());
    bytes_ = bytes_.subspan(k);
    return k;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t most_;
};

}  // namespace ostrel_client::fuzzing
