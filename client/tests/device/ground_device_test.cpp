// The ground scene on the test rig: the camera, grey-box, horizon, terrain
// and ui plug-ins in a real renderer (lavapipe under the test display, the
// validation layer on with its synchronisation checks: any message fails
// the test). Screenshots are left beside the test program as PNG files.
//
// Software rendering of the lawn (five block-compressed textures with
// anisotropic filtering) takes a good part of a second per frame, so the
// surfaces are small and the frames few.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ground_rig.hpp"
#include "ostrel/client/plugins/camera_frame.hpp"
#include "ostrel/render/memory/block.hpp"

namespace ostrel_client {
namespace {

using ground_testing::GroundRig;
using ground_testing::RigOptions;
using ground_testing::Rgb;
using ground_testing::Screenshot;

::testing::AssertionResult is_red(const Rgb& c) {
  if (c.r > 90 && c.r > 3 * c.g && c.r > 3 * c.b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ") is not red";
}

// Lawn in daylight: clearly lit, green above red above blue.
::testing::AssertionResult is_lit_lawn(const Rgb& c) {
  if (c.g > 40 && c.g > c.r && c.r > c.b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ") is not lit lawn";
}

// The panel's blue tint over the lawn.
::testing::AssertionResult is_panel(const Rgb& c) {
  if (c.b > c.g + 10 && c.b > c.r + 10) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ") is not the panel's tint";
}

// Sky without the sky plug-ins: black.
::testing::AssertionResult is_dark(const Rgb& c) {
  if (c.r < 10 && c.g < 10 && c.b < 10) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ") is not dark";
}

class GroundSceneTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (rig_) {
      const auto warnings = rig_->render_warnings();
      rig_.reset();
      for (const std::string& w : warnings) ADD_FAILURE() << "render library: " << w;
    }
  }

  void make(const RigOptions& options = {}) {
    std::string error;
    rig_ = GroundRig::create(options, error);
    ASSERT_TRUE(rig_) << error;
  }

  // Runs `frames` frames and takes a screenshot during the last one.
  std::optional<Screenshot> frames_then_screenshot(int frames, const std::string& name) {
    std::optional<Screenshot> shot;
    std::string error;
    auto ran = rig_->run_frames(frames, [&](int frame) {
      if (frame == frames) shot = rig_->screenshot(name, error);
    });
    EXPECT_TRUE(ran.ok()) << ran.error().display();
    EXPECT_TRUE(shot) << error;
    return shot;
  }

  std::unique_ptr<GroundRig> rig_;
};

// Regions as fractions of the surface. At the start pose (the origin,
// looking along +z) the red cube floats 7.2 units above the eye and 10
// ahead, around (0.5, 0.15); turned 0.35 radians to the left it stands at
// about (0.81, 0.14). The chat panel covers x 0.02..0.4, y 0.8..0.98; the
// lawn right of it is lit.
constexpr double kCubeAhead[] = {0.47, 0.12, 0.53, 0.17};
constexpr double kCubeTurned[] = {0.79, 0.12, 0.83, 0.16};
constexpr double kPanelInside[] = {0.05, 0.83, 0.37, 0.95};
constexpr double kLawnRight[] = {0.55, 0.83, 0.95, 0.95};

Rgb mean(const Screenshot& s, const double (&r)[4]) { return s.mean(r[0], r[1], r[2], r[3]); }

TEST_F(GroundSceneTest, DaytimeFrameThenTurningAndResizing) {
  make();
  ASSERT_TRUE(rig_);

  auto start = frames_then_screenshot(3, "ground_start_pose");
  ASSERT_TRUE(start);
  EXPECT_TRUE(is_red(mean(*start, kCubeAhead)));
  EXPECT_TRUE(is_lit_lawn(mean(*start, kLawnRight)));
  EXPECT_TRUE(is_panel(mean(*start, kPanelInside)));
  // Only the red cube is in view; the two others stand overhead and aside.
  EXPECT_FALSE(rig_->graybox->visibility().test(0));
  EXPECT_FALSE(rig_->graybox->visibility().test(1));
  EXPECT_TRUE(rig_->graybox->visibility().test(2));

  // Turning left moves the cube to the right.
  rig_->set_pose(0.0f, 0.0f, 0.0f, 0.35f);
  auto turned = frames_then_screenshot(3, "ground_turned_left");
  ASSERT_TRUE(turned);
  EXPECT_TRUE(is_red(mean(*turned, kCubeTurned)));
  EXPECT_TRUE(is_dark(mean(*turned, kCubeAhead)));
  EXPECT_TRUE(is_lit_lawn(mean(*turned, kLawnRight)));

  // A smaller surface: the camera record follows the new size and the panel
  // keeps its place in fractions of the surface.
  rig_->set_pose(0.0f, 0.0f, 0.0f, 0.0f);
  rig_->resize(120, 200);
  auto resized = frames_then_screenshot(3, "ground_resized");
  ASSERT_TRUE(resized);
  EXPECT_EQ(rig_->renderer().extent(), (std::pair<uint32_t, uint32_t>{120, 200}));
  EXPECT_EQ(rig_->camera->uniforms().width, 120u);
  EXPECT_EQ(rig_->camera->uniforms().height, 200u);
  EXPECT_TRUE(is_red(mean(*resized, kCubeAhead)));
  EXPECT_TRUE(is_lit_lawn(mean(*resized, kLawnRight)));
  EXPECT_TRUE(is_panel(mean(*resized, kPanelInside)));

  // Turned around, the cube is culled and the sky above is empty.
  rig_->set_pose(0.0f, 0.0f, 0.0f, 3.1415927f);
  auto behind = frames_then_screenshot(3, "ground_turned_around");
  ASSERT_TRUE(behind);
  EXPECT_FALSE(rig_->graybox->visibility().test(2));
  EXPECT_TRUE(is_dark(behind->mean(0.0, 0.0, 1.0, 0.3)));
  EXPECT_TRUE(is_lit_lawn(mean(*behind, kLawnRight)));
}

TEST_F(GroundSceneTest, UpdatesRebuildsAndTheCameraRecord) {
  make();
  ASSERT_TRUE(rig_);
  ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
  const ostrel_render::TimingStats stats{};

  // The camera record is what the state gives; the update never asks for
  // re-recording and fills the parameters.
  auto camera_update = rig_->camera->update(params, stats);
  ASSERT_TRUE(camera_update.ok());
  EXPECT_FALSE(camera_update.value());
  CameraUniforms expected{};
  camera_frame::write_uniforms(expected, rig_->state(), std::chrono::steady_clock::now());
  const CameraUniforms& record = rig_->camera->uniforms();
  EXPECT_EQ(record.view, expected.view);
  EXPECT_EQ(record.projection, expected.projection);
  EXPECT_EQ(record.view_projection, expected.view_projection);
  EXPECT_EQ(record.eye_position, expected.eye_position);
  EXPECT_EQ(record.illuminance, expected.illuminance);
  EXPECT_EQ(record.exposure, expected.exposure);
  EXPECT_EQ(params.white_level, expected.exposure);
  EXPECT_EQ(params.inv_projection, camera_math::inverse(record.projection)->m);
  EXPECT_EQ(rig_->camera->inverse_projection()->m, params.inv_projection);

  // A rebuild stores the new size in the state and in the record.
  ASSERT_TRUE(rig_->camera->rebuild(640, 480).ok());
  EXPECT_EQ(rig_->state().camera.read()->width, 640u);
  EXPECT_EQ(rig_->state().camera.read()->height, 480u);
  EXPECT_EQ(rig_->camera->uniforms().width, 640u);
  EXPECT_EQ(rig_->camera->uniforms().height, 480u);
  EXPECT_EQ(rig_->camera->uniforms().projection, camera_math::projection(record.fov, 640, 480));
  ASSERT_TRUE(rig_->camera->rebuild(180, 320).ok());

  // Grey-box: records at the device's uniform stride; an update answers true
  // exactly when the visible set changes.
  const uint64_t alignment = rig_->renderer().physical_properties().limits.minUniformBufferOffsetAlignment;
  EXPECT_EQ(rig_->graybox->stride(), ostrel_render::memory::align_up(96, alignment));
  EXPECT_EQ(rig_->graybox->capacity(), 3u);
  ASSERT_EQ(rig_->graybox->meshes().size(), 3u);
  EXPECT_EQ(rig_->graybox->visibility(), VisibilityBits::all_set(3));  // all drawn before the first update
  auto changed = [&] {
    auto r = rig_->graybox->update(params, stats);
    EXPECT_TRUE(r.ok());
    return r.ok() && r.value();
  };
  EXPECT_TRUE(changed());  // two cubes are out of view
  EXPECT_FALSE(changed());
  rig_->set_pose(0.0f, 0.0f, 0.0f, 3.1415927f);
  EXPECT_TRUE(changed());  // the red cube is behind
  EXPECT_FALSE(rig_->graybox->visibility().test(2));
  EXPECT_FALSE(changed());
  rig_->set_pose(0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(changed());
  EXPECT_TRUE(rig_->graybox->visibility().test(2));
  EXPECT_FALSE(changed());

  // The other three draw fixed commands: no per-frame data, nothing to
  // rebuild.
  for (ostrel_render::RenderPlugin* p : std::initializer_list<ostrel_render::RenderPlugin*>{
           rig_->horizon, rig_->terrain, rig_->ui}) {
    auto u = p->update(params, stats);
    ASSERT_TRUE(u.ok());
    EXPECT_FALSE(u.value());
    EXPECT_TRUE(p->rebuild(640, 480).ok());
  }
  EXPECT_EQ(TerrainPlugin::vertex_count, 524801u);
  EXPECT_EQ(rig_->ui->panels().size(), 1u);
}

}  // namespace
}  // namespace ostrel_client
