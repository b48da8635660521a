/*
 * Builds the procedural assets: five lawn surface maps, a night-sky cube map and a terrain height
 * buffer. Each lawn map comes from one shared tiling height field and follows the same path:
 * mip_chain, then per-level 8-bit conversion, then BC7 or BC4 compression, then write_dds. The sky
 * is a single-level BC1 cube, and the terrain is raw 16-bit samples. generate_assets
 * zstd-compresses each result under a fixed relative path, in a fixed order. write_asset_files
 * then stores each one through a temporary file and a rename. The noise seeds are constants, and
 * the tests expect two runs to write identical bytes.
 */
#include "ostrel/texgen/generate.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "ostrel/texgen/bc.hpp"
#include "ostrel/texgen/compress.hpp"
#include "ostrel/texgen/dds_writer.hpp"
#include "ostrel/texgen/noise.hpp"
#include "ostrel/texgen/surface.hpp"

namespace ostrel_tools::texgen {
namespace {

// One zstd level is shared by every asset, so changing it changes every output file.
constexpr int kZstdLevel = 9;
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// Hermite ramp that is 0 at or below e0 and 1 at or above e1. For example, smoothstep(0.2, 0.8,
// 0.5) gives t = 0.5 and returns 0.5.
float smoothstep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
// Linear blend that returns a at t = 0 and b at t = 1. A t outside [0, 1] extrapolates.
float mix(float a, float b, float t) { return a + (b - a) * t; }

// The shared lawn height field: broad clumps plus fine blades, tiling.
FloatImage lawn_height(uint32_t n) {
  // One channel holding values in [0, 1], because fbm2 normalises its octave sum and the weights
  // 0.55 and 0.45 add up to 1.
  FloatImage h(n, n, 1);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      // Samples at texel centres, so for n = 4 column 0 maps to u = 0.125.
      float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
      float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
      // fbm2 repeats every base period over u in [0, 1), so both layers wrap at the texture edge
      // and the height field tiles.
      float clumps = fbm2(u, v, 8, 4, 11);
      float blades = fbm2(u, v, 64, 3, 23);
      h.at(x, y, 0) = 0.55f * clumps + 0.45f * blades;
    }
  return h;
}

// Reads channel 0 with toroidal wrap-around so the central differences work at the edges. The
// double modulo keeps negative coordinates in range: x = -1 with w = 16 gives -1 % 16 = -1, then
// (-1 + 16) % 16 = 15.
float wrapped(const FloatImage& img, int64_t x, int64_t y) {
  int64_t w = img.width, hgt = img.height;
  return img.at(static_cast<uint32_t>(((x % w) + w) % w), static_cast<uint32_t>(((y % hgt) + hgt) % hgt), 0);
}

// A list of mip levels from a level-0 picture.
std::vector<FloatImage> mip_chain(FloatImage top, bool renormalise_xyz) {
  std::vector<FloatImage> levels;
  uint32_t count = full_mip_count(top.width, top.height);
  levels.push_back(std::move(top));
  for (uint32_t k = 1; k < count; ++k) {
    FloatImage next = downsample(levels.back());
    // Averaging unit vectors shortens them, so the first three channels are rescaled back to
    // length 1. A zero vector is left as it is, which avoids a division by zero.
    if (renormalise_xyz) {
      for (uint32_t y = 0; y < next.height; ++y)
        for (uint32_t x = 0; x < next.width; ++x) {
          float vx = next.at(x, y, 0), vy = next.at(x, y, 1), vz = next.at(x, y, 2);
          float len = std::sqrt(vx * vx + vy * vy + vz * vz);
          if (len > 0.0f) next.at(x, y, 0) = vx / len, next.at(x, y, 1) = vy / len, next.at(x, y, 2) = vz / len;
        }
    }
    levels.push_back(std::move(next));
  }
  return levels;
}

// Srgb applies the sRGB curve. Unorm clamps linearly. SignedUnit maps [-1, 1] onto [0, 1] first,
// so -1, 0 and 1 become 0, 128 (127.5 rounded) and 255.
enum class Encoding { Srgb, Unorm, SignedUnit };

// Writes only channels 0 to 2, so img needs at least three channels.
RgbaSurface to_rgba(const FloatImage& img, Encoding enc) {
  RgbaSurface s(img.width, img.height);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        float v = img.at(x, y, c);
        s.at(x, y)[c] = enc == Encoding::Srgb ? linear_to_srgb8(v)
                        : enc == Encoding::Unorm ? unorm8(v)
                                                 : unorm8(v * 0.5f + 0.5f);
      }
  return s;
}

// Uses channel 0 only, quantised linearly to 0 to 255.
GraySurface to_gray(const FloatImage& img) {
  GraySurface s(img.width, img.height);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) s.at(x, y) = unorm8(img.at(x, y, 0));
  return s;
}

// Compresses each mip level to BC7 and wraps the list as a single layer. The level count in the
// header comes from the number of levels actually produced, and the final false marks the texture
// as not a cube.
std::vector<uint8_t> color_dds(const FloatImage& top, DxgiFormat format, Encoding enc, bool renormalise) {
  std::vector<std::vector<uint8_t>> levels;
  for (const FloatImage& level : mip_chain(top, renormalise)) levels.push_back(compress_bc7(to_rgba(level, enc)));
  DdsDescription d{top.width, top.height, static_cast<uint32_t>(levels.size()), format, false};
  return write_dds(d, {levels});
}

// Single-channel maps are never renormalised and are always stored as BC4_UNORM.
std::vector<uint8_t> gray_dds(const FloatImage& top) {
  std::vector<std::vector<uint8_t>> levels;
  for (const FloatImage& level : mip_chain(top, false)) levels.push_back(compress_bc4(to_gray(level)));
  DdsDescription d{top.width, top.height, static_cast<uint32_t>(levels.size()), DxgiFormat::BC4_UNORM, false};
  return write_dds(d, {levels});
}

// Direction through the centre of texel (x, y) of a cube face, faces in the
// order +X, -X, +Y, -Y, +Z, -Z, with the usual cube-map orientation.
void face_direction(int face, float u, float v, float out[3]) {
  switch (face) {
    case 0: out[0] = 1, out[1] = -v, out[2] = -u; break;
    case 1: out[0] = -1, out[1] = -v, out[2] = u; break;
    case 2: out[0] = u, out[1] = 1, out[2] = v; break;
    case 3: out[0] = u, out[1] = -1, out[2] = -v; break;
    case 4: out[0] = u, out[1] = -v, out[2] = 1; break;
    default: out[0] = -u, out[1] = -v, out[2] = -1; break;
  }
  float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  for (int i = 0; i < 3; ++i) out[i] /= len;
}

// Linear colour of the night sky in one direction: a dark background, a
// milky band along a tilted great circle with a brighter, warmer bulge, dust
// lanes along its middle and a sprinkling of faint stars.
void sky_color(const float d[3], uint32_t texel_id, float rgb[3]) {
  // Here n is the pole and is not unit length, so the dot product below is divided by its length.
  // That makes lat 0 exactly on the band's great circle.
  const float n[3] = {0.28f, 0.91f, 0.30f};  // band pole (normalised below)
  const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const float lat = (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / nl;  // sine of band latitude
  const float core[3] = {0.93f, -0.26f, 0.26f};                      // bulge direction (close to the band)
  float cd = 0.0f;
  for (int i = 0; i < 3; ++i) cd += d[i] * core[i];
  // cd is the cosine of the angle between d and the bulge direction, which is 1 when looking
  // straight at it.
  cd /= std::sqrt(core[0] * core[0] + core[1] * core[1] + core[2] * core[2]);

  float clouds = fbm3(d[0] * 6.0f, d[1] * 6.0f, d[2] * 6.0f, 5, 101);
  // A Gaussian in latitude whose factor falls to e^-1 at |lat| = 0.16, modulated by noise clouds
  // at six times the direction scale.
  float band = std::exp(-(lat * lat) / (0.16f * 0.16f)) * (0.35f + 0.9f * clouds);
  // Equals 1 at the bulge centre and e^-1 where cd = 0.94, so it is a tight spot on the band.
  float bulge = std::exp(-(1.0f - cd) / 0.06f) * (0.6f + 0.6f * clouds);
  // Darkens by up to 75% inside a very narrow strip (|lat| around 0.03), and only where the finer
  // noise rises above 0.35.
  float dust = 1.0f - 0.75f * std::exp(-(lat * lat) / (0.03f * 0.03f)) * smoothstep(0.35f, 0.7f, fbm3(d[0] * 14.0f, d[1] * 14.0f, d[2] * 14.0f, 3, 202));
  float glow = (0.05f * band + 0.09f * bulge) * dust;

  // Each channel adds a small dark base to the glow. A larger bulge shifts the tint from cool (R
  // 0.78, B 1.0) to warm (R 1.0, B 0.70).
  rgb[0] = 0.004f + glow * mix(0.78f, 1.0f, bulge);
  rgb[1] = 0.005f + glow * mix(0.84f, 0.88f, bulge);
  rgb[2] = 0.010f + glow * mix(1.0f, 0.70f, bulge);

  // The hash input is the texel's own id, so each star's place, brightness and tint are fixed for
  // a given texel and size.
  uint32_t h = hash32(texel_id * 2654435761U + 77U);
  if ((h & 1023U) < 3U) {  // about three stars per thousand texels
    // Bits 10 to 17 give brightness in 0.08 to 0.58, and bits 18 to 25 give the red-to-blue tint.
    float b = 0.08f + 0.5f * static_cast<float>((h >> 10) & 255U) / 255.0f;
    float tint = static_cast<float>((h >> 18) & 255U) / 255.0f;
    rgb[0] += b * mix(0.8f, 1.0f, tint);
    rgb[1] += b * 0.9f;
    rgb[2] += b * mix(1.0f, 0.75f, tint);
  }
}

// Appends (path, compressed bytes) to out. An empty result from zstd_compress counts as failure:
// error is set to the path plus the reason, and nothing is appended.
bool add_compressed(std::vector<AssetFile>& out, std::string path, const std::vector<uint8_t>& raw,
                    std::string& error) {
  std::string why;
  std::vector<uint8_t> z = zstd_compress(raw, kZstdLevel, &why);
  if (z.empty()) {
    error = "compressing " + path + ": " + why;
    return false;
  }
  out.push_back({std::move(path), std::move(z)});
  return true;
}

}  // namespace

// The normals, ambient occlusion and cavity maps all come from the one height field h, so they
// stay aligned with each other and with the albedo shading.
LawnDds make_lawn_dds(uint32_t n) {
  FloatImage h = lawn_height(n);
  FloatImage albedo(n, n, 3), normal(n, n, 3), ao(n, n, 1), rough(n, n, 1), cavity(n, n, 1);
  const float strength = 6.0f;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
      float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
      float hv = h.at(x, y, 0);
      int64_t ix = x, iy = y;
      // A central difference is half the gap between the two neighbours. Multiplying by n gives
      // the slope across the whole tile, and dividing by 64 gives the slope per 1/64 of the tile,
      // so the same field yields similar normals at any n.
      float dx = (wrapped(h, ix + 1, iy) - wrapped(h, ix - 1, iy)) * 0.5f * static_cast<float>(n) / 64.0f;
      float dy = (wrapped(h, ix, iy + 1) - wrapped(h, ix, iy - 1)) * 0.5f * static_cast<float>(n) / 64.0f;
      // Four-neighbour discrete Laplacian: positive in local hollows and negative on peaks.
      float lap = wrapped(h, ix + 1, iy) + wrapped(h, ix - 1, iy) + wrapped(h, ix, iy + 1) + wrapped(h, ix, iy - 1) - 4.0f * hv;

      // Broad dry patches from 4-period noise, fully dry where that noise is above 0.75.
      float dry = smoothstep(0.55f, 0.75f, fbm2(u, v, 4, 3, 37));
      float shade = smoothstep(0.2f, 0.8f, hv);
      // Linear albedo: height shades each channel from dark to light, then dryness pulls it toward
      // a straw colour. The sRGB encoding is applied later, in color_dds.
      albedo.at(x, y, 0) = mix(mix(0.040f, 0.150f, shade), 0.230f, dry);
      albedo.at(x, y, 1) = mix(mix(0.090f, 0.250f, shade), 0.210f, dry);
      albedo.at(x, y, 2) = mix(mix(0.018f, 0.050f, shade), 0.075f, dry);

      // A flat texel gives (0, 0, 1), stored through SignedUnit as (128, 128, 255).
      float nx = -dx * strength, ny = -dy * strength, nz = 1.0f;
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      normal.at(x, y, 0) = nx / len;
      normal.at(x, y, 1) = ny / len;
      normal.at(x, y, 2) = nz / len;

      // Runs from 0.45 at height 0 up to 1.0 at height 1.
      ao.at(x, y, 0) = 0.45f + 0.55f * std::sqrt(std::clamp(hv, 0.0f, 1.0f));
      rough.at(x, y, 0) = 0.72f + 0.22f * fbm2(u, v, 32, 2, 53) + 0.06f * dry;
      // Flat ground gives 0.75. Hollows brighten toward 1, and peaks reach 0 once lap ≤ -0.0625.
      cavity.at(x, y, 0) = std::clamp(0.75f + 12.0f * lap, 0.0f, 1.0f);
    }
  LawnDds out;
  out.albedo = color_dds(albedo, DxgiFormat::BC7_UNORM_SRGB, Encoding::Srgb, false);
  // The normal map is stored linearly (not sRGB), and its mip levels are renormalised.
  out.normal = color_dds(normal, DxgiFormat::BC7_UNORM, Encoding::SignedUnit, true);
  out.ao = gray_dds(ao);
  out.roughness = gray_dds(rough);
  out.cavity = gray_dds(cavity);
  return out;
}

// Each face gets size × size texels and only one mip level, compressed to BC1. The faces go to
// write_dds in the order +X, -X, +Y, -Y, +Z, -Z, with the cube flag set.
std::vector<uint8_t> make_sky_dds(uint32_t size) {
  std::vector<std::vector<std::vector<uint8_t>>> faces;
  for (int face = 0; face < 6; ++face) {
    RgbaSurface s(size, size);
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        // Texel centres mapped into [-1, 1]. With size 8, x = 0 gives -0.875.
        float u = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 1.0f;
        float v = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 1.0f;
        float d[3], rgb[3];
        face_direction(face, u, v, d);
        // This id is unique across all six faces, so no two texels share star hashes.
        sky_color(d, (static_cast<uint32_t>(face) * size + y) * size + x, rgb);
        for (int c = 0; c < 3; ++c) s.at(x, y)[c] = linear_to_srgb8(rgb[c]);
      }
    faces.push_back({compress_bc1(s)});
  }
  DdsDescription d{size, size, 1, DxgiFormat::BC1_UNORM_SRGB, true};
  return write_dds(d, faces);
}

// Produces kTerrainGrid² samples row by row. Each sample is 16 bits, little-endian, low byte
// first. Three sinusoids with periods of 193, 157, 311 and 97 samples are added to fbm bumps
// centred on 0.
std::vector<uint8_t> make_terrain_heights() {
  std::vector<uint8_t> out;
  out.reserve(size_t{kTerrainGrid} * kTerrainGrid * 2);
  for (uint32_t row = 0; row < kTerrainGrid; ++row)
    for (uint32_t col = 0; col < kTerrainGrid; ++col) {
      float c = static_cast<float>(col), r = static_cast<float>(row);
      float hills = 0.18f * std::sin(kTau * c / 193.0f + 0.7f) * std::cos(kTau * r / 157.0f) +
                    0.10f * std::sin(kTau * (c + r) / 311.0f) + 0.07f * std::cos(kTau * (c - 0.5f * r) / 97.0f);
      float bumps = fbm2(c / 512.0f, r / 512.0f, 6, 4, 71) - 0.5f;
      float h = 0.42f + hills + 0.16f * bumps;
      // h is clamped to [0, 1] and scaled to the full 16-bit range. For example, h = 0.42 gives
      // 27524.7, which rounds to 27525 (0x6B85), stored as bytes 0x85, 0x6B.
      auto v = static_cast<uint16_t>(std::lround(std::clamp(h, 0.0f, 1.0f) * 65535.0f));
      out.push_back(static_cast<uint8_t>(v & 0xff));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  return out;
}

// The tests index the assets by position, so this order matters. The && chain stops at the first
// compression failure, leaving any earlier entries in out; the sky and terrain are only built if
// everything before them succeeded.
bool generate_assets(std::vector<AssetFile>& out, std::string& error) {
  LawnDds lawn = make_lawn_dds(kLawnSize);
  return add_compressed(out, "textures/lawn_albedo_BC7.dds.zst", lawn.albedo, error) &&
         add_compressed(out, "textures/lawn_normal_BC7.dds.zst", lawn.normal, error) &&
         add_compressed(out, "textures/lawn_ao_BC4.dds.zst", lawn.ao, error) &&
         add_compressed(out, "textures/lawn_roughness_BC4.dds.zst", lawn.roughness, error) &&
         add_compressed(out, "textures/lawn_cavity_BC4.dds.zst", lawn.cavity, error) &&
         add_compressed(out, "textures/milkyway_cubemap_BC1.dds.zst", make_sky_dds(kSkyFaceSize), error) &&
         add_compressed(out, "buffers/sample_terrain.raw.zst", make_terrain_heights(), error);
}

// Nothing is written unless every asset was generated and compressed.
bool write_assets(const std::filesystem::path& dir, std::string& error) {
  std::vector<AssetFile> files;
  if (!generate_assets(files, error)) return false;
  return write_asset_files(dir, files, error);
}

// Processes files in order and returns at the first error with a message naming the path. Files
// written before the error stay on disk.
bool write_asset_files(const std::filesystem::path& dir, const std::vector<AssetFile>& files, std::string& error) {
  for (const AssetFile& f : files) {
    std::filesystem::path p = dir / f.relative_path;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec) {
      error = "creating " + p.parent_path().string() + ": " + ec.message();
      return false;
    }
    // Write to a temporary name and rename, so that an interrupted build
    // never leaves a half-written asset behind.
    std::filesystem::path tmp = p;
    tmp += ".tmp";
    {
      std::ofstream os(tmp, std::ios::binary | std::ios::trunc);
      os.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
      // A failed open also leaves the stream in a failed state, so this one check covers both an
      // open failure and a write failure.
      if (!os) {
        error = "writing " + tmp.string();
        return false;
      }
    }
    std::filesystem::rename(tmp, p, ec);
    if (ec) {
      error = "renaming " + tmp.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace ostrel_tools::texgen
