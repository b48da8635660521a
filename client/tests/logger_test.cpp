/*
 * Tests Logger, which writes each enabled record as one line to a file descriptor. The line is
 * optionally prefixed by a name and a "[file:line]" location, and each missing part prints as "?".
 * A record passes only if its level is within the threshold and its target starts with "ostrel".
 * The tests also cover the mapping from configured level words and the rule that only the first
 * global install succeeds. PipeCapture hands the logger a pipe's write end and drains the read end
 * after each call.
 */
#include "ostrel/client/logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "ostrel/base/fatal.hpp"

namespace ostrel_client {
namespace {

using ostrel::log::Level;
using ostrel::log::Record;

// Collects what a Logger writes to a pipe.
class PipeCapture {
 public:
  PipeCapture() {
    EXPECT_EQ(pipe(fds_), 0);
    // With a non-blocking read end, take() stops when the pipe is empty instead of blocking,
    // because the write end stays open.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~PipeCapture() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string take() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int fds_[2];
};

// The fourth field is filled with the target as well. The location defaults to
// client/src/main.cpp:156.
Record rec(Level level, const char* target, const char* message, std::optional<std::string_view> file = "client/src/main.cpp",
           std::optional<uint32_t> line = 156) {
  return Record{level, target, message, std::optional<std::string_view>(target), file, line};
}

TEST(Logger, LineFormatWithAndWithoutLocation) {
  PipeCapture p;
  // The second argument switches the name and location prefix; the third is the descriptor written
  // to.
  Logger with(Level::Info, true, p.fd());
  with.log(rec(Level::Info, "ostrel_client", "ostrel-client starting up."));
  EXPECT_EQ(p.take(), "ostrel_client [client/src/main.cpp:156] INFO: ostrel-client starting up.\n");

  Logger without(Level::Warn, false, p.fd());
  without.log(rec(Level::Warn, "ostrel_client", "M"));
  EXPECT_EQ(p.take(), "WARN: M\n");
}

TEST(Logger, MissingLocationPartsShowQuestionMarks) {
  PipeCapture p;
  Logger l(Level::Trace, true, p.fd());
  l.log(rec(Level::Error, "ostrel_net::remote", "x", "net/src/remote.cpp", std::nullopt));
  EXPECT_EQ(p.take(), "ostrel_net::remote [net/src/remote.cpp:?] ERROR: x\n");
  l.log(Record{Level::Debug, "ostrel", "y", std::nullopt, std::nullopt, std::nullopt});
  // The target here is "ostrel", yet "?" is printed, so the printed name comes from the fourth
  // field rather than the target.
  EXPECT_EQ(p.take(), "? [?:?] DEBUG: y\n");
}

TEST(Logger, MultiLineMessageCarriesPrefixOnFirstLineOnly) {
  PipeCapture p;
  Logger l(Level::Info, true, p.fd());
  l.log(rec(Level::Info, "ostrel_client", "Config:\r\nline two\n"));
  // The message is written unchanged, including the "\r\n". A newline is still appended even
  // though the message already ends in one.
  EXPECT_EQ(p.take(), "ostrel_client [client/src/main.cpp:156] INFO: Config:\r\nline two\n\n");
}

TEST(Logger, LevelThreshold) {
  const Level levels[] = {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace};
  for (Level threshold : levels) {
    Logger l(threshold, true);
    for (Level record : levels) {
      // Levels run from Error, the lowest as an int, to Trace. A record passes when its int is at
      // most the threshold's.
      EXPECT_EQ(l.enabled(record, "ostrel_client"), static_cast<int>(record) <= static_cast<int>(threshold))
          << static_cast<int>(threshold) << " " << static_cast<int>(record);
    }
  }
}

TEST(Logger, TargetMustBeginWithTheFamilyWord) {
  struct Case {
    const char* target;
    bool passes;
  };
  // The match is a case-sensitive prefix, not a whole word: "ostrelx" passes and "ostre" does not.
  const Case cases[] = {
      {"ostrel_client", true},   {"ostrel_net::remote", true}, {"ostrel_render::renderer::memory", true},
      {"ostrel", true},          {"ostrelx", true},            {"ostre", false},
      {"Ostrel_client", false},  {"winit::platform", false},   {"mio::poll", false},
      {"", false},
  };
  PipeCapture p;
  Logger l(Level::Trace, false, p.fd());
  for (const auto& c : cases) {
    EXPECT_EQ(l.enabled(Level::Error, c.target), c.passes) << c.target;
    l.log(rec(Level::Error, c.target, "m"));
    // log applies the same filter itself; a rejected record writes nothing.
    EXPECT_EQ(p.take(), c.passes ? "ERROR: m\n" : "") << c.target;
  }
}

TEST(Logger, ClosedDescriptorDropsRecordsQuietly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  // Both ends are closed, so every write fails. run_thread_guarded returning true shows the
  // failure neither stopped nor aborted the thread.
  Logger l(Level::Warn, true, fds[1]);
  bool completed = ostrel::run_thread_guarded([&] { l.log(rec(Level::Error, "ostrel_client", "lost")); });
  EXPECT_TRUE(completed);
}

TEST(Logger, LevelsOfTheConfiguredWords) {
  EXPECT_EQ(Logger::level_of(CodeLogLevel::Error), Level::Error);
  EXPECT_EQ(Logger::level_of(CodeLogLevel::Warn), Level::Warn);
  EXPECT_EQ(Logger::level_of(CodeLogLevel::Info), Level::Info);
  EXPECT_EQ(Logger::level_of(CodeLogLevel::Debug), Level::Debug);
  EXPECT_EQ(Logger::level_of(CodeLogLevel::Trace), Level::Trace);
}

TEST(Logger, SecondInstallFailsAndKeepsTheFirst) {
  // Clears the global logger so the test does not depend on order; it is reset again at the end.
  ostrel::log::testing_hooks::reset();
  ClientConfig config;
  config.code_log_level = CodeLogLevel::Error;
  ASSERT_TRUE(Logger::install(config).ok());
  EXPECT_EQ(ostrel::log::max_level(), Level::Error);
  auto second = Logger::install(Level::Trace, false);
  ASSERT_FALSE(second.ok());
  // The failed install leaves the first logger's maximum level and settings in place.
  EXPECT_EQ(second.error().display(), "attempted to set a logger after the logging system was already initialized");
  EXPECT_EQ(ostrel::log::max_level(), Level::Error);
  const auto* installed = dynamic_cast<const Logger*>(ostrel::log::logger());
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->level(), Level::Error);
  EXPECT_TRUE(installed->fileline());
  ostrel::log::testing_hooks::reset();
}

}  // namespace
}  // namespace ostrel_client
