#include "ostrel/base/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel {
namespace {

TEST(FloatText, DisplayAndDebugForms) {
  struct Case {
    double v;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {1.0, "1", "1.0"},
      {0.1, "0.1", "0.1"},
      {-2.5, "-2.5", "-2.5"},
      {0.0, "0", "0.0"},
      {1e20, "100000000000000000000", "1e20"},
      {1e16, "10000000000000000", "1e16"},
      {0.00001, "0.00001", "1e-5"},
      {0.0001, "0.0001", "0.0001"},
      {1.5e-7, "0.00000015", "1.5e-7"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
      {std::nan(""), "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_display(c.v), c.display) << c.v;
    EXPECT_EQ(float_debug(c.v), c.debug) << c.v;
  }
  // Single precision keeps its own shortest digits.
  EXPECT_EQ(float_display(0.1f), "0.1");
  EXPECT_EQ(float_debug(16.0f), "16.0");
}

TEST(DebugQuote, EscapesControlCharacters) {
  EXPECT_EQ(debug_quote("abc"), "\"abc\"");
  EXPECT_EQ(debug_quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(debug_quote("l1\nl2\r\t"), "\"l1\\nl2\\r\\t\"");
  EXPECT_EQ(debug_quote(std::string("x\0y\x1b", 4)), "\"x\\0y\\u{1b}\"");
  EXPECT_EQ(debug_quote("÷251"), "\"÷251\"");
}

TEST(Utf8, AccountsOfTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    size_t valid_up_to;
    uint8_t error_len;
    const char* display;
  };
  const Case cases[] = {
      {"plain", 5, 0, nullptr},
      {"\xc3\xb7", 2, 0, nullptr},
      {"ab\xff", 2, 1, "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xc3", 0, 0, "incomplete utf-8 byte sequence from index 0"},
      {"a\xe2\x82", 1, 0, "incomplete utf-8 byte sequence from index 1"},
      {"a\xe2\x82x", 1, 2, "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xf0\x9f\x98x", 0, 3, "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xed\xa0\x80", 0, 1, "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xc0\x80", 0, 1, "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
  };
  for (const auto& c : cases) {
    Utf8Error e = check_utf8(c.bytes);
    EXPECT_EQ(e.valid_up_to, c.valid_up_to) << c.bytes;
    EXPECT_EQ(e.error_len, c.error_len) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.display == nullptr);
    if (c.display != nullptr) {
      EXPECT_EQ(e.display(), c.display);
    }
  }
}

TEST(Cat, JoinsMixedParts) {
  EXPECT_EQ(cat("a", 1, ' ', 2.5f, " ", true, std::string("x"), -3LL), "a1 2.5 truex-3");
}

}  // namespace
}  // namespace ostrel
