/*
 * Tests the log facade with a sink that records every call: nothing is formatted before a sink is
 * registered, the maximum level filters before arguments are evaluated, and only the first
 * registration takes effect.
 */
#include "ostrel/base/log.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::log {
namespace {

struct Captured {
  Level level;
  std::string target, message, file;
  uint32_t line;
};

class RecordingSink : public Sink {
 public:
  explicit RecordingSink(std::vector<Captured>* out) : out_(out) {}
  bool enabled(Level, std::string_view) const override { return true; }
  void log(const Record& r) const override {
    // Each field is copied into an owned string, since the record lives only for the duration of
    // dispatch's call.
    out_->push_back({r.level, std::string(r.target), std::string(r.message), std::string(r.file.value_or("?")),
                     r.line.value_or(0)});
  }
  void flush() const override {}

 private:
  std::vector<Captured>* out_;
};

class LogFacade : public ::testing::Test {
 protected:
  // Resetting before and after lets every test register its own sink, since registration succeeds
  // only once per state.
  void SetUp() override { testing_hooks::reset(); }
  void TearDown() override { testing_hooks::reset(); }
};

TEST_F(LogFacade, NothingIsWrittenBeforeRegistration) {
  // The counter shows whether the macro evaluated its arguments at all.
  int formatted = 0;
  auto part = [&] {
    ++formatted;
    return "x";
  };
  OSTREL_ERROR("ostrel_test", part());
  EXPECT_EQ(formatted, 0);
}

TEST_F(LogFacade, MaximumLevelCutsBeforeFormatting) {
  std::vector<Captured> got;
  ASSERT_TRUE(set_logger(std::make_unique<RecordingSink>(&got)));
  set_max_level(Level::Warn);
  int formatted = 0;
  auto part = [&] {
    ++formatted;
    return "m";
  };
  OSTREL_INFO("ostrel_test", part());
  OSTREL_DEBUG("ostrel_test", part());
  EXPECT_EQ(formatted, 0);
  OSTREL_WARN("ostrel_test::sub", "value ", 42);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].level, Level::Warn);
  EXPECT_EQ(got[0].target, "ostrel_test::sub");
  // The parts are joined into one message, so 42 appears as its digits.
  EXPECT_EQ(got[0].message, "value 42");
  EXPECT_EQ(got[0].file, "base/tests/log_test.cpp");
  EXPECT_GT(got[0].line, 0u);
}

TEST_F(LogFacade, SecondRegistrationFailsAndKeepsTheFirst) {
  std::vector<Captured> first, second;
  ASSERT_TRUE(set_logger(std::make_unique<RecordingSink>(&first)));
  EXPECT_FALSE(set_logger(std::make_unique<RecordingSink>(&second)));
  set_max_level(Level::Trace);
  // Trace is the maximum level set, so the record reaches the first sink.
  OSTREL_TRACE("ostrel", "t");
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 0u);
}

TEST(LogLevel, Words) {
  EXPECT_EQ(level_word(Level::Error), "ERROR");
  EXPECT_EQ(level_word(Level::Warn), "WARN");
  EXPECT_EQ(level_word(Level::Info), "INFO");
  EXPECT_EQ(level_word(Level::Debug), "DEBUG");
  EXPECT_EQ(level_word(Level::Trace), "TRACE");
}

}  // namespace
}  // namespace ostrel::log
