// The one place that sees the window systems' own headers: the native
// handles of the SDL window and the Vulkan surface made from them.
#define VK_USE_PLATFORM_XLIB_KHR 1
#define VK_USE_PLATFORM_WAYLAND_KHR 1
#include "ostrel/render/setup/surface.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/vk.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_render {

// Reads the native display and window or surface from SDL. If SDL cannot report them,
// NativeHandles is returned as constructed, and subsystems other than X11 and Wayland leave its
// system field untouched.
NativeHandles Window::native_handles() const {
  NativeHandles out;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version in info.version before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE) return out;
  switch (info.subsystem) {
    case SDL_SYSWM_X11:
      out.system = WindowSystem::X11;
      out.display = info.info.x11.display;
      out.x11_window = static_cast<uint64_t>(info.info.x11.window);
      break;
    case SDL_SYSWM_WAYLAND:
      out.system = WindowSystem::Wayland;
      out.display = info.info.wl.display;
      out.wayland_surface = info.info.wl.surface;
      break;
    default: break;
  }
  return out;
}

namespace setup {

RenderResult<SurfaceRef> create_surface(const Window& window, const InstanceRef& instance) {
  NativeHandles h = window.native_handles();
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkResult r = VK_SUCCESS;
  switch (h.system) {
    case WindowSystem::X11: {
      VkXlibSurfaceCreateInfoKHR info{};
      info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
      info.dpy = static_cast<Display*>(h.display);
      info.window = static_cast<::Window>(h.x11_window);
      // The creation entry point is a function pointer that is checked for null before the call; a
      // null pointer is reported as VK_ERROR_EXTENSION_NOT_PRESENT.
      if (vkCreateXlibSurfaceKHR == nullptr)
        return ostrel::Err{RenderError(SurfaceError::vulkan(VK_ERROR_EXTENSION_NOT_PRESENT))};
      r = vkCreateXlibSurfaceKHR(instance->handle(), &info, nullptr, &surface);
      break;
    }
    case WindowSystem::Wayland: {
      VkWaylandSurfaceCreateInfoKHR info{};
      info.sType = VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR;
      info.display = static_cast<wl_display*>(h.display);
      info.surface = static_cast<wl_surface*>(h.wayland_surface);
      if (vkCreateWaylandSurfaceKHR == nullptr)
        return ostrel::Err{RenderError(SurfaceError::vulkan(VK_ERROR_EXTENSION_NOT_PRESENT))};
      r = vkCreateWaylandSurfaceKHR(instance->handle(), &info, nullptr, &surface);
      break;
    }
    // Any other window system has no surface path here.
    case WindowSystem::Other: return ostrel::Err{RenderError(SurfaceError::unsupported())};
  }
  if (r != VK_SUCCESS) return ostrel::Err{RenderError(SurfaceError::vulkan(r))};
  // The new handle is stored together with the instance reference it was made from.
  return SurfaceRef(std::make_shared<const Surface>(surface, instance));
}

RenderResult<InstanceRef> create_instance(const Config& config, const Window& window) {
  // The window's extension list decides which surface extensions the instance gets. A window
  // system without such a list fails here, as a SurfaceError wrapped in a RenderError.
  auto extensions = window.required_extensions();
  if (!extensions.ok()) return ostrel::Err{RenderError(extensions.error())};
  return create_instance(config, extensions.value());
}

}  // namespace setup
}  // namespace ostrel_render
