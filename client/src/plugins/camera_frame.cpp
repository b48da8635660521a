/*
 * Assembles a CameraUniforms record from the shared State. It takes each lock (camera, motion,
 * orbit) in its own short scope and copies the values out before any computation runs. update also
 * reads the sky and effects tuning and derives the renderer's per-frame parameters from the fresh
 * record. store_surface_size is the only function here that writes to State; it records the size
 * used by the next projection.
 */
#include "ostrel/client/plugins/camera_frame.hpp"

namespace ostrel_client::camera_frame {

void write_uniforms(CameraUniforms& record, const State& state, MonoTime now) {
  camera_math::CameraInputs in;
  {
    auto camera = state.camera.read();
    in.fov = camera->fov;
    in.width = camera->width;
    in.height = camera->height;
    in.view = camera->view;
  }
  {
    auto motion = state.motion.read();
    const Pose pose = motion->extrapolate(now, state.terrain);
    // Only the position counts: the view is the input loop's.
    in.eye_x = pose.x;
    in.eye_z = pose.z;
    // The eye height is sampled from the terrain at the extrapolated position; it does not come
    // from the pose.
    in.eye_y = state.terrain.height(pose.x, pose.z);
  }
  {
    auto sky = state.orbit.read();
    in.illuminance = lighting::illuminance(sky->orbit);
    in.exposure = lighting::exposure(*sky);
  }
  camera_math::fill_uniforms(record, in);
}

void update(ostrel_render::ParamsUBO& params, CameraUniforms& record, const State& state, MonoTime now) {
  const camera_math::SkyLight sky = camera_math::read_sky_light(*state.orbit.read());
  const RenderTuning tuning = *state.effects.read();
  write_uniforms(record, state, now);
  camera_math::fill_render_params(params, sky, tuning, record.view, camera_math::inverse(record.projection));
}

void store_surface_size(const State& state, uint32_t width, uint32_t height) {
  auto camera = state.camera.write();
  camera->width = width;
  camera->height = height;
}

}  // namespace ostrel_client::camera_frame
