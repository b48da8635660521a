// The process's only log sink: keeps the records of the program's own modules
// ("ostrel..." targets) that are severe enough, one line each on standard
// error, unbuffered.
#pragma once

#include <string>
#include <string_view>

#include "ostrel/base/log.hpp"
#include "ostrel/client/config/config.hpp"
#include "ostrel/client/error.hpp"

namespace ostrel_client {

class Logger final : public ostrel::log::Sink {
 public:
  // `fd` is standard error except in tests.
  Logger(ostrel::log::Level level, bool fileline, int fd = 2) : level_(level), fileline_(fileline), fd_(fd) {}

  // Registers a Logger built from `code_log_level` and `code_log_fileline`
  // with the facade and sets the global maximum level to the same level.
  // A second installation fails with SetLogger and changes nothing.
  static ClientResult<void> install(const ClientConfig& config);
  static ClientResult<void> install(ostrel::log::Level level, bool fileline);

  // The configured word's level; never off.
  static ostrel::log::Level level_of(CodeLogLevel level);

  bool enabled(ostrel::log::Level level, std::string_view target) const override;
  void log(const ostrel::log::Record& record) const override;
  void flush() const override {}

  // The two texts a record is written as: the location part (empty when the
  // switch is off) and the level-and-message part.
  std::string location_text(const ostrel::log::Record& record) const;
  static std::string level_message_text(const ostrel::log::Record& record);

  ostrel::log::Level level() const { return level_; }
  bool fileline() const { return fileline_; }

 private:
  void write(std::string_view text) const;

  ostrel::log::Level level_;
  bool fileline_;
  int fd_;
};

}  // namespace ostrel_client
