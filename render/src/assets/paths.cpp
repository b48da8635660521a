/*
 * Builds file paths under an asset root, one subdirectory per asset kind, with meshes adding a
 * group directory.
 */
#include "ostrel/render/assets/paths.hpp"

#include <string>

namespace ostrel_render::assets {
namespace {
// Appends the suffix to the name's text instead of replacing an extension, so "a.b" gives
// "a.b.spv".
std::filesystem::path with_suffix(std::string_view name, std::string_view suffix) {
  std::string file(name);
  file += suffix;
  return std::filesystem::path(file);
}
}  // namespace

std::filesystem::path shader_path(const std::filesystem::path& asset_path, std::string_view name) {
  return asset_path / "shaders" / with_suffix(name, ".spv");
}

std::filesystem::path mesh_path(const std::filesystem::path& asset_path, std::string_view group, std::string_view name) {
  // Root "assets", group "props" and name "crate" give assets/meshes/props/crate.mesh.
  return asset_path / "meshes" / std::filesystem::path(std::string(group)) / with_suffix(name, ".mesh");
}

std::filesystem::path texture_path(const std::filesystem::path& asset_path, std::string_view name) {
  return asset_path / "textures" / with_suffix(name, ".dds.zst");
}

std::filesystem::path buffer_path(const std::filesystem::path& asset_path, std::string_view name) {
  return asset_path / "buffers" / with_suffix(name, ".raw.zst");
}

}  // namespace ostrel_render::assets
