// The real ostrel-client program as a child process of an end-to-end test:
// its configuration file, its environment (the test display, the Vulkan
// environment of the test rig with the validation layer, and the wall clock
// pinned by libfaketime while the monotonic clock runs free), its standard
// output and error captured in files, and bounded waits for what it writes
// and for its exit. Every wait has a time-out; a child still running when
// the harness is dropped is killed (by its own pid).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_client::e2e {

namespace fs = std::filesystem;

// The generous bound of every wait: a loaded two-core machine draws on the
// software rasteriser at a few frames a second.
inline constexpr std::chrono::seconds kPatience{60};

struct ClientOptions {
  // The configuration file's text; none runs without a configuration path
  // (and with none in the working directory).
  std::optional<std::string> config;
  // The UTC instant the wall clock starts from ("2024-06-01 00:50:00"), or
  // none for the real clock. It then runs at its real pace.
  std::optional<std::string> utc_start;
  // Added to (or, with an empty value, removed from) the inherited
  // environment.
  std::map<std::string, std::string> env;
};

class ClientProcess {
 public:
  // A scratch folder for the configuration and the captured output, below
  // the system's temporary folder, named after the test.
  explicit ClientProcess(const std::string& name);
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Starts the program. False when it cannot be started.
  bool start(const ClientOptions& options);
  pid_t pid() const { return pid_; }
  const fs::path& folder() const { return folder_; }

  std::string out() const;  // standard output so far
  std::string err() const;  // standard error so far

  // Waits until standard error (or output) holds `text`; false at the
  // time-out or when the program ended first without writing it.
  bool wait_for_err(const std::string& text, std::chrono::milliseconds timeout = kPatience);
  bool wait_for_out(const std::string& text, std::chrono::milliseconds timeout = kPatience);
  // How many times `text` stands in standard error.
  size_t count_in_err(const std::string& text) const;

  // Waits for the exit; the exit status, or none when it did not end in
  // time (the program is then killed) or ended on a signal.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = kPatience);
  bool running();

  // The program's X11 window (found by its process id), waited for.
  std::optional<unsigned long> window(std::chrono::milliseconds timeout = kPatience);

  // Records of the render library at WARN or ERROR level (the validation
  // layer's reports among them) and any line of the validation layer's own.
  std::vector<std::string> render_complaints() const;

 private:
  bool wait_for(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout);
  fs::path folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a shell command on the test display; true when it exits with 0.
bool run(const std::string& command);

// The lines a shell command prints on standard output, without their line
// ends (none when it cannot be started).
std::vector<std::string> output_lines(const std::string& command);

// Sends keys to a window with xdotool ("key F10", "keydown w", ...).
bool xdotool(unsigned long window, const std::string& action);

// The display's number from DISPLAY (":7001" gives 7001), for messages.
std::string display_name();

}  // namespace ostrel_client::e2e
