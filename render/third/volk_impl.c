/* The Vulkan meta-loader: opens "libvulkan.so.1" at run time and fetches
 * every entry point through vkGetInstanceProcAddr. The window-system surface
 * entry points are compiled in here; only the surface code declares them. */
#define VK_USE_PLATFORM_XLIB_KHR 1
#define VK_USE_PLATFORM_WAYLAND_KHR 1
#include <volk.c>
