/*
 * Turns floats into text and checks byte strings. Display and debug forms of floats are built from
 * their shortest round-trip digits, strings get a quoted and escaped form, and a UTF-8 validator
 * reports where the first bad sequence starts and how long it is.
 */
#include "ostrel/base/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace ostrel {

namespace {

// The shortest digits that read back to the same value (to_chars' shortest
// scientific form), written out without an exponent: the point is moved and
// the gap filled with zeros. Writing the fixed form directly would print the
// value's exact binary expansion for large magnitudes
// ("99999999999999991611392" for 1e23), since that is no longer than the
// shortest digits padded with zeros.
template <class F>
std::string plain_decimal(F v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  std::string out;
  // The sign is split off so the digit and exponent parsing below sees only the magnitude; this is
  // how -0.0 prints as -0.
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponent_text = s.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // The value is 0.<digits> times ten to the power `point`.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // For 1.5e-7 the text is 1.5e-07, giving digits 15 and point -6, so the result is 0.00000015;
  // for 1e23 the point is 24, past the one digit, so the result is 1 followed by 23 zeros; for
  // 16.133219f the point is 2, inside the digits, so the result is 16.133219.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point), std::string::npos);
  }
  return out;
}

template <class F>
std::string display_impl(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  return plain_decimal(v);
}

template <class F>
std::string debug_impl(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  F a = std::fabs(v);
  char buf[64];
  // Zero stays in the plain branch; magnitudes under 1e-4, or from 1e16 up, use the scientific
  // form with the exponent's plus sign and leading zeros trimmed.
  if (a != 0 && (a < F(1e-4) || a >= F(1e16))) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // "1.5e-05" -> "1.5e-5", "1e+16" -> "1e16"
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    bool neg = false;
    size_t i = 0;
    if (i < ex.size() && (ex[i] == '+' || ex[i] == '-')) {
      neg = ex[i] == '-';
      ++i;
    }
    while (i + 1 < ex.size() && ex[i] == '0') ++i;
    return mant + "e" + (neg ? "-" : "") + ex.substr(i);
  }
  std::string s = plain_decimal(v);
  // An integral plain result gets .0, so 1 becomes 1.0 and 0 becomes 0.0.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string float_display(double v) { return display_impl(v); }
std::string float_display(float v) { return display_impl(v); }
std::string float_debug(double v) { return debug_impl(v); }
std::string float_debug(float v) { return debug_impl(v); }

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  // Bytes are taken as unsigned, so those at 0x80 and above compare as large and pass through
  // unchanged, which keeps UTF-8 text readable.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Walks the string one sequence at a time. valid_up_to is where the first bad or cut-off sequence
// starts, or the full size when all bytes are valid; error_len is 0 when the input simply ends too
// soon.
Utf8Error check_utf8(std::string_view s) {
  const size_t n = s.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < n) {
    unsigned char first = at(i);
    if (first < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence, so they count as a one-byte
    // error.
    int width = first >= 0xC2 && first <= 0xDF   ? 2
                : first >= 0xE0 && first <= 0xEF ? 3
                : first >= 0xF0 && first <= 0xF4 ? 4
                                                 : 0;
    Utf8Error bad1{i, 1}, bad2{i, 2}, bad3{i, 3}, incomplete{i, 0};
    if (width == 0) return bad1;
    if (i + 1 >= n) return incomplete;
    unsigned char b1 = at(i + 1);
    if (width == 2) {
      if (!cont(b1)) return bad1;
      i += 2;
      continue;
    }
    bool second_ok;
    if (width == 3) {
      // For E0, ED, F0 and F4 the second byte's range is narrowed, which rejects overlong forms,
      // surrogates and code points above U+10FFFF; a bad second byte is a one-byte error.
      second_ok = (first == 0xE0 && b1 >= 0xA0 && b1 <= 0xBF) ||
                  (first >= 0xE1 && first <= 0xEC && cont(b1)) ||
                  (first == 0xED && b1 >= 0x80 && b1 <= 0x9F) ||
                  (first >= 0xEE && first <= 0xEF && cont(b1));
    } else {
      second_ok = (first == 0xF0 && b1 >= 0x90 && b1 <= 0xBF) ||
                  (first >= 0xF1 && first <= 0xF3 && cont(b1)) ||
                  (first == 0xF4 && b1 >= 0x80 && b1 <= 0x8F);
    }
    if (!second_ok) return bad1;
    if (i + 2 >= n) return incomplete;
    // A bad third byte makes a two-byte error and a bad fourth a three-byte one, matching how many
    // bytes before it were accepted.
    if (!cont(at(i + 2))) return bad2;
    if (width == 3) {
      i += 3;
      continue;
    }
    if (i + 3 >= n) return incomplete;
    if (!cont(at(i + 3))) return bad3;
    i += 4;
  }
  return Utf8Error{n, 0};
}

std::string Utf8Error::display() const {
  if (error_len != 0) {
    return "invalid utf-8 sequence of " + std::to_string(error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::string Utf8Error::debug() const {
  return "Utf8Error { valid_up_to: " + std::to_string(valid_up_to) + ", error_len: " +
         (error_len != 0 ? "Some(" + std::to_string(error_len) + ")" : std::string("None")) + " }";
}

}  // namespace ostrel
