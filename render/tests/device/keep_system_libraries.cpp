// Keeps the system libraries that the window and Vulkan tests load at run
// time mapped until the process ends. They are unloaded otherwise (the Vulkan
// loader drops the driver with the last instance, SDL drops D-Bus), and the
// leak checker of the sanitizer build could then not tell their allocations
// from ours: an unloaded module has no name to match the suppressions in
// scripts/lsan-system.supp against.
#include <dlfcn.h>

#include <initializer_list>

namespace {

const bool kPinned = [] {
  for (const char* name : {"libvulkan_lvp.so", "libdbus-1.so.3", "libVkLayer_khronos_validation.so",
                           "libwayland-client.so.0", "libwayland-cursor.so.0", "libxkbcommon.so.0", "libdecor-0.so.0",
                           "libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libGLX.so.0"})
    (void)dlopen(name, RTLD_NOW | RTLD_NODELETE);
  return true;
}();

}  // namespace
