// Loads the configuration as start-up does (command line, environment,
// working directory) and prints what came of it on standard output: the
// word "defaults", the configured log level's name, or the error report.
// The configuration tests run it with arguments and environments of their
// choosing.
#include <cstdio>
#include <string>
#include <vector>

#include "ostrel/client/config/config.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto config = ostrel_client::ClientConfig::load(args);
  std::string out;
  if (!config.ok()) {
    out = ostrel_client::error_report_text(std::move(config).error().with_context("Unable to load configuration"));
  } else if (config.value() == ostrel_client::ClientConfig{}) {
    out = "defaults";
  } else {
    out = std::string(ostrel_client::display_name(config.value().code_log_level));
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
