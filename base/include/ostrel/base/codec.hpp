// The binary encoding shared by files and the wire: little-endian
// fixed-width integers and floats, u64 lengths before texts, sequences and
// maps, a u32 variant index before an enumeration's body, a one-byte tag for
// optional values, fixed-size arrays without a length.
//
// The reader never allocates on the word of a count: a sequence reserves no
// more entries ahead of its data than the bytes left could hold (and never
// more than kMaxPrealloc), and a text's length is checked against the bytes
// present before anything is copied.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/base/text.hpp"

namespace ostrel {

static_assert(std::endian::native == std::endian::little, "the codec assumes a little-endian host");

// The serialiser's own error.
class SerializationError final : public ProgramError {
 public:
  enum class Kind {
    Io,                  // the data ended early
    InvalidUtf8,         // a text is not UTF-8
    InvalidBool,         // a bool byte other than 0 or 1
    InvalidChar,         // a char that is not a Unicode scalar value
    InvalidTag,          // an option tag or variant index out of range
    SizeLimit,           // a length that does not fit
    Custom,              // a message of the decoded type
  };

  // "io error: failed to fill whole buffer": a fixed-width value, count,
  // length or tag runs past the end of the data.
  static SerializationError eof() { return SerializationError(IoError::unexpected_eof("failed to fill whole buffer")); }
  // "io error: ": a text or byte run longer than the bytes left.
  static SerializationError short_slice() { return SerializationError(IoError::unexpected_eof("")); }
  static SerializationError invalid_utf8(Utf8Error e) {
    SerializationError s(Kind::InvalidUtf8);
    s.utf8_ = e;
    return s;
  }
  static SerializationError invalid_bool(uint8_t v) {
    SerializationError s(Kind::InvalidBool);
    s.number_ = v;
    return s;
  }
  static SerializationError invalid_char() { return SerializationError(Kind::InvalidChar); }
  static SerializationError invalid_tag(uint64_t tag) {
    SerializationError s(Kind::InvalidTag);
    s.number_ = tag;
    return s;
  }
  static SerializationError size_limit() { return SerializationError(Kind::SizeLimit); }
  static SerializationError custom(std::string message) {
    SerializationError s(Kind::Custom);
    s.message_ = std::move(message);
    return s;
  }

  Kind kind() const { return kind_; }
  const std::optional<IoError>& io() const { return io_; }

  std::string description() const override;
  const ProgramError* cause() const override { return nullptr; }
  std::string display() const override;
  std::string debug() const override;

 private:
  explicit SerializationError(Kind k) : kind_(k) {}
  explicit SerializationError(IoError io) : kind_(Kind::Io), io_(std::move(io)) {}
  Kind kind_;
  std::optional<IoError> io_;
  Utf8Error utf8_{};
  uint64_t number_ = 0;
  std::string message_;
};

template <class T>
using Decoded = Result<T, SerializationError>;

class Reader {
 public:
  static constexpr size_t kMaxPrealloc = 4096;

  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  Reader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data), size) {}

  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

  Decoded<uint8_t> u8() { return fixed<uint8_t>(); }
  Decoded<uint16_t> u16() { return fixed<uint16_t>(); }
  Decoded<uint32_t> u32() { return fixed<uint32_t>(); }
  Decoded<uint64_t> u64() { return fixed<uint64_t>(); }
  Decoded<int8_t> i8() { return fixed<int8_t>(); }
  Decoded<int16_t> i16() { return fixed<int16_t>(); }
  Decoded<int32_t> i32() { return fixed<int32_t>(); }
  Decoded<int64_t> i64() { return fixed<int64_t>(); }
  // Floats keep their bits unchanged (NaN payloads survive).
  Decoded<float> f32() { return fixed<float>(); }
  Decoded<double> f64() { return fixed<double>(); }
  Decoded<bool> boolean();

  // A u64 length or count.
  Decoded<uint64_t> len() { return u64(); }
  // An option's one-byte tag: false for none, true for some; any other
  // value is "tag for enum is not valid, found N".
  Decoded<bool> option_tag();
  // An enumeration's u32 variant index (range checked by the caller).
  Decoded<uint32_t> variant_index() { return u32(); }

  // A u64 length, then that many bytes of UTF-8.
  Decoded<std::string> string();
  // A u64 length, then that many raw bytes.
  Decoded<std::vector<uint8_t>> byte_vec();
  // Exactly n raw bytes (a fixed-size array: no length).
  Decoded<std::span<const uint8_t>> bytes(size_t n);

  // How many elements a sequence reserves before reading them: no more than
  // its count, than kMaxPrealloc, or than the bytes left can fill when each
  // element takes at least `min_element_bytes`.
  static constexpr size_t prealloc(uint64_t count, size_t bytes_left, size_t min_element_bytes) {
    const size_t fit = bytes_left / (min_element_bytes == 0 ? 1 : min_element_bytes);
    const size_t n = count < kMaxPrealloc ? static_cast<size_t>(count) : kMaxPrealloc;
    return n < fit ? n : fit;
  }

  // A u64 count, then that many elements read by `elem(reader)`, which
  // returns Decoded<T>; every element's encoding takes at least
  // `min_element_bytes`. Memory grows with the data actually present.
  template <class F>
  auto seq(size_t min_element_bytes, F&& elem)
      -> Decoded<std::vector<typename std::invoke_result_t<F&, Reader&>::value_type>> {
    using T = typename std::invoke_result_t<F&, Reader&>::value_type;
    auto n = len();
    if (!n.ok()) return Err{std::move(n).error()};
    std::vector<T> out;
    out.reserve(prealloc(n.value(), remaining(), min_element_bytes));
    for (uint64_t i = 0; i < n.value(); ++i) {
      auto e = elem(*this);
      if (!e.ok()) return Err{std::move(e).error()};
      out.push_back(std::move(e).value());
    }
    return out;
  }

 private:
  template <class T>
  Decoded<T> fixed() {
    if (remaining() < sizeof(T)) {
      pos_ = data_.size();
      return Err{SerializationError::eof()};
    }
    T v;
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

class Writer {
 public:
  void u8(uint8_t v) { fixed(v); }
  void u16(uint16_t v) { fixed(v); }
  void u32(uint32_t v) { fixed(v); }
  void u64(uint64_t v) { fixed(v); }
  void i8(int8_t v) { fixed(v); }
  void i16(int16_t v) { fixed(v); }
  void i32(int32_t v) { fixed(v); }
  void i64(int64_t v) { fixed(v); }
  void f32(float v) { fixed(v); }
  void f64(double v) { fixed(v); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void len(uint64_t n) { u64(n); }
  void option_tag(bool some) { u8(some ? 1 : 0); }
  void variant_index(uint32_t i) { u32(i); }
  void string(std::string_view s) {
    len(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void byte_vec(std::span<const uint8_t> b) {
    len(b.size());
    bytes(b);
  }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }

  const std::vector<uint8_t>& data() const { return out_; }
  std::vector<uint8_t> take() && { return std::move(out_); }

 private:
  template <class T>
  void fixed(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out_.insert(out_.end(), b, b + sizeof(T));
  }
  std::vector<uint8_t> out_;
};

}  // namespace ostrel
