#include "client_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ostrel_client::e2e {

namespace {

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kFaketimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

}  // namespace

ClientProcess::ClientProcess(const std::string& name) {
  const fs::path base = fs::temp_directory_path() / ("ostrel-e2e-" + std::to_string(::getpid()));
  folder_ = base / name;
  std::error_code ec;
  fs::remove_all(folder_, ec);
  fs::create_directories(folder_);
}

ClientProcess::~ClientProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ClientProcess::start(const ClientOptions& options) {
  std::vector<std::string> args{OSTREL_CLIENT_PROGRAM};
  if (options.config) {
    const fs::path config = folder_ / "client.toml";
    std::ofstream(config) << *options.config;
    args.push_back(config.string());
  }

  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env.erase("OSTREL_CONFIG_FILE");
  // Under the sanitizers libfaketime breaks the program's futex waits ("The
  // futex facility returned an unexpected error code"): the sanitizer tree
  // runs on the real clock, and the tests that need the pinned sky skip.
  if (options.utc_start && !OSTREL_E2E_SANITIZED) {
    // The wall clock starts at the instant and runs on; the monotonic clock
    // (frame timing, movement, wire times) is left alone.
    const std::string preload = env.count("LD_PRELOAD") != 0 ? env["LD_PRELOAD"] : "";
    env["LD_PRELOAD"] = preload.empty() ? kFaketimeLibrary : std::string(kFaketimeLibrary) + ":" + preload;
    env["FAKETIME"] = "@" + *options.utc_start;
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  }
  // Mesa's rasteriser and its LLVM JIT keep memory to the end and are
  // unloaded before the leak check, which then cannot tell them from our
  // code by name (the render tests keep them loaded for that; the program
  // does not): the child's leak check is off in the sanitizer tree, whose
  // unit and device tests check our own code for leaks.
  if (OSTREL_E2E_SANITIZED) {
    env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"] + (env["ASAN_OPTIONS"].empty() ? "" : ":") + "detect_leaks=0";
  }
  for (const auto& [k, v] : options.env) {
    if (v.empty()) {
      env.erase(k);
    } else {
      env[k] = v;
    }
  }

  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string out = (folder_ / "stdout").string();
  const std::string err = (folder_ / "stderr").string();
  const std::string dir = folder_.string();
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return true;
}

std::string ClientProcess::out() const { return read_all(folder_ / "stdout"); }
std::string ClientProcess::err() const { return read_all(folder_ / "stderr"); }

size_t ClientProcess::count_in_err(const std::string& text) const {
  const std::string all = err();
  size_t n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
  return n;
}

bool ClientProcess::wait_for(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (read_all(file).find(text) != std::string::npos) return true;
    const bool ended = !running();
    // Whatever it wrote before it ended is in the file by now.
    if (ended) return read_all(file).find(text) != std::string::npos;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ClientProcess::wait_for_err(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for(folder_ / "stderr", text, timeout);
}
bool ClientProcess::wait_for_out(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for(folder_ / "stdout", text, timeout);
}

bool ClientProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> ClientProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = status;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

std::optional<unsigned long> ClientProcess::window(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null";
  while (running() && std::chrono::steady_clock::now() < until) {
    const std::vector<std::string> lines = output_lines(command);
    unsigned long id = 0;
    if (!lines.empty() && std::sscanf(lines.front().c_str(), "%lu", &id) == 1) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::vector<std::string> ClientProcess::render_complaints() const {
  std::vector<std::string> found;
  for (const std::string& all : {err(), out()}) {
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      const bool render_record = line.rfind("ostrel_render", 0) == 0 &&
                                 (line.find("] WARN: ") != std::string::npos ||
                                  line.find("] ERROR: ") != std::string::npos);
      const bool layer_line = line.find("Validation") != std::string::npos || line.find("VUID-") != std::string::npos;
      if (render_record || layer_line) found.push_back(line);
    }
  }
  return found;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return lines;
  char line[256];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string text(line);
    text.erase(text.find_last_not_of(" \n") + 1);
    lines.push_back(std::move(text));
  }
  ::pclose(p);
  return lines;
}

bool xdotool(unsigned long window, const std::string& action) {
  // Every key verb goes to the window: "keydown w sleep 0.5 keyup w" ->
  // "xdotool keydown --window <id> w sleep 0.5 keyup --window <id> w".
  std::istringstream words(action);
  std::string command = "xdotool";
  for (std::string word; words >> word;) {
    command += " " + word;
    if (word == "key" || word == "keydown" || word == "keyup") command += " --window " + std::to_string(window);
  }
  return run(command);
}

std::string display_name() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr ? d : "(no DISPLAY)";
}

}  // namespace ostrel_client::e2e
