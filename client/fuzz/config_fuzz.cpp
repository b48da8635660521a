// Feeds arbitrary text to the configuration reader, records and all: it must
// end in a complete configuration or an error, never read outside the text,
// and both must show. A configuration read from the text reads the same
// again, and its start-up dump writes in full.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ostrel/base/text.hpp"
#include "ostrel/base/text_sink.hpp"
#include "ostrel/client/config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The loader hands over only valid UTF-8.
  if (!ostrel::is_valid_utf8(text)) return 0;
  auto config = ostrel_client::ClientConfig::from_text(text);
  if (!config.ok()) {
    if (config.error().display().empty()) __builtin_trap();
    (void)config.error().debug();
    return 0;
  }
  auto again = ostrel_client::ClientConfig::from_text(text);
  if (!again.ok() || !(again.value() == config.value())) __builtin_trap();
  ostrel::StringSink dump;
  if (!config.value().display(dump).ok() || dump.text().empty()) __builtin_trap();
  return 0;
}
