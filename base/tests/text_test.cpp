/*
 * Tests float text forms, string quoting, UTF-8 checking and cat against exact expected strings.
 */
#include "ostrel/base/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ostrel {
namespace {

TEST(FloatText, DisplayAndDebugForms) {
  struct Case {
    double v;
    const char* display;
    const char* debug;
  };
  // The debug form switches to scientific from 1e16 up and below 1e-4, so 1e16 and 0.00001 change
  // form while 0.0001 stays plain; integral values gain .0.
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

TEST(FloatText, ShortestDigitsPaddedWithZerosWithoutExponent) {
  struct Case {
    double v;
    std::string display;
  };
  // Large magnitudes print their shortest digits, not their exact binary
  // expansion (1e23 is 99999999999999991611392 exactly).
  const Case cases[] = {
      {1e23, "100000000000000000000000"},
      {-1e23, "-100000000000000000000000"},
      {1.5e22, "15000000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {9007199254740993.0, "9007199254740992"},
      {0.3, "0.3"},
      {-0.0, "-0"},
      {1.25e-10, "0.000000000125"},
      {5e-324, "0." + std::string(323, '0') + "5"},
  };
  // 9007199254740993.0 has no exact double and becomes 9007199254740992; for 5e-324 the exponent
  // -324 puts the point at -323, hence 323 zeros before the 5.
  for (const auto& c : cases) EXPECT_EQ(float_display(c.v), c.display) << c.display;
  const std::string max = float_display(std::numeric_limits<double>::max());
  // The largest double has 17 shortest digits and exponent 308, so the point at 309 leaves 292
  // zeros to pad.
  EXPECT_EQ(max, "17976931348623157" + std::string(292, '0'));
  // The debug form's plain range pads the same way.
  EXPECT_EQ(float_debug(1e15), "1000000000000000.0");
  // 1e15 stays under the 1e16 bound and prints plain with .0, while 1e23 is above the bound and
  // prints in scientific form.
  EXPECT_EQ(float_debug(1e23), "1e23");
}

TEST(FloatText, SinglePrecisionShortestDigits) {
  // What a tuning step shows: 0.6 raised six times by 0.01 in single precision.
  float bloom = 0.6f;
  // Each single-precision addition rounds, so six steps land on a value whose shortest float
  // digits are 0.65999997 rather than 0.66.
  for (int i = 0; i < 6; ++i) bloom += 0.01f;
  EXPECT_EQ(float_display(bloom), "0.65999997");
  // cat is expected to print a float in the same display form.
  EXPECT_EQ(cat("Bloom strength = ", bloom), "Bloom strength = 0.65999997");
  // 3e38f is 300000000549775575777803994281145270272 exactly.
  EXPECT_EQ(float_display(3e38f), "300000000000000000000000000000000000000");
  EXPECT_EQ(float_display(1e10f), "10000000000");
  EXPECT_EQ(float_display(16.133219f), "16.133219");
  EXPECT_EQ(float_display(1e-7f), "0.0000001");
  EXPECT_EQ(float_debug(0.65999997f), "0.65999997");
}

TEST(DebugQuote, EscapesControlCharacters) {
  EXPECT_EQ(debug_quote("abc"), "\"abc\"");
  EXPECT_EQ(debug_quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(debug_quote("l1\nl2\r\t"), "\"l1\\nl2\\r\\t\"");
  // The embedded NUL needs an explicit length, or the string would end at it.
  EXPECT_EQ(debug_quote(std::string("x\0y\x1b", 4)), "\"x\\0y\\u{1b}\"");
  // Non-ASCII bytes pass through unescaped.
  EXPECT_EQ(debug_quote("÷251"), "\"÷251\"");
}

TEST(Utf8, AccountsOfTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    size_t valid_up_to;
    uint8_t error_len;
    const char* display;
  };
  // Error lengths count the bytes accepted before the bad one: a bad fourth byte gives 3 and a bad
  // third gives 2; the surrogate fails on its second byte and the C0 form on its lead, both with
  // 1.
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
    // is_valid_utf8 must agree with check_utf8 on every case.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.display == nullptr);
    if (c.display != nullptr) {
      EXPECT_EQ(e.display(), c.display);
    }
  }
}

TEST(Cat, JoinsMixedParts) {
  // The char prints as a character, true as the word and 2.5f in its display form.
  EXPECT_EQ(cat("a", 1, ' ', 2.5f, " ", true, std::string("x"), -3LL), "a1 2.5 truex-3");
}

}  // namespace
}  // namespace ostrel
