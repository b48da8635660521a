/*
 * build_atlas makes one font atlas. It requests printable ASCII plus the date symbols from the
 * rasteriser, packs the glyph rectangles and copies each distance field into a zero-filled R8
 * texel grid. It then wraps the grid as a one-level DDS, zstd-compresses it, and appends the
 * metrics file and the texture. atlas_metrics turns the rasterised glyphs and their packed places
 * into the metrics that text layout reads. Glyphs, pack sizes and places share one index
 * throughout.
 */
#include "ostrel/fontgen/generate.hpp"

#include <algorithm>

#include "ostrel/texgen/compress.hpp"
#include "ostrel/texgen/dds_writer.hpp"

namespace ostrel_tools::fontgen {

std::vector<char32_t> printable_ascii() {
  std::vector<char32_t> out;
  for (char32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
  return out;
}

AtlasMetrics atlas_metrics(const std::string& name, const FaceRaster& face, const AtlasSettings& settings,
                           const std::vector<PackPlace>& places) {
  AtlasMetrics m;
  m.font_name = name;
  m.line_height = face.line_height;
  m.fontsize = static_cast<float>(settings.pixel_size);
  m.margin = static_cast<float>(settings.spread);
  const float spread = m.margin;
  for (size_t i = 0; i < face.glyphs.size(); ++i) {
    const GlyphBitmap& g = face.glyphs[i];
    AtlasGlyph a;
    a.character = g.character;
    a.advance = g.advance;
    // A glyph without a field, such as the space, keeps a zero rectangle and zero offsets and
    // carries only its advance.
    if (g.width != 0 && g.rows != 0) {
      a.x = static_cast<float>(places[i].x);
      a.y = static_cast<float>(places[i].y);
      a.width = static_cast<float>(g.width);
      a.height = static_cast<float>(g.rows);
      // The field's edges lie `spread` beyond the glyph's own.
      a.x_offset = static_cast<float>(g.left) + spread;
      // Example: rows 30, top 26 and spread 4 give 30 - 26 - 4 = 0, so the glyph's bottom sits on
      // the baseline.
      a.y_offset = static_cast<float>(static_cast<int32_t>(g.rows) - g.top) - spread;
    }
    m.glyphs.push_back(a);
  }
  return m;
}

bool build_atlas(const AtlasSource& source, const AtlasSettings& settings, std::vector<AssetFile>& out,
                 std::string& error) {
  FaceRequest request;
  request.pixel_size = settings.pixel_size;
  request.spread = settings.spread;
  request.required = printable_ascii();
  // The date symbols are required only for the font that draws the date; other faces may lack them
  // and still build.
  for (char32_t c : kDateCharacters) (source.draws_date ? request.required : request.optional).push_back(c);
  FaceRaster face;
  if (!rasterize_face(source.face_file, request, face, error)) return false;

  std::vector<PackSize> sizes;
  // Empty glyphs pass 0x0 sizes, so sizes stay index-aligned with face.glyphs.
  for (const GlyphBitmap& g : face.glyphs) sizes.push_back(PackSize{g.width, g.rows});
  auto packing = pack_shelves(sizes, settings.atlas_width, settings.gap);
  if (!packing) {
    error = source.name + ": a glyph is wider than the atlas";
    return false;
  }

  const uint32_t w = settings.atlas_width, h = packing->height;
  // Zero fills the free texels, which the field reads as far outside.
  std::vector<uint8_t> texels(static_cast<size_t>(w) * h, 0);
  for (size_t i = 0; i < face.glyphs.size(); ++i) {
    const GlyphBitmap& g = face.glyphs[i];
    const PackPlace p = packing->places[i];
    for (uint32_t r = 0; r < g.rows; ++r) {
      // Bitmap row r lands at atlas row p.y + r, column p.x. A zero-width glyph copies nothing.
      std::copy_n(g.pixels.begin() + static_cast<ptrdiff_t>(r) * g.width, g.width,
                  texels.begin() + static_cast<ptrdiff_t>(p.y + r) * w + p.x);
    }
  }

  auto dds = texgen::write_dds(texgen::DdsDescription{w, h, 1, texgen::DxgiFormat::R8_UNORM, false}, {{texels}});
  std::string zerror;
  // An empty result means compression failed, with the reason in zerror.
  auto packed = texgen::zstd_compress(dds, 19, &zerror);
  if (packed.empty()) {
    error = source.name + ": compressing the texture: " + zerror;
    return false;
  }
  out.push_back(AssetFile{"fonts/" + source.name + ".bin",
                          encode_atlas(atlas_metrics(source.name, face, settings, packing->places))});
  out.push_back(AssetFile{"textures/" + source.name + ".dds.zst", std::move(packed)});
  return true;
}

}  // namespace ostrel_tools::fontgen
