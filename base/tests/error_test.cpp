#include "ostrel/base/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "ostrel/base/fdio.hpp"
#include "ostrel/base/result.hpp"

namespace ostrel {
namespace {

TEST(IoError, OsAndCustomTexts) {
  IoError os = IoError::from_errno(ENOENT);
  EXPECT_EQ(os.display(), "No such file or directory (os error 2)");
  EXPECT_EQ(os.description(), "No such file or directory");
  EXPECT_EQ(os.debug(), "Os { code: 2, message: \"No such file or directory\" }");
  IoError eof = IoError::unexpected_eof("failed to fill whole buffer");
  EXPECT_EQ(eof.display(), "failed to fill whole buffer");
  EXPECT_EQ(eof.description(), "failed to fill whole buffer");
  EXPECT_EQ(eof.debug(), "Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" }");
}

TEST(Backtrace, DecisionFollowsTheEnvironmentOncePerProcess) {
  struct Case {
    const char* value;  // nullptr: unset
    bool on;
  };
  const Case cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"full", true}, {"", true}};
  for (const auto& c : cases) {
    if (c.value) {
      setenv("OSTREL_BACKTRACE", c.value, 1);
    } else {
      unsetenv("OSTREL_BACKTRACE");
    }
    testing_hooks::reset_backtrace_decision();
    EXPECT_EQ(backtraces_enabled(), c.on) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(Backtrace::capture_if_enabled() != nullptr, c.on);
    // The decision holds even when the environment changes later.
    setenv("OSTREL_BACKTRACE", c.on ? "0" : "1", 1);
    EXPECT_EQ(backtraces_enabled(), c.on);
  }
  unsetenv("OSTREL_BACKTRACE");
  testing_hooks::reset_backtrace_decision();
}

TEST(Backtrace, TextListsFrames) {
  Backtrace bt = Backtrace::capture();
  EXPECT_FALSE(bt.frames().empty());
  EXPECT_NE(bt.debug_text().find("  0: "), std::string::npos);
}

Result<int, IoError> parse_positive(int v) {
  if (v < 0) return Err{IoError::custom("InvalidInput", "negative")};
  return v;
}

Result<int, IoError> doubled(int v) {
  int x = OSTREL_TRY(parse_positive(v));
  return x * 2;
}

TEST(Result, TryPropagatesErrorsAndValues) {
  EXPECT_EQ(doubled(4).value(), 8);
  auto r = doubled(-1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "negative");
}

TEST(WriteAll, ClosedDescriptorReportsEbadf) {
  auto failure = write_all(987654, "x");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->os_code(), EBADF);
}

}  // namespace
}  // namespace ostrel
