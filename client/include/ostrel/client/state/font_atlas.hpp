// One font's metrics, read from its atlas file fonts/<name>.bin: the binary
// codec's encoding (little-endian, no header) of the font name, line height,
// font size, margin and a map from character to glyph.
//
// The reader takes bytes as it needs them, so a stated name length or entry
// count larger than the rest of the file ends with the end-of-data error
// instead of an allocation of that size, and nothing after the last entry is
// read. It depends on nothing but the foundation, so that it can be fuzzed
// on its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ostrel/base/codec.hpp"
#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"

namespace ostrel_client {

// A glyph's rectangle in the atlas texture, texels, y down.
struct GlyphRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const GlyphRect&) const = default;
};

struct Glyph {
  GlyphRect rect;
  // Pen to the rectangle's left edge, texels.
  float x_offset = 0;
  // Pen advance after the glyph, texels.
  float advance = 0;
  // Baseline to the rectangle's bottom edge, texels, y down.
  float y_offset = 0;
  bool operator==(const Glyph&) const = default;
};

// Where the reader takes its bytes from.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Up to out.size() bytes; 0 only at the end of the data.
  virtual ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) = 0;
};

// An open file descriptor (not owned), read through a small buffer.
class FdInput final : public ByteInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override;

 private:
  int fd_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096);
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Bytes in memory.
class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override;

 private:
  std::span<const uint8_t> bytes_;
};

// Why bytes in the codec's encoding could not be read from a ByteInput: the
// codec's error ("io error: failed to fill whole buffer", "string is not
// valid utf8: ...", "char is not valid"), or the system's error of a failed
// read.
using ByteReadError = std::variant<ostrel::SerializationError, ostrel::IoError>;
// Why an atlas could not be read.
using AtlasReadError = ByteReadError;

// Fills `out` completely, taking as many reads as the input needs; the end
// of the data first is the codec's end-of-data error.
ostrel::Result<void, ByteReadError> read_exact(ByteInput& input, std::span<uint8_t> out);

struct FontAtlas {
  // Kept, not used by the client.
  std::string font_name;
  // Line height in atlas texels: text of size s pixels is drawn at the scale
  // s / line_height.
  float line_height = 0;
  // Read and kept, never used.
  float fontsize = 0;
  // Texels by which layout shifts every glyph quad; also given to the text
  // shader.
  float margin = 0;
  // A character missing here is not drawn and does not move the pen.
  std::unordered_map<char32_t, Glyph> map;

  bool operator==(const FontAtlas&) const = default;

  // Reads one atlas from the input's current position. A later entry for a
  // character replaces an earlier one.
  static ostrel::Result<FontAtlas, AtlasReadError> read(ByteInput& input);
  static ostrel::Result<FontAtlas, AtlasReadError> read(std::span<const uint8_t> bytes);
};

}  // namespace ostrel_client
