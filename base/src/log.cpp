/*
 * Keeps one process-wide log sink and a maximum level in atomics; set_logger registers the sink at
 * most once, logger hands it out only after registration has finished, and dispatch forwards a
 * record to it.
 */
#include "ostrel/base/log.hpp"

#include <atomic>

namespace ostrel::log {

namespace {
// 0 unset, 1 being set, 2 set.
std::atomic<int> g_state{0};
std::atomic<const Sink*> g_logger{nullptr};
std::atomic<uint8_t> g_max_level{0};
}  // namespace

std::string_view level_word(Level level) {
  switch (level) {
    case Level::Off: return "OFF";
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

bool set_logger(std::unique_ptr<Sink> sink) {
  int expected = 0;
  // Only the first caller moves the state from 0 to 1; a later caller gets false, and its sink is
  // destroyed along with the unique_ptr.
  if (!g_state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
  // The logger lives until the process ends.
  g_logger.store(sink.release(), std::memory_order_release);
  // State 2 is published with release after the pointer is stored, so a reader that sees 2 through
  // logger() also sees the pointer.
  g_state.store(2, std::memory_order_release);
  return true;
}

const Sink* logger() {
  return g_state.load(std::memory_order_acquire) == 2 ? g_logger.load(std::memory_order_acquire) : nullptr;
}

void set_max_level(Level level) { g_max_level.store(static_cast<uint8_t>(level), std::memory_order_relaxed); }
Level max_level() { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

void dispatch(Level level, std::string_view target, const char* file, uint32_t line, const std::string& message) {
  const Sink* sink = logger();
  if (sink == nullptr) return;
  Record r{level, target, message, target, file != nullptr ? std::optional<std::string_view>(file) : std::nullopt,
           line};
  sink->log(r);
}

namespace testing_hooks {
void reset() {
  // Tests call this with no other thread logging.
  delete g_logger.exchange(nullptr, std::memory_order_acq_rel);
  // Back at state 0, the next set_logger call succeeds, so each test can register a fresh sink.
  g_state.store(0, std::memory_order_release);
  g_max_level.store(0, std::memory_order_relaxed);
}
}  // namespace testing_hooks

}  // namespace ostrel::log
