#include <cmath>
#include <cstdint>
#include <string>

#include "ostrel/math/vec3.hpp"
#include "ostrel/orbit/date.hpp"

namespace ostrel_orbit {

namespace {

// Float to u32 that saturates: NaN and negatives give 0, values past the
// range give the maximum. A plain cast would be undefined there.
uint32_t saturating_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

}  // namespace

std::string AlbednaDate::to_text() const {
  const uint32_t whole = saturating_u32(std::floor(turn));
  const uint32_t fraction = saturating_u32(std::floor((turn - std::trunc(turn)) * 512.0f));
  return "\u00F7" + std::to_string(year) + " \u2021" + std::to_string(lap) + " \u00A4" + std::to_string(whole) +
         " o" + std::to_string(fraction);
}

std::string AlbednaDate::debug_text() const {
  return "AlbednaDate { year: " + std::to_string(year) + ", lap: " + std::to_string(lap) +
         ", turn: " + ostrel_math::plain_float_text(turn) + " }";
}

}  // namespace ostrel_orbit
