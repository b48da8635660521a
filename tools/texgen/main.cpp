// ostrel_texgen <asset dir>: writes the generated textures and height buffer
// below the asset directory.
#include <cstdio>
#include <string>

#include "ostrel/texgen/generate.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <asset dir>\n", argc > 0 ? argv[0] : "ostrel_texgen");
    return 2;
  }
  std::string error;
  if (!ostrel_tools::texgen::write_assets(argv[1], error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
