// The input loop on the main thread and the window-event handler.
//
// input_loop ticks at 60 Hz until it sees the quit flag. Each tick:
//   1. reads the monotonic clock (t0);
//   2. hands every pending window event to handle_window_event;
//   3. on State::quit: pushes one Shutdown packet, wakes the network thread
//      and returns;
//   4. moves the synchronised orbit on to the wall clock (OrbitClock);
//   5. stores exposure, illuminance and date into State::status (orbit read
//      lock, status write lock nested inside it);
//   6. extrapolates the player's pose from State::motion (read lock);
//   7. hands the pose to CameraState::set_pose (camera write lock);
//   8. sleeps the rest of TICK_NANOS since t0, if any. Missed ticks are not
//      caught up: a late tick is followed at once by the next one.
//
// handle_window_event is the only place where window and keyboard events act
// on the program (see input.cpp for the key rules).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ostrel/client/error.hpp"
#include "ostrel/client/input/movement.hpp"
#include "ostrel/client/input/orbit_clock.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_client {

class State;

namespace input {

// One tick: 1/60 s truncated to whole nanoseconds.
inline constexpr int64_t TICK_NANOS = 16'666'666;

// How long to sleep after a tick whose work took `elapsed`: the rest of
// TICK_NANOS, or nothing when the tick took that long or longer.
std::chrono::nanoseconds rest_of_tick(std::chrono::nanoseconds elapsed);

// Acts on one window event (main thread only; never fails).
void handle_window_event(const State& state, const ostrel_render::WindowEvent& event);

// The window library's name of a key ("Escape", "F10", "W"), as written in
// the "KEY: " trace record; the key code in decimal when the library has no
// name for it.
std::string key_name(const ostrel_render::KeyEvent& key);

// The movement key a key moves, if any.
std::optional<MoveKey> move_key_of(ostrel_render::Key key);

// Delivers every pending event to the handler and returns.
using EventPoll = std::function<void(const std::function<void(const ostrel_render::WindowEvent&)>&)>;

// Runs the loop with the window's event loop, which it releases when it
// returns. Success after an orderly stop; a ClientError of kind Io when the
// network thread cannot be woken for the Shutdown packet (State::quit stays
// set).
ClientResult<void> input_loop(const State& state, std::unique_ptr<ostrel_render::EventLoop> events);

// The same loop over any event source.
ClientResult<void> run_input_loop(const State& state, const EventPoll& poll);

// Steps 4 to 7 of a tick.
class TickWork {
 public:
  OrbitClock::Outcome run(const State& state);

 private:
  OrbitClock orbit_clock_;
};

// Step 5: white level, ambient and date of State::status from the sky.
void refresh_status(const State& state);
// Steps 6 and 7: the pose at the current instant into State::camera.
void update_camera(const State& state);
// The quit path: one Shutdown packet, the network thread woken.
ClientResult<void> send_shutdown(const State& state);

}  // namespace input
}  // namespace ostrel_client
