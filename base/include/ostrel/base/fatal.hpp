// Fatal errors: a violated internal invariant ends the thread that meets it.
//
// `fatal()` runs the process-wide handler chain (the default handler writes
// the standard report to standard error; start-up may install handlers in
// front of it, e.g. one that raises the quit flag) and then unwinds the
// thread to its guard. Worker threads run their bodies under
// `run_thread_guarded`, which ends only that thread; the main thread runs
// under `run_main_guarded`, which turns a fatal error into exit status 101.
//
// `fatal()` takes its caller's place from std::source_location; compilers
// without it (the fuzzers' clang 14 with libstdc++ 12) have `fatal_at` only.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <utility>

namespace ostrel {

struct FatalInfo {
  std::string thread_name;  // "main" or "<unnamed>" unless set otherwise
  std::string message;
  std::string file;
  uint32_t line = 0;
  uint32_t column = 0;
};

using FatalHandler = std::function<void(const FatalInfo&)>;

// The default handler: "thread '<name>' stopped on a fatal error at
// <file>:<line>:<column>:\n<message>\n" on standard error.
void default_fatal_report(const FatalInfo& info);

// Removes the installed handler and returns it (the default handler when none
// was installed), so that a new handler can call it after its own work.
FatalHandler take_fatal_handler();
void set_fatal_handler(FatalHandler handler);

// Thrown by fatal() to unwind to the thread's guard; never caught elsewhere.
struct FatalUnwind {};

// The place of the violation given by hand: file, line and column.
[[noreturn]] void fatal_at(std::string message, const char* file, uint32_t line, uint32_t column);

#ifdef __cpp_lib_source_location
[[noreturn]] inline void fatal(std::string message, std::source_location where = std::source_location::current()) {
  fatal_at(std::move(message), where.file_name(), where.line(), where.column());
}
#endif

// The thread's name in fatal reports.
void set_thread_name(std::string name);
const std::string& thread_name();

// Runs a worker body; returns false when it ended on a fatal error.
template <class F>
bool run_thread_guarded(F&& body) {
  try {
    body();
    return true;
  } catch (const FatalUnwind&) {
    return false;
  }
}

// Ends the process with `status` at once: the standard streams are flushed,
// then no exit handler and no destructor of a static object runs. For a
// program that stops while other threads of it may still be running: they
// would otherwise meet the objects they use being destroyed under them.
[[noreturn]] void end_process_now(int status);

// Runs main's body on the main thread; returns the body's status, or 101 when
// the main thread stopped on a fatal error.
template <class F>
int run_main_guarded(F&& body) {
  set_thread_name("main");
  try {
    return body();
  } catch (const FatalUnwind&) {
    return 101;
  }
}

}  // namespace ostrel

// Checks an internal invariant; a violation is a fatal error of this thread.
#define OSTREL_ASSERT(cond, message)       \
  do {                                     \
    if (!(cond)) ::ostrel::fatal(message); \
  } while (0)
