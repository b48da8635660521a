// The client's four font atlases: for each, the metrics file
// fonts/<name>.bin and the texture textures/<name>.dds.zst.
//
// The texture is one R8_UNORM level (the text sampler reads texel
// coordinates, so there are no further levels), zstd-compressed DDS like the
// other textures. Each glyph's rectangle holds a signed distance field:
// texel value 128/255 lies on the outline, larger values inside; the value
// changes by 128/255 over `margin` texels, and the field reaches `margin`
// texels beyond the outline on every side. Free texels are 0 (far outside).
// The glyph metrics follow the text layout's rule: the quad of a glyph
// starts `margin` (scaled) left of the pen plus x offset, and its rectangle
// is `margin` taller than the glyph on top and below.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/fontgen/atlas_file.hpp"
#include "ostrel/fontgen/pack.hpp"
#include "ostrel/fontgen/rasterize.hpp"
#include "ostrel/texgen/generate.hpp"

namespace ostrel_tools::fontgen {

using texgen::AssetFile;

struct AtlasSettings {
  uint32_t pixel_size = 32;   // em size in texels
  uint32_t spread = 4;        // the atlas margin
  uint32_t atlas_width = 512;
  uint32_t gap = 1;           // free texels between rectangles
};

// One atlas: its name (file and texture name) and the face drawn into it.
struct AtlasSource {
  std::string name;
  std::filesystem::path face_file;
  // The face must also hold the characters of the calendar date.
  bool draws_date = false;
};

// The four atlases by font number: Gudea-Regular, Inconsolata-Regular
// (which also draws the date line), NotoSerif-LightItalic, Planewalker.
inline constexpr std::array<std::string_view, 4> kAtlasNames = {"Gudea-Regular", "Inconsolata-Regular",
                                                                "NotoSerif-LightItalic", "Planewalker"};
inline constexpr size_t kDateFont = 1;

// Printable ASCII, U+0020 to U+007E: every atlas holds all of it.
std::vector<char32_t> printable_ascii();
// The symbols of the calendar date line: division sign, double dagger,
// currency sign.
inline constexpr std::array<char32_t, 3> kDateCharacters = {U'\u00F7', U'\u2021', U'\u00A4'};

// The metrics of a rasterised face packed at `places`.
AtlasMetrics atlas_metrics(const std::string& name, const FaceRaster& face, const AtlasSettings& settings,
                           const std::vector<PackPlace>& places);

// Rasterises, packs and encodes one atlas; appends its two files.
bool build_atlas(const AtlasSource& source, const AtlasSettings& settings, std::vector<AssetFile>& out,
                 std::string& error);

}  // namespace ostrel_tools::fontgen
