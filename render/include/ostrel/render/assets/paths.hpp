// Where each kind of asset lives below the asset directory.
#pragma once

#include <filesystem>
#include <string_view>

namespace ostrel_render::assets {

// shaders/<name>.spv ("graybox.vert" -> shaders/graybox.vert.spv)
std::filesystem::path shader_path(const std::filesystem::path& asset_path, std::string_view name);
// meshes/<group>/<name>.mesh
std::filesystem::path mesh_path(const std::filesystem::path& asset_path, std::string_view group, std::string_view name);
// textures/<name>.dds.zst
std::filesystem::path texture_path(const std::filesystem::path& asset_path, std::string_view name);
// buffers/<name>.raw.zst
std::filesystem::path buffer_path(const std::filesystem::path& asset_path, std::string_view name);

}  // namespace ostrel_render::assets
