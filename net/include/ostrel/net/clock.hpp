// The wire clock and the clock-offset step.
//
// Offsets are local wire milliseconds minus remote wire milliseconds. All
// differences and sums are 32-bit wrapping and read as signed, so an offset
// anywhere in the i32 range comes out right whatever the two clocks read.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/base/log.hpp"

namespace ostrel_net {

// Milliseconds of an elapsed monotonic duration, truncated, modulo 2^32.
uint32_t wire_ms_of(std::chrono::nanoseconds elapsed);
// The process's wire clock: milliseconds since a monotonic time base fixed
// by the first call (thread-safe), wrapping after 2^32 ms.
uint32_t wire_time_ms();

struct ClockBounds {
  std::optional<int32_t> lower;
  std::optional<int32_t> upper;
  bool operator==(const ClockBounds&) const = default;
};

struct ClockLogLine {
  ostrel::log::Level level;
  std::string text;
  bool operator==(const ClockLogLine&) const = default;
};

struct ClockStepResult {
  ClockBounds bounds;
  // The records the step writes, in order.
  std::vector<ClockLogLine> records;
};

// One sample: t0 local send time of the answered datagram, tr the reply's
// remote timestamp, t1 local time after the reply was opened. Pure: no clock,
// no log.
ClockStepResult clock_step(ClockBounds bounds, uint32_t t0, uint32_t tr, uint32_t t1);

// "CLOCK-SYNC: within {}ms [offset is between {}..{}]".
std::string clock_sync_text(int32_t lower, int32_t upper);

}  // namespace ostrel_net
