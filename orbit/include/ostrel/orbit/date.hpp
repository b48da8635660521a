// The home world's calendar date.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel_orbit {

struct AlbednaDate {
  // Passages of Sarbi across Songi's z coordinate towards increasing z.
  uint32_t year = 250;
  // Conjunctions of the two suns seen from Albedna since the year began.
  uint16_t lap = 0;
  // Albedna days since the last lap or year, with fraction.
  float turn = 0.0f;

  friend bool operator==(const AlbednaDate&, const AlbednaDate&) = default;

  // "÷<year> ‡<lap> ¤<whole turns> o<fraction of the turn in 512ths>".
  // Turns that do not fit an unsigned 32-bit number (negative, huge or NaN)
  // saturate instead of being undefined.
  std::string to_text() const;
  // "AlbednaDate { year: 250, lap: 0, turn: 0.0 }"
  std::string debug_text() const;
};

// Turn added per simulation step: the single-precision value nearest to
// 30 s / 344859 s. Fixed, it does not follow the step length at run time.
inline constexpr float kTurnPerStep = 8.699208e-5f;

}  // namespace ostrel_orbit
