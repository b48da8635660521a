// The system random source behind a small interface, so that tests can feed
// known bytes (for instance an RFC test-vector private key).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace ostrel_net {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills every byte, or returns false when the source fails.
  [[nodiscard]] virtual bool fill(std::span<uint8_t> out) = 0;
};

// getrandom(2), blocking until the kernel's pool is ready.
class SystemRandom final : public RandomSource {
 public:
  bool fill(std::span<uint8_t> out) override;
};

using RandomHandle = std::shared_ptr<RandomSource>;

// A shared handle to the system random source (it holds no state).
RandomHandle system_random();

// Fills from the source; a failing source is a fatal error of this thread
// (nothing sensible can be sealed without fresh nonces).
void fill_or_fatal(RandomSource& rng, std::span<uint8_t> out);

}  // namespace ostrel_net
