// Builds DDS files in memory for the reader and texture tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_render::testing {

// The defaults describe a 4x4 file with no payload. The chained setters adjust fields, and
// `bytes()` serialises them.
struct DdsSpec {
  uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
  uint32_t header_size = 124;
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t pitch_or_linear_size = 0;
  uint32_t depth = 0;
  uint32_t mip_map_count = 0;
  uint32_t pf_size = 32;
  uint32_t pf_flags = 0;
  char four_cc[4] = {0, 0, 0, 0};
  uint32_t rgb_bit_count = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  uint32_t caps2 = 0;
  // The extended header, written when set (and the FourCC is then "DX10").
  std::optional<uint32_t> dxgi;
  uint32_t resource_dimension = 3;
  uint32_t misc_flag = 0;
  uint32_t array_size = 1;
  uint32_t alpha_mode = 0;
  std::vector<uint8_t> data;
  const char* magic = "DDS ";

  // Sets a flag bit together with the count; `bytes()` writes `mip_map_count` whether or not the
  // bit is set.
  DdsSpec& mips(uint32_t n) {
    flags |= 0x20000;
    mip_map_count = n;
    return *this;
  }
  DdsSpec& linear_size(uint32_t n) {
    flags |= 0x80000;
    pitch_or_linear_size = n;
    return *this;
  }
  DdsSpec& fourcc(const char* code) {
    pf_flags |= 0x4;
    std::memcpy(four_cc, code, 4);
    return *this;
  }
  // Adds the FourCC bit. Because `dxgi` is then set, `bytes()` appends five more words after the
  // main header.
  DdsSpec& dx10(uint32_t format) {
    fourcc("DX10");
    dxgi = format;
    return *this;
  }
  // Overwrites `pf_flags` as a whole, so calling it after `fourcc` drops that bit, while `four_cc`
  // is still written.
  DdsSpec& rgb(uint32_t pf, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    pf_flags = pf;
    rgb_bit_count = bits;
    masks[0] = r, masks[1] = g, masks[2] = b, masks[3] = a;
    return *this;
  }
  DdsSpec& payload(size_t n, uint8_t fill = 0xAB) {
    data.assign(n, fill);
    return *this;
  }

  // Output is 4 magic bytes, then 31 header words (124 bytes), so 128 bytes by default, or 148
  // with `dxgi`, then the payload. `header_size` is written as given and never checked against
  // this.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    // Writes the least significant byte first: 124 becomes 7C 00 00 00.
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Copies exactly four bytes from `magic`, so a replacement must point to at least four.
    out.insert(out.end(), magic, magic + 4);
    put(header_size);
    put(flags);
    put(height);
    put(width);
    put(pitch_or_linear_size);
    put(depth);
    put(mip_map_count);
    for (int i = 0; i < 11; ++i) put(0);
    put(pf_size);
    put(pf_flags);
    out.insert(out.end(), four_cc, four_cc + 4);
    put(rgb_bit_count);
    for (uint32_t m : masks) put(m);
    put(0x1000);
    put(caps2);
    put(0);
    put(0);
    put(0);
    if (dxgi) {
      put(*dxgi);
      put(resource_dimension);
      put(misc_flag);
      put(array_size);
      put(alpha_mode);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
};

}  // namespace ostrel_render::testing
