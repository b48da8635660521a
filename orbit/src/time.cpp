#include "ostrel/orbit/time.hpp"

namespace ostrel_orbit {

UtcTime utc_now() {
  // system_clock counts UTC (Unix time) on every platform we build for.
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

UtcTime utc_time(int year, unsigned month, unsigned day, int64_t hours, int64_t minutes, int64_t seconds,
                 int64_t millis) {
  using namespace std::chrono;
  const sys_days d{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return UtcTime{d} + std::chrono::hours{hours} + std::chrono::minutes{minutes} + std::chrono::seconds{seconds} +
         std::chrono::milliseconds{millis};
}

}  // namespace ostrel_orbit
