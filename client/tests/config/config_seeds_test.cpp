// The seed files of the configuration fuzz targets. The seeds that load give
// every key of every table a value, so that a run starts with every field's
// reader reached instead of waiting for the fuzzer to spell the key names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/config/toml.hpp"

namespace ostrel_client {
namespace {

namespace fs = std::filesystem;

// Keys by table path: "" for the top level, "graphics.renderer" and so on.
using Keys = std::map<std::string, std::set<std::string>>;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every key of a document, in tables written with headers and inline alike.
void collect(const toml::Value& table, const std::string& path, Keys& keys) {
  for (const toml::Entry& e : table.entries) {
    keys[path].insert(e.key);
    if (e.value.kind == toml::Kind::Table || e.value.kind == toml::Kind::InlineTable) {
      collect(e.value, path.empty() ? e.key : path + "." + e.key, keys);
    }
  }
}

std::string header(const std::string& path) { return path.empty() ? "" : "[" + path + "]\n"; }

// Whether the reader knows `key` in the table at `path`: a float is a wrong
// value for every key it knows, and a key it does not know is skipped.
bool known(const std::string& path, const std::string& key) {
  std::string quoted = "\"";
  for (char c : key) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return !ClientConfig::from_text(header(path) + quoted + "\" = 0.5\n").ok();
}

// How many fields the record at `path` has, as the reader itself states it
// for the record written as an empty array ("... expected tuple of N
// elements").
size_t field_count(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string parent = dot == std::string::npos ? "" : path.substr(0, dot);
  const std::string key = dot == std::string::npos ? path : path.substr(dot + 1);
  auto r = ClientConfig::from_text(header(parent) + key + " = []\n");
  if (r.ok()) return 0;
  const std::string message = r.error().display();
  const std::string marker = "expected tuple of ";
  const size_t at = message.find(marker);
  return at == std::string::npos ? 0 : std::stoul(message.substr(at + marker.size()));
}

TEST(ConfigSeeds, TheSeedsThatLoadGiveEveryKeyOfEveryTable) {
  Keys keys;
  size_t loaded = 0;
  for (const fs::directory_entry& seed : fs::directory_iterator(OSTREL_CLIENT_TOML_SEEDS)) {
    const std::string text = read_file(seed.path());
    if (!ClientConfig::from_text(text).ok()) continue;
    ++loaded;
    auto doc = toml::parse(text);
    ASSERT_TRUE(doc.ok()) << seed.path();
    collect(doc.value(), "", keys);
  }
  ASSERT_GT(loaded, 0u);

  // The top level has no positional form: its three keys and three tables.
  const std::pair<std::string, size_t> tables[] = {
      {"", 6},
      {"window", field_count("window")},
      {"graphics", field_count("graphics")},
      {"graphics.renderer", field_count("graphics.renderer")},
      {"network", field_count("network")},
  };
  for (const auto& [path, fields] : tables) {
    SCOPED_TRACE(path.empty() ? "top level" : path);
    ASSERT_GT(fields, 0u);
    std::string named;
    size_t count = 0;
    for (const std::string& key : keys[path]) {
      if (!known(path, key)) continue;
      ++count;
      named += " " + key;
    }
    EXPECT_EQ(count, fields) << "the seeds that load name only:" << named;
  }
}

}  // namespace
}  // namespace ostrel_client
