// Feeds arbitrary bytes to the TOML reader: it must end in a document or an
// error, never read outside the text, and an error must display.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ostrel/base/text.hpp"
#include "ostrel/client/config/toml.hpp"

namespace {

size_t walk(const ostrel_client::toml::Value& v) {
  size_t n = v.text.size();
  for (const auto& item : v.items) n += walk(item);
  for (const auto& e : v.entries) n += e.key.size() + walk(e.value);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The loader hands over only valid UTF-8.
  if (!ostrel::is_valid_utf8(text)) return 0;
  auto r = ostrel_client::toml::parse(text);
  if (r.ok()) {
    (void)walk(r.value());
  } else {
    (void)r.error().display();
  }
  return 0;
}
