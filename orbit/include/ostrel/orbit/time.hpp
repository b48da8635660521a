// The UTC wall clock as the orbit library sees it: nanosecond instants since
// the Unix epoch, read through an exchangeable source so that every
// clock-dependent result can be reproduced at a fixed instant.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace ostrel_orbit {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;
using TimeSource = std::function<UtcTime()>;

// The real UTC wall clock.
UtcTime utc_now();

// A calendar date and time of day in UTC, plus milliseconds.
UtcTime utc_time(int year, unsigned month, unsigned day, int64_t hours, int64_t minutes, int64_t seconds,
                 int64_t millis = 0);

}  // namespace ostrel_orbit
