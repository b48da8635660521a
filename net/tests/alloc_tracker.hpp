// Records the largest single allocation made while a tracker is alive, so a
// test can show that a huge count on the wire costs no huge reservation.
#pragma once

#include <cstddef>

namespace ostrel_net::testing {

class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  size_t bytes() const;
};

}  // namespace ostrel_net::testing
