// ostrel-fontgen <asset dir> <Gudea face> <Inconsolata face> <Noto Serif Light
// Italic face> <Planewalker stand-in face>: writes the four font atlases
// (fonts/<name>.bin and textures/<name>.dds.zst) below the asset directory.
#include <cstdio>
#include <string>
#include <vector>

#include "ostrel/fontgen/generate.hpp"

int main(int argc, char** argv) {
  using namespace ostrel_tools::fontgen;
  if (argc != 2 + static_cast<int>(kAtlasNames.size())) {
    std::fprintf(stderr, "usage: %s <asset dir> <face file for each of", argc > 0 ? argv[0] : "ostrel-fontgen");
    for (auto name : kAtlasNames) std::fprintf(stderr, " %.*s", static_cast<int>(name.size()), name.data());
    std::fprintf(stderr, ">\n");
    return 2;
  }
  std::vector<AssetFile> files;
  std::string error;
  for (size_t i = 0; i < kAtlasNames.size(); ++i) {
    AtlasSource source{std::string(kAtlasNames[i]), argv[2 + i], i == kDateFont};
    if (!build_atlas(source, AtlasSettings{}, files, error)) {
      std::fprintf(stderr, "ostrel-fontgen: %s\n", error.c_str());
      return 1;
    }
  }
  if (!ostrel_tools::texgen::write_asset_files(argv[1], files, error)) {
    std::fprintf(stderr, "ostrel-fontgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
