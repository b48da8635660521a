/*
 * Draws a face's glyphs as signed distance fields with FreeType. rasterize_face starts the
 * library, sets the SDF spread on it, opens and sizes the face, and records the family name and
 * line height. It then takes the required characters, then the optional ones, each through
 * render_glyph. render_glyph loads the unhinted outline, renders it in SDF mode and copies the
 * gray bitmap rows top down. The unique_ptr holders free the face and library on every return
 * path. Failures go out through the error string, prefixed with the file name.
 */
#include "ostrel/fontgen/rasterize.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdio>
#include <memory>

namespace ostrel_tools::fontgen {
namespace {

struct LibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// Falls back to the numeric code when FreeType gives no text for an error.
std::string ft_text(FT_Error e) {
  const char* s = FT_Error_String(e);
  return s != nullptr ? s : "FreeType error " + std::to_string(e);
}

// Example: 0x20 gives "U+0020", and 0x2021 gives "U+2021".
std::string char_name(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Renders one character; false with a reason on a FreeType failure.
bool render_glyph(FT_Face face, char32_t c, FT_UInt index, GlyphBitmap& out, std::string& error) {
  out.character = c;
  // FT_LOAD_NO_BITMAP keeps embedded bitmaps from replacing the outline the SDF renderer needs.
  if (FT_Error e = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
    error = "loading " + char_name(c) + ": " + ft_text(e);
    return false;
  }
  FT_GlyphSlot slot = face->glyph;
  // The unhinted advance in 16.16 texels keeps its fraction.
  out.advance = static_cast<float>(static_cast<double>(slot->linearHoriAdvance) / 65536.0);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
    error = char_name(c) + " has no outline";
    return false;
  }
  // No contours leaves width, rows and pixels empty, and atlas_metrics relies on that.
  if (slot->outline.n_contours == 0) return true;  // nothing to draw (the space)
  if (FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF)) {
    error = "rendering " + char_name(c) + ": " + ft_text(e);
    return false;
  }
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
    error = "rendering " + char_name(c) + ": not an 8-bit field";
    return false;
  }
  out.width = bm.width;
  out.rows = bm.rows;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.pixels.resize(static_cast<size_t>(bm.width) * bm.rows);
  for (uint32_t r = 0; r < bm.rows; ++r) {
    // A negative pitch means rows are stored bottom up, so row r is read from the end to keep the
    // output top down.
    const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch
                                             : bm.buffer + static_cast<ptrdiff_t>(bm.rows - 1 - r) * -bm.pitch;
    std::copy(row, row + bm.width, out.pixels.begin() + static_cast<ptrdiff_t>(r) * bm.width);
  }
  return true;
}

}  // namespace

bool rasterize_face(const std::filesystem::path& file, const FaceRequest& request, FaceRaster& out, std::string& error) {
  FT_Library raw_lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&raw_lib)) {
    error = "starting FreeType: " + ft_text(e);
    return false;
  }
  LibraryPtr lib(raw_lib);
  FT_Int spread = static_cast<FT_Int>(request.spread);
  // The spread is a library property, set once before any glyph is rendered, and applies to every
  // render.
  if (FT_Error e = FT_Property_Set(lib.get(), "sdf", "spread", &spread)) {
    error = "setting the distance-field spread: " + ft_text(e);
    return false;
  }
  FT_Face raw_face = nullptr;
  if (FT_Error e = FT_New_Face(lib.get(), file.c_str(), 0, &raw_face)) {
    error = "opening " + file.string() + ": " + ft_text(e);
    return false;
  }
  FacePtr face(raw_face);
  if (!FT_IS_SCALABLE(face)) {
    error = file.string() + " is not a scalable face";
    return false;
  }
  if (FT_Error e = FT_Set_Pixel_Sizes(face.get(), 0, request.pixel_size)) {
    error = "sizing " + file.string() + ": " + ft_text(e);
    return false;
  }
  // Clears results from earlier calls; a failure below can still leave some glyphs behind.
  out = FaceRaster{};
  out.family = std::string(face->family_name != nullptr ? face->family_name : "") + " " +
               (face->style_name != nullptr ? face->style_name : "");
  // The design's line spacing, unrounded.
  out.line_height = static_cast<float>(static_cast<double>(face->height) * request.pixel_size / face->units_per_EM);

  auto take = [&](char32_t c, bool required) {
    FT_UInt index = FT_Get_Char_Index(face.get(), c);
    // Index 0 means the face has no glyph for the character.
    if (index == 0) {
      // A missing optional character is skipped, and the remaining glyphs keep request order.
      if (!required) return true;
      error = file.string() + " has no glyph for " + char_name(c);
      return false;
    }
    GlyphBitmap g;
    if (!render_glyph(face.get(), c, index, g, error)) {
      // render_glyph's reason is prefixed with the file name so a failure names the face.
      error = file.string() + ": " + error;
      return false;
    }
    out.glyphs.push_back(std::move(g));
    return true;
  };
  for (char32_t c : request.required)
    if (!take(c, true)) return false;
  for (char32_t c : request.optional)
    if (!take(c, false)) return false;
  return true;
}

}  // namespace ostrel_tools::fontgen
