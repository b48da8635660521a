// Helpers of the shared-state tests: fatal-error capture, a scratch asset
// directory, standard-output capture, a State from the generated assets.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/base/fatal.hpp"
#include "ostrel/client/state/state.hpp"

namespace ostrel_client::testing_support {

namespace fs = std::filesystem;

// The directory the build writes its generated assets to.
inline fs::path generated_assets() { return OSTREL_CLIENT_ASSET_DIR; }

// Replaces the fatal-error handler chain while alive, keeping every message.
class FatalCapture {
 public:
  FatalCapture() : previous_(ostrel::take_fatal_handler()) {
    ostrel::set_fatal_handler([this](const ostrel::FatalInfo& info) {
      std::lock_guard lock(mutex_);
      messages_.push_back(info.message);
    });
  }
  ~FatalCapture() { ostrel::set_fatal_handler(std::move(previous_)); }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  ostrel::FatalHandler previous_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Runs body on a new thread under the fatal-error guard; false when the
// thread stopped on a fatal error.
template <class F>
bool run_on_thread(F&& body) {
  bool completed = false;
  std::thread t([&] { completed = ostrel::run_thread_guarded(body); });
  t.join();
  return completed;
}

// A fresh directory below the temporary directory, removed when dropped.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("ostrel_client_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

  void write(const fs::path& relative, const std::vector<uint8_t>& bytes) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream os(path_ / relative, std::ios::binary | std::ios::trunc);
    os.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Copies one generated asset into this directory.
  void copy_generated(const fs::path& relative) const {
    fs::create_directories((path_ / relative).parent_path());
    fs::copy_file(generated_assets() / relative, path_ / relative, fs::copy_options::overwrite_existing);
  }

 private:
  fs::path path_;
};

// Sends standard output to a file while alive; text() reads what came.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = ::dup(1);
    ::dup2(::fileno(file_), 1);
  }
  ~StdoutCapture() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stdout);
      ::dup2(saved_, 1);
      ::close(saved_);
      saved_ = -1;
    }
  }
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// A fresh State over the generated terrain and fonts (its "Max ambient is "
// line is kept off the test output).
inline std::shared_ptr<State> make_state(ForceExposure force_exposure = ForceExposure::None) {
  ClientConfig config;
  config.graphics.renderer.asset_path = generated_assets();
  config.graphics.force_exposure = force_exposure;
  config.window.width = 1280;
  config.window.height = 720;
  StdoutCapture quiet;
  auto created = State::create(config);
  EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().display());
  return created.ok() ? std::move(created).value() : nullptr;
}

}  // namespace ostrel_client::testing_support
