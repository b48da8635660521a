/*
 * Starts the client's network and graphics work on their own threads and reports how each ended.
 * WorkerThread::start runs a body on a new thread and shares an atomic flag with it; the flag is
 * set only when run_thread_guarded returns true, and join waits for the thread and returns that
 * flag. Each entry function moves its arguments into a shared_ptr holder captured by the thread's
 * lambda, and the thread moves them out and calls the matching main function. The graphics main
 * builds its renderer through an injected builder and runs it, while the network main runs the
 * system; both send failures to report_error.
 */
#include "ostrel/client/threads.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "ostrel/base/fatal.hpp"
#include "ostrel/client/graphics.hpp"
#include "ostrel/client/network/network_system.hpp"
#include "ostrel/client/state/state.hpp"

namespace ostrel_client {

// Detaching instead of joining means dropping a WorkerThread that was never joined neither blocks
// nor ends the process, which a joinable std::thread's destructor would do by calling
// std::terminate.
WorkerThread::~WorkerThread() { detach(); }

WorkerThread WorkerThread::start(std::function<void()> body) {
  WorkerThread t;
  // The flag is shared between this handle and the thread's lambda, so it stays alive for
  // whichever of the two finishes last.
  t.completed_ = std::make_shared<std::atomic<bool>>(false);
  try {
    t.thread_ = std::thread([completed = t.completed_, body = std::move(body)] {
      // The flag stays false when run_thread_guarded returns false, so join then reports the run
      // as failed.
      if (ostrel::run_thread_guarded(body)) completed->store(true);
    });
  } catch (const std::system_error& e) {
    // std::thread's constructor throws std::system_error when no thread can be started; that ends
    // the process through ostrel::fatal instead of returning an empty handle.
    ostrel::fatal(std::string("failed to spawn thread: ") + e.what());
  }
  return t;
}

bool WorkerThread::join() {
  // A default-built, already joined or detached handle returns false at once and never reads
  // completed_.
  if (!thread_.joinable()) return false;
  thread_.join();
  // join synchronises with the thread's end, so the flag read here sees the thread's store.
  return completed_->load();
}

void WorkerThread::detach() {
  if (thread_.joinable()) thread_.detach();
}

// --- network thread ---

WorkerThread network_thread_entry(network::NetworkSystem system) {
  // Keeping the system behind a shared_ptr makes the lambda copyable, as std::function requires,
  // whatever the system's own copy rules are.
  auto held = std::make_shared<network::NetworkSystem>(std::move(system));
  return WorkerThread::start([held = std::move(held)]() mutable {
    network_thread_main(std::move(*held));
    // Once the system has been moved out, the holder is released so the thread's copy keeps
    // nothing alive.
    held.reset();
  });
}

void network_thread_main(network::NetworkSystem system) {
  auto result = system.run();
  if (!result.ok()) report_error(result.error());
}

// --- graphics thread ---

ClientError graphics_setup_error(ClientError error) {
  const ClientErrorKind& kind = error.kind();
  bool initialization_failed = false;
  if (kind.tag() == ClientErrorKind::Tag::Vulkan) {
    const VkResult* r = kind.vk_result();
    // A Vulkan error that carries no VkResult counts as something other than an initialization
    // failure.
    initialization_failed = r != nullptr && *r == VK_ERROR_INITIALIZATION_FAILED;
  } else if (const ostrel_render::RenderErrorKind* render = kind.render_kind()) {
    // The renderer's own set-up reaches the client as a Render error
    // carrying the Vulkan result.
    initialization_failed = render->tag() == ostrel_render::RenderErrorKind::Tag::Vulkan &&
                            render->vk_result() == VK_ERROR_INITIALIZATION_FAILED;
  }
  // Any other error goes back unchanged; only VK_ERROR_INITIALIZATION_FAILED, whether direct or
  // inside a Render error, gets the fatal context.
  if (!initialization_failed) return error;
  return std::move(error).with_context("Vulkan initialization (of something) failed. This is fatal.");
}

WorkerThread graphics_thread_entry(std::shared_ptr<const ClientConfig> config, std::shared_ptr<State> state,
                                   ostrel_render::WindowRef window, std::shared_ptr<const State> quit_state) {
  struct Held {
    std::shared_ptr<const ClientConfig> config;
    std::shared_ptr<State> state;
    ostrel_render::WindowRef window;
    std::shared_ptr<const State> quit_state;
  };
  auto held = std::make_shared<Held>(Held{std::move(config), std::move(state), std::move(window), std::move(quit_state)});
  return WorkerThread::start([held = std::move(held)]() mutable {
    // Moving the values out and resetting the holder leaves the thread the only owner, whatever
    // copies of the std::function still exist.
    Held h = std::move(*held);
    held.reset();
    graphics_thread_main(std::move(h.config), std::move(h.state), std::move(h.window), std::move(h.quit_state),
                         graphics::build_renderer);
  });
}

void graphics_thread_main(std::shared_ptr<const ClientConfig> config, std::shared_ptr<State> state,
                          ostrel_render::WindowRef window, std::shared_ptr<const State> quit_state,
                          const RendererBuilder& build) {
  // The builder is a parameter; the thread entry passes graphics::build_renderer, so another
  // builder can be given to this function directly.
  auto built = build(std::move(config), std::move(state), std::move(window));
  if (!built.ok()) {
    report_error(graphics_setup_error(std::move(built).error()));
    // When the build fails, the error is reported and then the quit flag is raised, and the thread
    // returns without a renderer.
    quit_state->quit->store(true);
    return;
  }
  std::unique_ptr<ostrel_render::Renderer> renderer = std::move(built).value();
  auto ran = renderer->run();
  if (!ran.ok()) report_error(ClientError(std::move(ran).error()));
  // The renderer and every Vulkan object go here, on this thread.
  renderer.reset();
}

}  // namespace ostrel_client
