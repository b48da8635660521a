// Finding and reading the configuration file: the path from the command
// line, the environment or the working directory, and the file's text.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ostrel/base/fdio.hpp"
#include "ostrel/base/text.hpp"
#include "ostrel/client/config/config.hpp"

namespace ostrel_client {

std::string ClientConfig::choose_path(std::span<const std::string> args, const char* env_value) {
  if (!args.empty()) return args.front();
  if (env_value != nullptr && ostrel::is_valid_utf8(env_value)) return env_value;
  return "./ostrel.toml";
}

ClientResult<ClientConfig> ClientConfig::load(std::span<const std::string> args) {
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
