/*
 * Checks that each MeshErrorKind renders to fixed display, description and debug texts, and that a
 * MeshError built from a bare kind has no cause and reports the Mesh error type. A parameterised
 * suite runs one row per kind, and the name lambda and PrintTo label each run by the row's name. A
 * separate test checks that the whole error's debug text wraps the kind together with the chain's
 * state.
 */
#include "ostrel/mesh/error.hpp"

#include <gtest/gtest.h>

namespace ostrel_mesh {
namespace {

// One row per kind: the kind to wrap and the three texts it must produce, with name used only to
// label the run.
struct KindCase {
  const char* name;
  MeshErrorKind kind;
  const char* display;
  const char* description;
  const char* debug;
};

// Makes gtest print just the row's name in failure messages instead of dumping the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class MeshErrorTexts : public ::testing::TestWithParam<KindCase> {};

TEST_P(MeshErrorTexts, DisplayDescriptionDebug) {
  const auto& c = GetParam();
  MeshError e = MeshError::from_kind(c.kind);
  EXPECT_EQ(e.display(), c.display);
  EXPECT_EQ(e.description(), c.description);
  EXPECT_EQ(e.kind().debug(), c.debug);
  // from_kind attaches no chain, so there is no cause even for the Io and Serialization kinds that
  // wrap another error.
  EXPECT_EQ(e.cause(), nullptr);
  EXPECT_EQ(e.type(), ostrel::ErrorType::Mesh);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MeshErrorTexts,
    ::testing::Values(
        KindCase{"Msg", MeshErrorKind::msg("odd"), "odd", "odd", "Msg(\"odd\")"},
        KindCase{"Io", MeshErrorKind::io(ostrel::IoError::from_errno(2)), "No such file or directory (os error 2)",
                 "No such file or directory",
                 "Io(Os { code: 2, message: \"No such file or directory\" })"},
        KindCase{"Serialization", MeshErrorKind::serialization(ostrel::SerializationError::eof()),
                 "io error: failed to fill whole buffer", "failed to fill whole buffer",
                 "Serialization(Io(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" }))"},
        KindCase{"General", MeshErrorKind::general("x"), "General Error: 'x'", "General Error", "General(\"x\")"},
        KindCase{"ShortFile", MeshErrorKind::short_file(), "Short File", "Short File", "ShortFile"},
        KindCase{"BadMagicNumber", MeshErrorKind::bad_magic_number(), "Bad Magic Number", "Bad Magic Number",
                 "BadMagicNumber"},
        KindCase{"UnknownVertexType", MeshErrorKind::unknown_vertex_type(), "Unknown or Unsupported Vertex Type",
                 "Unknown or Unsupported Vertex Type", "UnknownVertexType"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty ErrorChain shows up in the debug text as a State with neither a next error nor a
// backtrace.
TEST(MeshError, DebugWrapsKindAndChain) {
  MeshError e(MeshErrorKind::short_file(), ostrel::ErrorChain{});
  EXPECT_EQ(e.debug(), "Error(ShortFile, State { next_error: None, backtrace: None })");
}

}  // namespace
}  // namespace ostrel_mesh
