/*
 * Brings up the graphics device stack in dependency order: instance, debug callback, surface,
 * physical-device choice, logical device, memory, swapchain, present queue and command context.
 * Each step consumes the results of the earlier ones, and the first failure returns its error.
 * ensure_command_buffers later keeps the command buffers and their rerecord flags at least as
 * numerous as the swapchain images, after a swapchain recreation may have changed the image count.
 */
#include "ostrel/render/renderer/device_context.hpp"

#include <vector>

#include "ostrel/base/log.hpp"
#include "ostrel/render/renderer/frame_loop.hpp"
#include "ostrel/render/renderer/recording.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/physical.hpp"
#include "ostrel/render/setup/surface.hpp"

namespace ostrel_render {
namespace {

// Used only for the debug log line; any mode not listed is reported as "Other".
const char* present_mode_name(VkPresentModeKHR mode) {
  switch (mode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "Immediate";
    case VK_PRESENT_MODE_MAILBOX_KHR: return "Mailbox";
    case VK_PRESENT_MODE_FIFO_KHR: return "Fifo";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FifoRelaxed";
    default: return "Other";
  }
}

}  // namespace

// The swapchain starts at the configured width and height. Its actual image count, which the
// swapchain decides, sizes the command context.
RenderResult<DeviceContext> DeviceContext::create(const Config& config, const Window& window) {
  InstanceRef instance = OSTREL_TRY(setup::create_instance(config, window));
  std::shared_ptr<DebugRegistration> debug_callback = OSTREL_TRY(setup::create_debug_callback(config, instance));
  SurfaceRef surface = OSTREL_TRY(setup::create_surface(window, instance));
  PhysicalDeviceChoice choice = OSTREL_TRY(physical::choose_physical_device(config, instance, surface->handle()));
  DeviceRef device =
      OSTREL_TRY(setup::create_device(instance, choice.physical_device, choice.extensions, choice.families));
  Memory memory = Memory::for_device(device, choice.memory_properties, choice.properties);
  Swapchain swapchain = OSTREL_TRY(Swapchain::create(choice.physical_device, device, surface, choice.families,
                                                     VkExtent2D{config.width, config.height}));
  const auto image_count = static_cast<uint32_t>(swapchain.images().size());
  OSTREL_DEBUG(kRendererLogTarget, "Present mode ", present_mode_name(swapchain.surface_data().present_mode), " with ",
               image_count, " swapchain images");
  VkQueue present_queue = VK_NULL_HANDLE;
  // The present queue comes from the family and index chosen with the physical device, so it may
  // be the same queue as the graphics queue.
  vkGetDeviceQueue(device->handle(), choice.families.present.family, choice.families.present.index, &present_queue);
  CommandContext commands = OSTREL_TRY(CommandContext::create(device, choice.families, image_count));
  return DeviceContext{std::move(instance), std::move(debug_callback), std::move(surface), choice.physical_device,
                       choice.properties,   std::move(device),         std::move(memory),  std::move(swapchain),
                       present_queue,       std::move(commands)};
}

// Only grows and never frees buffers when the image count drops; the surplus buffers stay
// allocated. For example, with 3 buffers and 4 images it allocates 1 and appends it, and the flags
// grow from 3 to 4 with the new flag set true.
RenderResult<void> DeviceContext::ensure_command_buffers() {
  const uint32_t needed = image_count();
  if (commands.command_buffers.size() >= needed) {
    grow_rerecord_flags(commands.rerecord, needed);
    return {};
  }
  VkCommandBufferAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ai.commandPool = commands.graphics_pool();
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  // Positive here, because the early return handles the case of enough buffers.
  ai.commandBufferCount = needed - static_cast<uint32_t>(commands.command_buffers.size());
  std::vector<VkCommandBuffer> more(ai.commandBufferCount, VK_NULL_HANDLE);
  // If allocation fails, nothing is appended and the existing buffers and flags are left as they
  // were.
  OSTREL_TRY(vk_check(vkAllocateCommandBuffers(device->handle(), &ai, more.data())));
  commands.command_buffers.insert(commands.command_buffers.end(), more.begin(), more.end());
  grow_rerecord_flags(commands.rerecord, needed);
  return {};
}

}  // namespace ostrel_render
