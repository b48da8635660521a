// The sky state held in State::orbit and the light derived from it: the
// scene's illuminance from the two suns' elevations and irradiances, and the
// exposure (white level) of the tone mapping. Single precision throughout,
// operations in the order written, no contraction: the values are shown to
// the user and must come out the same everywhere.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "ostrel/client/config/config.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_client {

using ostrel_orbit::OrbitalSystem;

struct SkyState {
  // The five bodies, the simulation clock and the calendar date.
  OrbitalSystem orbit;
  // Set by the network loop once it applied a server checkpoint; only then
  // does the input loop advance the orbit clock. Never cleared.
  bool synchronized = false;
  // The configured override of the exposure.
  ForceExposure force_exposure = ForceExposure::None;

  // The system from the built-in checkpoint, not synchronised, with the
  // configured `force_exposure`; writes the "Max ambient is " line to
  // standard output (a failed write is ignored). Called once by State.
  static SkyState create(const ClientConfig& config);
  // The same state without the line.
  static SkyState from_builtin_checkpoint(ForceExposure force_exposure);
};

namespace lighting {

// The daylight table: (solar elevation in degrees, log10 of the daylight
// illuminance), from 90 down to -18, 72 points.
extern const std::array<std::pair<float, float>, 72> LOG10_DAYLIGHT;

// log10 of the daylight illuminance at an elevation: 5.11 above 90, -3.19
// at or below -18 (and for NaN), else linear within the segment
// lower < e <= upper.
float log10_daylight(float elevation_deg);

// The elevation in degrees (f32) of a body `zenith_angle` radians from the
// zenith.
float elevation_deg(double zenith_angle);

// One sun's share: irradiance / 219.22 x 0.2 x 10^log10_daylight(elevation).
float sun_illuminance(double zenith_angle, float irradiance);

// The scene illuminance: (S_0 + S_1 + 0.002) / 179 of the suns 0 and 1.
float illuminance(const OrbitalSystem& system);

// The white level for an illuminance, three pieces joined near 0.0032 and
// 13.36; NaN takes the last piece.
float exposure_of_illuminance(float illuminance);

// 100 for Day, 0.0005 for Night, else exposure_of_illuminance of the sky.
float exposure(const SkyState& sky);

// The illuminance the two suns would give if both stood at the zenith.
float max_ambient(const OrbitalSystem& system);

// "Max ambient is " and the value as the shortest decimal that reads back to
// the same f32, without an exponent, and a newline.
std::string max_ambient_line(float value);

}  // namespace lighting
}  // namespace ostrel_client
