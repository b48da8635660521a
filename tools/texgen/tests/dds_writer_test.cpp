/*
 * Checks the byte layout written by write_dds: the "DDS " magic, the 124-byte header, and the DX10
 * extension, which together put level data at offset 148. The data follows level by level, or face
 * by face for cube maps. It also checks how dds_level_size counts bytes for block and per-texel
 * formats.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "ostrel/texgen/dds_writer.hpp"

namespace ostrel_tools::texgen {
namespace {

// Copies four bytes in host order. DDS fields are little-endian, so the checks assume a
// little-endian host.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

TEST(DdsWriter, FlatTextureHeaderAndData) {
  std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(64, 1), std::vector<uint8_t>(16, 2), std::vector<uint8_t>(16, 3)};
  DdsDescription d{8, 8, 3, DxgiFormat::BC7_UNORM, false};
  auto f = write_dds(d, {levels});
  // Data size is 64 + 16 + 16: 2x2 BC7 blocks, then one block each for the 4x4 and 2x2 levels.
  ASSERT_EQ(f.size(), 148u + 96u);
  EXPECT_EQ(std::memcmp(f.data(), "DDS ", 4), 0);
  EXPECT_EQ(u32_at(f, 4), 124u);
  EXPECT_EQ(u32_at(f, 8) & 0x20000u, 0x20000u);  // mip-map count present
  EXPECT_EQ(u32_at(f, 8) & 0x80000u, 0x80000u);  // linear size present
  EXPECT_EQ(u32_at(f, 12), 8u);
  EXPECT_EQ(u32_at(f, 16), 8u);
  EXPECT_EQ(u32_at(f, 20), 64u);
  EXPECT_EQ(u32_at(f, 28), 3u);
  // The pixel-format struct is 32 bytes. Flag 0x4 marks a FourCC, and the FourCC "DX10" means the
  // extension header follows.
  EXPECT_EQ(u32_at(f, 76), 32u);
  EXPECT_EQ(u32_at(f, 80), 0x4u);
  EXPECT_EQ(std::memcmp(f.data() + 84, "DX10", 4), 0);
  EXPECT_EQ(u32_at(f, 112), 0u);
  // Extension fields: DXGI format 98 (BC7_UNORM), dimension 3 (2D texture), no misc flags, and an
  // array size of 1.
  EXPECT_EQ(u32_at(f, 128), 98u);
  EXPECT_EQ(u32_at(f, 132), 3u);
  EXPECT_EQ(u32_at(f, 136), 0u);
  EXPECT_EQ(u32_at(f, 140), 1u);
  // Levels are packed back to back: level 1 starts 64 bytes in, and level 2 starts 80 bytes in.
  EXPECT_EQ(f[148], 1);
  EXPECT_EQ(f[148 + 64], 2);
  EXPECT_EQ(f[148 + 80], 3);
}

TEST(DdsWriter, SingleChannelTextureCountsOneBytePerTexel) {
  // Font atlases: one channel, one level, any width and height.
  std::vector<uint8_t> texels(6 * 3);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i);
  auto f = write_dds(DdsDescription{6, 3, 1, DxgiFormat::R8_UNORM, false}, {{texels}});
  // A per-texel format needs no block rounding, so 6x3 gives 18 bytes.
  EXPECT_EQ(dds_level_size(DxgiFormat::R8_UNORM, 6, 3), 18u);
  ASSERT_EQ(f.size(), 148u + 18u);
  EXPECT_EQ(u32_at(f, 20), 18u);   // linear size of the top level
  EXPECT_EQ(u32_at(f, 28), 1u);    // one mip level
  EXPECT_EQ(u32_at(f, 108), 0x1000u);  // a plain texture: no mip-map caps
  EXPECT_EQ(u32_at(f, 128), 61u);  // R8_UNORM
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 148, f.end()), texels);
}

TEST(DdsWriter, CubeMapHasSixLayerBlocksInFaceOrder) {
  std::vector<std::vector<std::vector<uint8_t>>> faces;
  for (uint8_t i = 0; i < 6; ++i) faces.push_back({std::vector<uint8_t>(8, i)});
  auto f = write_dds(DdsDescription{4, 4, 1, DxgiFormat::BC1_UNORM_SRGB, true}, faces);
  ASSERT_EQ(f.size(), 148u + 48u);
  // 0x200 marks a cube map, and 0xFC00 sets all six face bits. Misc flag 0x4 at offset 136 marks a
  // texture cube.
  EXPECT_EQ(u32_at(f, 112), 0x200u | 0xFC00u);
  EXPECT_EQ(u32_at(f, 128), 72u);
  EXPECT_EQ(u32_at(f, 136), 0x4u);
  EXPECT_EQ(u32_at(f, 140), 6u);
  // Each face is one 8-byte BC1 block, stored face after face, so face i starts at 148 + 8i.
  for (uint8_t i = 0; i < 6; ++i) EXPECT_EQ(f[148 + 8 * i], i);
}

struct LevelSizeCase {
  DxgiFormat format;
  uint32_t w, h, expected;
};
void PrintTo(const LevelSizeCase& c, std::ostream* os) {
  *os << "dxgi" << static_cast<uint32_t>(c.format) << "_" << c.w << "x" << c.h;
}
class LevelSizes : public ::testing::TestWithParam<LevelSizeCase> {};
TEST_P(LevelSizes, CountsBlocksOrTexels) {
  const auto& c = GetParam();
  EXPECT_EQ(dds_level_size(c.format, c.w, c.h), c.expected);
}
// 512² BC7 is 128² blocks × 16 bytes. A 1x1 texture still takes a whole block. BC4 uses 8-byte
// blocks. 6x5 BC1 rounds up to 2x2 blocks. 3x2 RGBA8 is 4 bytes per texel.
INSTANTIATE_TEST_SUITE_P(All, LevelSizes,
                         ::testing::Values(LevelSizeCase{DxgiFormat::BC7_UNORM, 512, 512, 262144},
                                           LevelSizeCase{DxgiFormat::BC7_UNORM, 1, 1, 16},
                                           LevelSizeCase{DxgiFormat::BC4_UNORM, 512, 512, 131072},
                                           LevelSizeCase{DxgiFormat::BC1_UNORM_SRGB, 6, 5, 32},
                                           LevelSizeCase{DxgiFormat::R8G8B8A8_UNORM, 3, 2, 24}));

}  // namespace
}  // namespace ostrel_tools::texgen
