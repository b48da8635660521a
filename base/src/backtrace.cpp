/*
 * Decides once per process, from the environment, whether errors capture stacks, and captures and
 * prints stacks with the C library's execinfo calls. capture_if_enabled asks backtraces_enabled,
 * whose answer lives in one atomic shared by all threads, and only then records frames; debug_text
 * turns recorded frames into numbered symbol lines.
 */
#include "ostrel/base/backtrace.hpp"

#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {
// 0 undecided, 1 off, 2 on.
std::atomic<int> g_decision{0};
}  // namespace

bool backtraces_enabled() {
  int d = g_decision.load(std::memory_order_acquire);
  if (d == 0) {
    const char* v = std::getenv("OSTREL_BACKTRACE");
    // Any set value other than exactly "0" turns backtraces on, including an empty value.
    int decided = (v != nullptr && std::strcmp(v, "0") != 0) ? 2 : 1;
    int expected = 0;
    // Whoever decides first wins; later deciders take the stored answer.
    if (!g_decision.compare_exchange_strong(expected, decided, std::memory_order_acq_rel)) {
      decided = expected;
    }
    d = decided;
  }
  return d == 2;
}

namespace testing_hooks {
void reset_backtrace_decision() { g_decision.store(0, std::memory_order_release); }
}  // namespace testing_hooks

Backtrace Backtrace::capture() {
  // A deeper stack keeps only the 128 most recent frames.
  std::vector<void*> frames(128);
  int n = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  frames.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return Backtrace(std::move(frames));
}

std::shared_ptr<const Backtrace> Backtrace::capture_if_enabled() {
  if (!backtraces_enabled()) return nullptr;
  return std::make_shared<const Backtrace>(capture());
}

std::string Backtrace::debug_text() const {
  std::string out = "stack backtrace:\n";
  // backtrace_symbols returns one malloc'd block released by the single free below; if it returns
  // null, every frame prints as "?".
  char** symbols = frames_.empty()
                       ? nullptr
                       : ::backtrace_symbols(frames_.data(), static_cast<int>(frames_.size()));
  for (size_t i = 0; i < frames_.size(); ++i) {
    out += "  ";
    out += std::to_string(i);
    out += ": ";
    out += symbols != nullptr ? symbols[i] : "?";
    // The last frame gets no trailing newline.
    if (i + 1 < frames_.size()) out += "\n";
  }
  std::free(symbols);
  return out;
}

}  // namespace ostrel
