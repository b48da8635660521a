/*
 * Routes log records to standard error. install maps the configured level, registers a Logger as
 * the global logger, and only then sets the global maximum level. log filters each record by level
 * and by target prefix, then writes an optional location prefix and the level word with the
 * message, each under the shared stderr lock.
 */
#include "ostrel/client/logger.hpp"

#include <cerrno>
#include <memory>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/fdio.hpp"

namespace ostrel_client {

namespace {
constexpr std::string_view kFamily = "ostrel";
}

ostrel::log::Level Logger::level_of(CodeLogLevel level) {
  switch (level) {
    case CodeLogLevel::Error: return ostrel::log::Level::Error;
    case CodeLogLevel::Warn: return ostrel::log::Level::Warn;
    case CodeLogLevel::Info: return ostrel::log::Level::Info;
    case CodeLogLevel::Debug: return ostrel::log::Level::Debug;
    case CodeLogLevel::Trace: return ostrel::log::Level::Trace;
  }
  // Reached only for a value outside the listed enumerators, which falls back to Warn.
  return ostrel::log::Level::Warn;
}

ClientResult<void> Logger::install(const ClientConfig& config) {
  return install(level_of(config.code_log_level), config.code_log_fileline);
}

ClientResult<void> Logger::install(ostrel::log::Level level, bool fileline) {
  // If registering fails, install returns SetLoggerError and the global maximum level is left as
  // it was.
  if (!ostrel::log::set_logger(std::make_unique<Logger>(level, fileline))) {
    return ostrel::Err{ClientError(SetLoggerError{})};
  }
  ostrel::log::set_max_level(level);
  return {};
}

bool Logger::enabled(ostrel::log::Level level, std::string_view target) const {
  // A record passes when its level's number is at most level_'s and its target begins with
  // "ostrel"; records from any other target are dropped whatever their level.
  return static_cast<uint8_t>(level) <= static_cast<uint8_t>(level_) && target.starts_with(kFamily);
}

std::string Logger::location_text(const ostrel::log::Record& r) const {
  // Empty when file and line are off. Each missing part shows as "?", so a record with only a line
  // of 12 gives "? [?:12] ".
  if (!fileline_) return {};
  std::string out;
  out += r.module_path ? std::string(*r.module_path) : "?";
  out += " [";
  out += r.file ? std::string(*r.file) : "?";
  out += ":";
  out += r.line ? std::to_string(*r.line) : "?";
  out += "] ";
  return out;
}

std::string Logger::level_message_text(const ostrel::log::Record& r) {
  std::string out(ostrel::log::level_word(r.level));
  out += ": ";
  out += r.message;
  out += "\n";
  return out;
}

void Logger::write(std::string_view text) const {
  std::optional<ostrel::IoError> failure;
  {
    std::lock_guard lock(ostrel::stderr_lock());
    failure = ostrel::write_all(fd_, text);
  }
  if (!failure) return;
  // A closed standard error: the record is dropped and counts as written.
  if (failure->is_os() && failure->os_code() == EBADF) return;
  // Any write error other than a closed descriptor is fatal.
  ostrel::fatal("Error writing to stderr: " + failure->description());
}

void Logger::log(const ostrel::log::Record& r) const {
  if (!enabled(r.level, r.target)) return;
  // Two writes, each under the lock for its own duration only.
  if (fileline_) write(location_text(r));
  write(level_message_text(r));
}

}  // namespace ostrel_client
