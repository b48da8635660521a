// Frame time of the whole scene: the renderer with the nine plug-ins exactly
// as the program builds them (graphics::add_scene) against the same renderer
// with no plug-in, in one run, on windows of the same size, measured
// alternately so that both see the same machine load. Two sizes: 1280x720
// and 640x360.
//
// Needs a display and a Vulkan driver: run it on the test rig as
//   Xvfb :99 -screen 0 1280x1024x24 &
//   . scripts/vk-env.sh build && DISPLAY=:99 build/client/ostrel_client_scene_bench
// (without the validation layer). The counters:
//   with_ms, without_ms  mean frame time of each renderer (the time between
//                        the starts of consecutive frames, no frame cap)
//   ratio                with_ms / without_ms
//   with_cpu_ms,         CPU time of the graphics thread per frame (our
//   without_cpu_ms       frame loop, the plug-ins and every Vulkan call made
//                        on that thread, the driver's share in them included;
//                        the driver's own rasteriser threads not)
//   updates_cpu_ms       CPU time per frame of the nine plug-ins' updates:
//                        our code alone, between a marker plug-in added just
//                        before the scene's and a last one after them (the
//                        updates make no Vulkan call; command buffers are
//                        recorded only when a plug-in asks, which a still
//                        scene does not after its first frames)
// The iteration time is with_ms.
//
// Where the time goes (the driver, its JIT'd shaders, our objects):
//   perf record -g -o scene.data build/client/ostrel_client_scene_bench --benchmark_filter=640
//   perf report -i scene.data --no-children --sort comm,dso -g none
// Our code is linked into this program, so its samples are those of
// ostrel_client_scene_bench; lavapipe's rasteriser threads are the
// llvmpipe-N threads. The driver as Debian ships it has no symbols: its hot
// addresses can be told apart by the code and tables they use (objdump -d).
#include <benchmark/benchmark.h>
#include <time.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ostrel/client/graphics.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/orbit/time.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "rig_common.hpp"

namespace ostrel_client {
namespace {

using Clock = std::chrono::steady_clock;

// Frames per measurement; the first two of each run (recording every image,
// the first update, the text laid out) are left out.
constexpr int kFrames = 8;

double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// A plug-in that draws nothing and calls `hook` from its update.
class Hook final : public ostrel_render::RenderPlugin {
 public:
  explicit Hook(std::function<void()> hook) : hook_(std::move(hook)) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    hook_();
    return false;
  }
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  std::function<void()> hook_;
};

// One window with its renderer: the whole scene or nothing, a marker plug-in
// first and a frame counter last.
class Rig {
 public:
  static std::unique_ptr<Rig> create(uint32_t width, uint32_t height, bool scene, std::string& error) {
    std::unique_ptr<Rig> rig(new Rig());
    ostrel_render::WindowOptions options;
    options.title = scene ? "scene bench" : "empty bench";
    options.size = std::make_pair(width, height);
    options.decorations = false;
    if (error = device_testing::open_window(options, rig->loop_, rig->window_); !error.empty()) return nullptr;
    SDL_SetWindowPosition(rig->window_->sdl_window(), 0, 0);

    ClientConfig config = device_testing::client_config(width, height);
    config.graphics.renderer.vulkan_debug_output = false;
    config.graphics.renderer.fps_cap = 0;
    auto state = State::create(config);
    if (!state.ok()) {
      error = error_report_text(state.error());
      return nullptr;
    }
    rig->state_ = std::move(state).value();
    // Bright day: both the sun and the lit lawn in view.
    const ostrel_orbit::UtcTime day = ostrel_orbit::utc_time(2024, 6, 1, 0, 50, 0);
    rig->state_->orbit.write()->orbit.set_time_source([day] { return day; });
    // The player on the ground at the origin, looking north, no key held:
    // as the input loop leaves the pose at start-up.
    device_testing::place_player(*rig->state_, 0.0f, 0.0f, 0.0f, 0.0f);

    auto renderer = ostrel_render::Renderer::create(config.graphics.renderer, rig->window_, rig->state_->resized,
                                                    rig->state_->quit);
    if (!renderer.ok()) {
      error = renderer.error().display();
      return nullptr;
    }
    rig->renderer_ = std::move(renderer).value();
    Rig* r = rig.get();
    rig->renderer_->add_plugin(std::make_unique<Hook>([r] { r->updates_start_ = thread_cpu_ms(); }));
    if (scene) {
      auto added = graphics::add_scene(*rig->renderer_, config, rig->state_);
      if (!added.ok()) {
        error = error_report_text(added.error());
        return nullptr;
      }
    }
    rig->renderer_->add_plugin(std::make_unique<Hook>([r] { r->frame_end(); }));
    return rig;
  }

  struct Measure {
    double frame_ms = -1;
    double thread_cpu_ms = 0;
    double updates_cpu_ms = 0;
  };

  // Runs kFrames frames; the means over frames 3 .. kFrames.
  Measure run() {
    frame_ = 0;
    at_.clear();
    cpu_at_.clear();
    updates_ms_ = 0;
    state_->quit->store(false);
    auto ran = renderer_->run();
    Measure m;
    if (!ran.ok() || at_.size() != static_cast<size_t>(kFrames)) return m;
    const double frames = kFrames - 2;
    m.frame_ms = std::chrono::duration<double, std::milli>(at_.back() - at_[1]).count() / frames;
    m.thread_cpu_ms = (cpu_at_.back() - cpu_at_[1]) / frames;
    m.updates_cpu_ms = updates_ms_ / frames;
    return m;
  }

 private:
  Rig() = default;

  void frame_end() {
    const double cpu = thread_cpu_ms();
    ++frame_;
    if (frame_ > 2) updates_ms_ += cpu - updates_start_;
    at_.push_back(Clock::now());
    cpu_at_.push_back(cpu);
    if (frame_ >= kFrames) state_->quit->store(true);
  }

  std::unique_ptr<ostrel_render::EventLoop> loop_;
  ostrel_render::WindowRef window_;
  std::shared_ptr<State> state_;
  std::unique_ptr<ostrel_render::Renderer> renderer_;
  int frame_ = 0;
  double updates_start_ = 0;
  double updates_ms_ = 0;
  std::vector<Clock::time_point> at_;
  std::vector<double> cpu_at_;
};

void BM_SceneFrameTime(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  std::string error;
  auto with = Rig::create(width, height, true, error);
  auto without = with ? Rig::create(width, height, false, error) : nullptr;
  if (!with || !without) {
    std::fprintf(stderr, "scene bench: %s\n", error.c_str());
    state.SkipWithError("the rig could not be built");
    return;
  }
  double with_ms = 0, without_ms = 0, with_cpu = 0, without_cpu = 0, updates_cpu = 0;
  for (auto _ : state) {
    const Rig::Measure w = with->run();
    const Rig::Measure wo = without->run();
    if (w.frame_ms < 0 || wo.frame_ms < 0) {
      state.SkipWithError("the frame loop failed");
      return;
    }
    with_ms += w.frame_ms;
    with_cpu += w.thread_cpu_ms;
    updates_cpu += w.updates_cpu_ms;
    without_ms += wo.frame_ms;
    without_cpu += wo.thread_cpu_ms;
    state.SetIterationTime(w.frame_ms / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_ms"] = with_ms / n;
  state.counters["without_ms"] = without_ms / n;
  state.counters["ratio"] = with_ms / without_ms;
  state.counters["with_cpu_ms"] = with_cpu / n;
  state.counters["without_cpu_ms"] = without_cpu / n;
  state.counters["updates_cpu_ms"] = updates_cpu / n;
}
BENCHMARK(BM_SceneFrameTime)
    ->Args({1280, 720})
    ->Args({640, 360})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostrel_client

BENCHMARK_MAIN();
