#include "ostrel/client/input/input.hpp"

#include <SDL.h>

#include <thread>

#include "ostrel/base/log.hpp"
#include "ostrel/client/input/render_tuning.hpp"
#include "ostrel/client/state/state.hpp"

namespace ostrel_client::input {

namespace {

using ostrel_render::Key;
using ostrel_render::KeyEvent;
using ostrel_render::WindowEvent;

constexpr const char* kTarget = "ostrel_client::input";

void trace_key(const KeyEvent& key) { OSTREL_TRACE(kTarget, "KEY: ", key_name(key)); }

// F3 (wider) and F4 (narrower): the frustum follows at once; the view
// matrices are untouched and the projection follows on the next frame.
void step_fov(const State& state, bool wider) {
  auto camera = state.camera.write();
  camera->fov = CameraState::stepped_fov(camera->fov, wider);
  camera->update_frustum();
}

// Key rules. Shift is never looked at; ctrl, alt or logo block a key.
//  - Released with logo held: Escape quits; anything else does nothing (a
//    movement key keeps its bit).
//  - Released with ctrl or alt held: nothing.
//  - Released otherwise: a movement key clears its bit.
//  - Pressed while blocked: only the "KEY: " trace record.
//  - Pressed otherwise: movement keys set their bit (an auto-repeat press
//    re-integrates and keeps it), F3/F4 step the field of view, F7 to F12
//    step the tuning values; any other key (Escape too) is traced.
void handle_key(const State& state, const KeyEvent& key) {
  // A key the window library cannot name has no virtual key code.
  if (key.keycode == SDLK_UNKNOWN) return;
  const ostrel_render::Modifiers& mods = key.modifiers;

  if (!key.pressed) {
    if (mods.logo) {
      if (key.key == Key::Escape) state.quit->store(true);
      return;
    }
    if (mods.ctrl || mods.alt) return;
    if (const auto move = move_key_of(key.key)) Movement::set_key(state.motion, state.terrain, *move, false);
    return;
  }

  if (mods.ctrl || mods.alt || mods.logo) {
    trace_key(key);
    return;
  }
  if (const auto move = move_key_of(key.key)) {
    Movement::set_key(state.motion, state.terrain, *move, true);
    return;
  }
  switch (key.key) {
    case Key::F3: step_fov(state, true); break;
    case Key::F4: step_fov(state, false); break;
    case Key::F7: RenderTuning::step_blur_level(state.effects, StepDirection::Down); break;
    case Key::F8: RenderTuning::step_blur_level(state.effects, StepDirection::Up); break;
    case Key::F9: RenderTuning::step_bloom_strength(state.effects, StepDirection::Down); break;
    case Key::F10: RenderTuning::step_bloom_strength(state.effects, StepDirection::Up); break;
    case Key::F11: RenderTuning::step_bloom_cliff(state.effects, StepDirection::Down); break;
    case Key::F12: RenderTuning::step_bloom_cliff(state.effects, StepDirection::Up); break;
    default: trace_key(key); break;
  }
}

}  // namespace

std::chrono::nanoseconds rest_of_tick(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() >= TICK_NANOS) return std::chrono::nanoseconds{0};
  return std::chrono::nanoseconds{TICK_NANOS - elapsed.count()};
}

std::string key_name(const KeyEvent& key) {
  const char* name = SDL_GetKeyName(key.keycode);
  if (name == nullptr || name[0] == '\0') return std::to_string(key.keycode);
  return name;
}

std::optional<MoveKey> move_key_of(Key key) {
  switch (key) {
    case Key::W:
    case Key::Up: return MoveKey::Forward;
    case Key::S:
    case Key::Down: return MoveKey::Backward;
    case Key::A:
    case Key::Left: return MoveKey::TurnLeft;
    case Key::D:
    case Key::Right: return MoveKey::TurnRight;
    case Key::Q: return MoveKey::StrafeLeft;
    case Key::E: return MoveKey::StrafeRight;
    case Key::PageUp: return MoveKey::PitchUp;
    case Key::PageDown: return MoveKey::PitchDown;
    default: return std::nullopt;
  }
}

void handle_window_event(const State& state, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::Resized:
      // The renderer takes the surface's new extent itself.
      state.resized->store(true);
      break;
    case WindowEvent::Kind::CloseRequested: state.quit->store(true); break;
    case WindowEvent::Kind::Key: handle_key(state, event.key); break;
  }
}

void refresh_status(const State& state) {
  auto sky = state.orbit.read();
  auto status = state.status.write();
  status->white_level = lighting::exposure(*sky);
  status->ambient = lighting::illuminance(sky->orbit);
  status->date = sky->orbit.date;
}

void update_camera(const State& state) {
  Pose pose;
  {
    auto motion = state.motion.read();
    pose = motion->extrapolate(std::chrono::steady_clock::now(), state.terrain);
  }
  auto camera = state.camera.write();
  camera->set_pose(pose);
}

OrbitClock::Outcome TickWork::run(const State& state) {
  const OrbitClock::Outcome outcome = orbit_clock_.advance(state.orbit);
  refresh_status(state);
  update_camera(state);
  return outcome;
}

ClientResult<void> send_shutdown(const State& state) {
  // The queue is unbounded: the push itself cannot fail, only the wake-up.
  auto sent = state.packet_queue.send(ostrel_net::packets::ShutdownPacket{});
  if (!sent.ok()) return ostrel::Err{ClientError(std::move(sent).error())};
  OSTREL_TRACE(kTarget, "Input (window) system loop has completed.");
  return {};
}

ClientResult<void> run_input_loop(const State& state, const EventPoll& poll) {
  TickWork work;
  const auto handler = [&state](const WindowEvent& event) { handle_window_event(state, event); };
  for (;;) {
    const auto t0 = std::chrono::steady_clock::now();
    poll(handler);
    if (state.quit->load()) return send_shutdown(state);
    (void)work.run(state);
    const auto rest = rest_of_tick(std::chrono::steady_clock::now() - t0);
    if (rest.count() > 0) std::this_thread::sleep_for(rest);
  }
}

ClientResult<void> input_loop(const State& state, std::unique_ptr<ostrel_render::EventLoop> events) {
  // `events` is released when this returns, on either path.
  return run_input_loop(state, [&events](const auto& handler) { events->poll(handler); });
}

}  // namespace ostrel_client::input
