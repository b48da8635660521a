#include "ostrel/render/renderer/frame_loop.hpp"

#include <optional>

#include "ostrel/base/log.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/render/renderer/recording.hpp"

namespace ostrel_render {
namespace {

enum class Acquired : uint8_t { Image, Quit };

struct AcquireOutcome {
  Acquired what = Acquired::Image;
  uint32_t image = 0;
};

// Keeps trying through timeouts and NOT_READY; looks at the quit flag
// between attempts so that a device that never hands out an image cannot
// keep the client from stopping.
RenderResult<AcquireOutcome> acquire_image(FrameLoopOps& ops) {
  for (;;) {
    const AcquireAttempt a = ops.acquire();
    switch (a.result) {
      case VK_SUCCESS:
      case VK_SUBOPTIMAL_KHR:
        return AcquireOutcome{Acquired::Image, a.image_index};
      case VK_TIMEOUT:
        OSTREL_ERROR(kRendererLogTarget, "Swapchain image acquisition timed out (but we keep trying)");
        break;
      case VK_NOT_READY:
        break;
      default:
        return ostrel::Err{RenderError::vulkan(a.result)};
    }
    ops.sleep_for(kAcquireRetryPause);
    if (ops.quit_requested()) return AcquireOutcome{Acquired::Quit, 0};
  }
}

bool is_out_of_date(const RenderError& e) {
  return e.kind().tag() == RenderErrorKind::Tag::Vulkan && e.kind().vk_result() == VK_ERROR_OUT_OF_DATE_KHR;
}

RenderResult<void> shut_down(FrameLoopOps& ops) {
  OSTREL_INFO(kRendererLogTarget, "Graphics is shutting down...");
  OSTREL_TRY(ops.wait_device_idle());
  ops.hide_window();
  return {};
}

// Acquire, submit and present: the image presented, Quit when the quit flag
// was seen while waiting for an image, or the error (out-of-date included).
struct PresentOutcome {
  Acquired what = Acquired::Image;
  uint32_t image = 0;
};

RenderResult<PresentOutcome> acquire_submit_present(FrameLoopOps& ops) {
  const AcquireOutcome acquired = OSTREL_TRY(acquire_image(ops));
  if (acquired.what == Acquired::Quit) return PresentOutcome{Acquired::Quit, 0};
  OSTREL_TRY(ops.submit(acquired.image));
  OSTREL_TRY(ops.present(acquired.image));
  return PresentOutcome{Acquired::Image, acquired.image};
}

RenderResult<bool> update_plugins(FrameLoopOps& ops) {
  bool rerecord = false;
  for (auto& plugin : ops.plugins()) {
    ops.mark_params_written();
    const bool asked = OSTREL_TRY(plugin->update(ops.params(), ops.stats()));
    rerecord = rerecord || asked;
  }
  return rerecord;
}

}  // namespace

RenderResult<void> run_frame_loop(FrameLoopOps& ops, uint32_t fps_cap) {
  ops.show_window();
  for (uint32_t i = 0; i < ops.image_count(); ++i) OSTREL_TRY(ops.record_image(i));
  ops.memory_report();
  const std::chrono::nanoseconds frame_time = frame_time_from_cap(fps_cap);
  FrameStatistics statistics;
  MonotonicClock::time_point previous_start = ops.now();

  for (;;) {
    const MonotonicClock::time_point start = ops.now();
    const std::chrono::nanoseconds frame_duration = start - previous_start;

    if (ops.resize_requested()) {
      OSTREL_TRY(ops.rebuild());
      ops.clear_resize_request();
      previous_start = start;
      continue;
    }

    OSTREL_TRY(ops.flush_memory());

    auto presented = acquire_submit_present(ops);
    if (presented.is_err()) {
      if (!is_out_of_date(presented.error())) return ostrel::Err{std::move(presented).error()};
      OSTREL_TRY(ops.rebuild());
      previous_start = start;
      continue;
    }
    if (presented->what == Acquired::Quit) return shut_down(ops);

    // The frame just submitted reads the render parameters and the
    // plug-ins' uniform blocks, which the updates below write through their
    // mappings: they wait until the device has finished the frame.
    const MonotonicClock::time_point wait_start = ops.now();
    OSTREL_TRY(ops.wait_frame_fence());
    const std::chrono::nanoseconds fence_wait = ops.now() - wait_start;

    // A quit raised while this frame was on the device stops here: the
    // frame is done, and no plug-in is updated nor buffer recorded for a
    // frame that will never be drawn.
    if (ops.quit_requested()) return shut_down(ops);

    if (OSTREL_TRY(update_plugins(ops))) flag_all_images(ops.rerecord(), ops.image_count());
    for (uint32_t image : images_to_rerecord(ops.rerecord(), ops.image_count())) {
      OSTREL_TRY(ops.record_image(image));
    }

    const Timestamps timestamps = OSTREL_TRY(ops.read_timestamps());

    TimingValues values{};
    values[static_cast<size_t>(TimingValue::Cpu)] = cpu_ms(ops.now() - start, fence_wait);
    values[static_cast<size_t>(TimingValue::Frame)] = duration_ms(frame_duration);
    fill_gpu_values(timestamps, ops.timestamp_period(), values);

    const std::chrono::nanoseconds elapsed = ops.now() - start;
    if (elapsed < frame_time) ops.sleep_for(frame_time - elapsed);

    statistics.add(values, ops.now(), ops.stats());
    previous_start = start;
  }
}

}  // namespace ostrel_render
