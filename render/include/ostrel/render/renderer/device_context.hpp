// The renderer's device and what lives on it for the renderer's whole life:
// the instance with its debug report, the window's surface, the chosen
// physical device, the logical device, the memory manager, the swapchain, the
// present queue and the command context. Members are declared in creation
// order, so ordinary destruction releases each before what it was made from.
#pragma once

#include <cstdint>
#include <memory>

#include "ostrel/render/command_context.hpp"
#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/setup/swapchain.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_render {

struct DeviceContext {
  InstanceRef instance;
  // None when `vulkan_debug_output` is off.
  std::shared_ptr<DebugRegistration> debug_callback;
  SurfaceRef surface;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  // Includes the limits (timestampPeriod among them).
  VkPhysicalDeviceProperties physical_properties{};
  DeviceRef device;
  Memory memory;
  Swapchain swapchain;
  // The graphics queue when the present pair is the graphics pair.
  VkQueue present_queue = VK_NULL_HANDLE;
  CommandContext commands;

  // Instance, debug report, surface, physical-device choice, device, memory
  // manager, swapchain (at the configured size), the "Present mode" DEBUG
  // record, the present queue and the command context, in this order; the
  // first failure is returned and what was made is released.
  static RenderResult<DeviceContext> create(const Config& config, const Window& window);

  uint32_t image_count() const { return static_cast<uint32_t>(swapchain.images().size()); }
  // Every swapchain image gets a command buffer and a flag (a rebuilt
  // swapchain may have more images than the first).
  RenderResult<void> ensure_command_buffers();
};

}  // namespace ostrel_render
