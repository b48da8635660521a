// Writes the seed corpora of the texture fuzzers: DDS files of the kinds the
// loader meets (block-compressed with levels, a cube map, legacy formats,
// a texture array) into <dir>/dds, and zstd files (those DDS files
// compressed, several frames in one file, an empty file) into <dir>/zstd.
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel/render/testing/dds_files.hpp"

namespace {

namespace fs = std::filesystem;
using ostrel_render::testing::DdsSpec;

bool write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
  const size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(n)) return {};
  out.resize(n);
  return out;
}

std::vector<std::pair<std::string, DdsSpec>> dds_seeds() {
  std::vector<std::pair<std::string, DdsSpec>> seeds;
  DdsSpec bc7;  // 16 x 16, five levels
  bc7.width = bc7.height = 16;
  bc7.dx10(98).mips(5).linear_size(256).payload(256 + 64 + 16 + 16 + 16);
  seeds.emplace_back("bc7_levels", bc7);
  DdsSpec cube;  // BC1, six faces of 8 x 8
  cube.width = cube.height = 8;
  cube.dx10(72).payload(6 * 32);
  cube.caps2 = 0x200 | 0xFC00;
  cube.misc_flag = 0x4;
  cube.array_size = 6;
  seeds.emplace_back("bc1_cube", cube);
  DdsSpec dxt5;
  dxt5.width = dxt5.height = 8;
  dxt5.fourcc("DXT5").payload(64);
  seeds.emplace_back("legacy_dxt5", dxt5);
  DdsSpec argb;  // A8R8G8B8
  argb.width = argb.height = 2;
  argb.rgb(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).payload(16);
  seeds.emplace_back("legacy_argb", argb);
  DdsSpec rgba_array;  // R8G8B8A8_UNORM, two layers of two levels
  rgba_array.width = rgba_array.height = 4;
  rgba_array.dx10(28).mips(2).payload(2 * (64 + 16));
  rgba_array.array_size = 2;
  seeds.emplace_back("rgba_array", rgba_array);
  DdsSpec pitch;  // uncompressed, size from the header's pitch
  pitch.width = 3;
  pitch.height = 2;
  pitch.flags |= 0x8;
  pitch.pitch_or_linear_size = 12;
  pitch.rgb(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0).payload(24);
  seeds.emplace_back("pitch", pitch);
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root / "dds");
  fs::create_directories(root / "zstd");
  bool ok = true;
  std::vector<uint8_t> two_frames;
  for (const auto& [name, spec] : dds_seeds()) {
    const std::vector<uint8_t> bytes = spec.bytes();
    const std::vector<uint8_t> compressed = compress(bytes);
    ok = ok && !compressed.empty();
    ok = ok && write(root / "dds" / (name + ".dds"), bytes);
    ok = ok && write(root / "zstd" / (name + ".dds.zst"), compressed);
    if (two_frames.size() < 2000) two_frames.insert(two_frames.end(), compressed.begin(), compressed.end());
  }
  ok = ok && write(root / "zstd" / "frames.zst", two_frames);
  ok = ok && write(root / "zstd" / "empty.zst", {});
  if (!ok) {
    std::fprintf(stderr, "could not write the seeds under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
