/*
 * Checks how network errors render. For each NetErrorKind, Error::from_kind must give an exact
 * display text, a description and a debug form of the kind, and must carry no cause. A table of
 * cases drives one parameterised test. A last test checks that IoError, SerializationError and
 * CryptoFailure convert straight into an Error of the matching kind.
 */
#include "ostrel/net/error.hpp"

#include <gtest/gtest.h>

namespace ostrel_net {
namespace {

struct KindCase {
  const char* name;
  NetErrorKind kind;
  const char* display;
  const char* description;
  const char* debug;
};

// gtest calls PrintTo to show a parameter, so a failing case is reported by its name instead of as
// the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class NetErrorTexts : public ::testing::TestWithParam<KindCase> {};

TEST_P(NetErrorTexts, DisplayDescriptionDebug) {
  const auto& c = GetParam();
  Error e = Error::from_kind(c.kind);
  EXPECT_EQ(e.display(), c.display);
  EXPECT_EQ(e.description(), c.description);
  EXPECT_EQ(e.kind().debug(), c.debug);
  // from_kind builds an error with no underlying cause, so cause() must be null for every kind.
  EXPECT_EQ(e.cause(), nullptr);
}

// Display may add detail that description leaves out: the Io case adds the os error code,
// Serialization the found tag, General the quoted text and UpgradeRequired the version. The name
// lambda turns each case's name into its test name, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NetErrorTexts,
    ::testing::Values(
        KindCase{"Msg", NetErrorKind::msg("Ephemeral private key already used."), "Ephemeral private key already used.",
                 "Ephemeral private key already used.", "Msg(\"Ephemeral private key already used.\")"},
        KindCase{"Io", NetErrorKind::io(ostrel::IoError::from_errno(111)), "Connection refused (os error 111)",
                 "Connection refused", "Io(Os { code: 111, message: \"Connection refused\" })"},
        KindCase{"Crypto", NetErrorKind::crypto(), "cryptographic operation failed", "cryptographic operation failed",
                 "Crypto(Unspecified)"},
        KindCase{"Serialization", NetErrorKind::serialization(ostrel::SerializationError::invalid_tag(2)),
                 "tag for enum is not valid, found 2", "tag for enum is not valid",
                 "Serialization(InvalidTagEncoding(2))"},
        KindCase{"General", NetErrorKind::general("abc"), "General Error: 'abc'", "General Error",
                 "General(\"abc\")"},
        KindCase{"InvalidPacket", NetErrorKind::invalid_packet(), "Invalid Packet", "Invalid Packet", "InvalidPacket"},
        KindCase{"NotSynchronized", NetErrorKind::not_synchronized(), "Not Synchronized", "Not Synchronized",
                 "NotSynchronized"},
        KindCase{"PartialSend", NetErrorKind::partial_send(), "Packet not fully sent", "Packet not fully sent",
                 "PartialSend"},
        KindCase{"SendingFailed", NetErrorKind::sending_failed(), "Packet sending failed", "Packet sending failed",
                 "SendingFailed"},
        KindCase{"Shutdown", NetErrorKind::shutdown(), "Shutdown", "Shutdown", "Shutdown"},
        KindCase{"UpgradeRequired", NetErrorKind::upgrade_required(3), "Upgrade to version 3 required",
                 "Upgrade required", "UpgradeRequired(3)"},
        KindCase{"RemoteFailedChallenge", NetErrorKind::remote_failed_challenge(), "Remote failed challenge",
                 "Remote failed challenge", "RemoteFailedChallenge"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each line copy-initialises an Error from another type, so each one needs an implicit conversion
// into Error to compile.
TEST(NetError, ConversionsPickTheirKinds) {
  Error io = ostrel::IoError::from_errno(104);
  EXPECT_EQ(io.kind().tag(), NetErrorKind::Tag::Io);
  Error ser = ostrel::SerializationError::eof();
  EXPECT_EQ(ser.kind().tag(), NetErrorKind::Tag::Serialization);
  Error crypto = CryptoFailure{};
  EXPECT_EQ(crypto.kind().tag(), NetErrorKind::Tag::Crypto);
}

}  // namespace
}  // namespace ostrel_net
