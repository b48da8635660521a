/*
 * Tests the star file layout, the conversion from magnitude to light, the catalogue's spread,
 * power law and reproducibility, and the built generator run as a child process. The process tests
 * need the OSTREL_STARGEN_PROGRAM macro naming the executable and a shell for std::system. They
 * write into a per-process temporary directory and remove it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel/stargen/catalogue.hpp"
#include "ostrel/stargen/star_file.hpp"

namespace ostrel_stargen {
namespace {

namespace fs = std::filesystem;

// Inverts star_light: it turns the summed components back into lux and takes -2.5 log10 of the
// ratio to a magnitude-0 star, so a star of magnitude 0 gives 0.
double magnitude_of(const Star& s) {
  const double lux = (double(s.light[0]) + s.light[1] + s.light[2]) * kLuxPerSceneUnit;
  return -2.5 * std::log10(lux / kMagnitudeZeroLux);
}

TEST(StarFile, CountThenTwentyFourBytesPerStarLittleEndian) {
  const std::vector<Star> stars = {{{0.0f, 0.0f, 1.0f}, {1.0f, -2.0f, 0.5f}}, {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
  const std::vector<uint8_t> f = encode_star_file(stars);
  // The 8-byte count plus 24 bytes per star; only the count and the first star are compared byte
  // by byte.
  ASSERT_EQ(f.size(), 8u + 2 * 24);
  const std::vector<uint8_t> head(f.begin(), f.begin() + 8 + 24);
  const std::vector<uint8_t> expected = {
      2,    0,    0,    0,    0, 0, 0, 0,  // u64 count
      0,    0,    0,    0,                 // 0.0
      0,    0,    0,    0,                 // 0.0
      0x00, 0x00, 0x80, 0x3F,              // 1.0
      0x00, 0x00, 0x80, 0x3F,              // 1.0
      0x00, 0x00, 0x00, 0xC0,              // -2.0
      0x00, 0x00, 0x00, 0x3F,              // 0.5
  };
  EXPECT_EQ(head, expected);
  // An empty list still writes the eight-byte zero count.
  EXPECT_EQ(encode_star_file({}), std::vector<uint8_t>(8, 0));
}

TEST(StarLight, ComponentsAddUpToTheMagnitudesLightAndFollowTheTemperature) {
  for (double m : {-1.0, 0.0, 2.5, 6.5}) {
    const auto l = star_light(m, 5800);
    const double sum = double(l[0]) + l[1] + l[2];
    EXPECT_NEAR(sum, kMagnitudeZeroLux * std::pow(10.0, -0.4 * m) / kLuxPerSceneUnit, sum * 1e-6) << m;
  }
  // Five magnitudes are a factor of 100.
  const auto a = star_light(0.0, 5800), b = star_light(5.0, 5800);
  // At one temperature each component has the same share, so the green ratio is 10^(0.4 x 5) =
  // 100.
  EXPECT_NEAR(a[1] / b[1], 100.0, 1e-3);
  // Cool stars are red, hot ones blue; none has negative light, not even
  // at the coolest temperature, where the colour conversion gives some.
  const auto red = star_light(0.0, 1667), blue = star_light(0.0, 20000);
  EXPECT_GT(red[0], red[2]);
  EXPECT_GT(blue[2], blue[0]);
  for (float v : red) EXPECT_GE(v, 0.0f);
}

TEST(Catalogue, AFewThousandUnitDirectionsSpreadOverTheSphere) {
  const std::vector<Star> stars = generate_catalogue({});
  ASSERT_EQ(stars.size(), 6000u);
  int octants[8] = {};
  for (const Star& s : stars) {
    const float* d = s.direction.data();
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-6f);
    // Bit 0 is x > 0, bit 1 is y > 0 and bit 2 is z > 0; for example (0.5, -0.2, 0.8) lands in
    // octant 1 | 0 | 4 = 5.
    octants[(d[0] > 0) | (d[1] > 0) << 1 | (d[2] > 0) << 2]++;
    for (float v : s.light) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(v, 0.0f);
    }
  }
  // About 750 each (binomial standard deviation about 26).
  for (int n : octants) EXPECT_NEAR(n, 750, 130);
}

TEST(Catalogue, MagnitudesFollowTheNightSkysPowerLaw) {
  const std::vector<Star> stars = generate_catalogue({});
  std::vector<double> m;
  for (const Star& s : stars) m.push_back(magnitude_of(s));
  // u lies in (0, 1], so log10(u) <= 0 and no magnitude is fainter than 6.5; the slack absorbs
  // float rounding of the stored light.
  EXPECT_LE(*std::max_element(m.begin(), m.end()), 6.5 + 1e-4);
  const double brightest = *std::min_element(m.begin(), m.end());
  // With 6000 draws the smallest u is near 1/6000, giving about 6.5 - 2 x 3.78 = -1.06, well
  // inside these bounds.
  EXPECT_GT(brightest, -3.0);
  EXPECT_LT(brightest, 0.5);
  // N(< m) = 6000 x 10^(0.5 (m - 6.5)): about 19 brighter than 1.5, about
  // 600 brighter than 4.5.
  const auto brighter = [&](double limit) { return std::count_if(m.begin(), m.end(), [&](double v) { return v < limit; }); };
  EXPECT_NEAR(brighter(1.5), 19, 12);
  EXPECT_NEAR(brighter(4.5), 600, 80);
}

TEST(Catalogue, SameSeedSameStarsOtherSeedOtherStars) {
  CatalogueSettings s;
  s.count = 50;
  EXPECT_EQ(generate_catalogue(s), generate_catalogue(s));
  CatalogueSettings t = s;
  t.seed = s.seed + 1;
  EXPECT_NE(generate_catalogue(s), generate_catalogue(t));
  // A longer catalogue starts with the shorter one.
  CatalogueSettings longer = s;
  longer.count = 60;
  const auto l = generate_catalogue(longer);
  // Each star uses exactly five draws (z, longitude, magnitude and two for temperature), so star i
  // does not depend on the count.
  EXPECT_EQ(std::vector<Star>(l.begin(), l.begin() + 50), generate_catalogue(s));
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A missing file reads as an empty vector, which then fails the size check.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(StarGenerator, WritesTheSameFileOnEveryRunAndNothingElse) {
  // The pid keeps concurrent runs apart, and remove_all clears anything left from an earlier run
  // that had the same pid.
  const fs::path base = fs::temp_directory_path() / ("ostrel-stargen-test-" + std::to_string(::getpid()));
  fs::remove_all(base);
  for (const char* run : {"a", "b"}) {
    // Both paths are quoted so that they may contain spaces.
    const std::string cmd = std::string("\"") + OSTREL_STARGEN_PROGRAM + "\" \"" + (base / run).string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  const auto a = read_file(base / "a" / "meshes" / "star" / "star_vertices.bin");
  const auto b = read_file(base / "b" / "meshes" / "star" / "star_vertices.bin");
  EXPECT_EQ(a.size(), 8u + 6000 * 24);
  EXPECT_EQ(a, b);
  // The program's bytes must equal the default catalogue encoded in this process.
  EXPECT_EQ(a, encode_star_file(generate_catalogue({})));
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(base / "a"))
    if (e.is_regular_file()) ++count;
  // Only one regular file exists under the output, so no temporary file is left behind.
  EXPECT_EQ(count, 1u);
  fs::remove_all(base);
}

TEST(StarGenerator, RefusesAMissingArgument) {
  // No argument is given and stderr is discarded; the usage exit status 2 is expected.
  const std::string cmd = std::string("\"") + OSTREL_STARGEN_PROGRAM + "\" 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace ostrel_stargen
