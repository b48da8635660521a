// The client's shared world state: built once on the main thread by
// State::create during start-up, then held through shared handles by every
// thread (main and input loop, network thread, graphics thread and its
// plug-ins, the fatal-error handler).
//
//   start_time     monotonic instant State::create began; never changed
//   quit, resized  shared atomic flags (plain stores and loads); the renderer
//                  keeps its own handles to both
//   random         the system random source (no state of its own)
//   packet_queue   the network thread's outgoing queue (internally locked)
//   terrain        the ground heights, read-only, no lock
//   motion, camera, orbit, effects, ui_text, status
//                  locked parts, each with its own reader-writer lock
//                  (see locked.hpp): part.read() / part.write()
//
// Lock order where two are held: orbit (read) before status (write) in the
// input loop; status (write) before the network session's mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "ostrel/client/input/camera.hpp"
#include "ostrel/client/config/config.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/state/locked.hpp"
#include "ostrel/client/input/movement.hpp"
#include "ostrel/client/state/packet_queue.hpp"
#include "ostrel/client/input/render_tuning.hpp"
#include "ostrel/client/state/terrain.hpp"
#include "ostrel/client/state/text.hpp"
#include "ostrel/net/random.hpp"
#include "ostrel/orbit/date.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client {

// The values the statistics overlay shows.
struct StatusValues {
  // The exposure white level and the ambient illuminance last computed by
  // the input loop.
  float white_level = 0.0f;
  float ambient = 0.0f;
  // Width in milliseconds of the network's estimate of the server clock
  // offset; 999999 until the first estimate.
  uint32_t server_sync_ms = 999999;
  // The home world's date last computed by the input loop.
  ostrel_orbit::AlbednaDate date;
};

class State {
 public:
  // Builds the state in this order: start time, quit flag and random
  // source, packet queue, resize flag, motion (at a second clock reading),
  // camera (the [window] size, the view of the zero pose), orbit (prints the
  // "Max ambient is " line), terrain ("sample_terrain" of the renderer
  // table's asset_path), effects, the font atlases into ui_text, status.
  // A terrain or font error (or a failure to make the queue's readiness
  // descriptor) is returned unchanged, after everything built so far has
  // been released.
  static ClientResult<std::shared_ptr<State>> create(const ClientConfig& config);

  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const std::chrono::steady_clock::time_point start_time;
  const ostrel_render::SharedFlag quit;
  const ostrel_net::RandomHandle random;
  const PacketQueue packet_queue;
  const ostrel_render::SharedFlag resized;
  const Locked<Movement> motion;
  const Locked<CameraState> camera;
  const Locked<SkyState> orbit;
  const Terrain terrain;
  const Locked<RenderTuning> effects;
  const Locked<UiText> ui_text;
  const Locked<StatusValues> status;

 private:
  struct Parts;
  explicit State(Parts&& parts);
};

}  // namespace ostrel_client
