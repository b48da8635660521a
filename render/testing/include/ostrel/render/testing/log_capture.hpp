// Captures the log records of a test: installs a sink that keeps every
// record (all levels, all targets) and removes it again at the end.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel/base/log.hpp"

namespace ostrel_render::testing {

struct CapturedRecord {
  ostrel::log::Level level;
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedRecord> records() const;
  // The messages of one target, in order.
  std::vector<std::string> messages(const std::string& target) const;

 private:
  struct Store {
    mutable std::mutex lock;
    std::vector<CapturedRecord> records;
  };
  std::shared_ptr<Store> store_;
};

}  // namespace ostrel_render::testing
