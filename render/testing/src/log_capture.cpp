/*
 * Captures log output in memory for tests. The constructor resets the global logger and installs a
 * sink that accepts every level and target and appends each record to a mutex-guarded store. The
 * destructor resets the logger again. The sink and the capture share the store through a
 * shared_ptr.
 */
#include "ostrel/render/testing/log_capture.hpp"

namespace ostrel_render::testing {

LogCapture::LogCapture() : store_(std::make_shared<Store>()) {
  struct Sink final : ostrel::log::Sink {
    std::shared_ptr<Store> store;
    bool enabled(ostrel::log::Level, std::string_view) const override { return true; }
    void log(const ostrel::log::Record& r) const override {
      std::lock_guard<std::mutex> guard(store->lock);
      store->records.push_back({r.level, std::string(r.target), std::string(r.message)});
    }
    void flush() const override {}
  };
  auto sink = std::make_unique<Sink>();
  sink->store = store_;
  ostrel::log::testing_hooks::reset();
  ostrel::log::set_logger(std::move(sink));
  // Trace is the most verbose level, so nothing is dropped before it reaches the sink.
  ostrel::log::set_max_level(ostrel::log::Level::Trace);
}

LogCapture::~LogCapture() { ostrel::log::testing_hooks::reset(); }

std::vector<CapturedRecord> LogCapture::records() const {
  std::lock_guard<std::mutex> guard(store_->lock);
  // Returns a copy taken under the lock, so readers get a snapshot while logging goes on.
  return store_->records;
}

std::vector<std::string> LogCapture::messages(const std::string& target) const {
  std::vector<std::string> out;
  for (const CapturedRecord& r : records())
    if (r.target == target) out.push_back(r.message);
  return out;
}

}  // namespace ostrel_render::testing
