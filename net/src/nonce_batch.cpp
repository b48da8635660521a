// Apart from random.cpp, which the fuzz target replaces with a fixed source.
#include <algorithm>

#include "ostrel/net/random.hpp"

namespace ostrel_net {

void NonceBatch::take(RandomSource& rng, std::span<uint8_t, kNonceSize> out) {
  if (next_ == kPoolSize) {
    fill_or_fatal(rng, pool_);
    next_ = 0;
  }
  const auto first = pool_.begin() + static_cast<std::ptrdiff_t>(next_);
  std::copy(first, first + kNonceSize, out.begin());
  // A nonce handed out is not kept.
  std::fill(first, first + kNonceSize, uint8_t{0});
  next_ += kNonceSize;
}

}  // namespace ostrel_net
