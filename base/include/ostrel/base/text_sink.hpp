// A destination for text written piece by piece (a log message, a string, a
// stream). Writers stop at the first failed write and hand the failure back.
#pragma once

#include <string>
#include <string_view>

#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"

namespace ostrel {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual Result<void, FmtError> write(std::string_view text) = 0;
};

// Collects everything written into one string; never fails.
class StringSink final : public TextSink {
 public:
  Result<void, FmtError> write(std::string_view text) override {
    text_ += text;
    return {};
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace ostrel
