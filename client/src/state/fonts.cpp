/*
 * Loads one atlas for each Font value, in enum order, from asset_path/fonts/<font name>.bin into a
 * UiText table. The first file that fails to open or parse ends the load with that error.
 */
#include "ostrel/client/state/fonts.hpp"

#include <string>

#include "ostrel/client/files.hpp"

namespace ostrel_client::fonts {

std::filesystem::path metrics_path(const std::filesystem::path& asset_path, Font font) {
  return asset_path / "fonts" / (std::string(kFontNames[static_cast<size_t>(font)]) + ".bin");
}

ClientResult<FontAtlas> read_atlas_file(const std::filesystem::path& path) {
  ostrel::UniqueFd fd = OSTREL_TRY(open_for_reading(path));
  FdInput input(fd.get());
  auto atlas = FontAtlas::read(input);
  if (!atlas.ok()) {
    // The atlas error is a variant, and each alternative is converted to a ClientError.
    return std::visit([](auto&& e) { return ostrel::Err{ClientError(std::move(e))}; }, std::move(atlas).error());
  }
  return std::move(atlas).value();
}

ClientResult<UiText> load_atlases(const std::filesystem::path& asset_path) {
  UiText table;
  for (size_t i = 0; i < kFontCount; ++i) {
    table.fonts[i] = OSTREL_TRY(read_atlas_file(metrics_path(asset_path, static_cast<Font>(i))));
  }
  return table;
}

}  // namespace ostrel_client::fonts
