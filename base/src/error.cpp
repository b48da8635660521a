/*
 * Builds the text forms of errors. ErrorChain prints its linked errors recursively, and for a
 * backtrace it shows only whether one was captured. IoError holds either an OS error code or a
 * kind name with a message, and renders it in display, description and debug forms.
 */
#include "ostrel/base/error.hpp"

#include <cerrno>
#include <cstring>

#include "ostrel/base/text.hpp"

namespace ostrel {

std::string ErrorChain::debug() const {
  std::string out = "State { next_error: ";
  out += next_error ? "Some(" + next_error->debug() + ")" : std::string("None");
  out += ", backtrace: ";
  out += backtrace ? std::string("Some(<captured>)") : std::string("None");
  out += " }";
  return out;
}

// Reads errno as it is now, so it must run straight after the failing call, before anything else
// can change errno.
IoError IoError::last_os_error() { return from_errno(errno); }

namespace {
std::string os_text(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which may not be in buf.
  const char* s = strerror_r(code, buf, sizeof buf);
  return s;
}
}  // namespace

std::string IoError::description() const { return is_os() ? os_text(code_) : message_; }

std::string IoError::display() const {
  if (is_os()) return os_text(code_) + " (os error " + std::to_string(code_) + ")";
  return message_;
}

std::string IoError::debug() const {
  if (is_os()) {
    return "Os { code: " + std::to_string(code_) + ", message: " + debug_quote(os_text(code_)) + " }";
  }
  return "Custom { kind: " + (kind_name_.empty() ? std::string("Other") : kind_name_) +
         ", error: " + debug_quote(message_) + " }";
}

}  // namespace ostrel
