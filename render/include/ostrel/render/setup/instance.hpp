// The Vulkan instance with the extensions the window needs, and the optional
// debug-report callback that forwards the validation layers' messages to the
// log (target ostrel_render::renderer::setup).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/base/log.hpp"
#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_render {

class Window;

// An extension by name with the lowest revision accepted.
struct ExtensionRequirement {
  std::string name;
  uint32_t revision = 0;
  bool operator==(const ExtensionRequirement&) const = default;
};

// What the renderer tells Vulkan about itself.
inline constexpr const char* kVulkanApplicationName = "Veshmir";
inline constexpr const char* kVulkanEngineName = "Ostrel Engine";
inline constexpr uint32_t kVulkanApiVersion = VK_MAKE_VERSION(1, 0, 3);

namespace setup {

// The entries of a MissingExtensions text for the required extensions that
// `offered` lacks or offers below the required revision: "Extension <name>
// (revision <n>)" plus `suffix`, in alphabetical order of name, without
// separator. Empty when nothing is missing.
std::string missing_extensions_text(const std::vector<VkExtensionProperties>& offered,
                                    const std::vector<ExtensionRequirement>& required, const char* suffix = "");

// Creates the instance: checks the window's extensions against the loader's
// (VulkanEarly when the loader or the query fails, MissingExtensions), adds
// VK_EXT_debug_report when `vulkan_debug_output`, enables `vulkan_layers` in
// order. vkCreateInstance failure: VulkanEarly.
RenderResult<InstanceRef> create_instance(const Config& config,
                                          const std::vector<ExtensionRequirement>& window_extensions);
// The same with the extensions the window needs (VulkanSurface when its
// system has no Vulkan surface).
RenderResult<InstanceRef> create_instance(const Config& config, const Window& window);

// VK_DEBUG_REPORT_*_BIT_EXT flags requested for a log level: Error 0x08,
// Warning 0x0A, PerformanceWarning 0x0E, Information 0x0F, Debug 0x1F.
VkDebugReportFlagsEXT debug_report_flags(VulkanLogLevel level);

}  // namespace setup

// The debug-report callback object. It keeps no state; the registration made
// from it is destroyed before the instance.
class DebugCallback {
 public:
  // The level a report is logged at: the first of ERROR (Error), WARNING
  // (Warn), PERFORMANCE_WARNING (Warn), INFORMATION (Info), DEBUG (Debug)
  // present; none when no such flag is present.
  static std::optional<ostrel::log::Level> report_level(VkDebugReportFlagsEXT flags);
  // The log text of a message: "\r\n  vk: " and the message.
  static std::string report_text(const char* message);
  // What the layer is told: true (abort the call) for ERROR or WARNING.
  static bool report_answer(VkDebugReportFlagsEXT flags);

  // Handles one report: logs it (nothing when it has no message or no known
  // flag) and answers the layer.
  bool callback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT object_type, uint64_t object,
                size_t location, int32_t message_code, const char* layer_prefix, const char* message) const;

  std::string debug() const { return "DebugCallback"; }

  // The entry point registered with Vulkan; user data is the object.
  static VKAPI_ATTR VkBool32 VKAPI_CALL entry(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT object_type,
                                              uint64_t object, size_t location, int32_t message_code,
                                              const char* layer_prefix, const char* message, void* user_data);
};

// A registered debug-report callback; unregisters on destruction.
class DebugRegistration {
 public:
  DebugRegistration(InstanceRef instance, VkDebugReportCallbackEXT handle, std::shared_ptr<const DebugCallback> cb);
  ~DebugRegistration();
  DebugRegistration(const DebugRegistration&) = delete;
  DebugRegistration& operator=(const DebugRegistration&) = delete;

  const std::shared_ptr<const DebugCallback>& callback() const { return callback_; }
  VkDebugReportCallbackEXT handle() const { return handle_; }

 private:
  InstanceRef instance_;
  VkDebugReportCallbackEXT handle_;
  std::shared_ptr<const DebugCallback> callback_;
};

namespace setup {
// None when `vulkan_debug_output` is false; otherwise the callback,
// registered for debug_report_flags(vulkan_log_level). Failure: Vulkan.
RenderResult<std::shared_ptr<DebugRegistration>> create_debug_callback(const Config& config,
                                                                       const InstanceRef& instance);
}  // namespace setup

}  // namespace ostrel_render
