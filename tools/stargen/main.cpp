// ostrel-stargen <asset dir>: writes the star catalogue of the star field to
// meshes/star/star_vertices.bin below the asset directory.
#include <cstdio>
#include <string>
#include <vector>

#include "ostrel/stargen/catalogue.hpp"
#include "ostrel/stargen/star_file.hpp"
#include "ostrel/texgen/generate.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <asset dir>\n", argc > 0 ? argv[0] : "ostrel-stargen");
    return 2;
  }
  const std::vector<ostrel_stargen::Star> stars = ostrel_stargen::generate_catalogue({});
  const std::vector<ostrel_tools::texgen::AssetFile> files = {
      {"meshes/star/star_vertices.bin", ostrel_stargen::encode_star_file(stars)}};
  std::string error;
  if (!ostrel_tools::texgen::write_asset_files(argv[1], files, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
