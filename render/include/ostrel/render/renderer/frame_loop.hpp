// The frame loop: acquire, submit, present, fence wait, the quit flag,
// plug-in updates, re-recording, timestamps, frame cap and statistics, one
// frame in flight.
// The plug-ins update their mapped uniform blocks only once the device has
// finished the frame that reads them.
//
// The loop's logic is written once, in run_frame_loop, against FrameLoopOps;
// the renderer implements the operations with Vulkan and the window, tests
// with a scripted fake (no device, no wall clock).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/timing.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render {

inline constexpr const char* kRendererLogTarget = "ostrel_render::renderer";
// How long one image acquisition may block.
inline constexpr uint64_t kAcquireTimeoutNs = 4000000000ull;
// The pause before acquisition is tried again after a timeout or NOT_READY.
inline constexpr std::chrono::microseconds kAcquireRetryPause{50};

// The raw outcome of vkAcquireNextImageKHR.
struct AcquireAttempt {
  VkResult result = VK_SUCCESS;
  uint32_t image_index = 0;
};

class FrameLoopOps {
 public:
  virtual ~FrameLoopOps() = default;

  virtual MonotonicClock::time_point now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;

  // Show and hide the window; the implementation does nothing on back ends
  // other than X11.
  virtual void show_window() = 0;
  virtual void hide_window() = 0;

  // The current swapchain's image count and the re-record flags (at least
  // that many entries).
  virtual uint32_t image_count() const = 0;
  virtual std::vector<bool>& rerecord() = 0;
  // Records one image's command buffer; clears its flag on success.
  virtual RenderResult<void> record_image(uint32_t image) = 0;
  virtual void memory_report() = 0;

  // The two shared flags.
  virtual bool resize_requested() = 0;
  virtual void clear_resize_request() = 0;
  virtual bool quit_requested() = 0;

  virtual RenderResult<void> rebuild() = 0;
  virtual RenderResult<void> flush_memory() = 0;
  virtual AcquireAttempt acquire() = 0;
  // Resets the frame fence and submits the image's command buffer.
  virtual RenderResult<void> submit(uint32_t image) = 0;
  // Success codes (SUBOPTIMAL included) are success.
  virtual RenderResult<void> present(uint32_t image) = 0;

  virtual ParamsUBO& params() = 0;
  virtual void mark_params_written() = 0;
  virtual std::vector<std::unique_ptr<RenderPlugin>>& plugins() = 0;

  virtual RenderResult<void> wait_frame_fence() = 0;
  virtual RenderResult<void> wait_device_idle() = 0;
  virtual RenderResult<Timestamps> read_timestamps() = 0;
  virtual float timestamp_period() const = 0;
  virtual TimingStats& stats() = 0;
};

// Runs until the quit flag is seen (success) or the first error.
RenderResult<void> run_frame_loop(FrameLoopOps& ops, uint32_t fps_cap);

}  // namespace ostrel_render
