// The client's four font atlases: which files they are, and loading them
// into the text table at start-up.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "ostrel/client/error.hpp"
#include "ostrel/client/state/font_atlas.hpp"
#include "ostrel/client/state/text.hpp"

namespace ostrel_client::fonts {

// By font number: the metrics file fonts/<name>.bin and the texture <name>.
inline constexpr std::array<std::string_view, kFontCount> kFontNames = {"Gudea-Regular", "Inconsolata-Regular",
                                                                        "NotoSerif-LightItalic", "Planewalker"};

// <asset_path>/fonts/<name>.bin
std::filesystem::path metrics_path(const std::filesystem::path& asset_path, Font font);

// Opens and reads one metrics file. Errors: Io when it cannot be opened or
// read (the system's text, no path); Serialization when it is malformed
// (the codec's text).
ClientResult<FontAtlas> read_atlas_file(const std::filesystem::path& path);

// Reads the four atlases in font-number order into a new table: no lines,
// next id 0, dirty set. The first error ends the loading; nothing partial is
// returned.
ClientResult<UiText> load_atlases(const std::filesystem::path& asset_path);

}  // namespace ostrel_client::fonts
