// Finding and reading the configuration file: the path from the command
// line, the environment or the working directory, and the file's text.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel/base/fdio.hpp"
#include "ostrel/base/text.hpp"
#include "ostrel/client/config.hpp"

namespace ostrel_client {

std::string ClientConfig::choose_path(std::span<const std::string> args, const char* env_value) {
  if (!args.empty()) return args.front();
  if (env_value != nullptr && ostrel::is_valid_utf8(env_value)) return env_value;
  return "./ostrel.toml";
}

namespace {

// The process's arguments after the program name, from the kernel's copy of
// the command line.
std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace

ClientResult<ClientConfig> ClientConfig::load() {
  const auto args = process_arguments();
  return load_path(choose_path(args, std::getenv("OSTREL_CONFIG_FILE")));
}

ClientResult<ClientConfig> ClientConfig::load_path(const std::string& path) {
  // Only a regular file (after following links) is read; anything else
  // means the built-in defaults.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ClientConfig{};

  auto bytes = ostrel::read_file(path);
  if (!bytes.ok()) return ostrel::Err{ClientError(std::move(bytes).error())};
  std::string text(bytes->begin(), bytes->end());
  if (!ostrel::is_valid_utf8(text)) {
    return ostrel::Err{ClientError(ostrel::IoError::custom("InvalidData", "stream did not contain valid UTF-8"))};
  }
  auto config = from_text(text);
  if (!config) return ostrel::Err{ClientError(std::move(config).error())};
  return std::move(config).value();
}

}  // namespace ostrel_client
