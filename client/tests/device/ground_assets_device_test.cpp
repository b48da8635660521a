// Plug-in constructors on a renderer whose asset directory lacks what they
// need: each failure is a Render error naming the missing asset, with the
// render library's error below it, and no plug-in comes out of it. The
// directory is filled step by step, so each step meets the next missing
// file (a failed load caches nothing).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "ground_rig.hpp"

namespace ostrel_client {
namespace {

namespace fs = std::filesystem;
using ground_testing::asset_dir;
using ground_testing::GroundRig;
using ground_testing::RigOptions;

class ScratchAssets {
 public:
  ScratchAssets() : path_(fs::temp_directory_path() / ("ostrel_ground_assets_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "shaders");
    for (const auto& e : fs::directory_iterator(asset_dir() / "shaders")) {
      fs::copy_file(e.path(), path_ / "shaders" / e.path().filename());
    }
  }
  ~ScratchAssets() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  void copy(const fs::path& relative) const {
    fs::create_directories((path_ / relative).parent_path());
    fs::copy_file(asset_dir() / relative, path_ / relative, fs::copy_options::overwrite_existing);
  }
  void remove(const fs::path& relative) const { fs::remove(path_ / relative); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The error is of kind Render, its first line names the asset and a cause
// line follows.
template <class T>
::testing::AssertionResult fails_naming(const ClientResult<T>& result, const std::string& first_line) {
  if (result.ok()) return ::testing::AssertionFailure() << "succeeded";
  const ClientError& e = result.error();
  const std::string text = error_report_text(e);
  if (e.kind().tag() != ClientErrorKind::Tag::Render) return ::testing::AssertionFailure() << "not Render: " << text;
  if (text.rfind("error: " + first_line + "\ncaused by: ", 0) != 0) {
    return ::testing::AssertionFailure() << "report is\n" << text;
  }
  return ::testing::AssertionSuccess() << text;
}

TEST(GroundAssets, EachMissingAssetIsNamed) {
  ScratchAssets assets;
  RigOptions options;
  options.with_plugins = false;
  options.renderer_assets = assets.path();
  std::string error;
  auto rig = GroundRig::create(options, error);
  ASSERT_TRUE(rig) << error;
  ostrel_render::Renderer& r = rig->renderer();

  auto camera = CameraPlugin::create(r, rig->shared_state());
  ASSERT_TRUE(camera.ok()) << error_report_text(camera.error());
  const auto layout = camera.value()->layout();
  const VkDescriptorSet set = camera.value()->descriptor_set();

  // Terrain: the height buffer, then each texture in binding order.
  EXPECT_TRUE(fails_naming(TerrainPlugin::create(r, layout, set),
                           "Unable to load the height buffer \"sample_terrain\""));
  assets.copy("buffers/sample_terrain.raw.zst");
  EXPECT_TRUE(fails_naming(TerrainPlugin::create(r, layout, set), "Unable to load the texture \"lawn_albedo_BC7\""));
  for (const char* name : {"lawn_albedo_BC7", "lawn_normal_BC7", "lawn_ao_BC4", "lawn_roughness_BC4"}) {
    assets.copy(fs::path("textures") / (std::string(name) + ".dds.zst"));
  }
  EXPECT_TRUE(fails_naming(TerrainPlugin::create(r, layout, set), "Unable to load the texture \"lawn_cavity_BC4\""));
  assets.copy("textures/lawn_cavity_BC4.dds.zst");
  assets.remove("shaders/terrain.frag.spv");
  EXPECT_TRUE(fails_naming(TerrainPlugin::create(r, layout, set),
                           "Unable to build the terrain pipeline (\"terrain.vert\", \"terrain.frag\")"));

  // Grey-box: the mesh file, then a mesh beyond the capacity.
  auto graybox = GrayboxPlugin::create(r, rig->shared_state(), layout, set, 1);
  ASSERT_TRUE(graybox.ok()) << error_report_text(graybox.error());
  const std::array<float, 4> colour = {1, 0, 0, 0}, material = {0.5f, 0.95f, 1, 1};
  const std::array<float, 16> model = Mat4f::identity().m;
  EXPECT_TRUE(fails_naming(graybox.value()->add_mesh(r, colour, material, model, "cube_graybox"),
                           "Unable to load the mesh \"graybox/cube_graybox\""));
  EXPECT_TRUE(graybox.value()->meshes().empty());
  assets.copy("meshes/graybox/cube_graybox.mesh");
  EXPECT_TRUE(graybox.value()->add_mesh(r, colour, material, model, "cube_graybox").ok());
  auto beyond = graybox.value()->add_mesh(r, colour, material, model, "cube_graybox");
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(error_report_text(beyond.error()),
            "error: Unable to add the grey-box mesh \"cube_graybox\": the plug-in already holds its 1 meshes\n");
  EXPECT_EQ(graybox.value()->meshes().size(), 1u);

  // Horizon and ui: their shaders.
  assets.remove("shaders/horizon.vert.spv");
  EXPECT_TRUE(fails_naming(HorizonPlugin::create(r, layout, set),
                           "Unable to build the horizon pipeline (\"horizon.vert\", \"horizon.frag\")"));
  assets.remove("shaders/ui.frag.spv");
  EXPECT_TRUE(fails_naming(UiPlugin::create(r), "Unable to build the ui pipeline (\"ui.vert\", \"ui.frag\")"));

  const auto warnings = rig->render_warnings();
  rig.reset();
  for (const std::string& w : warnings) ADD_FAILURE() << "render library: " << w;
}

}  // namespace
}  // namespace ostrel_client
