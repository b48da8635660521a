// The interface of a render plug-in: a client object that draws part of the
// scene. The renderer owns its plug-ins and calls them on the graphics thread
// only: the record operations whenever a swapchain image's command buffer is
// recorded (not every frame), update once per frame after the present, and
// rebuild after every swapchain rebuild.
#pragma once

#include <cstdint>

#include "ostrel/render/error.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/renderer/timing.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render {

// The pass a plug-in pipeline draws in.
enum class PluginPass : uint32_t { Geometry = 0, Transparent = 1, Ui = 2 };

class RenderPlugin {
 public:
  virtual ~RenderPlugin() = default;

  // Called with the pass begun and the viewport and scissor set; may only add
  // commands to `cmd`. The buffer belongs to the renderer and stays valid as
  // long as the renderer; the recording is replayed frame after frame until
  // the buffer is recorded again. A plug-in that draws nothing in a pass
  // simply returns.
  virtual void record_geometry(VkCommandBuffer cmd) = 0;
  virtual void record_transparent(VkCommandBuffer cmd) = 0;
  // Draws into the swapchain image.
  virtual void record_ui(VkCommandBuffer cmd) = 0;

  // Once per frame, after the present. `params` is the mapped parameter
  // record (already marked written); `stats` the latest published sums.
  // true asks for every command buffer to be recorded again.
  virtual RenderResult<bool> update(ParamsUBO& params, const TimingStats& stats) = 0;

  // After every swapchain rebuild, with the new swapchain size, before the
  // images are recorded again.
  virtual RenderResult<void> rebuild(uint32_t width, uint32_t height) = 0;
};

}  // namespace ostrel_render
