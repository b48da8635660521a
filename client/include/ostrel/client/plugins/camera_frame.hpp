// What the camera plug-in does with the shared state each frame and after a
// rebuild, apart from the device: the camera record from State::camera,
// State::motion and State::orbit, and the render parameters from
// State::orbit and State::effects. Locks are taken one at a time and
// released before the next.
#pragma once

#include <cstdint>

#include "ostrel/client/input/movement.hpp"
#include "ostrel/client/plugins/camera_uniforms.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/render/params.hpp"

namespace ostrel_client::camera_frame {

// All nine fields of the camera record: fov, size and view from
// State::camera (read); the eye's x and z extrapolated to `now` from
// State::motion (read) and the ground height there; the illuminance and the
// exposure from State::orbit (read).
void write_uniforms(CameraUniforms& record, const State& state, MonoTime now);

// One frame: the suns and the lighting values from State::orbit (read), the
// tuning values from State::effects (read), then `record` rewritten as by
// write_uniforms, then every render parameter but the tone mapper (the
// light directions turned by the record's view; the inverse projection kept
// when the projection has none).
void update(ostrel_render::ParamsUBO& params, CameraUniforms& record, const State& state, MonoTime now);

// After a swapchain rebuild: the new size into State::camera (write); the
// frustum is left for the next pose.
void store_surface_size(const State& state, uint32_t width, uint32_t height);

}  // namespace ostrel_client::camera_frame
