// The fatal-error machinery. It needs no std::source_location of its own, so
// the fuzzers' compiler builds it too (Result's accessors reach it).
#include "ostrel/base/fatal.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ostrel {

namespace {
std::mutex g_handler_mutex;
FatalHandler g_handler;  // empty means the default handler
thread_local std::string t_thread_name = "<unnamed>";
thread_local bool t_in_fatal = false;

void write_all_stderr(const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(2, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    off += static_cast<size_t>(n);
  }
}
}  // namespace

void default_fatal_report(const FatalInfo& info) {
  write_all_stderr("thread '" + info.thread_name + "' stopped on a fatal error at " + info.file + ":" +
                   std::to_string(info.line) + ":" + std::to_string(info.column) + ":\n" + info.message + "\n");
}

FatalHandler take_fatal_handler() {
  std::lock_guard lock(g_handler_mutex);
  FatalHandler h = std::move(g_handler);
  g_handler = nullptr;
  if (!h) h = default_fatal_report;
  return h;
}

void set_fatal_handler(FatalHandler handler) {
  std::lock_guard lock(g_handler_mutex);
  g_handler = std::move(handler);
}

void end_process_now(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

void set_thread_name(std::string name) { t_thread_name = std::move(name); }
const std::string& thread_name() { return t_thread_name; }

void fatal_at(std::string message, const char* file, uint32_t line, uint32_t column) {
  if (t_in_fatal) {
    // A handler itself failed: there is no sane way left to report.
    write_all_stderr("fatal error while handling a fatal error: " + message + "\n");
    std::abort();
  }
  t_in_fatal = true;
  FatalInfo info{t_thread_name, std::move(message), file != nullptr ? file : "?", line, column};
  FatalHandler h;
  {
    std::lock_guard lock(g_handler_mutex);
    h = g_handler;
  }
  if (h) {
    h(info);
  } else {
    default_fatal_report(info);
  }
  t_in_fatal = false;
  throw FatalUnwind{};
}

}  // namespace ostrel
