/*
 * Tests the binary Writer and Reader: values round-trip in little-endian order, NaN bits survive,
 * each decoding failure has exact display and description texts, and hostile element counts
 * neither reserve much nor read past the input.
 */
#include "ostrel/base/codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ostrel {
namespace {

TEST(Codec, RoundTripsFixedWidthValuesLittleEndian) {
  Writer w;
  w.u8(0xAB);
  w.u16(0x1234);
  w.u32(0xDEADBEEF);
  w.i64(-2);
  w.f32(1.5f);
  w.string("héllo");
  w.option_tag(true);
  const auto& d = w.data();
  // The string costs an 8-byte length plus 6 bytes, since é takes two bytes in UTF-8; the option
  // tag is one byte.
  ASSERT_EQ(d.size(), 1u + 2 + 4 + 8 + 4 + 8 + 6 + 1);
  // The u16 0x1234 that follows the first byte is stored low byte first.
  EXPECT_EQ(d[1], 0x34);
  EXPECT_EQ(d[2], 0x12);
  Reader r(d);
  EXPECT_EQ(r.u8().value(), 0xAB);
  EXPECT_EQ(r.u16().value(), 0x1234);
  EXPECT_EQ(r.u32().value(), 0xDEADBEEFu);
  EXPECT_EQ(r.i64().value(), -2);
  EXPECT_EQ(r.f32().value(), 1.5f);
  EXPECT_EQ(r.string().value(), "héllo");
  EXPECT_TRUE(r.option_tag().value());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Codec, NanPayloadSurvives) {
  uint32_t bits = 0x7FC01234;
  float f;
  std::memcpy(&f, &bits, 4);
  Writer w;
  w.f32(f);
  Reader r(w.data());
  float g = r.f32().value();
  uint32_t out;
  std::memcpy(&out, &g, 4);
  // Bits are compared because a NaN never equals itself, so the payload bits must come back
  // unchanged.
  EXPECT_EQ(out, bits);
}

struct FailureCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int what;  // 0 u32, 1 string, 2 option tag, 3 bool
  const char* display;
  const char* description;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CodecFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CodecFailure, HasExactTexts) {
  const auto& c = GetParam();
  Reader r(c.bytes);
  std::string display, description;
  // A failed ASSERT_FALSE returns only from this lambda; both texts stay empty, so the checks
  // below fail too.
  auto take = [&](auto res) {
    ASSERT_FALSE(res.ok());
    display = res.error().display();
    description = res.error().description();
  };
  switch (c.what) {
    case 0: take(r.u32()); break;
    case 1: take(r.string()); break;
    case 2: take(r.option_tag()); break;
    case 3: take(r.boolean()); break;
  }
  EXPECT_EQ(display, c.display);
  EXPECT_EQ(description, c.description);
}

// A string length of 5 with one byte behind it and an all-ones length both fail with the
// empty-message io error; in bad_utf8 the index 1 counts within the string's own bytes, after the
// length prefix.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodecFailure,
    ::testing::Values(
        FailureCase{"short_u32", {1, 2, 3}, 0, "io error: failed to fill whole buffer", "failed to fill whole buffer"},
        FailureCase{"string_longer_than_input", {5, 0, 0, 0, 0, 0, 0, 0, 'a'}, 1, "io error: ", ""},
        FailureCase{"huge_string_length", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 1, "io error: ", ""},
        FailureCase{"option_tag_2", {2}, 2, "tag for enum is not valid, found 2", "tag for enum is not valid"},
        FailureCase{"bool_7", {7}, 3, "invalid u8 while decoding bool, expected 0 or 1, found 7",
                    "invalid u8 while decoding bool"},
        FailureCase{"bad_utf8", {3, 0, 0, 0, 0, 0, 0, 0, 'a', 0xff, 'b'}, 1,
                    "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 1",
                    "string is not valid utf8"},
        FailureCase{"incomplete_utf8", {2, 0, 0, 0, 0, 0, 0, 0, 'a', 0xe2}, 1,
                    "string is not valid utf8: incomplete utf-8 byte sequence from index 1",
                    "string is not valid utf8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, HugeCountFailsWithoutLargeAllocation) {
  Writer w;
  w.len(~0ull);
  w.u32(7);
  Reader r(w.data());
  // The all-ones count leaves 4 bytes, less than one 8-byte element, so nothing is reserved and
  // the first u64 read fails.
  auto res = r.seq(sizeof(uint64_t), [](Reader& rr) { return rr.u64(); });
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().display(), "io error: failed to fill whole buffer");
}

TEST(Codec, SequencesReserveOnlyWhatTheBytesLeftCanFill) {
  struct Case {
    uint64_t count;
    size_t bytes_left;
    size_t min_element_bytes;
    size_t reserved;
  };
  constexpr uint64_t kHuge = ~0ull;
  const Case cases[] = {
      {3, 1000, 8, 3},                          // the count when the data is there
      {kHuge, 100, 8, 12},                      // a hostile count: what 100 bytes can hold
      {kHuge, 100, 36, 2},                      // larger elements, fewer of them
      {10, 7, 8, 0},                            // not even one element left
      {kHuge, 1u << 20, 1, Reader::kMaxPrealloc},  // plenty of bytes: still capped
      {5000, 5000 * 24, 24, Reader::kMaxPrealloc},
      {kHuge, 5, 0, 5},                         // a zero size counts as one byte
  };
  // Each expected value is the smallest of three: the count, the bytes left divided by the element
  // size (a size of 0 taken as 1), and kMaxPrealloc; so 100 / 8 gives 12, 100 / 36 gives 2 and 7 /
  // 8 gives 0.
  for (const Case& c : cases) {
    EXPECT_EQ(Reader::prealloc(c.count, c.bytes_left, c.min_element_bytes), c.reserved)
        << c.count << " " << c.bytes_left << " " << c.min_element_bytes;
  }
  // The reservation is what the decoded list starts with.
  Writer w;
  w.len(3);
  for (uint64_t v : {7u, 8u, 9u}) w.u64(v);
  w.u64(0);  // a byte run after the list does not add to it
  Reader r(w.data());
  auto res = r.seq(sizeof(uint64_t), [](Reader& rr) { return rr.u64(); });
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res.value(), (std::vector<uint64_t>{7, 8, 9}));
  // Three elements reserve 3 even though the 32 bytes left could hold 4, so the capacity matches
  // the count exactly.
  EXPECT_EQ(res.value().capacity(), 3u);
}

}  // namespace
}  // namespace ostrel
