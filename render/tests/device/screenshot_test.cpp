// The shared screenshot helper: region statistics on a small made-up image,
// the PPM reader's errors, and one capture of the test display.
#include "ostrel/render/testing/screenshot.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ostrel_render::testing {
namespace {

namespace fs = std::filesystem;

// 4 x 2: the left half red (200, 0, 0), the right half grey (50, 50, 50).
Screenshot two_halves() {
  Screenshot s;
  s.width = 4;
  s.height = 2;
  // Pixels are appended row by row, x inside y, three bytes each, so rgb ends up 4 * 2 * 3 = 24
  // bytes and pixel (x, y) starts at byte (y * 4 + x) * 3.
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const bool left = x < 2;
      s.rgb.insert(s.rgb.end(), {static_cast<uint8_t>(left ? 200 : 50), static_cast<uint8_t>(left ? 0 : 50),
                                 static_cast<uint8_t>(left ? 0 : 50)});
    }
  }
  return s;
}

TEST(Screenshot, RegionStatisticsClipToTheImage) {
  const Screenshot s = two_halves();
  // Each case gives a rectangle, the per-channel mean expected over its clipped area, and what
  // count_at_least with threshold 100 should return: the red pixels count and the grey ones do
  // not.
  struct Case {
    Rect r;
    std::array<double, 3> mean;
    size_t at_least_100;
  };
  // Whole image: red channel (4 * 200 + 4 * 50) / 8 = 125, green and blue (4 * 50) / 8 = 25. A
  // rectangle from -5 with width 7 clips to columns 0 and 1, the red half only; an empty or wholly
  // outside rectangle gives zeros.
  const Case cases[] = {
      {{0, 0, 4, 2}, {125, 25, 25}, 4},
      {{0, 0, 2, 2}, {200, 0, 0}, 4},
      {{-5, -5, 7, 100}, {200, 0, 0}, 4},  // reaches over the top and left edges
      {{3, 1, 10, 10}, {50, 50, 50}, 0},   // over the right and bottom edges
      {{4, 0, 2, 2}, {0, 0, 0}, 0},        // wholly outside
      {{1, 1, 0, 1}, {0, 0, 0}, 0},        // empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r.x << "," << c.r.y << " " << c.r.width << "x" << c.r.height);
    EXPECT_EQ(s.mean(c.r), c.mean);
    EXPECT_EQ(s.count_at_least(c.r, 100), c.at_least_100);
  }
  // Fractions of the picture: the right half.
  const Rect right = s.fraction(0.5, 0.0, 1.0, 1.0);
  // On the 4-pixel-wide image the fraction lands on column 2 with width 2, the grey half.
  EXPECT_EQ(right.x, 2);
  EXPECT_EQ(right.width, 2);
  EXPECT_EQ(right.height, 2);
  EXPECT_EQ(s.mean(right), (std::array<double, 3>{50, 50, 50}));
}

TEST(Screenshot, ReadPpmNamesWhatIsWrong) {
  // The process id in the directory name keeps parallel runs of this test apart.
  const fs::path dir = fs::temp_directory_path() / ("ostrel-screenshot-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so it closes and flushes before read_ppm opens the file.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  std::string error;
  EXPECT_FALSE(read_ppm(dir / "missing.ppm", error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // P3 is the ASCII variant, which the reader turns down with the named message.
  EXPECT_FALSE(read_ppm(write("ascii.ppm", "P3\n1 1\n255\n0 0 0\n"), error));
  EXPECT_NE(error.find("not an 8-bit binary PPM"), std::string::npos) << error;
  // The header promises 2 * 1 pixels, six bytes, but only three follow.
  EXPECT_FALSE(read_ppm(write("short.ppm", "P6\n2 1\n255\n\x01\x02\x03"), error));
  EXPECT_NE(error.find("short PPM"), std::string::npos) << error;
  auto good = read_ppm(write("good.ppm", "P6\n1 1\n255\n\x01\x02\x03"), error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->at(0, 0), (std::array<uint8_t, 3>{1, 2, 3}));
  fs::remove_all(dir);
}

TEST(Screenshot, TakesACropOfTheDisplayAndKeepsThePng) {
  const fs::path png = fs::path("screenshots") / "screenshot_helper.png";
  std::string error;
  // A 16 x 8 crop at (10, 20) should hold 16 * 8 * 3 = 384 bytes.
  auto shot = take_screenshot(png, error, Rect{10, 20, 16, 8});
  ASSERT_TRUE(shot) << error;
  EXPECT_EQ(shot->width, 16u);
  EXPECT_EQ(shot->height, 8u);
  EXPECT_EQ(shot->rgb.size(), 16u * 8u * 3u);
  EXPECT_EQ(shot->png, png);
  EXPECT_TRUE(fs::exists(png));
  // Only the PNG is kept; no .ppm of the same name is left beside it.
  EXPECT_FALSE(fs::exists(fs::path(png).replace_extension(".ppm")));
}

}  // namespace
}  // namespace ostrel_render::testing
