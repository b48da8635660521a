/*
 * Fills buffers from the kernel through getrandom, looping over short reads and retrying on EINTR.
 * fill_or_fatal serves callers that cannot go on without randomness.
 */
#include "ostrel/net/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "ostrel/base/fatal.hpp"

namespace ostrel_net {

bool SystemRandom::fill(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any other error returns false, with part of the buffer possibly already written.
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

RandomHandle system_random() { return std::make_shared<SystemRandom>(); }

void fill_or_fatal(RandomSource& rng, std::span<uint8_t> out) {
  if (!rng.fill(out)) ostrel::fatal("the system random source failed");
}

}  // namespace ostrel_net
