/*
 * Tests the camera step of a frame, which reads the State's camera, motion, orbit and effects and
 * writes the camera uniform record and, through update, the render parameters. Each expected value
 * is recomputed from the same State with the same helpers (projection, terrain height, lighting),
 * so the tests check the wiring and not the maths. write_uniforms fills only the record, update
 * fills the record and the parameters, and store_surface_size changes the size that later frames
 * read.
 */
#include "ostrel/client/plugins/camera_frame.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ostrel/orbit/time.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using namespace std::chrono_literals;
using camera_math::inverse;
using camera_math::projection;

// The shared state as start-up builds it from the generated assets, with
// the sky pinned to a fixed instant, a 1280 x 720 surface, a pose set by the
// input loop and a motion record standing at (10, -5) since `t0`.
class CameraFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientConfig config;
    config.graphics.renderer.asset_path = testing_support::generated_assets();
    testing_support::StdoutCapture quiet;  // the "Max ambient is" line
    auto created = State::create(config);
    ASSERT_TRUE(created.ok()) << created.error().display();
    state_ = std::move(created).value();
    // A fixed instant fixes the suns' positions, the illuminance and the exposure, so the
    // bright-day and below-horizon checks hold on every run.
    state_->orbit.write()->orbit.set_time_source([] { return ostrel_orbit::utc_time(2024, 6, 1, 0, 50, 0); });
    {
      auto camera = state_->camera.write();
      camera->width = 1280;
      camera->height = 720;
      camera->set_pose(Pose{1, 2, 3, 0.2f, 0.3f});
    }
    {
      auto motion = state_->motion.write();
      // The motion record starts at t0_, so a frame asked for at t0_ plus d extrapolates exactly d
      // of walking.
      motion->last_update = t0_;
      motion->x = 10.0f;
      motion->z = -5.0f;
      motion->yaw = 0.0f;
    }
    *state_->effects.write() = RenderTuning{0.65999997f, 0.36f, 0.01f};
  }

  std::shared_ptr<State> state_;
  // Initialised when the fixture is constructed, before SetUp runs, so the record's start and
  // every instant the tests pass share one base.
  const MonoTime t0_ = std::chrono::steady_clock::now();
};

TEST_F(CameraFrameTest, RecordFromTheState) {
  CameraUniforms record{};
  camera_frame::write_uniforms(record, *state_, t0_ + 10ms);
  const CameraState camera = *state_->camera.read();
  // SetUp leaves the field of view as State::create made it.
  EXPECT_EQ(record.fov, 1.0471976f);
  EXPECT_EQ(record.width, 1280u);
  EXPECT_EQ(record.height, 720u);
  EXPECT_EQ(record.view, camera.view);
  EXPECT_EQ(record.projection, projection(1.0471976f, 1280, 720));
  // The combined matrix is projection times view, in that order.
  EXPECT_EQ(record.view_projection, record.projection * camera.view);
  // No key held: the eye stands where the record says, on the ground.
  EXPECT_EQ(record.eye_position,
            (std::array<float, 4>{10.0f, state_->terrain.height(10.0f, -5.0f), -5.0f, 1.0f}));
  const SkyState sky = *state_->orbit.read();
  EXPECT_EQ(record.illuminance, lighting::illuminance(sky.orbit));
  EXPECT_EQ(record.exposure, lighting::exposure(sky));
  EXPECT_GT(record.illuminance, 40.0f);  // the pinned instant is bright day
}

TEST_F(CameraFrameTest, EyeExtrapolatedToTheFramesInstant) {
  // Only the Forward bit is held.
  state_->motion.write()->keys = 1u << static_cast<unsigned>(MoveKey::Forward);
  CameraUniforms record{};
  camera_frame::write_uniforms(record, *state_, t0_ + 1s);
  // Yaw 0 walks along +z at 15 units a second; the view stays the input
  // loop's (pose (1, 2, 3)).
  EXPECT_EQ(record.eye_position[0], 10.0f);
  // Worked: z starts at -5, and one second at 15 units a second gives -5 + 15 = 10;
  // EXPECT_FLOAT_EQ allows the rounding of the step, while x stays exactly 10 at yaw 0.
  EXPECT_FLOAT_EQ(record.eye_position[2], 10.0f);
  // The eye height follows the terrain at the extrapolated spot, not at the stored one.
  EXPECT_EQ(record.eye_position[1], state_->terrain.height(10.0f, record.eye_position[2]));
  // Extrapolation moves only the eye; the view matrix still comes from the input loop's pose.
  EXPECT_EQ(record.view, state_->camera.read()->view);
}

TEST_F(CameraFrameTest, ExposureOverrides) {
  // A forced exposure replaces the computed one with a fixed white level in both the record and
  // the parameters, while ambient still follows the illuminance.
  for (auto [force, white] : {std::pair{ForceExposure::Day, 100.0f}, std::pair{ForceExposure::Night, 0.0005f}}) {
    state_->orbit.write()->force_exposure = force;
    CameraUniforms record{};
    ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
    camera_frame::update(params, record, *state_, t0_);
    EXPECT_EQ(record.exposure, white);
    EXPECT_EQ(params.white_level, white);
    EXPECT_EQ(params.ambient, record.illuminance);
  }
}

TEST_F(CameraFrameTest, FrameUpdateFillsTheRenderParameters) {
  ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
  params.tonemapper = 4;
  CameraUniforms record{};
  camera_frame::update(params, record, *state_, t0_);

  const SkyState sky = *state_->orbit.read();
  for (size_t i = 0; i < 2; ++i) {
    // Each sun's direction is its sky position, as f32, turned into view space with the record's
    // view.
    const auto expected = camera_math::view_direction(record.view, sky.orbit.sky_position(i).to_f32());
    EXPECT_EQ(params.dlight_directions[i], expected) << i;
    const float fraction = static_cast<float>(sky.orbit.visible_fraction(i));
    const Vec3f colour = sky.orbit.light_color(i);
    // Irradiance is the light colour scaled by the visible fraction, with w left at zero.
    EXPECT_EQ(params.dlight_irradiances[i],
              (std::array<float, 4>{colour.x * fraction, colour.y * fraction, colour.z * fraction, 0.0f}))
        << i;
  }
  // At the pinned instant sun 0 stands high and sun 1 is below the horizon.
  EXPECT_GT(params.dlight_irradiances[0][0], 0.0f);
  // A sun below the horizon has visible fraction zero, so all four components are zero.
  EXPECT_EQ(params.dlight_irradiances[1], (std::array<float, 4>{0, 0, 0, 0}));
  // inverse returns an optional, and its matrix lands in the parameters.
  EXPECT_EQ(params.inv_projection, inverse(record.projection)->m);
  // The three effect values are copied from the RenderTuning written in SetUp.
  EXPECT_EQ(params.bloom_strength, 0.65999997f);
  EXPECT_EQ(params.bloom_cliff, 0.36f);
  EXPECT_EQ(params.blur_level, 0.01f);
  EXPECT_EQ(params.ambient, lighting::illuminance(sky.orbit));
  EXPECT_EQ(params.white_level, lighting::exposure(sky));
  // update leaves the tonemapper set before the call as it was.
  EXPECT_EQ(params.tonemapper, 4);
}

TEST_F(CameraFrameTest, FieldOfViewAndSizeFollowOnTheNextFrame) {
  CameraUniforms before{};
  camera_frame::write_uniforms(before, *state_, t0_);
  state_->camera.write()->fov = 1.0471976f + 0.008726646f;  // F3 once
  camera_frame::store_surface_size(*state_, 1920, 1080);
  // Taken after the size change, to show that neither the size nor the field of view rebuilds the
  // culling planes.
  const auto frustum = state_->camera.read()->frustum;
  CameraUniforms after{};
  camera_frame::write_uniforms(after, *state_, t0_);
  EXPECT_EQ(after.width, 1920u);
  EXPECT_EQ(after.height, 1080u);
  EXPECT_NE(after.projection, before.projection);
  EXPECT_EQ(after.projection, projection(1.0471976f + 0.008726646f, 1920, 1080));
  // The pose did not change, so the view matrix did not either.
  EXPECT_EQ(after.view, before.view);
  // The culling planes wait for the next pose.
  EXPECT_EQ(state_->camera.read()->frustum, frustum);
}

// With a zero width the record still reports 0, but the parameters keep the inverse projection of
// the earlier frame.
TEST_F(CameraFrameTest, ZeroWidthKeepsThePreviousInverse) {
  ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
  CameraUniforms record{};
  camera_frame::update(params, record, *state_, t0_);
  const auto good = params.inv_projection;
  camera_frame::store_surface_size(*state_, 0, 720);
  camera_frame::update(params, record, *state_, t0_);
  EXPECT_EQ(record.width, 0u);
  EXPECT_EQ(params.inv_projection, good);
}

}  // namespace
}  // namespace ostrel_client
