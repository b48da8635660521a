// The error interface that every error type of the program offers, the
// chain state they share, and the foreign errors several modules carry.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel/base/backtrace.hpp"

namespace ostrel {

// Identity of the program's own chained error types, used to recognise them
// when wrapping (a wrapped program error shares its backtrace).
enum class ErrorType { Foreign, Client, Render, Mesh, Net, Dds };

class ProgramError {
 public:
  virtual ~ProgramError() = default;
  // Short text.
  virtual std::string description() const = 0;
  // The next error of the chain, or null.
  virtual const ProgramError* cause() const = 0;
  virtual ErrorType type() const { return ErrorType::Foreign; }
  virtual std::string display() const = 0;
  virtual std::string debug() const = 0;
  // The backtrace held by one of the program's own error types.
  virtual BacktracePtr backtrace() const { return nullptr; }
};

using ErrorBox = std::unique_ptr<ProgramError>;

// Cause and backtrace of a chained error.
struct ErrorChain {
  ErrorBox next_error;
  BacktracePtr backtrace;

  // A chain with no cause and a fresh backtrace when backtraces are on.
  static ErrorChain fresh() { return ErrorChain{nullptr, Backtrace::capture_if_enabled()}; }
  std::string debug() const;
};

// The shape shared by ClientError, RenderError, MeshError and
// ostrel_net::Error: a kind, an optional cause and an optional backtrace.
// The kind type provides description(), display() and debug().
template <class Kind, ErrorType Type>
class ChainedError : public ProgramError {
 public:
  using kind_type = Kind;

  // An error of this kind, no cause, a backtrace when backtraces are on.
  explicit ChainedError(Kind kind) : kind_(std::move(kind)), chain_(ErrorChain::fresh()) {}
  ChainedError(Kind kind, ErrorChain chain) : kind_(std::move(kind)), chain_(std::move(chain)) {}

  ChainedError(ChainedError&&) noexcept = default;
  ChainedError& operator=(ChainedError&&) noexcept = default;
  ChainedError(const ChainedError&) = delete;
  ChainedError& operator=(const ChainedError&) = delete;

  const Kind& kind() const { return kind_; }
  Kind& kind() { return kind_; }
  const ErrorChain& chain() const { return chain_; }
  ErrorChain& chain() { return chain_; }

  std::string description() const override { return kind_.description(); }
  const ProgramError* cause() const override { return chain_.next_error.get(); }
  ErrorType type() const override { return Type; }
  std::string display() const override { return kind_.display(); }
  std::string debug() const override { return "Error(" + kind_.debug() + ", " + chain_.debug() + ")"; }
  BacktracePtr backtrace() const override { return chain_.backtrace; }

 protected:
  Kind kind_;
  ErrorChain chain_;
};

// An operating-system I/O error (errno), or an I/O failure with its own text
// such as "failed to fill whole buffer".
class IoError final : public ProgramError {
 public:
  static IoError from_errno(int code) { return IoError(code, {}); }
  static IoError last_os_error();
  // A failure with its own message (e.g. an unexpected end of data).
  static IoError custom(std::string kind_name, std::string message) {
    IoError e(0, std::move(message));
    e.kind_name_ = std::move(kind_name);
    return e;
  }
  static IoError unexpected_eof(std::string message) { return custom("UnexpectedEof", std::move(message)); }

  int os_code() const { return code_; }
  bool is_os() const { return code_ != 0; }
  const std::string& message() const { return message_; }

  std::string description() const override;
  const ProgramError* cause() const override { return nullptr; }
  std::string display() const override;
  std::string debug() const override;

 private:
  IoError(int code, std::string message) : code_(code), message_(std::move(message)) {}
  int code_ = 0;
  std::string message_;
  std::string kind_name_;
};

// A text-formatting failure.
class FmtError final : public ProgramError {
 public:
  std::string description() const override { return "an error occurred when formatting an argument"; }
  const ProgramError* cause() const override { return nullptr; }
  std::string display() const override { return description(); }
  std::string debug() const override { return "Error"; }
};

// A socket-address text that does not parse.
class AddrParseError final : public ProgramError {
 public:
  AddrParseError() = default;
  explicit AddrParseError(std::string text) : text_(std::move(text)) {}
  std::string description() const override { return text_; }
  const ProgramError* cause() const override { return nullptr; }
  std::string display() const override { return text_; }
  std::string debug() const override { return "AddrParseError(Socket)"; }

 private:
  std::string text_ = "invalid socket address syntax";
};

// Moves any error onto the heap as a chain link.
template <class E>
ErrorBox box_error(E&& e) {
  return std::make_unique<std::decay_t<E>>(std::forward<E>(e));
}

}  // namespace ostrel
