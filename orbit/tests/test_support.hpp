// Helpers shared by the orbit tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ostrel/base/fatal.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_orbit::testing {

// Runs `body` as a guarded thread body; the fatal report, if one was made.
template <class F>
std::optional<ostrel::FatalInfo> fatal_of(F&& body) {
  std::optional<ostrel::FatalInfo> seen;
  ostrel::FatalHandler previous = ostrel::take_fatal_handler();
  ostrel::set_fatal_handler([&](const ostrel::FatalInfo& info) { seen = info; });
  ostrel::run_thread_guarded(std::forward<F>(body));
  ostrel::set_fatal_handler(previous);
  return seen;
}

// A clock that always reads `t`.
inline TimeSource fixed_clock(UtcTime t) {
  return [t] { return t; };
}

// A system stopped at a fixed instant.
inline OrbitalSystem system_at(UtcTime t, OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint()) {
  s.set_time_source(fixed_clock(t));
  return s;
}

inline std::string base64_encode(const std::vector<uint8_t>& bytes) {
  static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += kAlphabet[(n >> (6 * k)) & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    const uint32_t n = uint32_t(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace ostrel_orbit::testing
