// Small text helpers shared by error texts, debug texts and log messages.
// Floats are written with std::to_chars (shortest round-trip digits), never
// with printf's %g or iostreams, which switch to exponents.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace ostrel {

// Display form of a float: the shortest digits that read back to the same
// value in the argument's own precision, padded with zeros, never an
// exponent; 1.0 is "1", 1e23 is "100000000000000000000000", NaN is "NaN",
// infinities "inf"/"-inf". A float argument keeps single precision: 0.6f
// raised six times by 0.01f shows as "0.65999997". cat() uses this form.
std::string float_display(double v);
std::string float_display(float v);

// Debug form of a float: like the display form but an integral value keeps
// ".0" (1.0 is "1.0"), and very large or very small magnitudes (>= 1e16 or
// < 1e-4) use an exponent ("1e16", "1.5e-5").
std::string float_debug(double v);
std::string float_debug(float v);

// Debug form of a text: in double quotes, with backslash, quote and control
// characters escaped (\n, \r, \t, \0, \u{1b}), so that no control character of
// outside text reaches a log line.
std::string debug_quote(std::string_view s);

// The account of the first bad UTF-8 sequence in a text: the bytes before it
// are valid; error_len is the bad sequence's length (1 to 3), or 0 when the
// text ends inside a sequence that could still be completed.
struct Utf8Error {
  size_t valid_up_to = 0;
  uint8_t error_len = 0;
  // "invalid utf-8 sequence of N bytes from index I" or
  // "incomplete utf-8 byte sequence from index I".
  std::string display() const;
  std::string debug() const;
};

// The first UTF-8 fault of the bytes, or valid_up_to == size with
// error_len 0 when there is none.
Utf8Error check_utf8(std::string_view s);
inline bool is_valid_utf8(std::string_view s) { return check_utf8(s).valid_up_to == s.size(); }

namespace detail {
inline void append(std::string& out, std::string_view s) { out += s; }
inline void append(std::string& out, const char* s) { out += s; }
inline void append(std::string& out, const std::string& s) { out += s; }
inline void append(std::string& out, char c) { out += c; }
inline void append(std::string& out, bool b) { out += b ? "true" : "false"; }
template <std::integral I>
  requires(!std::is_same_v<I, bool> && !std::is_same_v<I, char>)
void append(std::string& out, I v) {
  out += std::to_string(v);
}
inline void append(std::string& out, float v) { out += float_display(v); }
inline void append(std::string& out, double v) { out += float_display(v); }
}  // namespace detail

// Concatenates texts, characters, booleans, integers (decimal) and floats
// (display form) into one string.
template <class... Args>
std::string cat(const Args&... args) {
  std::string out;
  (detail::append(out, args), ...);
  return out;
}

}  // namespace ostrel
