/*
 * Gives SerializationError its three texts and implements the Reader operations that need more
 * than a fixed-width read. description is the short text, display adds the value found or the
 * UTF-8 account, debug names the variant. boolean and option_tag accept only the bytes 0 and 1,
 * each failing with its own kind. string and byte_vec read a u64 length, compare it with the
 * remaining bytes before taking any, and only then copy.
 */
#include "ostrel/base/codec.hpp"

namespace ostrel {

std::string SerializationError::description() const {
  switch (kind_) {
    // Only the IoError constructor sets Kind::Io, and it always fills io_, so the dereference
    // holds a value here.
    case Kind::Io: return io_->description();
    case Kind::InvalidUtf8: return "string is not valid utf8";
    case Kind::InvalidBool: return "invalid u8 while decoding bool";
    case Kind::InvalidChar: return "char is not valid";
    case Kind::InvalidTag: return "tag for enum is not valid";
    case Kind::SizeLimit: return "the size limit has been reached";
    case Kind::Custom: return message_;
  }
  return {};
}

std::string SerializationError::display() const {
  switch (kind_) {
    case Kind::Io: return "io error: " + io_->display();
    case Kind::InvalidUtf8: return description() + ": " + utf8_.display();
    // A byte 7 gives "invalid u8 while decoding bool, expected 0 or 1, found 7".
    case Kind::InvalidBool: return description() + ", expected 0 or 1, found " + std::to_string(number_);
    case Kind::InvalidTag: return description() + ", found " + std::to_string(number_);
    case Kind::InvalidChar:
    case Kind::SizeLimit:
    case Kind::Custom: return description();
  }
  return {};
}

std::string SerializationError::debug() const {
  switch (kind_) {
    case Kind::Io: return "Io(" + io_->debug() + ")";
    case Kind::InvalidUtf8: return "InvalidUtf8Encoding(" + utf8_.debug() + ")";
    case Kind::InvalidBool: return "InvalidBoolEncoding(" + std::to_string(number_) + ")";
    case Kind::InvalidChar: return "InvalidCharEncoding";
    case Kind::InvalidTag: return "InvalidTagEncoding(" + std::to_string(number_) + ")";
    case Kind::SizeLimit: return "SizeLimit";
    case Kind::Custom: return "Custom(" + debug_quote(message_) + ")";
  }
  return {};
}

Decoded<bool> Reader::boolean() {
  auto b = u8();
  if (!b.ok()) return Err{std::move(b).error()};
  if (b.value() > 1) return Err{SerializationError::invalid_bool(b.value())};
  return b.value() == 1;
}

Decoded<bool> Reader::option_tag() {
  auto b = u8();
  if (!b.ok()) return Err{std::move(b).error()};
  // A byte 2 gives "tag for enum is not valid, found 2", the tag error rather than the bool error.
  if (b.value() > 1) return Err{SerializationError::invalid_tag(b.value())};
  return b.value() == 1;
}

Decoded<std::span<const uint8_t>> Reader::bytes(size_t n) {
  // On failure the position stays where it was, unlike fixed(), which moves to the end of the
  // data.
  if (n > remaining()) return Err{SerializationError::short_slice()};
  std::span<const uint8_t> s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

Decoded<std::vector<uint8_t>> Reader::byte_vec() {
  auto n = len();
  if (!n.ok()) return Err{std::move(n).error()};
  // Compare the stated length with what is left, never add first.
  if (n.value() > remaining()) return Err{SerializationError::short_slice()};
  // The check above guarantees the length fits in size_t and that bytes() succeeds, so s holds a
  // value.
  auto s = bytes(static_cast<size_t>(n.value()));
  return std::vector<uint8_t>(s->begin(), s->end());
}

Decoded<std::string> Reader::string() {
  auto n = len();
  if (!n.ok()) return Err{std::move(n).error()};
  // A stated length of 10 with 4 bytes left fails here, before any byte is copied.
  if (n.value() > remaining()) return Err{SerializationError::short_slice()};
  auto s = bytes(static_cast<size_t>(n.value()));
  std::string_view text(reinterpret_cast<const char*>(s->data()), s->size());
  Utf8Error u = check_utf8(text);
  // On a UTF-8 fault the reader has already moved past all n bytes of the text.
  if (u.valid_up_to != text.size()) return Err{SerializationError::invalid_utf8(u)};
  return std::string(text);
}

}  // namespace ostrel
