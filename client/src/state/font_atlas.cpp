/*
 * Reads a font atlas from a byte input, which is either a buffered file descriptor or a span in
 * memory. The format is a u64 name length, the UTF-8 name, three floats, a u64 glyph count, and
 * then for each glyph a UTF-8 character followed by seven floats. Fixed-size values are copied in
 * host byte order. read_exact turns the short reads of either input into all-or-error reads, and
 * every failure is returned rather than raised.
 */
#include "ostrel/client/state/font_atlas.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "ostrel/base/text.hpp"

namespace ostrel_client {

// An empty request returns 0 without reading. The buffer is refilled only once it is drained, so
// one call returns at most what is buffered. A return of 0 from a non-empty request means end of
// file.
ostrel::Result<size_t, ostrel::IoError> FdInput::read(std::span<uint8_t> out) {
  if (out.empty()) return size_t{0};
  if (pos_ == end_) {
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ostrel::Err{ostrel::IoError::last_os_error()};
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    if (n == 0) return size_t{0};
  }
  // With 10 bytes buffered and 4 asked for, 4 are copied and pos_ advances by 4.
  size_t k = std::min(out.size(), end_ - pos_);
  std::memcpy(out.data(), buffer_.data() + pos_, k);
  pos_ += k;
  return k;
}

ostrel::Result<size_t, ostrel::IoError> MemoryInput::read(std::span<uint8_t> out) {
  size_t k = std::min(out.size(), bytes_.size());
  if (k != 0) std::memcpy(out.data(), bytes_.data(), k);
  // The consumed prefix is dropped, so once the span is exhausted, later reads return 0.
  bytes_ = bytes_.subspan(k);
  return k;
}

ostrel::Result<void, ByteReadError> read_exact(ByteInput& in, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    auto n = in.read(out.subspan(done));
    if (!n.ok()) return ostrel::Err{ByteReadError(std::move(n).error())};
    // A zero-length read before out is full counts as end of input, and out may already hold part
    // of the data.
    if (n.value() == 0) return ostrel::Err{ByteReadError(ostrel::SerializationError::eof())};
    done += n.value();
  }
  return {};
}

namespace {

using Fail = ostrel::Err<AtlasReadError>;

template <class T>
ostrel::Result<T, AtlasReadError> read_fixed(ByteInput& in) {
  uint8_t b[sizeof(T)];
  if (auto r = read_exact(in, b); !r.ok()) return Fail{std::move(r).error()};
  T v;
  // Copying through a byte array avoids misaligned access; the value keeps host byte order.
  std::memcpy(&v, b, sizeof(T));
  return v;
}

// The UTF-8 length told by a first byte; 0 for a byte that cannot start one.
size_t utf8_length(uint8_t first) {
  if (first <= 0x7F) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

// One map key: a UTF-8 character, its first byte telling its length.
ostrel::Result<char32_t, AtlasReadError> read_char(ByteInput& in) {
  uint8_t bytes[4];
  if (auto r = read_exact(in, std::span(bytes, 1)); !r.ok()) return Fail{std::move(r).error()};
  const size_t len = utf8_length(bytes[0]);
  const AtlasReadError invalid = ostrel::SerializationError::invalid_char();
  if (len == 0) return Fail{invalid};
  if (len == 1) return static_cast<char32_t>(bytes[0]);
  // Continuation bytes that cannot be read make the character invalid.
  if (!read_exact(in, std::span(bytes + 1, len - 1)).ok()) return Fail{invalid};
  // Overlong forms, surrogates and values past U+10FFFF all fail here.
  if (!ostrel::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes), len))) return Fail{invalid};
  // The lead byte's payload bits come first, then 6 bits from each continuation byte. For example,
  // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = bytes[0] & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < len; ++i) c = (c << 6) | (bytes[i] & 0x3F);
  return c;
}

}  // namespace

ostrel::Result<FontAtlas, AtlasReadError> FontAtlas::read(ByteInput& in) {
  FontAtlas atlas;

  // The name, in pieces: memory grows with the bytes actually present.
  uint64_t name_len = OSTREL_TRY(read_fixed<uint64_t>(in));
  // A claimed length of 100000 is read as 65536 bytes and then 34464 bytes, so a false length
  // fails at end of input before a large allocation.
  constexpr uint64_t kPiece = 64 * 1024;
  while (name_len > 0) {
    const size_t piece = static_cast<size_t>(std::min(name_len, kPiece));
    const size_t old = atlas.font_name.size();
    atlas.font_name.resize(old + piece);
    if (auto r = read_exact(in, std::span(reinterpret_cast<uint8_t*>(atlas.font_name.data()) + old, piece)); !r.ok()) {
      return Fail{std::move(r).error()};
    }
    name_len -= piece;
  }
  // The name is rejected unless check_utf8 finds it valid up to its full length.
  if (ostrel::Utf8Error u = ostrel::check_utf8(atlas.font_name); u.valid_up_to != atlas.font_name.size()) {
    return Fail{AtlasReadError(ostrel::SerializationError::invalid_utf8(u))};
  }

  atlas.line_height = OSTREL_TRY(read_fixed<float>(in));
  atlas.fontsize = OSTREL_TRY(read_fixed<float>(in));
  atlas.margin = OSTREL_TRY(read_fixed<float>(in));

  const uint64_t count = OSTREL_TRY(read_fixed<uint64_t>(in));
  // The reservation is capped by kMaxPrealloc, so an untrusted count cannot force a large
  // allocation before the glyphs are read.
  atlas.map.reserve(static_cast<size_t>(std::min<uint64_t>(count, ostrel::Reader::kMaxPrealloc)));
  for (uint64_t i = 0; i < count; ++i) {
    const char32_t c = OSTREL_TRY(read_char(in));
    Glyph g;
    g.rect.x = OSTREL_TRY(read_fixed<float>(in));
    g.rect.y = OSTREL_TRY(read_fixed<float>(in));
    g.rect.width = OSTREL_TRY(read_fixed<float>(in));
    g.rect.height = OSTREL_TRY(read_fixed<float>(in));
    g.x_offset = OSTREL_TRY(read_fixed<float>(in));
    g.advance = OSTREL_TRY(read_fixed<float>(in));
    g.y_offset = OSTREL_TRY(read_fixed<float>(in));
    // If a character appears twice, the later glyph replaces the earlier one.
    atlas.map.insert_or_assign(c, g);
  }
  return atlas;
}

ostrel::Result<FontAtlas, AtlasReadError> FontAtlas::read(std::span<const uint8_t> bytes) {
  MemoryInput in(bytes);
  return read(in);
}

}  // namespace ostrel_client
