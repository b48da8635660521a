/*
 * Tests load_mesh_file on files written through TempFile: the order of its header checks, which
 * vertex codes it accepts, the exact body it returns, and how file-system failures become Io
 * errors. It also checks that read_mesh refuses a body too short to decode, and that errors carry
 * a backtrace only when OSTREL_BACKTRACE asks for one. Files are built from the support helpers
 * header, empty_body and cat.
 */
#include "ostrel/mesh/loader.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include "mesh_test_support.hpp"

namespace ostrel_mesh {
namespace {

using namespace testing_support;
using Tag = MeshErrorKind::Tag;

// A malformed file with the kind tag and the text its refusal must carry.
struct HeaderCase {
  const char* name;
  Bytes file;
  Tag tag;
  const char* text;  // display and description are the same for these kinds
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class LoaderHeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LoaderHeaderChecks, RefusesWithTheFirstFailingCheck) {
  const HeaderCase& c = GetParam();
  TempFile f(c.file);
  auto r = load_mesh_file(f.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), c.tag);
  EXPECT_EQ(r.error().display(), c.text);
  EXPECT_EQ(r.error().description(), c.text);
  // Header refusals come from the loader itself, so no wrapped error stands behind them.
  EXPECT_EQ(r.error().cause(), nullptr);
}

const char* const kShort = "Short File";
const char* const kMagic = "Bad Magic Number";
const char* const kUnknown = "Unknown or Unsupported Vertex Type";

// The rows show the check order: a file shorter than four bytes is a short file even when its
// bytes are zero, a wrong magic number comes before any look at the code, and only then is the
// code judged.
INSTANTIATE_TEST_SUITE_P(
    Order, LoaderHeaderChecks,
    ::testing::Values(
        HeaderCase{"empty", {}, Tag::ShortFile, kShort},
        HeaderCase{"one_magic_byte", {0xEE}, Tag::ShortFile, kShort},
        HeaderCase{"two_magic_bytes", {0xEE, 0x5B}, Tag::ShortFile, kShort},
        HeaderCase{"whole_magic_no_code", {0xEE, 0x5B, 0x83}, Tag::ShortFile, kShort},
        HeaderCase{"three_zero_bytes", {0, 0, 0}, Tag::ShortFile, kShort},
        HeaderCase{"third_magic_byte_wrong", {0xEE, 0x5B, 0x84, 0x07}, Tag::BadMagicNumber, kMagic},
        HeaderCase{"first_magic_byte_wrong", {0xEF, 0x5B, 0x83, 0x0E}, Tag::BadMagicNumber, kMagic},
        HeaderCase{"second_magic_byte_wrong", {0xEE, 0x5C, 0x83, 0x09}, Tag::BadMagicNumber, kMagic},
        // A wrong magic number is reported before the code is looked at.
        HeaderCase{"bad_magic_and_code_zero", {0x00, 0x00, 0x00, 0x00}, Tag::BadMagicNumber, kMagic},
        HeaderCase{"bad_magic_and_code_16", {0xEE, 0x5B, 0x84, 0x10}, Tag::BadMagicNumber, kMagic},
        HeaderCase{"code_zero", {0xEE, 0x5B, 0x83, 0x00}, Tag::UnknownVertexType, kUnknown},
        HeaderCase{"code_16", {0xEE, 0x5B, 0x83, 0x10}, Tag::UnknownVertexType, kUnknown},
        HeaderCase{"code_255_with_body", cat({header(0xFF), empty_body()}), Tag::UnknownVertexType, kUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte value as the code: exactly the eight codes of a vertex record
// pass, each as its own vertex type; all others are refused.
TEST(LoaderCodes, AcceptsExactlyTheEightVertexRecordCodes) {
  // These match the VertexType values, since an accepted code is cast back and compared with the
  // type it produced.
  const std::set<int> accepted = {1, 7, 9, 11, 12, 13, 14, 15};
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    // Each file carries a valid 42-byte empty body, so the code byte alone decides the outcome.
    TempFile f(cat({header(static_cast<uint8_t>(code)), empty_body()}));
    auto r = load_mesh_file(f.path());
    if (accepted.count(code) != 0) {
      // The message after an ASSERT is evaluated only when the assertion fails, so error() is
      // never called on a successful result.
      ASSERT_TRUE(r.ok()) << r.error().display();
      EXPECT_EQ(static_cast<int>(r.value().vertex_type), code);
      EXPECT_EQ(r.value().body, empty_body());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind().tag(), Tag::UnknownVertexType);
      EXPECT_EQ(r.error().display(), kUnknown);
    }
  }
}

TEST(LoaderCodes, RecordSizesFollowTheCode) {
  struct {
    VertexType type;
    size_t size;
  } const cases[] = {{VertexType::Vertex1, 36},  {VertexType::Vertex7, 8},   {VertexType::Vertex9, 24},
                     {VertexType::Vertex11, 24}, {VertexType::Vertex12, 36}, {VertexType::Vertex13, 24},
                     {VertexType::Vertex14, 12}, {VertexType::Vertex15, 32}};
  // Each type's record size in bytes, as vertex_size reports it.
  for (const auto& c : cases) EXPECT_EQ(vertex_size(c.type), c.size) << static_cast<int>(c.type);
}

TEST(LoaderBody, HeaderOnlyFileLoadsWithAnEmptyBodyThatDoesNotDecode) {
  // Four bytes make a header with no body, which loads without error.
  TempFile f({0xEE, 0x5B, 0x83, 0x0E});
  auto r = load_mesh_file(f.path());
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r.value().vertex_type, VertexType::Vertex14);
  EXPECT_TRUE(r.value().body.empty());

  // The smallest decodable body is 42 bytes, so decoding zero bytes fails with an end-of-file
  // serialization error.
  auto m = read_mesh<Vertex14>(r.value().body);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().kind().tag(), Tag::Serialization);
  EXPECT_EQ(m.error().display(), "io error: failed to fill whole buffer");
  EXPECT_EQ(m.error().description(), "failed to fill whole buffer");
}

TEST(LoaderBody, BodyIsEveryByteAfterTheHeaderExactlySized) {
  Bytes body = cat({empty_body(), Bytes{1, 2, 3, 4, 5}});
  TempFile f(cat({header(9), body}));
  auto r = load_mesh_file(f.path());
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r.value().body, body);
  // The loader must size the body exactly, leaving no spare capacity.
  EXPECT_EQ(r.value().body.capacity(), body.size());
}

TEST(LoaderBody, ReadsLargeFilesWhole) {
  // Larger than the loader's read chunk, with a pattern that shows order.
  Bytes body(300001);
  // The value depends on both the offset and the 2048-byte block, so chunks that are lost,
  // repeated or out of order change the bytes.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  TempFile f(cat({header(15), body}));
  auto r = load_mesh_file(f.path());
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r.value().vertex_type, VertexType::Vertex15);
  EXPECT_EQ(r.value().body, body);
}

TEST(LoaderIo, MissingFileIsIoWithTheSystemText) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "ostrel_mesh_no_such_file.mesh";
  auto r = load_mesh_file(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), Tag::Io);
  // Comparing with the IoError built from ENOENT keeps the platform's own wording out of the test.
  const ostrel::IoError expected = ostrel::IoError::from_errno(ENOENT);
  EXPECT_EQ(r.error().display(), expected.display());
  EXPECT_EQ(r.error().description(), expected.description());
}

// The reader's own errors carry no cause, and a backtrace of where they were
// made only when backtraces are switched on.
TEST(LoaderErrors, CaptureABacktraceOnlyWhenSwitchedOn) {
  // A one-byte file is always refused as a short file, so both settings have an error to inspect.
  TempFile short_file({0xEE});
  for (const char* setting : {"1", "0"}) {
    SCOPED_TRACE(setting);
    ::setenv("OSTREL_BACKTRACE", setting, 1);
    // Called after each change to the variable, and again once it is removed, so later tests start
    // from the default.
    ostrel::testing_hooks::reset_backtrace_decision();
    auto loaded = load_mesh_file(short_file.path());
    // An empty body always fails to decode, giving a second error made inside the reader.
    auto decoded = read_mesh<Vertex7>(Bytes{});
    ASSERT_FALSE(loaded.ok());
    ASSERT_FALSE(decoded.ok());
    const bool on = std::string(setting) == "1";
    EXPECT_EQ(loaded.error().backtrace() != nullptr, on);
    EXPECT_EQ(decoded.error().backtrace() != nullptr, on);
    EXPECT_EQ(decoded.error().cause(), nullptr);
  }
  ::unsetenv("OSTREL_BACKTRACE");
  ostrel::testing_hooks::reset_backtrace_decision();
}

TEST(LoaderIo, DirectoryIsIo) {
  // Opening the temp directory as a mesh fails with the same text as an EISDIR error.
  auto r = load_mesh_file(::testing::TempDir());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), Tag::Io);
  EXPECT_EQ(r.error().display(), ostrel::IoError::from_errno(EISDIR).display());
}

}  // namespace
}  // namespace ostrel_mesh
