// The star catalogue of the client's star field: a seeded, reproducible list
// of stars spread evenly over the sphere, each with its unit direction (in
// the catalogue's own frame, which the client turns with the sky) and its
// light at the observer as a linear-sRGB triple.
//
// Brightness follows a power law in apparent magnitude, the number of stars
// brighter than m growing as 10^(0.5 m) up to the faintest magnitude, as on
// a real night sky: a handful of stars near magnitude 0 and most of them
// faint. A star of magnitude m gives the illuminance
// 2.54e-6 x 10^(-0.4 m) lux, stored in the scene's light unit (lux / 179,
// the unit of the client's ambient level) and split over red, green and blue
// by the chromaticity of the star's colour temperature, so that the three
// components add up to the star's light.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ostrel_stargen {

struct Star {
  std::array<float, 3> direction{};
  std::array<float, 3> light{};
  bool operator==(const Star&) const = default;
};

struct CatalogueSettings {
  uint64_t seed = 0x5EED0F57A25ULL;
  uint32_t count = 6000;
  float faintest_magnitude = 6.5f;
};

// Illuminance of a magnitude-0 star, lux, and the scene's light unit.
inline constexpr double kMagnitudeZeroLux = 2.54e-6;
inline constexpr double kLuxPerSceneUnit = 179.0;

// Light of one star of magnitude `magnitude` and colour temperature
// `temperature` (1667 K to 25000 K): the three components add up to its
// illuminance in scene units; none is negative.
std::array<float, 3> star_light(double magnitude, uint16_t temperature);

// The catalogue: the same settings always give the same stars.
std::vector<Star> generate_catalogue(const CatalogueSettings& settings);

}  // namespace ostrel_stargen
