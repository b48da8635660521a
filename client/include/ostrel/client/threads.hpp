// The network and graphics threads: their start functions and bodies.
//
// Each start function starts an unnamed thread (default stack size) that runs
// its body under the fatal-error guard, so that a fatal error ends only that
// thread, after quit_on_panic has run. A thread that cannot be started is a
// fatal error of the caller (the main thread: exit status 101).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_client {

class State;
namespace network {
class NetworkSystem;
}

// A started worker thread. Joining tells whether its body ended normally or
// on a fatal error. A handle dropped without a join is detached: the thread
// then ends with the process (a start-up failure, or the main thread's own
// fatal error, leaves the network thread running so).
class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(WorkerThread&&) noexcept = default;
  WorkerThread& operator=(WorkerThread&&) noexcept = default;
  ~WorkerThread();

  // Starts `body` on a new thread under the fatal-error guard.
  static WorkerThread start(std::function<void()> body);

  // Waits for the thread; false when its body stopped on a fatal error.
  bool join();
  // Lets the thread go without waiting for it.
  void detach();

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> completed_;
};

// --- network thread ---

WorkerThread network_thread_entry(network::NetworkSystem system);
// Runs the network loop; an error it returns is reported and dropped. The
// loop raises State::quit itself where it has to; this body never does.
void network_thread_main(network::NetworkSystem system);

// --- graphics thread ---

using RendererBuilder = std::function<ClientResult<std::unique_ptr<ostrel_render::Renderer>>(
    std::shared_ptr<const ClientConfig>, std::shared_ptr<State>, ostrel_render::WindowRef)>;

// `quit_state` is used only to raise State::quit after a set-up error.
WorkerThread graphics_thread_entry(std::shared_ptr<const ClientConfig> config, std::shared_ptr<State> state,
                                   ostrel_render::WindowRef window, std::shared_ptr<const State> quit_state);

// Builds the renderer with `build` (graphics::build_renderer in the client)
// and runs the frame loop. A set-up error is reported (see
// graphics_setup_error) and raises State::quit; a frame-loop error is
// reported as a Render error and leaves the flag alone: the window stays,
// no longer redrawn, until the player quits.
void graphics_thread_main(std::shared_ptr<const ClientConfig> config, std::shared_ptr<State> state,
                          ostrel_render::WindowRef window, std::shared_ptr<const State> quit_state,
                          const RendererBuilder& build);

// The error a failed graphics set-up is reported as: a Vulkan initialisation
// failure (VK_ERROR_INITIALIZATION_FAILED, from the client's own Vulkan call
// or from the render library) under "Vulkan initialization (of something)
// failed. This is fatal."; any other error unchanged.
ClientError graphics_setup_error(ClientError error);

}  // namespace ostrel_client
