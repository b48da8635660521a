/*
 * Prepares the Vulkan instance and its optional validation logging. create_instance first loads
 * the loader, then checks that every extension the window needs is offered at a high enough
 * revision, and only then creates the instance with the configured layers. When debug output is
 * on, create_debug_callback registers a DebugCallback whose entry point turns each report into a
 * log record at a level chosen from its flags. DebugRegistration keeps the instance and the
 * callback object alive until it is destroyed.
 */
#include "ostrel/render/setup/instance.hpp"

#include <algorithm>
#include <cstring>

#include "ostrel/render/setup/enumerate.hpp"

namespace ostrel_render {

namespace {
// The log target under which every Vulkan report is written.
constexpr const char* kSetupTarget = "ostrel_render::renderer::setup";
}  // namespace

namespace setup {

// A requirement counts as missing when no offered extension has its name, or when the offered
// specVersion is below its revision, so revision 25 against an offered 24 is missing. Missing
// entries are sorted by name, and each becomes one "Extension NAME (revision N)" phrase followed
// by suffix. An empty result means nothing is missing.
std::string missing_extensions_text(const std::vector<VkExtensionProperties>& offered,
                                    const std::vector<ExtensionRequirement>& required, const char* suffix) {
  std::vector<const ExtensionRequirement*> missing;
  for (const ExtensionRequirement& req : required) {
    auto it = std::find_if(offered.begin(), offered.end(),
                           [&](const VkExtensionProperties& p) { return req.name == p.extensionName; });
    if (it == offered.end() || it->specVersion < req.revision) missing.push_back(&req);
  }
  // Sorting keeps the text independent of the order in which the loader lists its extensions.
  std::sort(missing.begin(), missing.end(),
            [](const ExtensionRequirement* a, const ExtensionRequirement* b) { return a->name < b->name; });
  std::string text;
  for (const ExtensionRequirement* m : missing)
    text += "Extension " + m->name + " (revision " + std::to_string(m->revision) + ")" + suffix;
  return text;
}

RenderResult<InstanceRef> create_instance(const Config& config,
                                          const std::vector<ExtensionRequirement>& window_extensions) {
  // The loader must be loaded first, because the extension query below goes through its entry
  // points.
  if (auto loaded = load_vulkan(); !loaded.ok())
    return ostrel::Err{RenderError(VulkanEarlyError::loading(loaded.error()))};

  auto queried =
      enumerate<VkExtensionProperties>(vkEnumerateInstanceExtensionProperties, static_cast<const char*>(nullptr));
  if (!queried.ok())
    return ostrel::Err{RenderError(VulkanEarlyError::loading("the instance extension query failed: " +
                                                             vk_result_name(queried.error().kind().vk_result())))};
  const std::vector<VkExtensionProperties> offered = std::move(queried).value();

  std::string missing = missing_extensions_text(offered, window_extensions);
  // Missing extensions are reported before any instance is created.
  if (!missing.empty()) return ostrel::Err{RenderError::from_kind(RenderErrorKind::missing_extensions(missing))};

  std::vector<const char*> extensions;
  for (const ExtensionRequirement& e : window_extensions) extensions.push_back(e.name.c_str());
  // The debug report extension is added only when debug output is on, and it is not part of the
  // offered-list check above.
  if (config.vulkan_debug_output) extensions.push_back(VK_EXT_DEBUG_REPORT_EXTENSION_NAME);
  std::vector<const char*> layers;
  // The layer and extension name pointers refer into strings owned by config and
  // window_extensions, which outlive the vkCreateInstance call.
  for (const std::string& l : config.vulkan_layers) layers.push_back(l.c_str());

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = kVulkanApplicationName;
  app.applicationVersion = VK_MAKE_VERSION(config.major_version, config.minor_version, config.patch_version);
  app.pEngineName = kVulkanEngineName;
  app.engineVersion = VK_MAKE_VERSION(kRendererVersionMajor, kRendererVersionMinor, kRendererVersionPatch);
  app.apiVersion = kVulkanApiVersion;

  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  info.enabledLayerCount = static_cast<uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.empty() ? nullptr : layers.data();
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();

  VkInstance instance = VK_NULL_HANDLE;
  const VkResult r = vkCreateInstance(&info, nullptr, &instance);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError(VulkanEarlyError::instance(r))};
  // The Instance constructor loads the instance-level entry points before anything else uses the
  // instance.
  return InstanceRef(std::make_shared<const Instance>(instance));
}

// Levels are cumulative through fallthrough: each level includes every more severe one, and ERROR
// is always set. Information yields ERROR | INFORMATION | PERFORMANCE_WARNING | WARNING, while
// Error yields ERROR alone.
VkDebugReportFlagsEXT debug_report_flags(VulkanLogLevel level) {
  VkDebugReportFlagsEXT flags = VK_DEBUG_REPORT_ERROR_BIT_EXT;
  switch (level) {
    case VulkanLogLevel::Debug: flags |= VK_DEBUG_REPORT_DEBUG_BIT_EXT; [[fallthrough]];
    case VulkanLogLevel::Information: flags |= VK_DEBUG_REPORT_INFORMATION_BIT_EXT; [[fallthrough]];
    case VulkanLogLevel::PerformanceWarning: flags |= VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT; [[fallthrough]];
    case VulkanLogLevel::Warning: flags |= VK_DEBUG_REPORT_WARNING_BIT_EXT; [[fallthrough]];
    case VulkanLogLevel::Error: break;
  }
  return flags;
}

RenderResult<std::shared_ptr<DebugRegistration>> create_debug_callback(const Config& config,
                                                                       const InstanceRef& instance) {
  // With debug output off, this succeeds with an empty pointer, so the caller gets no registration
  // rather than an error.
  if (!config.vulkan_debug_output) return std::shared_ptr<DebugRegistration>();
  auto cb = std::make_shared<const DebugCallback>();
  VkDebugReportCallbackCreateInfoEXT info{};
  info.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
  info.flags = debug_report_flags(config.vulkan_log_level);
  info.pfnCallback = &DebugCallback::entry;
  // pUserData points at the callback object, which the registration keeps alive for as long as the
  // Vulkan callback exists; the const_cast only fits the void pointer field.
  info.pUserData = const_cast<DebugCallback*>(cb.get());
  // The function pointer stays null when the extension's entry point was not loaded, and that case
  // is reported as a missing extension.
  if (vkCreateDebugReportCallbackEXT == nullptr)
    return ostrel::Err{RenderError::vulkan(VK_ERROR_EXTENSION_NOT_PRESENT)};
  VkDebugReportCallbackEXT handle = VK_NULL_HANDLE;
  VkResult r = vkCreateDebugReportCallbackEXT(instance->handle(), &info, nullptr, &handle);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  // The registration takes the instance, the handle and the callback object together, so all three
  // are released as one.
  return std::make_shared<DebugRegistration>(instance, handle, std::move(cb));
}

}  // namespace setup

// The most severe flag decides the level, checked from error down to debug. Performance warnings
// log as warnings, and flags with none of these bits are not logged.
std::optional<ostrel::log::Level> DebugCallback::report_level(VkDebugReportFlagsEXT flags) {
  using ostrel::log::Level;
  if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT) return Level::Error;
  if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT) return Level::Warn;
  if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT) return Level::Warn;
  if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT) return Level::Info;
  if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT) return Level::Debug;
  return std::nullopt;
}

// The message starts on a new indented line under the log record's own header.
std::string DebugCallback::report_text(const char* message) { return std::string("\r\n  vk: ") + message; }

// True is returned for errors and warnings. In the debug report extension, a true answer asks the
// layer to abort the Vulkan call that raised the report.
bool DebugCallback::report_answer(VkDebugReportFlagsEXT flags) {
  return (flags & (VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT)) != 0;
}

bool DebugCallback::callback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT, uint64_t, size_t, int32_t,
                             const char*, const char* message) const {
  // A null message is not logged, but the answer still follows the flags.
  if (message != nullptr) {
    if (std::optional<ostrel::log::Level> level = report_level(flags))
      OSTREL_LOG(*level, kSetupTarget, report_text(message));
  }
  return report_answer(flags);
}

VKAPI_ATTR VkBool32 VKAPI_CALL DebugCallback::entry(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT object_type,
                                                    uint64_t object, size_t location, int32_t message_code,
                                                    const char* layer_prefix, const char* message, void* user_data) {
  const auto* self = static_cast<const DebugCallback*>(user_data);
  // Without user data there is no callback object, so the report is dropped and the call is not
  // aborted.
  if (self == nullptr) return VK_FALSE;
  return self->callback(flags, object_type, object, location, message_code, layer_prefix, message) ? VK_TRUE
                                                                                                   : VK_FALSE;
}

DebugRegistration::DebugRegistration(InstanceRef instance, VkDebugReportCallbackEXT handle,
                                     std::shared_ptr<const DebugCallback> cb)
    : instance_(std::move(instance)), handle_(handle), callback_(std::move(cb)) {}

DebugRegistration::~DebugRegistration() {
  // Unregistering goes through the held instance, which is therefore still alive at this point.
  if (handle_ != VK_NULL_HANDLE) vkDestroyDebugReportCallbackEXT(instance_->handle(), handle_, nullptr);
}

}  // namespace ostrel_render
