// The order in which one swapchain image's command buffer is recorded, and
// the re-record flags that say which images need recording again.
//
// The order is written once, in record_frame_commands, against the thin
// FrameCommands interface; the renderer implements it with Vulkan calls on
// the image's command buffer, and tests implement it with a log.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/passes/pass_description.hpp"
#include "ostrel/render/passes/target_description.hpp"
#include "ostrel/render/plugin.hpp"

namespace ostrel_render {

// What is drawn inside a pass.
enum class PassContent : uint8_t { Builtin, Plugins };

// One of the seven passes of a frame as the recording sees it.
struct FramePassStep {
  PassKind pass;
  // The target barrier recorded before the pass (none before the ui pass:
  // it loads what the post pass wrote into the swapchain image).
  std::optional<BarrierPoint> barrier;
  // Timestamp query written before the pass; the one after is begin + 1.
  uint32_t timestamp_begin;
  PassContent content;
  // For PassContent::Plugins.
  PluginPass plugin_pass;
};

// The seven passes in recording order.
const std::vector<FramePassStep>& frame_pass_steps();

class FrameCommands {
 public:
  virtual ~FrameCommands() = default;
  // vkResetCommandBuffer (flags 0); a failure is the Vulkan kind.
  virtual RenderResult<void> reset() = 0;
  // vkBeginCommandBuffer, no usage flags, no inheritance.
  virtual RenderResult<void> begin() = 0;
  // vkCmdResetQueryPool over all sixteen timestamp queries.
  virtual void reset_queries() = 0;
  // vkCmdWriteTimestamp at TOP_OF_PIPE.
  virtual void timestamp(uint32_t query) = 0;
  // Swapchain image: UNDEFINED -> COLOR_ATTACHMENT_OPTIMAL.
  virtual void swapchain_to_attachment() = 0;
  virtual void set_viewport_and_scissor() = 0;
  virtual void target_barrier(BarrierPoint point) = 0;
  virtual void begin_pass(PassKind pass) = 0;
  // The full-screen draw of the shading, blur1, blur2 or post pass.
  virtual void draw_builtin(PassKind pass) = 0;
  // Every plug-in's record operation of that pass, in plug-in order.
  virtual void draw_plugins(PluginPass pass) = 0;
  virtual void end_pass() = 0;
  // Swapchain image: COLOR_ATTACHMENT_OPTIMAL -> PRESENT_SRC_KHR.
  virtual void swapchain_to_present() = 0;
  // vkEndCommandBuffer; a failure is the Vulkan kind.
  virtual RenderResult<void> end() = 0;
};

// Records one whole frame in the fixed order. Stops at the first failure and
// returns it (the buffer is then left partly recorded).
RenderResult<void> record_frame_commands(FrameCommands& commands);

// The images of a frame to record again at once: every flagged image below
// `image_count`. The frame loop asks only after waiting for the frame just
// submitted, so no flagged command buffer is still in use by the device; the
// image just acquired is recorded too, since a presentation engine may hand
// back that same image every frame and it would otherwise never change.
std::vector<uint32_t> images_to_rerecord(const std::vector<bool>& rerecord, uint32_t image_count);

// Flags every image below `image_count`.
void flag_all_images(std::vector<bool>& rerecord, uint32_t image_count);

// How many command buffers must be added so that every image of a swapchain
// of `image_count` images has one; the flag list grows to match, new entries
// flagged.
uint32_t grow_rerecord_flags(std::vector<bool>& rerecord, uint32_t image_count);

}  // namespace ostrel_render
