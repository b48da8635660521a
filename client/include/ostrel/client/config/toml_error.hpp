// The TOML reader's error: the message a user reads, with its line.
#pragma once

#include <string>

#include "ostrel/base/error.hpp"

namespace ostrel_client {

class TomlError final : public ostrel::ProgramError {
 public:
  explicit TomlError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

  std::string description() const override { return message_; }
  const ostrel::ProgramError* cause() const override { return nullptr; }
  std::string display() const override { return message_; }
  std::string debug() const override;

 private:
  std::string message_;
};

}  // namespace ostrel_client
