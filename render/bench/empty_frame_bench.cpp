// The empty renderer's frame against the minimal reference of its seven
// passes (reference_passes.hpp), in one run, on one window: a plain program
// run by hand, not a test.
//
//   Xvfb :7 -screen 0 1920x1080x24 &
//   . scripts/vk-env.sh build [--validation]
//   DISPLAY=:7 SDL_VIDEODRIVER=x11 build/render/ostrel_render_empty_frame_bench
//
// Options: --width W --height H (default 1280x720), --frames N measured
// frames per round (default 300), --warmup N (default 30), --rounds N
// (default 3; each round runs the reference, then the renderer).
//
// Prints each round's mean frame time of both (with the renderer's own
// per-pass GPU timings once it has published them, after 60 frames) and, at
// the end, the means over all rounds and their ratio (renderer / reference). With the
// validation layer on (VK_INSTANCE_LAYERS naming it), the renderer's debug
// output is switched on and the number of validation messages is printed;
// frame times are meant to be measured without it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/base/log.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "reference_passes.hpp"

namespace ostrel_render::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  uint32_t width = 1280;
  uint32_t height = 720;
  uint32_t frames = 300;
  uint32_t warmup = 30;
  uint32_t rounds = 3;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const auto v = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    if (a == "--width") o.width = v;
    else if (a == "--height") o.height = v;
    else if (a == "--frames") o.frames = v;
    else if (a == "--warmup") o.warmup = v;
    else if (a == "--rounds") o.rounds = v;
    else return false;
  }
  return o.width > 0 && o.height > 0 && o.frames > 0 && o.rounds > 0;
}

bool validation_on() {
  const char* layers = std::getenv("VK_INSTANCE_LAYERS");
  return layers != nullptr && std::strstr(layers, "VK_LAYER_KHRONOS_validation") != nullptr;
}

// Draws nothing; notes the time of each update (one per presented frame) and
// raises the quit flag once enough frames have been seen.
class FrameClock final : public RenderPlugin {
 public:
  FrameClock(SharedFlag quit, uint32_t total) : quit_(std::move(quit)), total_(total) { times_.reserve(total); }
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  RenderResult<bool> update(ParamsUBO&, const TimingStats& stats) override {
    times_.push_back(Clock::now());
    stats_ = stats;
    if (times_.size() >= total_) quit_->store(true);
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }
  const std::vector<Clock::time_point>& times() const { return times_; }
  // The last statistics the renderer published.
  const TimingStats& stats() const { return stats_; }

 private:
  TimingStats stats_{};
  SharedFlag quit_;
  uint32_t total_;
  std::vector<Clock::time_point> times_;
};

double ms(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

RenderResult<std::chrono::nanoseconds> run_renderer(const Config& config, const WindowRef& window,
                                                    const Options& o) {
  auto resize = std::make_shared<std::atomic<bool>>(false);
  auto quit = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<Renderer> renderer = OSTREL_TRY(Renderer::create(config, window, resize, quit));
  // The first update comes after the first frame; the measured span runs
  // from the update that ends the warm-up to the last one.
  auto clock = std::make_unique<FrameClock>(quit, o.warmup + o.frames + 1);
  const FrameClock& c = *clock;
  renderer->add_plugin(std::move(clock));
  OSTREL_TRY(renderer->run());
  // The renderer's own view of its last 60 frames: the cpu value and the
  // GPU time of the whole command buffer and of each pass.
  const TimingValues& v = c.stats().sums60;
  static constexpr const char* kNames[kTimingValueCount] = {"frame", "cpu",   "render", "geometry", "shading",
                                                            "trans", "blur1", "blur2",  "post",     "ui"};
  if (v[static_cast<size_t>(TimingValue::Frame)] > 0.0f) {
    std::printf("  renderer's timings (ms, mean of its last 60 frames):");
    for (size_t i = 0; i < kTimingValueCount; ++i) std::printf(" %s %.2f", kNames[i], v[i] / 60.0f);
    std::printf("\n");
  }
  const auto& t = c.times();
  return (t.back() - t[o.warmup]) / (t.size() - 1 - o.warmup);
}

RenderResult<std::chrono::nanoseconds> run_reference(const Config& config, const WindowRef& window,
                                                     const Options& o) {
  std::unique_ptr<ReferencePasses> reference = OSTREL_TRY(ReferencePasses::create(config, *window));
  window->show();
  auto t = reference->run(o.warmup, o.frames);
  window->hide();
  return t;
}

int run(const Options& o) {
  testing::LogCapture capture;
  ostrel::log::set_max_level(ostrel::log::Level::Warn);
  const bool validation = validation_on();

  auto loop = EventLoop::create();
  if (!loop.ok()) {
    std::fprintf(stderr, "error: %s\n", loop.error().display().c_str());
    return 1;
  }
  WindowOptions wo;
  wo.title = "empty frame bench";
  wo.size = std::make_pair(o.width, o.height);
  auto window = (*loop)->create_window(wo);
  if (!window.ok()) {
    std::fprintf(stderr, "error: %s\n", window.error().display().c_str());
    return 1;
  }
  Config config;
  config.width = o.width;
  config.height = o.height;
  config.fps_cap = 0;
  config.vulkan_debug_output = validation;
  config.vulkan_log_level = VulkanLogLevel::Warning;

  std::printf("extent %ux%u, %u rounds of %u frames (after %u warm-up frames), validation layer %s\n", o.width,
              o.height, o.rounds, o.frames, o.warmup, validation ? "on" : "off");
  std::chrono::nanoseconds ref_sum{}, renderer_sum{};
  for (uint32_t round = 1; round <= o.rounds; ++round) {
    // The order alternates between rounds, so that neither side always
    // runs first on a freshly shown window or in a quieter moment.
    std::optional<RenderResult<std::chrono::nanoseconds>> ref, rend;
    if (round % 2 == 1) ref = run_reference(config, *window, o);
    rend = run_renderer(config, *window, o);
    if (round % 2 == 0) ref = run_reference(config, *window, o);
    if (!ref->ok()) {
      std::fprintf(stderr, "reference: error: %s\n", ref->error().display().c_str());
      return 1;
    }
    if (!rend->ok()) {
      std::fprintf(stderr, "renderer: error: %s\n", rend->error().display().c_str());
      return 1;
    }
    (*loop)->poll([](const WindowEvent&) {});
    ref_sum += **ref;
    renderer_sum += **rend;
    std::printf("round %u: reference %.3f ms, empty renderer %.3f ms, ratio %.3f\n", round, ms(**ref), ms(**rend),
                ms(**rend) / ms(**ref));
  }
  const double ref_ms = ms(ref_sum) / o.rounds;
  const double renderer_ms = ms(renderer_sum) / o.rounds;
  const double ratio = renderer_ms / ref_ms;
  std::printf("mean: reference %.3f ms/frame, empty renderer %.3f ms/frame, ratio %.3f (%s 1.2)\n", ref_ms,
              renderer_ms, ratio, ratio <= 1.2 ? "within" : "above");

  size_t messages = 0;
  for (const auto& r : capture.records()) {
    if (r.target == "ostrel_render::renderer::setup" && r.level <= ostrel::log::Level::Warn) {
      if (messages < 5) std::fprintf(stderr, "validation:%s\n", r.message.c_str());
      ++messages;
    }
  }
  if (validation) std::printf("validation messages: %zu\n", messages);
  return messages == 0 ? 0 : 2;
}

}  // namespace
}  // namespace ostrel_render::bench

int main(int argc, char** argv) {
  ostrel_render::bench::Options o;
  if (!ostrel_render::bench::parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s [--width W] [--height H] [--frames N] [--warmup N] [--rounds N]\n",
                 argc > 0 ? argv[0] : "ostrel_render_empty_frame_bench");
    return 1;
  }
  return ostrel_render::bench::run(o);
}
