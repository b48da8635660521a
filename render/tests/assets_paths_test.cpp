/*
 * Checks the asset path builders. Each joins the base, a folder for the kind and the name, then
 * appends the kind's suffix; mesh paths also add a group folder.
 */
#include <gtest/gtest.h>

#include "ostrel/render/assets/paths.hpp"

namespace ostrel_render::assets {
namespace {

TEST(AssetPaths, EachKindHasItsFolderAndSuffix) {
  const std::filesystem::path base = "assets";
  EXPECT_EQ(shader_path(base, "graybox.vert"), "assets/shaders/graybox.vert.spv");
  EXPECT_EQ(mesh_path(base, "graybox", "cube_graybox"), "assets/meshes/graybox/cube_graybox.mesh");
  EXPECT_EQ(texture_path(base, "lawn_albedo_BC7"), "assets/textures/lawn_albedo_BC7.dds.zst");
  EXPECT_EQ(buffer_path(base, "sample_terrain"), "assets/buffers/sample_terrain.raw.zst");
}

TEST(AssetPaths, AppendToAnyBaseAndKeepNamesAsGiven) {
  // A trailing slash on the base still gives a single separator before the kind's folder.
  EXPECT_EQ(texture_path("/opt/game/data/", "Gudea-Regular"), "/opt/game/data/textures/Gudea-Regular.dds.zst");
  EXPECT_EQ(shader_path("a/b", "stars.frag"), "a/b/shaders/stars.frag.spv");
  // Dots in a name are kept: the suffix is appended, never substituted.
  EXPECT_EQ(buffer_path("x", "v1.2"), "x/buffers/v1.2.raw.zst");
  // The group and the name may be equal, and each still makes its own path part.
  EXPECT_EQ(mesh_path("x", "cubemap", "cubemap"), "x/meshes/cubemap/cubemap.mesh");
}

}  // namespace
}  // namespace ostrel_render::assets
