/*
 * Packs one visibility flag per mesh into 32-bit words, with bit i stored in word i / 32 at
 * position i % 32. set and test assert that the index is below the count pushed so far.
 */
#include "ostrel/client/plugins/graybox_culling.hpp"

#include "ostrel/base/fatal.hpp"

namespace ostrel_client {

VisibilityBits VisibilityBits::all_set(size_t count) {
  VisibilityBits bits;
  for (size_t i = 0; i < count; ++i) bits.push(true);
  return bits;
}

void VisibilityBits::push(bool visible) {
  // A new word is added whenever the count is a multiple of 32, for example just before the 33rd
  // bit.
  if (count_ % 32 == 0) words_.push_back(0);
  ++count_;
  set(count_ - 1, visible);
}

void VisibilityBits::set(size_t i, bool visible) {
  OSTREL_ASSERT(i < count_, "visibility bit out of range");
  const uint32_t mask = uint32_t{1} << (i % 32);
  if (visible) {
    words_[i / 32] |= mask;
  } else {
    words_[i / 32] &= ~mask;
  }
}

bool VisibilityBits::test(size_t i) const {
  OSTREL_ASSERT(i < count_, "visibility bit out of range");
  return (words_[i / 32] >> (i % 32) & 1u) != 0;
}

}  // namespace ostrel_client
