// The Vulkan surface of the client's window.
#pragma once

#include "ostrel/render/error.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_render {
class Window;
namespace setup {

// vkCreateXlibSurfaceKHR (X11) or vkCreateWaylandSurfaceKHR (Wayland) from
// the window's native handles; flags 0. Any failure, an unsupported window
// system included, is VulkanSurface.
RenderResult<SurfaceRef> create_surface(const Window& window, const InstanceRef& instance);

}  // namespace setup
}  // namespace ostrel_render
