// The ostrel-client program: the process entry and ostrel_client::main.
//
// Start-up runs on the main thread in this order: configuration (with the
// client's own renderer values written over it), logger, three start-up
// records, State, fatal-error handler, network system and thread, window
// event loop and window, graphics thread, the five fixed text lines, the
// quit hint, then the input loop until the quit flag; then the graphics
// thread and the network thread are joined.
//
// Exit status: 0 after an orderly stop (also when a worker thread failed),
// 1 when a start-up step returns an error, 101 after a fatal error on the
// main thread. Only the orderly stop has joined the worker threads and
// returns from main; every other way out ends the process at once.
//
// (Not part of the ostrel_client library: only the executable has it.)
#include <csignal>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/fdio.hpp"
#include "ostrel/base/log.hpp"
#include "ostrel/base/text_sink.hpp"
#include "ostrel/client/config/config.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/client/input/input.hpp"
#include "ostrel/client/logger.hpp"
#include "ostrel/client/network/network_system.hpp"
#include "ostrel/client/quit_on_panic.hpp"
#include "ostrel/client/startup.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/client/threads.hpp"
#include "ostrel_build_id.hpp"

namespace ostrel_client {

namespace {

constexpr const char* kTarget = "ostrel_client";

// Reports a start-up error; the process then ends at once with status 1.
// Threads already running are neither told nor joined.
int startup_failure(const ClientError& error) {
  report_error(error);
  return 1;
}

}  // namespace

int main(std::span<const std::string> args) {
  // 1-3. The configuration, completed with the client's own renderer values,
  // then shared read-only.
  auto loaded = ClientConfig::load(args);
  if (!loaded.ok()) return startup_failure(std::move(loaded).error().with_context("Unable to load configuration"));
  ClientConfig completed = std::move(loaded).value();
  complete_renderer_config(completed);
  const auto config = std::make_shared<const ClientConfig>(std::move(completed));

  // 4-5. Logger and the start-up records.
  if (auto installed = Logger::install(*config); !installed.ok()) return startup_failure(installed.error());
  OSTREL_INFO(kTarget, "ostrel-client starting up.");
  ostrel::StringSink dump;
  (void)config->display(dump);  // a string sink does not fail
  OSTREL_INFO(kTarget, "Config:\r\n", dump.text());
  OSTREL_TRACE(kTarget, "Tracing is enabled.");

  // 6-8. The shared state (prints the "Max ambient is " line), then the
  // fatal-error handler that raises its quit flag.
  auto created = State::create(*config);
  if (!created.ok()) return startup_failure(created.error());
  const std::shared_ptr<State> state = std::move(created).value();
  install_quit_on_panic(state);

  // 9-10. Network system and thread.
  auto network = network::NetworkSystem::create(state, config);
  if (!network.ok()) return startup_failure(network.error());
  WorkerThread network_thread = network_thread_entry(std::move(network).value());

  // 11-13. Event loop and window. Without any window system this is a fatal
  // error of the main thread (101); the network thread is left running and
  // ends with the process, as after a window that cannot be made (1).
  auto events = ostrel_render::EventLoop::create();
  if (!events.ok()) ostrel::fatal("failed to create the window event loop: " + events.error().display());
  std::unique_ptr<ostrel_render::EventLoop> event_loop = std::move(events).value();
  auto window = event_loop->create_window(window_options(config->window, event_loop->monitors().size()));
  if (!window.ok()) {
    network_thread.detach();
    return startup_failure(ClientError(std::move(window).error()));
  }
  const ostrel_render::WindowRef shared_window = std::move(window).value();

  // 14. The graphics thread builds the renderer and runs the frame loop.
  WorkerThread graphics_thread = graphics_thread_entry(config, state, shared_window, state);

  // 15-17. The fixed lines of the overlay and the quit hint.
  place_fixed_lines(*state, version_text(config->graphics.renderer, OSTREL_BUILD_ID));
  OSTREL_TRACE(kTarget, "All systems go. Main thread waiting for child threads to complete.");
  // Standard output may be closed; the hint is information only.
  (void)ostrel::write_all(1, "Press and release <LOGO>-Esc to quit (or close the window)\n");

  // 18-20. The input loop until the quit flag, then the threads.
  auto ran = input::input_loop(*state, std::move(event_loop));
  if (!ran.ok()) report_error(ran.error());
  (void)graphics_thread.join();
  OSTREL_TRACE(kTarget, "Graphics system thread has completed.");
  (void)network_thread.join();
  OSTREL_TRACE(kTarget, "Network system thread has completed.");
  return 0;
}

}  // namespace ostrel_client

int main(int argc, char** argv) {
  // Before anything is opened: descriptors 0-2 must not be handed out again.
  ostrel_client::reopen_closed_standard_streams();
  // A write to a closed output fails with an error instead of ending us.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = ostrel::run_main_guarded([&] { return ostrel_client::main(args); });
  // After a start-up failure or a fatal error of this thread the network
  // thread, and the graphics thread, may still be running: returning would
  // destroy the static objects they use (texts, the fatal-error handler,
  // the crypto library's state) under them. The reports are written; the
  // process ends here, without those destructors and exit handlers.
  if (status != 0) ostrel::end_process_now(status);
  return status;
}
