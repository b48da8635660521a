// The logging facade: records with a level, a target, a module path, a source
// file and a line, one registered logger per process, and a global maximum
// level that drops less severe records before their message is formatted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel/base/text.hpp"

namespace ostrel::log {

// Numbers used for every comparison; Off is never used for records.
enum class Level : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_word(Level level);

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  std::optional<std::string_view> module_path;
  std::optional<std::string_view> file;
  std::optional<uint32_t> line;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) const = 0;
  virtual void flush() const = 0;
};

// Registers the process's logger; succeeds only once (the registration state
// moves atomically from unset to being set to set). On failure the sink is
// discarded.
bool set_logger(std::unique_ptr<Sink> sink);
const Sink* logger();

void set_max_level(Level level);
Level max_level();

inline bool level_passes(Level level) { return static_cast<uint8_t>(level) <= static_cast<uint8_t>(max_level()); }

// Hands a record to the registered logger (the module path is the target).
void dispatch(Level level, std::string_view target, const char* file, uint32_t line, const std::string& message);

namespace testing_hooks {
// Tests only, with no other thread logging: release the registered logger
// and forget it and the maximum level.
void reset();
}  // namespace testing_hooks

}  // namespace ostrel::log

// OSTREL_LOG(level, target, message parts...): the parts are concatenated with
// ostrel::cat only when the record passes the global maximum level.
#define OSTREL_LOG(level, target, ...)                                                           \
  do {                                                                                          \
    if (::ostrel::log::level_passes(level))                                                     \
      ::ostrel::log::dispatch(level, target, __FILE__, __LINE__, ::ostrel::cat(__VA_ARGS__));   \
  } while (0)
#define OSTREL_ERROR(target, ...) OSTREL_LOG(::ostrel::log::Level::Error, target, __VA_ARGS__)
#define OSTREL_WARN(target, ...) OSTREL_LOG(::ostrel::log::Level::Warn, target, __VA_ARGS__)
#define OSTREL_INFO(target, ...) OSTREL_LOG(::ostrel::log::Level::Info, target, __VA_ARGS__)
#define OSTREL_DEBUG(target, ...) OSTREL_LOG(::ostrel::log::Level::Debug, target, __VA_ARGS__)
#define OSTREL_TRACE(target, ...) OSTREL_LOG(::ostrel::log::Level::Trace, target, __VA_ARGS__)
