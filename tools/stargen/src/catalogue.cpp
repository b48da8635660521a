#include "ostrel/stargen/catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ostrel/orbit/body.hpp"
#include "ostrel/stargen/random.hpp"

namespace ostrel_stargen {

namespace {

constexpr double kTau = 6.283185307179586;

// Colour temperatures by share of the stars a naked eye sees: many K and M
// giants, fewer hot A and B stars.
struct SpectralClass {
  double share;
  double temperature;
};
constexpr SpectralClass kClasses[] = {
    {0.22, 3400.0}, {0.30, 4600.0}, {0.18, 5800.0}, {0.14, 6900.0}, {0.11, 9200.0}, {0.05, 17000.0},
};

uint16_t draw_temperature(Random& random) {
  double u = random.next_unit();
  double t = kClasses[std::size(kClasses) - 1].temperature;
  for (const SpectralClass& c : kClasses) {
    if (u < c.share) {
      t = c.temperature;
      break;
    }
    u -= c.share;
  }
  // Within +-12 % of the class's temperature.
  t *= 0.88 + 0.24 * random.next_unit();
  return static_cast<uint16_t>(std::clamp(std::lround(t), 1667L, 25000L));
}

}  // namespace

std::array<float, 3> star_light(double magnitude, uint16_t temperature) {
  const double illuminance = kMagnitudeZeroLux * std::pow(10.0, -0.4 * magnitude) / kLuxPerSceneUnit;
  const std::optional<ostrel_orbit::Vec3f> xy = ostrel_orbit::cct_to_xy(temperature);
  ostrel_orbit::Vec3f rgb{1.0f, 1.0f, 1.0f};
  if (xy) rgb = ostrel_orbit::xyz_to_linear_srgb(ostrel_orbit::xyy_to_xyz(*xy));
  // The coolest stars come out with a little negative blue: no star emits
  // negative light.
  const double r = std::max(0.0f, rgb.x), g = std::max(0.0f, rgb.y), b = std::max(0.0f, rgb.z);
  const double sum = r + g + b;
  return {static_cast<float>(r / sum * illuminance), static_cast<float>(g / sum * illuminance),
          static_cast<float>(b / sum * illuminance)};
}

std::vector<Star> generate_catalogue(const CatalogueSettings& settings) {
  Random random(settings.seed);
  std::vector<Star> stars;
  stars.reserve(settings.count);
  for (uint32_t i = 0; i < settings.count; ++i) {
    // Even over the sphere: z uniform in [-1, 1], longitude uniform.
    const double z = 1.0 - 2.0 * random.next_unit();
    const double phi = kTau * random.next_unit();
    const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
    // N(< m) ~ 10^(0.5 m): m = faintest + 2 log10(u), u in (0, 1].
    const double u = 1.0 - random.next_unit();
    const double magnitude = static_cast<double>(settings.faintest_magnitude) + 2.0 * std::log10(u);
    const uint16_t temperature = draw_temperature(random);

    Star s;
    s.direction = {static_cast<float>(r * std::cos(phi)), static_cast<float>(r * std::sin(phi)),
                   static_cast<float>(z)};
    s.light = star_light(magnitude, temperature);
    stars.push_back(s);
  }
  return stars;
}

}  // namespace ostrel_stargen
