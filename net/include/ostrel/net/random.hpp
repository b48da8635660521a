// The system random source behind a small interface, so that tests can feed
// known bytes (for instance an RFC test-vector private key).
#pragma once

#include <array>
#include <cstddef>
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

// The nonces of sealed datagrams, drawn from the random source kBatch at a
// time, so that sealing a datagram makes no system call of its own. Each
// nonce is handed out once; moving hands the unused ones over and leaves the
// moved-from batch empty, so no two owners can hand out the same nonce. A
// failing source is a fatal error of the drawing thread, as for a single
// nonce.
class NonceBatch {
 public:
  static constexpr size_t kNonceSize = 12;
  static constexpr size_t kBatch = 64;

  NonceBatch() = default;
  NonceBatch(NonceBatch&& other) noexcept : pool_(other.pool_), next_(other.next_) { other.next_ = kPoolSize; }
  NonceBatch& operator=(NonceBatch&& other) noexcept {
    if (this != &other) {
      pool_ = other.pool_;
      next_ = other.next_;
      other.next_ = kPoolSize;
    }
    return *this;
  }
  NonceBatch(const NonceBatch&) = delete;
  NonceBatch& operator=(const NonceBatch&) = delete;

  // The next unused nonce, drawing a new batch when none is left.
  void take(RandomSource& rng, std::span<uint8_t, kNonceSize> out);

 private:
  static constexpr size_t kPoolSize = kNonceSize * kBatch;
  std::array<uint8_t, kPoolSize> pool_{};
  size_t next_ = kPoolSize;  // empty: the first take draws
};

}  // namespace ostrel_net
