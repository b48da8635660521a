// Glyphs of one font face as single-channel signed distance fields, drawn by
// FreeType from the outlines (unhinted, so that every size scales alike).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel_tools::fontgen {

struct FaceRequest {
  uint32_t pixel_size = 32;  // em size in texels
  uint32_t spread = 4;       // texels of distance field around each outline
  // Characters the atlas must hold: a face without one of them is an error.
  std::vector<char32_t> required;
  // Characters taken when the face has them.
  std::vector<char32_t> optional;
};

struct GlyphBitmap {
  char32_t character = 0;
  // The distance field, `spread` texels on every side included; rows top
  // down. Texel 128 lies on the outline; larger is inside, and the value
  // changes by 128 over `spread` texels. Empty for a glyph without an
  // outline (the space).
  uint32_t width = 0;
  uint32_t rows = 0;
  std::vector<uint8_t> pixels;
  // Pen to the field's left edge, and baseline up to its top edge (y up),
  // spread included.
  int32_t left = 0;
  int32_t top = 0;
  float advance = 0;  // pen advance, texels
};

struct FaceRaster {
  std::string family;      // the face's own family and style names
  float line_height = 0;   // the face's line spacing, texels
  std::vector<GlyphBitmap> glyphs;  // required first, then optional, in request order
};

// False with a reason when the file cannot be read as a scalable face, when
// it lacks a required character, or when FreeType fails on a glyph.
bool rasterize_face(const std::filesystem::path& file, const FaceRequest& request, FaceRaster& out, std::string& error);

}  // namespace ostrel_tools::fontgen
