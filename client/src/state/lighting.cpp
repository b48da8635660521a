/*
 * Computes the scene's exposure from the two suns' positions. Each sun's elevation is looked up in
 * a log10 daylight table with linear interpolation, scaled by that sun's irradiance and added to
 * the other's. The sum is then mapped to an exposure through a three-piece curve, unless a forced
 * value applies. SkyState::create also prints the maximum ambient level once at startup.
 */
#include "ostrel/client/state/lighting.hpp"

#include <cmath>

#include "ostrel/base/fdio.hpp"
#include "ostrel/base/text.hpp"

namespace ostrel_client {

SkyState SkyState::from_builtin_checkpoint(ForceExposure force_exposure) {
  return SkyState{OrbitalSystem::from_builtin_checkpoint(), false, force_exposure};
}

SkyState SkyState::create(const ClientConfig& config) {
  // The result of the write is ignored.
  SkyState sky = from_builtin_checkpoint(config.graphics.force_exposure);
  // Standard output may be closed; the line is information only.
  (void)ostrel::write_all(1, lighting::max_ambient_line(lighting::max_ambient(sky.orbit)));
  return sky;
}

namespace lighting {

// Pairs of elevation in degrees and log10 daylight, in descending elevation order. log10_daylight
// depends on that order.
const std::array<std::pair<float, float>, 72> LOG10_DAYLIGHT = {{
    {90.0f, 5.11f},  {80.0f, 5.09f},  {70.0f, 5.06f},  {60.0f, 5.01f},  {50.0f, 4.94f},  {45.0f, 4.89f},
    {40.0f, 4.83f},  {35.0f, 4.75f},  {30.0f, 4.67f},  {25.0f, 4.56f},  {20.0f, 4.44f},  {15.0f, 4.28f},
    {14.0f, 4.25f},  {13.0f, 4.2f},   {12.0f, 4.16f},  {11.0f, 4.1f},   {10.0f, 4.05f},  {9.5f, 4.02f},
    {9.0f, 3.98f},   {8.5f, 3.95f},   {8.0f, 3.91f},   {7.5f, 3.87f},   {7.0f, 3.84f},   {6.5f, 3.79f},
    {6.0f, 3.75f},   {5.5f, 3.7f},    {5.0f, 3.66f},   {4.5f, 3.6f},    {4.0f, 3.55f},   {3.5f, 3.49f},
    {3.0f, 3.43f},   {2.5f, 3.36f},   {2.0f, 3.28f},   {1.5f, 3.2f},    {1.0f, 3.1f},    {0.5f, 3.0f},
    {0.0f, 2.88f},   {-0.5f, 2.75f},  {-1.0f, 2.61f},  {-1.5f, 2.45f},  {-2.0f, 2.28f},  {-2.5f, 2.09f},
    {-3.0f, 1.9f},   {-3.5f, 1.69f},  {-4.0f, 1.48f},  {-4.5f, 1.25f},  {-5.0f, 1.02f},  {-5.5f, 0.78f},
    {-6.0f, 0.53f},  {-6.5f, 0.29f},  {-7.0f, 0.04f},  {-7.5f, -0.21f}, {-8.0f, -0.46f}, {-8.5f, -0.7f},
    {-9.0f, -0.93f}, {-9.5f, -1.16f}, {-10.0f, -1.38f}, {-10.5f, -1.58f}, {-11.0f, -1.77f}, {-11.5f, -1.94f},
    {-12.0f, -2.09f}, {-12.5f, -2.22f}, {-13.0f, -2.34f}, {-13.5f, -2.44f}, {-14.0f, -2.54f}, {-14.5f, -2.62f},
    {-15.0f, -2.69f}, {-15.5f, -2.77f}, {-16.0f, -2.84f}, {-16.5f, -2.92f}, {-17.5f, -3.09f}, {-18.0f, -3.19f},
}};

// Above 90 the result is the first point's value. For e = 45.5, the segment is (45, 50], so t =
// 0.1 and the result is 0.1 * 4.94 + 0.9 * 4.89 = 4.895.
float log10_daylight(float e) {
  if (e > 90.0f) return 5.11f;
  // Points run from the highest elevation down: the segment (lower, upper]
  // holding e has its upper point at i and its lower point at i + 1.
  for (size_t i = 0; i + 1 < LOG10_DAYLIGHT.size(); ++i) {
    const auto [upper, l_upper] = LOG10_DAYLIGHT[i];
    const auto [lower, l_lower] = LOG10_DAYLIGHT[i + 1];
    if (lower < e && e <= upper) {
      const float t = (e - lower) / (upper - lower);
      return t * l_upper + (1.0f - t) * l_lower;
    }
  }
  return -3.19f;  // at or below -18, or not a number
}

float elevation_deg(double zenith_angle) {
  // Takes the zenith angle in radians: 0 gives 90 degrees and pi/2 gives 0.
  return static_cast<float>(zenith_angle * -180.0 / 3.141592653589793) + 90.0f;
}

float sun_illuminance(double zenith_angle, float irradiance) {
  const float l = log10_daylight(elevation_deg(zenith_angle));
  return irradiance / 219.22f * 0.2f * powf(10.0f, l);
}

float illuminance(const OrbitalSystem& system) {
  const float s0 = sun_illuminance(system.zenith_angle(0), system.irradiance(0));
  const float s1 = sun_illuminance(system.zenith_angle(1), system.irradiance(1));
  // Suns 0 and 1 are summed and a constant 0.002 is added, so the result stays positive even when
  // both suns are far below the horizon.
  return (s0 + s1 + 0.002f) / 179.0f;
}

float exposure_of_illuminance(float l) {
  // The curve has three pieces by illuminance: linear below 0.0032, then logarithmic up to 13.36,
  // then a second logarithm. For example, 0.001 gives about 0.0417.
  if (l < 0.0032f) return 41.666668f * l;
  if (l < 13.36f) return 43.0f * logf(l / 2.9f + 1.002f);
  // Here l is at least 13.36, so the log argument is at least 436.
  return 12.2f * logf(100.0f * l - 900.0f);
}

float exposure(const SkyState& sky) {
  switch (sky.force_exposure) {
    // A forced value ignores the orbit completely.
    case ForceExposure::Day: return 100.0f;
    case ForceExposure::Night: return 0.0005f;
    case ForceExposure::None: break;
  }
  return exposure_of_illuminance(illuminance(sky.orbit));
}

float max_ambient(const OrbitalSystem& system) {
  // 10^5.11, the daylight of a sun at the zenith, as an f32 constant.
  constexpr float kZenithDaylight = 128824.99f;
  const float e0 = system.irradiance(0), e1 = system.irradiance(1);
  // This is illuminance with both suns at the first table point, the zenith, added in the order
  // sun 1 then sun 0.
  return (e1 / 219.22f * 0.2f * kZenithDaylight + e0 / 219.22f * 0.2f * kZenithDaylight + 0.002f) / 179.0f;
}

std::string max_ambient_line(float value) { return "Max ambient is " + ostrel::float_display(value) + "\n"; }

}  // namespace lighting
}  // namespace ostrel_client
