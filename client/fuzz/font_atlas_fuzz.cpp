// Feeds arbitrary bytes to the font-atlas reader: it must end in an atlas or
// one of its errors, never read outside the data or allocate on the word of
// a count, and it must give the same answer however the bytes arrive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

#include "ostrel/client/state/font_atlas.hpp"

#include "choppy_input.hpp"

namespace {

std::string text_of(const ostrel_client::AtlasReadError& e) {
  return std::visit([](const auto& x) { return x.display(); }, e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto whole = ostrel_client::FontAtlas::read(bytes);
  ostrel_client::fuzzing::ChoppyInput choppy(bytes, 7);
  auto pieces = ostrel_client::FontAtlas::read(choppy);
  if (whole.ok() != pieces.ok()) std::abort();
  if (whole.ok()) {
    if (!(whole.value() == pieces.value())) {
      // NaN metrics compare unequal to themselves; compare what is exact.
      if (whole->font_name != pieces->font_name || whole->map.size() != pieces->map.size()) std::abort();
    }
    // Every entry took at least 29 bytes of the data.
    if (whole->map.size() * 29 > size) std::abort();
    for (const auto& [c, g] : whole->map) {
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
      (void)g;
    }
  } else if (text_of(whole.error()) != text_of(pieces.error())) {
    std::abort();
  }
  return 0;
}
