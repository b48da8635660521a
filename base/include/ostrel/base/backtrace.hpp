// Backtraces captured when errors are made, switched on by OSTREL_BACKTRACE.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Backtrace {
 public:
  explicit Backtrace(std::vector<void*> frames) : frames_(std::move(frames)) {}

  // Records the calling thread's stack.
  static Backtrace capture();
  // A shared capture when backtraces are on for this process, else null.
  static std::shared_ptr<const Backtrace> capture_if_enabled();

  // Multi-line text form: one "  N: symbol" line per frame.
  std::string debug_text() const;
  const std::vector<void*>& frames() const { return frames_; }

 private:
  std::vector<void*> frames_;
};

using BacktracePtr = std::shared_ptr<const Backtrace>;

// Decided once per process at the first call: on when OSTREL_BACKTRACE is
// set and is not "0". Safe to call from several threads at once.
bool backtraces_enabled();

namespace testing_hooks {
// Tests only: forget the once-per-process decision so the next call reads
// the environment again.
void reset_backtrace_decision();
}  // namespace testing_hooks

}  // namespace ostrel
