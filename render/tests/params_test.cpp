/*
 * Checks ParamsUBO in two ways: initial() must give an identity inverse projection, zeroed light
 * vectors and fixed tuning values, and each member must sit at the byte offset the shaders read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/render/params.hpp"

namespace ostrel_render {
namespace {

TEST(ParamsUboTest, InitialRecordHasTheStartingValues) {
  const ParamsUBO p = ParamsUBO::initial();
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) EXPECT_EQ(p.inv_projection[col * 4 + row], col == row ? 1.0f : 0.0f);
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(p.dlight_directions[i][c], 0.0f);
      EXPECT_EQ(p.dlight_irradiances[i][c], 0.0f);
    }
  EXPECT_EQ(p.bloom_strength, 0.65f);
  EXPECT_EQ(p.bloom_cliff, 0.7f);
  EXPECT_EQ(p.blur_level, 0.0f);
  EXPECT_EQ(p.ambient, 0.001f);
  EXPECT_EQ(p.white_level, 0.1f);
  EXPECT_EQ(p.tonemapper, 1);
}

// The bytes the shaders see: little-endian members at their std140 offsets.
TEST(ParamsUboTest, BytesLandAtTheSharedOffsets) {
  ParamsUBO p{};
  p.inv_projection[4] = 2.5f;  // column 1, row 0
  p.dlight_directions[1][2] = -0.75f;
  p.dlight_irradiances[0][1] = 3.0f;
  p.white_level = 0.125f;
  p.tonemapper = -7;
  unsigned char bytes[sizeof(ParamsUBO)];
  std::memcpy(bytes, &p, sizeof p);

  auto float_at = [&](size_t off) {
    float f;
    std::memcpy(&f, bytes + off, 4);
    return f;
  };
  // Worked offsets: inv_projection starts at 0, so float 4 is byte 16; dlight_directions starts at
  // 64 with 16-byte rows, so [1][2] is 64 + 16 + 8; dlight_irradiances starts at 96, so [0][1] is
  // 96 + 4.
  EXPECT_EQ(float_at(16), 2.5f);
  EXPECT_EQ(float_at(64 + 16 + 8), -0.75f);
  EXPECT_EQ(float_at(96 + 4), 3.0f);
  EXPECT_EQ(float_at(144), 0.125f);
  int32_t t;
  std::memcpy(&t, bytes + 148, 4);
  EXPECT_EQ(t, -7);
}

}  // namespace
}  // namespace ostrel_render
