// ostrel-meshgen <asset dir>: writes the mesh files the client draws.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ostrel/meshgen/cubes.hpp"
#include "ostrel/meshgen/encoder.hpp"

namespace {

// Writes next to the target and renames, so a failed run never leaves a
// truncated mesh file behind for the build to trust.
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    std::fprintf(stderr, "ostrel-meshgen: cannot create %s: %s\n", path.parent_path().c_str(), ec.message().c_str());
    return false;
  }
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "ostrel-meshgen: cannot write %s\n", tmp.c_str());
      return false;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::fprintf(stderr, "ostrel-meshgen: cannot rename %s: %s\n", tmp.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ostrel-meshgen <asset dir>\n");
    return 2;
  }
  const std::filesystem::path assets = argv[1];
  bool ok = write_file(assets / "meshes" / "graybox" / "cube_graybox.mesh",
                       ostrel_meshgen::encode_mesh_file(ostrel_meshgen::graybox_cube()));
  ok = ok && write_file(assets / "meshes" / "cubemap" / "cubemap.mesh",
                        ostrel_meshgen::encode_mesh_file(ostrel_meshgen::cubemap_cube()));
  return ok ? 0 : 1;
}
