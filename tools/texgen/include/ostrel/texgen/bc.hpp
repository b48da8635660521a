// Block encoders for the three compressed formats our textures use: BC1
// (opaque colour, 8 bytes per 4x4 block), BC4 (one channel, 8 bytes) and BC7
// (colour with alpha, 16 bytes; always written in mode 6, one subset with
// 7-bit endpoints plus a shared bit and 4-bit indices).
//
// Every encoder is a pure function of its input: no randomness, no threads,
// so the generated files are byte-identical from run to run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ostrel/texgen/surface.hpp"

namespace ostrel_tools::texgen {

using ColorBlock = std::array<Rgba8, 16>;   // 4x4 texels, row by row
using GrayBlock = std::array<uint8_t, 16>;  // 4x4 texels, row by row

std::array<uint8_t, 8> encode_bc1_block(const ColorBlock& texels);
std::array<uint8_t, 8> encode_bc4_block(const GrayBlock& texels);
std::array<uint8_t, 16> encode_bc7_block(const ColorBlock& texels);

// Whole surfaces, blocks row by row. Sides that are not multiples of four
// repeat their last row or column into the padding texels.
std::vector<uint8_t> compress_bc1(const RgbaSurface& surface);
std::vector<uint8_t> compress_bc4(const GraySurface& surface);
std::vector<uint8_t> compress_bc7(const RgbaSurface& surface);

// The palette a decoder builds from two RGB565 endpoints in four-colour mode.
Rgba8 rgb565_to_rgba8(uint16_t c);

}  // namespace ostrel_tools::texgen
