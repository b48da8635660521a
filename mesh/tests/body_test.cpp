/*
 * Tests the body decoder through read_mesh. Every failure must come back whole as a Serialization
 * error carrying the serialiser's texts. Counts that no body can back must fail where the data
 * ends. Successful decodes must keep file order, repeated names and float bits exactly. Bodies are
 * built with u64, f32, text and cat and read with a chosen vertex record, because the body itself
 * names none. A typed suite runs every record through an exact decode and a cut.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "mesh_test_support.hpp"
#include "ostrel/mesh/loader.hpp"

namespace ostrel_mesh {
namespace {

using namespace testing_support;
using Tag = MeshErrorKind::Tag;

// Float checks compare bit patterns, since NaN never equals itself and -0 equals +0 under ==.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Empty vertex and triangle lists and no bounding volumes: what precedes the
// named-value lists (18 bytes).
Bytes no_geometry() { return Bytes(18, 0); }

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
// These are the texts of the error raised on running out inside a fixed-width value: a count,
// float, index, tag or scalar.
const char* const kEofDisplay = "io error: failed to fill whole buffer";
const char* const kEofDescription = "failed to fill whole buffer";

// ---------------------------------------------------------------------------
// The decoder's four failures, with the texts a user sees.

struct FailureCase {
  // Used as the test name by the instantiation's name generator and by PrintTo.
  const char* name;
  Bytes body;
  // The expected display() and description() of the resulting error.
  std::string display;
  std::string description;
};

// Prints only the name, so gtest does not dump the body bytes in its messages.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BodyFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BodyFailures, FailWholeWithTheSerialiserText) {
  const FailureCase& c = GetParam();
  // With Vertex14 a vertex is 12 bytes, so the case that claims two vertices needs 24 bytes and
  // runs out in the 20 present.
  auto r = read_mesh<Vertex14>(c.body);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), Tag::Serialization);
  EXPECT_EQ(r.error().display(), c.display);
  EXPECT_EQ(r.error().description(), c.description);
  // The failure is flat: the serialiser's error is the kind's payload, not a chained cause.
  EXPECT_EQ(r.error().cause(), nullptr);
}

std::string utf8(const std::string& account) { return "string is not valid utf8: " + account; }
const char* const kUtf8 = "string is not valid utf8";

// inside_the_sphere: tag 1 opens a 16-byte sphere but only 10 bytes follow. inside_the_cuboid: tag
// 0 skips the sphere, and tag 1 opens a 96-byte cuboid with only 95 bytes given. The two
// text-length cases show that a length beyond the bytes left displays as "io error: " with an
// empty description, rather than being read.
INSTANTIATE_TEST_SUITE_P(
    Texts, BodyFailures,
    ::testing::Values(
        // End of data inside a fixed-width value.
        FailureCase{"empty_body", {}, kEofDisplay, kEofDescription},
        FailureCase{"inside_vertex_count", Bytes(5, 0), kEofDisplay, kEofDescription},
        FailureCase{"two_vertices_claimed_20_bytes_present", cat({u64(2), Bytes(20, 0)}), kEofDisplay,
                    kEofDescription},
        FailureCase{"inside_a_triangle", cat({u64(0), u64(1), Bytes{1, 0, 2, 0, 3}}), kEofDisplay,
                    kEofDescription},
        FailureCase{"missing_sphere_tag", cat({u64(0), u64(0)}), kEofDisplay, kEofDescription},
        FailureCase{"inside_the_sphere", cat({u64(0), u64(0), Bytes{1}, Bytes(10, 0)}), kEofDisplay,
                    kEofDescription},
        FailureCase{"inside_the_cuboid", cat({u64(0), u64(0), Bytes{0, 1}, Bytes(95, 0)}), kEofDisplay,
                    kEofDescription},
        FailureCase{"count_all_ones_then_a_few_bytes", cat({u64(kMax), Bytes(7, 0x41)}), kEofDisplay,
                    kEofDescription},
        FailureCase{"strings_count_all_ones_one_pair_present",
                    cat({no_geometry(), u64(kMax), text("a"), text("b")}), kEofDisplay, kEofDescription},
        // All geometry complete, but the last float of the last pair is cut.
        FailureCase{"inside_last_float_of_last_vec4",
                    cat({u64(1), f32(1), f32(2), f32(3), u64(1), Bytes{0, 0, 0, 0, 0, 0}, Bytes{0, 0},
                         u64(0), u64(0), u64(1), text("v"), f32(1), f32(2), f32(3), Bytes{0, 0}}),
                    kEofDisplay, kEofDescription},
        // A text longer than the bytes left.
        FailureCase{"name_length_10_with_3_bytes_left", cat({no_geometry(), u64(1), u64(10), Bytes{'a', 'b', 'c'}}),
                    "io error: ", ""},
        FailureCase{"name_length_all_ones", cat({no_geometry(), u64(1), u64(kMax), Bytes(16, 'a')}), "io error: ",
                    ""},
        // Option tags.
        FailureCase{"sphere_tag_2", cat({u64(0), u64(0), Bytes{2}}), "tag for enum is not valid, found 2",
                    "tag for enum is not valid"},
        FailureCase{"cuboid_tag_255", cat({u64(0), u64(0), Bytes{0, 255}}), "tag for enum is not valid, found 255",
                    "tag for enum is not valid"},
        // Texts that are not UTF-8, in each of the four text positions.
        FailureCase{"name_c3_28", cat({no_geometry(), u64(1), text(Bytes{0xC3, 0x28}), text("v")}),
                    utf8("invalid utf-8 sequence of 1 bytes from index 0"), kUtf8},
        FailureCase{"name_e2_82", cat({no_geometry(), u64(1), text(Bytes{0xE2, 0x82}), text("v")}),
                    utf8("incomplete utf-8 byte sequence from index 0"), kUtf8},
        FailureCase{"name_41_ff_41", cat({no_geometry(), u64(1), text(Bytes{0x41, 0xFF, 0x41}), text("v")}),
                    utf8("invalid utf-8 sequence of 1 bytes from index 1"), kUtf8},
        FailureCase{"value_e2_82_41", cat({no_geometry(), u64(1), text("n"), text(Bytes{0xE2, 0x82, 0x41})}),
                    utf8("invalid utf-8 sequence of 2 bytes from index 0"), kUtf8},
        FailureCase{"float_name_f0_90_80_41",
                    cat({no_geometry(), u64(0), u64(1), text(Bytes{'x', 0xF0, 0x90, 0x80, 0x41}), f32(1)}),
                    utf8("invalid utf-8 sequence of 3 bytes from index 1"), kUtf8},
        FailureCase{"vec4_name_incomplete_at_end",
                    cat({no_geometry(), u64(0), u64(0), u64(1), text(Bytes{'o', 'k', 0xF0, 0x90, 0x80}),
                         Bytes(16, 0)}),
                    utf8("incomplete utf-8 byte sequence from index 2"), kUtf8}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts that no body could back fail at the element where the data runs
// out; the decoder never sizes a list by its count (a reservation of that
// size would throw or abort here).
struct HugeCountCase {
  const char* name;
  int list;  // 0 vertices, 1 triangles, 2 strings, 3 floats, 4 vec4s
  // Written in place of the chosen list's count, with 40 zero bytes after it.
  uint64_t count;
};

void PrintTo(const HugeCountCase& c, std::ostream* os) { *os << c.name; }

class HugeCounts : public ::testing::TestWithParam<HugeCountCase> {};

TEST_P(HugeCounts, FailAtTheEndOfTheData) {
  const HugeCountCase& c = GetParam();
  Bytes body;
  // Each list before the chosen one gets a zero count, and after the triangle count the two
  // absent-option bytes go in. For list 2 the body is u64(0), u64(0), 0, 0, then the huge count.
  for (int i = 0; i < c.list; ++i) {
    body = cat({body, u64(0)});
    if (i == 1) body = cat({body, Bytes{0, 0}});
  }
  // 40 bytes cover one 36-byte Vertex1 but not two, six 6-byte triangles but not seven, and two
  // empty string pairs of 16 bytes but not three. Each list therefore fails partway.
  body = cat({body, u64(c.count), Bytes(40, 0)});
  // The widest record, so a reservation by count would be largest.
  auto r = read_mesh<Vertex1>(body);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), kEofDisplay);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HugeCounts,
    ::testing::Values(HugeCountCase{"vertices_all_ones", 0, kMax}, HugeCountCase{"vertices_2_63", 0, 1ull << 63},
                      HugeCountCase{"vertices_2_40", 0, 1ull << 40}, HugeCountCase{"triangles_all_ones", 1, kMax},
                      HugeCountCase{"strings_all_ones", 2, kMax}, HugeCountCase{"floats_2_40", 3, 1ull << 40},
                      HugeCountCase{"vec4s_all_ones", 4, kMax}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Successful decodes.

TEST(BodyDecode, SmallestBodyIsAnEmptyMesh) {
  // empty_body must decode to a mesh with every list empty and both bounding volumes absent.
  auto r = read_mesh<Vertex9>(empty_body());
  ASSERT_TRUE(r.ok()) << r.error().display();
  const Mesh<Vertex9>& m = r.value();
  EXPECT_TRUE(m.vertices.empty());
  EXPECT_TRUE(m.indices.empty());
  EXPECT_FALSE(m.bounding_sphere.has_value());
  EXPECT_FALSE(m.bounding_cuboid.has_value());
  EXPECT_TRUE(m.strings.empty());
  EXPECT_TRUE(m.floats.empty());
  EXPECT_TRUE(m.vec4s.empty());
}

class TrailingBytes : public ::testing::TestWithParam<Bytes> {};

TEST_P(TrailingBytes, AreNeitherReadNorChecked) {
  // The body holds one vertex, no triangles, both options absent, one string pair, and empty float
  // and vec4 lists; whatever is appended after it must change nothing.
  Bytes body = cat({u64(1), f32(1), f32(2), f32(3), u64(0), Bytes{0, 0}, u64(1), text("k"), text("v"), u64(0),
                    u64(0)});
  auto plain = read_mesh<Vertex14>(body);
  auto extended = read_mesh<Vertex14>(cat({body, GetParam()}));
  ASSERT_TRUE(plain.ok()) << plain.error().display();
  ASSERT_TRUE(extended.ok()) << extended.error().display();
  ASSERT_EQ(extended.value().vertices.size(), 1u);
  EXPECT_EQ(extended.value().vertices[0].position, (Float3{1, 2, 3}));
  EXPECT_EQ(extended.value().strings, plain.value().strings);
}

// Each suffix would fail if it were read: 2 as an option tag, C3 28 as UTF-8, and a run of FF as a
// count.
INSTANTIATE_TEST_SUITE_P(Extra, TrailingBytes,
                         ::testing::Values(Bytes{0}, Bytes{2, 0xFF, 0xC3, 0x28}, Bytes(1000, 0xFF)));

TEST(BodyDecode, EveryFieldInFileOrderWithBitsUnchanged) {
  const uint32_t nan_a = 0x7FA12345;  // signalling NaN with a payload
  const uint32_t nan_b = 0xFFC00007;  // negative quiet NaN with a payload
  const uint32_t neg_zero = 0x80000000;
  // The body is, in order, the vertex count and records, the triangle count and triples, the
  // sphere tag with 16 bytes, then the cuboid tag whose 24 floats are appended below.
  Bytes body = cat({
      u64(2),                                                       // vertices
      f32(1), f32(2), f32(3), f32(0), f32(0), f32(1),
      f32_bits(nan_a), f32_bits(nan_b), f32_bits(neg_zero), f32(INFINITY), f32(-INFINITY), f32(0.5f),
      u64(2),                                                       // triangles, not checked
      Bytes{0, 0, 1, 0, 0xFF, 0xFF}, Bytes{9, 0, 8, 0, 7, 0},
      Bytes{1}, f32(0.25f), f32(-0.5f), f32(4), f32_bits(nan_a),    // sphere
      Bytes{1},                                                     // cuboid
  });
  // Cuboid corner i gets the floats 3i, 3i+1 and 3i+2, so corner 2 is (6, 7, 8); the loop near the
  // end checks this.
  for (int i = 0; i < 24; ++i) body = cat({body, f32(static_cast<float>(i))});
  // The name "a" appears twice to show that duplicates are kept in order. The strings also include
  // an empty pair and two- and three-byte UTF-8 texts.
  body = cat({body,
              u64(4), text(""), text(""), text("a"), text("x"), text("a"), text("y"), text("\xC3\xA9"), text("\xE2\x82\xAC"),
              u64(2), text("f"), f32_bits(nan_b), text("f"), f32_bits(neg_zero),
              u64(1), text("v"), f32(1), f32(2), f32(3), f32_bits(nan_a)});

  auto r = read_mesh<Vertex9>(body);
  ASSERT_TRUE(r.ok()) << r.error().display();
  const Mesh<Vertex9>& m = r.value();

  ASSERT_EQ(m.vertices.size(), 2u);
  EXPECT_EQ(m.vertices[0].position, (Float3{1, 2, 3}));
  EXPECT_EQ(m.vertices[0].normal, (Float3{0, 0, 1}));
  // These are checked on bits: a signalling NaN with a payload, a negative quiet NaN and -0 must
  // come out exactly as written.
  EXPECT_EQ(bits(m.vertices[1].position[0]), nan_a);
  EXPECT_EQ(bits(m.vertices[1].position[1]), nan_b);
  EXPECT_EQ(bits(m.vertices[1].position[2]), neg_zero);
  EXPECT_EQ(m.vertices[1].normal, (Float3{INFINITY, -INFINITY, 0.5f}));

  ASSERT_EQ(m.indices.size(), 2u);
  // 0xFFFF is accepted with only two vertices, because indices are not checked against the vertex
  // count.
  EXPECT_EQ(m.indices[0], (Triangle{0, 1, 0xFFFF}));
  EXPECT_EQ(m.indices[1], (Triangle{9, 8, 7}));

  ASSERT_TRUE(m.bounding_sphere.has_value());
  EXPECT_EQ(m.bounding_sphere->center, Point3(0.25f, -0.5f, 4.0f));
  EXPECT_EQ(bits(m.bounding_sphere->radius), nan_a);

  ASSERT_TRUE(m.bounding_cuboid.has_value());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ((*m.bounding_cuboid)[i], Point3(3.0f * i, 3.0f * i + 1, 3.0f * i + 2)) << i;
  }

  using S = std::pair<std::string, std::string>;
  EXPECT_EQ(m.strings, (std::vector<S>{{"", ""}, {"a", "x"}, {"a", "y"}, {"\xC3\xA9", "\xE2\x82\xAC"}}));

  ASSERT_EQ(m.floats.size(), 2u);
  EXPECT_EQ(m.floats[0].first, "f");
  EXPECT_EQ(bits(m.floats[0].second), nan_b);
  EXPECT_EQ(m.floats[1].first, "f");
  EXPECT_EQ(bits(m.floats[1].second), neg_zero);

  ASSERT_EQ(m.vec4s.size(), 1u);
  EXPECT_EQ(m.vec4s[0].first, "v");
  EXPECT_EQ(m.vec4s[0].second.x, 1.0f);
  EXPECT_EQ(m.vec4s[0].second.y, 2.0f);
  EXPECT_EQ(m.vec4s[0].second.z, 3.0f);
  EXPECT_EQ(bits(m.vec4s[0].second.w), nan_a);
}

TEST(BodyDecode, ListsGrowPastThePreallocationAsDataArrives) {
  // 5000 is past the 4096-element ceiling on what a list reserves ahead of its data, so the list
  // must keep growing as records arrive.
  constexpr int kCount = 5000;
  Bytes body = u64(kCount);
  for (int i = 0; i < kCount; ++i) body = cat({body, f32(i), f32(-i), f32(0.5f)});
  body = cat({body, empty_tail()});
  auto r = read_mesh<Vertex14>(body);
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r.value().vertices.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(r.value().vertices[kCount - 1].position, (Float3{kCount - 1, -(kCount - 1), 0.5f}));
}

TEST(BodyDecode, Vertex12KeepsItsGroupsAndScalarBytesInOrder) {
  // The layout order is position, tex_coord, normal, scalar. The scalar bytes 1 2 3 4 must come
  // back in file order.
  Bytes body = cat({u64(1), f32(1), f32(2), f32(3), f32(4), f32(5), f32(6), f32(7), f32(8), Bytes{1, 2, 3, 4},
                    empty_tail()});
  auto r = read_mesh<Vertex12>(body);
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r.value().vertices.size(), 1u);
  const Vertex12& v = r.value().vertices[0];
  EXPECT_EQ(v.position, (Float3{1, 2, 3}));
  EXPECT_EQ(v.tex_coord, (Float2{4, 5}));
  EXPECT_EQ(v.normal, (Float3{6, 7, 8}));
  EXPECT_EQ(v.scalar, (Scalar4{1, 2, 3, 4}));
}

// Vertex9 and Vertex13 share a 24-byte layout, so three records (18 floats) decode to equal fields
// under either form.
TEST(BodyDecode, Vertex9AndVertex13ReadTheSameBytesAlike) {
  Bytes body = u64(3);
  for (int i = 0; i < 18; ++i) body = cat({body, f32(i * 1.5f - 4)});
  body = cat({body, empty_tail()});
  auto a = read_mesh<Vertex9>(body);
  auto b = read_mesh<Vertex13>(body);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a.value().vertices.size(), 3u);
  ASSERT_EQ(b.value().vertices.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a.value().vertices[i].position, b.value().vertices[i].position);
    EXPECT_EQ(a.value().vertices[i].normal, b.value().vertices[i].normal);
  }
}

TEST(BodyDecode, AnotherRecordsFormMisreadsOrFails) {
  // Two Vertex14 records read as Vertex9: the form decides the record size,
  // so the result is never the two positions that were written.
  Bytes body = cat({u64(2), f32(1), f32(2), f32(3), f32(4), f32(5), f32(6), empty_tail()});
  ASSERT_TRUE(read_mesh<Vertex14>(body).ok());
  auto r = read_mesh<Vertex9>(body);
  // As Vertex9 the two records need 48 bytes, but only 24 bytes of vertex data were written. The
  // second record is therefore taken from the tail bytes that follow, and whether the rest decodes
  // depends on that tail, hence both branches.
  if (r.ok()) {
    ASSERT_EQ(r.value().vertices.size(), 2u);
    EXPECT_NE(r.value().vertices[1].position, (Float3{4, 5, 6}));
  } else {
    EXPECT_EQ(r.error().kind().tag(), Tag::Serialization);
  }
}

// ---------------------------------------------------------------------------
// All eight vertex records: the decoded list is byte for byte the file's
// vertex data, and a body cut inside the last record fails.

template <class V>
class EveryVertexRecord : public ::testing::Test {};

using Records = ::testing::Types<Vertex1, Vertex7, Vertex9, Vertex11, Vertex12, Vertex13, Vertex14, Vertex15>;
TYPED_TEST_SUITE(EveryVertexRecord, Records);

// Fills records * record_size bytes with 4-byte values, since every record size is a multiple of
// 4. Values count up from the bits of 1.0f, and every fifth from index 3 is a NaN pattern, so
// index 3 gives 0x7F800004.
Bytes record_bytes(size_t records, size_t record_size) {
  Bytes data;
  for (size_t i = 0; i < records * record_size / 4; ++i) {
    // Distinct values, a NaN with a payload among them.
    const uint32_t v = (i % 5 == 3) ? 0x7F800001u + static_cast<uint32_t>(i) : 0x3F800000u + static_cast<uint32_t>(i);
    data = cat({data, f32_bits(v)});
  }
  return data;
}

TYPED_TEST(EveryVertexRecord, DecodesToTheFileLayout) {
  constexpr size_t kRecords = 3;
  const Bytes data = record_bytes(kRecords, sizeof(TypeParam));
  // vertex_size must agree with sizeof for every record.
  EXPECT_EQ(vertex_size(TypeParam::kType), sizeof(TypeParam));
  auto r = read_mesh<TypeParam>(cat({u64(kRecords), data, empty_tail()}));
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r.value().vertices.size(), kRecords);
  // A memcmp over the whole list shows that the in-memory layout equals the file layout, bit for
  // bit, NaNs included.
  EXPECT_EQ(std::memcmp(r.value().vertices.data(), data.data(), data.size()), 0);
}

TYPED_TEST(EveryVertexRecord, CutInsideTheLastRecordFails) {
  constexpr size_t kRecords = 2;
  Bytes data = record_bytes(kRecords, sizeof(TypeParam));
  // Dropping one byte leaves the last record a byte short, so two Vertex1 records get 71 of their
  // 72 bytes.
  data.pop_back();
  auto r = read_mesh<TypeParam>(cat({u64(kRecords), data}));
  ASSERT_FALSE(r.ok());
  // No tail follows, but the data ends inside the record, so this is the end-of-data text.
  EXPECT_EQ(r.error().display(), kEofDisplay);
}

}  // namespace
}  // namespace ostrel_mesh
