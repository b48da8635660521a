// What the tests of the configuration listings share: the listing of a
// configuration as a text, the renderer table's listing with every default
// value (it stands as it is in the client's start-up dump too), and a text
// sink that fails after a number of writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ostrel/base/text_sink.hpp"

namespace ostrel_render::testing {

// What `config.display` writes (a failure of it fails the test).
template <class Config>
std::string listing_of(const Config& config) {
  ostrel::StringSink sink;
  EXPECT_TRUE(config.display(sink).ok());
  return sink.text();
}

inline const std::string kDefaultConfigListing =
    "    App name: Unspecified\n"
    "    App version: 0.1.0\n"
    "    Renderer version: 0.3.0\n"
    "    Asset path: \"assets\"\n"
    "    Vulkan debug output: false\n"
    "    Vulkan log level: PerformanceWarning\n"
    "    Vulkan log layers:\n"
    "    Reversed depth buffer: true\n"
    "    FPS cap: 120\n"
    "    width: 800\n"
    "    height: 600\n"
    "    display luminance (max): 80 cd/m\xC2\xB2\n"
    "    have a least: 9216000 memory\n"
    "    Allocated desc sets: 16\n"
    "    Allocated desc for uniform buffers: 2\n"
    "    Allocated desc for uniform texel buffers: 2\n"
    "    Allocated desc for dynamic uniform buffers: 2\n"
    "    Allocated desc for samplers: 2\n"
    "    Allocated desc for sampled images: 2\n"
    "    Allocated desc for combined image samplers: 10\n"
    "    Timing Setup: false\n"
    "    Tone mapper: HybridLogGamma\n";

// Accepts a fixed number of writes, then fails every later one.
class FailingSink final : public ostrel::TextSink {
 public:
  explicit FailingSink(int writes_allowed) : left_(writes_allowed) {}
  ostrel::Result<void, ostrel::FmtError> write(std::string_view text) override {
    if (left_ == 0) return ostrel::Err{ostrel::FmtError{}};
    --left_;
    text_ += text;
    return {};
  }
  const std::string& text() const { return text_; }

 private:
  int left_;
  std::string text_;
};

}  // namespace ostrel_render::testing
