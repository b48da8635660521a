/*
 * Checks the client's lighting maths. log10_daylight interpolates the LOG10_DAYLIGHT table, which
 * maps sun elevation to log10 daylight. sun_illuminance scales a sun's irradiance by the daylight
 * for its elevation, illuminance sums both suns with a small floor and divides by 179, and
 * exposure_of_illuminance maps that through three pieces. SkyState carries the orbit and an
 * exposure override that exposure prefers when set. max_ambient and its printed line are compared
 * with a double-precision value worked out straight from the built-in checkpoint.
 */
#include "ostrel/client/state/lighting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "ostrel/orbit/checkpoint.hpp"
#include "ostrel/orbit/time.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using lighting::LOG10_DAYLIGHT;
using lighting::log10_daylight;

// Results of pow and log may differ from other libraries by a unit in the
// last place; those are compared within 2 units.
::testing::AssertionResult within_ulps(float a, float b, int ulps = 2) {
  // For finite floats of the same sign, neighbouring values differ by 1 in their bit patterns, so
  // the integer difference counts ulps.
  int32_t ia = std::bit_cast<int32_t>(a), ib = std::bit_cast<int32_t>(b);
  if (std::abs(ia - ib) <= ulps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ by " << std::abs(ia - ib) << " ulps";
}

TEST(DaylightTable, SeventyTwoPointsInTheirSteps) {
  ASSERT_EQ(LOG10_DAYLIGHT.size(), 72u);
  EXPECT_EQ(LOG10_DAYLIGHT.front(), std::make_pair(90.0f, 5.11f));
  EXPECT_EQ(LOG10_DAYLIGHT.back(), std::make_pair(-18.0f, -3.19f));
  for (size_t i = 0; i + 1 < LOG10_DAYLIGHT.size(); ++i) {
    const float upper = LOG10_DAYLIGHT[i].first, lower = LOG10_DAYLIGHT[i + 1].first;
    // Points are 10 degrees apart above 50, 5 apart down to 15, 1 apart down to 10 and 0.5 apart
    // below. For example, upper 12 is followed by 11.
    const float step = upper > 50.0f ? 10.0f : upper > 15.0f ? 5.0f : upper > 10.0f ? 1.0f : 0.5f;
    // The one gap: no point at -17, so -16.5 runs straight to -17.5.
    EXPECT_EQ(upper - lower, upper == -16.5f ? 1.0f : step) << upper;
    // Values strictly fall as elevation falls, so each segment runs downhill.
    EXPECT_GT(LOG10_DAYLIGHT[i].second, LOG10_DAYLIGHT[i + 1].second) << upper;
  }
}

TEST(DaylightTable, EveryPointGivesItsOwnValue) {
  for (const auto& [e, l] : LOG10_DAYLIGHT) EXPECT_EQ(log10_daylight(e), l) << e;
}

TEST(DaylightTable, SegmentsAndEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float elevation, expected;
  } exact[] = {
      {95.0f, 5.11f}, {90.000008f, 5.11f}, {inf, 5.11f},
      {-18.0f, -3.19f}, {-40.0f, -3.19f}, {-inf, -3.19f}, {nan, -3.19f},
  };
  for (const Case& c : exact) EXPECT_EQ(log10_daylight(c.elevation), c.expected) << c.elevation;
  // Inside segments: t x upper + (1 - t) x lower, the upper end included.
  EXPECT_FLOAT_EQ(log10_daylight(85.0f), 5.10f);
  EXPECT_FLOAT_EQ(log10_daylight(-17.0f), -3.005f);  // across the gap
  EXPECT_EQ(log10_daylight(2.25f), 0.5f * 3.36f + (1.0f - 0.5f) * 3.28f);
  // 47 lies 2 of the 5 degrees above 45, so t is 0.4.
  const float t = (47.0f - 45.0f) / (50.0f - 45.0f);
  EXPECT_EQ(log10_daylight(47.0f), t * 4.94f + (1.0f - t) * 4.89f);
  // Just above the bottom point the last segment applies.
  EXPECT_GT(log10_daylight(-17.999998f), -3.19f);
}

TEST(Illuminance, ElevationFromTheZenithAngle) {
  // Elevation is 90 degrees minus the zenith angle converted from radians.
  EXPECT_EQ(lighting::elevation_deg(0.0), 90.0f);
  EXPECT_EQ(lighting::elevation_deg(3.141592653589793), -90.0f);
  EXPECT_NEAR(lighting::elevation_deg(3.141592653589793 / 2), 0.0f, 1e-5f);
}

TEST(Illuminance, SunShareAndSceneSumOnTheBuiltInSystem) {
  // A sun straight overhead gives the full daylight factor.
  EXPECT_TRUE(within_ulps(lighting::sun_illuminance(0.0, 1000.0f), 1000.0f / 219.22f * 0.2f * 128824.99f));
  // One far below the horizon the night floor.
  EXPECT_TRUE(within_ulps(lighting::sun_illuminance(3.0, 1000.0f), 1000.0f / 219.22f * 0.2f * std::pow(10.0f, -3.19f)));

  auto sky = SkyState::from_builtin_checkpoint(ForceExposure::None);
  for (int hour : {0, 6, 12, 18}) {
    sky.orbit.set_time_source([hour] { return ostrel_orbit::utc_time(2024, 3, 1, hour, 0, 0); });
    const auto& o = sky.orbit;
    const float s0 = lighting::sun_illuminance(o.zenith_angle(0), o.irradiance(0));
    const float s1 = lighting::sun_illuminance(o.zenith_angle(1), o.irradiance(1));
    const float l = lighting::illuminance(o);
    // The 0.002 floor is added before dividing by 179, so even a night sky gives a positive value.
    EXPECT_EQ(l, (s0 + s1 + 0.002f) / 179.0f) << hour;
    // With no override, exposure equals exposure_of_illuminance of the scene illuminance.
    EXPECT_EQ(lighting::exposure(sky), lighting::exposure_of_illuminance(l)) << hour;
  }
}

TEST(Exposure, ThreePiecesAndTheirJoins) {
  // First piece.
  EXPECT_EQ(lighting::exposure_of_illuminance(0.001f), 41.666668f * 0.001f);
  EXPECT_FLOAT_EQ(lighting::exposure_of_illuminance(0.001f), 0.04166667f);
  EXPECT_EQ(lighting::exposure_of_illuminance(0.0f), 0.0f);
  const float below_join = std::nextafter(0.0032f, 0.0f);
  EXPECT_FLOAT_EQ(lighting::exposure_of_illuminance(below_join), 0.13333334f);
  // Second piece from 0.0032 on.
  EXPECT_TRUE(within_ulps(lighting::exposure_of_illuminance(0.0032f), 0.13323851f));
  EXPECT_TRUE(within_ulps(lighting::exposure_of_illuminance(1.0f), 43.0f * std::log(1.0f / 2.9f + 1.002f)));
  EXPECT_NEAR(lighting::exposure_of_illuminance(1.0f), 12.8f, 0.05f);
  // Both sides of 13.36 meet at 74.1472.
  EXPECT_NEAR(lighting::exposure_of_illuminance(std::nextafter(13.36f, 0.0f)), 74.1472f, 1e-3f);
  EXPECT_NEAR(lighting::exposure_of_illuminance(13.36f), 74.1472f, 1e-3f);
  // Third piece.
  EXPECT_TRUE(within_ulps(lighting::exposure_of_illuminance(20.0f), 12.2f * std::log(1100.0f)));
  EXPECT_NEAR(lighting::exposure_of_illuminance(20.0f), 85.4f, 0.05f);
  // NaN passes through all three pieces unchanged.
  EXPECT_TRUE(std::isnan(lighting::exposure_of_illuminance(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Exposure, OverridesIgnoreTheSky) {
  for (int hour : {0, 12}) {
    auto day = SkyState::from_builtin_checkpoint(ForceExposure::Day);
    auto night = SkyState::from_builtin_checkpoint(ForceExposure::Night);
    day.orbit.set_time_source([hour] { return ostrel_orbit::utc_time(2024, 3, 1, hour, 0, 0); });
    night.orbit.set_time_source([hour] { return ostrel_orbit::utc_time(2024, 3, 1, hour, 0, 0); });
    // The overrides give the same fixed values at midnight and noon.
    EXPECT_EQ(lighting::exposure(day), 100.0f);
    EXPECT_EQ(lighting::exposure(night), 0.0005f);
  }
}

// The maximum ambient value worked out in double precision from the
// built-in checkpoint's positions and the suns' constants, without the
// orbit library's sky queries or the lighting code.
double independent_max_ambient() {
  // Body 2's position is the viewpoint. For each sun, 0.25/pi/d2 is 1/(4 pi d^2), and the top
  // daylight factor 10^5.11 treats each sun as straight overhead.
  auto bytes = ostrel_orbit::base64_decode(ostrel_orbit::kBuiltinCheckpoint);
  auto cp = ostrel_orbit::AlbednaCheckpointData::decode(*bytes);
  const ostrel_orbit::OrbitalSystem constants;  // masses, luminosities, efficacies
  const auto& home = cp->position_meters[2];
  double sum = 0;
  for (size_t i : {0, 1}) {
    const auto& p = cp->position_meters[i];
    const double dx = p.x() - home.x(), dy = p.y() - home.y(), dz = p.z() - home.z();
    const double d2 = dx * dx + dy * dy + dz * dz;
    const auto& body = constants.bodies[i];
    const double e = double{body.luminous_efficacy} / 683.0 * double{body.luminosity} * 0.25 / M_PI / d2;
    sum += e / 219.22 * 0.2 * std::pow(10.0, 5.11);
  }
  return (sum + 0.002) / 179.0;
}

// True when no text with fewer significant digits reads back to v.
bool is_shortest(const std::string& text, float v) {
  // The digits in text are counted, less one when the text begins with "0.". That count is
  // compared with the fewest %g digits that read back to v. For 1234.5, five digits against five
  // gives true.
  size_t digits = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') ++digits;
  for (int p = 1; p < 9; ++p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) return static_cast<size_t>(p) >= digits - (text.find("0.") == 0 ? 1 : 0);
  }
  return true;
}

TEST(MaxAmbient, LineFromTheBuiltInCheckpoint) {
  const float value = lighting::max_ambient(SkyState::from_builtin_checkpoint(ForceExposure::None).orbit);
  const double expected = independent_max_ambient();
  // A relative tolerance of 2e-6 allows a few float ulps between the float and double
  // computations.
  EXPECT_NEAR(value, expected, expected * 2e-6);

  const std::string line = lighting::max_ambient_line(value);
  const std::string_view prefix = "Max ambient is ";
  ASSERT_TRUE(line.starts_with(prefix) && line.ends_with("\n")) << line;
  const std::string number = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  // Plain decimal digits with at most one point: no exponent, no sign.
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
  EXPECT_LE(std::count(number.begin(), number.end(), '.'), 1) << number;
  EXPECT_NE(number.front(), '.');
  EXPECT_NE(number.back(), '.');
  EXPECT_EQ(std::strtof(number.c_str(), nullptr), value) << number;  // reads back to the same f32
  EXPECT_TRUE(is_shortest(number, value)) << number;
}

TEST(MaxAmbient, ShortestTextWithoutExponent) {
  // A whole value prints without a point. 0.65999997 needs all eight digits to read back to the
  // same float.
  EXPECT_EQ(lighting::max_ambient_line(1.0f), "Max ambient is 1\n");
  EXPECT_EQ(lighting::max_ambient_line(0.65999997f), "Max ambient is 0.65999997\n");
  EXPECT_EQ(lighting::max_ambient_line(0.0001f), "Max ambient is 0.0001\n");
  EXPECT_EQ(lighting::max_ambient_line(1234.5f), "Max ambient is 1234.5\n");
}

TEST(SkyState, CreatePrintsTheLineOnceAndTakesTheOverride) {
  ClientConfig config;
  config.graphics.force_exposure = ForceExposure::Night;
  // The capture collects what SkyState::create writes to standard output.
  testing_support::StdoutCapture out;
  SkyState sky = SkyState::create(config);
  const std::string text = out.text();
  EXPECT_FALSE(sky.synchronized);
  EXPECT_EQ(sky.force_exposure, ForceExposure::Night);
  // Equality with exactly one line shows that create prints the line once and does nothing more.
  EXPECT_EQ(text, lighting::max_ambient_line(lighting::max_ambient(sky.orbit)));
  // The bodies and the date are the built-in checkpoint's.
  auto builtin = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
  EXPECT_EQ(sky.orbit.step_count, builtin.step_count);
  EXPECT_EQ(sky.orbit.date, builtin.date);
}

}  // namespace
}  // namespace ostrel_client
