/*
 * Defines the fixed pass order of a frame and records it through the abstract FrameCommands
 * interface, so the sequence stays apart from the graphics calls themselves. It also keeps the
 * per-image flags that say which command buffers need recording again.
 */
#include "ostrel/render/renderer/recording.hpp"

#include "ostrel/base/result.hpp"

namespace ostrel_render {

// Each row gives a pass, the target barrier run before it, its first timestamp index, and whether
// it draws built-ins or plug-ins. Rows with Builtin content never read the plug-in pass field, and
// Ui has no barrier. The timestamps run 2 to 15 in pairs.
const std::vector<FramePassStep>& frame_pass_steps() {
  static const std::vector<FramePassStep> steps = {
      {PassKind::Geometry, BarrierPoint::Geometry, 2, PassContent::Plugins, PluginPass::Geometry},
      {PassKind::Shading, BarrierPoint::Shading, 4, PassContent::Builtin, PluginPass::Geometry},
      {PassKind::Transparency, BarrierPoint::Transparency, 6, PassContent::Plugins, PluginPass::Transparent},
      {PassKind::Blur1, BarrierPoint::Blur1, 8, PassContent::Builtin, PluginPass::Geometry},
      {PassKind::Blur2, BarrierPoint::Blur2, 10, PassContent::Builtin, PluginPass::Geometry},
      {PassKind::Post, BarrierPoint::Post, 12, PassContent::Builtin, PluginPass::Geometry},
      {PassKind::Ui, std::nullopt, 14, PassContent::Plugins, PluginPass::Ui},
  };
  return steps;
}

// The command buffer is reset before begin, and queries are reset before the first timestamp. The
// swapchain image moves to attachment layout before any pass. Only reset, begin and end report
// errors.
RenderResult<void> record_frame_commands(FrameCommands& c) {
  OSTREL_TRY(c.reset());
  OSTREL_TRY(c.begin());
  c.reset_queries();
  c.timestamp(0);
  c.swapchain_to_attachment();
  c.set_viewport_and_scissor();
  for (const FramePassStep& step : frame_pass_steps()) {
    if (step.barrier) c.target_barrier(*step.barrier);
    c.timestamp(step.timestamp_begin);
    c.begin_pass(step.pass);
    if (step.content == PassContent::Builtin) {
      c.draw_builtin(step.pass);
    } else {
      c.draw_plugins(step.plugin_pass);
    }
    c.end_pass();
    c.timestamp(step.timestamp_begin + 1);
  }
  c.swapchain_to_present();
  // Written last, so queries 0 and 1 span the whole recorded frame.
  c.timestamp(1);
  OSTREL_TRY(c.end());
  return {};
}

// Stops at whichever is shorter, the image count or the flag vector; missing flags count as not
// needing a recording. For example, flags {true, false, true} with a count of 2 give {0}.
std::vector<uint32_t> images_to_rerecord(const std::vector<bool>& rerecord, uint32_t image_count) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < image_count && i < rerecord.size(); ++i) {
    if (rerecord[i]) out.push_back(i);
  }
  return out;
}

// New entries are added as true, then the first image_count entries are set; flags beyond the
// count are left unchanged.
void flag_all_images(std::vector<bool>& rerecord, uint32_t image_count) {
  if (rerecord.size() < image_count) rerecord.resize(image_count, true);
  for (uint32_t i = 0; i < image_count; ++i) rerecord[i] = true;
}

// Never shrinks, and returns how many flags were added. For example, size 2 with a count of 4
// appends two true flags and returns 2.
uint32_t grow_rerecord_flags(std::vector<bool>& rerecord, uint32_t image_count) {
  if (rerecord.size() >= image_count) return 0;
  const auto added = static_cast<uint32_t>(image_count - rerecord.size());
  rerecord.resize(image_count, true);
  return added;
}

}  // namespace ostrel_render
