#include "ostrel/client/state/terrain.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>
#include <limits>

#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using testing_support::ScratchDir;

constexpr uint32_t N = Terrain::GRID_SIZE;

// A grid whose sample at (column, row) is given by f.
template <class F>
std::vector<uint8_t> grid_of(F f) {
  std::vector<uint8_t> d(Terrain::GRID_BYTES);
  for (uint32_t row = 0; row < N; ++row) {
    for (uint32_t col = 0; col < N; ++col) {
      uint16_t v = f(col, row);
      d[2 * (col + row * N)] = static_cast<uint8_t>(v & 0xFF);
      d[2 * (col + row * N) + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return d;
}

uint16_t pattern(uint32_t col, uint32_t row) { return static_cast<uint16_t>((col * 131 + row * 977) % 65536); }

float plain(float v) { return 30.0f - v / 2048.0f; }

std::vector<uint8_t> zstd(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out(ZSTD_compressBound(raw.size()));
  size_t n = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 1);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

TEST(TerrainHeight, SamplesAtGridPointsCornersAndEdges) {
  Terrain t(grid_of(pattern));
  // (x, z) -> column x + 256.5, row 256.5 - z.
  struct Case {
    float x, z;
    uint32_t col, row;
  } cases[] = {
      {0.5f, 0.5f, 257, 256},        // the Part's example
      {-256.5f, 256.5f, 0, 0},       // first corner: both bounds are on the grid
      {254.5f, 256.5f, 511, 0},      // last whole column below 512
      {-256.5f, -254.5f, 0, 511},    // last whole row below 512
      {254.5f, -254.5f, 511, 511},
      {-100.5f, 20.5f, 156, 236},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.height(c.x, c.z), plain(static_cast<float>(pattern(c.col, c.row)))) << c.x << ", " << c.z;
  }
}

TEST(TerrainHeight, ExtremeSamplesAndTheExactFormula) {
  Terrain zero(grid_of([](uint32_t, uint32_t) { return uint16_t{0}; }));
  Terrain top(grid_of([](uint32_t, uint32_t) { return uint16_t{65535}; }));
  EXPECT_EQ(zero.height(0.5f, 0.5f), 30.0f);
  EXPECT_EQ(top.height(0.5f, 0.5f), -1.9995117f);
  // A flat grid is flat between samples too, up to the rounding of the
  // weighted mean.
  EXPECT_NEAR(top.height(10.3f, -7.9f), -1.9995117f, 1e-5f);
}

TEST(TerrainHeight, BetweenSamples) {
  // Column-only slope: v = 100 * column.
  Terrain t(grid_of([](uint32_t col, uint32_t) { return static_cast<uint16_t>(col * 100); }));
  // Halfway along a row: the plain mean of the two samples.
  EXPECT_EQ(t.height(0.0f, 0.5f), plain((25600.0f + 25700.0f) / 2.0f));
  // A quarter along: inverse squared distances 16 and 16/9 weigh 9:1.
  const float a = 1.0f / (0.25f * 0.25f), b = 1.0f / (0.75f * 0.75f);
  EXPECT_EQ(t.height(-0.25f, 0.5f), (((a * 25600.0f + b * 25700.0f) / (a + b)) + 4096.0f) * (-1.0f / 2048.0f) + 32.0f);
  // Halfway along a column (row fractional, column whole) on this grid: the
  // two rows hold equal values.
  EXPECT_EQ(t.height(0.5f, 0.0f), plain(25700.0f));
  // The exact centre of a cell: all four weights are equal.
  Terrain p(grid_of(pattern));
  const float w = 1.0f / (0.5f * 0.5f + 0.5f * 0.5f);
  const float lm = static_cast<float>(pattern(257, 256)), rm = static_cast<float>(pattern(258, 256));
  const float lt = static_cast<float>(pattern(257, 257)), rt = static_cast<float>(pattern(258, 257));
  const float mean = (w * rt + ((w * rm + w * lm) + w * lt)) / (((w + w) + w) + w);
  EXPECT_EQ(p.height(1.0f, 0.0f), (mean + 4096.0f) * (-1.0f / 2048.0f) + 32.0f);
}

TEST(TerrainHeight, OffTheGridAndNotANumberGiveTheOutsideHeight) {
  Terrain t(grid_of([](uint32_t, uint32_t) { return uint16_t{65535}; }));
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float off[][2] = {
      {255.5f, 0.0f},     // x = 255.5 is the first x off the grid
      {0.0f, -255.5f},    // z = -255.5 is off the grid
      {-256.50003f, 0.0f}, {0.0f, 256.50003f},
      {1e9f, 1e9f},       {-1e9f, 0.0f},
      {nan, 0.0f},        {0.0f, nan},      {nan, nan},
      {inf, 0.0f},        {-inf, 0.0f},     {0.0f, inf},     {0.0f, -inf},
  };
  for (const auto& p : off) EXPECT_EQ(t.height(p[0], p[1]), Terrain::OUTSIDE_HEIGHT) << p[0] << ", " << p[1];
  // Just inside both far edges the last row and column are read.
  EXPECT_LT(t.height(255.49f, -255.49f), 0.0f);
}

TEST(TerrainLoad, ReadsTheGridFromACompressedBuffer) {
  ScratchDir dir("terrain");
  auto raw = grid_of(pattern);
  auto with_tail = raw;
  with_tail.insert(with_tail.end(), 1000, 0xAB);  // bytes after the grid are accepted
  dir.write("buffers/sample_terrain.raw.zst", zstd(with_tail));
  auto t = Terrain::load(dir.path(), "sample_terrain");
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t->data(), raw);
  EXPECT_EQ(t->height(0.5f, 0.5f), plain(static_cast<float>(pattern(257, 256))));
}

TEST(TerrainLoad, BadFilesAreIoErrorsWithTheReadersTexts) {
  ScratchDir dir("terrain_bad");
  auto full = zstd(grid_of(pattern));
  std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(full.size() / 2));
  std::vector<uint8_t> garbage(200, 0x5A);
  std::vector<uint8_t> short_grid(Terrain::GRID_BYTES - 1, 7);
  dir.write("buffers/cut.raw.zst", cut);
  dir.write("buffers/garbage.raw.zst", garbage);
  dir.write("buffers/short.raw.zst", zstd(short_grid));
  dir.write("buffers/empty.raw.zst", {});
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"missing", "No such file or directory (os error 2)"},
      {"cut", "incomplete frame"},
      {"garbage", "Unknown frame descriptor"},
      {"short", "failed to fill whole buffer"},
      {"empty", "failed to fill whole buffer"},
  };
  for (const Case& c : cases) {
    auto t = Terrain::load(dir.path(), c.name);
    ASSERT_FALSE(t.ok()) << c.name;
    EXPECT_EQ(t.error().kind().tag(), ClientErrorKind::Tag::Io) << c.name;
    EXPECT_EQ(t.error().display(), c.text) << c.name;
  }
}

TEST(TerrainLoad, TheGeneratedTerrainLoads) {
  auto t = Terrain::load(testing_support::generated_assets(), "sample_terrain");
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t->data().size(), Terrain::GRID_BYTES);
  float h = t->height(0.0f, 0.0f);
  EXPECT_TRUE(h <= 30.0f && h >= -2.0f) << h;
}

}  // namespace
}  // namespace ostrel_client
