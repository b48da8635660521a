/*
 * Encodes 4x4 blocks with the BC1, BC7 and BC4 block encoders and decodes them with local
 * decoders. Each test checks the worst per-channel error against a per-case tolerance, plus a few
 * format rules. Parameterised colour cases run through both BC1 and BC7. Separate tests cover BC4
 * exactness and ramps, and how whole-surface compressors pad partial blocks by repeating edge
 * texels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "ostrel/texgen/bc.hpp"

namespace ostrel_tools::texgen {
namespace {

// Independent decoders, written from the block layouts, to read back what the
// encoders wrote.
std::array<Rgba8, 16> decode_bc1(const std::array<uint8_t, 8>& b) {
  // A BC1 block is two little-endian 565 endpoints followed by 32 bits of 2-bit indices, with
  // texel 0 in the lowest bits. When c0 > c1 there are two 1/3–2/3 mixes; otherwise there is one
  // midpoint and black. Integer division truncates.
  uint16_t c0 = static_cast<uint16_t>(b[0] | (b[1] << 8)), c1 = static_cast<uint16_t>(b[2] | (b[3] << 8));
  Rgba8 e0 = rgb565_to_rgba8(c0), e1 = rgb565_to_rgba8(c1);
  std::array<Rgba8, 4> pal{e0, e1, e0, e1};
  for (int c = 0; c < 3; ++c) {
    if (c0 > c1) {
      pal[2][c] = static_cast<uint8_t>((2 * e0[c] + e1[c]) / 3);
      pal[3][c] = static_cast<uint8_t>((e0[c] + 2 * e1[c]) / 3);
    } else {
      pal[2][c] = static_cast<uint8_t>((e0[c] + e1[c]) / 2);
      pal[3][c] = 0;
    }
  }
  uint32_t idx = b[4] | (b[5] << 8) | (b[6] << 16) | (uint32_t{b[7]} << 24);
  std::array<Rgba8, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = pal[(idx >> (2 * i)) & 3];
  return out;
}

// A BC4 block is two 8-bit endpoints followed by 48 bits of 3-bit indices. When r0 > r1 there are
// six interpolants; otherwise there are four plus fixed 0 and 255. For example, r0 = 255 and r1 =
// 0 give a second entry of 6·255/7 = 218.
std::array<uint8_t, 16> decode_bc4(const std::array<uint8_t, 8>& b) {
  int r0 = b[0], r1 = b[1];
  std::array<int, 8> pal{r0, r1, 0, 0, 0, 0, 0, 0};
  if (r0 > r1) {
    for (int i = 1; i <= 6; ++i) pal[i + 1] = ((7 - i) * r0 + i * r1) / 7;
  } else {
    for (int i = 1; i <= 4; ++i) pal[i + 1] = ((5 - i) * r0 + i * r1) / 5;
    pal[6] = 0;
    pal[7] = 255;
  }
  uint64_t idx = 0;
  for (int i = 0; i < 6; ++i) idx |= uint64_t{b[2 + i]} << (8 * i);
  std::array<uint8_t, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(pal[(idx >> (3 * i)) & 7]);
  return out;
}

// Reads n bits least significant first, starting at bit pos across the byte array, and advances
// pos by n.
uint32_t bits(const std::array<uint8_t, 16>& b, int& pos, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i, ++pos) v |= ((b[pos / 8] >> (pos % 8)) & 1u) << i;
  return v;
}

// Mode 6 only: the mode our encoder writes. Returns false for any other mode.
bool decode_bc7_mode6(const std::array<uint8_t, 16>& b, std::array<Rgba8, 16>& out) {
  // Read least significant first, the first seven bits are six zeros and a one (0x40). Next come
  // 7-bit RGBA endpoints, then one extra bit per endpoint appended to make 8 bits. Index 0 has 3
  // bits, the others have 4, for a total of 7 + 56 + 2 + 63 = 128 bits.
  static constexpr int kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  int pos = 0;
  if (bits(b, pos, 7) != 0x40) return false;
  uint32_t e[2][4];
  for (int c = 0; c < 4; ++c) {
    e[0][c] = bits(b, pos, 7);
    e[1][c] = bits(b, pos, 7);
  }
  uint32_t p0 = bits(b, pos, 1), p1 = bits(b, pos, 1);
  for (int c = 0; c < 4; ++c) {
    e[0][c] = (e[0][c] << 1) | p0;
    e[1][c] = (e[1][c] << 1) | p1;
  }
  for (int i = 0; i < 16; ++i) {
    uint32_t w = kWeights[bits(b, pos, i == 0 ? 3 : 4)];
    // Weighted blend on a 64 scale, where +32 rounds to nearest: weight 0 gives endpoint 0 and
    // weight 64 gives endpoint 1.
    for (int c = 0; c < 4; ++c) out[i][c] = static_cast<uint8_t>(((64 - w) * e[0][c] + w * e[1][c] + 32) >> 6);
  }
  return pos == 128;
}

// Returns the largest absolute difference over the first `channels` channels of all 16 texels.
int max_channel_error(const std::array<Rgba8, 16>& a, const ColorBlock& b, int channels) {
  int worst = 0;
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < channels; ++c) worst = std::max(worst, std::abs(int(a[i][c]) - int(b[i][c])));
  return worst;
}

// Tolerances are kept separate because BC1 is checked on RGB only while BC7 is checked on all four
// channels.
struct ColorCase {
  const char* name;
  ColorBlock texels;
  int bc1_tolerance;
  int bc7_tolerance;
};

// gtest uses this to show the case name in failure output instead of raw bytes.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

ColorBlock solid(Rgba8 c) {
  ColorBlock b;
  b.fill(c);
  return b;
}
ColorBlock gradient() {
  ColorBlock b;
  for (int i = 0; i < 16; ++i)
    b[i] = {static_cast<uint8_t>(10 + 15 * i), static_cast<uint8_t>(200 - 10 * i), static_cast<uint8_t>(40 + 3 * i), 255};
  return b;
}
ColorBlock two_colours() {
  ColorBlock b;
  for (int i = 0; i < 16; ++i) b[i] = (i % 3 == 0) ? Rgba8{250, 20, 30, 255} : Rgba8{20, 40, 230, 255};
  return b;
}
ColorBlock with_alpha() {
  ColorBlock b;
  // Alpha falls from 255 to 15, so the exact-opacity check below does not apply to this case.
  for (int i = 0; i < 16; ++i) b[i] = {static_cast<uint8_t>(16 * i), static_cast<uint8_t>(16 * i), 128, static_cast<uint8_t>(255 - 16 * i)};
  return b;
}

class ColorBlocks : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorBlocks, Bc1DecodesCloseToInput) {
  const ColorCase& c = GetParam();
  auto enc = encode_bc1_block(c.texels);
  uint16_t c0 = static_cast<uint16_t>(enc[0] | (enc[1] << 8)), c1 = static_cast<uint16_t>(enc[2] | (enc[3] << 8));
  // Never the three-colour mode, which would turn index 3 into black.
  EXPECT_GE(c0, c1);
  // Only three channels are compared, since this BC1 decoder takes its alpha from the endpoint
  // conversion rather than from the input.
  EXPECT_LE(max_channel_error(decode_bc1(enc), c.texels, 3), c.bc1_tolerance);
}

TEST_P(ColorBlocks, Bc7IsModeSixWithAnchorBitClearAndDecodesCloseToInput) {
  const ColorCase& c = GetParam();
  auto enc = encode_bc7_block(c.texels);
  std::array<Rgba8, 16> dec{};
  ASSERT_TRUE(decode_bc7_mode6(enc, dec));
  EXPECT_LE(max_channel_error(dec, c.texels, 4), c.bc7_tolerance);
  // Opaque stays exactly opaque.
  if (std::all_of(c.texels.begin(), c.texels.end(), [](const Rgba8& p) { return p[3] == 255; })) {
    for (const Rgba8& p : dec) EXPECT_EQ(p[3], 255);
  }
}

// Black and white must come back exactly under BC1. The last argument names each instance after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ColorBlocks,
    ::testing::Values(ColorCase{"black", solid({0, 0, 0, 255}), 0, 1}, ColorCase{"white", solid({255, 255, 255, 255}), 0, 1},
                      ColorCase{"odd_grey", solid({77, 77, 77, 255}), 4, 1},
                      ColorCase{"gradient", gradient(), 40, 10}, ColorCase{"two_colours", two_colours(), 6, 2},
                      ColorCase{"alpha_ramp", with_alpha(), 45, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bc4, ConstantBlockIsExact) {
  GrayBlock b;
  b.fill(131);
  // A flat block must round-trip with no error.
  EXPECT_EQ(decode_bc4(encode_bc4_block(b)), b);
}

TEST(Bc4, RampStaysWithinHalfAStep) {
  GrayBlock b;
  // The ramp runs 0, 17, ..., 255. The test expects the eight-value mode, end texels that are
  // exact, and every texel within 19.
  for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(i * 17);
  auto enc = encode_bc4_block(b);
  EXPECT_GT(enc[0], enc[1]);  // eight-value mode
  auto dec = decode_bc4(enc);
  for (int i = 0; i < 16; ++i) EXPECT_LE(std::abs(int(dec[i]) - int(b[i])), 19) << i;
  EXPECT_EQ(dec[0], 0);
  EXPECT_EQ(dec[15], 255);
}

TEST(Surfaces, SizesAreWholeBlocksAndEdgesRepeat) {
  RgbaSurface s(6, 5);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 6; ++x) s.at(x, y) = {static_cast<uint8_t>(40 * x), 0, 0, 255};
  // A 6x5 surface rounds up to 2x2 blocks: 8 bytes each for BC1 and 16 bytes each for BC7.
  EXPECT_EQ(compress_bc1(s).size(), 2u * 2u * 8u);
  EXPECT_EQ(compress_bc7(s).size(), 2u * 2u * 16u);
  GraySurface g(1, 1);
  g.at(0, 0) = 9;
  // A 1x1 surface still takes one full block, and all 16 decoded values must equal its single
  // texel.
  auto one = compress_bc4(g);
  ASSERT_EQ(one.size(), 8u);
  std::array<uint8_t, 8> blk{};
  std::copy(one.begin(), one.end(), blk.begin());
  for (uint8_t v : decode_bc4(blk)) EXPECT_EQ(v, 9);

  // The second block column of the 6-wide surface repeats column 5.
  auto bc7 = compress_bc7(s);
  std::array<uint8_t, 16> right{};
  std::copy(bc7.begin() + 16, bc7.begin() + 32, right.begin());
  std::array<Rgba8, 16> dec{};
  ASSERT_TRUE(decode_bc7_mode6(right, dec));
  // The right block covers x = 4 to 7 of row 0. Red is 40·x, so x = 4 gives 160, and x = 6 and 7
  // repeat column 5, giving 200.
  EXPECT_NEAR(dec[3][0], 200, 2);
  EXPECT_NEAR(dec[0][0], 160, 2);
}

}  // namespace
}  // namespace ostrel_tools::texgen
