// The reference for the empty renderer's frame cost: the seven render passes
// of a frame at the same formats and sizes, with the same four full-screen
// draws, and nothing else. No timestamps, no plug-ins, no statistics, no
// memory flush: per frame it acquires an image, submits the image's
// pre-recorded command buffer, presents and waits for the frame's fence.
//
// It takes the device, the swapchain and the command buffers from a
// DeviceContext made as the renderer makes its own (same instance, device,
// present mode and image count), and the render passes, targets and
// pipelines from the same descriptions the renderer uses, so that what
// differs between the two is only the work each does per frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_render::bench {

class ReferencePasses {
 public:
  static RenderResult<std::unique_ptr<ReferencePasses>> create(const Config& config, const Window& window);
  ~ReferencePasses();
  ReferencePasses(const ReferencePasses&) = delete;
  ReferencePasses& operator=(const ReferencePasses&) = delete;

  // Presents `warmup` frames, then `frames` more; returns the mean time
  // between the presents of the measured frames.
  RenderResult<std::chrono::nanoseconds> run(uint32_t warmup, uint32_t frames);

  // Everything it made (the implementation's own record).
  struct State;

 private:
  explicit ReferencePasses(std::unique_ptr<State> state);
  RenderResult<void> record(uint32_t image);
  RenderResult<void> frame();
  std::unique_ptr<State> s_;
};

}  // namespace ostrel_render::bench
