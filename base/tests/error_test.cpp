/*
 * Tests IoError's texts, the once-per-process backtrace switch, OSTREL_TRY propagation, fatal
 * errors from misreading a Result reported at the caller's location, and write_all's error on a
 * bad descriptor.
 */
#include "ostrel/base/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/fdio.hpp"
#include "ostrel/base/result.hpp"

namespace ostrel {
namespace {

TEST(IoError, OsAndCustomTexts) {
  IoError os = IoError::from_errno(ENOENT);
  // The expected texts assume ENOENT is 2 and the GNU message for it.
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
  // An empty value turns backtraces on; among these cases, only an unset variable or 0 leaves them
  // off.
  const Case cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"full", true}, {"", true}};
  for (const auto& c : cases) {
    if (c.value) {
      setenv("OSTREL_BACKTRACE", c.value, 1);
    } else {
      unsetenv("OSTREL_BACKTRACE");
    }
    // Clearing the cached decision makes the next call read the variable again.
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
  // A negative input returns the error from doubled at once, before the doubling runs.
  int x = OSTREL_TRY(parse_positive(v));
  return x * 2;
}

TEST(Result, TryPropagatesErrorsAndValues) {
  EXPECT_EQ(doubled(4).value(), 8);
  auto r = doubled(-1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "negative");
}

// Runs `body` on a thread of its own under the guard and returns the fatal
// report it stopped on, if any.
template <class F>
std::optional<FatalInfo> fatal_report_of(F body) {
  std::optional<FatalInfo> seen;
  // Taking the handler empties the global slot and returns the default report when none was set,
  // so restoring it later installs an explicit handler.
  FatalHandler previous = take_fatal_handler();
  set_fatal_handler([&](const FatalInfo& info) { seen = info; });
  // A thread of its own keeps the fatal unwind from ending the test's thread, and joining before
  // returning keeps the captured references valid.
  std::thread t([&] { run_thread_guarded(body); });
  t.join();
  set_fatal_handler(previous);
  return seen;
}

TEST(Result, ReadingTheSideItDoesNotHoldIsAFatalErrorAtTheCallersPlace) {
  struct Case {
    const char* what;
    std::function<void()> misuse;
    const char* message;
  };
  // The expected line is the first case's lambda, so the report must name the misuse's site rather
  // than a line inside Result.
  const uint32_t line = __LINE__ + 3;  // the line of the first case's call
  const Case cases[] = {
      {"error of a void success",
       [] { (void)Result<void, IoError>().error(); }, "called `Result::error()` on a success"},
      {"error of a value", [] { (void)doubled(4).error(); }, "called `Result::error()` on a success"},
      {"value of an error", [] { (void)doubled(-1).value(); }, "called `Result::value()` on an error"},
      {"value of a void error", [] { Result<void, IoError>(Err{IoError::custom("Other", "x")}).value(); },
       "called `Result::value()` on an error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<FatalInfo> report = fatal_report_of(c.misuse);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->message, c.message);
    EXPECT_EQ(report->file, "base/tests/error_test.cpp");
  }
  EXPECT_EQ(fatal_report_of(cases[0].misuse)->line, line);
  // Reading the side that is there is no fault.
  EXPECT_FALSE(fatal_report_of([] {
    Result<void, IoError> done;
    done.value();
    (void)Result<void, IoError>(Err{IoError::custom("Other", "x")}).error();
  }).has_value());
}

TEST(WriteAll, ClosedDescriptorReportsEbadf) {
  // 987654 is taken to be a descriptor that is not open, so write fails with EBADF.
  auto failure = write_all(987654, "x");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->os_code(), EBADF);
}

}  // namespace
}  // namespace ostrel
